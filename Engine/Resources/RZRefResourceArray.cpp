// Reference arrays: reading, resolving, and the load/unload requests that walk them.
#include "Engine/Resources/RZRefResourceArray.h"

#include <cstring>
#include <new>

#include "BaseUtils/Stream/BUStream.h"
#include "BaseUtils/BUCriticalSection.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Resources/RZLE.h"
#include "Engine/Resources/RZResource.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Platform/Os/Log.h"

uint32_t RZRefResourceArray::suiStackDepth = 0;
uint32_t RZRefResourceArray::suiIsResLoadedRequestId = 0;

namespace {
// A reference list may not hold more records than a 16-bit count can number.
constexpr uint32_t kMaxRefs = 0xFFFF;
}

RZRefResource RZRefResource::ForResource(RZResource* resource) {
    RZRefResource r;
    r.uiType = uint16_t(resource->GetType());
    r.uiFlags = kFlag_Resolved;
    r.uiCRC = resource->GetCRC();
    r.pTarget = resource;
    return r;
}

RZRefResourceArray* RZRefResource::GetTargetArray() const {
    RZResource* res = GetResource();
    return res ? &res->GetRefArray() : nullptr;
}

BUCriticalSection& RZRefResourceArray::StackCS() {
    static BUCriticalSection cs;
    return cs;
}

BUCriticalSection& RZRefResourceArray::LoadedCS() {
    static BUCriticalSection cs;
    return cs;
}

RZRefResourceArray::RZRefResourceArray()
    : pRefs(mInline), uiCount(0), iStackIndex(-1), iLoadRequests(0), uiLastCheckId(0xFFFFFFFFu) {}

RZRefResourceArray::~RZRefResourceArray() { FreeStorage(); }

void RZRefResourceArray::FreeStorage() {
    if (pRefs != mInline) delete[] pRefs;
    pRefs = mInline;
    uiCount = 0;
}

bool RZRefResourceArray::Load(LDChunk& chunk, BUStream& stream, uint32_t ownerType, uint32_t ownerCrc) {
    FreeStorage();
    const uint32_t n = chunk.GetSize() / 8;
    if (n > kMaxRefs) return false;
    RZRefResource* refs = mInline;
    if (n > kInline) {
        refs = new (std::nothrow) RZRefResource[n];
        if (!refs) return false;
    }
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t b[8];
        if (stream.Read(b, 8) != 8 || stream.Fail()) {
            if (refs != mInline) delete[] refs;
            return false;
        }
        RZRefResource& r = refs[i];
        r = RZRefResource();
        r.uiType = uint16_t(RZReadLE32(b));
        r.uiCRC = RZReadLE32(b + 4);
        if (r.uiType == ownerType && r.uiCRC == ownerCrc) r.uiCRC = 0xFFFFFFFFu;
    }
    pRefs = refs;
    uiCount = uint16_t(n);
    return true;
}

void RZRefResourceArray::ResolveCRC() {
    for (uint32_t i = 0; i < uiCount; ++i) {
        RZRefResource& r = pRefs[i];
        r.uiFlags |= RZRefResource::kFlag_Resolved;
        r.pTarget = nullptr;
        if (r.uiCRC == 0xFFFFFFFFu || r.IsObjectRef()) continue;
        r.pTarget = gpResourceMgrPtr->GetResourceByCRC(r.uiType, r.uiCRC, false);
    }
}

void RZRefResourceArray::UnresolveCRC() {
    for (uint32_t i = 0; i < uiCount; ++i) {
        RZRefResource& r = pRefs[i];
        if (r.pTarget && (r.uiFlags & RZRefResource::kFlag_Resolved)) {
            if (RZResource* res = r.GetResource()) res->Release();
        }
        r.pTarget = nullptr;
        r.uiFlags &= uint16_t(~RZRefResource::kFlag_Resolved);
    }
}

bool RZRefResourceArray::StackPush(RZRefResourceArray* array) {
    StackCS().Enter();
    if (array->iStackIndex >= 0 || suiStackDepth >= kMaxStackDepth) {
        if (suiStackDepth >= kMaxStackDepth) VK_LOG("resource", "reference walk deeper than %u arrays: cut", kMaxStackDepth);
        StackCS().Leave();
        return false;
    }
    array->iStackIndex = int8_t(suiStackDepth++);
    return true;
}

