// The portable part of the stream manager: drive table, path translation, the registry of
// shared file objects and the pause flags the workers obey.
#pragma once

#include <atomic>
#include <cstdint>

#include "BaseUtils/BUCriticalSection.h"
#include "Engine/Streaming/STIOErrors.h"

class STFile;

// Base of the stream manager. The registry is guarded by its lock (held only for the search
// and the link or unlink); the pause flags are atomic and only ever gain bits.
class STStreamMgrBC {
public:
    enum PauseFlags_e : uint32_t {
        kPause_MainPackageLoaded = 0x1,
        kPause_StreamTableRead = 0x2,
        kPause_StreamTableParsed = 0x4,
        kPause_Requested = 0x8,
    };

    // Longest drive root (characters).
    static constexpr uint32_t kMaxDriveRoot = 199;

    STStreamMgrBC();
    // Deletes every registered file without references (a file still referenced is left).
    ~STStreamMgrBC();
    STStreamMgrBC(const STStreamMgrBC&) = delete;
    STStreamMgrBC& operator=(const STStreamMgrBC&) = delete;

    // Adds pause flag bits. Any thread.
    void SetPauseFlags(uint32_t bits) { muiPauseFlags.fetch_or(bits, std::memory_order_acq_rel); }
    // The pause flags. Any thread.
    uint32_t GetPauseFlags() const { return muiPauseFlags.load(std::memory_order_acquire); }
    // True while the pause rule holds: (main package loaded and stream table read but not
    // parsed) or a pause request. Any thread.
    bool IsPaused() const;

    // Whether files may be cached offline on a second drive (never in this system).
    bool IsOfflineCacheEnabled() const { return mbOfflineCache; }

    // Maps a drive letter to a card directory for this layer and the plain file streams. A
    // letter outside A to Z or a root of 0 or more than 199 characters leaves this table
    // unchanged. Main thread, at start-up.
    void MapDeviceDrive(char letter, const char* root);
    // Writes the card path of a drive path into out (kSTMaxPath bytes): a mapped "X:" prefix
    // (and one separator after it) becomes the drive's root, backslashes become slashes.
    // False (out empty) when the result does not fit. Any thread after start-up.
    bool TranslatePath(char* out, const char* path) const;

    // The one shared file object of the path, with one more reference; null (logged) when the
    // translated path is too long. The worker index names the worker that runs its IO. Any
    // thread.
    STFile* RequestFileAccess(const char* path, uint32_t openFlags, uint32_t worker);
    // Drops one reference; the last one unlinks and deletes the file. Any thread.
    void UnregisterFileAccess(STFile* file);

    // Number of live file objects (tests, validation). Any thread.
    uint32_t GetFileCount();

    // Every copy of streamed data between buffers goes through here.
    static void MemCopy(void* dst, const void* src, uint32_t size);

protected:
    std::atomic<uint32_t> muiPauseFlags{0};

private:
    bool mbOfflineCache = false;
    BUCriticalSection mRegistryLock;
    STFile* mpFiles = nullptr;
    uint32_t muiAccessStamp = 1;
    char mszDrives[26][kMaxDriveRoot + 2] = {};
};
