// HUD: geometry and hit tests over a 500-window tree, text formatting, and window-name lookups
// in the CRC map beside std::unordered_map.
#include <benchmark/benchmark.h>

#include <memory>
#include <unordered_map>

#include "BaseUtils/Containers/BUMTHash.h"
#include "Engine/Hud/HUDMgrBC.h"
#include "Engine/Hud/HUDTxtMgrBC.h"
#include "Engine/Hud/HUDWindow.h"

namespace {

// 500 visible, hit-testable windows: 20 panels of 24 children each under the upper root.
std::unique_ptr<HUDMgrBC> MakeTree() {
    auto mgr = std::make_unique<HUDMgrBC>();
    for (int p = 0; p < 20; ++p) {
        HUDWindow* panel = mgr->CreateWin(kHUDWnd_Plain, kHUDWnd_UpperRoot, p, 0);
        panel->mParams.afPosition[0] = 0.05f * (p % 5);
        panel->mParams.afPosition[1] = 0.2f * (p / 5);
        panel->mParams.afPosition[2] = panel->mParams.afPosition[3] = 0.3f;
        panel->SetFlags(HUDWindow::kFlag_Visible | HUDWindow::kFlag_HitTest);
        for (int c = 0; c < 24; ++c) {
            HUDWindow* w = mgr->CreateWin(kHUDWnd_Plain, panel->GetHandle(), c, 0);
            w->mParams.afPosition[0] = 0.04f * (c % 6);
            w->mParams.afPosition[1] = 0.2f * (c / 6);
            w->mParams.afPosition[2] = w->mParams.afPosition[3] = 0.25f;
            w->mParams.fRotation = (c % 3) * 0.2f;
            w->SetFlags(HUDWindow::kFlag_Visible | HUDWindow::kFlag_HitTest | HUDWindow::kFlag_ModulateByParent);
        }
    }
    return mgr;
}

void ComputeAll(HUDWindow* w) {
    for (HUDWindow* c = w->GetFirstChild(); c; c = c->GetNextSibling()) {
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
    state.SetItemsProcessed(state.iterations() * 500);
}
BENCHMARK(BM_ComputePosTree);

void BM_HitTestTree(benchmark::State& state) {
    auto mgr = MakeTree();
    float x = 0.0f;
    for (auto _ : state) {
        x = x > 1.0f ? 0.0f : x + 0.013f;
        benchmark::DoNotOptimize(mgr->HitTest(x, 0.5f * x, 0));
    }
}
BENCHMARK(BM_HitTestTree);

void BM_FormatText(benchmark::State& state) {
    static char16_t out[kHUDTxtBufChars];
    HUDTxtMgrBC& tm = GetHUDTxtMgr();
    tm.SetTagValue(u"Hero", u"Ann");
    const char16_t* fmt = u"\\hero\\ scored \xE008 points in \xE00A\x0602 s, rank \xE00F\x0003 of \xE007.";
    for (auto _ : state) {
        bool used = false;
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
    for (uint32_t i = 0; i < 2000; ++i) map.Set(i * 2654435761u, i);
    uint32_t k = 0, v = 0;
    for (auto _ : state) {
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
        auto it = map.find((k++ % 2000) * 2654435761u);
        benchmark::DoNotOptimize(it);
    }
}
BENCHMARK(BM_NameLookupUnorderedMap);

}  // namespace
