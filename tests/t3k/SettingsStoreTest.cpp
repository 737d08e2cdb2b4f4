/*
 * Checks how SettingsStore shares one properties file between several writers. SharedFile bundles
 * the property file, its lock and a store, so two of them on one path act like two processes, and
 * one test starts a real second process. Tests write through one view and then read through the
 * other, or open the file afresh with valueOnDisk. get answers from memory, refresh reads the file
 * again, and a write takes in what others have stored. Broken files must neither replace the
 * values in memory nor be overwritten by a refresh.
 */
#include "t3k/SettingsStore.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

// POSIX leaves it to the program to declare this; it is the environment copied for the child
// process below.
extern char** environ;

namespace
{
using t3k::ui::SettingsStore;

juce::File home() { return juce::File(juce::String(quorvane_test::temporaryHome())); }

// The process id keeps test runs at the same time from blocking each other on one lock.
juce::String uniqueLockName(const char* what) { return "quorvane-test-" + juce::String(what) + "-" + juce::String((int) getpid()); }

// One process's view of the shared file: its property file (guarded by the lock) and a store.
struct SharedFile
{
    // Both the property file and the store keep a pointer to the lock, so it must outlive this
    // object. With -1 JUCE starts no delayed save of its own, so a write seen by the tests comes
    // from the store or from closing the file.
    SharedFile(const juce::File& path, juce::InterProcessLock& processLock)
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        options.millisecondsBeforeSaving = -1;
        options.processLock = &processLock;
        file = std::make_unique<juce::PropertiesFile>(path, options);
        store = std::make_unique<SettingsStore>(file.get(), &processLock);
    }
    ~SharedFile()
    {
        // The store works on the raw pointer of the property file, so it has to go first.
        store.reset();
        file.reset();
    }
    std::unique_ptr<juce::PropertiesFile> file;
    std::unique_ptr<SettingsStore> store;
};

juce::String valueOnDisk(const juce::File& path, const juce::String& key)
{
    juce::PropertiesFile::Options options;
    options.millisecondsBeforeSaving = -1;
    // A new object reads the file from scratch, so the result does not depend on what any store
    // holds in memory. A missing key gives an empty string.
    return juce::PropertiesFile(path, options).getValue(key);
}

TEST(SettingsStore, AMemoryStoreKeepsValuesAndTouchesNoDisk)
{
    // Counted again only after the store is destroyed, so a file written by its destructor would
    // show up as well.
    const auto before = home().findChildFiles(juce::File::findFilesAndDirectories, true).size();
    {
        SettingsStore store;
        store.set("a", "1");
        store.set("a", "1");
        store.set("b", "2");
        store.refresh();
        EXPECT_EQ(store.get("a"), "1");
        store.remove("a");
        store.remove("missing");
        EXPECT_EQ(store.get("a"), "");
        EXPECT_EQ(store.get("b"), "2");
    }
    EXPECT_EQ(home().findChildFiles(juce::File::findFilesAndDirectories, true).size(), before);
}

TEST(SettingsStore, ReReadsSeeOtherWritersAndRemovedKeysDisappear)
{
    const auto path = home().getChildFile("shared.settings");
    juce::InterProcessLock lock(uniqueLockName("reread"));
    // Both are opened before anything is written, so each can learn of the other's values only by
    // reading the file again.
    SharedFile one(path, lock), two(path, lock);

    one.store->set("kept", "1");
    one.store->set("gone", "x");
    two.store->refresh();
    EXPECT_EQ(two.store->get("gone"), "x");
    two.store->remove("gone");
    two.store->set("new", "2");
    EXPECT_EQ(one.store->get("gone"), "x") << "get does not re-read";
    one.store->refresh();
    EXPECT_EQ(one.store->get("gone"), "");
    EXPECT_EQ(one.store->get("new"), "2");
    EXPECT_EQ(one.store->get("kept"), "1");
    // This write must not bring back the removed key or drop the one the other view added; the two
    // checks on disk below cover both.
    one.store->set("other", "3");
    EXPECT_EQ(valueOnDisk(path, "new"), "2") << "a write keeps what the other wrote";
    EXPECT_EQ(valueOnDisk(path, "gone"), "");
}

TEST(SettingsStore, AnUnreadableFileKeepsTheValuesAndIsNotRewritten)
{
    const auto path = home().getChildFile("broken.settings");
    juce::InterProcessLock lock(uniqueLockName("broken"));
    {
        SharedFile shared(path, lock);
        shared.store->set("a", "1");
        // Replaces the file behind the store's back, so the value "1" now exists only in memory.
        ASSERT_TRUE(path.replaceWithText("<<< not a settings file"));
        shared.store->refresh();
        EXPECT_EQ(shared.store->get("a"), "1");
    }
    EXPECT_EQ(path.loadFileAsString(), "<<< not a settings file") << "neither refresh nor the destructor wrote";

    // Found by the reader fuzzer: a file nested many thousands deep ended the process on JUCE's
    // parser, and one that is not UTF-8 overran it. Neither is parsed; the values stay.
    std::string deep = "<?xml version=\"1.0\"?><PROPERTIES>";
    // The elements are never closed; the depth alone is what matters here.
    for (int i = 0; i < 60000; ++i)
        deep += "<a>";
    for (const auto& text : { deep, std::string("<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"a\" val=\"\xc0\x80\"/></PROPERTIES>") })
    {
        // Without this the second round would start from the broken file left by the first.
        path.deleteFile();
        SharedFile shared(path, lock);
        shared.store->set("a", "2");
        ASSERT_TRUE(path.replaceWithData(text.data(), text.size()));
        shared.store->refresh();
        EXPECT_EQ(shared.store->get("a"), "2");
        EXPECT_FALSE(t3k::ui::SettingsStore::isReadableFile(path));
    }
}

