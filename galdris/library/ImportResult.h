#pragma once

#include <string>

namespace galdris
{
// The outcome of bringing one file into the library: a plain value.
struct ImportResult
{
    bool ok = false;
    std::string name;  // on success, the file's name in the library folder
    std::string error; // on failure, the sentence for the user
};
} // namespace galdris
