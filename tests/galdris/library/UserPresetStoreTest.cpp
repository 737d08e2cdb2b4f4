/*
 * Checks how user presets are cleaned, written to one XML file and read back, and what happens
 * when that file is damaged, foreign or can't be written. Each test works in its own folder, saves
 * through put, which returns the stored name or an empty string on failure, and then compares the
 * file's bytes or loads them again. A recurring rule is that the user's existing bytes survive: a
 * failed save leaves them in place, and an unreadable file is set aside before a new one is
 * written.
 */
#include "galdris/library/Library.h"
#include "galdris/library/UserPresetStore.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;
using galdris::UserPresetStore;

// A presets file in a fresh folder of the temporary HOME.
struct PresetsFolder
{
    PresetsFolder()
        : folder(fs::path(quorvane_test::temporaryHome()) / ("presets-" + juce::Uuid().toString().toStdString())),
          presets(folder / "Presets.xml"), store(juce::File(juce::String(presets.string())))
    {
        // The store already exists at this point; it was only given a path, and the folder is
        // needed first when something is saved.
        fs::create_directories(folder);
    }
    ~PresetsFolder()
    {
        std::error_code error;
        fs::remove_all(folder, error);
    }

    // Reads in binary mode so that line endings are compared as they are on disk.
    std::string bytes() const
    {
        std::ifstream in(presets, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The temporary stream closes at the end of the statement, so the text is on disk before a
    // test calls load.
    void write(const std::string& text) const { std::ofstream(presets, std::ios::binary) << text; }
    // Names of the files in the folder other than the presets file and its lock.
    std::vector<std::string> others() const
    {
        // Anything listed here is a leftover or a file set aside, so tests use it to find
        // temporary and broken files.
        std::vector<std::string> names;
        for (const auto& item : fs::directory_iterator(folder))
            if (item.path() != presets && item.path().filename() != "Presets.xml.lock")
                names.push_back(item.path().filename().string());
        return names;
    }

    // The order of these members matters: presets is built from folder and store from presets.
    fs::path folder;
    fs::path presets;
    UserPresetStore store;
};

// Besides the input value, the state carries a "preset" property and an "engaged" parameter, which
// a saved preset must not contain. Tests can then see that put drops them.
juce::ValueTree stateWith(float input, const juce::String& ampName = {})
{
    juce::ValueTree tree("PARAMS");
    tree.setProperty("ampName", ampName, nullptr);
    tree.setProperty("preset", "Old", nullptr);
    for (const auto& [id, value] : { std::pair<const char*, float>{ "input", input }, { "engaged", 1.0f } })
    {
        juce::ValueTree record("PARAM");
        record.setProperty("id", id, nullptr);
        record.setProperty("value", value, nullptr);
        tree.appendChild(record, nullptr);
    }
    return tree;
}

std::vector<juce::String> namesOf(const UserPresetStore& store)
{
    std::vector<juce::String> names;
    for (const auto& entry : store.entries)
        names.push_back(entry.name);
    return names;
}

TEST(UserPresetStore, StoresCleanNamesAndReplacesAnExistingPresetInPlace)
{
    // Each letter takes two bytes in UTF-8, so the 40 letters are 80 bytes and a limit counted in
    // bytes would cut them.
    const juce::String fortyLetters = juce::String::repeatedString(juce::CharPointer_UTF8("\xc3\xa9"), 40); // "é" x 40
    // Names are limited to 40 characters and trimmed. In the second case 39 letters and one space
    // fit, and the trailing space then goes, leaving 39. CR and LF each become one space, which
    // gives the two spaces in "Crunch  lead".
    const struct
    {
        juce::String given;
        juce::String stored;
    } cases[] = {
        { " \t  \t", "Untitled" },
        { "abcdefghijklmnopqrstuvwxyzabcdefghijklm  nopqrstuvwx", "abcdefghijklmnopqrstuvwxyzabcdefghijklm" },
        { "Crunch\r\nlead", "Crunch  lead" },
        { fortyLetters, fortyLetters },
    };
    PresetsFolder folder;
    for (const auto& c : cases)
    {
        EXPECT_EQ(folder.store.put(c.given, stateWith(0.5f)), c.stored) << c.given;
    }
    EXPECT_EQ(fortyLetters.length(), 40);

    // A second store on the same file proves that the names were saved, not just held in memory by
    // the first.
    UserPresetStore again(folder.store.file);
    again.load();
    ASSERT_EQ(again.entries.size(), 4u);
    EXPECT_EQ(again.entries[3].name, fortyLetters) << "code points are counted, not bytes";

    // The name equals one already stored, so the count stays at four and the preset keeps index 2,
    // the place of the third case.
    EXPECT_EQ(again.put("Crunch  lead", stateWith(2.0f)), "Crunch  lead");
    again.load();
    ASSERT_EQ(again.entries.size(), 4u);
    EXPECT_EQ(again.indexOf("Crunch  lead"), 2) << "replaced where it stood";
    const auto stored = again.entries[2].state;
    // Reads the new value 2, where the first save had 0.5, so the state was replaced along with
    // the name.
    EXPECT_FLOAT_EQ(static_cast<float>(static_cast<double>(stored.getChildWithProperty("id", "input")["value"])), 2.0f);
    EXPECT_FALSE(stored.getChildWithProperty("id", "engaged").isValid()) << "the engaged switch is never stored";
    EXPECT_FALSE(stored.hasProperty("preset"));
    EXPECT_EQ(stored["ampName"].toString(), "");
}

TEST(UserPresetStore, WritesTheFileInTheXmlWritersDefaultLayout)
{
    PresetsFolder folder;
    // Four long attributes exceed the writer's line width, which makes it wrap them.
    juce::ValueTree wide("PARAMS");
    for (const char* key : { "ampName", "ampPath", "cabName", "cabPath" })
        wide.setProperty(key, juce::String(key) + "-value-long-enough", nullptr);
    ASSERT_EQ(folder.store.put("Clean", stateWith(0.25f)), "Clean");
    ASSERT_EQ(folder.store.put("Lead & <more>", wide), "Lead & <more>");

    // Compared byte for byte, including CRLF line ends, the escaped name and the wrapped
    // attributes lined up under the first. Any change of layout shows here, as does an "engaged"
    // or "preset" entry that slips through.
    const std::string golden =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "\r\n"
        "<GaldrisUserPresets version=\"1\">\r\n"
        "  <preset name=\"Clean\">\r\n"
        "    <PARAMS ampName=\"\">\r\n"
        "      <PARAM id=\"input\" value=\"0.25\"/>\r\n"
        "    </PARAMS>\r\n"
        "  </preset>\r\n"
        "  <preset name=\"Lead &amp; &lt;more&gt;\">\r\n"
        "    <PARAMS ampName=\"ampName-value-long-enough\" ampPath=\"ampPath-value-long-enough\"\r\n"
        "            cabName=\"cabName-value-long-enough\" cabPath=\"cabPath-value-long-enough\"/>\r\n"
        "  </preset>\r\n"
        "</GaldrisUserPresets>\r\n";
    EXPECT_EQ(folder.bytes(), golden);
    EXPECT_TRUE(folder.others().empty()) << "no temporary file stays";
}

TEST(UserPresetStore, NeverOpensWhatAnEntityOrAFifoNames)
{
    PresetsFolder folder;
    // A readable file as the entity's target would show up in a preset name if the entity were
    // expanded.
    const auto secret = folder.folder / "secret.txt";
    std::ofstream(secret) << "SECRETVALUE";
    const auto fifo = folder.folder / "pipe";
    // Opening a FIFO for reading normally blocks until a writer appears, and here none ever does.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    for (const auto& target : { secret, fifo })
    {
        // The second preset is well formed and uses no entity, yet it isn't loaded either: the
        // document type rejects the whole file.
        folder.write("<?xml version=\"1.0\"?>\n<!DOCTYPE GaldrisUserPresets [ <!ENTITY leak SYSTEM \"file://"
                     + target.string() + "\"> ]>\n<GaldrisUserPresets version=\"1\"><preset name=\"&leak;\">"
                     "<PARAMS ampName=\"&leak;\"/></preset><preset name=\"Plain\"><PARAMS/></preset>"
                     "</GaldrisUserPresets>");
        const auto start = std::chrono::steady_clock::now();
        folder.store.load();
        // A load that waited on the pipe would break this limit.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
        EXPECT_TRUE(folder.store.entries.empty()) << target << ": a document type marks a foreign file";
        EXPECT_EQ(folder.store.condition, UserPresetStore::FileCondition::broken);
    }

    // The presets path itself a FIFO: neither read nor replaced, and nothing waits for a writer.
    UserPresetStore onFifo(juce::File(juce::String(fifo.string())));
    const auto start = std::chrono::steady_clock::now();
    onFifo.load();
    EXPECT_TRUE(onFifo.entries.empty());
    // The empty name reports the refused save; replacing the path would have turned the FIFO into
    // a regular file.
    EXPECT_EQ(onFifo.put("Clean", stateWith(0.5f)), "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);
}

TEST(UserPresetStore, SetsAsideAFileThatIsNotPresetsBeforeReplacingIt)
{
    // Three ways not to be a presets file: XML cut off in a tag, sound XML with another root
    // element, and sound presets nested too deeply.
    const struct
    {
        const char* what;
        std::string contents;
    } cases[] = {
        { "damaged", "<?xml version=\"1.0\"?><GaldrisUserPresets version=\"1\"><preset name=\"Lost\"><PARAMS" },
        { "foreign root", "<?xml version=\"1.0\"?><Project><Track name=\"Drums\"/></Project>" },
        // Found by the reader fuzzer: thousands of nested levels in a preset made the next save
        // write a file of tens of megabytes (each level indents every line below it).
        { "nested 9000 levels deep", [] {
             // The start and end tags match, so only the depth can be the reason for refusing this
             // one.
             std::string text = "<?xml version=\"1.0\"?><GaldrisUserPresets version=\"1\"><preset name=\"Deep\"><PARAMS>";
             for (int i = 0; i < 9000; ++i)
                 text += "<a>";
             for (int i = 0; i < 9000; ++i)
                 text += "</a>";
             return text + "</PARAMS></preset></GaldrisUserPresets>";
         }() },
    };
    for (const auto& c : cases)
    {
        // A new folder for every case, so the single file expected below can only come from this
        // one.
        PresetsFolder folder;
        folder.write(c.contents);
        folder.store.load();
        EXPECT_TRUE(folder.store.entries.empty()) << c.what;
        // Saving works despite the unreadable file, because that file is first moved to another
        // name.
        ASSERT_EQ(folder.store.put("New", stateWith(0.5f)), "New") << c.what;

        const auto others = folder.others();
        ASSERT_EQ(others.size(), 1u) << c.what;
        // rfind with position 0 tests only the start of the name; the part after the dash may
        // vary.
        EXPECT_EQ(others[0].rfind("Presets.xml.broken-", 0), 0u) << others[0];
        std::ifstream kept(folder.folder / others[0], std::ios::binary);
        // The file set aside must hold exactly the original bytes, so the user can still recover
        // what is in it.
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), c.contents) << c.what;
        folder.store.load();
        EXPECT_EQ(namesOf(folder.store), std::vector<juce::String>{ "New" }) << c.what;
    }

    // Many empty elements side by side are not depth.
    PresetsFolder wide;
    // The value "x>y" holds a ">" that doesn't end the tag. A depth count that took it for one
    // would miss the real end and misjudge 200 flat presets.
    std::string text = "<?xml version=\"1.0\"?><GaldrisUserPresets version=\"1\">";
    for (int i = 0; i < 200; ++i)
        text += "<preset name=\"P" + std::to_string(i) + "\"><PARAMS a=\"x>y\"><PARAM id=\"input\" value=\"0.5\"/></PARAMS></preset>";
    wide.write(text + "</GaldrisUserPresets>");
    wide.store.load();
    EXPECT_EQ(wide.store.condition, UserPresetStore::FileCondition::read);
    EXPECT_EQ(wide.store.entries.size(), 200u);

    PresetsFolder tooLarge;
    // Seeking to the limit and writing one byte makes a file one byte over it, without writing all
    // the bytes before.
    std::ofstream(tooLarge.presets, std::ios::binary).seekp(static_cast<std::streamoff>(UserPresetStore::kMaxFileBytes)) << 'x';
    tooLarge.store.load();
    EXPECT_EQ(tooLarge.store.condition, UserPresetStore::FileCondition::broken);
}

TEST(UserPresetStore, AFailedWriteKeepsTheOldFileAndLeavesNoTemporary)
{
    PresetsFolder folder;
    ASSERT_EQ(folder.store.put("Clean", stateWith(0.5f)), "Clean");
    // Kept as the reference for both failures below, each of which must leave these exact bytes.
    const auto before = folder.bytes();

    // A folder at the temporary name: the write cannot start.
    fs::create_directories(folder.folder / "Presets.xml.tmp" / "inside");
    // The folder isn't empty, so it can't be removed or replaced by accident, and the save has to
    // give up.
    EXPECT_EQ(folder.store.put("Lead", stateWith(0.75f)), "");
    EXPECT_EQ(folder.bytes(), before);
    EXPECT_TRUE(fs::is_directory(folder.folder / "Presets.xml.tmp" / "inside")) << "not ours to delete";
    // Cleared away so that the next step gets past opening the temporary file and fails during the
    // write.
    fs::remove_all(folder.folder / "Presets.xml.tmp");

    // A disk that fills midway: a child process may write only a few hundred bytes.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // Going over the size limit raises SIGXFSZ, which ends the process by default. When it is
        // ignored, the write returns an error that the store can handle.
        std::signal(SIGXFSZ, SIG_IGN);
        // The limit applies to the child alone, so the parent's later writes aren't affected.
        const rlimit limit { 300, 300 };
        ::setrlimit(RLIMIT_FSIZE, &limit);
        juce::ValueTree big("PARAMS");
        // 2000 characters can't fit into the 300 bytes allowed, so the write is certain to break
        // off midway.
        big.setProperty("ampPath", juce::String::repeatedString("x", 2000), nullptr);
        // Exit code 0 stands for the expected outcome, a put that returns an empty name.
        UserPresetStore store(folder.store.file);
        ::_exit(store.put("Big", big).isEmpty() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the failed write is reported";
    EXPECT_EQ(folder.bytes(), before) << "the old file is byte-identical";
    EXPECT_TRUE(folder.others().empty()) << "no temporary file stays";

    // A non-empty folder at the presets path: the move fails.
    PresetsFolder blocked;
    fs::create_directories(blocked.presets / "inside");
    EXPECT_EQ(blocked.store.put("Clean", stateWith(0.5f)), "");
    // Neither the finished temporary file nor a copy set aside may remain after the move fails.
    EXPECT_TRUE(blocked.others().empty());
}

TEST(UserPresetStore, AnEmptyPathLoadsNothingAndNeverSaves)
{
    // A store built without a file has nowhere to read or write: load leaves the list empty, put
    // returns an empty name and save returns false.
    UserPresetStore store;
    store.load();
    EXPECT_TRUE(store.entries.empty());
    EXPECT_EQ(store.put("Clean", stateWith(0.5f)), "");
    EXPECT_FALSE(store.save());
}
} // namespace
