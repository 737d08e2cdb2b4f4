#pragma once

#include "neural/aida/AidaNetwork.h"

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <stdexcept>

namespace neural
{
// A document that claims to be an AIDA-X model but cannot be built; what() says why.
class AidaParseError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Builds the network an AIDA-X document describes ("in_shape", "layers", "in_skip").
// Returns no network when "in_shape" or "layers" is not an array, or when a layer's "type" is
// one this runtime does not run; throws AidaParseError for every other fault (wrong JSON
// types, sizes that don't chain or are out of range, non-finite weights, unknown activations).
std::unique_ptr<AidaNetwork> parseAidaNetwork(const nlohmann::json& document);
} // namespace neural
