#pragma once

#include <string>
#include <vector>

namespace galdris
{
// What one batch import brought in and what not: a plain value.
struct ImportReport
{
    std::vector<std::string> added;  // library file names of the new entries, in import order
    std::vector<std::string> failed; // one line per file or pack that did not come in

    // The tray's one-line message; empty when everything came in.
    std::string summary() const;
};
} // namespace galdris
