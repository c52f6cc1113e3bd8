// GOGameObj: the referenced-resource array of an object and the streamed-data requests made
// through it.
#include "Engine/GameObj/GOGameObj.h"

#include <new>

#include "Engine/GameObj/GOGameObjMgr.h"
#include "Engine/Resources/RZRefResourceArray.h"
#include "Platform/Os/Log.h"

// Manages an object's counted reference to its resource array and the requests that bring streamed
// data in and out. Requests come in two kinds: one by flag, held at most once, and any number by
// count; each load should be matched by an unload of the same kind. The flag and the count are
// atomic, and both are updated even when the object has no array. ReleaseRefResources settles
// whatever is outstanding before it drops the array, so it must run while the array pointer is
// still set.
bool GOGameObj::LoadRefResourceArray(LDChunk& chunk, BUStream& stream) {
    if (mpRefResources) mpRefResources->ReleaseRef();
    mpRefResources = new (std::nothrow) RZRefResourceArrayRef;
    if (!mpRefResources) return false;
    GetHandle();
    if (!mpRefResources->GetArray().Load(chunk, stream, RZRefResource::kType_Object, muiConstructorId)) {
        VK_LOG("gameobj", "object 0x%08X: bad referenced-resource list", muiConstructorId);
        // A list that failed to load is dropped, so the other methods see an object without
        // resources, not a half-read array.
        mpRefResources->ReleaseRef();
        mpRefResources = nullptr;
        return false;
    }
    return true;
}

void GOGameObj::ResolveCRC() {
    if (mpRefResources) mpRefResources->GetArray().ResolveCRC();
}

void GOGameObj::LoadUsedResourcesDiscardableData(bool byFlag, int priority, bool queued) {
    if (byFlag) {
        // One request by flag at most: a second would never be given back.
        if (muiFlags.fetch_or(kGOFlag_DiscardableByFlag, std::memory_order_acq_rel) & kGOFlag_DiscardableByFlag) return;
    } else {
        miDiscardableLoadCount.fetch_add(1, std::memory_order_acq_rel);
    }
    if (!mpRefResources) return;
    RZRefResource r = RZRefResource::ForObjectArray(mpRefResources);
    const auto p = RZResDiscardablePriority_e(priority);
    if (queued) RZRefResourceArray::RequestLoad(r, p);
    else RZRefResourceArray::RequestLoadImmediate(r, p);
}

// By flag, fetch_and returns the old bits, so only the caller that really cleared the flag sends
// the unload; a repeat call does nothing. By count there is no such guard, and the count can go
// below zero.
void GOGameObj::UnloadUsedResourcesDiscardableData(bool byFlag) {
    if (byFlag) {
        if (!(muiFlags.fetch_and(~uint32_t(kGOFlag_DiscardableByFlag), std::memory_order_acq_rel) &
              kGOFlag_DiscardableByFlag)) {
            return;
        }
    } else {
        miDiscardableLoadCount.fetch_sub(1, std::memory_order_acq_rel);
    }
    if (!mpRefResources) return;
    RZRefResource r = RZRefResource::ForObjectArray(mpRefResources);
    RZRefResourceArray::RequestUnload(r);
}

bool GOGameObj::IsUsedResourcesDiscardableDataLoaded() {
    // Without an array there is nothing to wait for, so the answer is true.
    if (!mpRefResources) return true;
    RZRefResource r = RZRefResource::ForObjectArray(mpRefResources);
    return RZRefResourceArray::IsSubResourcesLoaded(r);
}

void GOGameObj::ReleaseRefResources() {
    UnloadUsedResourcesDiscardableData(true);
    // The loop runs on a copy of the count, while each call lowers the real one: a count of 2
    // sends two unloads and ends at 0.
    for (int32_t n = miDiscardableLoadCount.load(std::memory_order_acquire); n > 0; --n) {
        UnloadUsedResourcesDiscardableData(false);
    }
    // More unloads than loads leave a negative count; at -1, one queued load brings it back to 0.
    for (int32_t n = miDiscardableLoadCount.load(std::memory_order_acquire); n < 0; ++n) {
        LoadUsedResourcesDiscardableData(false, 1, true);
    }
    // Queued requests hold their own count on the array, so it outlives this object until
    // they have run.
    if (mpRefResources) mpRefResources->ReleaseRef();
    mpRefResources = nullptr;
}

RZRefResourceArrayRef* GOGameObj::FindRefArrayByCRC(uint32_t crc) {
    if (!gpGameObjMgrPtr) return nullptr;
    const GameObjHandle h = gpGameObjMgrPtr->FindGameObjFromCRC(kGOType_Any, crc, true);
    GOGameObj* obj = GOGameObjMgrBC::GetObj(h, nullptr, nullptr, kGOType_Any);
    if (!obj || !obj->mpRefResources) return nullptr;
    // The caller receives its own reference and has to give it back.
    obj->mpRefResources->AddLifetimeRef();
    return obj->mpRefResources;
}
