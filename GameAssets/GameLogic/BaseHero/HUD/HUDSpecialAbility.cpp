// HUDSpecialAbility: the main-ability gauge.
#include "GameAssets/GameLogic/BaseHero/HUD/HUDSpecialAbility.h"

#include <cmath>

#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/BaseGameplay/SpecialAbilitySystem/SpecialAbilityManager.h"
#include "GameAssets/GameLogic/BaseHero/HUD/HeroHudMath.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"

// Drives a two-part gauge from the summed energy of the main-ability bars. Init registers the
// element and places a standing fade-out request on the gauge layer; Update recomputes the fill
// and, on a change, adds a temporary fade-in request that it withdraws once the gauge has been
// still long enough. Appear asks for a snap and runs Update at once, so the gauge comes up at its
// true value instead of sliding there. The snap bits in muiFlags carry that request from one
// Update call to the next.
GL_LOGIC_FACTORY(HUDSpecialAbility)

namespace {
constexpr uint32_t kGaugeNoAction = 0xFFFFFFFFu;
constexpr uint32_t kGaugeSnap = 1, kGaugeSnapped = 2;
constexpr float kHalfSpeed = 0.5f;
float GaugeWidth(HUDWndHandle w) { return w != kInvalidHUDWndHandle ? HUD::FromHandle(w).GetWidth() : 0.0f; }
}  // namespace

// The full widths are measured here, before SetWidth has resized anything, and every later width
// is a fraction of them; measured again later, they would already be shrunk. The handles are
// declared before the widths, so they are initialised when GaugeWidth reads them. A missing window
// gives width 0. The gauge starts with a snap pending.
HUDSpecialAbility::HUDSpecialAbility(void* params)
    : BaseHUDElement(params, true),
      mhFirst(HUD(kWindowFirstHalf).GetHandle()),
      mhSecond(HUD(kWindowSecondHalf).GetHandle()),
      mfFirstWidth(GaugeWidth(mhFirst)),
      mfSecondWidth(GaugeWidth(mhSecond)),
      mfFirst(0.0f),
      mfSecond(0.0f),
      mbAvailable(0),
      muiPermanentAction(kGaugeNoAction),
      muiTemporaryAction(kGaugeNoAction),
      mfVisible(0.0f),
      mfLastRatio(0.0f),
      muiLastFrame(0xFFFFFFFFu),
      muiFlags(kGaugeSnap) {
    mhBaseWindow = HUD(kWindowBase).GetHandle();
    if (mhSecond != kInvalidHUDWndHandle) {
        mSecondAnim = AnimatedHUD(kWindowSecondHalf);
        // Keeps the window's own colours before any pulse touches them, so
        // SetSpecialAttackAvailable can put them back.
        mSecondAnim.GetColors(maSecondColours);
    }
}

HUDSpecialAbility::~HUDSpecialAbility() {
    // Only requests that were really granted are withdrawn; kGaugeNoAction marks a slot that holds
    // none.
    if (muiPermanentAction != kGaugeNoAction) HUDManager::RemoveForceHUDAction(kHUDLayer_Gauges, muiPermanentAction);
    if (muiTemporaryAction != kGaugeNoAction) HUDManager::RemoveForceHUDAction(kHUDLayer_Gauges, muiTemporaryAction);
    HUDManager::UnsetHUDElementID(kElementId);
}

void HUDSpecialAbility::Init() {
    BaseHUDElement::Init();
    mbUpdateWhileVisible = 1;
    mbUpdateDuringTransitions = 1;
    muiAppearKind = kKind_Fade;
    muiDisappearKind = kKind_Fade;
    const GameObjHandle self = gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
    HUDManager::SetHUDElementID(kElementId, self, kHUDLayer_Gameplay);
    HUDManager::AddHudToLayer(kElementId, kHUDLayer_Gauges);
    HUDManager::ShowHUDElement(kElementId, false);
    if (muiPermanentAction == kGaugeNoAction) {
        const uint32_t h = HUDManager::AddForceHUDAction(kHUDLayer_Gauges, kHUDForce_FadeOut, 1);
        // A full request list is stored as kGaugeNoAction, so the destructor never hands the
        // failure value back as a handle.
        muiPermanentAction = h == kHUDForceActionFull ? kGaugeNoAction : h;
    }
}

void HUDSpecialAbility::Appear() {
    BaseHUDElement::Appear();
    muiFlags |= kGaugeSnap;
    // The 0 has no effect, since Update ignores its parameter and asks the engine for the frame
    // time.
    Update(0.0f);
}

void HUDSpecialAbility::SetElementAlpha(float alpha) {
    if (mhBaseWindow != kInvalidHUDWndHandle) HUD::FromHandle(mhBaseWindow).SetAlpha(alpha, true);
}

void HUDSpecialAbility::SetWidth(HUDWndHandle w, float full, float fraction) const {
    if (w == kInvalidHUDWndHandle) return;
    const HUD wnd = HUD::FromHandle(w);
    BURect r = wnd.GetSizeAndPos();
    r.width = full * fraction;
    wnd.SetSizeAndPos(r);
}

