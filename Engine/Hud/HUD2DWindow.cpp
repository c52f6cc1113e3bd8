// Sprites of the 2D attribute.
#include "Engine/Hud/HUD2DWindow.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "Engine/Hud/HUDWindow.h"
#include "Engine/Resources/RZResource.h"
#include "Engine/Resources/RZResourceMgr.h"

namespace {

// The resource of a handle with one more reference (the lookup's own, which the window keeps);
// null for none or a stale handle.
RZResource* HUD2DTakeResource(uint32_t handle) {
    if (handle == 0 || handle == 0xFFFFFFFFu || !gpResourceMgrPtr) return nullptr;
    return gpResourceMgrPtr->GetResourceByHandle(handle);
}

void HUD2DDropResource(RZResource*& r) {
    if (r) r->Release();
    r = nullptr;
}

// Null becomes -1, which HUD2DTakeResource reads as none, so a record filled by GetWndParams can
// be passed back to SetWndParams.
uint32_t HUD2DHandleOf(const RZResource* r) { return r ? r->GetHandle() : 0xFFFFFFFFu; }

}  // namespace

HUD2DWindow::HUD2DWindow() = default;

// The member initialisers have already set the texture pointers to null, so SetWndParams finds
// nothing to release here.
HUD2DWindow::HUD2DWindow(const HUD2dWndLoadParam& p, HUDWindow* owner) : mpOwner(owner) { SetWndParams(&p); }

HUD2DWindow::~HUD2DWindow() {
    HUD2DDropResource(mpMask);
    HUD2DDropResource(mpTexture);
    HUD2DDropResource(mpSpriteTexture);
}

HUD2dWndLoadParam HUD2DWindow::DefaultParams() {
    HUD2dWndLoadParam p;
    const float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    for (int i = 0; i < 8; ++i) p.afTexCoords[i] = p.afMaskCoords[i] = uv[i];
    return p;
}

int HUD2DWindow::SetWndParams(const HUD2dWndLoadParam* p) {
    if (!p) return 0;
    // New references first: the record may name the textures already held.
    RZResource* tex = HUD2DTakeResource(p->hTexture);
    RZResource* mask = HUD2DTakeResource(p->hMask);
    RZResource* sprite = HUD2DTakeResource(p->hSprite);
    HUD2DDropResource(mpMask);
    HUD2DDropResource(mpTexture);
    HUD2DDropResource(mpSpriteTexture);
    mpTexture = tex, mpMask = mask, mpSpriteTexture = sprite;
    std::memcpy(mafTexCoords, p->afTexCoords, sizeof(mafTexCoords));
    std::memcpy(mafMaskCoords, p->afMaskCoords, sizeof(mafMaskCoords));
    // Built from nothing rather than merged, so an earlier SetWrap is overwritten by the record's
    // bWrap.
    muiFlags = (p->bWrap ? kFlag_Wrap : 0u) | (p->bMirrorH ? kFlag_MirrorH : 0u) | (p->bMirrorV ? kFlag_MirrorV : 0u) |
               (p->bMaskMirrorH ? kFlag_MaskMirrorH : 0u) | (p->bMaskMirrorV ? kFlag_MaskMirrorV : 0u);
    return 1;
}

int HUD2DWindow::GetWndParams(HUD2dWndLoadParam* p) const {
    if (!p) return 0;
    p->hTexture = HUD2DHandleOf(mpTexture);
    p->hMask = HUD2DHandleOf(mpMask);
    p->hSprite = HUD2DHandleOf(mpSpriteTexture);
    std::memcpy(p->afTexCoords, mafTexCoords, sizeof(mafTexCoords));
    std::memcpy(p->afMaskCoords, mafMaskCoords, sizeof(mafMaskCoords));
    p->bWrap = (muiFlags & kFlag_Wrap) != 0;
    p->bMirrorH = (muiFlags & kFlag_MirrorH) != 0;
    p->bMirrorV = (muiFlags & kFlag_MirrorV) != 0;
    p->bMaskMirrorH = (muiFlags & kFlag_MaskMirrorH) != 0;
    p->bMaskMirrorV = (muiFlags & kFlag_MaskMirrorV) != 0;
    return 1;
}

void HUD2DWindow::SetTexture(uint32_t handle, bool mask) {
    RZResource* r = HUD2DTakeResource(handle);
    // A reference to the member pointer, so the release and the assignment below act on the chosen
    // slot itself.
    RZResource*& slot = mask ? mpMask : mpTexture;
    HUD2DDropResource(slot);
    slot = r;
}

