// Graphics manager registries.
#include "Engine/Graphics/GRGraphicsMgrBase.h"

#include <cstring>
#include <new>

#include "BaseUtils/Math/BUMatrix.h"
#include "BaseUtils/Math/BURect.h"
#include "Engine/Graphics/GRDelayedDeletion.h"
#include "Engine/Graphics/GRScreenshotTexture.h"
#include "Engine/Graphics/GRTextureImp.h"
#include "Engine/Memory/MMMemoryHeaps.h"
#include "Engine/Memory/MMMemoryMgr.h"
#include "Engine/Resources/RZRefResourceProcessRequestThread.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Platform/Gpu/BufferUpdate.h"
#include "Platform/Os/Log.h"

// Keeps the render-first handles, the screenshot slots and the list of objects awaiting deletion.
// That list is linked through the objects' own mpNext under mDelayedDeletionCS: DelayedDelete
// pushes at its head, and UpdateDelayedDeletion removes what is old enough by the render frame
// counter. A released screenshot joins it too, at once or after its last UnuseScreenshot.
GRGraphicsMgrBase::GRGraphicsMgrBase() {
    mHaloedObjs.SetGrowth(16, 16, false);
    mHaloedObjs.SetCount(0);
}

// Objects still waiting for their deletion go with the manager.
GRGraphicsMgrBase::~GRGraphicsMgrBase() {
    while (GRDelayedDeletion* o = mpDelayedDeletion) {
        // The head moves on before the delete, since the link lives inside the object.
        mpDelayedDeletion = o->mpNext;
        delete o;
    }
}

void GRGraphicsMgrBase::AddRenderFirstObj(GameObjHandle handle) {
    // A full list drops the handle without telling the caller.
    if (muiRenderFirstCount < kMaxRenderFirst) mRenderFirst[muiRenderFirstCount++] = handle;
}

void GRGraphicsMgrBase::RemoveRenderFirstObj(GameObjHandle handle) {
    for (unsigned i = 0; i < muiRenderFirstCount; ++i) {
        if (mRenderFirst[i] != handle) continue;
        for (unsigned j = i + 1; j < muiRenderFirstCount; ++j) mRenderFirst[j - 1] = mRenderFirst[j];
        --muiRenderFirstCount;
        return;
    }
}

void GRGraphicsMgrBase::GetScreenZoomRectFromProj(const BURect& zoom, const BUMatrix& projection, float nearDistance,
                                                  BURect& out) {
    const float sx = projection.m[0][0];
    const float sy = projection.m[1][1];
    // A perspective projection holds near distance over half the near-plane width in m[0][0], so
    // this is the full width; sx and sy must not be 0. With nearDistance 1, sx 1 and sy 2 the
    // plane is 2 by 1, and zoom (0.25, 0.25, 0.5, 0.5) gives (-0.5, -0.25, 1, 0.5).
    const float width = 2.0f * nearDistance / sx;
    const float height = 2.0f * nearDistance / sy;
    const BURect z = zoom;
    out = BURect(-nearDistance / sx + width * z.x, -nearDistance / sy + height * z.y, width * z.width,
                 height * z.height);
}

void GRGraphicsMgrBase::DelayedDelete(GRDelayedDeletion* object) {
    if (!object) return;
    mDelayedDeletionCS.Enter();
    // The object must not be listed already: pushing the head again would link it to itself. Its
    // frame stamp is not set here.
    object->mpNext = mpDelayedDeletion;
    mpDelayedDeletion = object;
    mDelayedDeletionCS.Leave();
}

void GRGraphicsMgrBase::UpdateDelayedDeletion(unsigned delay) {
    UpdateDelayedDeletion(delay, gpResourceMgrPtr ? &gpResourceMgrPtr->GetRefResRequestThread() : nullptr);
}

