// The save-data archive: mounting and formatting, atomic replacement of files, listings, path
// checks and the host-error table.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/Fs/FsResult.h"
#include "Platform/Fs/SaveData.h"
#include "Support/TempSaveDir.h"

namespace {

using namespace platform;

// Fixture for the archive tests. GoogleTest builds a new one for each test, so each starts with
// its own temporary directory. The archive functions take no handle and so work on one state
// shared by the process: host directory, mount and injected faults. Tests write through the
// archive and then look at the host files through mSave, which shows what really reached the disk.
class SaveDataTest : public ::testing::Test {
protected:
    // Works once per directory, because the first mount has to report an unformatted archive. An
    // ASSERT that fails in here returns from this helper only, and the calling test carries on.
    void Mount() {
        ASSERT_EQ(FsResultDescription(SaveDataMount()), uint32_t(kFsDesc_NotFormatted));
        ASSERT_EQ(SaveDataFormat(10, 10), kFsSuccess);
        ASSERT_EQ(SaveDataMount(), kFsSuccess);
    }
    // Returns the first failure. An early return destroys the file without a commit, which drops
    // what was written, as UncommittedWriteIsDiscarded checks.
    FsResult Save(const char* path, const std::string& bytes) {
        SaveDataFile f;
        FsResult r = f.OpenWrite(path);
        if (FsFailed(r)) return r;
        r = f.Write(bytes.data(), bytes.size());
        if (FsFailed(r)) return r;
        return f.Commit();
    }
    test::TempSaveDir mSave;
    // Initialised from mSave, so it has to stay declared after it.
    std::string mDir = mSave.Path();
};

TEST_F(SaveDataTest, MountNeedsADirectory) {
    // An empty directory name means there is no medium at all, which is a different result from a
    // directory that was not formatted yet.
    SaveDataSetHostDirectory("");
    EXPECT_EQ(FsResultDescription(SaveDataMount()), uint32_t(kFsDesc_NoSaveMedium));
    SaveDataSetHostDirectory(mDir.c_str());
    Mount();
    EXPECT_TRUE(SaveDataIsMounted());
    uint64_t freeBytes = 0;
    EXPECT_EQ(SaveDataGetFreeBytes(&freeBytes), kFsSuccess);
    EXPECT_GT(freeBytes, 0u);
    EXPECT_EQ(SaveDataUnmount(), kFsSuccess);
    SaveDataFile f;
    // Unmounting is checked through its effect: the path is well formed, yet opening it reports
    // that nothing is mounted.
    EXPECT_EQ(FsResultDescription(f.OpenRead("data:/a")), uint32_t(kFsDesc_NotMounted));
}

TEST_F(SaveDataTest, ShorterSaveLeavesNoOldTail) {
    Mount();
    ASSERT_EQ(Save("data:/slot", "0123456789"), kFsSuccess);
    // Three bytes over ten: writing in place without truncating would leave "abc3456789".
    ASSERT_EQ(Save("data:/slot", "abc"), kFsSuccess);
    EXPECT_EQ(mSave.Read("slot"), "abc");
}

TEST_F(SaveDataTest, FailedSaveKeepsTheOldFile) {
    struct Case {
        const char* name;
        SaveDataOp op;
        // How many operations of this kind succeed before one fails: 0 hits the first, 1 the
        // second.
        uint32_t skip;
        int hostError;
        uint32_t description;
    };
    const Case cases[] = {
        {"open fails", SaveDataOp::kOpen, 0, EACCES, kFsDesc_AccessDenied},
        {"first write fails", SaveDataOp::kWrite, 0, ENOSPC, kFsDesc_NotEnoughSpace},
        {"second write fails", SaveDataOp::kWrite, 1, EIO, kFsDesc_MediumFault},
        {"sync fails", SaveDataOp::kSync, 0, EIO, kFsDesc_MediumFault},
        {"rename fails", SaveDataOp::kRename, 0, EROFS, kFsDesc_WriteProtected},
    };
    Mount();
    ASSERT_EQ(Save("data:/slot", "old contents"), kFsSuccess);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fault is armed after the good save above, so it can only hit the save attempted in
        // this row.
        SaveDataInjectFault(c.op, c.skip, c.hostError);
        SaveDataFile f;
        FsResult r = f.OpenWrite("data:/slot");
        // Each step runs only if the one before it succeeded, so r ends up with the first failure.
        // The test does not say which call has to report it, only that it has shown by the end of
        // the commit.
        if (!FsFailed(r)) r = f.Write("new", 3);
        if (!FsFailed(r)) r = f.Write(" contents!", 10);
        if (!FsFailed(r)) r = f.Commit();
        f.Close();
        EXPECT_EQ(FsResultModule(r), kFsModule);
        EXPECT_EQ(FsResultDescription(r), c.description);
        EXPECT_EQ(mSave.Read("slot"), "old contents");
        // The new bytes go to a hidden file named after the target, here .slot.tmp, and a rename
        // puts it in place. A failed save must remove that file as well as keep the old one.
        EXPECT_EQ(mSave.Read(".slot.tmp"), "<missing>");
        // A fault that did not fire would otherwise carry over into the next row.
        SaveDataClearFaults();
    }
}

