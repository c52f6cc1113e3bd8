// One recording of GPU commands over a platform command list, folded at its end so that the
// list stands for the whole recording.
#pragma once

#include <cstdint>

// A recording. Main thread.
class GRCmdList {
public:
    // The platform list bound now (every binder saves it, binds, works and binds it back).
    static uint32_t smuiBoundCmdList;
    // Binds a platform list and records it in smuiBoundCmdList.
    static void Bind(uint32_t name);

    GRCmdList() = default;
    GRCmdList(const GRCmdList&) = delete;
    GRCmdList& operator=(const GRCmdList&) = delete;

    // Creates the platform list with the given storage; false when the platform refuses.
    bool AddCmdList(uint32_t bytes, uint32_t requests);
    // Deletes the last platform list.
    void RemoveCmdList();
    // Empties the recording (lists kept) and clears the folded flag.
    void ClearCmdList();
    // Closes the recording: flushes the open command span and sets the folded flag.
    void Fold();
    // Appends a folded recording to this one by reference.
    void Append(const GRCmdList* other);

    uint32_t GetCmdList(unsigned index) const { return index < muiListCount ? muiLists[index] : 0; }
    // The list being written.
    uint32_t GetCurrentCmdList() const { return GetCmdList(muiCurrent); }
    uint8_t GetListCount() const { return muiListCount; }
    bool IsFolded() const { return (muiFlags & kFlag_Folded) != 0; }
    // Recordings appended since the last clear.
    uint32_t GetAppendCount() const { return muiAppends; }

private:
    static constexpr uint8_t kFlag_Folded = 0x1;
    static constexpr unsigned kMaxLists = 4;

    uint8_t muiCurrent = 0;
    uint8_t muiListCount = 0;
    uint8_t muiFlags = 0;
    uint32_t muiLists[kMaxLists] = {};
    uint32_t muiAppends = 0;
};
