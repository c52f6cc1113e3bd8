// huddemo: builds HUD window trees under the two screen roots, creates, copies and destroys
// windows by handle, prints their computed geometry and colours, answers hit tests for a list
// of touch points and formats localised strings with arguments, tags and colour codes.
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>

#include "Engine/Hud/HUDMgrBC.h"
#include "Engine/Hud/HUDTxtMgrBC.h"
#include "Engine/Hud/HUDWindow.h"
#include "Tools/ToolSupport/ToolHelp.h"

namespace {

// Makes the engine's 16-bit text printable, with control codes shown as numbers in angle brackets.
// A null string gives an empty result.
std::string Utf8(const char16_t* s) {
    std::string r;
    for (; s && *s; ++s) {
        const char16_t c = *s;
        // This test has to come first: it takes values out of the ranges that the branches below
        // would encode. 0xE008 becomes "<E008>" and a colour value 0x00FF becomes "<00FF>".
        if (c >= 0xE000 || c < 0x20 || (c >= 0x80 && c < 0x200)) {
            char buf[16];
            std::snprintf(buf, sizeof(buf), "<%04X>", unsigned(c));
            r += buf;
        } else if (c < 0x80) {
            r += char(c);
        } else if (c < 0x800) {
            // Two bytes, for 0x200 to 0x7FF: 0x0416 gives D0 96.
            r += char(0xC0 | (c >> 6)), r += char(0x80 | (c & 0x3F));
        } else {
            // Three bytes, for 0x800 to 0xDFFF: 0x20AC gives E2 82 AC.
            r += char(0xE0 | (c >> 12)), r += char(0x80 | ((c >> 6) & 0x3F)), r += char(0x80 | (c & 0x3F));
        }
    }
    return r;
}

void Print(const char* name, HUDWindow* w) {
    // The position, clip and colours printed below are computed values, so they are brought up to
    // date first.
    w->ComputePos(true);
    std::printf("%-8s handle %08X pos (%.1f, %.1f, %.1f, %.1f) clip (%.0f, %.0f, %.0f, %.0f) colours %08X %08X %08X %08X\n",
                name, w->GetHandle(), w->afComputedPos[0], w->afComputedPos[1], w->afComputedPos[2],
                w->afComputedPos[3], w->afComputedClip[0], w->afComputedClip[1], w->afComputedClip[2],
                w->afComputedClip[3], w->auiPackedColours[0], w->auiPackedColours[1], w->auiPackedColours[2],
                w->auiPackedColours[3]);
}

// Geometry is written straight into mParams after creation; nothing is computed until Print asks
// for it.
HUDWindow* Make(HUDMgrBC& mgr, HUDWndHandle parent, float x, float y, float w, float h, uint32_t prio) {
    HUDWindow* win = mgr.CreateWin(kHUDWnd_Plain, parent, prio, 1);
    win->mParams.afPosition[0] = x, win->mParams.afPosition[1] = y;
    win->mParams.afPosition[2] = w, win->mParams.afPosition[3] = h;
    win->SetFlags(HUDWindow::kFlag_Visible | HUDWindow::kFlag_HitTest);
    return win;
}

// The string source that FormatTextID calls back: the low 16 bits of the handle choose the text,
// and a null result means that the package is not there.
const char16_t* Strings(void*, StringHandle h, uint32_t) {
    if (StringHandlePackage(h) != 1) return nullptr;  // only package 1 is loaded
    switch (h & 0xFFFF) {
    case 0: return u"Score: \xE008 / \xE00F\x0003";
    // A hex escape takes in every hex digit that follows it, so a code must be followed by a
    // character that is none, such as the space or backslash here.
    case 1: return u"\xE002\x00FF\x00FF\x0100\x0100\\hero\\\xE003 found \xE007 (\xE00A\x0602 kg)";
    case 2: return u"\xE012 and more";
    case 3: return u"the sword";
    default: return u"";
    }
}

// The arguments after h are passed on unchecked, so their number, order and types must suit the
// codes in the string. One static buffer serves all calls, and each call overwrites the text
// before it.
void Format(HUDTxtMgrBC& tm, StringHandle h, ...) {
    static char16_t out[kHUDTxtBufChars];
    va_list ap;
    va_start(ap, h);
    bool used = false;
    const uint32_t n = tm.FormatTextID(out, h, 0, false, false, ap, &used);
    va_end(ap);
    std::printf("string %08X -> %u chars, used %d, visible %u: %s\n", h, n, int(used),
                HUDTxtMgrBC::GetStringNbCharsOut(out, nullptr), Utf8(out).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    constexpr char kUsage[] =
        "usage: huddemo\n"
        "  builds HUD windows and text in code and prints their layout, hit tests and text\n";
    if (tools::AnswerHelp(argc, argv, kUsage)) return 0;
    if (argc > 1) return tools::RefuseUsage(kUsage);
    auto mgr = std::make_unique<HUDMgrBC>();
    mgr->SetScreenSize(0, 400, 240);
    mgr->SetScreenSize(1, 320, 240);

    std::printf("-- windows\n");
    HUDWindow* panel = Make(*mgr, kHUDWnd_UpperRoot, 0.5f, 0.5f, 0.5f, 0.5f, 1);
    panel->mParams.auiAnchor[0] = panel->mParams.auiAnchor[1] = 1;
    // Sets the second component of each of the four colours, at indexes 1, 5, 9 and 13.
    for (int c = 0; c < 4; ++c) panel->mParams.afColours[c * 4 + 1] = 0.5f;
    // The colours were written directly, so the window has to be told that they changed.
    panel->SetColorDirty();
    HUDWindow* button = Make(*mgr, panel->GetHandle(), 0.1f, 0.1f, 0.4f, 0.3f, 2);
    button->SetFlags(HUDWindow::kFlag_ModulateByParent);
    HUDWindow* icon = Make(*mgr, panel->GetHandle(), 0.3f, 0.2f, 0.4f, 0.4f, 3);
    icon->mParams.fRotation = 0.5f;
    icon->mParams.afPivot[0] = icon->mParams.afPivot[1] = 0.5f;
    HUDWindow* lower = Make(*mgr, kHUDWnd_LowerRoot, -0.2f, 0.0f, 0.5f, 1.0f, 0);
    Print("panel", panel);
    Print("button", button);
    Print("icon", icon);
    Print("lower", lower);

    HUDWindow* copy = mgr->CopyWin(panel, kHUDWnd_UpperRoot);
    std::printf("copy of panel: handle %08X, visible %d, children %s\n", copy->GetHandle(), int(copy->IsActive()),
                copy->GetFirstChild() ? "copied" : "none");
    // The handle is taken before the window is destroyed, as copy must not be used afterwards.
    // Looking it up again shows what a stale handle gives.
    const HUDWndHandle stale = copy->GetHandle();
    mgr->DestroyWin(copy);
    std::printf("after destroy: GetWin(%08X) = %s, free slots %u\n", stale, mgr->GetWin(stale) ? "window" : "null",
                mgr->GetFreeSlots());

    std::printf("-- hit tests\n");
    // The third number is the screen index, kept as a float only to share the array and turned
    // back for HitTest.
    const float points[][3] = {{0.5f, 0.5f, 0}, {0.32f, 0.32f, 0}, {0.9f, 0.9f, 0}, {0.1f, 0.5f, 1}, {0.4f, 0.5f, 1}};
    for (const auto& p : points) {
        HUDWindow* hit = mgr->HitTest(p[0], p[1], uint32_t(p[2]));
        // Compares pointers, which works as these four windows are still alive; null or some other
        // window prints "none".
        const char* name = hit == panel ? "panel" : hit == button ? "button" : hit == icon ? "icon"
                                                     : hit == lower ? "lower" : "none";
        std::printf("screen %u (%.2f, %.2f) -> %s\n", unsigned(p[2]), p[0], p[1], name);
    }

    std::printf("-- texts\n");
    HUDTxtMgrBC& tm = GetHUDTxtMgr();
    // The source must be set before the first Format, since handles are resolved through it.
    tm.SetStringSources(Strings, nullptr, nullptr);
    tm.SetTagValue(u"Hero", u"Ann");
    Format(tm, MakeStringHandle(1, 0, 0), 1250, 7);
    Format(tm, MakeStringHandle(1, 0, 1), u"a key", 2.5);
    // The argument is itself a string handle, for "the sword".
    Format(tm, MakeStringHandle(1, 0, 2), MakeStringHandle(1, 0, 3));
    // Package 2 makes Strings return null, which shows how a missing string is formatted.
    Format(tm, MakeStringHandle(2, 0, 0));
    return 0;
}
