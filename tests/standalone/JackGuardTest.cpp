/*
 * Checks against a real jackd that the audio guard notices a dead server, retries with growing
 * pauses and reopens the device once the server is back. JackServer runs the daemon as a child
 * process, and the test stops and restarts it under the same name. Progress is read from the
 * guard's callback count and its log, polled through waitFor(). The steps build on each other, so
 * most of them are ASSERTs that end the test at the first failure.
 */
#include "standalone/StandalonePluginHolder.h"
#include "tests/standalone/GuardFixture.h"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
using namespace quorvane_test;

// A JACK server of the test's own on the dummy backend, always stopped by its process id.
class JackServer
{
public:
    explicit JackServer(std::string serverName) : name(std::move(serverName)) {}
    ~JackServer() { stop(); }

    bool start()
    {
        // The first -r turns real-time scheduling off in jackd; the one after "-d dummy" belongs
        // to the backend and sets the sample rate.
        std::vector<std::string> args { "jackd", "-r", "-n", name, "-d", "dummy", "-r", "48000", "-p", "256" };
        std::vector<char*> argv;
        // Taken by reference: the pointers lead into the strings of args, which must stay
        // unchanged until the spawn.
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        // Returns an error number and may leave pid undefined, hence the reset to -1 below.
        // Success means only that a process was made, so the caller must still check exited().
        const auto result = posix_spawnp(&pid, "jackd", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (result != 0)
            pid = -1;
        return pid > 0;
    }

    bool exited()
    {
        if (pid <= 0)
            return true;
        int status = 0;
        // With WNOHANG this gives 0 while the server runs. Once it has collected the child, pid is
        // cleared, so that no later signal goes to a reused process id.
        if (waitpid(pid, &status, WNOHANG) == pid)
            pid = -1;
        return pid <= 0;
    }

    void stop()
    {
        if (pid <= 0)
            return;
        kill(pid, SIGTERM);
        // Allows 100 waits of 50 ms, about 5 s, for a normal end before SIGKILL.
        for (int i = 0; i < 100 && ! exited(); ++i)
            usleep(50'000);
        if (pid > 0)
        {
            kill(pid, SIGKILL);
            // Collects the killed child, which would otherwise stay as a zombie.
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }

private:
    std::string name;
    // Positive only while there is a child to collect; -1 before a start, after a failed one and
    // after the end.
    pid_t pid = -1;
};

// Pumps messages between checks, so that timers and other message-thread work go on. The last
// check after the deadline counts a condition that came true during the final pump.
template <typename Condition>
bool waitFor(Condition condition, int ms)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(ms);
    while (juce::Time::getMillisecondCounter() < end)
    {
        if (condition())
            return true;
        pumpMessages(50);
    }
    return condition();
}

TEST(JackGuard, ReopensTheJackDeviceWithBackOffWhileTheServerIsDown)
{
    // The process id keeps test runs at the same time on separate servers.
    const auto serverName = "quorvane-guard-" + std::to_string(getpid());
    // JUCE scans JACK once, when the holder sets up its devices: the server name goes first.
    setenv("JACK_DEFAULT_SERVER", serverName.c_str(), 1);
    JackServer server(serverName);
    ASSERT_TRUE(server.start()) << "jackd could not be started: install Debian's jackd2";
    juce::Thread::sleep(1000); // the server's start-up, not guard timing
    ASSERT_FALSE(server.exited()) << "jackd exited at once";

    const auto log = juce::File(juce::TovrelStandaloneAudioGuard::logFileFor("Quorvane"));
    // Old log lines could satisfy the checks below, so they go before the holder creates its
    // guard.
    log.getParentDirectory().deleteRecursively();

    juce::PropertySet settings;
    juce::XmlElement setup("DEVICESETUP");
    setup.setAttribute("deviceType", "JACK");
    setup.setAttribute("audioOutputDeviceName", "system");
    setup.setAttribute("audioInputDeviceName", "system");
    settings.setValue("audioSetup", &setup);

    juce::StandalonePluginHolder holder(&settings, false);
    ASSERT_NE(holder.audioGuard, nullptr);
    ASSERT_EQ(holder.deviceManager.getCurrentAudioDeviceType(), "JACK");
    auto& guard = *holder.audioGuard;

    // At 256 samples and 48000 Hz, 100 callbacks take about 0.53 s; the rest of the 5 s is slack.
    ASSERT_TRUE(waitFor([&] { return GuardAccess::callbacks(guard) >= 100; }, 5000))
        << "jackd delivered " << GuardAccess::callbacks(guard) << " callbacks in 5 s";

    server.stop();
    const auto lines = [&] { return logMessages(log); };
    // The stall shows after 1500 ms and the first retry comes 3000 ms later, so about 4.5 s of the
    // 9 s are needed.
    ASSERT_TRUE(waitFor([&] { return countStartingWith(lines(), "REOPEN FAILED after retry") > 0; }, 9000))
        << log.loadFileAsString();

    auto now = lines();
    const auto stall = firstStartingWith(now, "STALL:");
    EXPECT_EQ(stall.rfind("STALL: no audio callback for 1500 ms; device open=", 0), 0u) << stall;
    EXPECT_NE(stall.find("(JACK | system | "), std::string::npos) << stall;
    EXPECT_EQ(firstStartingWith(now, "REOPEN FAILED after stall"),
              "REOPEN FAILED after stall [JACK]: No JACK client running; next try in 3000 ms");
    const auto retry = firstStartingWith(now, "REOPEN FAILED after retry");
    EXPECT_EQ(retry.rfind("REOPEN FAILED after retry [JACK]: ", 0), 0u);
    // The pause has doubled from the 3000 ms logged after the stall.
    EXPECT_TRUE(juce::String(retry).endsWith("; next try in 6000 ms")) << retry;

    ASSERT_TRUE(server.start());
    // Must outlast the 6000 ms pause that may only just have begun.
    ASSERT_TRUE(waitFor([&] { return countStartingWith(lines(), "SETUP (reopened after stall, on retry): type=JACK") > 0; },
                        11000))
        << log.loadFileAsString();
    // The count already holds callbacks from before the stop, so only the growth from here proves
    // that audio is back.
    const auto before = GuardAccess::callbacks(guard);
    EXPECT_TRUE(waitFor([&] { return GuardAccess::callbacks(guard) > before + 50; }, 3000)) << "no callbacks after the reopen";
    EXPECT_EQ(countStartingWith(lines(), "retry abandoned"), 0);
}
} // namespace
