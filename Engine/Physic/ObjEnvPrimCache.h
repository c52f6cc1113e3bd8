// ObjEnvPrimCache: the set of objects whose environment primitives near them are cached for
// their sphere tests (the sphere-on-wall cache). This stand-in keeps the registrations and
// their two parameter words; the cached primitives come with the collision engine.
#pragma once

#include <cstdint>

#include "BaseUtils/Containers/BUArray.h"

class GOGameObj;

// Main thread.
class ObjEnvPrimCache {
public:
    struct Entry {
        GOGameObj* pObject;
        uint32_t uiWord0;
        uint32_t uiWord1;
    };

    ObjEnvPrimCache();
    ObjEnvPrimCache(const ObjEnvPrimCache&) = delete;
    ObjEnvPrimCache& operator=(const ObjEnvPrimCache&) = delete;

    // Registers the object with its two parameter words (replacing those of an existing
    // registration). False when no memory is left.
    bool Register(GOGameObj* obj, uint32_t word0, uint32_t word1);
    // Removes the object's registration; nothing when it has none.
    void Unregister(GOGameObj* obj);
    // The object's registration, or null.
    const Entry* Find(const GOGameObj* obj) const;
    uint32_t GetCount() const { return mEntries.GetCount(); }

private:
    BUArray<Entry> mEntries;
};

// The sphere-on-wall cache of the auto-deactivation pass (static storage; never null).
extern ObjEnvPrimCache* gpSphereOnWallObjs;
