#pragma once

#include <stdexcept>

namespace neural
{
// The load errors a caller must tell apart, by type: the texts are for people.

// The weights do not fit the config: a count that differs, a config out of range or
// inconsistent, a build that reads past the weights or leaves some over ("Weight mismatch: ...").
class NamWeightMismatch : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// An element of the weights array that is not a float ("Invalid weight stream: ...").
class NamDamagedStream : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A well-formed file this runtime does not play: a newer version, an unknown activation, a shape
// it has no kernel for.
class NamUnsupported : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};
} // namespace neural
