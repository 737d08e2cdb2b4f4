/*
 * Checks that GenericAdapter passes the operations of the EngineAdapter interface straight to the
 * engine it holds. RecordingEngine takes the place of a real engine and only stores its arguments;
 * the test calls through the base and then reads the engine inside the adapter.
 */
#include "engines/GenericAdapter.h"

#include <gtest/gtest.h>

namespace
{
// Records what reaches it, so the forwarding of each operation can be checked.
struct RecordingEngine
{
    double preparedRate = 0.0;
    int preparedBlock = 0;
    int resets = 0;
    float controls[3] = {};
    const float* inputs[2] = {};
    float* outputs[2] = {};
    int processed = 0;

    void prepare(double sampleRate, int blockSize)
    {
        preparedRate = sampleRate;
        preparedBlock = blockSize;
    }
    void reset() { ++resets; }
    void setControls(float a, float b, float c)
    {
        controls[0] = a;
        controls[1] = b;
        controls[2] = c;
    }
    void process(const float* inL, const float* inR, float* outL, float* outR, int n)
    {
        inputs[0] = inL;
        inputs[1] = inR;
        outputs[0] = outL;
        outputs[1] = outR;
        processed = n;
    }
};

TEST(GenericAdapter, ForwardsEveryOperationUnchanged)
{
    quorvane_engines::GenericAdapter<RecordingEngine> adapter;
    // Calls through the base reach the adapter the way they do from code that knows only
    // EngineAdapter.
    quorvane_engines::EngineAdapter& base = adapter;
    const auto& engine = adapter.getEngine();

    base.prepare(44100.0, 333);
    EXPECT_EQ(engine.preparedRate, 44100.0);
    EXPECT_EQ(engine.preparedBlock, 333);

    base.reset();
    EXPECT_EQ(engine.resets, 1);

    base.setControls(0.1f, 0.2f, 0.3f);
    EXPECT_EQ(engine.controls[0], 0.1f);
    EXPECT_EQ(engine.controls[1], 0.2f);
    EXPECT_EQ(engine.controls[2], 0.3f);

    // The samples can stay uninitialised because RecordingEngine keeps the pointers and never
    // reads through them. The count 3 differs from the array length 4, so it must come from the
    // argument.
    float inL[4], inR[4], outL[4], outR[4];
    base.process(inL, inR, outL, outR, 3);
    EXPECT_EQ(engine.inputs[0], inL);
    EXPECT_EQ(engine.inputs[1], inR);
    EXPECT_EQ(engine.outputs[0], outL);
    EXPECT_EQ(engine.outputs[1], outR);
    EXPECT_EQ(engine.processed, 3);
}
} // namespace
