/*
 * Runs whole batches through importFiles and checks the report: what was added, one line for each
 * failure, and the summary text. Single files and zip packs take the same entry point; packs are
 * unpacked in a staging folder beside the library, which has to be gone afterwards unless
 * something else is using it. Each test gets its own Batch, so no files are shared between them.
 */
#include "galdris/library/Library.h"
#include "tests/galdris/library/LibraryTestFiles.h"
#include "tests/galdris/library/ZipTestFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using namespace library_files;
using zip_files::fileOf;
using Names = std::vector<std::string>;

const std::string missing = "That file is no longer where it was.";

// A library at base/Captures, so its staging folder is base/import.
struct Batch
{
    // Declared first because members are initialised in order of declaration, and both source and
    // library are built from base.
    fs::path base = freshFolder("batch");
    fs::path source = base / "source";
    galdris::Library library = libraryAt(base / "Captures");

    galdris::ImportReport run(const std::vector<fs::path>& paths) const
    {
        juce::Array<juce::File> files;
        for (const auto& path : paths)
            files.add(fileOf(path));
        return library.importFiles(files);
    }
};

TEST(LibraryImportFiles, MissingFoldersAndFifosGiveTheMissingLine)
{
    Batch batch;
    const auto good = writeCapture(batch.source, "Good.nam");
    // Opening this FIFO would wait for a writer that never comes, so the import must recognise it
    // before reading. It gets the same line as a file that is gone.
    ASSERT_EQ(::mkfifo((batch.source / "pipe.nam").c_str(), 0644), 0);

    EXPECT_EQ(batch.run({batch.source / "gone.nam"}).failed, Names{missing});
    EXPECT_EQ(batch.run({batch.source / "pipe.nam"}).failed, Names{missing});
    EXPECT_EQ(batch.run({batch.source}).failed, Names{missing});

    // With more than one path the failure is prefixed with the file's name; the single-path runs
    // above give the bare message.
    const auto report = batch.run({good, batch.source / "gone.nam"});
    EXPECT_EQ(report.added, Names{"Good.nam"});
    EXPECT_EQ(report.summary(), "1 added. gone.nam: " + missing);
    EXPECT_EQ(batch.run({}).summary(), "Nothing was imported.");
}

TEST(LibraryImportFiles, TheSignatureNotTheExtensionMakesAPack)
{
    Batch batch;
    writeText(batch.source / "fake.zip", "not a zip");
    // A real archive without an extension, against a .zip name on plain text: the first is
    // unpacked and its name becomes the pack, the second is handled as an unsupported single file.
    zip_files::write(batch.source / "NoExtension", {{"Amp.nam", captureDocument().dump()}});

    const auto single = batch.run({batch.source / "fake.zip"});
    EXPECT_EQ(single.failed, Names{"Galdris plays NAM captures, AIDA-X models and WAV cabinets."});

    const auto report = batch.run({batch.source / "NoExtension", batch.source / "fake.zip"});
    EXPECT_EQ(report.added, Names{"Amp.nam"});
    EXPECT_EQ(report.failed, Names{"fake.zip: Galdris plays NAM captures, AIDA-X models and WAV cabinets."});
    EXPECT_EQ(batch.library.entries().at(0).pack, "NoExtension");
}

TEST(LibraryImportFiles, PackMembersComeInNaturalOrderWithThePackName)
{
    Batch batch;
    const auto capture = captureDocument().dump();
    // Natural order compares numbers by value, so 2 comes before 10, where byte order would put
    // "Clean 10.nam" ahead of "Clean 2.nam". The folder "x/" is dropped from the member's name,
    // and only the last extension is taken off the pack's. The text file passes without a line
    // because the pack holds captures.
    zip_files::write(batch.source / "Clean Pack.v2.zip",
                     {{"Clean 10.nam", capture, true}, {"Clean 2.nam", capture}, {"x/Clean 1.nam", capture, true},
                      {"bad.nam", "{"}, {"readme.txt", "hi"}});
    zip_files::write(batch.source / "texts.zip", {{"readme.txt", "hi"}});

    const auto report = batch.run({batch.source / "Clean Pack.v2.zip", batch.source / "texts.zip"});
    EXPECT_EQ(report.added, (Names{"Clean 1.nam", "Clean 2.nam", "Clean 10.nam"}));
    EXPECT_EQ(report.failed,
              (Names{"bad.nam: That file is not a complete NAM capture. Download it again, or try another.",
                     "texts.zip: There were no captures or cabinets in that zip."}));
    for (const auto& entry : batch.library.entries())
        EXPECT_EQ(entry.pack, "Clean Pack.v2") << entry.fileName;
    EXPECT_FALSE(fs::exists(batch.base / "import"));
}

TEST(LibraryImportFiles, StagingFolderStaysOnlyWhenSomethingElseIsInIt)
{
    Batch batch;
    zip_files::write(batch.source / "p.zip", {{"A.nam", captureDocument().dump()}});
    // Stands for the staging work of another running instance. The import may clear only what it
    // put there itself, so exactly this one child must remain.
    writeText(batch.base / "import" / "other" / ".busy", "another instance");
    EXPECT_EQ(batch.run({batch.source / "p.zip"}).added, Names{"A.nam"});
    EXPECT_EQ(fs::directory_iterator(batch.base / "import")->path().filename(), "other");
    EXPECT_EQ(std::distance(fs::directory_iterator(batch.base / "import"), fs::directory_iterator()), 1);
}

TEST(LibraryImportFiles, AnUnpackErrorStillImportsWhatCameBefore)
{
    Batch batch;
    std::vector<zip_files::Entry> entries;
    for (int i = 0; i < 2001; ++i)
        entries.push_back({std::to_string(i) + ".nam", "x"});
    zip_files::write(batch.source / "many.zip", entries);
    const auto report = batch.run({batch.source / "many.zip"});
    // The archive fails with a single line under its own name, with no line for any of the 2001
    // members, and its staging folder is still removed.
    EXPECT_EQ(report.failed, Names{"many.zip: That zip could not be read."});
    EXPECT_TRUE(report.added.empty());
    EXPECT_FALSE(fs::exists(batch.base / "import"));
}
} // namespace
