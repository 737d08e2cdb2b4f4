/*
 * Gives the process a single temporary home and points HOME and two XDG variables into it; the
 * stored path also marks that this is done.
 */
#include "tests/support/TempHome.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace quorvane_test
{
namespace
{
std::string home;

void removeHome()
{
    // With an error_code, a failed removal does not throw out of the exit handler.
    std::error_code ignored;
    if (! home.empty())
        std::filesystem::remove_all(home, ignored);
}
} // namespace

void useTemporaryHome()
{
    if (! home.empty())
        return;

    // mkdtemp replaces the X characters in place, so pattern then holds the real path.
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvane-home-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a temporary HOME");

    home = pattern;
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    std::atexit(removeHome);
}

const std::string& temporaryHome() { return home; }

std::string fixturePath(const std::string& relative)
{
#ifdef QUORVANE_FIXTURES_DIR
    return std::string(QUORVANE_FIXTURES_DIR) + "/" + relative;
#else
    return "../shared/fixtures/" + relative;
#endif
}
} // namespace quorvane_test
