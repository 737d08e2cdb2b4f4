/*
 * Tests the decisions the update check takes by itself: when a cached answer is old enough to
 * download again, what a cache says about one product, how versions are read and compared, and
 * which host programs count as validators. The UpdatePolicy tests hand JSON text and a fixed clock
 * straight to static functions of TovrelUpdates, so they prepare no files. The UpdateSwitches
 * tests run in the shared environment, where variables name the cache file and the address, and
 * judge by what startAsync returns and by what is on disk afterwards.
 */
#include "tests/tovrel/UpdateTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <climits>

namespace
{
using tovrel::TovrelUpdates;
using update_test::current;
using update_test::product;

// A fixed clock, passed in as an argument. Ages in the tables are counted back from it, so the
// limits of an hour and a day are hit to the second whenever the test runs.
constexpr juce::int64 now = 1800000000;

juce::var json(const juce::String& text)
{
    // EXPECT, as the fatal ASSERT macros only work in functions returning void. Text that does not
    // parse is reported with its content, and the void value still goes to the caller.
    auto value = tovrel::parseJson(text);
    EXPECT_FALSE(value.isVoid()) << text;
    return value;
}

// Gives the value of "products", not a whole cache: callers wrap it. The version is pasted in
// unescaped, so it must hold no quote or backslash. Notes and importance are left out on purpose,
// which lets a test expect them empty and false.
juce::String entry(const juce::String& version) { return R"({"quorvane-board": {"version": ")" + version + R"(", "url": "https://example.invalid/get"}})"; }

// Two ages decide. Products fetched less than 86400 seconds ago need no download; failing that, an
// attempt less than 3600 seconds ago holds the next one back. So a cache fetched 172800 seconds
// ago waits if it was attempted 1800 seconds ago, and is fetched anew if that was 7200.
TEST(UpdatePolicy, FetchesOncePerDayAndRetriesAFailingHostHourly)
{
    const auto offered = entry("1.2.14");
    const auto ago = [](juce::int64 seconds) { return juce::String(now - seconds); };
    struct Case
    {
        const char* what;
        juce::String cache;
        bool fetch;
        bool available; // what infoFromCache makes of the same cache
    };
    // Both limits are exclusive: at exactly 86400 or 3600 seconds the download is due. Age does
    // not withdraw an offer, so stale products still give 1.2.14. Times that are not numbers count
    // as absent: read as a number, the quoted time would be 100 seconds old and hold the download
    // back.
    const Case cases[] = {
        { "fresh products", "{\"fetched\": " + ago(100) + ", \"products\": " + offered + "}", false, true },
        { "stale, attempted 30 min ago", "{\"fetched\": " + ago(172800) + ", \"attempted\": " + ago(1800) + ", \"products\": " + offered + "}", false, true },
        { "stale, attempted 2 h ago", "{\"fetched\": " + ago(172800) + ", \"attempted\": " + ago(7200) + ", \"products\": " + offered + "}", true, true },
        { "exactly a day old", "{\"fetched\": " + ago(86400) + ", \"products\": " + offered + "}", true, true },
        { "fresh but no products", "{\"fetched\": " + ago(100) + "}", true, false },
        { "products not an object", "{\"fetched\": " + ago(100) + ", \"products\": []}", true, false },
        { "attempted just now, never fetched", "{\"attempted\": " + ago(0) + "}", false, false },
        { "attempted exactly an hour ago", "{\"attempted\": " + ago(3600) + "}", true, false },
        { "empty", "{}", true, false },
        // Seconds no clock gives: read without overflow, a future fetch counting as fresh.
        { "out-of-range seconds", "{\"fetched\": 1e300, \"attempted\": -9223372036854775807, \"products\": " + offered + "}", false, true },
        { "seconds as text", "{\"fetched\": \"" + ago(100) + "\", \"attempted\": true, \"products\": " + offered + "}", true, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto cache = json(c.cache);
        EXPECT_EQ(TovrelUpdates::shouldFetch(cache, now), c.fetch);
        const auto info = TovrelUpdates::infoFromCache(cache, product, current, now);
        EXPECT_EQ(info.available, c.available);
        // A result that offers nothing must not carry a version either.
        EXPECT_EQ(info.version, juce::String(c.available ? "1.2.14" : ""));
    }
    EXPECT_TRUE(TovrelUpdates::shouldFetch({}, now)); // no cache at all
    // A cache whose root is an array holds no times, which is the same as having no cache.
    EXPECT_TRUE(TovrelUpdates::shouldFetch(juce::var(juce::Array<juce::var>()), now));
}

// An update is offered only if its version is strictly greater, and missing parts count as zero,
// so 1.2 is no update to 1.2.0. By number 1.10 beats 1.9, which a comparison of text would turn
// round. The twenty nines are clamped to 2147483647, still one above the running 2147483646.
TEST(UpdatePolicy, VersionsCompareByNumberPartByPart)
{
    struct Case
    {
        const char* offered;
        const char* running;
        bool available;
    };
    const Case cases[] = {
        { "1.2.13.1", "1.2.13", true }, { "1.2", "1.2.0", false },   { "1.10", "1.9", true },
        { "1.2.13", "1.2.13", false },  { "1.2.12", "1.2.13", false }, { "2.0-beta", "1.9.9", true },
        { "1.2.14", "1.2.13", true },   { "beta", "0.0.1", false },     { "99999999999999999999", "2147483646", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.offered << " over " << c.running);
        // No times in this cache: whether a version is offered depends on the products alone.
        const auto cache = json("{\"products\": " + entry(c.offered) + "}");
        EXPECT_EQ(TovrelUpdates::infoFromCache(cache, product, c.running, now).available, c.available);
    }

    struct Parse
    {
        const char* text;
        std::vector<int> parts;
    };
    // Each part between dots counts by its leading digits, and a part without any is 0: "v1.2"
    // gives 0 and 2, "7." gives 7 and 0. Reading ends at the dash of "2.0-beta". Too large a part
    // is clamped, not wrapped: 2147483648 becomes INT_MAX, while 2147483646 stays as it is.
    const Parse parses[] = {
        { "1.2.13", { 1, 2, 13 } }, { "2.0-beta", { 2, 0 } }, { "beta", { 0 } },   { " 1.2 \n", { 1, 2 } },
        { "1..2", { 1, 0, 2 } },    { "v1.2", { 0, 2 } },     { "", { 0 } },       { "7.", { 7, 0 } },
        { "123456789012345678901234567890", { INT_MAX } },    { "1.2147483648", { 1, INT_MAX } },
        { "2147483647", { INT_MAX } }, { "2147483646.1", { 2147483646, 1 } },
    };
    for (const auto& p : parses)
        EXPECT_EQ(TovrelUpdates::parseVersion(p.text), p.parts) << '"' << p.text << '"';
}

// An offer needs an entry that is an object with a version string and a url; lacking one of these,
// it yields a result with nothing set. Importance and snooze are reported side by side, neither
// cancelling the other.
TEST(UpdatePolicy, TheResultReadsTheEntryAndTheSnoozeOfThisVersionOnly)
{
    struct Case
    {
        const char* what;
        juce::String cache;
        bool available, important, snoozed;
        const char* notes;
    };
    const juce::String full = R"({"quorvane-board": {"version": "1.3.1", "url": "https://example.invalid/get", "notes": "https://example.invalid/n", "important": true}})";
    // Starts with a comma and closes only its own two objects, so it has to follow "products", and
    // the caller adds the last brace.
    const auto snoozeOf = [](const char* version, juce::int64 until) {
        return R"(, "snooze": {"quorvane-board": {"version": ")" + juce::String(version) + R"(", "until": )" + juce::String(until) + "}}";
    };
    // A snooze holds while its end lies after the clock: until now + 1 it counts, until exactly
    // now it is over. It is tied to one version, so a snooze of 1.3.0 leaves 1.3.1 unsnoozed.
    const Case cases[] = {
        { "all fields", "{\"products\": " + full + "}", true, true, false, "https://example.invalid/n" },
        { "no url", R"({"products": {"quorvane-board": {"version": "9.0"}}})", false, false, false, "" },
        { "no version", R"({"products": {"quorvane-board": {"url": "https://example.invalid/"}}})", false, false, false, "" },
        { "version not a string", R"({"products": {"quorvane-board": {"version": 9, "url": "https://example.invalid/"}}})", false, false, false, "" },
        { "another product only", R"({"products": {"other": {"version": "9.0", "url": "https://example.invalid/"}}})", false, false, false, "" },
        { "entry not an object", R"({"products": {"quorvane-board": "9.0"}})", false, false, false, "" },
        { "snoozed for an older version", "{\"products\": " + entry("1.3.1") + snoozeOf("1.3.0", now + 1000) + "}", true, false, false, "" },
        { "snoozed for this version", "{\"products\": " + entry("1.3.1") + snoozeOf("1.3.1", now + 1) + "}", true, false, true, "" },
        { "snooze ends now", "{\"products\": " + entry("1.3.1") + snoozeOf("1.3.1", now) + "}", true, false, false, "" },
        { "snooze not an object", "{\"products\": " + entry("1.3.1") + R"(, "snooze": [1]})", true, false, false, "" },
        { "important and snoozed", "{\"products\": " + full + snoozeOf("1.3.1", now + 1000) + "}", true, true, true, "https://example.invalid/n" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto info = TovrelUpdates::infoFromCache(json(c.cache), product, current, now);
        EXPECT_EQ(info.available, c.available);
        EXPECT_EQ(info.important, c.important);
        EXPECT_EQ(info.snoozed, c.snoozed);
        EXPECT_EQ(info.notes, juce::String(c.notes));
    }
    EXPECT_FALSE(TovrelUpdates::infoFromCache({}, product, current, now).available);
}

// Only the last part of the path counts, split at slashes and backslashes alike, with a trailing
// .exe dropped and case ignored. The whole name has to match: a folder called pluginval, or a
// longer name such as validator2, does not make a validator.
TEST(UpdatePolicy, ValidatorsAreKnownByTheirExecutableNameInAnyCase)
{
    struct Case
    {
        const char* path;
        bool validator;
    };
    const Case cases[] = {
        { "pluginval", true },          { "/opt/tools/PluginVal", true },     { "auvaltool", true },
        { "C:\\Tools\\AUVAL.exe", true }, { "/usr/lib/VST3_Helper", true },   { "validator", true },
        { "/usr/bin/Validator.EXE", true }, { "C:\\VST3\\validator.exe", true },
        { "validator2", false },        { "my-validator.exe", false },        { "/pluginval/Quorvane", false },
        { "Quorvane", false },          { "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(TovrelUpdates::isValidatorExecutable(c.path), c.validator) << c.path;
}

// Adds nothing to the environment; it only gives these tests a suite name of their own.
class UpdateSwitches : public update_test::UpdateEnvironment
{
};

TEST_F(UpdateSwitches, EachSwitchStopsTheCheckBeforeAnythingIsWritten)
{
    // Nothing listens there: a check that went ahead would fail silently, but write its attempt.
    useAddress("http://127.0.0.1:9/versions.json");
    const auto onResult = [](tovrel::UpdateInfo) {};
    // Built once, before any switch is arranged, so startAsync has to look at the switches on
    // every call. Reading them in the constructor would fail the rows below.
    const TovrelUpdates updates(product, current);

    struct Case
    {
        const char* what;
        std::function<void()> arrange;
        // Rows that leave this out pass a callback, so the arranged switch alone must explain the
        // refusal.
        bool withCallback = true;
    };
    const Case cases[] = {
        { "switched off", [] { setenv("TOVREL_NO_UPDATE_CHECK", "1", 1); } },
        { "no callback", [] {}, false },
        { "pluginval", [] { TovrelUpdates::setExecutablePathForTesting("/usr/local/bin/pluginval"); } },
        { "validator behind a folder", [] { TovrelUpdates::setExecutablePathForTesting("/x/y/VALIDATOR"); } },
        { "auval", [] { TovrelUpdates::setExecutablePathForTesting("AuValTool"); } },
        { "relative cache path", [] { setenv("TOVREL_UPDATE_CACHE", "cache.json", 1); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        c.arrange();
        EXPECT_FALSE(c.withCallback ? updates.startAsync(onResult) : updates.startAsync({}));
        EXPECT_FALSE(cache.exists());
        // A relative path taken against the working directory would put the file here, where the
        // check of the fixture's own cache file would miss it.
        EXPECT_FALSE(juce::File::getCurrentWorkingDirectory().getChildFile("cache.json").exists());
        // Undoes the row's switch by hand. Left in place, the first one would stop every later row
        // too, and those would pass without testing their own. SetUp also clears the address, so
        // it has to be given again.
        TearDown();
        SetUp();
        useAddress("http://127.0.0.1:9/versions.json");
    }

    // An empty value switches nothing off.
    setenv("TOVREL_NO_UPDATE_CHECK", "", 1);
    seedCache(R"({"attempted": )" + juce::String(TovrelUpdates::nowSeconds()) + "}"); // tried just now: no download
    EXPECT_FALSE(updates.startAsync(onResult));
    EXPECT_TRUE(cache.exists());
}

TEST_F(UpdateSwitches, WithoutAnAddressNothingIsChecked)
{
    // The fixture leaves the address variable unset, so only an address built in could count, and
    // with one the check would really go out to it.
    if (TovrelUpdates::defaultVersionsUrl().isNotEmpty())
        GTEST_SKIP() << "this build names a versions document";
    EXPECT_FALSE(TovrelUpdates(product, current).startAsync([](tovrel::UpdateInfo) {}));
    EXPECT_FALSE(cache.exists());
}

TEST_F(UpdateSwitches, TheCacheLivesInTheNamedFileOrUnderTheApplicationDataFolder)
{
    EXPECT_EQ(TovrelUpdates::cacheFile(), cache);
    unsetenv("TOVREL_UPDATE_CACHE");
    const auto expected = juce::File(juce::String(quorvane_test::temporaryHome())).getChildFile(".config/Tovrel/update_check.json");
    // Removed first, so that finding the folder afterwards shows that cacheFile created it.
    expected.getParentDirectory().deleteRecursively();
    EXPECT_EQ(TovrelUpdates::cacheFile(), expected);
    EXPECT_TRUE(expected.getParentDirectory().isDirectory());

    // No usable HOME: nowhere to keep it, so no check.
    const juce::String home(quorvane_test::temporaryHome());
    setenv("HOME", "relative", 1);
    EXPECT_EQ(TovrelUpdates::cacheFile(), juce::File());
    useAddress("http://127.0.0.1:9/versions.json");
    EXPECT_FALSE(TovrelUpdates(product, current).startAsync([](tovrel::UpdateInfo) {}));
    // HOME belongs to the whole process and TearDown does not restore it. The checks above are
    // EXPECTs for that reason too: a fatal one would return early and leave later tests without a
    // usable home.
    setenv("HOME", home.toRawUTF8(), 1);
}

TEST_F(UpdateSwitches, SnoozeRecordsTheVersionForSevenDaysAndKeepsEverythingElse)
{
    seedCache(R"({"custom": {"kept": [1, 2]}, "snooze": {"other": {"version": "3.0", "until": 5}}, "fetched": 7})");
    // The clock is read on both sides of the call, as snooze reads it by itself. The end must lie
    // between the two readings plus 7 * 86400 = 604800 seconds, which holds even if the second
    // changes meanwhile.
    const auto before = TovrelUpdates::nowSeconds();
    TovrelUpdates(product, current).snooze("1.2.14");
    const auto after = TovrelUpdates::nowSeconds();

    const auto value = cacheValue();
    const auto& snoozed = value["snooze"]["quorvane-board"];
    EXPECT_EQ(snoozed["version"].toString(), "1.2.14");
    const auto until = static_cast<juce::int64>(snoozed["until"]);
    EXPECT_GE(until, before + 604800);
    EXPECT_LE(until, after + 604800);
    EXPECT_EQ(value["snooze"]["other"]["version"].toString(), "3.0");
    EXPECT_EQ(juce::JSON::toString(value["custom"], true), "{\"kept\": [1, 2]}");
    EXPECT_EQ(static_cast<int>(value["fetched"]), 7);

    // A snooze that is not an object becomes one.
    seedCache(R"({"snooze": "soon"})");
    TovrelUpdates(product, current).snooze("2.0");
    EXPECT_EQ(cacheValue()["snooze"]["quorvane-board"]["version"].toString(), "2.0");
}

TEST_F(UpdateSwitches, TheCacheIsReadAsAnObjectWhateverTheFileHolds)
{
    struct Case
    {
        const char* what;
        const char* text; // nullptr: no file
    };
    const Case cases[] = { { "missing", nullptr }, { "empty", "" }, { "broken", "{\"fetched\": " }, { "array", "[1, 2]" }, { "text", "\"x\"" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        cache.deleteFile();
        if (c.text != nullptr)
            seedCache(c.text);
        const auto value = TovrelUpdates::readCache(cache);
        // Fatal, because the next line goes through this pointer.
        ASSERT_NE(value.getDynamicObject(), nullptr);
        EXPECT_EQ(value.getDynamicObject()->getProperties().size(), 0);
    }

    // A FIFO in its place would block the message thread: it reads as empty, at once.
    cache.deleteFile();
    // Opening a FIFO for reading waits for a writer, and none comes here, so a plain read would
    // hang the test rather than fail it.
    ASSERT_EQ(::mkfifo(cache.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ(TovrelUpdates::readCache(cache).getDynamicObject()->getProperties().size(), 0);
}

TEST_F(UpdateSwitches, TheCacheIsWrittenWholeAsMultiLineJsonWithCrLf)
{
    // The var made from this pointer below takes a counted reference, and the last one deletes the
    // object. It must not be deleted by hand.
    auto* object = new juce::DynamicObject();
    object->setProperty("fetched", juce::int64(1800000000));
    object->setProperty("products", json(R"({"quorvane-board": {"version": "1.2.14"}})"));
    // Neither "a" nor "b" exists yet, so writeCache has to create the folders as well.
    const auto nested = folder.getChildFile("a/b/update_check.json");
    ASSERT_TRUE(TovrelUpdates::writeCache(nested, juce::var(object)));

    const auto text = nested.loadFileAsString();
    // Without any line break the loop below would check nothing and pass.
    EXPECT_GE(text.indexOf("\r\n"), 0);
    for (int i = text.indexOfChar('\n'); i >= 0; i = text.indexOfChar(i + 1, '\n'))
        EXPECT_EQ(text[i - 1], '\r') << "bare LF at " << i;
    EXPECT_EQ(static_cast<juce::int64>(TovrelUpdates::readCache(nested)["fetched"]), 1800000000);
    // Only the file itself is left: the temporary was moved over it.
    EXPECT_EQ(nested.getParentDirectory().getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
}
} // namespace
