// Text attribute: displayed text, keep flag and language change, measurements, fit scale.
#include "Engine/Hud/HUDTextWindow.h"

#include <gtest/gtest.h>

#include <memory>

#include "Engine/Hud/HUDMgrBC.h"
#include "Engine/Hud/HUDTestFont.h"
#include "Engine/Hud/HUDTxtMgrBC.h"
#include "Engine/Hud/HUDWindow.h"

namespace {

// Text returned for string 1. Changing it before UpdateActiveLanguage plays the part of a language
// switch. It is shared by the tests, so a test that changes it must set it back.
const char16_t* gLanguage = u"Hello";
// String source for the text manager. The low 16 bits of the handle select the text, and unknown
// numbers give an empty string. The last character of string 2 is a placeholder that SetTextF
// replaces with its argument.
const char16_t* Strings(void*, StringHandle h, uint32_t) {
    if ((h & 0xFFFF) == 1) return gLanguage;
    if ((h & 0xFFFF) == 2) return u"N=\xE008";
    return u"";
}

// Members are destroyed in reverse order, so the manager and its windows go before the resource
// environment that holds the style they use. Keep mgr declared after e.
struct TextEnv {
    test::TexResEnv e;
    std::unique_ptr<HUDMgrBC> mgr = std::make_unique<HUDMgrBC>();
    HUDWindow* win = nullptr;
    HUDTextWindow* text = nullptr;
    TextEnv() {
        LoadHUDTestFont(e);
        GetHUDTxtMgr().SetStringSources(Strings, nullptr, nullptr);
        win = mgr->CreateWin(kHUDWnd_Text, kHUDWnd_UpperRoot, 0, 0);
        text = win->pTextAttr;
        text->SetStyle(e.Find<RZTextStyle>(kRes_TextStyle, "S"), 1);
    }
};

}  // namespace

TEST(HUDTextWindow, KeepFlagAndLanguageChange) {
    TextEnv t;
    ASSERT_NE(t.text, nullptr);
    gLanguage = u"Hello";
    // A string set without arguments is kept by its handle, so the language change below can fetch
    // it again. The return value is the number of characters, 5 for "Hello".
    EXPECT_EQ(t.text->SetTextF(false, MakeStringHandle(1, 0, 1)), 5u);
    EXPECT_TRUE(t.text->IsKept());
    gLanguage = u"Hallo!";
    t.mgr->UpdateActiveLanguage();
    EXPECT_EQ(std::u16string(t.text->GetText()), u"Hallo!");
    // Text built with an argument is not kept. The language change therefore leaves "N=4" as it
    // is.
    t.text->SetTextF(false, MakeStringHandle(1, 0, 2), 4);
    EXPECT_FALSE(t.text->IsKept());
    EXPECT_EQ(std::u16string(t.text->GetText()), u"N=4");
    t.mgr->UpdateActiveLanguage();
    EXPECT_EQ(std::u16string(t.text->GetText()), u"N=4");
    gLanguage = u"Hello";
}

TEST(HUDTextWindow, GetStringAlwaysTerminates) {
    TextEnv t;
    // The filler shows whether a terminator is really written. The size of 4 includes it, so only
    // three characters of "abcdef" fit.
    char16_t out[4] = {u'#', u'#', u'#', u'#'};
    EXPECT_EQ(t.text->GetString(out, 4), 0u);  // no text yet
    EXPECT_EQ(out[0], 0);
    t.text->SetString(u"abcdef");
    EXPECT_EQ(t.text->GetString(out, 4), 3u);
    EXPECT_EQ(std::u16string(out), u"abc");
    EXPECT_EQ(t.text->GetString(nullptr, 4), 0u);
    EXPECT_EQ(t.text->GetVisibleCount(), 6u);
}

TEST(HUDTextWindow, Measurements) {
    TextEnv t;
    t.text->SetXYScale(0.01f, 0.01f);  // glyphs 20 pixels wide on the 400-pixel screen
    // The empty line between the two breaks counts as a line of its own.
    EXPECT_EQ(t.text->GetNbLines(u"a\n\nb"), 3u);
    EXPECT_EQ(t.text->GetStringHeight(u""), 0.0f);
    EXPECT_GT(t.text->GetStringHeight(u"ab"), 0.0f);
    // Null means the text of the window itself, which has not been set yet, so there are no lines.
    // The fit test below measures its text the same way.
    EXPECT_EQ(t.text->GetNbLines(nullptr), 0u);
    // No style: nothing is measured.
    t.text->SetStyle(nullptr, 0xFFFFFFFFu);
    EXPECT_EQ(t.text->GetNbLines(u"a"), 0u);
    EXPECT_EQ(t.text->GetStringWidth(u"a", false), 0.0f);
}

TEST(HUDTextWindow, FitScale) {
    TextEnv t;
    // A text without width answers 1; a text fitting at the maximum answers the maximum.
    EXPECT_EQ(t.text->GetBestScaleToFit(u"", 0.01f, 2.0f, 1.0f, 1.0f, 1), 1.0f);
    EXPECT_FLOAT_EQ(t.text->GetBestScaleToFit(u"a", 0.0001f, 0.001f, 1.0f, 1.0f, 1), 0.001f);
    // A long text on a fitting window: scales lowered until it fits, within the limits.
    t.win->SetFlags(0x4000);
    t.text->mfMinScale = 0.0001f;
    t.text->mfMaxScale = 1.0f;
    t.text->mfMaxWidth = 1.0f;
    t.text->mfMaxHeight = 1.0f;
    t.text->muiFitLines = 2;
    t.text->SetString(u"aaaa bbbb cccc dddd eeee aaaa bbbb");
    const float s = t.text->mfScaleX;
    // Both axes get the same scale, so the glyphs keep their proportions.
    EXPECT_EQ(t.text->mfScaleY, s);
    EXPECT_GE(s, 0.0001f);
    EXPECT_LT(s, 1.0f);
    EXPECT_LE(t.text->GetNbLines(nullptr), 2u);
    EXPECT_LE(t.text->GetStringWidth(nullptr, true), 1.0f);
    EXPECT_LE(t.text->GetStringHeight(nullptr), 1.0f);
    // Never below the minimum.
    t.text->mfMinScale = 0.5f;
    t.text->SetString(u"aaaa bbbb cccc dddd eeee aaaa bbbb");
    EXPECT_EQ(t.text->mfScaleX, 0.5f);
}
