#pragma once

#include "tests/support/TempHome.h"
#include "tovrel/ParseJson.h"
#include "tovrel/TovrelUpdates.h"

#include <gtest/gtest.h>

#include <cstdlib>

// What the update check's tests share: the environment they run in and the cache file.
namespace update_test
{
inline const juce::String product = "quorvane-board";
inline const juce::String current = "1.2.13";

// A versions document offering one version of the board.
inline juce::String document(const juce::String& version, const juce::String& extra = {})
{
    return R"({"products": {"quorvane-board": {"version": ")" + version
         + R"(", "url": "https://example.invalid/get", "notes": "https://example.invalid/notes")" + extra + "}}}";
}

// The update check switched on (the test mains switch it off), its cache a fresh file of its
// own and its address the one given; all of it put back at the end.
class UpdateEnvironment : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File(juce::String(quorvane_test::temporaryHome()))
                     .getChildFile("updates-" + juce::String(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        folder.deleteRecursively();
        folder.createDirectory();
        cache = folder.getChildFile("cache.json");
        unsetenv("TOVREL_NO_UPDATE_CHECK");
        setenv("TOVREL_UPDATE_CACHE", cache.getFullPathName().toRawUTF8(), 1);
        unsetenv("TOVREL_VERSIONS_URL");
    }

    void TearDown() override
    {
        tovrel::TovrelUpdates::setExecutablePathForTesting({});
        setenv("TOVREL_NO_UPDATE_CHECK", "1", 1);
        unsetenv("TOVREL_UPDATE_CACHE");
        unsetenv("TOVREL_VERSIONS_URL");
    }

    static void useAddress(const juce::String& url) { setenv("TOVREL_VERSIONS_URL", url.toRawUTF8(), 1); }

    juce::var cacheValue() const { return tovrel::parseJson(cache.loadFileAsString()); }
    void seedCache(const juce::String& json) const { ASSERT_TRUE(cache.replaceWithText(json, false, false, nullptr)); }

    juce::File folder, cache;
};
} // namespace update_test