void HUD2DWindow::SetSpriteTexture(uint32_t handle) {
    RZResource* r = HUD2DTakeResource(handle);
    HUD2DDropResource(mpSpriteTexture);
    mpSpriteTexture = r;
}

void HUD2DWindow::SetResource(uint32_t slot, RZResource* r) {
    // Every slot number other than 0 and 1 selects the sprite texture.
    RZResource*& at = slot == 0 ? mpTexture : slot == 1 ? mpMask : mpSpriteTexture;
    // Taken before the old one is dropped, because r may be the resource already in the slot and
    // this could be its last reference. The caller keeps its own reference.
    if (r) r->Get();
    HUD2DDropResource(at);
    at = r;
}

// Scales by 256 and rounds down, so 0.5 gives 128 and 0.25 gives 64. The upper test keeps 1.0 from
// giving 256, which would spill out of the 8 bits; the negated lower test also sends NaN to 0.
uint32_t HUD2DWindow::PackComponent(float v) {
    if (v >= 0.99998f) return 255;
    if (!(v > 0.0f)) return 0;
    return uint32_t(std::floor(v * 256.0f));
}

bool HUD2DWindow::SetupSprites(uint32_t n, const uint32_t* counts) {
    mLayerCounts.clear();
    mLayerFirst.clear();
    mSprites.clear();
    // The old layers are gone by now, so a refused request leaves the window with none. No layers
    // or no counts is a success; more than 256 layers fails because a handle has 8 bits for the
    // layer.
    if (!n || !counts || n > 256) return n == 0 || !counts;
    // Summed in 64 bits, as 256 counts of 32 bits could wrap a 32-bit total and slip under the
    // limit below.
    uint64_t total = 0;
    for (uint32_t i = 0; i < n; ++i) total += counts[i];
    // A sprite's index must fit its handle's 24 bits.
    for (uint32_t i = 0; i < n; ++i)
        if (counts[i] > 0xFFFFFFu) return false;
    if (total > (1u << 24)) return false;
    mLayerCounts.assign(counts, counts + n);
    // All layers share one array, and mLayerFirst holds where each begins: counts 4, 2, 3 give
    // starts 0, 4, 6.
    uint32_t first = 0;
    for (uint32_t i = 0; i < n; ++i) {
        mLayerFirst.push_back(first);
        first += counts[i];
    }
    mSprites.assign(std::size_t(total), HUDSpriteRecord());
    return true;
}

// Scans the layer from its start, so the lowest free index is reused first and the cost grows with
// the number of allocated sprites before it.
SpriteHandle HUD2DWindow::CreateSprite(uint32_t layer) {
    if (layer >= GetLayerCount()) return kInvalidSpriteHandle;
    for (uint32_t i = 0; i < mLayerCounts[layer]; ++i) {
        HUDSpriteRecord& s = mSprites[mLayerFirst[layer] + i];
        if (s.uiFlags & HUDSpriteRecord::kAllocated) continue;
        for (HUDSpriteCorner& c : s.aCorners) c = HUDSpriteCorner();
        s.uiFlags |= HUDSpriteRecord::kAllocated | HUDSpriteRecord::kShown;
        // Index 5 of layer 2 gives 0x02000005. A layer holds at most 0xFFFFFF sprites, so the
        // index ends at 0xFFFFFE and even layer 255 cannot produce the invalid handle.
        return i | (layer << 24);
    }
    return kInvalidSpriteHandle;
}

// Checks only the ranges, so the record of a freed sprite is returned too. The pointer goes into
// the sprite array and must not be kept across SetupSprites or a Copy into this window.
HUDSpriteRecord* HUD2DWindow::GetSprite(SpriteHandle h) {
    if (h == kInvalidSpriteHandle) return nullptr;
    const uint32_t layer = h >> 24, index = h & 0xFFFFFFu;
    if (layer >= GetLayerCount() || index >= mLayerCounts[layer]) return nullptr;
    return &mSprites[mLayerFirst[layer] + index];
}

void HUD2DWindow::DeleteSprite(SpriteHandle h) {
    if (HUDSpriteRecord* s = GetSprite(h)) s->uiFlags &= ~HUDSpriteRecord::kAllocated;
}

// Sprite handles of this window name the matching copies in the target. Textures, coordinates and
// flags are not copied.
void HUD2DWindow::Copy(HUD2DWindow& target) const {
    target.mLayerCounts = mLayerCounts;
    target.mLayerFirst = mLayerFirst;
    target.mSprites = mSprites;
}
