// The HUD table on run-time windows of the engine's HUD manager: colours in slot order, the
// window tree, types of the deprecated entries, hit tests, text set through formats.
#include <gtest/gtest.h>

#include "../GameObj/GOTestWorld.h"
#include "Engine/GameLogic/GLAPIHUD.h"
#include "Engine/Hud/HUDWindow.h"

namespace {

// Works on HUD windows by handle and compares what the table reports with what was set, in a few
// places looking at the manager's HUDWindow as well. The tests cover the window tree with its
// colours and positions, the type queries and text, sprites in layers, and 2D, 3D and text
// settings on one window. Windows are created under the upper root or under another window, and
// each test destroys what it created. Invalid handles and indices are expected to give fixed
// answers and not to fail.
class APIHUDTable : public GOTestWorld {};

// The steps build on each other: the child has to hang on the parent for the resize check, and
// again when the parent is copied.
TEST_F(APIHUDTable, ColoursPositionsAndTree) {
    ASSERT_NE(GetHUDMgr(), nullptr);
    const HUDWndHandle parent = GLAPIHUD::CreateWnd(kHUDWnd_Plain, kHUDWnd_UpperRoot, 3);
    ASSERT_NE(parent, kInvalidHUDWndHandle);
    const HUDWndHandle child = GLAPIHUD::CreateWnd(kHUDWnd_Text, parent, 1);
    ASSERT_NE(child, kInvalidHUDWndHandle);
    EXPECT_EQ(GLAPIHUD::GetParent(child), parent);
    EXPECT_EQ(GLAPIHUD::WndGetChild(parent), child);
    EXPECT_EQ(GLAPIHUD::WndGetSibling(child), kInvalidHUDWndHandle);
    EXPECT_EQ(GLAPIHUD::WndGetPriority(parent), 3u);
    EXPECT_EQ(GLAPIHUD::CreateWnd(4, parent, 0), kInvalidHUDWndHandle) << "type 4";

    const BUVector4 a(0.1f, 0.2f, 0.3f, 0.4f), b(1, 0, 0, 1), c(0, 1, 0, 1), d(0, 0, 1, 0.5f);
    GLAPIHUD::WndSetColors(parent, a, b, c, d);
    BUVector4 ga, gb, gc, gd;
    GLAPIHUD::WndGetColors(parent, ga, gb, gc, gd);
    EXPECT_EQ(ga.x, a.x);
    EXPECT_EQ(gb.x, b.x);
    EXPECT_EQ(gc.y, c.y);
    EXPECT_EQ(gd.w, d.w);
    HUDWindow* pw = GetHUDMgr()->GetWin(parent);
    // A slot holds four floats, so 3 * 4 + 1 = 13 is the second component of slot 3. Code that
    // reads the array directly cannot assume the order of the arguments.
    EXPECT_EQ(pw->mParams.afColours[3 * 4 + 1], c.y) << "the third colour lives in slot 3";

    struct Case {
        const char* name;
        BURect rect;
        bool childChanged;
    };
    // The second case needs the first: both rectangles are 0.5 by 0.5, so only the position
    // differs when it runs.
    const Case cases[] = {{"resized", BURect(0, 0, 0.5f, 0.5f), true},
                          {"moved, same size", BURect(0.25f, 0.25f, 0.5f, 0.5f), false}};
    HUDWindow* cw = GetHUDMgr()->GetWin(child);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Cleared before each move, so the mark read below belongs to this case. Resizing the
        // parent marks the child as changed; moving it does not.
        cw->SetStringChanged(false);
        GLAPIHUD::WndSetPos(parent, k.rect);
        BURect got;
        GLAPIHUD::WndGetPos(parent, got);
        EXPECT_EQ(got.x, k.rect.x);
        EXPECT_EQ(got.width, k.rect.width);
        EXPECT_EQ(cw->bChanged, k.childChanged);
    }

    GLAPIHUD::Activate(parent, true);
    EXPECT_NE(GLAPIHUD::WndGetFlags(parent) & 0x1u, 0u);
    GLAPIHUD::Activate(parent, false);
    EXPECT_FALSE(GLAPIHUD::IsActive(parent));

