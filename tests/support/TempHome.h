#pragma once

#include <string>

namespace quorvane_test
{
// Points HOME (and the XDG folders derived from it) at a fresh temporary folder for the
// life of the process, so no test ever reads or writes a real home. Removed at exit.
void useTemporaryHome();

// The temporary HOME of this process ("" before useTemporaryHome).
const std::string& temporaryHome();

// Absolute path of a file in the shared reference fixtures.
std::string fixturePath(const std::string& relative);
} // namespace quorvane_test
