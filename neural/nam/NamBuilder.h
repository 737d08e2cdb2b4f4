#pragma once

#include "neural/nam/NamDocument.h"
#include "neural/nam/NamKernels.h"
#include "neural/nam/NamNetwork.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <span>
#include <string>
#include <vector>

namespace neural
{
// Builds one architecture from its config and its exact weights (throws on a bad config or a
// weight count that differs from the config's).
using NamArchitectureBuilder = std::unique_ptr<NamNetwork> (*)(const nlohmann::json& config,
                                                               std::span<const float> weights,
                                                               double expectedSampleRate,
                                                               const NamKernels& kernels);

struct NamArchitecture
{
    const char* name; // the document's "architecture"
    NamArchitectureBuilder build;
};

// The table of architectures (Linear, LSTM, WaveNet, ConvNet): the runtime's only process-wide
// state, initialised once and thread-safely on first use.
const std::vector<NamArchitecture>& namArchitectures();
// Initialises the table now (the loader does so once before its first NAM load).
void initialiseNamArchitectures();

// The NAM format versions this runtime plays: 0.5.x. Anything else throws NamUnsupported
// "Unsupported NAM version ...".
void checkNamVersion(const std::string& version);

// Builds the network of a document's parts: version (0.5.x, else NamUnsupported), architecture
// (an unknown name gives no network), config, metadata (its "loudness" becomes the network's),
// weights (exactly as many as the config takes, else NamWeightMismatch "Weight mismatch: ...")
// and expected rate (<= 0: none). Configs out of range are NamWeightMismatch "Weight mismatch:
// ... config out of range"; a shape this runtime has no kernel for NamUnsupported; other config
// faults std::runtime_error.
std::unique_ptr<NamNetwork> buildNamNetwork(const std::string& version, const std::string& architecture,
                                            const nlohmann::json& config, const nlohmann::json& metadata,
                                            std::span<const float> weights, double expectedSampleRate,
                                            NamKernelPath kernels = NamKernelPath::Best);

// The same from a read document.
std::unique_ptr<NamNetwork> buildNamNetwork(const NamDocument& document,
                                            NamKernelPath kernels = NamKernelPath::Best);
} // namespace neural
