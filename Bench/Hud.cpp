// HUD: geometry and hit tests over a 500-window tree, text formatting, text layout, text vertex
// block rebuilds, the draw recording of a 200-window tree, and window-name lookups in the CRC
// map beside std::unordered_map.
#include <benchmark/benchmark.h>

#include <memory>
#include <unordered_map>

#include "BaseUtils/Containers/BUMTHash.h"
#include "Engine/Hud/HUDMgrBC.h"
#include "Engine/Hud/HUDTxtMgrBC.h"
#include "Engine/Hud/HUDWindow.h"
#include "Engine/Graphics/GRImp.h"
#include "Engine/Graphics/GRCameraMgr.h"
#include "Engine/Graphics/GRGraphicsMgr.h"
#include "Engine/Hud/HUDImp.h"
#include "Engine/Hud/HUD2DWindow.h"
#include "Engine/Hud/HUDTextWindow.h"
#include "Engine/Memory/MMBuffer.h"
#include "Engine/Resources/RZTextStyle.h"
#include "Platform/Os/Clock.h"
#include "Support/HUDRenderEnv.h"
#include "Support/PackageTestEnv.h"

namespace {

// 500 visible, hit-testable windows: 20 panels of 24 children each under the upper root.
std::unique_ptr<HUDMgrBC> MakeTree() {
    auto mgr = std::make_unique<HUDMgrBC>();
    for (int p = 0; p < 20; ++p) {
        HUDWindow* panel = mgr->CreateWin(kHUDWnd_Plain, kHUDWnd_UpperRoot, p, 0);
        // Column p % 5 and row p / 5 lay the panels out 5 by 4: panel 7 lands at (0.10, 0.2).
        panel->mParams.afPosition[0] = 0.05f * (p % 5);
        panel->mParams.afPosition[1] = 0.2f * (p / 5);
        panel->mParams.afPosition[2] = panel->mParams.afPosition[3] = 0.3f;
        panel->SetFlags(HUDWindow::kFlag_Visible | HUDWindow::kFlag_HitTest);
        for (int c = 0; c < 24; ++c) {
            HUDWindow* w = mgr->CreateWin(kHUDWnd_Plain, panel->GetHandle(), c, 0);
            w->mParams.afPosition[0] = 0.04f * (c % 6);
            w->mParams.afPosition[1] = 0.2f * (c / 6);
            w->mParams.afPosition[2] = w->mParams.afPosition[3] = 0.25f;
            // The rotations cycle through 0, 0.2 and 0.4, so 16 of a panel's 24 children are
            // turned and a pass over the tree also covers windows that are not upright.
            w->mParams.fRotation = (c % 3) * 0.2f;
            w->SetFlags(HUDWindow::kFlag_Visible | HUDWindow::kFlag_HitTest | HUDWindow::kFlag_ModulateByParent);
        }
    }
    return mgr;
}

// Goes depth first and handles a window before its children, because a child's placement and
// modulated colour build on its parent's. w itself is left out, so the caller has to compute it
// beforehand. A window without children ends the recursion.
void ComputeAll(HUDWindow* w) {
    for (HUDWindow* c = w->GetFirstChild(); c; c = c->GetNextSibling()) {
        // Marked again on each pass; otherwise only the first iteration would be sure to start
        // from a dirty colour.
        c->SetColorDirty();
        c->ComputePos(false);
        ComputeAll(c);
    }
}

void BM_ComputePosTree(benchmark::State& state) {
    auto mgr = MakeTree();
    for (auto _ : state) {
        mgr->GetRoot(0)->ComputePos(false);
        ComputeAll(mgr->GetRoot(0));
    }
    // 20 panels plus 20 * 24 children make 500; the root is computed too but not counted.
    state.SetItemsProcessed(state.iterations() * 500);
}
BENCHMARK(BM_ComputePosTree);

void BM_HitTestTree(benchmark::State& state) {
    auto mgr = MakeTree();
    float x = 0.0f;
    for (auto _ : state) {
        // The test point moves along the line y = x / 2 in steps of 0.013 and returns to 0 once x
        // has passed 1, so about 78 different points are tested in turn rather than one repeated
        // point.
        x = x > 1.0f ? 0.0f : x + 0.013f;
        benchmark::DoNotOptimize(mgr->HitTest(x, 0.5f * x, 0));
    }
}
BENCHMARK(BM_HitTestTree);

void BM_FormatText(benchmark::State& state) {
    static char16_t out[kHUDTxtBufChars];
    HUDTxtMgrBC& tm = GetHUDTxtMgr();
    tm.SetTagValue(u"Hero", u"Ann");
    // A hex escape takes in all hex digits that follow it, so each one here has to end at a space,
    // a backslash or a full stop. A letter from a to f placed directly after one would change the
    // character.
    const char16_t* fmt = u"\\hero\\ scored \xE008 points in \xE00A\x0602 s, rank \xE00F\x0003 of \xE007.";
    for (auto _ : state) {
        bool used = false;
        // locStringPrintf takes a va_list, which only a variadic function can produce, hence the
        // lambda. dummy is there because va_start needs a named parameter, and it is not
        // formatted. The compiler does not check the values against the format, so their order and
        // types (int, double, int, char16_t string) must be kept in step with fmt by hand.
        const uint32_t n = [&](int dummy, ...) {
            va_list ap;
            va_start(ap, dummy);
            const uint32_t r = tm.locStringPrintf(out, kHUDTxtBufChars - 1, fmt, false,
                                                  false, ap, &used);
            va_end(ap);
            return r;
        }(0, 1234, 12.5, 7, u"everyone");
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatText);

void BM_NameLookupCrcMap(benchmark::State& state) {
    BUMTHash<uint32_t, uint32_t, 4096> map;
    // The product wraps modulo 2^32: i = 2 gives 1013904226. As the multiplier is odd, different i
    // give different keys, so the map really holds 2000 entries.
    for (uint32_t i = 0; i < 2000; ++i) map.Set(i * 2654435761u, i);
    uint32_t k = 0, v = 0;
    for (auto _ : state) {
        // k % 2000 stays within the inserted range, so lookups are hits, made in insertion order.
        map.Find((k++ % 2000) * 2654435761u, &v);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_NameLookupCrcMap);

void BM_NameLookupUnorderedMap(benchmark::State& state) {
    std::unordered_map<uint32_t, uint32_t> map;
    for (uint32_t i = 0; i < 2000; ++i) map[i * 2654435761u] = i;
    uint32_t k = 0;
    for (auto _ : state) {
        // Uses the same keys in the same order as the CRC map run. The result kept here is the
        // iterator, whereas the other map hands back the value through v.
        auto it = map.find((k++ % 2000) * 2654435761u);
        benchmark::DoNotOptimize(it);
    }
}
BENCHMARK(BM_NameLookupUnorderedMap);

// The rendering scenario: a graphics manager over device memory with GPU addresses, a HUD
// manager, a loaded texture and a text style; kept for the whole run.
struct HUDBenchWorld {
    HUDBenchWorld() {
        testsupport::HUDInstallDeviceMemoryMgr();
        // The platform keeps a pointer to a member of this object, so the world must live as long
        // as the clock is in use.
        platform::SetClock(&clock);
        gpCameraMgrPtr = new GRCameraMgr();
        gpGraphicsMgrPtr = new GRGraphicsMgr();
        gpGraphicsMgrPtr->Init();
        resources = new test::PackageTestEnv(false);
        gpHUDMgrPtr = new HUDMgrImp();
        gpHUDMgrPtr->SetScreenSize(0, 400, 240);
        gpHUDMgrPtr->SetScreenSize(1, 320, 240);
        texture = new testsupport::HUDTestTexture(false);
        // The text fixture takes both the resources and the texture by reference, so it has to be
        // built after them.
        text = new testsupport::HUDTextFixture(*resources, *texture, 0.75f, "HudBench");
        buffer = gpCmdBufferMgrPtr->CreateCmdBuffer(0x80000, 512, true);
    }
    // The first call builds the world, and later calls share it. It is not deleted, so the global
    // manager pointers set by the constructor stay valid between benchmarks. Callers fetch it
    // before their timed loop, which keeps the construction out of the measurement.
    static HUDBenchWorld& Get() {
        static HUDBenchWorld* w = new HUDBenchWorld();
        return *w;
    }
    platform::ManualClock clock;
    test::PackageTestEnv* resources = nullptr;
    testsupport::HUDTestTexture* texture = nullptr;
    testsupport::HUDTextFixture* text = nullptr;
    GRCmdBuffer* buffer = nullptr;
};

// A text window with a string of n characters (words of capitals and digits).
HUDWindow* HUDBenchTextWindow(uint32_t n) {
    // This call must come before the use of gpHUDMgrPtr below, since building the world is what
    // sets that pointer.
    HUDBenchWorld& world = HUDBenchWorld::Get();
    HUDWindow* w = gpHUDMgrPtr->CreateWin(kHUDWnd_Text, kHUDWnd_UpperRoot, 0, 0);
    w->mParams.afPosition[2] = w->mParams.afPosition[3] = 1.0f;
    w->SetFlags(HUDWindow::kFlag_Visible);
    w->ComputePos(true);
    HUDTextWindow* t = w->pTextAttr;
    t->SetStyle(world.text->style, world.text->style->GetHandle());
    t->SetXYScale(0.5f, 0.5f);
    std::u16string s;
    const char16_t* words[] = {u"SCORE ", u"1250 ", u"STAGE ", u"COURTYARD ", u"A ", u"QUICK "};
    // Whole words are added until the length reaches n, then resize cuts the surplus. One round of
    // six words is 35 characters; for n = 1000 the text reaches 997, COURTYARD takes it to 1007,
    // and the cut leaves COU at the end.
    for (uint32_t i = 0; s.size() < n; ++i) s += words[i % 6];
    s.resize(n);
    t->SetString(s.c_str());
    return w;
}

void BM_LayoutText(benchmark::State& state) {
    HUDWindow* w = HUDBenchTextWindow(1000);
    HUDTextWindow* t = w->pTextAttr;
    TextInfo info;
    t->FillTextInfo(info);
    std::vector<HUDRenderChar> records(1001);
    uint32_t count = 0;
    for (auto _ : state) {
        // The layout information is filled once before the loop, so a pass times ComputeText
        // alone.
        float height = 0.0f;
        GetHUDTxtMgr().ComputeText(records.data(), 1001, t->GetText(), count, &info, height);
        benchmark::DoNotOptimize(count);
    }
    state.counters["records"] = double(count);
    state.SetItemsProcessed(state.iterations() * 1000);  // characters
    // The benchmark library may run this function several times to settle the iteration count, so
    // the window is removed to keep the shared manager from filling up.
    gpHUDMgrPtr->DestroyWin(w);
}
BENCHMARK(BM_LayoutText);

// The text attribute's vertex blocks rebuilt for 1,000 characters (layout, per-page blocks,
// shadow and colour vertices in one device allocation).
void BM_TextRebuild1000(benchmark::State& state) {
    HUDWindow* w = HUDBenchTextWindow(1000);
    HUDTextWindow* t = w->pTextAttr;
    // Attached once before the loop, so that allocating this object is not part of the timed
    // rebuild.
    t->mpRenderData = new GRHUDTextRenderData;
    for (auto _ : state) benchmark::DoNotOptimize(GRRenderHUDText::CreateVtxBuffers(t, t->GetText()));
    state.SetItemsProcessed(state.iterations() * 1000);  // characters
    gpHUDMgrPtr->DestroyWin(w);
}
BENCHMARK(BM_TextRebuild1000);

// One frame's draw recording of a 200-window tree: 10 panels with backgrounds, each with 19
// children alternating background, textured and sprite windows; a text window per panel.
void BM_HUDRecording200(benchmark::State& state) {
    HUDBenchWorld& world = HUDBenchWorld::Get();
    std::vector<HUDWindow*> panels;
    for (int p = 0; p < 10; ++p) {
        HUDWindow* panel = gpHUDMgrPtr->CreateWin(kHUDWnd_Plain, kHUDWnd_UpperRoot, p, 0);
        panel->mParams.afPosition[0] = 0.1f * float(p % 5), panel->mParams.afPosition[1] = 0.5f * float(p / 5);
        panel->mParams.afPosition[2] = 0.2f, panel->mParams.afPosition[3] = 0.5f;
        panel->SetFlags(HUDWindow::kFlag_Visible | HUDWindow::kFlag_Background);
        panels.push_back(panel);
        for (int c = 0; c < 19; ++c) {
            // Child 0 is the text window; children 1, 4, 7, 10, 13 and 16 are 2D windows and the
            // other 12 plain. With the panel itself that makes 20 windows, or 200 over ten panels.
            const uint32_t type = c == 0 ? kHUDWnd_Text : (c % 3 == 1 ? kHUDWnd_2D : kHUDWnd_Plain);
            HUDWindow* w = gpHUDMgrPtr->CreateWin(type, panel->GetHandle(), c, 0);
            w->mParams.afPosition[0] = 0.05f * float(c % 5), w->mParams.afPosition[1] = 0.2f * float(c / 5);
            w->mParams.afPosition[2] = w->mParams.afPosition[3] = 0.3f;
            w->mParams.fRotation = float(c % 4) * 0.1f;
            w->SetFlags(HUDWindow::kFlag_Visible | HUDWindow::kFlag_Background);
            if (w->p2DAttr) {
                w->p2DAttr->SetResource(0, world.texture->resource);
                w->p2DAttr->SetResource(2, world.texture->resource);
                const uint32_t counts[] = {4};
                // One group with room for four sprites, which the loop below fills exactly by
                // calling CreateSprite(0) four times. A longer loop needs a larger count here.
                w->p2DAttr->SetupSprites(1, counts);
                for (int i = 0; i < 4; ++i) {
                    HUDSpriteRecord* s = w->p2DAttr->GetSprite(w->p2DAttr->CreateSprite(0));
                    s->aCorners[1].fX = s->aCorners[2].fX = s->aCorners[2].fY = s->aCorners[3].fY = 0.5f;
                    s->uiFlags |= HUDSpriteRecord::kSet;
                }
            }
            if (w->pTextAttr) {
                w->pTextAttr->SetStyle(world.text->style, world.text->style->GetHandle());
                w->pTextAttr->SetString(u"STAGE 3 SCORE 1250");
            }
        }
    }
    BURect rect(0, 0, 0, 0);
    for (auto _ : state) {
        world.buffer->BeginRecording();
        GRCmdBufferMgr::mspActiveCmdBuffer = world.buffer;
        // RenderRoot gets the address of rect and Render then reads rect, so the two calls must
        // stay in this order.
        HUDWindow* root = gpHUDMgrPtr->RenderRoot(0, &rect);
        GRRenderHUD::Render(root, rect, false);
        // The active buffer is a static shared by the whole program, so it is set just around the
        // drawing and cleared before the next pass.
        GRCmdBufferMgr::mspActiveCmdBuffer = nullptr;
        world.buffer->SetRecording(false);
        // The frame's scratch memory is given back as a flip would.
        gpGraphicsMgrPtr->GetDevice().GetScratchBuffer(true)->Reset();
    }
    state.SetItemsProcessed(state.iterations() * 200);  // windows
    // The list holds just the panels; the other 190 windows hang below them in the tree.
    for (HUDWindow* p : panels) gpHUDMgrPtr->DestroyWin(p);
}
BENCHMARK(BM_HUDRecording200);

}  // namespace
