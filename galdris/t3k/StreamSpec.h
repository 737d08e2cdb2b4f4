#pragma once

#include <string>

namespace galdris::t3k
{
// One kind of model stream the TONE3000 panel lists for a slot.
struct StreamSpec
{
    std::string format;    // "nam", "aida-x" or "ir"
    std::string gears;     // the gear filter; empty for every gear
    int architecture = -1; // -1 for none

    bool operator==(const StreamSpec&) const = default;
};
} // namespace galdris::t3k
