// Sprites of the 2D attribute.
#include "Engine/Hud/HUD2DWindow.h"

#include <cstddef>

bool HUD2DWindow::SetupSprites(uint32_t n, const uint32_t* counts) {
    mLayerCounts.clear();
    mLayerFirst.clear();
    mSprites.clear();
    if (!n || !counts || n > 256) return n == 0 || !counts;
    uint64_t total = 0;
    for (uint32_t i = 0; i < n; ++i) total += counts[i];
    // A sprite's index must fit its handle's 24 bits.
    for (uint32_t i = 0; i < n; ++i)
        if (counts[i] > 0xFFFFFFu) return false;
    if (total > (1u << 24)) return false;
    mLayerCounts.assign(counts, counts + n);
    uint32_t first = 0;
    for (uint32_t i = 0; i < n; ++i) {
        mLayerFirst.push_back(first);
        first += counts[i];
    }
    mSprites.assign(std::size_t(total), HUDSpriteRecord());
    return true;
}

SpriteHandle HUD2DWindow::CreateSprite(uint32_t layer) {
    if (layer >= GetLayerCount()) return kInvalidSpriteHandle;
    for (uint32_t i = 0; i < mLayerCounts[layer]; ++i) {
        HUDSpriteRecord& s = mSprites[mLayerFirst[layer] + i];
        if (s.uiFlags & HUDSpriteRecord::kAllocated) continue;
        for (HUDSpriteCorner& c : s.aCorners) c = HUDSpriteCorner();
        s.uiFlags |= HUDSpriteRecord::kAllocated | HUDSpriteRecord::kShown;
        return i | (layer << 24);
    }
    return kInvalidSpriteHandle;
}

HUDSpriteRecord* HUD2DWindow::GetSprite(SpriteHandle h) {
    if (h == kInvalidSpriteHandle) return nullptr;
    const uint32_t layer = h >> 24, index = h & 0xFFFFFFu;
    if (layer >= GetLayerCount() || index >= mLayerCounts[layer]) return nullptr;
    return &mSprites[mLayerFirst[layer] + index];
}

void HUD2DWindow::DeleteSprite(SpriteHandle h) {
    if (HUDSpriteRecord* s = GetSprite(h)) s->uiFlags &= ~HUDSpriteRecord::kAllocated;
}

void HUD2DWindow::Copy(HUD2DWindow& target) const {
    target.mLayerCounts = mLayerCounts;
    target.mLayerFirst = mLayerFirst;
    target.mSprites = mSprites;
}
