#pragma once

#include <juce_core/juce_core.h>

#include <utility>

namespace t3k::ui
{
// The outcome of a client call: a value when ok, otherwise a short error code.
template <typename T>
struct Result
{
    T value {};
    bool ok = false;
    juce::String error;

    static Result success(T v) { return { std::move(v), true, {} }; }
    static Result failure(juce::String code) { return { T {}, false, std::move(code) }; }
};
} // namespace t3k::ui
