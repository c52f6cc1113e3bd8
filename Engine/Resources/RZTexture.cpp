// Texture resources: header, streamed pixel data, quality switching and replacement.
#include "Engine/Resources/RZTexture.h"

#include <new>

#include "Engine/Graphics/3ds/GRMainCamera.h"
#include "Engine/Graphics/GRTextureImp.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Engine/Resources/RZRef.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Engine/Streaming/STIOStream.h"
#include "Platform/Os/Log.h"

// Keeps up to two texture objects per resource, one with full and one with reduced pixel data, and
// decides which one is drawn. Load reads the header into the loading texture, LoadDiscardableData
// fills that object and files it in the full or reduced slot, and GetTexture hands out the one in
// use. A quality change takes two refreshes: a bit is set in muiRefresh and the resource queued,
// then RefreshFrom publishes the other object and queues a later pass that frees the old one. The
// loading pointer usually shares its object with a slot, which is why Destroy can spare one.
BU_POOLED_CLASS_DEFINE(RZTexture, 16);

namespace {
// Load flags of the first 16 owner packages (0 for a package that is not there).
uint32_t OwnerFlags(RZTexture& t, uint32_t* flags) {
    uint32_t n = 0;
    // Owners past the sixteenth have no say: a texture with 20 owners is judged by the first 16 in
    // the list.
    for (RZRef* r = t.GetFirstPackageRef(); r && n < RZTexture::kMaxOwnersExamined; r = r->pNext) {
        PKPackage* p = gpPackageMgrPtr ? gpPackageMgrPtr->GetPackage(r->uiPackage) : nullptr;
        // A package that cannot be found still takes an entry of 0. That has neither quality flag,
        // so WantsReducedQuality answers false and the full data is loaded.
        flags[n++] = p ? p->GetLoadFlags() : 0;
    }
    return n;
}

// Texture cameras' view of texture resources. The handle may name any resource: only a texture
// is handed out (the cast below depends on it), and only once loaded.
void* AcquireForCamera(unsigned handle) {
    RZResource* r = gpResourceMgrPtr ? gpResourceMgrPtr->GetResourceByHandle(handle) : nullptr;
    if (!r) return nullptr;
    if (r->GetType() != kRes_Texture || !r->IsResLoaded(false)) {
        VK_LOG("texture", "texture camera: resource handle %08X is not a loaded texture", handle);
        // A refused resource gives back its lookup reference here; an accepted one keeps it until
        // ReleaseForCamera.
        r->Release();
        return nullptr;
    }
    // The cast must come before the conversion to void*, because the other two hooks cast the
    // void* straight back to RZTexture*.
    return static_cast<RZTexture*>(r);
}
// This is the ordinary GetTexture path, so being drawn through a texture camera can also trigger
// the quality upgrade.
GRTexture* CameraTexture(void* resource) { return static_cast<RZTexture*>(resource)->GetTexture(false); }
void ReleaseForCamera(void* resource) { static_cast<RZTexture*>(resource)->Release(); }
}  // namespace

void RZTexture::InstallCameraHooks() {
    GRCameraFactory::spfnResolveTexture = AcquireForCamera;
    GRCameraFactory::spfnGetTexture = CameraTexture;
    GRCameraFactory::spfnReleaseTexture = ReleaseForCamera;
}

RZTexture::RZTexture(uint32_t crc) : RZResourceDiscardable(kRes_Texture, crc) { sDeleteDelay = 3; }

RZTexture::~RZTexture() {
    TextureReplace(nullptr);
    Unload();
}

void RZTexture::StaticInit() {
    // The slot count doubles as the mark that the pool exists, which makes repeated calls
    // harmless; the factory calls this before each texture it makes.
    if (sPool.GetTotalSlots() == 0) sPool.StaticInit(256, 128);
}

