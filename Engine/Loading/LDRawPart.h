// LDRawPart: a part of level data read whole from its sub-chunk and kept for the subsystem
// that interprets it, with the registration state its manager would keep.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "BaseUtils/Stream/BUStream.h"
#include "Engine/Loading/LDChunk.h"

// Tag: the part class (each class counts its own registrations).
template <class Tag>
class LDRawPart {
public:
    // Keeps the rest of the chunk's payload; false (nothing kept) on a short read. Loading
    // threads.
    bool Load(LDChunk& chunk, BUStream& stream) {
        const uint64_t at = stream.GetPos();
        const uint64_t end = chunk.GetEndPos();
        mData.resize(size_t(at < end ? end - at : 0));
        if (!mData.empty() && (stream.Read(mData.data(), uint32_t(mData.size())) != mData.size() || stream.Fail())) {
            mData.clear();
            return false;
        }
        return true;
    }
    // Registration with the part's manager (switched on or off as a unit). Main thread.
    void SetRegistered(bool on) {
        if (on == bRegistered) return;
        bRegistered = on;
        if (on) suiRegistered.fetch_add(1, std::memory_order_acq_rel);
        else suiRegistered.fetch_sub(1, std::memory_order_acq_rel);
    }
    bool IsRegistered() const { return bRegistered; }
    // Parts of this class registered now.
    static uint32_t GetRegisteredCount() { return suiRegistered.load(std::memory_order_acquire); }
    const std::vector<uint8_t>& GetData() const { return mData; }

protected:
    LDRawPart() = default;
    ~LDRawPart() { SetRegistered(false); }

private:
    std::vector<uint8_t> mData;
    bool bRegistered = false;
    static inline std::atomic<uint32_t> suiRegistered{0};
};
