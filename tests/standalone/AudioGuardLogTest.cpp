/*
 * Checks what the guard writes to its log and where: the summary each minute, the stamp and ending
 * of each line, the move to a backup at the size limit, and the path built from the application's
 * name. The tests advance the fake clock or the ticks by hand and then read the file back.
 * Destroying the guard is part of several tests, because that is when it writes its closing lines.
 */
#include "tests/standalone/GuardFixture.h"

#include <regex>

namespace
{
using namespace quorvane_test;
using Mode = GuardTestControl::Mode;

class AudioGuardLog : public GuardFixture
{
};

TEST_F(AudioGuardLog, SummariesEveryMinuteWithXrunDifferencesFromTheSecondOn)
{
    // Set before the guard starts, so the first minute is measured from a known time.
    FakeGuardClock::ms = 5000;
    startGuard();
    openFake();
    // Every channel off: the device stays current (its xruns count) but is not watched for
    // stalls, and the test notes the blocks itself.
    auto setup = manager.getAudioDeviceSetup();
    // The default flags must be off as well, or JUCE would fill the cleared channel sets with its
    // default channels again.
    setup.useDefaultInputChannels = setup.useDefaultOutputChannels = false;
    setup.inputChannels.clear();
    setup.outputChannels.clear();
    ASSERT_EQ(manager.setAudioDeviceSetup(setup, true), "");
    pumpMessages(20);
    const auto start = FakeGuardClock::ms.load();
    std::vector<float> ramp(256);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<float>(i) / 256.0f;
    const float* channels[1] = { ramp.data() };

    // Group 3 is the optional xrun difference and group 4 the longest gap. The counts at the end
    // are fixed at 0, so a stall or reopen during the test breaks the match.
    const std::regex summary(R"(summary: callbacks (\d+) \| xruns (\d+)( \(\+-?\d+\))? \| peak cpu \d+\.\d% \| longest gap (\d+\.\d) ms \| stalls 0 stale 0 reopens 0 failed 0)");
    struct Step
    {
        int xruns;
        int blocks;
        const char* difference; // "" when the summary must carry none
    };
    // The xruns go 3, 6, 6, 4. The first summary has nothing to compare with, the third sees no
    // change, and the last prints the signed -2 after a fixed plus, giving "(+-2)".
    const Step steps[] = { { 3, 7, "" }, { 6, 2, " (+3)" }, { 6, 0, "" }, { 4, 1, " (+-2)" } };

    for (const auto& step : steps)
    {
        control.xruns = step.xruns;
        for (int b = 0; b < step.blocks; ++b)
        {
            // One tick is a microsecond, so a step's first block comes 2.0 ms after the previous
            // block and later ones 12.3 ms apart. The step with one block therefore reports 2.0
            // even though a step without blocks came before it: only the millisecond clock moved
            // there.
            FakeGuardClock::ticks += b == 0 ? 2'000 : 12'345;
            guard->noteAudioBlock(channels, 1, 256);
        }
        FakeGuardClock::ms += 59'999;
        tick();
        // Counted after the tick at 59999 ms. A summary written too early would already be
        // included, and the next tick would then add none.
        const auto before = messages().size();
        FakeGuardClock::ms += 1;
        tick();
        ASSERT_EQ(messages().size(), before + 1) << "a summary at 60000 ms, not before";

        const auto line = messages().back();
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, summary)) << line;
        EXPECT_EQ(m[1].str(), std::to_string(step.blocks));
        EXPECT_EQ(m[2].str(), std::to_string(step.xruns));
        EXPECT_EQ(m[3].str(), step.difference) << line;
        EXPECT_EQ(m[4].str(), step.blocks > 1 ? "12.3" : step.blocks == 1 ? "2.0" : "0.0") << line;
    }
    EXPECT_GE(FakeGuardClock::ms.load() - start, 240000u);

    guard.reset();
    const auto lines = messages();
    ASSERT_GE(lines.size(), 2u);
    // No block came after the last summary, so the callback count starts from 0 again, while xruns
    // remains the device's total.
    EXPECT_EQ(lines[lines.size() - 2].rfind("final summary: callbacks 0 | xruns 4 | peak cpu ", 0), 0u);
    EXPECT_EQ(lines.back(), "guard stopped");
}

