// GOAutoDeactivationMgr: switches listed objects off when a reference object (normally the
// camera or the hero) moves farther away than their deactivation distance, and on again when
// it comes back; separately marks their physics bodies as far at their physics distance.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUVector3.h"
#include "Engine/GameObj/GOGameObjHandle.h"

class GOGameObj;

// One instance, made by the game object manager's constructor. Main thread.
class GOAutoDeactivationMgr {
public:
    static constexpr uint32_t kMinCapacity = 500;
    static constexpr uint32_t kGrowthStep = 32;
    // An object leaves at more than its distance + this margin and comes back at its distance.
    static constexpr float kHysteresis = 5.0f;

    // No reference, an empty array with room for 500 objects.
    GOAutoDeactivationMgr();
    ~GOAutoDeactivationMgr();
    GOAutoDeactivationMgr(const GOAutoDeactivationMgr&) = delete;
    GOAutoDeactivationMgr& operator=(const GOAutoDeactivationMgr&) = delete;

    // The reference becomes the object's handle and its current world position the stored
    // reference position. Null removes the reference.
    void SetReferenceGameObject(GOGameObj* obj);
    // Updates then switch nothing.
    void RemoveReferenceGameObject();
    GameObjHandle GetReference() const { return mhReference; }
    const BUVector3& GetReferencePosition() const { return mvReferencePos; }

    // Adds the object with remaining distance 0 (or restarts its test when it is already
    // listed), growing the array by the growth step when full. False (logged) when the array
    // cannot grow.
    bool AddDeactivableGameObject(GOGameObj* obj);
    // Restarts the object's test when it is listed.
    void ResetDeactivableGameObject(GOGameObj* obj);
    // Marks the object's entry removed; it disappears at the next Update.
    void RemoveDeactivableGameObject(GOGameObj* obj);
    // The pass at the start of the object update: tests every entry against the reference,
    // switches the in-range bit with its hysteresis (messages 86 and 138), sets or clears the
    // body's far flag, drops removed entries (also without a reference) and resizes the
    // array. The time argument is not used.
    void Update(float dt);

    // True when the object has a live entry.
    bool Contains(const GOGameObj* obj) const;
    // Entries, removed ones included.
    uint32_t GetCount() const { return muiCount; }
    uint32_t GetCapacity() const { return muiCapacity; }

private:
    struct Entry {
        GOGameObj* pObject;  // null: removed
        float fRemaining;    // distance the reference may move before the next test
    };
    int32_t Find(const GOGameObj* obj) const;
    // Reallocates to the capacity, keeping the first `keep` entries. False when no memory.
    bool Reallocate(uint32_t capacity, uint32_t keep);
    // Tests one live entry against the reference at `refPos` with the distance scale.
    void TestEntry(GOGameObj* obj, const BUVector3& refPos, float scale);
    // Drops removed entries, keeping the order of the others; returns the kept count.
    uint32_t Compact();
    // The resizing rule of the end of Update for `kept` entries.
    void Resize(uint32_t kept);

    GameObjHandle mhReference;
    BUVector3 mvReferencePos;
    uint32_t muiCapacity;
    uint32_t muiCount;
    uint32_t muiGrowthStep;
    uint32_t muiMinCapacity;
    bool mbMayShrink;
    bool mbOwnsArray;
    Entry* mpEntries;
    bool mbArmed;
};