TEST(SettingsStore, AnEqualValueIsNotWritten)
{
    const auto path = home().getChildFile("equal.settings");
    juce::InterProcessLock lock(uniqueLockName("equal"));
    SharedFile shared(path, lock);
    shared.store->set("a", "1");
    // An old time serves as a marker, since any write would move it to the present. Months count
    // from 0 in juce::Time, so this is 1 January 2001.
    const juce::Time past(2001, 0, 1, 0, 0);
    ASSERT_TRUE(path.setLastModificationTime(past));
    shared.store->set("a", "1");
    shared.store->remove("absent");
    EXPECT_EQ(path.getLastModificationTime(), past);
    shared.store->set("a", "2");
    EXPECT_NE(path.getLastModificationTime(), past);
    EXPECT_EQ(valueOnDisk(path, "a"), "2");
}

TEST(SettingsStore, EveryWriteOfTheFileIsAnnounced)
{
    const auto path = home().getChildFile("announced.settings");
    juce::InterProcessLock lock(uniqueLockName("announced"));
    SharedFile shared(path, lock);
    int writes = 0;
    shared.store->onFileWritten = [&] { ++writes; };
    shared.store->set("a", "1");
    shared.store->set("a", "1");
    shared.store->remove("absent");
    EXPECT_EQ(writes, 1) << "nothing written, nothing announced";
    // A changed value and a removed key are one write each, which takes the count from 1 to 3.
    shared.store->set("a", "2");
    shared.store->remove("a");
    EXPECT_EQ(writes, 3);

    SettingsStore memory;
    // A store without a file has nothing to write, so its callback must stay silent and the count
    // stays at 3.
    memory.onFileWritten = [&] { ++writes; };
    memory.set("a", "1");
    EXPECT_EQ(writes, 3);
}

// Run only as the second process of the test below: holds the lock, writes its own key, holds on.
TEST(SettingsStoreOtherProcess, HoldsTheLockAndWritesItsKey)
{
    // The parent passes these three values. In an ordinary run they are absent and the test skips
    // itself.
    const auto path = juce::SystemStats::getEnvironmentVariable("QUORVANE_TEST_STORE_FILE", {});
    const auto lockName = juce::SystemStats::getEnvironmentVariable("QUORVANE_TEST_STORE_LOCK", {});
    const auto ready = juce::SystemStats::getEnvironmentVariable("QUORVANE_TEST_STORE_READY", {});
    if (path.isEmpty() || lockName.isEmpty() || ready.isEmpty())
        GTEST_SKIP() << "the second process of SettingsStore.AnotherProcessHoldingTheLockDelaysASet";
    // The name has to come from the parent, because uniqueLockName would build another one from
    // this process's own id.
    juce::InterProcessLock lock(lockName);
    ASSERT_TRUE(lock.enter(5000));
    {
        // The file gets the very lock object entered above. JUCE counts repeated entries on one
        // object, so the write here does not wait for itself.
        SharedFile shared { juce::File(path), lock };
        shared.store->set("theirs", "yes");
    }
    // Created after the write and with the lock still held, so the parent knows that its own set
    // will now run into the lock.
    ASSERT_TRUE(juce::File(ready).create());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    lock.exit();
}

TEST(SettingsStore, AnotherProcessHoldingTheLockDelaysASet)
{
    const auto path = home().getChildFile("two-processes.settings");
    const auto ready = home().getChildFile("child.ready");
    const auto lockName = uniqueLockName("processes");
    juce::InterProcessLock lock(lockName);
    SharedFile shared(path, lock);
    // Written before the child starts, so the final check also shows that the child kept this
    // value.
    shared.store->set("first", "1");

    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e)
        environment.emplace_back(*e);
    environment.push_back("QUORVANE_TEST_STORE_FILE=" + path.getFullPathName().toStdString());
    environment.push_back("QUORVANE_TEST_STORE_LOCK=" + lockName.toStdString());
    environment.push_back("QUORVANE_TEST_STORE_READY=" + ready.getFullPathName().toStdString());
    std::vector<char*> envp;
    // The pointers are taken only once the vector is complete, because growing it could move the
    // strings. The list must end with a null pointer.
    for (auto& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    // Runs this same test program again, with a filter that selects only the helper test above.
    std::string self = "/proc/self/exe", filter = "--gtest_filter=SettingsStoreOtherProcess.*";
    char* argv[] = { self.data(), filter.data(), nullptr };
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);

    const auto waitUntil = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (! ready.existsAsFile() && std::chrono::steady_clock::now() < waitUntil)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(ready.existsAsFile());

    // The child holds the lock for 300 ms after creating the ready file, and that file is polled
    // for every 2 ms. The limit of 200 ms leaves about 100 ms for noticing it.
    const auto start = std::chrono::steady_clock::now();
    shared.store->set("mine", "1");
    const auto waited = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    int status = 0;
    // Collects the child and shows that its own assertions held, as a failed one would give a
    // nonzero exit code.
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    EXPECT_GE(waited, 200.0) << "the set waited for the other process";
    // No refresh was called here, so the set itself must have read the child's value from the
    // file.
    EXPECT_EQ(shared.store->get("theirs"), "yes");
    EXPECT_EQ(valueOnDisk(path, "theirs"), "yes");
    EXPECT_EQ(valueOnDisk(path, "mine"), "1");
    EXPECT_EQ(valueOnDisk(path, "first"), "1");
    // JUCE keeps the files behind its process locks in this folder on Linux and would leave this
    // one there.
    juce::File("/var/tmp").getChildFile(lockName).deleteFile();
}
} // namespace
