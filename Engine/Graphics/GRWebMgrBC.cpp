// The web manager: slots, the free list and the update range.
#include "Engine/Graphics/GRWebMgrBC.h"

#include <new>

#include "Engine/Graphics/GRClippingMgrBC.h"
#include "Engine/Resources/CMResourceTypes.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Engine/Resources/RZTexture.h"

// Keeps webs in a fixed table of 512 slots, where the slot index is the number callers use for a
// web. Free slots are chained through iNextFree from miFreeHead: adding a web takes the head and
// removing one puts its slot back there, so the index freed last is handed out first.
// SetNeedUpdate widens a single low-to-high range, which Update walks once and then empties.
GRWebMgrBC* gpWebMgrPtr = nullptr;

GRWebMgrBC::GRWebMgrBC() {
    for (uint32_t i = 0; i < kMaxWebs; ++i) maSlots[i] = {nullptr, i + 1 < kMaxWebs ? int(i + 1) : -1};
}

int GRWebMgrBC::AddWeb(int count, const BUVector3* positions, float width, ResourceHandle texture) {
    if (count < 2 || !positions || miFreeHead < 0) return -1;
    GRWeb* web = new (std::nothrow) GRWeb();
    if (!web) return -1;
    const int index = miFreeHead;
    miFreeHead = maSlots[index].iNextFree;
    maSlots[index].pWeb = web;
    ++muiLive;
    web->mpMgr = this;
    web->muiIndex = uint32_t(index);
    web->mfWidth = width;
    if (texture != 0 && texture != kInvalidResourceHandle && gpResourceMgrPtr) {
        RZResource* r = gpResourceMgrPtr->GetResourceByHandle(texture);
        // The lookup's reference passes to the web until DestroyWeb releases it; a resource of
        // another type is given back at once.
        if (r && r->GetType() == kRes_Texture) web->mpTexture = static_cast<RZTexture*>(r);
        else if (r) r->Release();
    }
    web->AllocPositions(count);
    web->AllocWebStrings();
    web->RefreshBasePositions(count, positions);
    if (gpClippingMgrPtr) gpClippingMgrPtr->RegisterWeb(web);
    web->UpdateClippingBBox();
    SetNeedUpdate(uint32_t(index));
    return index;
}

GRWeb* GRWebMgrBC::GetWeb(int index) const {
    return index >= 0 && uint32_t(index) < kMaxWebs ? maSlots[index].pWeb : nullptr;
}

void GRWebMgrBC::DestroyWeb(GRWeb* web) {
    if (web->mpTexture) web->mpTexture->Release();
    web->mpTexture = nullptr;
    // Clipping has to let go of the web before its memory is freed.
    if (gpClippingMgrPtr) gpClippingMgrPtr->UnregisterWeb(web);
    delete web;
}

void GRWebMgrBC::RemoveWeb(int index) {
    if (index < 0 || uint32_t(index) >= kMaxWebs) return;
    GRWeb* web = maSlots[index].pWeb;
    maSlots[index].pWeb = nullptr;
    // An empty slot is already on the free list, and linking it twice would corrupt the chain.
    if (!web) return;
    DestroyWeb(web);
    maSlots[index].iNextFree = miFreeHead;
    miFreeHead = index;
    --muiLive;
}

void GRWebMgrBC::SetNeedUpdate(uint32_t index) {
    if (index < muiLow) muiLow = index;
    if (index > muiHigh) muiHigh = index;
}

void GRWebMgrBC::Update(float) {
    // Marking 3 and 9 also visits 4 to 8. The emptied range has its low end above its high end, so
    // the loop does not run.
    for (uint32_t i = muiLow; i <= muiHigh && i < kMaxWebs; ++i) {
        if (maSlots[i].pWeb) maSlots[i].pWeb->Update();
    }
    muiLow = 0xFFFFFFFFu;
    muiHigh = 0;
}

void GRWebMgrBC::Terminate() {
    for (uint32_t i = 0; i < kMaxWebs; ++i) {
        if (!maSlots[i].pWeb) continue;
        DestroyWeb(maSlots[i].pWeb);
        maSlots[i].pWeb = nullptr;
    }
    muiLive = 0;
    miFreeHead = 0;
    for (uint32_t i = 0; i < kMaxWebs; ++i) maSlots[i].iNextFree = i + 1 < kMaxWebs ? int(i + 1) : -1;
}
