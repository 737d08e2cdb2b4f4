/*
 * Checks the JSON sidecar that keeps a library file's metadata beside it: the exact text writeMeta
 * produces, what readMeta accepts, and which defaults replace members that are absent or unusable.
 * The reading tests write the sidecar text directly, so they can supply input that writeMeta would
 * not produce. Pack, favourite, last load and source are not part of a sidecar. The last test
 * covers the step before writing, where an entry is filled from a loaded model and the size of its
 * file.
 */
#include "galdris/library/Library.h"
#include "galdris/models/ModelLoader.h"
#include "tests/galdris/library/LibraryTestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
namespace fs = std::filesystem;
using namespace library_files;
using nlohmann::json;

// Also fills the four fields that do not belong in a sidecar, pack, favorite, lastLoadedAt and
// source, so that they would show up in the written text if they slipped in. The umlaut and the
// quotes test the encoding of names.
galdris::LibraryEntry fullEntry()
{
    galdris::LibraryEntry entry;
    entry.fileName = "Grüne Box.nam";
    entry.format = "NAM";
    entry.embeddedName = "Grüne \"Box\"";
    entry.trainedSampleRate = 44100.0;
    entry.hasLoudness = true;
    entry.loudnessDb = -17.25;
    entry.loudnessMeasured = true;
    entry.sizeBytes = 1234;
    entry.importedAt = 1700000000;
    entry.gearMake = "Make";
    entry.gearModel = "Model";
    entry.gearType = "amp";
    entry.toneType = "clean";
    entry.pack = "never in a sidecar";
    entry.favorite = true;
    entry.lastLoadedAt = 99;
    entry.source.service = "tone3000";
    return entry;
}

TEST(LibrarySidecar, WritesFourteenMembersInByteOrderAndReadsThemBack)
{
    const auto folder = freshFolder("sidecar-roundtrip");
    // writeMeta does not create a missing folder; it would return false.
    fs::create_directories(folder);
    const auto library = libraryAt(folder);
    auto entry = fullEntry();
    // The same value readMeta gives for a missing rate. It is written out as a number, not left
    // out.
    entry.trainedSampleRate = -1.0;
    ASSERT_TRUE(library.writeMeta(entry));

    // Compared byte for byte, so the indent of one space, the key order, the unescaped umlaut, the
    // ".0" of a whole-numbered double and the missing newline at the end are all part of the
    // format.
    const std::string golden = "{\n"
                               " \"embeddedName\": \"Grüne \\\"Box\\\"\",\n"
                               " \"format\": \"NAM\",\n"
                               " \"gearMake\": \"Make\",\n"
                               " \"gearModel\": \"Model\",\n"
                               " \"gearType\": \"amp\",\n"
                               " \"hasLoudness\": true,\n"
                               " \"importedAt\": 1700000000,\n"
                               " \"loudnessDb\": -17.25,\n"
                               " \"loudnessMeasured\": true,\n"
                               " \"name\": \"Grüne Box.nam\",\n"
                               " \"sizeBytes\": 1234,\n"
                               " \"toneType\": \"clean\",\n"
                               " \"trainedSampleRate\": -1.0,\n"
                               " \"version\": 3\n"
                               "}";
    EXPECT_EQ(readText(folder / "Grüne Box.nam.json"), golden);

    galdris::LibraryEntry read;
    ASSERT_TRUE(library.readMeta(folder / "Grüne Box.nam", read));
    // What should come back is the written entry without the fields a sidecar does not carry.
    auto expected = entry;
    expected.pack.clear();
    expected.favorite = false;
    expected.lastLoadedAt = 0;
    expected.source = {};
    EXPECT_EQ(read.fileName, expected.fileName);
    EXPECT_EQ(read.embeddedName, expected.embeddedName);
    EXPECT_EQ(read.trainedSampleRate, -1.0);
    EXPECT_EQ(read.loudnessDb, -17.25);
    EXPECT_TRUE(read.loudnessMeasured);
    EXPECT_EQ(read.sizeBytes, 1234);
    EXPECT_EQ(read.importedAt, 1700000000);
    EXPECT_EQ(read.toneType, "clean");
    EXPECT_EQ(read.pack, "");
    EXPECT_FALSE(read.favorite);
}

