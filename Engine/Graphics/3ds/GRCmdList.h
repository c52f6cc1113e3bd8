// One recording of GPU commands over up to four platform command lists: a new list is taken
// when the one being written runs short of room, and folding chains them (by reference) so
// that list 0 stands for the whole recording.
#pragma once

#include <cstdint>

// A recording. Main thread.
class GRCmdList {
public:
    static constexpr unsigned kMaxLists = 4;
    // Free bytes kept in the list being written before an ordinary write of state or
    // immediate words (the largest such write is 2,048 bytes).
    static constexpr uint32_t kThresholdBytes = 2048;

    // The platform list bound now (every binder saves it, binds, works and binds it back).
    static uint32_t smuiBoundCmdList;
    // Binds a platform list and records it in smuiBoundCmdList.
    static void Bind(uint32_t name);

    GRCmdList() = default;
    GRCmdList(const GRCmdList&) = delete;
    GRCmdList& operator=(const GRCmdList&) = delete;

    // Storage of every platform list of this recording: bytes and requests, rounded up to
    // units of 4,096 bytes and 128 requests (each kept in 8 bits).
    void SetStorage(uint32_t bytes, uint32_t requests);
    // Creates one more platform list with that storage; false when four exist already or the
    // platform refuses its storage.
    bool AddCmdList();
    // Deletes the last platform list.
    void RemoveCmdList();
    // Empties the lists written since the last clear (lists kept), current index 0, folded
    // flag cleared.
    void ClearCmdList();
    // Keeps more than max(kThresholdBytes, bytes) free bytes in the list being written: when
    // short, flushes it and moves to the next list (created when needed). A recording that
    // would need a fifth list is a fatal error. Leaves the current list bound.
    void CheckThreshold(uint32_t bytes = 0);
    // Makes list 0 stand for the whole recording: flushes the current list, writes back the
    // lists' data and chains lists 1.. into list 0 by reference.
    void Fold();
    // Appends a folded recording's list 0 to the list being written, by reference.
    void Append(const GRCmdList* other);

    uint32_t GetCmdList(unsigned index) const { return index < muiListCount ? muiLists[index] : 0; }
    // The platform list being written.
    uint32_t GetCurrentCmdList() const { return GetCmdList(muiCurrent); }
    uint8_t GetCurrentIndex() const { return muiCurrent; }
    uint8_t GetListCount() const { return muiListCount; }
    uint8_t GetSizeUnits() const { return muiSizeUnits; }
    uint8_t GetRequestUnits() const { return muiRequestUnits; }
    // Host address of a list's first command word as the platform reported it.
    uintptr_t GetStartAddr(unsigned index) const { return index < muiListCount ? muiStart[index] : 0; }
    uint32_t GetBufferBytes() const { return uint32_t(muiSizeUnits) << 12; }
    bool IsFolded() const { return (muiFlags & kFlag_Folded) != 0; }

private:
    static constexpr uint8_t kFlag_Folded = 0x1;

    uint8_t muiCurrent = 0;
    uint8_t muiListCount = 0;
    uint8_t muiSizeUnits = 0;
    uint8_t muiRequestUnits = 0;
    uint32_t muiLists[kMaxLists] = {};
    uintptr_t muiStart[kMaxLists] = {};
    uint8_t muiFlags = 0;
};
