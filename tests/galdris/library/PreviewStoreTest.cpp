/*
 * Checks the store that keeps preview models on disk for one running instance. Files go to
 * root/t3k_preview/instance id/slot/number/name, and a lock file in the instance's folder tells
 * others that it is in use. The tests write previews, remove them by slot, by instance or by age,
 * and then look at the disk. The removal tests also check that neighbours, links and unusable
 * roots are left alone.
 */
#include "galdris/library/PreviewStore.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>

namespace
{
namespace fs = std::filesystem;
using galdris::PreviewStore;

constexpr const char* kId = "0123456789abcdef0123456789abcdef";
const std::string kBytes = "preview model bytes";

// A fresh root of its own inside the test's HOME.
struct StoreFolder
{
    // The counter gives every StoreFolder in the process a new name, so tests can't see each
    // other's previews.
    StoreFolder() : root(fs::path(quorvane_test::temporaryHome()) / ("previews-" + std::to_string(++counter)))
    {
        fs::create_directories(root);
    }
    ~StoreFolder()
    {
        // The error code form is used because a destructor must not throw when the removal fails.
        std::error_code error;
        fs::remove_all(root, error);
    }
    fs::path shared() const { return root / "t3k_preview"; }
    // Another instance's folder with a file inside, written the given hours ago.
    fs::path otherInstance(const std::string& id, int hoursAgo) const
    {
        // Built by hand without a lock file, so to the store it looks like the folder of an
        // instance that has ended.
        const auto folder = shared() / id;
        fs::create_directories(folder / "0" / "1");
        std::ofstream(folder / "0" / "1" / "x.nam") << "x";
        // Must come last: creating entries inside the folder sets its modification time to now and
        // would undo the age.
        fs::last_write_time(folder, fs::file_time_type::clock::now() - std::chrono::hours(hoursAgo));
        return folder;
    }

