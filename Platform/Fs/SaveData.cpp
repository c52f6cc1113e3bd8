// "data:" over a host directory with POSIX calls; writes are atomic by temporary file and rename.
#include "Platform/Fs/SaveData.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/uio.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

#include "Platform/Os/Log.h"

namespace platform {
namespace {

// One planned failure of one operation. With skip 2, the next two calls of the operation pass and
// the third fails with hostError, after which the entry is disarmed.
struct Fault {
    bool armed = false;
    uint32_t skip = 0;
    int hostError = 0;
};

// Guards the directory, the mount flag and both kinds of fault. It is not recursive, so Resolve,
// TakeFault, TakeModeFault and SyncDirectoryOf must be called with it free.
std::mutex sLock;
std::string sHostDir;
bool sMounted = false;
// Indexed by the operation's value, one slot each, so a new SaveDataOp has to come before kCount
// to get a slot.
Fault sFaults[size_t(SaveDataOp::kCount)];
SaveDataFaultMode sFaultMode = SaveDataFaultMode::kNone;

// These words serve both the log lines and SaveDataParseFaultMode, so changing one also changes
// what the parser accepts.
const char* FaultModeName(SaveDataFaultMode mode) {
    switch (mode) {
        case SaveDataFaultMode::kFull: return "full";
        case SaveDataFaultMode::kUnusable: return "unusable";
        case SaveDataFaultMode::kRenameFails: return "rename-fails";
        default: return "none";
    }
}

// True (with the one log line) when the lasting fault mode fails this call.
bool TakeModeFault(SaveDataFaultMode when, int hostError, const char* what, const char* path, FsResult* result) {
    SaveDataFaultMode mode;
    {
        std::lock_guard<std::mutex> lock(sLock);
        mode = sFaultMode;
    }
    // *result is written only when the fault applies; Commit relies on that, since it passes the
    // result it has gathered so far.
    if (mode != when) return false;
    *result = FsResultFromHostError(hostError);
    VK_LOG("savedata", "%s %s: %s (injected: --save-fault %s, result 0x%08x)", what, path, std::strerror(hostError),
           FaultModeName(mode), *result);
    return true;
}

// True when the call must fail now; *hostError gets the error to report.
bool TakeFault(SaveDataOp op, int* hostError) {
    std::lock_guard<std::mutex> lock(sLock);
    Fault& f = sFaults[size_t(op)];
    if (!f.armed) return false;
    if (f.skip > 0) {
        --f.skip;
        return false;
    }
    // Disarming before reporting makes the fault strike once; a retry of the same operation goes
    // through to the host.
    f.armed = false;
    *hostError = f.hostError;
    return true;
}

// Takes the error as a value because logging may change errno. For ENOSPC the description is 210
// (0xD2), and with the failure bit and module 17 (0x4400) the result is 0x800044D2.
FsResult Fail(int hostError, const char* what, const char* path) {
    FsResult r = FsResultFromHostError(hostError);
    VK_LOG("savedata", "%s %s: %s (result 0x%08x)", what, path, std::strerror(hostError), r);
    return r;
}

// Turns "data:/NAME" (or "data:" / "data:/" for the directory) into a host path. A name must
// not be empty, ".", "..", hidden or contain a separator.
FsResult Resolve(const char* path, bool allowRoot, char* out, size_t outSize) {
    // The directory is copied under the lock and used after its release, since TakeModeFault below
    // locks the same mutex.
    std::string dir;
    {
        std::lock_guard<std::mutex> lock(sLock);
        if (!sMounted) return FsMakeFailure(kFsDesc_NotMounted);
        dir = sHostDir;
    }
    if (!path || std::strncmp(path, "data:", 5) != 0) return FsMakeFailure(kFsDesc_InvalidPath);
    FsResult injected;
    if (TakeModeFault(SaveDataFaultMode::kUnusable, EACCES, "access", path, &injected)) return injected;
    const char* rest = path + 5;
    while (*rest == '/') ++rest;
    // Nothing after the slashes means the directory itself, which only callers passing allowRoot
    // (free space, directory listing) accept.
    if (*rest == 0) {
        if (!allowRoot) return FsMakeFailure(kFsDesc_InvalidPath);
        // The extra 1 is for the terminating zero.
        if (dir.size() + 1 > outSize) return FsMakeFailure(kFsDesc_InvalidPath);
        std::snprintf(out, outSize, "%s", dir.c_str());
        return kFsSuccess;
    }
    // Refusing a leading dot covers ".", ".." and the ".NAME.tmp" files of unfinished writes at
    // once. Refusing both separators keeps the archive flat, so a name cannot reach outside the
    // directory.
    if (rest[0] == '.' || std::strchr(rest, '/') || std::strchr(rest, '\\') || std::strlen(rest) > 255)
        return FsMakeFailure(kFsDesc_InvalidPath);
    int n = std::snprintf(out, outSize, "%s/%s", dir.c_str(), rest);
    // snprintf returns the length it needed, so a value of outSize or more means the path was cut;
    // using it could touch a different file.
    if (n < 0 || size_t(n) >= outSize) return FsMakeFailure(kFsDesc_InvalidPath);
    return kFsSuccess;
}

// Makes a created, renamed or removed name durable: fsync on a file does not cover its entry in
// the directory, so the directory is synced as well. It works on the parent of the path given, so
// "/save/a.bin" syncs "/save", "a.bin" syncs "." and "/a" syncs "/".
FsResult SyncDirectoryOf(const char* hostPath) {
    std::string dir(hostPath);
    size_t slash = dir.rfind('/');
    dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : dir.substr(0, slash));
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Fail(errno, "open directory", dir.c_str());
    int err = 0;
    // An injected fault short-circuits the real fsync. Otherwise errno is saved into err at once,
    // before close can overwrite it.
    if (TakeFault(SaveDataOp::kSync, &err) || (::fsync(fd) != 0 && (err = errno) != 0)) {
        ::close(fd);
        return Fail(err, "sync directory", dir.c_str());
    }
    ::close(fd);
    return kFsSuccess;
}

}  // namespace

