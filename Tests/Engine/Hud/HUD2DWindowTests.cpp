// Sprites of the 2D attribute: layers, allocation, stale and foreign handles, copies; the
// references windows hold to the resources they name.
#include "Engine/Hud/HUD2DWindow.h"

#include <gtest/gtest.h>

#include <memory>

#include "Engine/Hud/HUDMgrBC.h"
#include "Engine/Hud/HUDWindow.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Engine/Resources/RZTextStyle.h"
#include "Engine/Resources/RZTexture.h"

TEST(HUD2DWindow, LayersAndSprites) {
    HUD2DWindow w;
    // One count per layer. The empty layer in the middle shows that a layer may exist without
    // offering any sprite.
    const uint32_t counts[] = {2, 0, 1};
    ASSERT_TRUE(w.SetupSprites(3, counts));
    EXPECT_EQ(w.GetLayerCount(), 3u);
    EXPECT_EQ(w.GetSpriteCount(), 3u);
    EXPECT_EQ(w.GetCountInLayer(2), 1u);
    EXPECT_EQ(w.GetCountInLayer(9), 0u);
    struct Case {
        uint32_t layer;
        SpriteHandle expect;
    };
    // The cases run in order and use up the sprites. A handle holds the layer from bit 24 up and
    // the index in the layer below it, so the first sprite of layer 2 is 2 << 24. The third
    // request in layer 0 fails because its two sprites are taken, layer 1 has none, and layer 3
    // does not exist.
    const Case cases[] = {{0, 0u}, {0, 1u}, {0, kInvalidSpriteHandle}, {1, kInvalidSpriteHandle},
                          {2, 2u << 24}, {3, kInvalidSpriteHandle}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layer);
        EXPECT_EQ(w.CreateSprite(c.layer), c.expect);
    }
    HUDSpriteRecord* s = w.GetSprite(1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->uiFlags, 3u);
    EXPECT_FALSE(s->IsDrawn());  // shown only once set
    s->aCorners[0].fX = 0.5f;
    s->uiFlags |= HUDSpriteRecord::kSet;
    EXPECT_TRUE(s->IsDrawn());
    w.DeleteSprite(1);
    // Deleting clears the lowest flag bit and leaves the record in its place, which is why s can
    // still be read here.
    EXPECT_EQ(s->uiFlags, 6u);
    // Handles naming no sprite change nothing.
    w.DeleteSprite(kInvalidSpriteHandle);
    // These name an index past the end of layer 0, a sprite in the empty layer 1, and a layer that
    // does not exist.
    w.DeleteSprite(5);
    w.DeleteSprite(1u << 24);
    w.DeleteSprite(7u << 24);
    EXPECT_EQ(w.GetSprite(5), nullptr);
    // The freed place is handed out again under the same handle. Its corners are reset, so the 0.5
    // written before the deletion does not show up in the new sprite.
    EXPECT_EQ(w.CreateSprite(0), 1u);
    EXPECT_EQ(w.GetSprite(1)->aCorners[0].fX, 0.0f);
    // Setting up again invalidates every handle.
    ASSERT_TRUE(w.SetupSprites(0, nullptr));
    EXPECT_EQ(w.GetSprite(0), nullptr);
    // An index has 24 bits, so a layer can number at most 0x1000000 sprites minus one here. This
    // count is refused, and no layer exists afterwards.
    const uint32_t huge[] = {0x1000000u};
    EXPECT_FALSE(w.SetupSprites(1, huge));
    EXPECT_EQ(w.GetLayerCount(), 0u);
}

TEST(HUD2DWindow, CopiedWithTheWindow) {
    auto mgr = std::make_unique<HUDMgrBC>();
    HUDWindow* src = mgr->CreateWin(kHUDWnd_2D, kHUDWnd_UpperRoot, 0, 0);
    ASSERT_NE(src->p2DAttr, nullptr);
    const uint32_t counts[] = {4};
    src->p2DAttr->SetupSprites(1, counts);
    src->p2DAttr->CreateSprite(0);
    HUDWindow* copy = mgr->CopyWin(src, kHUDWnd_UpperRoot);
    ASSERT_NE(copy->p2DAttr, nullptr);
    EXPECT_EQ(copy->p2DAttr->GetSpriteCount(), 4u);
    // The copy takes over which sprites are in use as well as the layer sizes. Sprite 0 was
    // created in the source, so the first one created in the copy is 1.
    EXPECT_EQ(copy->p2DAttr->CreateSprite(0), 1u);
}

