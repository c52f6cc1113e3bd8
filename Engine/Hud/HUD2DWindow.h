// Sprites of a window's 2D attribute: layers of fixed size, each sprite a quad of four
// corners with colours and texture coordinates. Main thread.
#pragma once

#include <cstdint>
#include <vector>

class HUDWindow;
class RZResource;
struct HUD2dWndLoadParam;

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
    // Attribute flags.
    enum : uint32_t {
        kFlag_Wrap = 0x1,
        kFlag_MirrorH = 0x10,
        kFlag_MirrorV = 0x20,
        kFlag_MaskMirrorH = 0x40,
        kFlag_MaskMirrorV = 0x80,
    };

    // No textures, full-window coordinates, no layers.
    HUD2DWindow();
    // Takes a reference on each texture the record names (handles that do not resolve give
    // none), copies both coordinate sets and the flags; no layers.
    HUD2DWindow(const HUD2dWndLoadParam& p, HUDWindow* owner);
    ~HUD2DWindow();
    HUD2DWindow(const HUD2DWindow&) = delete;
    HUD2DWindow& operator=(const HUD2DWindow&) = delete;

    // The record of a new attribute: no textures, coordinates (0, 0), (1, 0), (1, 1), (0, 1).
    static HUD2dWndLoadParam DefaultParams();
    // Replaces the textures, coordinates and flags; layers and sprites stay. 0 for null, else 1.
    int SetWndParams(const HUD2dWndLoadParam* p);
    // Writes the textures' handles (-1 none), the coordinates and the flags. 0 for null, else 1.
    int GetWndParams(HUD2dWndLoadParam* p) const;
    // Replaces the texture (the mask texture when mask) by the resource of a handle; -1 or an
    // unresolvable handle leaves none.
    void SetTexture(uint32_t handle, bool mask);
    void SetSpriteTexture(uint32_t handle);
    // Sets a resource directly, taking a reference (slot 0 texture, 1 mask, 2 sprite texture).
    void SetResource(uint32_t slot, RZResource* r);
    RZResource* GetTexture() const { return mpTexture; }
    RZResource* GetMaskTexture() const { return mpMask; }
    RZResource* GetSpriteTexture() const { return mpSpriteTexture; }
    const float* GetTexCoords() const { return mafTexCoords; }  // 4 x (u, v), top-left first
    const float* GetMaskCoord() const { return mafMaskCoords; }
    float* TexCoords(bool mask) { return mask ? mafMaskCoords : mafTexCoords; }
    uint32_t GetFlags() const { return muiFlags; }
    void SetWrap(bool on) { muiFlags = on ? (muiFlags | kFlag_Wrap) : (muiFlags & ~uint32_t(kFlag_Wrap)); }
    HUDWindow* GetOwner() const { return mpOwner; }
    // Packs a 0..1 colour component as the sprites and windows store it.
    static uint32_t PackComponent(float v);

    // Replaces all layers and sprites (every previous handle becomes invalid); n = 0 frees them.
    bool SetupSprites(uint32_t n, const uint32_t* counts);
    // Allocates the first free sprite of a layer; -1 for a bad layer or a full one.
    SpriteHandle CreateSprite(uint32_t layer);
    // Frees a sprite; a handle naming no sprite changes nothing.
    void DeleteSprite(SpriteHandle h);
    // The sprite a handle names, or null.
    HUDSpriteRecord* GetSprite(SpriteHandle h);
    // The i-th sprite over all layers in order (null past the total).
    const HUDSpriteRecord* GetSpriteAt(uint32_t i) const { return i < mSprites.size() ? &mSprites[i] : nullptr; }
    // The target gets the same layers and a copy of every sprite.
    void Copy(HUD2DWindow& target) const;
    uint32_t GetLayerCount() const { return uint32_t(mLayerCounts.size()); }
    uint32_t GetSpriteCount() const { return uint32_t(mSprites.size()); }
    uint32_t GetCountInLayer(uint32_t layer) const { return layer < GetLayerCount() ? mLayerCounts[layer] : 0; }

private:
    HUDWindow* mpOwner = nullptr;
    RZResource* mpTexture = nullptr;
    RZResource* mpMask = nullptr;
    RZResource* mpSpriteTexture = nullptr;
    float mafTexCoords[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    float mafMaskCoords[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    uint32_t muiFlags = 0;
    std::vector<uint32_t> mLayerCounts;
    std::vector<uint32_t> mLayerFirst;
    std::vector<HUDSpriteRecord> mSprites;
};
