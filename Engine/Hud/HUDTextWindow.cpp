// Text attribute of HUD windows: displayed text, measurements and scale fitting.
#include "Engine/Hud/HUDTextWindow.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Engine/Graphics/3ds/GRRenderHUDText.h"
#include "Engine/Hud/HUDText16.h"
#include "Engine/Hud/HUDTxtMgrBC.h"
#include "Engine/Hud/HUDWindow.h"
#include "Engine/Resources/RZTextStyle.h"

namespace {
// Holds the text, style and scale of a HUD window and measures the text for layout. SetText
// formats a string handle and passes the result to SetString, which stores it, refits the scale if
// the owner's flags ask for it and marks the owner changed. The measuring methods compute the
// owner's position, fill a TextInfo and let the text manager lay out the text; apart from line
// counts, their results are fractions of the window or its text area. GetBestScaleToFit runs them
// repeatedly with trial scales in mfScaleX and mfScaleY.
constexpr uint32_t kFlag_NoWrap = 0x800;
constexpr uint32_t kFlag_Blend = 0x2000;
constexpr uint32_t kFlag_Fit = 0x4000;
constexpr uint32_t kFlag_OwnAlignX = 0x10000;
constexpr uint32_t kFlag_OwnAlignY = 0x20000;
constexpr uint32_t kFlag_OwnColour = 0x40000;
// Safety bound on the fitting loop's passes.
constexpr int kMaxFitPasses = 200;
}  // namespace

HUDTextWindow::HUDTextWindow(HUDWindow* owner) : mpOwner(owner) {}

HUDTextWindow::~HUDTextWindow() {
    if (mpRenderData) mpRenderData->RequestDelayedDeletion();
    SetStyle(nullptr, 0xFFFFFFFFu);
    delete[] mpText;
}

void HUDTextWindow::SetStyle(RZTextStyle* style, uint32_t handle) {
    if (style == mpStyle) return;
    if (mpStyle) mpStyle->Release();
    mpStyle = style;
    mhStyle = style ? handle : 0xFFFFFFFFu;
    if (mpStyle) mpStyle->Get();
}

void HUDTextWindow::ReplaceStyle(RZTextStyle* style, uint32_t handle) {
    // The new reference is taken before the old one is dropped, so passing the current style again
    // does not let its last reference go in between.
    if (style) style->Get();
    if (mpStyle) mpStyle->Release();
    mpStyle = style;
    mhStyle = handle;
}

static void MarkChanged(HUDWindow* w) {
    if (w) w->SetStringChanged(true);
}

uint32_t HUDTextWindow::SetText(StringHandle h, bool withhold, va_list args) {
    static char16_t work[kHUDTxtBufChars];
    bool used = false;
    // The static buffer is shared by all text windows; SetString has to copy the text out before
    // the next call overwrites it.
    const uint32_t len = GetHUDTxtMgr().FormatTextID(work, h, 0, false, withhold, args, &used);
    SetString(work);
    // Just a text formatted without arguments can be rebuilt from its handle, as
    // UpdateActiveLanguage passes none. This has to follow SetString, which clears mbKeep.
    if (!used) {
        mhString = h;
        mbKeep = true;
    }
    return len;
}

uint32_t HUDTextWindow::SetTextF(bool withhold, StringHandle h, ...) {
    va_list ap;
    va_start(ap, h);
    const uint32_t r = SetText(h, withhold, ap);
    va_end(ap);
    return r;
}

void HUDTextWindow::SetString(const char16_t* s) {
    HUDTxtMgrBC::ReplaceString(s, muiVisible, muiCapacity, mpText);
    mbKeep = false;
    if (mpOwner && (mpOwner->GetFlags() & kFlag_Fit)) {
        const float f = GetBestScaleToFit(s, mfMinScale, mfMaxScale, mfMaxWidth, mfMaxHeight, muiFitLines);
        mfScaleX = mfScaleY = f;
    }
    MarkChanged(mpOwner);
}

uint32_t HUDTextWindow::GetString(char16_t* out, uint32_t n) const {
    if (!out || !n) return 0;
    const uint32_t len = uint32_t(U16Len(mpText));
    // n includes the terminator: with n 8, at most 7 characters are copied.
    const uint32_t k = std::min(len, n - 1);
    if (k) std::memcpy(out, mpText, k * sizeof(char16_t));
    out[k] = 0;
    return k;
}

