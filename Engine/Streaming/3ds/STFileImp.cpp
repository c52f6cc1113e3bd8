// Streamed files, platform part: open, size, seek, read and close on the "ROM:" archive.
#include "Engine/Streaming/3ds/STFileImp.h"

#include <cstdio>

#include "Engine/Streaming/STFileSystemLock.h"
#include "Platform/Os/Fatal.h"
#include "Platform/Os/Log.h"

namespace {

// Fatal-error codes of the streamed-file layer.
constexpr uint32_t kFatal_FileOpen = 0xD8A0A001u;
constexpr uint32_t kFatal_FileSize = 0xD8A0A002u;
constexpr uint32_t kFatal_FileSeek = 0xD8A0A003u;

// Does not return, so callers go on without checking for failure. snprintf cuts a text that is too
// long.
[[noreturn]] void FileFatal(uint32_t code, const char* what, const char* path) {
    char text[kSTMaxPath + 64];
    std::snprintf(text, sizeof(text), "%s: ROM:%s", what, path);
    ::platform::FatalError(code, __FILE__, __LINE__, text);
}

}  // namespace

STFileImp::~STFileImp() {
    STFileSystemLock lock;
    mFile.Close();
}

STIOErrors_e STFileImp::Open(uint32_t mode) {
    STFileSystemLock lock;
    char name[kSTMaxPath + 4];
    std::snprintf(name, sizeof(name), "ROM:%s", mszPath);
    // Closes whatever an earlier Open left, so the same object can be opened again.
    mFile.Close();
    if (!mFile.Open(name)) {
        if (mode & kSTOpen_MayFail) {
            VK_LOG("stream", "open failed: %s", name);
            SetStatus(kSTIOError_OpenFailed);
            return kSTIOError_OpenFailed;
        }
        // A missing card file without the "may fail" mode stops the system.
        FileFatal(kFatal_FileOpen, "cannot open file", mszPath);
    }
    uint64_t size = 0;
    // A failed size query is fatal even with kSTOpen_MayFail, which covers only the open itself.
    if (!mFile.GetSize(&size)) FileFatal(kFatal_FileSize, "cannot get the size of file", mszPath);
    SetSize(size);
    muiPosition = 0;
    SetStatus(kSTIOError_None);
    return kSTIOError_None;
}

STIOErrors_e STFileImp::Read(uint8_t* data, uint64_t offset, uint32_t& size) {
    STFileSystemLock lock;
    // Reads that follow on from the last one skip the seek.
    if (offset != mFile.GetPosition()) {
        if (!mFile.Seek(offset)) FileFatal(kFatal_FileSeek, "cannot seek in file", mszPath);
    }
    muiPosition = offset;
    uint64_t fileSize = GetSize();
    if (offset >= fileSize) {
        if (offset > fileSize) size = 0;
        SetStatus(kSTIOError_None);
        return kSTIOError_None;
    }
    // Cuts the request at the end of the file: with a size of 0x30000, offset 0x20000 and a
    // request of 0x20000, want is 0x10000.
    uint32_t want = fileSize - offset < size ? uint32_t(fileSize - offset) : size;
    uint32_t got = 0;
    bool ok = mFile.Read(data, want, &got);
    // Taken from the file and not computed from want, so a short or failed read still records
    // where the file stands.
    muiPosition = mFile.GetPosition();
    // The caller gets the count reported by the read, also when an error is returned.
    size = got;
    SetStatus(ok ? kSTIOError_None : kSTIOError_ReadFailed);
    if (!ok) VK_LOG("stream", "read failed: ROM:%s at 0x%llx", mszPath, (unsigned long long)offset);
    return GetStatus();
}

// Touches no platform file and so takes no lock; size 0 tells the caller that nothing was written.
STIOErrors_e STFileImp::Write(uint8_t*, uint64_t, uint32_t& size) {
    size = 0;
    SetStatus(kSTIOError_NotSupported);
    return kSTIOError_NotSupported;
}

STIOErrors_e STFileImp::Close() {
    STFileSystemLock lock;
    mFile.Close();
    return kSTIOError_None;
}
