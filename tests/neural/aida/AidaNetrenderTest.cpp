/*
 * Runs the render tool as a separate process on a model file and an input column, then judges it
 * by its exit status and the column it writes. One test adds an input skip to a fixture model and
 * expects the input on top of the known output; the other expects a failing status for models that
 * can't be built.
 */
#include "tests/neural/aida/AidaTestFiles.h"
#include "tests/support/ToolProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
const std::string tool = std::string(QUORVANE_BIN_DIR) + "/quorvane-netrender";

TEST(AidaNetrender, RendersOneOutputPerInputLineIncludingTheInputSkip)
{
    ASSERT_TRUE(std::filesystem::exists(tool)) << tool << " is missing: the tests depend on it";
    const std::filesystem::path folder = quorvane_test::temporaryHome();
    auto document = aida_test::fixtureDocument("keras_gru");
    document["in_skip"] = 1;
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before the tool opens it.
    std::ofstream(folder / "skip.json") << document.dump();

    const auto input = quorvane_test::fixturePath("aida/keras_gru.x.csv");
    const auto output = (folder / "out.csv").string();
    ASSERT_EQ(tool_process::run(tool, {"--aida", (folder / "skip.json").string(), input, output}).status, 0);

    const auto x = aida_test::readColumn(input);
    const auto reference = aida_test::fixtureColumn("keras_gru", "y");
    const auto rendered = aida_test::readColumn(output);
    // Must hold before the loop, which indexes rendered by the input's length.
    ASSERT_EQ(rendered.size(), x.size());
    for (size_t i = 0; i < x.size(); ++i)
        EXPECT_NEAR(rendered[i], reference[i] + x[i], 1e-5) << "line " << i + 1;
}

TEST(AidaNetrender, RefusesAModelItCannotBuild)
{
    ASSERT_TRUE(std::filesystem::exists(tool)) << tool << " is missing: the tests depend on it";
    const std::filesystem::path folder = quorvane_test::temporaryHome();
    // One model names an unknown layer type, the other has no layers at all. Each run must fail on
    // its own.
    std::ofstream(folder / "unknown.json") << R"({"in_shape": [null, 1], "layers": [{"type": "lambda"}]})";
    std::ofstream(folder / "broken.json") << R"({"in_shape": [null, 1], "layers": []})";
    const auto input = quorvane_test::fixturePath("aida/keras_gru.x.csv");
    EXPECT_NE(tool_process::run(tool, {"--aida", (folder / "unknown.json").string(), input, (folder / "a.csv").string()}).status, 0);
    EXPECT_NE(tool_process::run(tool, {"--aida", (folder / "broken.json").string(), input, (folder / "b.csv").string()}).status, 0);
}
} // namespace
