/*
 * Runs a full-screen picture viewer as a state machine driven by member-call messages. The static
 * Send helpers pack a call id and its arguments into a record, and HandleMessage on the receiving
 * object unpacks it and asks for the next state. Two image widgets share the work: mImage holds
 * the picture being shown, while mNextImage fades in above it and hands its picture down through
 * CommitPending when the transition ends. Opening and closing fade mFrame instead, and the owner
 * named in Enable is told when either has finished.
 */
#include "GameAssets/GameLogic/Gallery/HUD/ConceptArt/HUDConceptArtViewer.h"

#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIGraphics.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLPostedMessage.h"
#include "GameAssets/GameLogic/Common/Base/DeferredCall.h"
#include "GameAssets/GameLogic/Common/Manager/LevelDataReader.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"

namespace {

constexpr size_t kRatioAt = 76;  // the display ratio's f32 in the display parameters

// Takes the block's first word as its size and reads the float through its bit pattern. A missing
// block, or an offset past that size, gives 0.
float ArgF32(const void* params, size_t at) {
    const uint8_t* block = static_cast<const uint8_t*>(params);
    if (block == nullptr) return 0.0f;
    uint32_t size = 0;
    std::memcpy(&size, block, 4);
    LevelDataReader r{block, size};
    if (!r.Has(at, 4)) return 0.0f;
    const uint32_t bits = r.U32(at);
    float v;
    std::memcpy(&v, &bits, 4);
    // A fade time that is not a finite positive number is instant.
    return std::isfinite(v) && v > 0.0f ? v : 0.0f;
}

float FrameTime() { return gpAPIEngine != nullptr ? gpAPIEngine->GetDeltaTime(kDelta_UnscaledLimited) : 0.0f; }

// The id is derived from the member function itself, so sender and HandleMessage agree without a
// shared table; uiSize lets the receiver refuse a record shorter than Args.
template <class Args>
void SendCall(GameObjHandle viewer, uint32_t call, const Args& args) {
    if (gpAPILogic == nullptr || viewer == kInvalidGameObjHandle) return;
    HUDConceptArtViewer::Call<Args> c{call, 0, uint32_t(sizeof(Args)), args};
    gpAPILogic->SendMessage(viewer, nullptr, GameMessages::kMsg_MemberCallWithArg, &c);
}

}  // namespace

HUDConceptArtViewer::HUDConceptArtViewer(void* paramData)
    : BaseLogic(kStateCount, paramData),
      mucNarrow(0),
      mhFirst(kNoImage),
      mhPending(kNoImage),
      mhShown(kNoImage),
      mNextRect(0.0f, 0.0f, 1.0f, 1.0f),
      mhOwner(kInvalidGameObjHandle),
      mfFadeIn(ArgF32(paramData, 12)),
      mfFadeOut(ArgF32(paramData, 16)),
      mfTransition(ArgF32(paramData, 20)) {
    SetStateFn(kState_Disabled, nullptr, StateFn(&HUDConceptArtViewer::EnterDisabled), nullptr);
    SetStateFn(kState_FadeIn, UpdateFn(&HUDConceptArtViewer::UpdateFadeIn), StateFn(&HUDConceptArtViewer::EnterFadeIn),
               nullptr);
    SetStateFn(kState_Viewing, nullptr, StateFn(&HUDConceptArtViewer::EnterViewing), nullptr);
    SetStateFn(kState_FadeTransition, UpdateFn(&HUDConceptArtViewer::UpdateFadeTransition),
               StateFn(&HUDConceptArtViewer::EnterFadeTransition), nullptr);
    SetStateFn(kState_FadeOut, UpdateFn(&HUDConceptArtViewer::UpdateFadeOut), StateFn(&HUDConceptArtViewer::EnterFadeOut),
               nullptr);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
    // Full-screen rectangles until Init has measured the display: 2.0 lies above kNarrowRatio, so
    // LayoutsFor skips the narrow set.
    LayoutsFor(2.0f, maLayouts);
    SetNextState(kState_Disabled);
}

// Read as position then size, the narrow rectangles are centred: layout 1 starts at -0.165 and is
// 1.33 wide, so 0.165 hangs over on both sides; layout 0 leaves 0.125 free above and below.
void HUDConceptArtViewer::LayoutsFor(float ratio, BURect (&out)[kLayoutCount]) {
    if (ratio < kNarrowRatio) {
        out[0] = BURect(0.0f, 0.125f, 1.0f, 0.75f);
        out[1] = BURect(-0.165f, 0.0f, 1.33f, 1.0f);
        out[2] = BURect(-0.070212f, 0.070983f, 1.140424f, 0.858033f);
        return;
    }
    for (BURect& r : out) r = BURect(0.0f, 0.0f, 1.0f, 1.0f);
}