// Null becomes the empty string, which mounting and formatting report as no save medium. Trailing
// slashes go, but a lone "/" stays. The mount flag is left alone, so a mounted archive uses the
// new directory from the next path lookup.
void SaveDataSetHostDirectory(const char* directory) {
    std::lock_guard<std::mutex> lock(sLock);
    sHostDir = directory ? directory : "";
    while (sHostDir.size() > 1 && sHostDir.back() == '/') sHostDir.pop_back();
}

FsResult SaveDataMount() {
    FsResult injected;
    if (TakeModeFault(SaveDataFaultMode::kUnusable, EACCES, "mount data:", sHostDir.c_str(), &injected))
        return injected;
    std::lock_guard<std::mutex> lock(sLock);
    // Mounting again succeeds without looking at the directory a second time.
    if (sMounted) return kFsSuccess;
    if (sHostDir.empty()) {
        VK_LOG("savedata", "mount data: no save directory");
        return FsMakeFailure(kFsDesc_NoSaveMedium);
    }
    struct stat st;
    if (::stat(sHostDir.c_str(), &st) != 0) {
        int err = errno;
        VK_LOG("savedata", "mount data: %s: %s", sHostDir.c_str(), std::strerror(err));
        // A missing directory gives 340 (not formatted) instead of the table's 120 (not found), so
        // the caller can tell an archive that SaveDataFormat would create from a missing file.
        return err == ENOENT ? FsMakeFailure(kFsDesc_NotFormatted) : FsResultFromHostError(err);
    }
    if (!S_ISDIR(st.st_mode)) {
        VK_LOG("savedata", "mount data: %s is a file, not a directory: saves are unavailable", sHostDir.c_str());
        return FsMakeFailure(kFsDesc_NotADirectory);
    }
    sMounted = true;
    VK_LOG("savedata", "mounted data: on %s", sHostDir.c_str());
    return kFsSuccess;
}

// Creates the directory and its parents but deletes nothing: an existing directory passes as
// EEXIST and keeps its files. The two limits are only logged, and mounting remains a separate
// call.
FsResult SaveDataFormat(uint32_t maxFiles, uint32_t maxDirectories) {
    std::string dir;
    {
        std::lock_guard<std::mutex> lock(sLock);
        if (sHostDir.empty()) return FsMakeFailure(kFsDesc_NoSaveMedium);
        dir = sHostDir;
    }
    VK_LOG("savedata", "format data: on %s (%u files, %u directories)", dir.c_str(), maxFiles, maxDirectories);
    // Missing parent directories are created too ("--save a/b/c").
    for (size_t slash = dir.find('/', 1); slash != std::string::npos; slash = dir.find('/', slash + 1)) {
        // The search starts at index 1 so that the leading slash of an absolute path does not
        // yield an empty parent. For "a/b/c" this loop makes "a" and "a/b", and the call after it
        // makes "a/b/c".
        const std::string parent = dir.substr(0, slash);
        if (::mkdir(parent.c_str(), 0755) != 0 && errno != EEXIST) return Fail(errno, "format", parent.c_str());
    }
    if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) return Fail(errno, "format", dir.c_str());
    // Given the directory's own path, this syncs its parent, where the new entry was made.
    return SyncDirectoryOf(dir.c_str());
}

