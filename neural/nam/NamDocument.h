#pragma once

#include "neural/nam/NamErrors.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace neural
{
// The document is not a NAM file: missing or unreadable file, invalid JSON, a root that is not
// an object, or a missing "version", "architecture", "config" or "weights".
class NamValidationError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A validated ".nam" document. The root "weights" array is read straight into floats instead of
// a JSON tree (16 bytes a number), so a document costs little more than its weights.
class NamDocument
{
public:
    // The document without its weights array: root()["weights"] is null when "weights" was an
    // array, and the value itself otherwise.
    const nlohmann::json& root() const noexcept { return tree; }

    // Root "version" and "architecture" (the JSON library's type error unless strings).
    std::string version() const;
    std::string architecture() const;
    const nlohmann::json& config() const { return tree.at("config"); }
    // Root "metadata", or null when absent.
    const nlohmann::json& metadata() const;

    // The weights as floats. A "weights" that is not an array throws the JSON library's type
    // error ("type must be array, but is ..."); an element that is not a number, or a number
    // beyond float range, throws NamDamagedStream ("Invalid weight stream: ...").
    const std::vector<float>& weights() const;

    // Top-level "sample_rate" when it is a number > 0, else -1: the network plays at the host rate.
    double expectedSampleRate() const;
    // Metadata "loudness" when it is a finite number.
    std::optional<double> loudness() const;

private:
    friend class NamDocumentReader;

    nlohmann::json tree;
    std::vector<float> weightValues;
    bool weightsAreArray = false;
    std::string weightsFault; // the first bad element of the weights array, empty when none
};

// A metadata object's "loudness" when it is a finite number (anything else: none).
std::optional<double> namMetadataLoudness(const nlohmann::json& metadata);

// Reads the first JSON value of the file (text after it is ignored) and validates it.
// Throws NamValidationError.
NamDocument readNamDocument(const std::filesystem::path& file);
// The same for a document already in memory.
NamDocument parseNamDocument(std::string_view text);
} // namespace neural