void HUDTextWindow::PostInit() {
    if (mhString != kInvalidStringHandle) SetTextF(true, mhString);
}

void HUDTextWindow::UpdateActiveLanguage() {
    if (mbKeep && mhString != kInvalidStringHandle) SetTextF(true, mhString);
}

void HUDTextWindow::GetXYScale(float* x, float* y) const {
    // Scale 0 stands for the style's scale, decided for each axis on its own; without a style the
    // 0 itself is answered.
    if (x) *x = mfScaleX != 0.0f || !mpStyle ? mfScaleX : mpStyle->GetScaleX();
    if (y) *y = mfScaleY != 0.0f || !mpStyle ? mfScaleY : mpStyle->GetScaleY();
}

bool HUDTextWindow::FillTextInfo(TextInfo& info) const {
    if (!mpStyle || !mpOwner) return false;
    float W, H;
    HUDScreenSize(mpOwner->GetScreen(), W, H);
    const uint32_t flags = mpOwner->GetFlags();
    info = TextInfo();
    // Uses the position as last computed, so callers run the owner's ComputePos first.
    std::memcpy(info.fRect, mpOwner->afComputedPos, sizeof(info.fRect));
    std::memcpy(info.fMargins, mafMargins, sizeof(info.fMargins));
    info.pStyle = mpStyle;
    // With W 400 a wide window gets 300, and with W 320 a window without the flag gets 320.
    info.fUnitX = (4.0f / 3.0f) * W / ((flags & HUDWindow::kFlag_Wide) ? 16.0f / 9.0f : 4.0f / 3.0f);
    info.fUnitY = H;
    info.uiFirstLine = muiFirstLine;
    info.uiLineCount = muiLineCount;
    info.uiOptions = ((flags & kFlag_NoWrap) ? 1u : 0u) | ((flags & kFlag_Blend) ? 2u : 0u);
    GetXYScale(&info.fScaleX, &info.fScaleY);
    info.uiAlignX = (flags & kFlag_OwnAlignX) ? muiAlignX : mpStyle->GetHorizontalAlign();
    info.uiAlignY = (flags & kFlag_OwnAlignY) ? muiAlignY : mpStyle->GetVerticalAlign();
    info.fCharSpacing = mpStyle->GetEffectiveSpacing();
    info.fSpaceWidth = mpStyle->GetEffectiveSpaceWidth();
    info.pParent = mpOwner->GetParent();
    std::memcpy(info.fAltColors, mafAltColors, sizeof(info.fAltColors));
    const float* c = (flags & kFlag_OwnColour) ? mafColour : mpStyle->GetColour();
    for (auto& e : info.fColorStack) std::copy(c, c + 4, e);
    return true;
}

bool HUDTextWindow::Prepare(TextInfo& info, TextRenderStruct& st) {
    if (!mpStyle || !mpOwner) return false;
    mpOwner->ComputePos(true);
    FillTextInfo(info);
    GetHUDTxtMgr().FillTextRenderStruct(nullptr, 0, st, &info);
    return true;
}

uint32_t HUDTextWindow::GetNbLines(const char16_t* s) {
    s = Measured(s);
    TextInfo info;
    TextRenderStruct st;
    if (!s || !Prepare(info, st)) return 0;
    HUDTxtMgrBC& tm = GetHUDTxtMgr();
    uint32_t lines = 0;
    for (const char16_t* p = s;;) {
        float width = 0, space = 0;
        uint32_t controls = 0;
        const uint32_t e = tm.GetLine(p, width, &st, info.fScaleX, space, false, &info, true, &controls);
        if (!e) break;
        // A stretch made up of control codes alone is passed over but not counted as a line.
        if (e > controls) ++lines;
        p += e;
    }
    return lines;
}

float HUDTextWindow::GetLineHeight() {
    TextInfo info;
    TextRenderStruct st;
    if (!Prepare(info, st)) return 0.0f;
    // A 24 pixel line in a 120 pixel area gives 0.2.
    const float h = st.fBottom - st.fTop;
    return h != 0.0f ? st.fLineHeight / h : 0.0f;
}