TEST_F(SaveDataTest, UncommittedWriteIsDiscarded) {
    Mount();
    {
        // The inner scope destroys the file before the directory is checked. Neither Close nor
        // Commit is called, so the destructor has to do the discarding.
        SaveDataFile f;
        ASSERT_EQ(f.OpenWrite("data:/slot"), kFsSuccess);
        ASSERT_EQ(f.Write("partial", 7), kFsSuccess);
    }
    EXPECT_EQ(mSave.Read("slot"), "<missing>");
    EXPECT_EQ(mSave.Read(".slot.tmp"), "<missing>");
}

TEST_F(SaveDataTest, ReadSizeSeekAndShortRead) {
    Mount();
    ASSERT_EQ(Save("data:/slot", "HEADbody"), kFsSuccess);
    SaveDataFile f;
    ASSERT_EQ(f.OpenRead("data:/slot"), kFsSuccess);
    int64_t size = 0;
    ASSERT_EQ(f.GetSize(&size), kFsSuccess);
    EXPECT_EQ(size, 8);
    // Skips the four bytes of "HEAD", so the next read starts at "body".
    ASSERT_EQ(f.Seek(4), kFsSuccess);
    char buf[8] = {0};
    size_t got = 0;
    ASSERT_EQ(f.Read(buf, 4, &got), kFsSuccess);
    EXPECT_EQ(got, 4u);
    EXPECT_EQ(std::string(buf, 4), "body");
    ASSERT_EQ(f.Seek(0), kFsSuccess);
    // A fault with host error 0 shortens the read instead of failing it: 8 bytes are asked for, 4
    // arrive and the result is still success. Callers therefore have to compare the count and not
    // just the result.
    SaveDataInjectFault(SaveDataOp::kRead, 0, 0);
    ASSERT_EQ(f.Read(buf, 8, &got), kFsSuccess);
    EXPECT_EQ(got, 4u);  // the caller sees the short count
}

TEST_F(SaveDataTest, ListingIsSortedAndHidesTemporaryFiles) {
    Mount();
    // Saved out of order, so a listing in order of creation would fail.
    for (const char* name : {"c", "a", "b"}) ASSERT_EQ(Save((std::string("data:/") + name).c_str(), name), kFsSuccess);
    ASSERT_EQ(mkdir((mDir + "/sub").c_str(), 0755), 0);
    // Planted directly on the host, because the archive refuses hidden names. It must not take up
    // a place in the listing, which has four entries: a, b, c and sub.
    ASSERT_TRUE(mSave.Write(".x.tmp", ""));
    SaveDataDirectory d;
    ASSERT_EQ(d.Open("data:/"), kFsSuccess);
    // Room for two entries makes the listing span several reads: two, two, then none. Each read
    // goes on where the last one stopped.
    SaveDataEntry entries[2];
    uint32_t count = 0;
    ASSERT_EQ(d.Read(entries, 2, &count), kFsSuccess);
    ASSERT_EQ(count, 2u);
    EXPECT_STREQ(entries[0].name, "a");
    EXPECT_STREQ(entries[1].name, "b");
    ASSERT_EQ(d.Read(entries, 2, &count), kFsSuccess);
    ASSERT_EQ(count, 2u);
    EXPECT_STREQ(entries[0].name, "c");
    EXPECT_FALSE(entries[0].isDirectory);
    EXPECT_STREQ(entries[1].name, "sub");
    EXPECT_TRUE(entries[1].isDirectory);
    // The end of the listing is a success with count 0, not an error.
    ASSERT_EQ(d.Read(entries, 2, &count), kFsSuccess);
    EXPECT_EQ(count, 0u);
}