bool RZTexture::Load(LDChunk& chunk, BUStream& stream) {
    GRTextureImp* t = GetLoadingTexture();
    if (!t) {
        t = new (std::nothrow) GRTextureImp();
        if (!t) {
            VK_LOG("texture", "%08X: no memory for the texture object", GetCRC());
            return false;
        }
        // Stored before the header is read, so the object survives a failed Load and is reused by
        // the next one or freed by Unload.
        mpLoadingTexture.store(t, std::memory_order_release);
    }
    if (chunk.IsClosed()) return false;
    const bool renderTarget = t->PreLoad(chunk, stream);
    const CMTextureHeader3DS& h = t->GetHeader();
    VK_LOG("texture", "%08X: header %ux%u format %u levels %u%s", GetCRC(), h.uiWidth, h.uiHeight, h.uiFormat,
           h.uiLevels, t->HasLowQuality() ? ", with a reduced-quality part" : "");
    // PreLoad answers with the render-target flag (format 0); a header it could not read is
    // left all zero with the flag clear.
    return renderTarget || h.uiFormat != 0;
}

void RZTexture::Destroy(std::atomic<GRTextureImp*>& slot, GRTextureImp* keep) {
    // The slot is emptied even when its object is spared, so after the call only the holder of
    // keep still refers to that object.
    GRTextureImp* t = slot.exchange(nullptr, std::memory_order_acq_rel);
    if (t && t != keep) delete t;
}

void RZTexture::Unload() {
    // The loading pointer is taken out first because a slot may hold the same object. If reduced
    // and loading are equal, Destroy empties the slot without deleting and the last line frees the
    // object once.
    GRTextureImp* loading = mpLoadingTexture.exchange(nullptr, std::memory_order_acq_rel);
    Destroy(mpFullTexture, loading);
    Destroy(mpReducedTexture, loading);
    delete loading;
}

bool RZTexture::IsSpecificSubResourcesLoaded(bool deep) {
    if (mpReplacement) return mpReplacement->IsResLoaded(deep);
    return RZResourceDiscardable::IsSpecificSubResourcesLoaded(deep);
}

bool RZTexture::ShouldUpgradeQuality() const {
    uint32_t flags[kMaxOwnersExamined];
    const uint32_t n = OwnerFlags(const_cast<RZTexture&>(*this), flags);
    for (uint32_t i = 0; i < n; ++i) {
        if (flags[i] & kPackage_ReducedThenUpgrade) return true;
    }
    return false;
}

// A single owner with neither flag is enough for full data: owners with flags 4 and 8 give true,
// owners with 4 and 0 give false.
bool RZTexture::WantsReducedQuality() const {
    uint32_t flags[kMaxOwnersExamined];
    const uint32_t n = OwnerFlags(const_cast<RZTexture&>(*this), flags);
    for (uint32_t i = 0; i < n; ++i) {
        if (!(flags[i] & (kPackage_ReducedThenUpgrade | kPackage_ReducedOnly))) return false;
    }
    return true;
}

bool RZTexture::LoadDiscardableData(LDChunk& chunk, BUStream& stream, uint32_t offset) {
    LDChunk sub;
    GRTextureImp* t = GetLoadingTexture();
    if (!t || !chunk.ReadSub(sub, stream)) {
        VK_LOG("texture", "%08X: no pixel data sub-chunk", GetCRC());
        // The pending mark is cleared on this exit as well as at the end, so a failed load does
        // not leave the resource marked as waiting.
        ClearFlags(kFlag_TypePending);
        return false;
    }
    const bool reduced = WantsReducedQuality();
    const bool ok = t->Load(sub, stream, offset, reduced);
    // Reduced quality is only a preference: a texture without a low-quality part goes to the full
    // slot below even when it was asked for.
    if (reduced && t->HasLowQuality()) {
        // A reload replaces both qualities: the other object (if another) is stale.
        Destroy(mpFullTexture, t);
        mpReducedTexture.store(t, std::memory_order_release);
        mbUpgradeRequested.store(0, std::memory_order_release);
        mbFullInUse.store(0, std::memory_order_release);
    } else {
        Destroy(mpReducedTexture, t);
        mpFullTexture.store(t, std::memory_order_release);
        mbUpgradeRequested.store(1, std::memory_order_release);
        mbFullInUse.store(1, std::memory_order_release);
    }
    VK_LOG("texture", "%08X: %u bytes loaded at %s quality", GetCRC(), t->GetLoadedSize(),
           IsFullQualityInUse() ? "full" : "reduced");
    ClearFlags(kFlag_TypePending);
    return ok;
}