float HUDTextWindow::GetStringWidth(const char16_t* s, bool wrap) {
    s = Measured(s);
    TextInfo info;
    TextRenderStruct st;
    if (!s || !Prepare(info, st)) return 0.0f;
    HUDTxtMgrBC& tm = GetHUDTxtMgr();
    const float w = st.fRight - st.fLeft;
    return w != 0.0f ? tm.GetStringWidth(s, &st, info.fScaleX, wrap, &info) / w : 0.0f;
}

float HUDTextWindow::GetStringHeight(const char16_t* s) {
    s = Measured(s);
    if (!s || !mpStyle) return 0.0f;
    mpOwner->ComputePos(true);
    TextInfo info;
    FillTextInfo(info);
    // Room for every character, conversion codes included, and the end marker.
    std::vector<HUDRenderChar> records(U16Len(s) + 1);
    uint32_t count = 0;
    float height = 0.0f;
    GetHUDTxtMgr().ComputeText(records.data(), uint32_t(records.size()), s, count, &info, height);
    const float wh = mpOwner->afComputedPos[3];
    return count && wh != 0.0f ? height / wh : 0.0f;
}

float HUDTextWindow::GetBestScaleToFit(const char16_t* s, float minScale, float maxScale, float maxWidth,
                                       float maxHeight, uint32_t lines) {
    const float keepX = mfScaleX, keepY = mfScaleY;
    // The measuring methods read the scale from the members, so trials are written there and
    // finish puts the old values back on every return.
    auto scale = [&](float v) { mfScaleX = mfScaleY = v; };
    auto finish = [&](float v) {
        mfScaleX = keepX, mfScaleY = keepY;
        return v;
    };
    const bool wrap = !(mpOwner->GetFlags() & kFlag_NoWrap);
    // At this tiny scale wrapping should add no lines, so the count is that of the text's own line
    // breaks. It is not 0 because GetXYScale would then take the style's scale.
    scale(0.00001f);
    const uint32_t T = std::max({lines, GetNbLines(s), 1u});
    scale(1.0f);
    const float w1 = GetStringWidth(s, wrap);
    if (w1 == 0.0f) return finish(1.0f);
    // Text 4 widths long at scale 1 with 2 lines allowed starts at 0.5, raised to 0.51 below
    // because the checks in the loop correct it downwards.
    float sc = float(T) / w1;
    if (sc < minScale) return finish(minScale);
    sc = std::min(sc + 0.01f, maxScale);
    for (int pass = 0; pass < kMaxFitPasses; ++pass) {
        scale(sc);
        if (GetNbLines(s) > T) {
            // Bisects for a scale that keeps to T lines: from 0.51 the first trial is 0.255. A fit
            // raises lo, a miss lowers hi; it ends at the eleventh fit or when successive trials
            // differ by less than 0.00001.
            float lo = 0.001f, hi = sc - 0.001f, prev = sc;
            int fits = 0;
            for (;;) {
                const float mid = (lo + hi) / 2.0f;
                if (std::fabs(mid - prev) < 0.00001f) {
                    sc = lo;
                    break;
                }
                prev = mid;
                scale(mid);
                if (GetNbLines(s) > T) {
                    hi = mid;
                } else {
                    lo = mid;
                    if (++fits == 11) {
                        sc = mid;
                        break;
                    }
                }
            }
            continue;
        }
        const float h = GetStringHeight(s);
        if (h > maxHeight) {
            // With height 1.2, limit 1 and scale 0.6 the next scale is 0.6 / 1.21, about 0.496;
            // the added 0.01 makes the step slightly larger than the ratio alone, and the checks
            // then start over.
            sc = sc * maxHeight / (h + 0.01f);
            continue;
        }
        const float w = GetStringWidth(s, wrap);
        if (w > maxWidth) {
            sc = sc * maxWidth / (w + 0.01f);
            continue;
        }
        break;
    }
    // minScale is applied last, so the text may still exceed the limits when even that scale is
    // too large.
    return finish(std::max(std::min(sc, maxScale), minScale));
}
