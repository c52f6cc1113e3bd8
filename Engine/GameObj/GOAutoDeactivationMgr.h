// GOAutoDeactivationMgr: the list of objects that switch off by distance from a reference
// object. Here it keeps its list of objects; the distance tests are not part of the engine yet.
#pragma once

#include <cstdint>

#include "BaseUtils/Containers/BUArray.h"

class GOGameObj;

// One instance, made by the game object manager's constructor. Main thread.
class GOAutoDeactivationMgr {
public:
    static constexpr uint32_t kMinCapacity = 500;
    static constexpr uint32_t kGrowthStep = 32;

    // An empty list with room for 500 objects.
    GOAutoDeactivationMgr();
    GOAutoDeactivationMgr(const GOAutoDeactivationMgr&) = delete;
    GOAutoDeactivationMgr& operator=(const GOAutoDeactivationMgr&) = delete;

    // Adds the object (or restarts its test when it is already listed). False when the list
    // cannot grow.
    bool AddDeactivableGameObject(GOGameObj* obj);
    // Restarts the object's test when it is listed.
    void ResetDeactivableGameObject(GOGameObj* obj);
    // Marks the object's entry removed; it disappears at the next Update.
    void RemoveDeactivableGameObject(GOGameObj* obj);
    // The per-frame pass at the start of the object update: drops removed entries, keeping the
    // order of the others.
    void Update(float dt);

    // True when the object has a live entry.
    bool Contains(const GOGameObj* obj) const;
    // Entries, removed ones included.
    uint32_t GetCount() const { return mEntries.GetCount(); }

private:
    struct Entry {
        GOGameObj* pObject;  // null: removed
        float fRemaining;    // distance the reference may move before the next test
    };
    int32_t Find(const GOGameObj* obj) const;

    BUArray<Entry> mEntries;
};