void GRGraphicsMgrBase::UpdateDelayedDeletion(unsigned delay, RZRefResourceProcessRequestThread* requests) {
    if (requests) {
        requests->LockQueue();
        requests->HoldSignals();
    }
    // The queue lock comes first, then the list lock, and they are released in reverse; code that
    // needs both must keep this order to avoid a deadlock.
    mDelayedDeletionCS.Enter();
    const uint32_t now = GetRenderFrameCounter();
    GRDelayedDeletion* kept = nullptr;
    for (GRDelayedDeletion* o = mpDelayedDeletion; o;) {
        GRDelayedDeletion* next = o->mpNext;
        // Unsigned subtraction keeps the age right when the counter wraps: stamp 0xFFFFFFFF at
        // counter 2 is 3 frames old. With delay 2, a stamp of 10 is kept at 12 and deleted at 13.
        if (now - o->muiFrameStamp > delay) {
            // kept is the last survivor passed; while it is null, the object being removed is the
            // head.
            if (kept) kept->mpNext = next;
            else mpDelayedDeletion = next;
            delete o;
        } else {
            kept = o;
        }
        o = next;
    }
    mDelayedDeletionCS.Leave();
    if (requests) {
        requests->ReleaseSignals();
        requests->UnlockQueue();
    }
}

unsigned GRGraphicsMgrBase::GetDelayedDeletionCount() {
    mDelayedDeletionCS.Enter();
    unsigned n = 0;
    for (GRDelayedDeletion* o = mpDelayedDeletion; o; o = o->GetNext()) ++n;
    mDelayedDeletionCS.Leave();
    return n;
}

ScreenshotHandle GRGraphicsMgrBase::AddNewScreenshot(const unsigned char* pixels, unsigned size) {
    constexpr unsigned kWidth = 256;
    const unsigned height = size / (kWidth * 4);
    // The size must make whole rows of 1,024 bytes and whole tiles of 8 rows: 8,192 bytes pass
    // with height 8, 4,096 fail with height 4.
    if (!pixels || size == 0 || size % (kWidth * 4) != 0 || height % 8 != 0 || height > 1024) {
        VK_LOG("render", "screenshot of %u bytes is no 256-texel-wide RGBA8 image", size);
        return kNoScreenshot;
    }
    for (unsigned slot = 0; slot < kScreenshotSlots; ++slot) {
        if (mpScreenshots[slot]) continue;
        GRScreenshotTexture* s = new (std::nothrow) GRScreenshotTexture();
        GRTextureImp* t = new (std::nothrow) GRTextureImp();
        void* data = MMGlobalAlloc(size, GRTextureImp::kDataAlign, kMemHeap_Device);
        // One test covers all three allocations, so any failure gives back the others and leaves
        // the slot free.
        if (!s || !t || !data) {
            VK_LOG("render", "no memory for a screenshot of %u bytes", size);
            delete s;
            delete t;
            MMGlobalFree(data);
            return kNoScreenshot;
        }
        std::memcpy(data, pixels, size);
        platform::GpuUpdateBuffer(data, size_t(size));
        CMTextureHeader3DS h;
        h.uiWidth = uint16_t(kWidth);
        h.uiHeight = uint16_t(height);
        h.uiLevels = 1;
        h.uiFormat = 0;
        t->SetTextureHeader(h, size);
        t->SetTextureData(data);
        s->SetTexture(t);
        mpScreenshots[slot] = s;
        return slot;
    }
    return kNoScreenshot;
}

void GRGraphicsMgrBase::ReleaseScreenshot(ScreenshotHandle handle) {
    if (handle >= kScreenshotSlots) return;
    GRScreenshotTexture* s = mpScreenshots[handle];
    if (!s || s->IsReleasePending()) return;
    if (s->GetUseCount() > 0) {
        // Still shown in place of a texture resource: released when the last use ends.
        s->SetReleasePending();
        return;
    }
    // The slot can take a new screenshot at once, while the old one waits in the deletion list.
    mpScreenshots[handle] = nullptr;
    s->RequestDelayedDeletion(*this);
}

// Each non-null result needs one matching UnuseScreenshot; a null result counts no use.
GRTexture* GRGraphicsMgrBase::UseScreenshot(ScreenshotHandle handle) {
    if (handle >= kScreenshotSlots) return nullptr;
    GRScreenshotTexture* s = mpScreenshots[handle];
    if (!s || s->IsReleasePending() || !s->GetTexture()) return nullptr;
    s->AddUse();
    return s->GetTexture();
}

void GRGraphicsMgrBase::UnuseScreenshot(ScreenshotHandle handle) {
    if (handle >= kScreenshotSlots) return;
    GRScreenshotTexture* s = mpScreenshots[handle];
    if (!s || !s->DropUse()) return;
    // After two uses and a release, the first call here leaves a count of 1 and the second reaches
    // 0 and frees the slot.
    if (s->GetUseCount() == 0 && s->IsReleasePending()) {
        mpScreenshots[handle] = nullptr;
        s->RequestDelayedDeletion(*this);
    }
}
