// Portable part of the stream manager: the pause flags the streaming workers obey.
#pragma once

#include <atomic>
#include <cstdint>

// Base of the stream manager. The pause flags are set from several threads and read by the
// workers, so they are atomic.
class STStreamMgrBC {
public:
    enum PauseFlags_e : uint32_t {
        kPause_MainPackageLoaded = 0x1,
        kPause_StreamTableRead = 0x2,
        kPause_StreamTableParsed = 0x4,
        kPause_Requested = 0x8,
    };

    STStreamMgrBC() = default;
    ~STStreamMgrBC() = default;
    STStreamMgrBC(const STStreamMgrBC&) = delete;
    STStreamMgrBC& operator=(const STStreamMgrBC&) = delete;

    // Adds pause flag bits. Any thread.
    void SetPauseFlags(uint32_t bits) { muiPauseFlags.fetch_or(bits, std::memory_order_acq_rel); }
    // The pause flags. Any thread.
    uint32_t GetPauseFlags() const { return muiPauseFlags.load(std::memory_order_acquire); }

protected:
    std::atomic<uint32_t> muiPauseFlags{0};
};
