#pragma once

#include "engines/EngineAdapter.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

namespace quorvane_test
{
// Counts what the board asks of an engine; the doubles below derive from it.
class CountingAdapter : public quorvane_engines::EngineAdapter
{
public:
    void prepare(double, int) override { ++prepares; }
    void reset() override
    {
        ++resets;
        onReset();
    }
    void setControls(float a, float b, float c) override
    {
        ++controlCalls;
        controls[0] = a;
        controls[1] = b;
        controls[2] = c;
    }
    void process(const float* inL, const float* inR, float* outL, float* outR, int n) override
    {
        ++processCalls;
        processedSamples += n;
        if (callLog != nullptr)
            callLog->push_back(tag);
        for (int i = 0; i < n; ++i, ++sampleIndex)
            render(inL[i], inR[i], outL[i], outR[i]);
    }

    int prepares = 0, resets = 0, controlCalls = 0, processCalls = 0;
    std::int64_t processedSamples = 0;
    std::int64_t sampleIndex = 0; // samples rendered since construction
    float controls[3] {};
    std::vector<int>* callLog = nullptr; // when set, each process call appends tag
    int tag = -1;

protected:
    virtual void render(float inL, float inR, float& outL, float& outR)
    {
        outL = inL;
        outR = inR;
    }
    virtual void onReset() {}
};

using IdentityAdapter = CountingAdapter;

class InverterAdapter : public CountingAdapter
{
    void render(float inL, float inR, float& outL, float& outR) override
    {
        outL = -inL;
        outR = -inR;
    }
};

// Writes a constant whatever comes in (5.0 shows the output clamp).
class ConstantAdapter : public CountingAdapter
{
public:
    explicit ConstantAdapter(float v) : value(v) {}

private:
    void render(float, float, float& outL, float& outR) override { outL = outR = value; }
    float value;
};

// Passes the input but writes NaN at one absolute sample index.
class NanAtAdapter : public CountingAdapter
{
public:
    explicit NanAtAdapter(std::int64_t at) : nanAt(at) {}

private:
    void render(float inL, float inR, float& outL, float& outR) override
    {
        const bool bad = sampleIndex == nanAt;
        outL = bad ? std::numeric_limits<float>::quiet_NaN() : inL;
        outR = inR;
    }
    std::int64_t nanAt;
};

// A tail that rings on after its input stops and decays by `decay` per sample.
class DecayingTailAdapter : public CountingAdapter
{
public:
    explicit DecayingTailAdapter(float d) : decay(d) {}
    float level = 0.0f;

private:
    void render(float inL, float, float& outL, float& outR) override
    {
        level = std::max(std::abs(inL), level * decay);
        outL = outR = level;
    }
    void onReset() override { level = 0.0f; }
    float decay;
};

// Never falls quiet: the drain can only end at its total limit, with a reset.
class NeverQuietAdapter : public CountingAdapter
{
    void render(float, float, float& outL, float& outR) override { outL = outR = 0.01f; }
};
} // namespace quorvane_test
