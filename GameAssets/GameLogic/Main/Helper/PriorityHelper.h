// A small priority stack: up to N entries {handle, value, priority}; the entry of the highest
// priority is the top, ties going to the later position in the array (removal moves the last
// entry into the freed place, so that is not always the younger entry).
//
// Handles: each instance takes the base (counter x 100,000) of its template instantiation's
// counter, which starts at 1 and grows by one per instance, then hands out base, base + 1, ...
// never reusing one. Handle 0 therefore never names an entry and always means "none"; a full
// stack answers kPriorityHelperFull. Main thread.
//
// Every priority stack of the game is one: the input mask, the audio statuses, the voice-over
// contexts and the HUD's forced actions, which are removed by (kind, handle)
// (HUDManager::RemoveForceHUDAction).
#pragma once

#include <cstdint>

constexpr uint32_t kPriorityHelperNone = 0;
constexpr uint32_t kPriorityHelperFull = 0xFFFFFFFFu;
constexpr uint32_t kPriorityHelperHandleStep = 100000;

template <class T, uint32_t N>
class PriorityHelper {
public:
    struct Entry {
        uint32_t uiHandle;
        T value;
        uint32_t uiPriority;
    };

    PriorityHelper() : muiCount(0), muiNextHandle(smuiPriorityHelperCount++ * kPriorityHelperHandleStep), mEntries{} {}

    // Appends an entry; its handle, or kPriorityHelperFull (nothing added) when N are held.
    uint32_t Add(const T& value, uint32_t priority) {
        if (muiCount >= N) return kPriorityHelperFull;
        mEntries[muiCount] = {muiNextHandle++, value, priority};
        return mEntries[muiCount++].uiHandle;
    }
    // Replaces the data of the first entry of that priority under a fresh handle (the old one
    // finds nothing from then on), or appends as Add when none has it; the handle, or
    // kPriorityHelperFull. A stack filled only this way holds one entry per priority.
    uint32_t AddOverwrite(const T& value, uint32_t priority) {
        for (uint32_t i = 0; i < muiCount; ++i) {
            if (mEntries[i].uiPriority != priority) continue;
            mEntries[i].uiHandle = muiNextHandle++;
            mEntries[i].value = value;
            return mEntries[i].uiHandle;
        }
        return Add(value, priority);
    }
    // The entry of that priority, or null.
    const Entry* FindPriority(uint32_t priority) const {
        for (uint32_t i = 0; i < muiCount; ++i) {
            if (mEntries[i].uiPriority == priority) return &mEntries[i];
        }
        return nullptr;
    }
    // Drops every entry (handles already given stay dead).
    void RemoveAll() { muiCount = 0; }
    // Removes the entry with that handle (the last entry takes its place); false when no entry
    // has it.
    bool Remove(uint32_t handle) {
        for (uint32_t i = 0; i < muiCount; ++i) {
            if (mEntries[i].uiHandle != handle) continue;
            mEntries[i] = mEntries[--muiCount];
            return true;
        }
        return false;
    }
    // The top entry's handle; kPriorityHelperNone when empty.
    uint32_t GetHighestPriorityHandle() const {
        uint32_t best = kPriorityHelperNone;
        uint32_t bestPriority = 0;
        for (uint32_t i = 0; i < muiCount; ++i) {
            if (mEntries[i].uiPriority >= bestPriority) {
                bestPriority = mEntries[i].uiPriority;
                best = mEntries[i].uiHandle;
            }
        }
        return best;
    }
    // Copies the top entry's data into `out`; an empty stack leaves `out` as it was (callers
    // pre-fill it with their default record). False when empty.
    bool GetHighestPriorityElement(T& out) const {
        const Entry* top = Find(GetHighestPriorityHandle());
        if (top == nullptr) return false;
        out = top->value;
        return true;
    }
    // Copies the data (and the priority, when asked) of the entry with that handle; nothing is
    // written when no entry has it. False then.
    bool GetElementFromHandle(uint32_t handle, T& out, uint32_t* outPriority = nullptr) const {
        const Entry* entry = Find(handle);
        if (entry == nullptr) return false;
        out = entry->value;
        if (outPriority != nullptr) *outPriority = entry->uiPriority;
        return true;
    }
    // The entry with that handle, or null.
    const Entry* Find(uint32_t handle) const {
        if (handle == kPriorityHelperNone) return nullptr;
        for (uint32_t i = 0; i < muiCount; ++i) {
            if (mEntries[i].uiHandle == handle) return &mEntries[i];
        }
        return nullptr;
    }
    // The top entry, or null when empty.
    const Entry* Top() const { return Find(GetHighestPriorityHandle()); }
    uint32_t GetCount() const { return muiCount; }
    // Forgets every entry (the handle counter goes on).
    void Clear() { muiCount = 0; }
    const Entry& GetEntry(uint32_t index) const { return mEntries[index]; }
    static constexpr uint32_t kCapacity = N;

private:
    // The next instance's counter (handle base / 100,000) of this instantiation.
    static inline uint32_t smuiPriorityHelperCount = 1;

    uint32_t muiCount;
    uint32_t muiNextHandle;
    Entry mEntries[N];
};