void RZTexture::UnloadDiscardableData() {
    // Only the pixel data goes. The object stays in its slot, and LoadDiscardableData finds it
    // again through the loading pointer.
    if (GRTextureImp* t = GetLoadingTexture()) t->Unload();
    VK_LOG("texture", "%08X: pixel data unloaded", GetCRC());
}

void RZTexture::Queue(uint32_t frame) {
    // Callers set their bit in muiRefresh before coming here, since RefreshFrom does nothing when
    // it runs and finds no bit.
    muiQueuedFrame.store(frame, std::memory_order_release);
    if (gpResourceMgrPtr) gpResourceMgrPtr->AddResToRefresh(this, kResPriority_High, frame);
}

GRTexture* RZTexture::GetTexture(bool) {
    // A replacement or an override returns before the upgrade check, so this texture asks for no
    // full data of its own while one is set.
    if (mpReplacement) return mpReplacement->GetTexture(false);
    if (GRTexture* o = mpOverride.load(std::memory_order_acquire)) return o;
    if (IsFullQualityInUse()) return GetFullTexture();
    GRTextureImp* loading = GetLoadingTexture();
    // The requested mark makes this happen once rather than on each draw. It is cleared by a
    // failed upgrade or a return to reduced quality, after which the next use may ask again.
    if (loading && loading->HasLowQuality() && !IsUpgradeRequested() && ShouldUpgradeQuality()) {
        mbUpgradeRequested.store(1, std::memory_order_release);
        // An atomic OR is needed because the loader thread clears other bits of the same word.
        muiRefresh.fetch_or(kRefresh_Full, std::memory_order_acq_rel);
        VK_LOG("texture", "%08X: first use at reduced quality, upgrade requested at frame %u", GetCRC(),
               RZResourceMgrBC::GetEngineFrame());
        Queue(RZResourceMgrBC::GetEngineFrame());
    }
    return GetReducedTexture();
}

void RZTexture::RequestReducedQuality() {
    GRTextureImp* loading = GetLoadingTexture();
    if (!loading || !loading->HasLowQuality() || !IsFullQualityInUse()) return;
    muiRefresh.fetch_or(kRefresh_Reduced, std::memory_order_acq_rel);
    VK_LOG("texture", "%08X: reduced quality requested at frame %u", GetCRC(), RZResourceMgrBC::GetEngineFrame());
    Queue(RZResourceMgrBC::GetEngineFrame());
}

GRTextureImp* RZTexture::LoadOtherQuality(GRTextureImp* from, BUStream& stream, uint32_t offset, bool full) {
    if (!from) return nullptr;
    GRTextureImp* t = new (std::nothrow) GRTextureImp();
    if (!t) return nullptr;
    // The other quality goes into a separate object because the renderer may still be drawing with
    // the one it is copied from.
    t->CopyFrom(*from);
    const bool ok = full ? t->LoadHiTexture(stream, offset, from) : t->LoadLowTexture(stream, offset, from);
    if (!ok) {
        // The copy holds no data of its own (the load cleared the shared pointer).
        t->SetTextureData(nullptr);
        delete t;
        return nullptr;
    }
    return t;
}

void RZTexture::RefreshData(STIOStream& stream, uint32_t offset) { RefreshFrom(stream, offset); }