const BURect& HUDConceptArtViewer::LayoutRect(uint32_t layout) const {
    return maLayouts[layout < kLayoutCount ? layout : 0];
}

void HUDConceptArtViewer::Init() {
    BaseLogic::Init();
    mFrame.Init(kFrameCRC);
    mNextImage.Init(kNextImageCRC);
    mImage.Init(kImageCRC);
    mFrame.AnimSetAlpha(0.0f, 1.0f);
    mFrame.SetFlags(AnimatedHUD::kFlag_Recursive);
    mFrame.AnimSetTiming(mfFadeIn, 0.0f);
    mNextImage.AnimSetAlpha(kNextImageStartAlpha, 1.0f);
    mNextImage.AnimSetTiming(mfTransition, 0.0f);
    mImage.AnimSetAlpha(0.0f, 1.0f);
    // The platform's display description leaves the ratio word at 0; the upper screen's own
    // proportions stand in for it then.
    DisplayParams params;
    float ratio = 0.0f;
    if (gpAPIGraphics != nullptr) {
        gpAPIGraphics->GetDisplayParameters(params);
        std::memcpy(&ratio, reinterpret_cast<const uint8_t*>(&params) + kRatioAt, sizeof ratio);
        // The negated test replaces a NaN ratio as well as 0. For example 320 by 240 gives 1.33
        // and counts as narrow, 400 by 240 gives 1.67 and does not. Without a graphics interface
        // the ratio stays 0, which is narrow too.
        if (!(ratio > 0.0f) && params.usUpperHeight != 0) ratio = float(params.usUpperWidth) / float(params.usUpperHeight);
    }
    mucNarrow = ratio < kNarrowRatio ? 1 : 0;
    LayoutsFor(ratio, maLayouts);
}

void HUDConceptArtViewer::SendEnable(GameObjHandle viewer, const EnableArgs& args) {
    SendCall(viewer, DeferredCall::Id<&HUDConceptArtViewer::Enable>(), args);
}

void HUDConceptArtViewer::SendSetNextImage(GameObjHandle viewer, const NextImageArgs& args) {
    SendCall(viewer, DeferredCall::Id<&HUDConceptArtViewer::SetNextImage>(), args);
}

void HUDConceptArtViewer::SendDisable(GameObjHandle viewer) {
    if (gpAPILogic == nullptr || viewer == kInvalidGameObjHandle) return;
    DeferredCallWithArgData c{DeferredCall::Id<&HUDConceptArtViewer::Disable>(), 0, 0};
    gpAPILogic->SendMessage(viewer, nullptr, GameMessages::kMsg_MemberCallWithArg, &c);
}

uint32_t HUDConceptArtViewer::Disable(uint32_t) {
    SetNextState(kState_FadeOut);
    return 1;
}

// The rectangle is applied here because the layout id is not kept; the picture waits in mhFirst
// until EnterFadeIn puts it on the widget.
void HUDConceptArtViewer::DoEnable(const EnableArgs& args) {
    mhFirst = args.hImage;
    mhOwner = args.hOwner;
    SetNextState(kState_FadeIn);
    if (mImage.IsValid()) mImage.SetSizeAndPos(LayoutRect(args.uiLayout));
}

// Makes the incoming picture the base one: texture and rectangle move to mImage at full alpha, and
// kNoImage in mhPending then marks that no picture is waiting.
void HUDConceptArtViewer::CommitPending() {
    if (mhPending == kNoImage) return;
    if (mImage.IsValid()) {
        mImage.SetTexture(mhPending);
        mImage.SetSizeAndPos(mNextRect);
        mImage.SetAlpha(1.0f, false);
    }
    mhShown = mhPending;
    mhPending = kNoImage;
}

void HUDConceptArtViewer::DoSetNextImage(const NextImageArgs& args) {
    // A picture still fading in is put in at once; the new one fades in over it.
    CommitPending();
    // Must follow CommitPending, which still needs the old mhPending and mNextRect. If B is fading
    // in over A when C arrives, B first becomes the base picture in its own rectangle, and then C
    // takes both fields.
    mhPending = args.hImage;
    mNextRect = LayoutRect(args.uiLayout);
    if (mNextImage.IsValid()) {
        mNextImage.SetTexture(args.hImage);
        mNextImage.SetSizeAndPos(mNextRect);
        mNextImage.SetVisible(true);
    }
    mNextImage.ClearFlags(AnimatedHUD::kFlag_Reversed);
    mNextImage.AnimReset();
    SetNextState(kState_FadeTransition);
}