TEST(LibrarySidecar, ReadsAbsentAndMistypedMembersAsDefaultsAndRefusesInvalidOnes)
{
    struct Case
    {
        const char* what;
        std::string text;
        bool valid;
    };
    // Only the version and the format decide whether a sidecar is valid. Any other member of the
    // wrong type, or out of range such as a size of -5 or a time of 1e300, falls back to its
    // default. The last case is well-formed JSON and is refused for its length alone, with over
    // 1048576 characters.
    const Case cases[] = {
        {"the least", R"({"version": 3, "format": "NAM"})", true},
        {"version 2", R"({"version": 2, "format": "NAM"})", false},
        {"version as text", R"({"version": "3", "format": "NAM"})", false},
        {"no version", R"({"format": "NAM"})", false},
        {"empty format", R"({"version": 3, "format": ""})", false},
        {"format not text", R"({"version": 3, "format": 1})", false},
        {"an array", R"([3, "NAM"])", false},
        {"broken", R"({"version": 3, "format": "NAM")", false},
        {"wrong types", R"({"version": 3, "format": "NAM", "hasLoudness": "yes", "loudnessDb": null,
            "trainedSampleRate": "48000", "sizeBytes": -5, "importedAt": 1e300, "gearType": 4})", true},
        {"over its cap", R"({"version": 3, "format": "NAM", "pad": ")" + std::string(1 << 20, 'x') + "\"}", false},
    };
    const auto folder = freshFolder("sidecar-read");
    const auto library = libraryAt(folder);
    const auto file = folder / "amp.nam";
    for (const auto& c : cases)
    {
        // Every round overwrites the same sidecar. amp.nam itself is never written, so reading
        // metadata does not need the library file to exist.
        writeText(galdris::sidecarPath(file), c.text);
        galdris::LibraryEntry entry;
        EXPECT_EQ(library.readMeta(file, entry), c.valid) << c.what;
        if (!c.valid)
            continue;
        // The valid cases must all end in the same values, which shows that a mistyped member is
        // treated just like an absent one.
        EXPECT_EQ(entry.fileName, "amp.nam") << c.what;
        EXPECT_EQ(entry.format, "NAM") << c.what;
        EXPECT_EQ(entry.trainedSampleRate, -1.0) << c.what;
        EXPECT_FALSE(entry.hasLoudness) << c.what;
        EXPECT_EQ(entry.loudnessDb, 0.0) << c.what;
        EXPECT_EQ(entry.sizeBytes, 0) << c.what;
        EXPECT_EQ(entry.importedAt, 0) << c.what;
        EXPECT_EQ(entry.gearType, "") << c.what;
    }
}

TEST(LibrarySidecar, TakesTheFileNameFromTheFileAndCutsFractionsOfIntegers)
{
    const auto folder = freshFolder("sidecar-name");
    const auto file = folder / "Actual.nam";
    // Fractions are cut towards zero, so 12.9 becomes 12 and -3.7 becomes -3, not -4. A negative
    // import time is kept, unlike a negative size. Whole numbers are accepted for the double
    // fields, and the "name" member is ignored in favour of the real file name.
    writeText(galdris::sidecarPath(file),
              R"({"version": 3, "format": "NAM", "name": "Other.nam", "sizeBytes": 12.9, "importedAt": -3.7,
                  "trainedSampleRate": 48000, "loudnessDb": -20})");
    galdris::LibraryEntry entry;
    ASSERT_TRUE(libraryAt(folder).readMeta(file, entry));
    EXPECT_EQ(entry.fileName, "Actual.nam");
    EXPECT_EQ(entry.sizeBytes, 12);
    EXPECT_EQ(entry.importedAt, -3);
    EXPECT_EQ(entry.trainedSampleRate, 48000.0);
    EXPECT_EQ(entry.loudnessDb, -20.0);
}

