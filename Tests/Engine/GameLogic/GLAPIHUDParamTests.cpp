// The HUD table's text settings and parameter records on run-time windows: margins, alternate
// colours (quantised), lines to print, styles, subtitles without packages, the four records
// and the deprecated combined record.
#include <gtest/gtest.h>

#include <cstring>

#include "../GameObj/GOTestWorld.h"
#include "Engine/GameLogic/GLAPIHUD.h"
#include "Engine/Hud/HUD3DWindow.h"
#include "Engine/Hud/HUDTextWindow.h"
#include "Engine/Hud/HUDTxtMgrBC.h"
#include "Engine/Hud/HUDWindow.h"

namespace {

// Checks that text settings and parameter records keep their values on the way through the HUD
// table. Each test creates a window under the upper root, sets it through the table and reads it
// back, partly through the getters and partly from the HUDWindow that the manager holds for the
// handle. Many out parameters are filled with marker values first, so that a refused call can be
// told from one that wrote something. The tables of record sizes and tags use one window
// throughout, and the accepted sizes decide how much of a record is taken or filled.
class APIHUDParams : public GOTestWorld {};

TEST_F(APIHUDParams, MarginsLinesAndAlternateColours) {
    const HUDWndHandle w = GLAPIHUD::CreateWnd(kHUDWnd_Text, kHUDWnd_UpperRoot, 0);
    ASSERT_NE(w, kInvalidHUDWndHandle);
    GLAPIHUD::TextWndSetMargins(w, BURect(1, 2, 3, 4));
    // The nines are markers: the first getter must replace them, and the one with the invalid
    // handle below must keep them.
    BURect m(9, 9, 9, 9);
    GLAPIHUD::TextWndGetMargins(w, m);
    EXPECT_EQ(m.x, 1.0f);
    EXPECT_EQ(m.height, 4.0f);
    BURect untouched(9, 9, 9, 9);
    GLAPIHUD::TextWndGetMargins(kInvalidHUDWndHandle, untouched);
    EXPECT_EQ(untouched.x, 9.0f);

    GLAPIHUD::TextWndSetLinesToPrint(w, 2, 3);
    // The window was created as a text window, so its text attribute can be read directly here.
    HUDTextWindow* t = GetHUDMgr()->GetWin(w)->pTextAttr;
    EXPECT_EQ(t->muiFirstLine, 2u);
    EXPECT_EQ(t->muiLineCount, 3u);

    struct Case {
        const char* name;
        uint32_t index;
        BUVector4 in, out;
    };
    // The results follow from scaling by 256, dropping the fraction and holding the number to
    // 0..255, then dividing by 255. So 0.75 gives 192, where rounding 0.75 * 255 would give 191,
    // and 0.001 gives 0.256 and thus 0. 1.0 would reach 256 and is held to 255.
    const Case cases[] = {
        {"quantised", 1, BUVector4(0.5f, 1.0f, 0.0f, 0.99999f), BUVector4(128.0f / 255.0f, 1.0f, 0.0f, 1.0f)},
        {"below zero and small", 0, BUVector4(-1.0f, 0.001f, 0.25f, 0.75f),
         BUVector4(0.0f, 0.0f, 64.0f / 255.0f, 192.0f / 255.0f)},
        {"index past the colours", 4, BUVector4(0, 0, 0, 0), BUVector4(7, 7, 7, 7)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        GLAPIHUD::TextWndSetAlternateColor(w, k.index, k.in);
        // The sevens must survive for index 4, which the getter does not answer.
        BUVector4 got(7, 7, 7, 7);
        GLAPIHUD::TextWndGetAlternateColor(w, k.index, got);
        EXPECT_FLOAT_EQ(got.x, k.out.x);
        EXPECT_FLOAT_EQ(got.y, k.out.y);
        EXPECT_FLOAT_EQ(got.z, k.out.z);
        EXPECT_FLOAT_EQ(got.w, k.out.w);
    }
    EXPECT_EQ(GLAPIHUD::TextWndGetBestScaleToFit(kInvalidHUDWndHandle, u"abc", 0.5f, 2.0f, 1, 1, 1), 0.0f);
    GLAPIHUD::DestroyWnd(w);
}

TEST_F(APIHUDParams, StylesAndSubtitlesWithoutResources) {
    const HUDWndHandle w = GLAPIHUD::CreateWnd(kHUDWnd_Plain, kHUDWnd_UpperRoot, 0);
    ASSERT_NE(w, kInvalidHUDWndHandle);
    HUDWindow* win = GetHUDMgr()->GetWin(w);
    // The window is created plain, so this also shows that a text call works on a window that was
    // not made as a text window.
    GLAPIHUD::TextWndSetStyle(w, 0);
    ASSERT_NE(win->pTextAttr, nullptr) << "the text attribute is made";
    EXPECT_EQ(GLAPIHUD::TextWndGetStyle(w), HUDTxtMgrBC::GetDefaultStyle()) << "0 is the default style";
    // Cleared by hand, as the first style call may have raised it and the next check needs to see
    // only the second call.
    win->bChanged = false;
    // 0 and 0xFFFFFFFF end up as the same style here, so this call counts as no change.
    GLAPIHUD::TextWndSetStyle(w, 0xFFFFFFFFu);
    EXPECT_FALSE(win->bChanged) << "the same style again changes nothing";
    // The ID is stored although no resource stands behind it: the table answers 0x1234 while
    // GetStyle on the attribute gives null. Code that needs the resource has to expect that null.
    GLAPIHUD::TextWndSetStyle(w, 0x1234);
    EXPECT_EQ(GLAPIHUD::TextWndGetStyle(w), 0x1234u) << "kept even without a resource";
    EXPECT_TRUE(win->bChanged);
    EXPECT_EQ(win->pTextAttr->GetStyle(), nullptr);
    EXPECT_EQ(GLAPIHUD::TextWndGetStyle(kInvalidHUDWndHandle), 0xFFFFFFFFu);

    // The fives in this block are markers, since a style without a resource must leave the out
    // parameters alone.
    BUVector2 scale(5, 5);
    GLAPIHUD::TextStyleGetScale(0x1234, scale);
    BUVector4 colour(5, 5, 5, 5);
    GLAPIHUD::TextStyleGetColor(0x1234, colour);
    HUDAlignment align{5, 5};
    GLAPIHUD::TextStyleGetAlignment(0xFFFFFFFFu, align);
    EXPECT_EQ(scale.x, 5.0f) << "no style: untouched";
    EXPECT_EQ(colour.w, 5.0f);
    EXPECT_EQ(align.uiVertical, 5u);

    struct Case {
        const char* name;
        StringHandle s;
    };
    const Case cases[] = {{"none", kInvalidStringHandle}, {"absent package", 0x7F000001u}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(GLAPIHUD::SubTitleGetSubStringCount(k.s), 0u);
        float a = 3.0f, b = 4.0f;
        EXPECT_FALSE(GLAPIHUD::SubTitleGetSubStringTimes(k.s, 0, &a, &b));
        EXPECT_EQ(a, 3.0f) << "untouched";
        EXPECT_EQ(b, 4.0f);
        EXPECT_EQ(GLAPIHUD::SubTitleWndSetText(w, kInvalidStringHandle, 0), 0u);
    }
    GLAPIHUD::DestroyWnd(w);
}

TEST_F(APIHUDParams, RecordsRoundTrip) {
    const HUDWndHandle w = GLAPIHUD::CreateWnd(kHUDWnd_3D, kHUDWnd_UpperRoot, 2);
    ASSERT_NE(w, kInvalidHUDWndHandle);
    HUDWindow* win = GetHUDMgr()->GetWin(w);
    // Taken before the record is applied, to compare with afterwards. If the bit were not set now,
    // the later check would prove nothing.
    const uint32_t runTime = win->GetFlags() & HUDWindow::kFlag_RunTime;
    ASSERT_NE(runTime, 0u);

    HUDWndParam base;
    base.uiFlags = 0x2 | 0x4;  // no run-time bit: the framework keeps its own
    base.afPosition[0] = 0.25f;
    base.afPosition[2] = 0.5f;
    base.uiPriority = 7;
    base.afColours[3][1] = 0.125f;
    base.fRotation = 0.75f;
    base.fParallax = 2.0f;
    base.hParent = 0x1234;  // read only
    HUD3dWndParam three;
    three.fFieldOfView = 0.5f;
    three.afScaling[2] = 3.0f;
    HUDTextWndParam text;
    text.afMargins[1] = 0.125f;
    text.uiFitLines = 3;
    text.fMaxScale = 2.0f;
    // A null record is skipped. No 2D record is given here, so the 2D values read below are still
    // the defaults.
    EXPECT_TRUE(GLAPIHUD::WndSetParam(w, &base, nullptr, &three, &text));
    // Both sources meet in the low byte: 0x6 from the record and the run-time bit that the window
    // kept.
    EXPECT_EQ(win->GetFlags() & 0xFFu, 0x6u | runTime);
    // The 0x1234 in the record did not move the window; the parent is only reported through
    // records, not set by them.
    EXPECT_EQ(GLAPIHUD::GetParent(w), kHUDWnd_UpperRoot);

    HUDWndParam gotBase;
    HUD2dWndParam got2D;
    HUD3dWndParam got3D;
    HUDTextWndParam gotText;
    // Markers again, so the values compared below must have been written by the getter.
    gotBase.fRotation = gotText.fMaxScale = got3D.fFieldOfView = -1.0f;
    EXPECT_TRUE(GLAPIHUD::WndGetParam(w, &gotBase, &got2D, &got3D, &gotText));
    EXPECT_EQ(gotBase.hParent, kHUDWnd_UpperRoot);
    EXPECT_EQ(gotBase.hHandle, kInvalidHUDWndHandle) << "the record's handle is left alone";
    EXPECT_EQ(gotBase.afPosition[0], 0.25f);
    EXPECT_EQ(gotBase.uiPriority, 7u);
    EXPECT_EQ(gotBase.afColours[3][1], 0.125f);
    EXPECT_EQ(gotBase.fRotation, 0.75f);
    EXPECT_EQ(gotBase.fParallax, 2.0f);
    EXPECT_EQ(got2D.afUVs[2], 1.0f) << "the default window's 2D attribute";
    EXPECT_EQ(got3D.fFieldOfView, 0.5f);
    EXPECT_EQ(got3D.afScaling[2], 3.0f);
    EXPECT_EQ(gotText.afMargins[1], 0.125f);
    EXPECT_EQ(gotText.uiFitLines, 3u);
    EXPECT_EQ(gotText.fMaxScale, 2.0f);

    struct Case {
        const char* name;
        uint32_t tag, size;
        bool ok;
        float parallax;  // after the set
    };
    // The cases share the window. 140 is one float short of 144, so the parallax of 2 set above
    // stays. 144 then writes the 0 of the new record, and the two refused records leave that 0 in
    // place.
    const Case cases[] = {{"older size keeps the parallax", HUDWndParam::kTag, 140, true, 2.0f},
                          {"full size sets it", HUDWndParam::kTag, 144, true, 0.0f},
                          {"foreign tag", 0x12345678u, 144, false, 0.0f},
                          {"too small", HUDWndParam::kTag, 16, false, 0.0f}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        HUDWndParam r;
        r.uiTag = k.tag;
        // Only the stated size changes; r is a full record in memory in each case.
        r.uiSize = k.size;
        EXPECT_EQ(GLAPIHUD::WndSetParam(w, &r, nullptr, nullptr, nullptr), k.ok);
        // The window keeps the parallax of the record in its fDepth.
        EXPECT_EQ(win->mParams.fDepth, k.parallax);
    }
    EXPECT_FALSE(GLAPIHUD::WndGetParam(kInvalidHUDWndHandle, &gotBase, nullptr, nullptr, nullptr));
    GLAPIHUD::DestroyWnd(w);
}

// Reads the old record in each size first, then changes a single value in a filled record and
// sends it back.
TEST_F(APIHUDParams, DeprecatedCombinedRecord) {
    const HUDWndHandle w = GLAPIHUD::CreateWnd(kHUDWnd_3D, kHUDWnd_UpperRoot, 0);
    ASSERT_NE(w, kInvalidHUDWndHandle);
    GLAPIHUD::Wnd3DSetFOV(w, 0.25f);
    GLAPIHUD::WndSetRotation(w, 1.5f);

    struct Case {
        const char* name;
        uint32_t size;
        bool ok, bodyWritten;
    };
    // The size selects the kind of body. A 2D size on a 3D window still succeeds and fills the
    // general part, but the body is left alone. A size of no kind fails altogether.
    const Case cases[] = {{"3D size", HUDWndParam_Deprecated::kSize3D, true, true},
                          {"2D size on a 3D window", HUDWndParam_Deprecated::kSize2D, true, false},
                          {"size of no kind", 100, false, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        HUDWndParam_Deprecated rec;
        rec.uiSize = k.size;
        // The fill makes an untouched body recognisable. Read as a float, the pattern is not 0.25,
        // so the field of view cannot match by accident.
        std::memset(rec.aucBody, 0xAB, sizeof(rec.aucBody));
        EXPECT_EQ(GLAPIHUD::WndGetParam_Deprecated(w, &rec), k.ok);
        float rotation = 0.0f, fov = 0.0f;
        // The record keeps its floats inside raw arrays, so they are copied out as bytes; reading
        // them through a cast pointer would break the aliasing rules.
        std::memcpy(&rotation, &rec.auiGeneral[30], 4);  // after handle .. colours
        std::memcpy(&fov, &rec.aucBody[28], 4);
        // After a refused call the general part holds nothing to compare, so the rotation is
        // checked for accepted sizes only.
        if (k.ok) EXPECT_EQ(rotation, 1.5f);
        EXPECT_EQ(fov == 0.25f, k.bodyWritten);
        EXPECT_EQ(rec.aucBody[0] == 0xAB, !k.bodyWritten);
    }

    HUDWndParam_Deprecated rec;
    rec.uiSize = HUDWndParam_Deprecated::kSize3D;
    // Filled from the window first, so that everything except the field of view goes back with the
    // value it had.
    ASSERT_TRUE(GLAPIHUD::WndGetParam_Deprecated(w, &rec));
    const float fov = 0.75f;
    std::memcpy(&rec.aucBody[28], &fov, 4);
    rec.ucType = kHUDWnd_3D;
    EXPECT_TRUE(GLAPIHUD::WndSetParam_Deprecated(w, &rec));
    EXPECT_EQ(GLAPIHUD::Wnd3DGetFOV(w), 0.75f);
    EXPECT_EQ(GLAPIHUD::WndGetRotation(w), 1.5f) << "the general part went back unchanged";
    EXPECT_FALSE(GLAPIHUD::WndSetParam_Deprecated(w, nullptr));
    EXPECT_FALSE(GLAPIHUD::WndGetParam_Deprecated(kInvalidHUDWndHandle, &rec));
    GLAPIHUD::DestroyWnd(w);
}

}  // namespace