void HUDConceptArtViewer::NotifyOwner() const {
    if (mhOwner == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    gpAPILogic->SendMessage(mhOwner, nullptr, GameMessages::kMsg_ConceptArtFadeDone, nullptr);
}

void HUDConceptArtViewer::EnterDisabled(uint32_t) {
    for (const HUD* w : {static_cast<const HUD*>(&mFrame), static_cast<const HUD*>(&mNextImage), static_cast<const HUD*>(&mImage)}) {
        if (w->IsValid()) w->SetVisible(false);
    }
}

void HUDConceptArtViewer::EnterFadeIn(uint32_t) {
    if (mFrame.IsValid()) mFrame.SetVisible(true);
    if (mImage.IsValid()) {
        mImage.SetVisible(true);
        mImage.SetTexture(mhFirst);
        mImage.SetAlpha(1.0f, false);
    }
    mhShown = mhFirst;
    mFrame.AnimSetTiming(mfFadeIn, 0.0f);
    mFrame.ClearFlags(AnimatedHUD::kFlag_Reversed);
    mFrame.AnimReset();
    mhPending = kNoImage;
    if (mNextImage.IsValid()) mNextImage.SetVisible(false);
}

void HUDConceptArtViewer::UpdateFadeIn(float) {
    mFrame.AnimUpdate(FrameTime());
    // Animation time counts as finished at 1. An invalid frame counts as finished too, so a
    // missing widget cannot leave the owner waiting for its message.
    if (mFrame.IsValid() && mFrame.AnimGetTime() < 1.0f) return;
    NotifyOwner();
    SetNextState(kState_Viewing);
}

void HUDConceptArtViewer::EnterViewing(uint32_t) {
    // The base picture is replaced before the overlay is hidden, so the old picture does not come
    // back between the two steps.
    if (mhPending != kNoImage) CommitPending();
    if (mFrame.IsValid()) mFrame.SetVisible(true);
    if (mNextImage.IsValid()) mNextImage.SetVisible(false);
}

void HUDConceptArtViewer::EnterFadeTransition(uint32_t) {
    mNextImage.ClearFlags(AnimatedHUD::kFlag_Reversed);
    mNextImage.AnimReset();
}

void HUDConceptArtViewer::UpdateFadeTransition(float) {
    mNextImage.AnimUpdate(FrameTime());
    if (mNextImage.IsValid() && mNextImage.AnimGetTime() < 1.0f) return;
    SetNextState(kState_Viewing);
}

// Plays the frame's animation reversed, with its own duration. A picture still in transition is
// dropped, not committed, so the one in mImage is what fades away.
void HUDConceptArtViewer::EnterFadeOut(uint32_t) {
    mFrame.AnimSetTiming(mfFadeOut, 0.0f);
    mFrame.SetFlags(AnimatedHUD::kFlag_Reversed);
    mFrame.AnimReset();
    mhPending = kNoImage;
    if (mNextImage.IsValid()) mNextImage.SetVisible(false);
}

void HUDConceptArtViewer::UpdateFadeOut(float) {
    mFrame.AnimUpdate(FrameTime());
    if (mFrame.IsValid() && mFrame.AnimGetTime() < 1.0f) return;
    NotifyOwner();
    SetNextState(kState_Disabled);
}

int32_t HUDConceptArtViewer::HandleMessage(uint32_t message, void* data) {
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : GLPostedMessage::kUnknownSize;
    // A message whose size the engine does not know passes this test; the record's own uiSize is
    // still checked below.
    const auto fits = [size](size_t bytes) { return size == GLPostedMessage::kUnknownSize || size >= bytes; };
    // Four bytes are enough to read the call id; the full record is checked once the id is known.
    // Other calls, Disable among them, go on to BaseLogic.
    if (message == GameMessages::kMsg_MemberCallWithArg && data != nullptr && fits(4)) {
        uint32_t call = 0;
        std::memcpy(&call, data, sizeof call);
        // The record's own size word says how much follows; a short record is refused.
        if (call == DeferredCall::Id<&HUDConceptArtViewer::Enable>()) {
            Call<EnableArgs> c{};
            if (!fits(sizeof c)) return 0;
            std::memcpy(&c, data, sizeof c);
            if (c.uiSize < sizeof(EnableArgs)) return 0;
            DoEnable(c.args);
            return 1;
        }
        if (call == DeferredCall::Id<&HUDConceptArtViewer::SetNextImage>()) {
            Call<NextImageArgs> c{};
            if (!fits(sizeof c)) return 0;
            std::memcpy(&c, data, sizeof c);
            if (c.uiSize < sizeof(NextImageArgs)) return 0;
            DoSetNextImage(c.args);
            return 1;
        }
    }
    return BaseLogic::HandleMessage(message, data);
}

GL_LOGIC_FACTORY(HUDConceptArtViewer)
