// Sprites of a window's 2D attribute: layers of fixed size, each sprite a quad of four
// corners with colours and texture coordinates. Main thread.
#pragma once

#include <cstdint>
#include <vector>

using SpriteHandle = uint32_t;  // layer << 24 | index in the layer; -1 none
constexpr SpriteHandle kInvalidSpriteHandle = 0xFFFFFFFFu;

struct HUDSpriteCorner {
    float fX = 0.0f, fY = 0.0f;  // fractions of the window
    uint32_t uiColor = 0;        // red 24..31, green 16..23, blue 8..15, alpha 0..7
    float fU = 0.0f, fV = 0.0f;
};

struct HUDSpriteRecord {
    static constexpr uint32_t kAllocated = 0x1, kShown = 0x2, kSet = 0x4;
    HUDSpriteCorner aCorners[4];
    uint32_t uiFlags = 0;
    bool IsDrawn() const { return (uiFlags & 7u) == 7u; }
};

class HUD2DWindow {
public:
    // Replaces all layers and sprites (every previous handle becomes invalid); n = 0 frees them.
    bool SetupSprites(uint32_t n, const uint32_t* counts);
    // Allocates the first free sprite of a layer; -1 for a bad layer or a full one.
    SpriteHandle CreateSprite(uint32_t layer);
    // Frees a sprite; a handle naming no sprite changes nothing.
    void DeleteSprite(SpriteHandle h);
    // The sprite a handle names, or null.
    HUDSpriteRecord* GetSprite(SpriteHandle h);
    // The target gets the same layers and a copy of every sprite.
    void Copy(HUD2DWindow& target) const;
    uint32_t GetLayerCount() const { return uint32_t(mLayerCounts.size()); }
    uint32_t GetSpriteCount() const { return uint32_t(mSprites.size()); }
    uint32_t GetCountInLayer(uint32_t layer) const { return layer < GetLayerCount() ? mLayerCounts[layer] : 0; }

private:
    std::vector<uint32_t> mLayerCounts;
    std::vector<uint32_t> mLayerFirst;
    std::vector<HUDSpriteRecord> mSprites;
};
