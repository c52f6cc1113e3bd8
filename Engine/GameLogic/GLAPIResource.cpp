// Facade table APIResource: the entry bodies.
#include "Engine/GameLogic/GLAPIResource.h"

// Answers questions about resources by handle, mostly through ResDo, which looks the resource up,
// runs a small function on it and drops the reference again. A handle that names nothing, or a
// null manager, gives the entry's neutral answer instead of an error. Loading and unloading
// discardable data bypass ResDo and pass the handle straight to the manager. Pointers and handles
// returned from here carry no reference of their own, so something else must keep the resource
// alive while they are used.
#define VK_API_SERVICE Resource
#include "Engine/GameLogic/GLAPITableImpl.h"

#include <cstring>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIResolve.h"
#include "Engine/GameLogic/GLParamBlock.h"
#include "Engine/Hud/HUDMgr.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Engine/Resources/RZBinaryData.h"
#include "Engine/Resources/RZResourceMgr.h"

namespace {

constexpr uint32_t kResFlag_RecursiveDiscardable = 0x100;

// Runs fn on the resource of a handle with a reference held; `none` when it names nothing.
template <class R, class Fn>
R ResDo(ResourceHandle h, R none, Fn fn) {
    // The lookup hands over a reference, which is why each path with a resource must reach the
    // Release below. R cannot be void, as the result is stored until after that Release.
    RZResource* r = gpResourceMgrPtr != nullptr ? gpResourceMgrPtr->GetResourceByHandle(h) : nullptr;
    if (r == nullptr) return none;
    R result = fn(*r);
    r->Release();
    return result;
}

// The parameter block of a resource when it has one with data.
GLParamBlock* BlockOf(RZResource& r) {
    // A block without data counts as no block, so callers can read GetData() without a null check
    // of their own.
    return r.pParamBlock != nullptr && r.pParamBlock->GetData() != nullptr ? r.pParamBlock : nullptr;
}

}  // namespace

void* GLAPIResource::GetBinaryData(ResourceHandle r, unsigned* size) {
    return ResDo(r, static_cast<void*>(nullptr), [size](RZResource& res) -> void* {
        // The type test must come before the cast. On failure *size is left as it was, so the
        // caller should test the pointer first.
        if (res.GetType() != kRes_BinaryData) return nullptr;
        RZBinaryData& b = static_cast<RZBinaryData&>(res);
        if (size != nullptr) *size = b.GetSize();
        return const_cast<uint8_t*>(b.GetData());
    });
}

void GLAPIResource::LoadDiscardableData(ResourceHandle r) {
    if (r == 0xFFFFFFFFu || gpResourceMgrPtr == nullptr) return;
    gpResourceMgrPtr->AcquireDiscardableData(r, true, RZResDiscardablePriority_e(1));
}

void GLAPIResource::UnloadDiscardableData(ResourceHandle r) {
    if (r == 0xFFFFFFFFu || gpResourceMgrPtr == nullptr) return;
    gpResourceMgrPtr->ReleaseDiscardableData(r, true);
}

bool GLAPIResource::IsDiscardableDataLoaded(ResourceHandle r) {
    return ResDo(r, false, [](RZResource& res) { return res.IsResLoaded(true); });
}

void GLAPIResource::DisableLoadRecursiveDiscardableData(ResourceHandle r) {
    // The zeros are dummies, there because ResDo needs a value to return.
    ResDo(r, 0, [](RZResource& res) {
        res.ClearFlags(kResFlag_RecursiveDiscardable);
        return 0;
    });
}

ResourceHandle GLAPIResource::FindResourceFromCRC(uint32_t type, uint32_t crc) {
    if (crc == 0 || crc == 0xFFFFFFFFu) return 0xFFFFFFFFu;
    // Types below kRes_Count are real resource types; the switch serves the lookup types above
    // them. It sees zones only while kRes_Count is at most 129.
    if (type < kRes_Count) {
        RZResource* r = gpResourceMgrPtr != nullptr ? gpResourceMgrPtr->GetResourceByCRC(type, crc, true) : nullptr;
        if (r == nullptr) return 0xFFFFFFFFu;
        const ResourceHandle h = r->GetHandle();
        r->Release();
        return h;
    }
    switch (type) {
        // The result here is a game object handle, which the resource entries of this table cannot
        // take.
        case kGLAPIFind_Zone: return GLAPIGameObj::FindGameObjFromCRC(kGOType_Zone, crc);
        case kGLAPIFind_String: return gpHUDMgrPtr != nullptr ? gpHUDMgrPtr->FindStringHandle(crc) : 0xFFFFFFFFu;
        case kGLAPIFind_Environment:
            return gpPackageMgrPtr != nullptr ? gpPackageMgrPtr->FindEnvironmentHandle(crc) : 0xFFFFFFFFu;
        default: return 0xFFFFFFFFu;
    }
}

uint32_t GLAPIResource::GetResourceCRC(ResourceHandle r) {
    // The failure value is one that FindResourceFromCRC refuses, so feeding it back finds nothing.
    return ResDo(r, 0xFFFFFFFFu, [](RZResource& res) { return res.GetCRC(); });
}

GLParamBlock* GLAPIResource::GetParamBlock_Deprecated(ResourceHandle r, unsigned* firstWord) {
    GLParamBlock* block = GetParamBlock(r);
    if (firstWord != nullptr) {
        uint32_t word = 0;
        // A block shorter than 4 bytes leaves the word at 0: a 3-byte block is still returned,
        // with *firstWord 0. Only the returned pointer tells whether there is a block.
        if (block != nullptr && block->GetSize() >= 4) std::memcpy(&word, block->GetData(), 4);
        *firstWord = word;
    }
    return block;
}

void GLAPIResource::SetLogicResourceMgr(GameObjHandle h, GetObjParams* p) {
    if (gpResourceMgrPtr == nullptr) return;
    // Only the first match is registered; with no match the earlier registration stays.
    GOGameObj* o = GLAPINext<GOGameObj>(h, p, nullptr);
    if (o != nullptr) gpResourceMgrPtr->SetNotificationObject(o->GetHandle());
}

bool GLAPIResource::IsAvailable(ResourceHandle r) {
    // True means the handle resolves, whatever the state of its discardable data.
    return ResDo(r, false, [](RZResource&) { return true; });
}

uint16_t GLAPIResource::GetResourceType(ResourceHandle r) {
    return ResDo(r, uint16_t(0), [](RZResource& res) { return uint16_t(res.GetType()); });
}

GLParamBlock* GLAPIResource::GetParamBlock(ResourceHandle r) {
    return ResDo(r, static_cast<GLParamBlock*>(nullptr), [](RZResource& res) { return BlockOf(res); });
}