void RZRefResourceArray::StackPop() {
    --suiStackDepth;
    StackCS().Leave();
}

bool RZRefResourceArray::RequestLoadImmediate(RZRefResource& r, RZResDiscardablePriority_e priority) {
    RZRefResourceArray* a = r.GetTargetArray();
    if (!a || !StackPush(a)) return false;
    const int16_t count = int16_t(a->iLoadRequests.fetch_add(1, std::memory_order_acq_rel) + 1);
    r.uiFlags |= RZRefResource::kFlag_LoadRequested;
    bool first = false;
    if (count == 1) {
        first = true;
        RZResource* res = r.GetResource();
        const bool recursive = (res->GetFlags() & RZResource::kFlag_RecursiveLoad) != 0;
        gpResourceMgrPtr->LoadDiscardableData(res, priority);
        if (recursive) {
            res->RequestSpecificSubResourcesLoad(priority);
            for (uint32_t i = 0; i < a->uiCount; ++i) {
                if (a->pRefs[i].pTarget) RequestLoadImmediate(a->pRefs[i], priority);
            }
        }
        r.uiFlags |= RZRefResource::kFlag_Loaded;
    }
    a->iStackIndex = -1;
    StackPop();
    return first;
}

void RZRefResourceArray::RequestUnloadImmediate(RZRefResource& r) {
    RZRefResourceArray* a = r.GetTargetArray();
    if (!a || !StackPush(a)) return;
    const int16_t count = int16_t(a->iLoadRequests.fetch_sub(1, std::memory_order_acq_rel) - 1);
    if (count <= 0) {
        RZResource* res = r.GetResource();
        if (res->GetFlags() & RZResource::kFlag_RecursiveLoad) {
            for (uint32_t i = 0; i < a->uiCount; ++i) {
                RZRefResource& sub = a->pRefs[i];
                const bool held = (sub.uiFlags & RZRefResource::kFlag_LoadRequested) != 0;
                sub.uiFlags &= uint16_t(~0x3u);
                if (held && (sub.uiFlags & RZRefResource::kFlag_Resolved) && sub.pTarget) {
                    RequestUnloadImmediate(sub);
                }
            }
            res->RequestSpecificSubResourcesUnload();
        }
        gpResourceMgrPtr->UnloadDiscardableData(res);
    }
    a->iStackIndex = -1;
    StackPop();
}

bool RZRefResourceArray::RequestLoad(RZRefResource& r, RZResDiscardablePriority_e priority) {
    RZRefResourceArray* a = r.GetTargetArray();
    const bool none = a && a->GetLoadRequestCount() == 0;
    gpResourceMgrPtr->GetRefResRequestThread().PushRequest(r, RZRefResourceProcessRequestThread::kOp_Load, priority);
    return none;
}

void RZRefResourceArray::RequestUnload(RZRefResource& r) {
    gpResourceMgrPtr->GetRefResRequestThread().PushRequest(r, RZRefResourceProcessRequestThread::kOp_Unload,
                                                     kResPriority_Normal);
}

bool RZRefResourceArray::IsLoadedInternal(RZRefResource& r, uint32_t checkId) {
    RZRefResourceArray* a = r.GetTargetArray();
    if (!a) return true;
    if (a->uiLastCheckId == checkId) return true;
    a->uiLastCheckId = checkId;
    if (a->GetLoadRequestCount() == 0) return false;
    RZResource* res = r.GetResource();
    if (res && !res->IsSpecificSubResourcesLoaded(true)) return false;
    for (uint32_t i = 0; i < a->uiCount; ++i) {
        RZRefResource& sub = a->pRefs[i];
        RZResource* subRes = sub.GetResource();
        if (!subRes) continue;
        if (!(subRes->GetFlags() & RZResource::kFlag_Loaded)) return false;
        if (!IsLoadedInternal(sub, checkId)) return false;
    }
    return true;
}

bool RZRefResourceArray::IsSubResourcesLoaded(RZRefResource& r) {
    RZRefResourceArray* a = r.GetTargetArray();
    if (!a || a->GetLoadRequestCount() == 0) return false;
    LoadedCS().Enter();
    const uint32_t id = ++suiIsResLoadedRequestId;
    const bool ok = IsLoadedInternal(r, id);
    LoadedCS().Leave();
    return ok;
}