FsResult SaveDataCommit() {
    std::string dir;
    {
        std::lock_guard<std::mutex> lock(sLock);
        if (!sMounted) return FsMakeFailure(kFsDesc_NotMounted);
        // SyncDirectoryOf strips the last component, so the added "/." makes it sync the save
        // directory itself and not its parent.
        dir = sHostDir + "/.";
    }
    return SyncDirectoryOf(dir.c_str());
}

// Only clears the flag. Files already open keep their descriptors, while new path lookups fail
// with 710 until the next mount.
FsResult SaveDataUnmount() {
    std::lock_guard<std::mutex> lock(sLock);
    if (!sMounted) return FsMakeFailure(kFsDesc_NotMounted);
    sMounted = false;
    return kFsSuccess;
}

bool SaveDataIsMounted() {
    std::lock_guard<std::mutex> lock(sLock);
    return sMounted;
}

FsResult SaveDataGetFreeBytes(uint64_t* bytes) {
    char host[512];
    // Asking for the root also runs the mounted check and the "unusable" fault before anything is
    // measured.
    FsResult r = Resolve("data:", true, host, sizeof(host));
    if (FsFailed(r)) return r;
    {
        std::lock_guard<std::mutex> lock(sLock);
        // Reporting zero here agrees with Write, which fails with ENOSPC in the same mode.
        if (sFaultMode == SaveDataFaultMode::kFull) {
            *bytes = 0;
            VK_LOG("savedata", "free space %s: 0 bytes (injected: --save-fault full)", host);
            return kFsSuccess;
        }
    }
    struct statvfs vs;
    // f_bavail counts the blocks open to ordinary users, in units of f_frsize: 1000 blocks of 4096
    // bytes give 4096000. Both are widened first so that the product is formed in 64 bits.
    if (::statvfs(host, &vs) != 0) return Fail(errno, "free space", host);
    *bytes = uint64_t(vs.f_bavail) * uint64_t(vs.f_frsize);
    return kFsSuccess;
}

FsResult SaveDataDeleteFile(const char* path) {
    char host[512];
    FsResult r = Resolve(path, false, host, sizeof(host));
    if (FsFailed(r)) return r;
    int err = 0;
    if (TakeFault(SaveDataOp::kDelete, &err) || (::unlink(host) != 0 && (err = errno) != 0))
        return Fail(err, "delete", host);
    // The removal lasts through a crash only once the directory is synced. A failure returned from
    // here therefore comes after the name is already gone.
    return SyncDirectoryOf(host);
}

SaveDataFile::~SaveDataFile() { Close(); }

FsResult SaveDataFile::OpenRead(const char* path) {
    // Any file held is closed first, and an unfinished write is thereby discarded, even if this
    // open then fails.
    Close();
    FsResult r = Resolve(path, false, mHostPath, sizeof(mHostPath));
    if (FsFailed(r)) return r;
    int err = 0;
    if (TakeFault(SaveDataOp::kOpen, &err)) return Fail(err, "open", mHostPath);
    // Never blocks (a FIFO or device planted in the directory) and never follows a link: only
    // regular files are save files.
    int fd = ::open(mHostPath, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) return Fail(errno, "open", mHostPath);
    struct stat st;
    if (::fstat(fd, &st) != 0) err = errno;
    else if (S_ISDIR(st.st_mode)) err = EISDIR;
    // A failed fstat and a directory share this exit; EISDIR gives the caller description 600
    // instead of the damaged-data result used for other non-regular files.
    if (err != 0) {
        ::close(fd);
        return Fail(err, "open", mHostPath);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        VK_LOG("savedata", "open %s: not a regular file", mHostPath);
        return FsMakeFailure(kFsDesc_DataDamaged);
    }
    // O_NONBLOCK means nothing to a regular file: it stays set (clearing it would cost two
    // more calls into the system on every open). The size is known from here on.
    mFd = fd;
    mWriting = false;
    mSize = int64_t(st.st_size);
    return kFsSuccess;
}