// One call carries out one branch, in the order full, reduced, drop reduced, drop full; what
// remains set waits for a later call.
void RZTexture::RefreshFrom(BUStream& stream, uint32_t offset) {
    const uint32_t req = GetRefreshRequests();
    const uint32_t frame = RZResourceMgrBC::GetEngineFrame();
    if (req & kRefresh_Full) {
        // An upgrade also calls off a pending drop of the full object, which is about to be used
        // again: requests of 0xA become 0, and then 0x4 once the upgrade is done.
        muiRefresh.fetch_and(~(kRefresh_Full | kRefresh_DropFull), std::memory_order_acq_rel);
        GRTextureImp* full = GetFullTexture();
        // A full object still waiting to be dropped after a recent downgrade is taken back without
        // reading the stream.
        if (!full || !full->GetData() || full == GetReducedTexture()) {
            full = LoadOtherQuality(GetReducedTexture(), stream, offset, true);
            if (!full) {
                // Keep drawing with the reduced texture; a later use asks again.
                VK_LOG("texture", "%08X: full quality could not be loaded, reduced kept", GetCRC());
                mbUpgradeRequested.store(0, std::memory_order_release);
                return;
            }
            mpFullTexture.store(full, std::memory_order_release);
        }
        muiRefresh.fetch_or(kRefresh_DropReduced, std::memory_order_acq_rel);
        mpLoadingTexture.store(full, std::memory_order_release);
        mbUpgradeRequested.store(1, std::memory_order_release);
        // Stored after the full pointer, because GetTexture tests this byte first and then returns
        // whatever that pointer holds.
        mbFullInUse.store(1, std::memory_order_release);
        VK_LOG("texture", "%08X: full quality in use at frame %u (%u bytes); reduced copy freed at frame %u",
               GetCRC(), frame, full->GetLoadedSize(), frame + kDropDelayFrames);
        // An upgrade at frame 100 queues the freeing of the reduced object for frame 103, so
        // frames already being drawn with it can finish.
        Queue(frame + kDropDelayFrames);
    } else if (req & kRefresh_Reduced) {
        muiRefresh.fetch_and(~(kRefresh_Reduced | kRefresh_DropReduced), std::memory_order_acq_rel);
        GRTextureImp* reduced = GetReducedTexture();
        if (!reduced || !reduced->GetData() || reduced == GetFullTexture()) {
            reduced = LoadOtherQuality(GetFullTexture(), stream, offset, false);
            // Nothing has to be undone here: the in-use byte still says full, so GetTexture is
            // unaffected and RequestReducedQuality can ask again.
            if (!reduced) {
                VK_LOG("texture", "%08X: reduced quality could not be loaded, full kept", GetCRC());
                return;
            }
            mpReducedTexture.store(reduced, std::memory_order_release);
        }
        muiRefresh.fetch_or(kRefresh_DropFull, std::memory_order_acq_rel);
        mpLoadingTexture.store(reduced, std::memory_order_release);
        // Clearing this lets the next GetTexture ask for the upgrade again when an owner package
        // has flag 4.
        mbUpgradeRequested.store(0, std::memory_order_release);
        mbFullInUse.store(0, std::memory_order_release);
        VK_LOG("texture", "%08X: reduced quality in use at frame %u", GetCRC(), frame);
        Queue(frame + kDropDelayFrames);
    } else if (req & kRefresh_DropReduced) {
        muiRefresh.fetch_and(~kRefresh_DropReduced, std::memory_order_acq_rel);
        Destroy(mpReducedTexture, GetLoadingTexture());
        VK_LOG("texture", "%08X: reduced copy freed at frame %u", GetCRC(), frame);
    } else if (req & kRefresh_DropFull) {
        muiRefresh.fetch_and(~kRefresh_DropFull, std::memory_order_acq_rel);
        Destroy(mpFullTexture, GetLoadingTexture());
        VK_LOG("texture", "%08X: full copy freed at frame %u", GetCRC(), frame);
    }
}

// GetTexture and the loaded check answer for the replacement from here on. This texture's own
// objects stay as they are, so passing null brings them back without a load.
void RZTexture::TextureReplace(RZTexture* other) {
    if (mpReplacement) mpReplacement->Release();
    mpReplacement = nullptr;
    if (other) {
        other->Get();
        mpReplacement = other;
    }
}
