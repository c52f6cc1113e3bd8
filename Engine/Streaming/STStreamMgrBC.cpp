// Stream manager, portable part: drive table, path translation and the file registry.
#include "Engine/Streaming/STStreamMgrBC.h"

#include <cstring>

#include "BaseUtils/Stream/BUFileStream.h"
#include "Engine/Streaming/STFile.h"
#include "Platform/Os/Log.h"

namespace {

// Turns drive paths into platform paths and keeps one shared, reference-counted file object per
// translated path. A request translates the path, then finds or creates the file in a linked list;
// giving back the last reference unlinks and deletes it. The registry lock covers both the list
// and the step from lookup to count, so the two cannot interleave.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

}  // namespace

STStreamMgrBC::STStreamMgrBC() = default;

STStreamMgrBC::~STStreamMgrBC() {
    mRegistryLock.Enter();
    STFile* file = mpFiles;
    mpFiles = nullptr;
    mRegistryLock.Leave();
    while (file) {
        // Read before the delete, which destroys the link.
        STFile* next = file->mpNext;
        if (file->muiRefCount.load(std::memory_order_acquire) == 0) {
            delete file;
        } else {
            VK_LOG("stream", "file still referenced at shutdown: %s", file->GetPath());
        }
        file = next;
    }
}

bool STStreamMgrBC::IsPaused() const {
    uint32_t f = GetPauseFlags();
    // Paused between reading the stream table and parsing it, provided the main package is loaded;
    // an explicit request pauses regardless.
    bool waitingForTable = (f & kPause_MainPackageLoaded) && (f & kPause_StreamTableRead) &&
                           !(f & kPause_StreamTableParsed);
    return waitingForTable || (f & kPause_Requested);
}

void STStreamMgrBC::MapDeviceDrive(char letter, const char* root) {
    BUFileStream::SetPath(letter, root);
    char up = Upper(letter);
    if (up < 'A' || up > 'Z' || !root) return;
    size_t len = std::strlen(root);
    if (len == 0 || len > kMaxDriveRoot) return;
    char* entry = mszDrives[up - 'A'];
    std::memcpy(entry, root, len);
    // Ends the stored root with a slash, since TranslatePath joins root and rest without adding
    // one.
    if (root[len - 1] != '/') entry[len++] = '/';
    entry[len] = 0;
}

// With L mapped to "data/", "L:\Sub\Main.pak" becomes "data/Sub/Main.pak". A path whose drive is
// not mapped keeps its letter and only has its backslashes turned.
bool STStreamMgrBC::TranslatePath(char* out, const char* path) const {
    const char* prefix = "";
    const char* rest = path;
    if (path[0] && path[1] == ':') {
        char up = Upper(path[0]);
        if (up >= 'A' && up <= 'Z' && mszDrives[up - 'A'][0]) {
            prefix = mszDrives[up - 'A'];
            rest = path + 2;
            if (*rest == '\\' || *rest == '/') ++rest;
        }
    }
    size_t prefixLen = std::strlen(prefix);
    size_t restLen = std::strlen(rest);
    // Equality is refused too, because the terminating zero needs a place.
    if (prefixLen + restLen >= kSTMaxPath) {
        out[0] = 0;
        VK_LOG("stream", "path too long (%zu characters): %.64s...", prefixLen + restLen, path);
        return false;
    }
    std::memcpy(out, prefix, prefixLen);
    std::memcpy(out + prefixLen, rest, restLen + 1);
    for (char* p = out; *p; ++p) {
        if (*p == '\\') *p = '/';
    }
    return true;
}

STFile* STStreamMgrBC::RequestFileAccess(const char* path, uint32_t, uint32_t worker) {
    char translated[kSTMaxPath];
    if (!TranslatePath(translated, path)) return nullptr;
    mRegistryLock.Enter();
    STFile* file = mpFiles;
    while (file && !file->IsSameFile(translated)) file = file->mpNext;
    if (file) {
        // An existing file keeps the worker it was created with; the worker argument matters only
        // for a new one.
        file->muiRefCount.fetch_add(1, std::memory_order_acq_rel);
    } else {
        // The offline cache is switched off: every file is a plain one.
        file = new STFile(translated, worker);
        if (file) {
            file->mpNext = mpFiles;
            mpFiles = file;
            // This first count belongs to the caller, who returns it through UnregisterFileAccess.
            file->muiRefCount.store(1, std::memory_order_release);
        }
    }
    if (file) file->muiAccessStamp = muiAccessStamp++;
    mRegistryLock.Leave();
    if (!file) VK_LOG("stream", "no memory for the file object of %s", translated);
    return file;
}

void STStreamMgrBC::UnregisterFileAccess(STFile* file) {
    // The count drops under the registry lock, so that a concurrent request cannot take a
    // file whose last reference is going away.
    mRegistryLock.Enter();
    bool last = file->muiRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1;
    if (last) {
        STFile** link = &mpFiles;
        while (*link && *link != file) link = &(*link)->mpNext;
        if (*link) *link = file->mpNext;
    }
    mRegistryLock.Leave();
    // Done outside the lock: once unlinked, the file can no longer be found by a request.
    if (last) delete file;
}

uint32_t STStreamMgrBC::GetFileCount() {
    mRegistryLock.Enter();
    uint32_t n = 0;
    for (STFile* f = mpFiles; f; f = f->mpNext) ++n;
    mRegistryLock.Leave();
    return n;
}

void STStreamMgrBC::MemCopy(void* dst, const void* src, uint32_t size) {
    // The test matters for empty copies, as memcpy does not allow null pointers even for size 0.
    if (size) std::memcpy(dst, src, size);
}