// Starts a replacement of the target, which stays untouched until Commit renames the finished
// temporary file over it. Closing or destroying the object before that throws the new data away.
FsResult SaveDataFile::OpenWrite(const char* path) {
    Close();
    FsResult r = Resolve(path, false, mHostPath, sizeof(mHostPath));
    if (FsFailed(r)) return r;
    // The temporary file sits beside its target, hidden from listings: ".NAME.tmp".
    const char* slash = std::strrchr(mHostPath, '/');
    // Resolve always puts a slash before the name, so the search cannot come back null.
    // "/save/a.bin" becomes "/save/.a.bin.tmp", in the same directory so that the rename stays
    // within it.
    int dirLength = int(slash - mHostPath);
    int n = std::snprintf(mTempPath, sizeof(mTempPath), "%.*s/.%s.tmp", dirLength, mHostPath, slash + 1);
    if (n < 0 || size_t(n) >= sizeof(mTempPath)) return FsMakeFailure(kFsDesc_InvalidPath);
    int err = 0;
    if (TakeFault(SaveDataOp::kOpen, &err)) return Fail(err, "open", mTempPath);
    // A directory in the target's place fails the rename at Commit (EISDIR), after which the
    // temporary file goes: nothing is replaced.
    struct stat st;
    // A stray temporary file that is not a regular file (a link, a FIFO, a device) must not
    // block or redirect the write: the open never follows a link nor waits, nothing is written
    // to what it finds unless it is a regular file, and anything else is removed before a
    // second try. (Looking first would cost a call into the system on every save for a case
    // that almost never happens.)
    const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW;
    int fd = -1;
    for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
        fd = ::open(mTempPath, flags, 0644);
        if (fd < 0) err = errno;
        else if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            fd = -1;
            err = EINVAL;
        }
        // The second try happens only when the first found something other than a regular file.
        // For a link, open fails with ELOOP, the link itself is removed and attempt 1 creates a
        // fresh file. A regular file that cannot be opened is left in place and the error is
        // reported.
        if (fd < 0 && attempt == 0 && ::lstat(mTempPath, &st) == 0 && !S_ISREG(st.st_mode)) {
            if (::unlink(mTempPath) != 0) break;  // a directory stays, and the save fails
        } else if (fd < 0) {
            break;
        }
    }
    if (fd < 0) return Fail(err, "open", mTempPath);
    // O_NONBLOCK stays set: it means nothing to a regular file.
    mFd = fd;
    mWriting = true;
    mPendingSize = 0;
    return kFsSuccess;
}

FsResult SaveDataFile::GetSize(int64_t* size) {
    if (mFd < 0) return FsMakeFailure(kFsDesc_InvalidPath);
    if (!mWriting) {
        // Taken when the file was opened: the save directory is this program's own.
        *size = mSize;
        return kFsSuccess;
    }
    struct stat st;
    if (::fstat(mFd, &st) != 0) return Fail(errno, "size", mHostPath);
    *size = int64_t(st.st_size) + int64_t(mPendingSize);
    return kFsSuccess;
}

FsResult SaveDataFile::Seek(int64_t position) {
    if (mFd < 0) return FsMakeFailure(kFsDesc_InvalidPath);
    if (::lseek(mFd, off_t(position), SEEK_SET) < 0) return Fail(errno, "seek", mHostPath);
    return kFsSuccess;
}

FsResult SaveDataFile::Read(void* buffer, size_t size, size_t* read) {
    *read = 0;
    if (mFd < 0 || mWriting) return FsMakeFailure(kFsDesc_InvalidPath);
    int err = 0;
    if (TakeFault(SaveDataOp::kRead, &err)) {
        if (err != 0) return Fail(err, "read", mHostPath);
        // A read fault with host error 0 shortens the request instead of failing it: a 100-byte
        // read returns success with at most 50 bytes, which lets callers' handling of short data
        // be exercised.
        size /= 2;  // injected short read
    }
    uint8_t* p = static_cast<uint8_t*>(buffer);
    while (*read < size) {
        // One read call may return less than asked, so the loop goes on until the request is
        // filled or 0 marks the end of the file.
        ssize_t got = ::read(mFd, p + *read, size - *read);
        if (got < 0) {
            if (errno == EINTR) continue;
            return Fail(errno, "read", mHostPath);
        }
        if (got == 0) break;
        *read += size_t(got);
    }
    return kFsSuccess;
}

