// The save-data archive "data:", kept in a host directory (--save DIR). Paths are "data:/NAME"
// (the directory itself is "data:" or "data:/"); names are plain file names, never "." or "..".
// A file opened for writing goes to a hidden temporary file beside its target; Commit() makes
// it durable and puts it in place (fsync, rename over the old file, fsync of the directory), so
// a save is either the old file or the whole new one, never a mix or an old tail. Results are
// the codes of Platform/Fs/FsResult.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Platform/Fs/FsResult.h"

namespace platform {

// The host directory behind "data:" (empty: none; mounting then fails with
// kFsDesc_NoSaveMedium). Main thread, before the archive is mounted.
void SaveDataSetHostDirectory(const char* directory);

// Mounts "data:": kFsDesc_NotFormatted when the host directory does not exist. Any thread.
FsResult SaveDataMount();
// Formats the archive: creates the host directory, with its missing parents, when it is
// missing. The limits are recorded only. Any thread, while unmounted.
FsResult SaveDataFormat(uint32_t maxFiles, uint32_t maxDirectories);
// Makes directory changes durable (fsync of the directory). Any thread, while mounted.
FsResult SaveDataCommit();
// Unmounts; open files stay usable until closed. Any thread.
FsResult SaveDataUnmount();
bool SaveDataIsMounted();

// Free bytes of the medium behind "data:". Any thread, while mounted.
FsResult SaveDataGetFreeBytes(uint64_t* bytes);

// Deletes a file. Any thread, while mounted.
FsResult SaveDataDeleteFile(const char* path);

// One file of the archive. Not shared between threads.
class SaveDataFile {
public:
    SaveDataFile() = default;
    ~SaveDataFile();
    SaveDataFile(const SaveDataFile&) = delete;
    SaveDataFile& operator=(const SaveDataFile&) = delete;

    // Opens an existing file for reading. Never blocks and never follows a symbolic link;
    // anything but a regular file fails (kFsDesc_DataDamaged for a FIFO, device or socket).
    FsResult OpenRead(const char* path);
    // Opens a file for writing, created empty (it replaces the old file only at Commit).
    FsResult OpenWrite(const char* path);
    // Size of a file open for reading.
    FsResult GetSize(int64_t* size);
    // Moves the read position.
    FsResult Seek(int64_t position);
    // Reads up to size bytes; *read gets the count (less only at the end of the file).
    FsResult Read(void* buffer, size_t size, size_t* read);
    // Writes all size bytes or fails (a piece of 16 bytes or less goes out with the next write
    // or at Flush or Commit, whose result then tells a failure).
    FsResult Write(const void* buffer, size_t size);
    // Forces written bytes to the medium (the temporary file until Commit).
    FsResult Flush();
    // Puts a file open for writing in place: fsync, close, rename over the target, fsync of the
    // directory. The file is closed afterwards, whatever the result.
    FsResult Commit();
    // Closes; a file open for writing and not committed is discarded.
    void Close();
    bool IsOpen() const { return mFd >= 0; }

private:
    // Short writes (up to this many bytes) wait for the next write or the commit.
    static constexpr size_t kPendingCapacity = 16;
    FsResult WriteOut(const void* buffer, size_t size);
    FsResult FlushPending();

    int mFd = -1;
    bool mWriting = false;
    int64_t mSize = 0;  // of a file open for reading, taken at the open
    size_t mPendingSize = 0;
    uint8_t mPending[kPendingCapacity] = {};
    char mHostPath[512] = {0};
    char mTempPath[512] = {0};
};

// One entry of a directory listing.
struct SaveDataEntry {
    char name[256];
    bool isDirectory;
    bool isRegular;  // a plain file (not a link, FIFO, device or socket): the only kind of save
    uint64_t size;
};

// A directory of the archive, listed in name order (hidden files left out).
class SaveDataDirectory {
public:
    FsResult Open(const char* path);
    // Fills up to max entries from the current position; *count gets the number filled.
    FsResult Read(SaveDataEntry* entries, uint32_t max, uint32_t* count);
    void Close();

private:
    char mHostPath[512] = {0};
    bool mOpen = false;
    uint32_t mPosition = 0;
};

// Fault injection for tests: the operation's (skip + 1)-th next call fails with the host error.
// A read fault with host error 0 returns half of what was asked for instead (a short read).
enum class SaveDataOp : uint8_t { kOpen, kRead, kWrite, kSync, kRename, kDelete, kCount };
void SaveDataInjectFault(SaveDataOp op, uint32_t skip, int hostError);
void SaveDataClearFaults();

// A lasting fault of the whole medium (--save-fault), whatever the host's file modes say:
// kFull answers the free-space query with 0 and every write with "no space left"; kUnusable
// fails the mount and every access with "permission denied"; kRenameFails lets a file be
// written and fails the rename that would put it in place (the old file stays). Each injected
// failure writes one `savedata` line. Main thread, before the archive is used.
enum class SaveDataFaultMode : uint8_t { kNone, kFull, kUnusable, kRenameFails };
void SaveDataSetFaultMode(SaveDataFaultMode mode);
SaveDataFaultMode SaveDataGetFaultMode();
// "full", "unusable" or "rename-fails"; false for anything else.
bool SaveDataParseFaultMode(const char* text, SaveDataFaultMode* out);

}  // namespace platform