    GLAPIHUD::WndLeaveParent(child);
    EXPECT_EQ(GLAPIHUD::WndGetChild(parent), kInvalidHUDWndHandle);
    // Attached again after the check, so that the parent has a child when it is copied below.
    GLAPIHUD::WndSetParent(child, parent);
    EXPECT_EQ(GLAPIHUD::GetParent(child), parent);
    const HUDWndHandle copy = GLAPIHUD::CopyWnd(parent);
    EXPECT_NE(copy, kInvalidHUDWndHandle);
    EXPECT_NE(GLAPIHUD::WndGetChild(copy), kInvalidHUDWndHandle) << "children copied";
    GLAPIHUD::DestroyWnd(copy);
    // The manager answers null for the handle of a destroyed window, which is how a stale handle
    // can be recognised.
    EXPECT_EQ(GetHUDMgr()->GetWin(copy), nullptr);
    GLAPIHUD::DestroyWnd(parent);
    EXPECT_EQ(GetHUDMgr()->GetWin(parent), nullptr);
}

TEST_F(APIHUDTable, TypesHitTestsAndText) {
    const HUDWndHandle plain = GLAPIHUD::CreateWnd(kHUDWnd_Plain, kHUDWnd_UpperRoot, 0);
    const HUDWndHandle text = GLAPIHUD::CreateWnd(kHUDWnd_Text, kHUDWnd_UpperRoot, 0);
    struct Case {
        const char* name;
        HUDWndHandle w;
        bool exists;
        // existsType is what WndExists_Deprecated leaves in the out parameter, getType what
        // WndGetType_Deprecated returns.
        uint32_t existsType, getType;
    };
    // The two calls disagree on purpose-made cases: for a plain window the first writes 4 and the
    // second returns 0. Without a window the first leaves the 77 alone and the second returns 4.
    // So a 4 means "plain" from one call and "no window" from the other.
    const Case cases[] = {{"no window", kInvalidHUDWndHandle, false, 77, 4},
                          {"plain window", plain, true, 4, 0},
                          {"text window", text, true, 1, 1}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        uint32_t type = 77;
        EXPECT_EQ(GLAPIHUD::WndExists_Deprecated(k.w, &type), k.exists);
        EXPECT_EQ(type, k.existsType);
        EXPECT_EQ(GLAPIHUD::WndGetType_Deprecated(k.w), k.getType);
    }
    // has2D and hasText start with the opposite of the expected answer, so both must have been
    // written by the call.
    bool has2D = true, has3D = true, hasText = false;
    EXPECT_TRUE(GLAPIHUD::WndExists(text, &has2D, &has3D, &hasText));
    EXPECT_FALSE(has2D);
    EXPECT_TRUE(hasText);
    EXPECT_EQ(GLAPIHUD::HitTest(BUVector2(0.5f, 0.5f), Screens_e(2)), kInvalidHUDWndHandle);
    EXPECT_EQ(GLAPIHUD::FindHUDWndFromCRC(0xFFFFFFFFu), kInvalidHUDWndHandle);
    EXPECT_EQ(GLAPIHUD::FindStringFromCRC(0xFFFFFFFFu), kInvalidStringHandle);

    // The result counts the formatted characters without the terminator: five letters, a space and
    // two digits make 8.
    EXPECT_EQ(GLAPIHUD::TextWndSetString(text, "Score %d", 42), 8u);
    char16_t buf[16];
    GLAPIHUD::TextWndGetFormatedString(text, buf, 16);
    EXPECT_EQ(std::u16string(buf), u"Score 42");
    // The limit includes the terminator, so 4 leaves room for three characters.
    GLAPIHUD::TextWndGetFormatedString(text, buf, 4);
    EXPECT_EQ(std::u16string(buf), u"Sco") << "cut and terminated";
    EXPECT_EQ(GLAPIHUD::TextWndSetString(text, nullptr), 0u);
    GLAPIHUD::TextWndSetXYScale(text, 2.0f, 3.0f);
    float x = 0, y = 0;
    GLAPIHUD::TextWndGetXYScale(text, &x, &y);
    EXPECT_EQ(x, 2.0f);
    EXPECT_EQ(y, 3.0f);
    GLAPIHUD::WndSetRotation(plain, 0.5f);
    EXPECT_EQ(GLAPIHUD::WndGetRotation(plain), 0.5f);
    EXPECT_EQ(GLAPIHUD::WndGetRotation(kInvalidHUDWndHandle), 0.0f);
    GLAPIHUD::DestroyWnd(plain);
    GLAPIHUD::DestroyWnd(text);
}

}  // namespace

