#pragma once

#include "board/BoardProcessor.h"
#include "tests/support/BoardFactory.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace quorvane_test
{
// Drives a BoardProcessor block by block from plain vectors.
class BoardHarness
{
public:
    explicit BoardHarness(juce::AudioProcessor::WrapperType wrapper = juce::AudioProcessor::wrapperType_Undefined)
        : board(makeBoard(wrapper))
    {
    }

    // Parameters take plain values (e.g. "master" in dB, "pos3" a kind, "ravolt_on" 0 or 1).
    void set(const juce::String& id, float plainValue)
    {
        auto* parameter = board->parameters.getParameter(id);
        parameter->setValueNotifyingHost(parameter->convertTo0to1(plainValue));
    }

    void setOrder(const std::array<int, 8>& order)
    {
        for (int p = 0; p < 8; ++p)
            set("pos" + juce::String(p), static_cast<float>(order[static_cast<size_t>(p)]));
    }

    void prepare(double rate, int block, int inputs = 2)
    {
        board->setPlayConfigDetails(inputs, 2, rate, block);
        board->prepareToPlay(rate, block);
        buffer.setSize(2, block);
    }

    // One block: left (and right, or left again for a mono input) in, both outputs back.
    void process(const float* left, const float* right, int n, float* outLeft, float* outRight)
    {
        buffer.setSize(2, n, false, false, true);
        buffer.copyFrom(0, 0, left, n);
        buffer.copyFrom(1, 0, right != nullptr ? right : left, n);
        if (right == nullptr)
            buffer.clear(1, 0, n); // a mono host leaves the second channel to the processor
        board->processBlock(buffer, midi);
        std::copy(buffer.getReadPointer(0), buffer.getReadPointer(0) + n, outLeft);
        std::copy(buffer.getReadPointer(1), buffer.getReadPointer(1) + n, outRight);
    }

    // A whole signal through blocks of `block` samples; returns the left and right outputs.
    std::pair<std::vector<float>, std::vector<float>> run(const std::vector<float>& left,
                                                          const std::vector<float>* right, int block)
    {
        std::vector<float> outL(left.size()), outR(left.size());
        for (size_t start = 0; start < left.size(); start += static_cast<size_t>(block))
        {
            const int n = static_cast<int>(std::min(left.size() - start, static_cast<size_t>(block)));
            process(left.data() + start, right != nullptr ? right->data() + start : nullptr, n,
                    outL.data() + start, outR.data() + start);
        }
        return { outL, outR };
    }

    std::unique_ptr<BoardProcessor> board;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};
} // namespace quorvane_test
