// GOHeldObjList: a frame's list of objects held for a deferred update (the instance and static
// updates of 3D objects), bounded at 4,096 entries.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObj.h"
#include "Platform/Os/Log.h"

// Holding sets kGOFlag_Held (the object cannot be deleted until the list is run); running the
// list clears it. Main thread.
class GOHeldObjList {
public:
    static constexpr uint32_t kCapacity = 4096;

    GOHeldObjList() = default;
    GOHeldObjList(const GOHeldObjList&) = delete;
    GOHeldObjList& operator=(const GOHeldObjList&) = delete;

    // Appends and holds the object; false (object not held, not listed, logged) when the list
    // is full.
    bool Hold(GOGameObj* obj) {
        if (muiCount >= kCapacity) {
            VK_LOG("gameobj", "held-object list full: object 0x%08X not listed this frame",
                   obj->GetConstructorIdentifier());
            return false;
        }
        obj->AddFlags(kGOFlag_Held);
        maObjects[muiCount++] = obj;
        return true;
    }

    // Calls fn(obj) for every entry in order, clears its held flag, and empties the list.
    template <class Fn>
    void Run(Fn fn) {
        for (uint32_t i = 0; i < muiCount; ++i) {
            fn(maObjects[i]);
            maObjects[i]->RemoveFlags(kGOFlag_Held);
        }
        muiCount = 0;
    }

    uint32_t GetCount() const { return muiCount; }

private:
    GOGameObj* maObjects[kCapacity];
    uint32_t muiCount = 0;
};
