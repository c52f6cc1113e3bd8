// Sprites of the 2D attribute: layers, allocation, stale and foreign handles, copies.
#include "Engine/Hud/HUD2DWindow.h"

#include <gtest/gtest.h>

#include <memory>

#include "Engine/Hud/HUDMgrBC.h"
#include "Engine/Hud/HUDWindow.h"

TEST(HUD2DWindow, LayersAndSprites) {
    HUD2DWindow w;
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
    EXPECT_EQ(s->uiFlags, 6u);
    // Handles naming no sprite change nothing.
    w.DeleteSprite(kInvalidSpriteHandle);
    w.DeleteSprite(5);
    w.DeleteSprite(1u << 24);
    w.DeleteSprite(7u << 24);
    EXPECT_EQ(w.GetSprite(5), nullptr);
    EXPECT_EQ(w.CreateSprite(0), 1u);
    EXPECT_EQ(w.GetSprite(1)->aCorners[0].fX, 0.0f);
    // Setting up again invalidates every handle.
    ASSERT_TRUE(w.SetupSprites(0, nullptr));
    EXPECT_EQ(w.GetSprite(0), nullptr);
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
    EXPECT_EQ(copy->p2DAttr->CreateSprite(0), 1u);
}