    static inline int counter = 0;
    fs::path root;
};

// The free function fixes the contents to kBytes, so the tests only vary slot and name.
fs::path write(PreviewStore& store, int slot, const std::string& name)
{
    return store.write(slot, name, kBytes.data(), kBytes.size());
}

std::string contentOf(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(PreviewStore, WritesNumberedFoldersAndKeepsOnlyTheFolderOfTheKeptFile)
{
    StoreFolder where;
    PreviewStore store(where.root, kId);
    // Each write gets its own numbered folder, so a second preview never overwrites a file that
    // may still be playing.
    const auto first = write(store, 0, "a.nam");
    const auto second = write(store, 0, "b.nam");
    EXPECT_EQ(first, store.pathFor(0) / "1" / "a.nam");
    EXPECT_EQ(second, store.pathFor(0) / "2" / "b.nam");
    EXPECT_EQ(contentOf(second), kBytes);
    EXPECT_TRUE(fs::exists(store.folder() / PreviewStore::lockFileName)) << "the running instance marks its folder";

    // Removal goes by numbered folder: the one holding the kept file stays and the others in the
    // slot go.
    store.removeSlotFiles(0, second);
    EXPECT_FALSE(fs::exists(store.pathFor(0) / "1"));
    EXPECT_EQ(contentOf(second), kBytes);

    // The next preview takes the smallest free number.
    EXPECT_EQ(write(store, 0, "c.nam"), store.pathFor(0) / "1" / "c.nam");

    // Clearing removes the slot's folder itself, but the instance's folder stays, ready for the
    // next write.
    store.clearSlot(0);
    EXPECT_FALSE(fs::exists(store.pathFor(0)));
    EXPECT_TRUE(fs::exists(store.folder()));
}

TEST(PreviewStore, StoresAFileUnderItsLastNamePart)
{
    // Slash and backslash both separate parts, and only the last part counts. Where that part is
    // empty, "." or "..", as in "dir/" or "/..", the name becomes preview.nam.
    const struct
    {
        const char* given;
        const char* stored;
    } cases[] = {
        { "../x.nam", "x.nam" }, { "a\\b.nam", "b.nam" }, { "..", "preview.nam" },  { ".", "preview.nam" },
        { "dir/", "preview.nam" }, { "/..", "preview.nam" }, { "Lead Tone.nam", "Lead Tone.nam" },
    };
    StoreFolder where;
    PreviewStore store(where.root, kId);
    for (const auto& c : cases)
    {
        EXPECT_EQ(galdris::previewFileName(c.given), c.stored) << c.given;
        const auto path = write(store, 1, c.given);
        EXPECT_EQ(path.filename().string(), c.stored) << c.given;
        // Two levels up from the file, past the number, must be the slot's folder, so a name like
        // "../x.nam" hasn't moved it.
        EXPECT_EQ(path.parent_path().parent_path(), store.pathFor(1)) << c.given << ": inside the slot's folder";
        EXPECT_EQ(contentOf(path), kBytes) << c.given;
    }
}

TEST(PreviewStore, AFailedWriteLeavesNoNumberedFolder)
{
    StoreFolder where;
    PreviewStore store(where.root, kId);
    // Common file systems allow 255 bytes for one name, so opening a file with 300 fails after the
    // arguments have passed their checks.
    const std::string longName(300, 'n');
    EXPECT_TRUE(store.write(0, "", kBytes.data(), kBytes.size()).empty()) << "no name";
    EXPECT_TRUE(store.write(0, "x.nam", nullptr, 5).empty()) << "no bytes";
    EXPECT_TRUE(store.write(0, "x.nam", kBytes.data(), 0).empty()) << "no length";
    EXPECT_TRUE(store.write(0, longName, kBytes.data(), kBytes.size()).empty()) << "a name the system refuses";
    // The long name may get as far as making folder 1, and that folder has to be gone again after
    // the failure.
    EXPECT_FALSE(fs::exists(store.pathFor(0) / "1"));
}

TEST(PreviewStore, ContainsOnlyPathsBelowItsOwnFolder)
{
    StoreFolder where;
    PreviewStore store(where.root, kId);
    // Paths are judged after "." and ".." are resolved: "0/../.." ends in the shared folder and is
    // outside. The sibling named by the id plus "ff" starts with the same text, so a plain
    // comparison of prefixes would wrongly accept it. The folder itself doesn't count as inside.
    const auto folder = store.folder();
    const struct
    {
        fs::path path;
        bool inside;
    } cases[] = {
        { folder / "0" / "1" / "x.nam", true },
        { folder / "." / "0" / "x.nam", true },
        { folder, false },
        { folder / "", false },
        { folder / "0" / ".." / "..", false },
        { folder.parent_path() / (std::string(kId) + "ff") / "x.nam", false },
        { folder / ".." / "other" / "x.nam", false },
        { "relative/x.nam", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(store.contains(c.path), c.inside) << c.path;
}

TEST(PreviewStore, RemoveAllLeavesTheSharedFolderWhileAnotherInstanceUsesIt)
{
    StoreFolder where;
    // Zero hours old, so it stands for an instance in use now.
    const auto other = where.otherInstance("ffffffffffffffffffffffffffffffff", 0);
    {
        PreviewStore store(where.root, kId);
        write(store, 2, "x.nam");
        store.removeAll();
        EXPECT_FALSE(fs::exists(store.folder()));
        EXPECT_TRUE(fs::exists(other));
    }
    // With the neighbour gone, the next store is the only one left and its removeAll may also
    // delete the shared folder.
    fs::remove_all(other);
    PreviewStore last(where.root, kId);
    write(last, 0, "x.nam");
    last.removeAll();
    EXPECT_FALSE(fs::exists(where.shared())) << "the last instance takes the shared folder with it";
}

TEST(PreviewStore, PurgeRemovesFoldersADayOldUnlessTheirInstanceStillRuns)
{
    StoreFolder where;
    // The limit lies at 24 hours. The folder set to exactly 24 is a moment older by the time of
    // the purge, so it goes, while 23 stays.
    const auto recent = where.otherInstance("a0000000000000000000000000000023", 23);
    const auto dayOld = where.otherInstance("a0000000000000000000000000000024", 24);
    const auto older = where.otherInstance("a0000000000000000000000000000025", 25);

    // A running instance whose folder is old: it holds the lock of its folder.
    PreviewStore running(where.root, "b0000000000000000000000000000000");
    const auto playing = write(running, 0, "x.nam");
    // Set after the write, which would otherwise refresh the time. At 48 hours only the lock can
    // save this folder.
    fs::last_write_time(running.folder(), fs::file_time_type::clock::now() - std::chrono::hours(48));

    PreviewStore store(where.root, kId);
    write(store, 0, "mine.nam");
    // Its own folder is made just as old, to show that the purge spares it for a reason other than
    // age.
    fs::last_write_time(store.folder(), fs::file_time_type::clock::now() - std::chrono::hours(48));
    store.purgeStale();

    EXPECT_TRUE(fs::exists(recent));
    EXPECT_FALSE(fs::exists(dayOld));
    EXPECT_FALSE(fs::exists(older));
    EXPECT_TRUE(fs::exists(playing)) << "the lock keeps a running instance's folder";
    EXPECT_TRUE(fs::exists(store.folder())) << "its own folder is never purged";

    // removeAll ends the hold on the folder. It is then made again, empty and old, so nothing
    // marks it as in use.
    running.removeAll();
    fs::create_directories(running.folder());
    fs::last_write_time(running.folder(), fs::file_time_type::clock::now() - std::chrono::hours(48));
    store.purgeStale();
    EXPECT_FALSE(fs::exists(running.folder())) << "an old folder nobody holds goes";
}

TEST(PreviewStore, RemovalsNeverFollowLinks)
{
    StoreFolder where;
    const auto outside = where.root / "outside";
    fs::create_directories(outside);
    std::ofstream(outside / "precious.nam") << "keep";

    PreviewStore store(where.root, kId);
    const auto kept = write(store, 0, "x.nam");
    // A link named like a numbered folder makes slot cleanup meet it; the one named "3" below sits
    // where a slot's folder would.
    fs::create_directory_symlink(outside, store.pathFor(0) / "7");
    fs::create_directory_symlink(outside, store.folder() / "3");
    store.removeSlotFiles(0, kept);
    // symlink_status looks at the link itself, so a link left behind would be seen even if its
    // target had vanished.
    EXPECT_FALSE(fs::exists(fs::symlink_status(store.pathFor(0) / "7")));
    store.clearSlot(0);
    store.removeAll();

    const auto stale = where.otherInstance("c0000000000000000000000000000000", 30);
    fs::create_directory_symlink(outside, stale / "link");
    // Adding the link changed the folder's modification time, so the age is set again; without
    // this the purge would keep the folder.
    fs::last_write_time(stale, fs::file_time_type::clock::now() - std::chrono::hours(30));
    PreviewStore purging(where.root, kId);
    purging.purgeStale();
    EXPECT_FALSE(fs::exists(stale));
    // One check for all the removals above: slot, instance and purge may delete the links but not
    // what they lead to.
    EXPECT_EQ(contentOf(outside / "precious.nam"), "keep");
}

TEST(PreviewStore, ARootThatIsNotAFolderOfItsOwnWritesAndRemovesNothing)
{
    // Empty and relative roots depend on the working directory, and "/" or "//" would put previews
    // at the top of the file system.
    for (const char* root : { "", "relative/root", "/", "//" })
    {
        PreviewStore store(root, kId);
        EXPECT_TRUE(store.folder().empty()) << root;
        EXPECT_TRUE(write(store, 0, "x.nam").empty()) << root;
        // For the root "/" this is the path a store would have used, and it must not be claimed as
        // its own.
        EXPECT_FALSE(store.contains(fs::path("/t3k_preview") / kId / "0" / "1" / "x.nam")) << root;
        store.purgeStale();
        store.removeAll();
    }
    // Neither the refused write nor the cleanup calls may have created the relative root in the
    // working directory.
    EXPECT_FALSE(fs::exists("relative"));
}
} // namespace
