// huddemo: builds HUD window trees under the two screen roots, creates, copies and destroys
// windows by handle, prints their computed geometry and colours, answers hit tests for a list
// of touch points and formats localised strings with arguments, tags and colour codes.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Graphics/GRImp.h"
#include "Engine/Graphics/GRGraphicsMgr.h"
#include "Engine/Hud/HUDMgr.h"
#include "Platform/Gpu/GpuDisplay.h"
#include "Platform/Gpu/GpuPng.h"
#include "Engine/Hud/HUD2DWindow.h"
#include "Engine/Hud/HUD3DWindow.h"
#include "Engine/Hud/HUDMgrBC.h"
#include "Engine/Hud/HUDTextLayout.h"
#include "Engine/Hud/HUDTextWindow.h"
#include "Engine/Hud/HUDTxtMgrBC.h"
#include "Engine/Hud/HUDWindow.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/KNEngineMgr.h"
#include "Engine/Resources/RZTextStyle.h"
#include "Platform/Gpu/SoftGpu.h"
#include "Platform/Os/Clock.h"
#include "Tools/Lib/ToolSupport/HeadlessEngine.h"
#include "Tools/Lib/TexResFixtures/TexResFixtures.h"
#include "Tools/Lib/ToolSupport/ToolHelp.h"

