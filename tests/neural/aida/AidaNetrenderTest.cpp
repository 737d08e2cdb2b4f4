#include "tests/neural/aida/AidaTestFiles.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace
{
const std::string tool = std::string(QUORVANE_BIN_DIR) + "/quorvane-netrender";

int runTool(std::vector<std::string> args)
{
    args.insert(args.begin(), tool);
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawn(&child, tool.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(AidaNetrender, RendersOneOutputPerInputLineIncludingTheInputSkip)
{
    ASSERT_TRUE(std::filesystem::exists(tool)) << tool << " is missing: the tests depend on it";
    const std::filesystem::path folder = quorvane_test::temporaryHome();
    auto document = aida_test::fixtureDocument("keras_gru");
    document["in_skip"] = 1;
    std::ofstream(folder / "skip.json") << document.dump();

    const auto input = quorvane_test::fixturePath("aida/keras_gru.x.csv");
    const auto output = (folder / "out.csv").string();
    ASSERT_EQ(runTool({"--aida", (folder / "skip.json").string(), input, output}), 0);

    const auto x = aida_test::readColumn(input);
    const auto reference = aida_test::fixtureColumn("keras_gru", "y");
    const auto rendered = aida_test::readColumn(output);
    ASSERT_EQ(rendered.size(), x.size());
    for (size_t i = 0; i < x.size(); ++i)
        EXPECT_NEAR(rendered[i], reference[i] + x[i], 1e-5) << "line " << i + 1;
}

TEST(AidaNetrender, RefusesAModelItCannotBuild)
{
    ASSERT_TRUE(std::filesystem::exists(tool)) << tool << " is missing: the tests depend on it";
    const std::filesystem::path folder = quorvane_test::temporaryHome();
    std::ofstream(folder / "unknown.json") << R"({"in_shape": [null, 1], "layers": [{"type": "lambda"}]})";
    std::ofstream(folder / "broken.json") << R"({"in_shape": [null, 1], "layers": []})";
    const auto input = quorvane_test::fixturePath("aida/keras_gru.x.csv");
    EXPECT_NE(runTool({"--aida", (folder / "unknown.json").string(), input, (folder / "a.csv").string()}), 0);
    EXPECT_NE(runTool({"--aida", (folder / "broken.json").string(), input, (folder / "b.csv").string()}), 0);
}
} // namespace
