// Bone and morph maps of key-frame animations.
#include "Engine/Resources/RZAnimMap.h"

#include <new>

#include "Engine/Resources/RZGeometry.h"
#include "Engine/Resources/RZHAnim.h"
#include "Engine/Resources/RZHierarchy.h"
#include "Platform/Os/Log.h"

// Builds lookup tables from an animation's bones or morphs to a target's indices and caches them
// in two linked lists, one for skeletons and one for geometries. Both GetMap overloads filter out
// null arguments and empty tables, then call Make with their own list. Make searches and extends
// the list under one lock held throughout, so two threads asking for the same key get the same
// map. The target lookups run under that lock too and must not call back into this handler, as
// std::mutex is not recursive.
const RZAnimMap* RZAnimMapHandler::Make(RZAnimMap*& head, uint32_t key, uint32_t count, const RZHAnim* anim,
                                        const void* target, bool bones) {
    std::lock_guard<std::mutex> lock(mLock);
    for (RZAnimMap* m = head; m; m = m->pNext) {
        if (m->muiKey == key) return m;
    }
    if (count > 255) {
        VK_LOG("anim", "animation %08X: %s table of %u entries refused (at most 255 can be mapped)", anim->GetCRC(),
               bones ? "bone" : "morph", count);
        return nullptr;
    }
    RZAnimMap* m = new (std::nothrow) RZAnimMap;
    uint8_t* table = count ? new (std::nothrow) uint8_t[count] : nullptr;
    if (!m || (count && !table)) {
        delete m;
        delete[] table;
        return nullptr;
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t v = RZAnimMap::kNone;
        if (bones) {
            v = anim->BoneGetHierarchyIndex(static_cast<const RZHierarchy*>(target), i);
        } else {
            v = anim->MorphGetGeoIndex(static_cast<const RZGeometry*>(target), i);
        }
        // Indices 0 to 254 are kept as they are; 255 and above, such as 300, become kNone because
        // an entry is one byte.
        table[i] = v < 255 ? uint8_t(v) : RZAnimMap::kNone;
    }
    m->mpTable = table;
    m->muiCount = uint8_t(count);
    m->muiKey = key;
    // The map is linked in last, once its table is filled, so the list never holds a partial map.
    m->pNext = head;
    head = m;
    return m;
}

const RZAnimMap* RZAnimMapHandler::GetMap(const RZHAnim* anim, const RZHierarchy* skeleton) {
    if (!anim || !skeleton || anim->GetBoneTableCount() == 0) return nullptr;
    return Make(pBoneMaps, skeleton->GetCRC(), anim->GetBoneTableCount(), anim, skeleton, true);
}

const RZAnimMap* RZAnimMapHandler::GetMap(const RZHAnim* anim, const RZGeometry* geometry) {
    if (!anim || !geometry || anim->GetMorphTableCount() == 0) return nullptr;
    return Make(pMorphMaps, geometry->GetCRC(), anim->GetMorphTableCount(), anim, geometry, false);
}

// Pointers handed out by GetMap dangle after this. The heads end up null, so a second call, such
// as the destructor's, finds nothing to free.
void RZAnimMapHandler::Terminate() {
    std::lock_guard<std::mutex> lock(mLock);
    for (RZAnimMap** head : {&pBoneMaps, &pMorphMaps}) {
        while (*head) {
            RZAnimMap* next = (*head)->pNext;
            delete[] (*head)->mpTable;
            delete *head;
            *head = next;
        }
    }
}

uint32_t RZAnimMapHandler::GetBoneMapCount() const {
    std::lock_guard<std::mutex> lock(mLock);
    uint32_t n = 0;
    for (RZAnimMap* m = pBoneMaps; m; m = m->pNext) ++n;
    return n;
}

uint32_t RZAnimMapHandler::GetMorphMapCount() const {
    std::lock_guard<std::mutex> lock(mLock);
    uint32_t n = 0;
    for (RZAnimMap* m = pMorphMaps; m; m = m->pNext) ++n;
    return n;
}
