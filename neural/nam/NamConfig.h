#pragma once

// Reading a NAM config safely (the builders, and the loader's LSTM check): every size is checked for its type
// and bounded before anything is sized from it, in 64-bit arithmetic.

#include "neural/nam/NamKernels.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace neural::namconfig
{
// The largest shapes a file may ask for, so that no config can exhaust memory or time;
// beyond them a config is "out of range".
inline constexpr std::int64_t maxChannels = 256;
inline constexpr std::int64_t maxKernel = 64;
inline constexpr std::int64_t maxDilation = 65536;
inline constexpr std::int64_t maxReceptiveField = std::int64_t{1} << 20;
inline constexpr std::int64_t maxArrays = 256;
inline constexpr std::int64_t maxLayers = 256;
inline constexpr std::int64_t maxLstmLayers = 64;
inline constexpr std::int64_t maxLstmHidden = 4096;
// The history rings of a convolutional network, in floats (256 MiB; the standard shape takes
// 0.1 MiB): only a hostile file needs more.
inline constexpr std::int64_t maxStateFloats = std::int64_t{1} << 26;

// NamWeightMismatch "Weight mismatch: <architecture> config out of range (<detail>)"
[[noreturn]] void outOfRange(const std::string& architecture, const std::string& detail);
// NamWeightMismatch "Weight mismatch: <architecture> expects <expected> weights, file has <actual>"
[[noreturn]] void countMismatch(const std::string& architecture, std::int64_t expected,
                                std::size_t actual);

// The member, or std::runtime_error "<where>: no "<key>"" (also when object is no object).
const nlohmann::json& member(const nlohmann::json& object, const char* key, const std::string& where);
// An integer member (a JSON integer, or a float with an integral value within ±2^53).
std::int64_t integer(const nlohmann::json& object, const char* key, const std::string& where);
// An integer bounded to [low, high], else outOfRange.
std::int64_t bounded(const nlohmann::json& object, const char* key, const std::string& where,
                     const std::string& architecture, std::int64_t low, std::int64_t high);
bool boolean(const nlohmann::json& object, const char* key, const std::string& where);
// An array of at most maxCount integers, each within [low, high] (outOfRange otherwise).
std::vector<int> boundedList(const nlohmann::json& object, const char* key, const std::string& where,
                             const std::string& architecture, std::int64_t maxCount,
                             std::int64_t low, std::int64_t high);
// A known activation name, else NamUnsupported (a newer file, not a damaged one).
NamActivation activation(const nlohmann::json& object, const char* key, const std::string& where);
} // namespace neural::namconfig
