/*
 * Turns the parts of a NAM document into a ready network. The version is checked first, the
 * architecture name is then looked up in a fixed table of builders, and the matching builder gets
 * the config, weights, rate and kernels. A wrong version throws NamUnsupported, while an unknown
 * architecture gives a null pointer, so callers have to handle both.
 */
#include "neural/nam/NamBuilder.h"

#include "neural/nam/NamConvNet.h"
#include "neural/nam/NamErrors.h"
#include "neural/nam/NamLinear.h"
#include "neural/nam/NamLstm.h"
#include "neural/nam/NamWaveNet.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace neural
{
const std::vector<NamArchitecture>& namArchitectures()
{
    // Built on the first call and shared by later ones; the language makes that first construction
    // thread-safe.
    static const std::vector<NamArchitecture> table = {
        {"Linear", &NamLinear::build},
        {"LSTM", &NamLstm::build},
        {"WaveNet", &NamWaveNet::build},
        {"ConvNet", &NamConvNet::build},
    };
    return table;
}

void initialiseNamArchitectures() { (void) namArchitectures(); }

void checkNamVersion(const std::string& version)
{
    // "major.minor.patch" in decimal digits; only 0.5.x is the format these builders read.
    int parts[3] = {-1, -1, -1};
    const char* cursor = version.data();
    const char* end = version.data() + version.size();
    bool wellFormed = true;
    for (int i = 0; i < 3 && wellFormed; ++i)
    {
        // from_chars accepts a minus sign, so without this digit test "-0.5.1" would parse as
        // 0.5.1.
        if (cursor == end || *cursor < '0' || *cursor > '9')
        {
            wellFormed = false;
            break;
        }
        const auto [next, error] = std::from_chars(cursor, end, parts[i]);
        // The first two numbers must be followed by a dot and the third by the end of the string:
        // "0.5.4" passes, "0.5" and "0.5.4b" do not. A number too large for int sets error.
        wellFormed = error == std::errc() && (i == 2 ? next == end : next != end && *next == '.');
        cursor = next + (i < 2 ? 1 : 0);
    }
    if (!wellFormed || parts[0] != 0 || parts[1] != 5)
        throw NamUnsupported("Unsupported NAM version \"" + version
                                 + "\": this build plays NAM files of version 0.5.x");
}

std::unique_ptr<NamNetwork> buildNamNetwork(const std::string& version, const std::string& architecture,
                                            const nlohmann::json& config, const nlohmann::json& metadata,
                                            std::span<const float> weights, double expectedSampleRate,
                                            NamKernelPath kernels)
{
    checkNamVersion(version);
    for (const auto& entry : namArchitectures())
    {
        if (architecture != entry.name)
            continue;
        // Zero, negative, NaN and infinite rates all become -1.
        const double rate = expectedSampleRate > 0.0 && std::isfinite(expectedSampleRate) ? expectedSampleRate : -1.0;
        auto network = entry.build(config, weights, rate, namKernels(kernels));
        network->setMetadataLoudness(namMetadataLoudness(metadata));
        return network;
    }
    return nullptr;
}

std::unique_ptr<NamNetwork> buildNamNetwork(const NamDocument& document, NamKernelPath kernels)
{
    return buildNamNetwork(document.version(), document.architecture(), document.config(),
                           document.metadata(), document.weights(), document.expectedSampleRate(),
                           kernels);
}
} // namespace neural