void HUDSpecialAbility::Update(float) {
    // This return and the one for an empty capacity leave a pending snap in place, so the first
    // update that gets through still jumps to the target.
    if (UniverseManager::smuiControlledUniverse > 1) return;
    double current = 0.0, capacity = 0.0;
    for (const EnergyHelper& bar : SpecialAbilityManager::smMainAbilityEnergyHelper) {
        current += double(bar.GetCurrent());
        capacity += double(bar.GetMaximum());
    }
    // Written as a negation so that a NaN capacity is turned away too, not just zero.
    if (!(capacity > 0.0)) return;
    const float dt = gpAPIEngine != nullptr ? gpAPIEngine->GetDeltaTime(kDelta_UnscaledLimited) : 0.0f;
    // 1. A second update in one frame snaps again when the first did.
    const uint32_t frame = gpAPIEngine != nullptr ? gpAPIEngine->GetFrameCount() : 0;
    // Appear may already have run Update in this frame. Without this, a second call would find the
    // snap bit cleared and step instead of jump.
    if (frame == muiLastFrame && (muiFlags & kGaugeSnapped) != 0) muiFlags |= kGaugeSnap;
    muiLastFrame = frame;
    const bool snap = (muiFlags & kGaugeSnap) != 0;
    // 2. The fill ratio, and the energy ratio against the manager's total.
    const float r = herohud::Ratio(current, capacity);
    uint32_t total = 0;
    if (gpAPILogic != nullptr && SpecialAbilityManager::smhMe != kInvalidGameObjHandle) {
        gpAPILogic->SendMessage(SpecialAbilityManager::smhMe, nullptr, kMsg_GetMaxSpecialEnergy, &total);
    }
    // This ratio only detects changes for the visibility timer; the fill uses r. Without a
    // manager, total stays 0 and Ratio answers 0.
    const float energy = herohud::Ratio(current, double(total));
    // 3. The halves.
    const herohud::GaugeHalves target = herohud::GaugeTargets(r);
    // At 0.5 a second an empty half needs 2 s to fill. Example: 150 of 200 gives r = 0.75, hence
    // targets of 1 for the first half and 0.5 for the second.
    const float first = herohud::StepToward(mfFirst, target.fFirst, kHalfSpeed * dt, snap);
    const float second = herohud::StepToward(mfSecond, target.fSecond, kHalfSpeed * dt, snap);
    const bool moved = std::fabs(first - mfFirst) > 0.0001f || std::fabs(second - mfSecond) > 0.0001f;
    mfFirst = first, mfSecond = second;
    SetWidth(mhFirst, mfFirstWidth, mfFirst);
    SetWidth(mhSecond, mfSecondWidth, mfSecond);
    // 4. The special attack's availability.
    SetSpecialAttackAvailable(target.fSecond >= 0.5f);
    if (mbAvailable != 0 && mSecondAnim.IsValid()) mSecondAnim.AnimUpdate(dt);
    // 5. Shown for 5 s after each change.
    if (std::fabs(energy - mfLastRatio) > 1e-6f || moved) {
        mfLastRatio = energy;
        mfVisible = kVisibleTime;
        if (muiTemporaryAction == kGaugeNoAction) {
            const uint32_t h = HUDManager::AddForceHUDAction(kHUDLayer_Gauges, kHUDForce_FadeIn, 10);
            muiTemporaryAction = h == kHUDForceActionFull ? kGaugeNoAction : h;
        }
    } else if (!GameStateManager::IsPaused() && muiTemporaryAction != kGaugeNoAction) {
        mfVisible -= dt;
        if (mfVisible < 0.0f) {
            mfVisible = 0.0f;
            HUDManager::RemoveForceHUDAction(kHUDLayer_Gauges, muiTemporaryAction);
            muiTemporaryAction = kGaugeNoAction;
        }
    }
    // 6.
    muiFlags = snap ? (muiFlags | kGaugeSnapped) : (muiFlags & ~kGaugeSnapped);
    muiFlags &= ~kGaugeSnap;
}

// Update calls this each time, so only a switch of state may pass: restarting the animation every
// frame would hold the pulse at its beginning. The state is stored before the window check, so
// IsAttackAvailable is right even without a window.
void HUDSpecialAbility::SetSpecialAttackAvailable(bool available) {
    if (available == (mbAvailable != 0)) return;
    mbAvailable = available ? 1 : 0;
    if (!mSecondAnim.IsValid()) return;
    if (available) {
        const BUVector4 c = mSecondAnim.GetColor();
        mSecondAnim.AnimSetColor(BXVector4(c.x, c.y, c.z, c.w), AnimatedHUD::kOpaqueWhite);
        mSecondAnim.AnimSetTiming(1.0f, 0.0f);
        mSecondAnim.SetFlags(AnimatedHUD::kFlag_Restart | AnimatedHUD::kFlag_ThereAndBack);
        mSecondAnim.AnimReset();
    } else {
        // Update advances the animation only while mbAvailable is set, so no later pulse step
        // overwrites these colours.
        mSecondAnim.SetColors(maSecondColours);
    }
}

int32_t HUDSpecialAbility::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case kMsg_HUDForcedFadeOut:
        case kMsg_HUDForcedFadeIn:
            return HandleForcedFadeRequest(message);
        case kMsg_SpecialSettingsChanged:
            return 1;
        default:
            break;
    }
    return BaseHUDElement::HandleMessage(message, data);
}