TEST(LibrarySidecar, AValueThatIsNotFiniteIsWrittenAsNullAndReadAsItsDefault)
{
    const auto folder = freshFolder("sidecar-nan");
    fs::create_directories(folder);
    const auto library = libraryAt(folder);
    auto entry = fullEntry();
    entry.loudnessDb = std::numeric_limits<double>::quiet_NaN();
    entry.trainedSampleRate = std::numeric_limits<double>::infinity();
    ASSERT_TRUE(library.writeMeta(entry));
    // The entry holds its name as UTF-8, while a path built from a plain string may use another
    // encoding on some platforms, hence the conversion.
    const auto meta = json::parse(readText(galdris::sidecarPath(folder / galdris::pathFromUtf8(entry.fileName))));
    // JSON has no notation for NaN or infinity, so null takes their place. On reading, null is not
    // a number and gives the default, which means an infinite rate comes back as -1.0.
    EXPECT_TRUE(meta["loudnessDb"].is_null());
    EXPECT_TRUE(meta["trainedSampleRate"].is_null());
    galdris::LibraryEntry read;
    ASSERT_TRUE(library.readMeta(folder / galdris::pathFromUtf8(entry.fileName), read));
    EXPECT_EQ(read.loudnessDb, 0.0);
    EXPECT_EQ(read.trainedSampleRate, -1.0);
}

TEST(LibrarySidecar, WritesOnlyBesideAFileOfTheFolder)
{
    const auto root = freshFolder("sidecar-where");
    const auto folder = root / "Captures";
    auto entry = fullEntry();
    entry.fileName = "amp.nam";
    // The folder does not exist yet at this point; the same call is tried again with bad names
    // once it does.
    EXPECT_FALSE(libraryAt(folder).writeMeta(entry)) << "the folder is not created for a sidecar";
    EXPECT_FALSE(fs::exists(folder));

    fs::create_directories(folder);
    // The folder exists now, so only the name can be the reason for refusing. The first one would
    // otherwise put a sidecar into root, which is checked after the loop.
    for (const auto* name : {"../escape.nam", "", "a/b.nam"})
    {
        entry.fileName = name;
        EXPECT_FALSE(libraryAt(folder).writeMeta(entry)) << name;
    }
    EXPECT_FALSE(fs::exists(root / "escape.nam.json"));
    // By default the JSON library throws when it has to write such bytes; the caller must get a
    // plain false instead.
    entry.fileName = "Gr\xfc.nam"; // not UTF-8: no JSON text
    EXPECT_FALSE(libraryAt(folder).writeMeta(entry));
}

TEST(LibrarySidecar, MetadataComesFromTheLoadedModelAndTheFileSize)
{
    const auto folder = freshFolder("sidecar-info");
    const auto file = writeCapture(folder, "Plexi.nam", captureDocument("Plexi Lead", -21.0));
    const auto loaded = galdris::loadModelFile(file);
    ASSERT_TRUE(loaded.ok());
    // Takes the name as given, the model data from info() and only the size from the file on disk.
    const auto entry = galdris::entryFromModelInfo("Plexi.nam", loaded.model->info(), file);
    EXPECT_EQ(entry.fileName, "Plexi.nam");
    EXPECT_EQ(entry.format, "NAM");
    EXPECT_EQ(entry.embeddedName, "Plexi Lead");
    EXPECT_EQ(entry.trainedSampleRate, 48000.0);
    EXPECT_TRUE(entry.hasLoudness);
    EXPECT_EQ(entry.loudnessDb, -21.0);
    EXPECT_EQ(entry.gearModel, "1959");
    EXPECT_EQ(entry.sizeBytes, static_cast<std::int64_t>(fs::file_size(file)));
    // Neither the model nor the file supplies an import time, so it stays at 0.
    EXPECT_EQ(entry.importedAt, 0);
    // A file that is missing gives size 0 and no error, although the model data is still filled
    // in.
    EXPECT_EQ(galdris::entryFromModelInfo("x.nam", loaded.model->info(), folder / "gone.nam").sizeBytes, 0);
}
} // namespace