TEST_F(AudioGuardLog, EveryLineIsStampedAndEndsWithCrLf)
{
    juce::TovrelStandaloneAudioGuard::Options options = defaults();
    options.appName = "Quorvane";
    options.appVersion = "9.9";
    startGuard(std::move(options));
    openFake();
    control.mode = Mode::stall;
    tick(4);
    guard.reset();

    const auto text = log.loadFileAsString().toStdString();
    // The pattern must match the whole file, so a single unstamped line or bare line feed fails
    // it. The two spaces after the stamp are what logMessages() cuts at.
    EXPECT_TRUE(std::regex_match(text, std::regex(R"((\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d\d:\d\d)  [^\r\n]*\r\n)+)")));
    const auto messagesLogged = messages();
    EXPECT_EQ(messagesLogged.front().rfind("guard started: Quorvane 9.9 | Linux | ", 0), 0u) << messagesLogged.front();
    EXPECT_TRUE(juce::String(messagesLogged.front()).endsWith(juce::String(juce::SystemStats::getNumCpus()) + " cores"));
    // startGuard() ran before openFake(), so the first setup line describes a manager without a
    // device.
    EXPECT_EQ(messagesLogged[1], "SETUP (at start): type= output=\"\" input=\"\" requested 0 Hz / 0 | actual no device");
    EXPECT_GE(messagesLogged.size(), 6u);
    EXPECT_EQ(messagesLogged[2].rfind("SETUP (setup changed): type=GuardTest output=\"Fake\"", 0), 0u);
}

TEST_F(AudioGuardLog, UtcStampsEndInZ)
{
    setenv("TZ", "UTC", 1);
    // Makes the C library read the changed TZ.
    tzset();
    startGuard();
    guard.reset();
    EXPECT_TRUE(std::regex_search(log.loadFileAsString().toStdString(),
                                  std::regex(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z  guard started: )")));
}

TEST_F(AudioGuardLog, KeepsExactlyMaxLogBytesAndMovesOneByteMoreToTheBackup)
{
    constexpr int maxBytes = 4000;
    const auto backup = log.getSiblingFile("standalone-audio.log.1");
    const auto filler = [](int n) { return juce::String::repeatedString("x", n); };

    // A log of exactly the limit takes one more line; the line after that finds it too big.
    log.getParentDirectory().createDirectory();
    ASSERT_TRUE(log.replaceWithText(filler(maxBytes)));
    // Different content, so the checks can tell that the old backup was replaced and not added to.
    ASSERT_TRUE(backup.replaceWithText("old backup"));
    auto options = defaults();
    options.maxLogBytes = maxBytes;
    startGuard(std::move(options));
    // At 4000 bytes the log is not yet over the limit, so "guard started" is appended to it. That
    // takes it past 4000, and the setup line that follows moves the file away and begins a new
    // one.
    const auto rotated = backup.loadFileAsString();
    EXPECT_TRUE(rotated.startsWith(filler(maxBytes)));
    EXPECT_TRUE(rotated.fromFirstOccurrenceOf(filler(maxBytes), false, false).contains("  guard started: "));
    EXPECT_TRUE(log.loadFileAsString().contains("SETUP (at start)"));
    EXPECT_FALSE(log.loadFileAsString().contains("x"));
    // The feeder uses the guard without checking for null, so it comes off first; startGuard()
    // adds it again.
    manager.removeAudioCallback(&feeder);
    guard.reset();

    // One byte more moves it to the backup before the first line.
    ASSERT_TRUE(log.replaceWithText(filler(maxBytes + 1)));
    options = defaults();
    options.maxLogBytes = maxBytes;
    startGuard(std::move(options));
    // At 4001 bytes the file moves before anything is written, so the backup holds the filler
    // alone.
    EXPECT_EQ(backup.loadFileAsString(), filler(maxBytes + 1));
    EXPECT_EQ(logMessages(log).front().rfind("guard started: ", 0), 0u);
}

TEST_F(AudioGuardLog, WithoutALogFileNothingIsWrittenButTheGuardStillReopens)
{
    startGuard(defaults(), false);
    openFake();
    deliver(1);
    tick();
    control.mode = Mode::stall;
    tick(3);
    EXPECT_EQ(GuardAccess::reopens(*guard), 1);
    EXPECT_NE(currentFake(manager), nullptr);
    guard.reset();
    // SetUp() deleted this folder, so its absence shows that the guard did not even create the
    // folder.
    EXPECT_FALSE(log.getParentDirectory().exists());
}

TEST_F(AudioGuardLog, LogFileLivesInTheMakersLogFolderNamedAfterTheApplication)
{
    const auto home = juce::String(temporaryHome());
    EXPECT_EQ(juce::TovrelStandaloneAudioGuard::logFileFor("Quorvane"),
              home + "/.config/Tovrel/Logs/Quorvane/standalone-audio.log");
    EXPECT_EQ(juce::TovrelStandaloneAudioGuard::logFileFor(""),
              home + "/.config/Tovrel/Logs/Standalone/standalone-audio.log");
    // The slash must not create another folder level, so the name goes through JUCE's file name
    // clean-up first.
    EXPECT_EQ(juce::TovrelStandaloneAudioGuard::logFileFor("A/B:C"),
              home + "/.config/Tovrel/Logs/" + juce::File::createLegalFileName("A/B:C") + "/standalone-audio.log");

    setenv("HOME", "", 1);
    EXPECT_EQ(juce::TovrelStandaloneAudioGuard::logFileFor("Quorvane"), "") << "no persistence, no log";
    // Put back at once, because the environment is shared with the tests that run afterwards in
    // this process.
    setenv("HOME", temporaryHome().c_str(), 1);
}
} // namespace