namespace {

// Shows HUD layout, hit testing and text formatting as console output, in two separate ways.
// Without arguments it builds windows by hand in a manager of its own, then formats strings from a
// small built-in table. With a ROM directory it runs the engine, adds sprites once their window
// has loaded, and walks the loaded trees before the engine stops, optionally comparing the
// displays with stored pictures. Both ways use the global text manager, and strings pass through a
// converter that writes control and formatting codes as hex in angle brackets and the rest as
// UTF-8.
std::string Utf8(const char16_t* s) {
    std::string r;
    for (; s && *s; ++s) {
        const char16_t c = *s;
        // Codes shown as hex: below 0x20, 0x80 to 0x1FF and from 0xE000 up, so 0xE008 prints as
        // <E008>. The 0x80 to 0x1FF range takes in the values 0x00FF and 0x0100 that follow a code
        // in the demo strings.
        if (c >= 0xE000 || c < 0x20 || (c >= 0x80 && c < 0x200)) {
            char buf[16];
            std::snprintf(buf, sizeof(buf), "<%04X>", unsigned(c));
            r += buf;
        } else if (c < 0x80) {
            r += char(c);
        } else if (c < 0x800) {
            // Two bytes for 0x200 to 0x7FF: 0x0416 gives D0 96.
            r += char(0xC0 | (c >> 6)), r += char(0x80 | (c & 0x3F));
        } else {
            // Three bytes for what remains up to 0xDFFF: 0x2013 gives E2 80 93.
            r += char(0xE0 | (c >> 12)), r += char(0x80 | ((c >> 6) & 0x3F)), r += char(0x80 | (c & 0x3F));
        }
    }
    return r;
}

void Print(const char* name, HUDWindow* w) {
    // The geometry, clip and colours printed below are results of ComputePos, so it has to run
    // first.
    w->ComputePos(true);
    std::printf("%-8s handle %08X pos (%.1f, %.1f, %.1f, %.1f) clip (%.0f, %.0f, %.0f, %.0f) colours %08X %08X %08X %08X\n",
                name, w->GetHandle(), w->afComputedPos[0], w->afComputedPos[1], w->afComputedPos[2],
                w->afComputedPos[3], w->afComputedClip[0], w->afComputedClip[1], w->afComputedClip[2],
                w->afComputedClip[3], w->auiPackedColours[0], w->auiPackedColours[1], w->auiPackedColours[2],
                w->auiPackedColours[3]);
}

// The rectangle is stored as x, y, width, height. The manager keeps the window, so callers hold a
// plain pointer that ends with DestroyWin.
HUDWindow* Make(HUDMgrBC& mgr, HUDWndHandle parent, float x, float y, float w, float h, uint32_t prio) {
    HUDWindow* win = mgr.CreateWin(kHUDWnd_Plain, parent, prio, 1);
    win->mParams.afPosition[0] = x, win->mParams.afPosition[1] = y;
    win->mParams.afPosition[2] = w, win->mParams.afPosition[3] = h;
    win->SetFlags(HUDWindow::kFlag_Visible | HUDWindow::kFlag_HitTest);
    return win;
}

// String source handed to the text manager. The low 16 bits of the handle pick the entry, and the
// returned literals live for the whole run. A null return means the package is absent, while an
// unknown entry of package 1 gives an empty string.
const char16_t* Strings(void*, StringHandle h, uint32_t) {
    if (StringHandlePackage(h) != 1) return nullptr;  // only package 1 is loaded
    switch (h & 0xFFFF) {
    case 0: return u"Score: \xE008 / \xE00F\x0003";
    // A hex escape takes in every hex digit after it, so the space before "found" is needed:
    // without it the f would become part of the code. The same holds for "and more" in the next
    // entry.
    case 1: return u"\xE002\x00FF\x00FF\x0100\x0100\\hero\\\xE003 found \xE007 (\xE00A\x0602 kg)";
    case 2: return u"\xE012 and more";
    case 3: return u"the sword";
    default: return u"";
    }
}

// The arguments travel untyped, so their types and order must match the codes in the string:
// integers for entry 0, a UTF-16 string and a double for entry 1, a string handle for entry 2.
void Format(HUDTxtMgrBC& tm, StringHandle h, ...) {
    // One static buffer serves all calls; each call overwrites the text of the one before, which
    // is printed before returning.
    static char16_t out[kHUDTxtBufChars];
    va_list ap;
    va_start(ap, h);
    bool used = false;
    const uint32_t n = tm.FormatTextID(out, h, 0, false, false, ap, &used);
    va_end(ap);
    std::printf("string %08X -> %u chars, used %d, visible %u: %s\n", h, n, int(used),
                HUDTxtMgrBC::GetStringNbCharsOut(out, nullptr), Utf8(out).c_str());
}

// The laid-out characters of a text window (in the window, wrapped and aligned with the
// window's scale): code, font page (-1: none holds it), position and colour.
void PrintRecords(HUDTextWindow* t, int depth) {
    TextInfo info;
    if (!t->FillTextInfo(info)) return;
    // One record more than the text has characters. The length is taken without a null test, so
    // the caller must make sure that the window has text.
    std::vector<HUDRenderChar> records(std::char_traits<char16_t>::length(t->GetText()) + 1);
    uint32_t count = 0;
    float height = 0.0f;
    GetHUDTxtMgr().ComputeText(records.data(), uint32_t(records.size()), t->GetText(), count, &info, height);
    std::printf("%*s%u records, height %.1f:", depth * 2, "", count, height);
    for (uint32_t i = 0; i < count; ++i) {
        const HUDRenderChar& r = records[i];
        // A page of all ones marks a character without a font page; it prints as "?!" in place of
        // its glyph. The glyph is cut to one byte for the console.
        std::printf(" %c%s(%.0f,%.0f)%08X", r.uiPage == 0xFFFFFFFFu ? '?' : char(r.uiGlyph),
                    r.uiPage == 0xFFFFFFFFu ? "!" : "", r.fX, r.fY, r.uiColor);
    }
    std::printf("\n");
}

// One window of a loaded tree: its name CRC, handle, attributes, geometry and colours.
void PrintTree(HUDWindow* w, int depth) {
    // A window is computed before the walk goes down to its children.
    w->ComputePos(false);
    std::printf("%*s%08X handle %08X %s%s%s%s%s pos (%.1f, %.1f, %.1f, %.1f) clip (%.0f, %.0f, %.0f, %.0f) depth %.2f "
                "colours %08X %08X %08X %08X\n",
                depth * 2, "", w->uiCRC, w->GetHandle(), w->IsActive() ? "shown" : "hidden",
                (w->GetFlags() & HUDWindow::kFlag_Wide) ? " wide" : "", w->pTextAttr ? " text" : "",
                w->p2DAttr ? " 2d" : "", w->p3DAttr ? " 3d" : "", w->afComputedPos[0], w->afComputedPos[1],
                w->afComputedPos[2], w->afComputedPos[3], w->afComputedClip[0], w->afComputedClip[1],
                w->afComputedClip[2], w->afComputedClip[3], w->fAccDepth, w->auiPackedColours[0],
                w->auiPackedColours[1], w->auiPackedColours[2], w->auiPackedColours[3]);
    if (w->pTextAttr && w->pTextAttr->GetText()) {
        RZTextStyle* style = w->pTextAttr->GetStyle();
        // The order of the tests matters: a missing style is caught first, and the font is asked
        // for only once the style's resource is loaded.
        std::printf("%*s  text \"%s\" scale %.3f style %s\n", depth * 2, "", Utf8(w->pTextAttr->GetText()).c_str(),
                    w->pTextAttr->mfScaleX,
                    !style                         ? "none"
                    : !style->IsResLoaded(false)   ? "not loaded"
                    : style->GetFont()             ? "with font"
                                                   : "no font");
    }
    // PrintRecords measures the text without a null test, so text is tested here again, along with
    // the style.
    if (w->pTextAttr && w->pTextAttr->GetText() && w->pTextAttr->GetStyle()) PrintRecords(w->pTextAttr, depth + 1);
    if (w->p3DAttr) {
        GOGameObj* o = HUD3DWindow::ResolveObject(w->p3DAttr->GetObj(), false);
        // Active needs both bits of 0x81; an object with just one of them prints as inactive, and
        // an unresolved one as none.
        std::printf("%*s  object %08X%s\n", depth * 2, "", w->p3DAttr->GetObj(),
                    !o ? " (none)" : (o->GetFlags() & 0x81u) == 0x81u ? " (active)" : " (inactive)");
    }
    // Depth first, children in sibling order, each level indented by two more spaces.
    for (HUDWindow* c = w->GetFirstChild(); c; c = c->GetNextSibling()) PrintTree(c, depth + 1);
}

// Sprites at run time in the demo's sprite window: three in a row, the middle one half
// transparent.
void AddSprites(HUDWindow* w) {
    // A window without 2D attributes is left alone, as the sprites live in that part.
    if (!w || !w->p2DAttr) return;
    const uint32_t counts[] = {4};
    w->p2DAttr->SetupSprites(1, counts);
    for (int i = 0; i < 3; ++i) {
        HUDSpriteRecord* s = w->p2DAttr->GetSprite(w->p2DAttr->CreateSprite(0));
        // The left edges fall at 0.05, 0.36 and 0.67; each sprite is 0.27 wide, which leaves gaps
        // of 0.04 and ends the row at 0.94.
        const float x = 0.05f + 0.31f * float(i), y = 0.15f;
        const float cx[4] = {x, x + 0.27f, x + 0.27f, x}, cy[4] = {y, y, y + 0.7f, y + 0.7f};
        const float u[4] = {0, 1, 1, 0}, v[4] = {0, 0, 1, 1};
        // Corners run around the rectangle, and the texture coordinates follow the same order, so
        // corner 2 is the far one at (1, 1). The low byte of the colour is alpha: 0x80 is 128 of
        // 255.
        for (int k = 0; k < 4; ++k) s->aCorners[k] = {cx[k], cy[k], i == 1 ? 0xFFFFFF80u : 0xFFFFFFFFu, u[k], v[k]};
        s->uiFlags |= HUDSpriteRecord::kSet;
    }
}

// The demo data run: the engine over the ROM with the software GPU for a number of frames; the
// HUD package of the demo loads and activates by its script. Prints the loaded window trees and
// hit tests, writes the displays as PNG.
// The shown displays against the golden pictures in dir ("hud-demo-upper-left.png", ...;
// VK_UPDATE_GOLDEN=1 rewrites them): true when every component is within 2 of the golden.
bool CompareDisplays(const std::string& dir) {
    static const char* const kNames[3] = {"upper-left", "upper-right", "lower"};
    bool same = true;
    for (unsigned d = 0; d < 3; ++d) {
        const std::string golden = dir + "/hud-demo-" + kNames[d] + ".png";
        const std::string shown = golden + ".shown.png";
        // When rewriting is asked for, the golden is written first and the comparison below then
        // runs against the new file.
        if (std::getenv("VK_UPDATE_GOLDEN")) platform::GpuWriteShownDisplayPng(d, golden);
        tools::TexImage a, b;
        // Equal sizes are required before the loop, which indexes both pictures with the length of
        // the first.
        if (!platform::GpuWriteShownDisplayPng(d, shown) || !tools::ReadPng(shown, a) || !tools::ReadPng(golden, b) ||
            a.width != b.width || a.height != b.height) {
            std::printf("display %s: no picture to compare with %s\n", kNames[d], golden.c_str());
            same = false;
            continue;
        }
        uint32_t off = 0;
        // Counts colour components, not pixels: 120 against 122 passes, 120 against 123 counts as
        // one.
        for (size_t i = 0; i < a.rgba.size(); ++i) off += std::abs(int(a.rgba[i]) - int(b.rgba[i])) > 2;
        std::printf("display %s: %u components differ from %s\n", kNames[d], off, golden.c_str());
        // The shown picture is deleted only on a match, so after a mismatch it stays beside the
        // golden to be looked at.
        if (off) same = false;
        else std::remove(shown.c_str());
    }
    return same;
}

int RunDemo(platform::Options& options, uint32_t frames, bool stereo, const std::string& compareDir) {
    tools::HeadlessDemoRun run("huddemo");
    if (!run.Start(options)) return 1;
    // Stereo takes three switches together: the HUD renderer's flag, the platform's permission and
    // the request to the device.
    if (stereo && gpGraphicsMgrPtr) {
        GRRenderHUD::msbUpperHUDStereo = true;
        platform::GpuSetStereoVisionAllowed(true);
        gpGraphicsMgrPtr->GetDevice().SetStereoRequested(true);
    }
    bool ok = true;
    bool sprites = false;
    for (uint32_t frame = 1; frame <= frames && ok; ++frame) {
        // The sprite window exists only after the HUD package has loaded, so it is looked for
        // before each frame until found; the flag then keeps the sprites from being added again.
        if (!sprites && gpHUDMgrPtr) {
            HUDWindow* w = gpHUDMgrPtr->GetWin(gpHUDMgrPtr->FindWindowHandle(0xDE2F8DDCu));  // "HudSprites"
            if (w) AddSprites(w), sprites = true;
            // In stereo the upper windows stand out of the screen (the library gives depth 0).
            if (w && stereo) {
                // The top-level upper windows get 0.1, 0.2, 0.3 and so on in sibling order. This
                // happens once, for the windows present when the sprite window is first found.
                float depth = 0.1f;
                for (HUDWindow* c = gpHUDMgrPtr->GetRoot(0)->GetFirstChild(); c; c = c->GetNextSibling()) {
                    c->mParams.fDepth = depth;
                    depth += 0.1f;
                }
            }
        }
        ok = gpEngineMgrPtr->RunFrame();
    }
    if (gpHUDMgrPtr) {
        for (uint32_t screen = 0; screen < 2; ++screen) {
            std::printf("-- screen %u\n", screen);
            PrintTree(gpHUDMgrPtr->GetRoot(screen), 0);
        }
        std::printf("-- hit tests\n");
        // The third number is the screen, held as a float so that one array carries the whole
        // point.
        const float points[][3] = {
            {0.1f, 0.1f, 0}, {0.68f, 0.15f, 0}, {0.9f, 0.9f, 0}, {0.5f, 0.75f, 1}, {0.5f, 0.1f, 1}};
        for (const auto& p : points) {
            HUDWindow* hit = gpHUDMgrPtr->HitTest(p[0], p[1], uint32_t(p[2]));
            std::printf("screen %u (%.2f, %.2f) -> %08X\n", unsigned(p[2]), p[0], p[1], hit ? hit->uiCRC : 0xFFFFFFFFu);
        }
    }
    // The shown displays are read here, so this has to come before Stop. A run that ended early
    // skips it and reports failure.
    if (ok && !compareDir.empty()) ok = CompareDisplays(compareDir);
    run.Stop();
    run.PrintGpuStats();
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    constexpr char kUsage[] =
        "usage: huddemo [--rom DIR [--frames N] [--png DIR] [--png-every N] [--stereo] [--compare DIR]\n"
        "               [--log NAMES]]\n"
        "  without --rom: builds HUD windows and text in code and prints their layout, hit tests and\n"
        "  text; with --rom: runs N frames (default 60) of the demo data on the software GPU, prints\n"
        "  the loaded HUD window trees and hit tests and writes the displays as PNG; --compare\n"
        "  checks the last frame's displays against the golden pictures in DIR\n";
    if (tools::AnswerHelp(argc, argv, kUsage)) return 0;
    // Any argument left after the help check selects the engine run, which in turn needs --rom:
    // "--stereo" alone is refused.
    if (argc > 1) {
        platform::Options options;
        options.pngEvery = 30;
        uint32_t frames = 60;
        bool stereo = false;
        std::string compareDir;
        for (int i = 1; i < argc; ++i) {
            // An option that lacks its value matches no branch below and ends in the usage
            // refusal.
            const bool more = i + 1 < argc;
            if (std::strcmp(argv[i], "--rom") == 0 && more) {
                options.romDir = argv[++i];
            } else if (std::strcmp(argv[i], "--frames") == 0 && more) {
                if (!tools::ReadNumberOption("huddemo", "frame count", argv[++i], 1, &frames)) return 2;
            } else if (std::strcmp(argv[i], "--png") == 0 && more) {
                options.pngDir = argv[++i];
            } else if (std::strcmp(argv[i], "--png-every") == 0 && more) {
                if (!tools::ReadNumberOption("huddemo", "PNG frame interval", argv[++i], 1, &options.pngEvery)) return 2;
            } else if (std::strcmp(argv[i], "--compare") == 0 && more) {
                compareDir = argv[++i];
            } else if (std::strcmp(argv[i], "--stereo") == 0) {
                stereo = true;
            } else if (std::strcmp(argv[i], "--log") == 0 && more) {
                options.logChannels = argv[++i];
            } else {
                return tools::RefuseUsage(kUsage);
            }
        }
        if (options.romDir.empty() || frames == 0 || options.pngEvery == 0) return tools::RefuseUsage(kUsage);
        std::string error;
        // The directory is prepared before the engine starts, so a bad path fails with status 2
        // and no frame is run.
        if (!options.pngDir.empty() && !platform::GpuPreparePngDirectory(options.pngDir, &error)) {
            std::fprintf(stderr, "huddemo: %s\n", error.c_str());
            return 2;
        }
        return RunDemo(options, frames, stereo, compareDir);
    }
    // This part needs no running engine: the manager is local and gets its two screen sizes by
    // hand, before any window is computed.
    auto mgr = std::make_unique<HUDMgrBC>();
    mgr->SetScreenSize(0, 400, 240);
    mgr->SetScreenSize(1, 320, 240);

    std::printf("-- windows\n");
    HUDWindow* panel = Make(*mgr, kHUDWnd_UpperRoot, 0.5f, 0.5f, 0.5f, 0.5f, 1);
    panel->mParams.auiAnchor[0] = panel->mParams.auiAnchor[1] = 1;
    // The sixteen floats are four colours of four components; c * 4 + 1 touches entries 1, 5, 9
    // and 13, the second component of each.
    for (int c = 0; c < 4; ++c) panel->mParams.afColours[c * 4 + 1] = 0.5f;
    // The colours were written straight into the parameters, so the window has to be told that
    // they changed.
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
    // The handle is saved before DestroyWin, because the pointer may not be used afterwards.
    // Looking the handle up again shows what the manager answers for a window that is gone.
    const HUDWndHandle stale = copy->GetHandle();
    mgr->DestroyWin(copy);
    std::printf("after destroy: GetWin(%08X) = %s, free slots %u\n", stale, mgr->GetWin(stale) ? "window" : "null",
                mgr->GetFreeSlots());

    std::printf("-- hit tests\n");
    const float points[][3] = {{0.5f, 0.5f, 0}, {0.32f, 0.32f, 0}, {0.9f, 0.9f, 0}, {0.1f, 0.5f, 1}, {0.4f, 0.5f, 1}};
    for (const auto& p : points) {
        HUDWindow* hit = mgr->HitTest(p[0], p[1], uint32_t(p[2]));
        // Hits are named by comparing pointers; the four windows made above are still alive, as
        // only the copy was destroyed.
        const char* name = hit == panel ? "panel" : hit == button ? "button" : hit == icon ? "icon"
                                                     : hit == lower ? "lower" : "none";
        std::printf("screen %u (%.2f, %.2f) -> %s\n", unsigned(p[2]), p[0], p[1], name);
    }

    std::printf("-- texts\n");
    HUDTxtMgrBC& tm = GetHUDTxtMgr();
    // The source and the tag value must be set before the first Format call, which looks its
    // strings up through them.
    tm.SetStringSources(Strings, nullptr, nullptr);
    tm.SetTagValue(u"Hero", u"Ann");
    Format(tm, MakeStringHandle(1, 0, 0), 1250, 7);
    Format(tm, MakeStringHandle(1, 0, 1), u"a key", 2.5);
    // The argument is itself a string handle, entry 3, "the sword", so one table entry is used
    // inside another.
    Format(tm, MakeStringHandle(1, 0, 2), MakeStringHandle(1, 0, 3));
    // Package 2 is not in the table, so the source returns null and the line shows how the
    // formatter deals with that.
    Format(tm, MakeStringHandle(2, 0, 0));
    return 0;
}