namespace {

TEST_F(APIHUDTable, SpritesQuantiseTheirColours) {
    const HUDWndHandle w = GLAPIHUD::CreateWnd(kHUDWnd_2D, kHUDWnd_UpperRoot, 0);
    ASSERT_NE(w, kInvalidHUDWndHandle);
    // Two sprites in layer 0 and one in layer 1, which gives the total of 3 below.
    const uint32_t counts[] = {2, 1};
    GLAPIHUD::SpriteSetup(w, 2, counts);
    EXPECT_EQ(GLAPIHUD::SpriteGetLayerCount(w), 2u);
    EXPECT_EQ(GLAPIHUD::SpriteGetCount(w), 3u);
    EXPECT_EQ(GLAPIHUD::SpriteGetCountInLayer(w, 7), 0u) << "layer out of range";
    const uint32_t id = GLAPIHUD::SpriteCreate(w, 1);
    // The layer is in the top byte of the ID and the low bits are 0 for the first sprite created
    // in it, so layer 1 gives 1 << 24.
    EXPECT_EQ(id, 1u << 24);
    HUDSprite s;
    s.uiId = id;
    s.afColor[0][0] = 0.5f;
    s.afColor[0][3] = 1.0f;
    s.uiFlags = 0x10;
    GLAPIHUD::SpriteSet(w, &s, 1);
    HUDSprite back[2];
    back[0].uiId = id;
    back[1].uiId = 5u << 24;  // layer 5 of two
    // The getter takes the IDs from the records passed in, so they have to be set beforehand. A
    // record naming a missing layer comes back with 0xFFFFFFFF, and the other one is still filled.
    GLAPIHUD::SpriteGet(w, back, 2);
    EXPECT_EQ(back[0].uiId, id);
    // 0.5 is kept as 128 of 255, so a sprite colour does not come back exactly as it was set.
    EXPECT_FLOAT_EQ(back[0].afColor[0][0], 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(back[0].afColor[0][3], 1.0f);
    EXPECT_EQ(back[0].uiFlags, 0x10u) << "without the internal bits 0x1 and 0x4";
    EXPECT_EQ(back[1].uiId, 0xFFFFFFFFu);
    GLAPIHUD::DestroyWnd(w);
}

}  // namespace

namespace {

// The window is created plain, yet takes 2D, 3D and text settings side by side; the type given at
// creation does not limit which of them can be used.
TEST_F(APIHUDTable, TwoDAndThreeDSettings) {
    const HUDWndHandle w = GLAPIHUD::CreateWnd(kHUDWnd_Plain, kHUDWnd_UpperRoot, 0);
    ASSERT_NE(w, kInvalidHUDWndHandle);
    GLAPIHUD::Wnd2DSetUVs(w, BUVector2(0.1f, 0.2f), BUVector2(0.3f, 0.4f), BUVector2(0.5f, 0.6f), BUVector2(0.7f, 0.8f),
                          true);
    BUVector2 a, b, c, d;
    GLAPIHUD::Wnd2DGetUVs(w, a, b, c, d, true);
    EXPECT_EQ(a.x, 0.1f);
    EXPECT_EQ(d.y, 0.8f);
    // a still holds 0.1 from the read above, so the check also shows that this call wrote to it.
    GLAPIHUD::Wnd2DGetUVs(w, a, b, c, d, false);
    EXPECT_NE(a.x, 0.1f) << "the first texture's UVs are separate";
    GLAPIHUD::Wnd3DSetFOV(w, 0.75f);
    GLAPIHUD::Wnd3DSetScaling(w, 2.5f);
    EXPECT_EQ(GLAPIHUD::Wnd3DGetFOV(w), 0.75f);
    EXPECT_EQ(GLAPIHUD::Wnd3DGetScaling(w), 2.5f);
    EXPECT_EQ(GLAPIHUD::Wnd3DGetFOV(kInvalidHUDWndHandle), 0.0f);
    GLAPIHUD::TextWndSetFormatedStringWithTag(w, u"Plain", 0);
    // "Plain" needs five characters and the terminator, so 8 is enough and nothing is cut.
    char16_t buf[8];
    GLAPIHUD::TextWndGetFormatedString(w, buf, 8);
    EXPECT_EQ(std::u16string(buf), u"Plain");
    GLAPIHUD::DestroyWnd(w);
}

}  // namespace