TEST_F(SaveDataTest, PathsAndMissingFiles) {
    struct Case {
        const char* name;
        const char* path;
        uint32_t description;
    };
    const Case cases[] = {
        {"missing file", "data:/nothing", kFsDesc_NotFound},
        {"other archive", "rom:/a", kFsDesc_InvalidPath},
        {"parent", "data:/..", kFsDesc_InvalidPath},
        {"nested", "data:/a/b", kFsDesc_InvalidPath},
        {"hidden", "data:/.a.tmp", kFsDesc_InvalidPath},
        {"directory itself", "data:/", kFsDesc_InvalidPath},
    };
    // Has to come first: without a mount even a well-formed path reports kFsDesc_NotMounted.
    Mount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SaveDataFile f;
        EXPECT_EQ(FsResultDescription(f.OpenRead(c.path)), c.description);
        // Deleting must judge a path as opening does, so both share the row's expected
        // description.
        EXPECT_EQ(FsResultDescription(SaveDataDeleteFile(c.path)), c.description);
    }
    ASSERT_EQ(Save("data:/a", "x"), kFsSuccess);
    EXPECT_EQ(SaveDataDeleteFile("data:/a"), kFsSuccess);
    EXPECT_EQ(mSave.Read("a"), "<missing>");
}

TEST(FsResultTable, HostErrorsMapIntoTheirRanges) {
    struct Case {
        const char* name;
        int hostError;
        // Inclusive bounds. The tests pin the range an error falls into, not the exact
        // description, except for the unlisted error, whose range is the single value 1000.
        uint32_t lo, hi;
    };
    const Case cases[] = {
        {"not found", ENOENT, 100, 129},        {"not a directory", ENOTDIR, 100, 129},
        {"io error", EIO, 130, 179},            {"no device", ENODEV, 130, 179},
        {"exists", EEXIST, 180, 199},           {"no space", ENOSPC, 200, 219},
        {"quota", EDQUOT, 200, 219},            {"too many files", EMFILE, 220, 279},
        {"permission", EACCES, 280, 339},       {"read-only", EROFS, 280, 339},
        {"is a directory", EISDIR, 600, 799},   {"name too long", ENAMETOOLONG, 600, 799},
        {"unlisted", EXDEV, 1000, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FsResult r = FsResultFromHostError(c.hostError);
        EXPECT_TRUE(FsFailed(r));
        EXPECT_EQ(FsResultModule(r), kFsModule);
        EXPECT_GE(FsResultDescription(r), c.lo);
        EXPECT_LE(FsResultDescription(r), c.hi);
    }
    EXPECT_EQ(FsResultFromHostError(0), kFsSuccess);
    size_t count = 0;
    const FsHostErrorRow* rows = FsHostErrorTable(&count);
    for (size_t i = 0; i < count; ++i) {
        // Looks up each row of the real table. Two rows with the same host error but different
        // descriptions would fail here, since the lookup can return only one of them.
        EXPECT_EQ(FsResultDescription(FsResultFromHostError(rows[i].hostError)), uint32_t(rows[i].description));
    }
}

}  // namespace