// Success may only mean that the bytes were buffered, so a host error for them can surface in a
// later Write, Flush or Commit.
FsResult SaveDataFile::Write(const void* buffer, size_t size) {
    if (mFd < 0 || !mWriting) return FsMakeFailure(kFsDesc_InvalidPath);
    int err = 0;
    FsResult injected;
    if (TakeModeFault(SaveDataFaultMode::kFull, ENOSPC, "write", mTempPath, &injected)) return injected;
    if (TakeFault(SaveDataOp::kWrite, &err)) return Fail(err, "write", mTempPath);
    // A short piece (a file's header word) waits and goes out with the next one in one call.
    if (size <= kPendingCapacity - mPendingSize) {
        std::memcpy(mPending + mPendingSize, buffer, size);
        mPendingSize += size;
        return kFsSuccess;
    }
    return WriteOut(buffer, size);
}

// Sends the pending bytes and then the buffer, keeping the order of the Write calls. If 8 bytes
// are pending, the buffer has 100 and the host takes 50, the first part is used up, 42 bytes of
// the second are gone and the next call sends the remaining 58.
FsResult SaveDataFile::WriteOut(const void* buffer, size_t size) {
    struct iovec parts[2] = {{mPending, mPendingSize}, {const_cast<void*>(buffer), size}};
    int first = 0;
    while (first < 2 && parts[first].iov_len == 0) ++first;
    while (first < 2) {
        const ssize_t put = ::writev(mFd, parts + first, 2 - first);
        if (put < 0 && errno == EINTR) continue;
        // A return of 0 is treated as an I/O error, since trying again without progress could loop
        // for ever.
        if (put <= 0) {
            mPendingSize = 0;
            return Fail(put < 0 ? errno : EIO, "write", mTempPath);
        }
        // Past what went out (a short write goes on where it stopped).
        size_t left = size_t(put);
        while (first < 2 && left >= parts[first].iov_len) left -= parts[first++].iov_len;
        if (first < 2) {
            parts[first].iov_base = static_cast<uint8_t*>(parts[first].iov_base) + left;
            parts[first].iov_len -= left;
        }
    }
    mPendingSize = 0;
    return kFsSuccess;
}

FsResult SaveDataFile::FlushPending() {
    if (mPendingSize == 0) return kFsSuccess;
    // The empty second part is passed over by WriteOut's advance loop, as 0 bytes left already
    // covers its length of 0.
    return WriteOut(nullptr, 0);
}

// Pushes the data to the medium under the temporary name only; the target does not change before
// Commit. For a file open for reading there is nothing to do.
FsResult SaveDataFile::Flush() {
    if (mFd < 0) return FsMakeFailure(kFsDesc_InvalidPath);
    if (!mWriting) return kFsSuccess;
    FsResult pending = FlushPending();
    if (FsFailed(pending)) return pending;
    int err = 0;
    if (TakeFault(SaveDataOp::kSync, &err) || (::fdatasync(mFd) != 0 && (err = errno) != 0))
        return Fail(err, "flush", mTempPath);
    return kFsSuccess;
}

// The order matters: pending bytes, fsync, close, rename, then directory sync. Renaming before the
// data is on the medium could leave the target empty or partial after a crash. Each step runs only
// if the earlier ones succeeded, except the close, which always happens, and the first failure is
// the one returned.
FsResult SaveDataFile::Commit() {
    if (mFd < 0 || !mWriting) return FsMakeFailure(kFsDesc_InvalidPath);
    int err = 0;
    FsResult r = FlushPending();
    if (!FsFailed(r) && (TakeFault(SaveDataOp::kSync, &err) || (::fsync(mFd) != 0 && (err = errno) != 0)))
        r = Fail(err, "sync", mTempPath);
    if (::close(mFd) != 0 && !FsFailed(r)) r = Fail(errno, "close", mTempPath);
    // The descriptor is given up even when close reports an error; closing it again could hit a
    // file another thread has just opened.
    mFd = -1;
    if (!FsFailed(r) && TakeModeFault(SaveDataFaultMode::kRenameFails, EIO, "rename", mHostPath, &r)) {
        // (r holds the injected failure)
    } else if (!FsFailed(r) &&
        (TakeFault(SaveDataOp::kRename, &err) || (::rename(mTempPath, mHostPath) != 0 && (err = errno) != 0)))
        r = Fail(err, "rename", mHostPath);
    if (FsFailed(r)) {
        ::unlink(mTempPath);  // the old file stays as it was
    } else {
        // The rename has already happened here, so a failure from this sync means that the new
        // file is in place but may not survive a crash.
        r = SyncDirectoryOf(mHostPath);
    }
    mWriting = false;
    return r;
}