TEST(HUD2DWindow, ParameterRecordsWithoutResources) {
    HUD2dWndLoadParam p = HUD2DWindow::DefaultParams();
    p.bWrap = true;
    p.bMirrorV = true;
    p.bMaskMirrorH = true;
    p.afMaskCoords[2] = 0.5f;
    // No resource manager here: every handle resolves to none.
    p.hTexture = 0x00010001u;
    HUD2DWindow w(p, nullptr);
    EXPECT_EQ(w.GetFlags(), HUD2DWindow::kFlag_Wrap | HUD2DWindow::kFlag_MirrorV | HUD2DWindow::kFlag_MaskMirrorH);
    EXPECT_EQ(w.GetTexture(), nullptr);
    EXPECT_EQ(w.GetMaskCoord()[2], 0.5f);
    HUD2dWndLoadParam q;
    ASSERT_EQ(w.GetWndParams(&q), 1);
    // The record read back reports the resources actually held. The texture handle given above
    // resolved to nothing, so -1 comes back in its place.
    EXPECT_EQ(q.hTexture, 0xFFFFFFFFu);
    EXPECT_EQ(q.hMask, 0xFFFFFFFFu);
    EXPECT_TRUE(q.bWrap && q.bMirrorV && q.bMaskMirrorH);
    EXPECT_FALSE(q.bMirrorH || q.bMaskMirrorV);
    EXPECT_EQ(q.afTexCoords[4], 1.0f);
    EXPECT_EQ(w.GetWndParams(nullptr), 0);
    EXPECT_EQ(w.SetWndParams(nullptr), 0);
    // Layers survive new parameters.
    const uint32_t counts[] = {2};
    ASSERT_TRUE(w.SetupSprites(1, counts));
    // The record q still has bWrap set, so the wrap flag is on again before SetWrap(false) removes
    // it.
    EXPECT_EQ(w.SetWndParams(&q), 1);
    EXPECT_EQ(w.GetSpriteCount(), 2u);
    w.SetWrap(false);
    EXPECT_EQ(w.GetFlags() & HUD2DWindow::kFlag_Wrap, 0u);
}

TEST(HUD2DWindow, PackedComponents) {
    struct Case {
        float v;
        uint32_t expect;
    };
    // Components end up between 0 and 255. A value of 0.5 gives 128 and 0.25 gives 64, while 1.0
    // must stop at 255, since 256 would no longer fit in eight bits. Negative values become 0.
    const Case cases[] = {{1.0f, 255}, {0.99998f, 255}, {0.99997f, 255}, {0.5f, 128}, {0.0f, 0}, {-1.0f, 0}, {0.25f, 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(HUD2DWindow::PackComponent(c.v), c.expect);
    }
}

// A window holds one reference to each resource its records name and gives it back when it
// goes: after the package's own reference, the last release lets the resource be deleted.
TEST(HUD2DWindow, WindowsHoldOneReferencePerResourceNamed) {
    // Windows look up handles through this global pointer. The test points it at its own manager
    // and puts the saved one back at the end.
    RZResourceMgr* saved = gpResourceMgrPtr;
    auto resources = std::make_unique<RZResourceMgr>();
    gpResourceMgrPtr = resources.get();
    RZTexture::StaticInit();
    RZTextStyle::StaticInit();
    auto texturePtr = std::make_unique<RZTexture>(0x2D7E0001u);
    auto stylePtr = std::make_unique<RZTextStyle>(0x2D7E0002u);
    ASSERT_TRUE(texturePtr && stylePtr);
    RZTexture& texture = *texturePtr;
    RZTextStyle& style = *stylePtr;
    // Stands in for the reference of the package. It is the 1 in the expected counts below.
    texture.Get();
    style.Get();
    const ResourceHandle hTexture = resources->AddHandle(&texture);
    const ResourceHandle hStyle = resources->AddHandle(&style);
    ASSERT_NE(hTexture, kInvalidResourceHandle);
    ASSERT_NE(hStyle, kInvalidResourceHandle);
    struct Case {
        const char* name;
        uint32_t texture, mask, sprite;  // handles of the 2D record
        uint32_t textStyle;              // the text record's style handle
        int textureRefs, styleRefs;      // references the window adds
    };
    // References are counted per field, not per distinct resource: one texture named as texture,
    // mask and sprite adds three. A texture handle given as the text style adds none, because it
    // does not name a style.
    const Case cases[] = {
        {"texture", hTexture, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 1, 0},
        {"texture, mask and sprites", hTexture, hTexture, hTexture, 0xFFFFFFFFu, 3, 0},
        {"style", 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, hStyle, 0, 1},
        {"a texture named as the style", 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, hTexture, 0, 0},
        {"both", hTexture, 0xFFFFFFFFu, hTexture, hStyle, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The window lives only in this inner block, so its destructor has run by the time the
            // counts are compared with 1 below.
            HUDWindow w{HUDWndLoadParam()};
            HUD2dWndLoadParam p = HUD2DWindow::DefaultParams();
            p.hTexture = c.texture, p.hMask = c.mask, p.hSprite = c.sprite;
            ASSERT_TRUE(w.Set2D(p));
            HUDTextWndLoadParam t;
            t.hStyle = c.textStyle;
            if (c.textStyle != 0xFFFFFFFFu) {
                ASSERT_TRUE(w.SetText(t));
            }
            EXPECT_EQ(texture.GetRefCount(), 1 + c.textureRefs);
            EXPECT_EQ(style.GetRefCount(), 1 + c.styleRefs);
            // New records give the old references back before holding the new ones.
            ASSERT_TRUE(w.Set2D(p));
            EXPECT_EQ(texture.GetRefCount(), 1 + c.textureRefs);
        }
        EXPECT_EQ(texture.GetRefCount(), 1);
        EXPECT_EQ(style.GetRefCount(), 1);
    }
    // The handles are removed while the objects still exist, then the objects go, then the
    // manager. In this order the manager never holds a handle to a deleted resource.
    resources->RemoveHandle(hTexture);
    resources->RemoveHandle(hStyle);
    texturePtr.reset();
    stylePtr.reset();
    resources.reset();
    gpResourceMgrPtr = saved;
}