namespace {

// Only regular files open: a FIFO fails at once (no reader blocks on it), a link is not followed.
TEST_F(SaveDataTest, OnlyRegularFilesOpen) {
    Mount();
    ASSERT_EQ(Save("data:/real", "abcd"), kFsSuccess);
    ASSERT_EQ(mkfifo((mDir + "/fifo").c_str(), 0644), 0);
    // The target is relative to the link's own directory, so the link leads to a good regular
    // file. Its refusal comes from being a link, not from a missing target.
    ASSERT_EQ(symlink("real", (mDir + "/link").c_str()), 0);
    struct Case {
        const char* path;
        uint32_t description;  // 0: opens
        bool regular;
    };
    const Case cases[] = {
        {"data:/real", 0, true},
        {"data:/fifo", kFsDesc_DataDamaged, false},
        {"data:/link", kFsDesc_InvalidPath, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        SaveDataFile f;
        const FsResult r = f.OpenRead(c.path);
        // A success is folded to 0, so one comparison covers both the rows that open and those
        // that fail.
        EXPECT_EQ(FsFailed(r) ? FsResultDescription(r) : 0u, c.description);
    }
    SaveDataDirectory d;
    // The root is accepted without its slash too.
    ASSERT_EQ(d.Open("data:"), kFsSuccess);
    SaveDataEntry entries[8];
    uint32_t count = 0;
    ASSERT_EQ(d.Read(entries, 8, &count), kFsSuccess);
    ASSERT_EQ(count, 3u);
    for (uint32_t i = 0; i < count; ++i) {
        SCOPED_TRACE(entries[i].name);
        // The listing still shows what cannot be opened: the FIFO and the link appear, marked as
        // neither regular nor a directory.
        EXPECT_EQ(entries[i].isRegular, std::string(entries[i].name) == "real");
        EXPECT_FALSE(entries[i].isDirectory);
    }
}

// A stray temporary file that is not a regular file never receives the save nor redirects it:
// a FIFO or a link in its place is removed and the save goes through (the link's target keeps
// its bytes); a directory in its place fails the save and the old file stays.
TEST_F(SaveDataTest, StrayTemporaryFilesNeverRedirectTheSave) {
    Mount();
    struct Case {
        const char* name;
        // Puts the stray object at tmp and returns 0 on success, as the system calls do. The
        // lambdas capture nothing, which lets them convert to this plain function pointer.
        int (*plant)(const std::string& tmp, const std::string& dir);
        bool saves;
    };
    const Case cases[] = {
        {"fifo", [](const std::string& tmp, const std::string&) { return mkfifo(tmp.c_str(), 0644); }, true},
        {"link", [](const std::string& tmp, const std::string&) { return symlink("victim", tmp.c_str()); }, true},
        {"dangling link", [](const std::string& tmp, const std::string&) { return symlink("nowhere", tmp.c_str()); },
         true},
        {"directory", [](const std::string& tmp, const std::string&) { return mkdir(tmp.c_str(), 0755); }, false},
    };
    // The target of the link row. A save that wrote through the link would replace these bytes.
    ASSERT_EQ(Save("data:/victim", "untouched"), kFsSuccess);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives each row the same starting contents; it also needs the temporary name to be free
        // again.
        ASSERT_EQ(Save("data:/slot", "old"), kFsSuccess);
        ASSERT_EQ(c.plant(mDir + "/.slot.tmp", mDir), 0);
        const FsResult r = Save("data:/slot", "new contents");
        EXPECT_EQ(!FsFailed(r), c.saves);
        EXPECT_EQ(mSave.Read("slot"), c.saves ? "new contents" : "old");
        EXPECT_EQ(mSave.Read("victim"), "untouched");
        // Only the directory row leaves something here. For the others the call finds nothing to
        // remove, and its result is ignored.
        rmdir((mDir + "/.slot.tmp").c_str());
    }
    // A directory in the target's place: the save fails, the directory stays, and so does no
    // temporary file.
    ASSERT_EQ(mkdir((mDir + "/taken").c_str(), 0755), 0);
    EXPECT_TRUE(FsFailed(Save("data:/taken", "bytes")));
    struct stat st;
    EXPECT_EQ(stat((mDir + "/taken").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(mSave.Read(".taken.tmp"), "<missing>");
}

// Pieces of any size land in order: a short header word waits for the next piece (one call
// into the system for both) or for the commit when nothing follows.
TEST_F(SaveDataTest, ShortPiecesLandInOrderWithTheirNextPieceOrAtCommit) {
    Mount();
    const std::string body(9360, 'b');
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
    };
    // The third row queues thirty bytes in short pieces before the large one, so the held bytes
    // have to be written out part way without changing their order. The last row ends on a short
    // piece that nothing follows, so the commit has to write it.
    const Case cases[] = {
        {"header then body", {"HEAD", body}},
        {"short pieces only", {"ab", "cd", "ef"}},
        {"more short pieces than the holder takes", {"0123456789", "abcdefghij", "KLMNOPQRST", body}},
        {"body then header", {body, "TAIL"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SaveDataFile f;
        ASSERT_EQ(f.OpenWrite("data:/slot"), kFsSuccess);
        std::string all;
        for (const std::string& piece : c.pieces) {
            ASSERT_EQ(f.Write(piece.data(), piece.size()), kFsSuccess);
            all += piece;
            // Asked after each piece, not just at the end: after "ab" and "cd" the size must be 4,
            // even if neither has gone to the host yet.
            int64_t size = 0;
            ASSERT_EQ(f.GetSize(&size), kFsSuccess);
            EXPECT_EQ(size, int64_t(all.size())) << "held bytes count too";
        }
        ASSERT_EQ(f.Commit(), kFsSuccess);
        EXPECT_EQ(mSave.Read("slot"), all);
    }
}

// Formatting creates the missing parents of the save directory.
TEST_F(SaveDataTest, FormatCreatesMissingParents) {
    const std::string deep = mDir + "/a/b/c";
    SaveDataSetHostDirectory(deep.c_str());
    // A directory that does not exist counts as unformatted, not as a missing medium, so the usual
    // mount, format, mount sequence applies to it.
    EXPECT_EQ(FsResultDescription(SaveDataMount()), uint32_t(kFsDesc_NotFormatted));
    ASSERT_EQ(SaveDataFormat(10, 10), kFsSuccess);
    ASSERT_EQ(SaveDataMount(), kFsSuccess);
    EXPECT_EQ(Save("data:/x", "1"), kFsSuccess);
    struct stat st;
    ASSERT_EQ(::stat((deep + "/x").c_str(), &st), 0);
    // Leaves the shared state unmounted, since it points at the nested directory.
    SaveDataUnmount();
}

}  // namespace