void SaveDataFile::Close() {
    if (mFd < 0) return;
    ::close(mFd);
    mFd = -1;
    mPendingSize = 0;
    // mWriting is still set only when no Commit took place, so this removes the temporary file of
    // an abandoned write.
    if (mWriting) ::unlink(mTempPath);
    mWriting = false;
}

// Checks the directory and remembers its path, but holds no host handle; Read opens it afresh on
// each call.
FsResult SaveDataDirectory::Open(const char* path) {
    Close();
    FsResult r = Resolve(path, true, mHostPath, sizeof(mHostPath));
    if (FsFailed(r)) return r;
    int err = 0;
    if (TakeFault(SaveDataOp::kOpen, &err)) return Fail(err, "open directory", mHostPath);
    struct stat st;
    if (::stat(mHostPath, &st) != 0) return Fail(errno, "open directory", mHostPath);
    if (!S_ISDIR(st.st_mode)) return Fail(ENOTDIR, "open directory", mHostPath);
    mOpen = true;
    mPosition = 0;
    return kFsSuccess;
}

FsResult SaveDataDirectory::Read(SaveDataEntry* entries, uint32_t max, uint32_t* count) {
    *count = 0;
    if (!mOpen) return FsMakeFailure(kFsDesc_InvalidPath);
    DIR* d = ::opendir(mHostPath);
    if (!d) return Fail(errno, "read directory", mHostPath);
    std::vector<std::string> names;
    while (dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.') continue;  // ".", ".." and the temporary files of writes
        names.emplace_back(e->d_name);
    }
    ::closedir(d);
    // The host lists names in no fixed order. Sorting gives mPosition, an index into this list,
    // the same meaning on each call as long as the directory's names do not change.
    std::sort(names.begin(), names.end());
    // With five names and max 2, successive calls return 2, 2, 1 and then 0 entries; success with
    // a count of 0 marks the end.
    while (*count < max && mPosition < names.size()) {
        const std::string& name = names[mPosition++];
        SaveDataEntry& out = entries[*count];
        std::snprintf(out.name, sizeof(out.name), "%s", name.c_str());
        std::string full = std::string(mHostPath) + "/" + name;
        struct stat st;
        // lstat describes a link itself, so a link is reported as neither a directory nor a
        // regular file. An entry that cannot be examined is still listed, with both flags false
        // and size 0.
        bool ok = ::lstat(full.c_str(), &st) == 0;
        out.isDirectory = ok && S_ISDIR(st.st_mode);
        out.isRegular = ok && S_ISREG(st.st_mode);
        out.size = ok ? uint64_t(st.st_size) : 0;
        ++*count;
    }
    return kFsSuccess;
}

void SaveDataDirectory::Close() {
    mOpen = false;
    mPosition = 0;
}

// Replaces any fault already planned for the operation, including its remaining skip count. op
// must be a real operation below kCount, as it indexes the array directly.
void SaveDataInjectFault(SaveDataOp op, uint32_t skip, int hostError) {
    std::lock_guard<std::mutex> lock(sLock);
    sFaults[size_t(op)] = Fault{true, skip, hostError};
}

void SaveDataSetFaultMode(SaveDataFaultMode mode) {
    std::lock_guard<std::mutex> lock(sLock);
    sFaultMode = mode;
}

SaveDataFaultMode SaveDataGetFaultMode() {
    std::lock_guard<std::mutex> lock(sLock);
    return sFaultMode;
}

// "none" is not accepted, nor is null or any other word; *out then keeps its value.
bool SaveDataParseFaultMode(const char* text, SaveDataFaultMode* out) {
    static const SaveDataFaultMode kModes[] = {SaveDataFaultMode::kFull, SaveDataFaultMode::kUnusable,
                                               SaveDataFaultMode::kRenameFails};
    for (SaveDataFaultMode m : kModes) {
        if (text != nullptr && std::strcmp(text, FaultModeName(m)) == 0) {
            *out = m;
            return true;
        }
    }
    return false;
}

// Clears the one-time faults only; the lasting mode stays until SaveDataSetFaultMode changes it.
void SaveDataClearFaults() {
    std::lock_guard<std::mutex> lock(sLock);
    for (Fault& f : sFaults) f = Fault{};
}

}  // namespace platform
