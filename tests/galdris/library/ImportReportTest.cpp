/*
 * Checks the message that sums up an import and the test that decides by name whether a file can
 * be imported. The report holds two lists, the names added and the failure texts, and the summary
 * is built from their sizes and the first failure.
 */
#include "galdris/library/ImportReport.h"
#include "galdris/library/Library.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
const std::string missing = "That file is no longer where it was.";

TEST(ImportReport, SummaryTable)
{
    const struct
    {
        const char* what;
        galdris::ImportReport report;
        std::string expected;
    } cases[] = {
        {"nothing", {}, "Nothing was imported."},
        {"two good", {{"a.nam", "b.wav"}, {}}, ""},
        {"one good, one missing", {{"a.nam"}, {"b.nam: " + missing}}, "1 added. b.nam: " + missing},
        {"one missing alone", {{}, {missing}}, missing},
        {"three failures", {{}, {"a: x", "b: y", "c: z"}}, "3 files did not come in. First: a: x"},
        {"twelve good, two failures", {std::vector<std::string>(12, "n.nam"), {"a: x", "b: y"}},
         "12 added. 2 files did not come in. First: a: x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.report.summary(), c.expected) << c.what;
}

TEST(IsImportable, ByTheLastExtensionInAnyCase)
{
    // Only the end of the leaf name counts: dir.nam/x fails because its dot belongs to the folder,
    // and f.nam.txt because .nam isn't last.
    const std::pair<const char*, bool> cases[] = {
        {"a.nam", true},   {"a.NAM", true},       {"b.AidaX", true},    {"c.json", true},      {"d.wav", true},
        {"e.aiff", false}, {"f.nam.txt", false},  {"nam", false},       {".nam", true} /* the whole name is the extension test */,       {"dir/x.wav", true},
        {"dir.nam/x", false}, {"", false},        {"g.wav.zip", false}, {"h.", false},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(galdris::isImportable(name), expected) << name;
}
} // namespace
