// HUDHealth: the hero's health bar.
#include "GameAssets/GameLogic/BaseHero/HUD/HUDHealth.h"

#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/BaseGameplay/HealthSystem/EnergyHelper.h"
#include "GameAssets/GameLogic/BaseGameplay/HealthSystem/HealthManager.h"
#include "GameAssets/GameLogic/BaseHero/HUD/HeroHudMath.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Util/DataUtil.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Draws the hero's health bar by asking for the health record on every update instead of waiting
// for changes to be posted. Update takes the record from QueryBar, works out the fill, steps the
// trail after it and hands the lengths to Layout, which sizes the windows. Snap and shield
// requests travel through muiFlags: messages and Appear set them, and the next update with a
// record acts on them. InitBarObjects chooses the look for the current variant and runs an update
// itself, so the windows and widths from the constructor must be in place first.
GL_LOGIC_FACTORY(HUDHealth)

namespace {

// Set while muiVariant is 0; it selects the section lengths and keeps Layout away from the bonus
// window.
constexpr uint32_t kFlag_Shield = 1u << 0;
// A request, good for one update, to put the trail straight on the fill.
constexpr uint32_t kFlag_Snap = 1u << 3;
// Remembers that the last completed update snapped, for a second update in the same frame.
constexpr uint32_t kFlag_Snapped = 1u << 4;
// Marks an action handle that is not held, so it is neither removed in the destructor nor taken as
// already added.
constexpr uint32_t kNoAction = 0xFFFFFFFFu;
constexpr float kRegenCheck = 0.1f;

uint32_t HealthFrame() { return gpAPIEngine != nullptr ? gpAPIEngine->GetFrameCount() : 0; }

HUDWndHandle HealthWindow(uint32_t crc) { return HUD(crc).GetHandle(); }

// A missing window counts as width 0.
float WindowWidth(HUDWndHandle w) { return w != kInvalidHUDWndHandle ? HUD::FromHandle(w).GetWidth() : 0.0f; }

}  // namespace

// The window widths are taken before any resize and stand for a full bar from then on. The snap
// flag is set from the start, so the trail does not creep up from 0, and the logged values are
// ones that make the first update write a line.
HUDHealth::HUDHealth(void* params)
    : BaseHUDElement(params, true),
      mhFrame(HealthWindow(kWindowFrame)),
      mhFrameEnd(HealthWindow(kWindowFrameEnd)),
      mhFill(HealthWindow(kWindowFill)),
      mhMainSection(HealthWindow(kWindowMainSection)),
      mhThirdSection(HealthWindow(kWindowThirdSection)),
      mhTrail(HealthWindow(kWindowTrail)),
      mhPulse(HealthWindow(kWindowPulse)),
      mhGlow(HealthWindow(kWindowRegenGlow)),
      mhShieldFill(HealthWindow(kWindowShieldFill)),
      mhShieldTrail(HealthWindow(kWindowShieldTrail)),
      mhBonus(HealthWindow(kWindowBonus)),
      mhHealthFrame(HealthWindow(kWindowHealthFrame)),
      mhShieldFrame(HealthWindow(kWindowShieldFrame)),
      mfFrameWidth(WindowWidth(mhFrame)),
      mfFillWidth(WindowWidth(mhFill)),
      mfTrailWidth(WindowWidth(mhTrail)),
      mfBonusWidth(WindowWidth(mhBonus)),
      muiVariant(1),
      muiFlags(kFlag_Snap),
      mfTrailDelay(0.01f),
      mfTrailSpeed(0.0f),
      muiLastHealth(0),
      muiLastRegenHealth(0),
      mfRegenTimer(0.0f),
      mbGlow(0),
      mbHasBar(0),
      muiLastFrame(0xFFFFFFFFu),
      muiPermanentAction(kNoAction),
      muiShownAction(kNoAction),
      mfShieldAlpha(mhShieldFill != kInvalidHUDWndHandle ? HUD::FromHandle(mhShieldFill).GetAlpha() : 1.0f),
      mfShown(0.0f),
      mfTrail(0.0f),
      muiLoggedCurrent(0xFFFFFFFFu),
      muiLoggedMaximum(0xFFFFFFFFu),
      mfLoggedTrail(-1.0f) {
    mhBaseWindow = HealthWindow(kWindowBase);
    // The second argument is the fallback for a missing parameter. Speeds are bar lengths per
    // second: at 0.25 the trail needs one second to fall from 1.0 to 0.75, after a delay of 0.5 s.
    const ParamFields block(params);
    mfDelayAfterDamage = block.F32(0x0C, 0.5f);
    mfSpeedAfterDamage = block.F32(0x10, 0.25f);
    mfSpeedAfterHeal = block.F32(0x14, 1.0f);
    mfShieldSpeed = block.F32(0x18, 1.0f);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
    if (mhGlow != kInvalidHUDWndHandle) {
        // The glow stays invisible until StartRegenMatAnim sees health rising.
        HUD::FromHandle(mhGlow).SetAlpha(0.0f, true);
        mGlowAnim = AnimatedHUD(kWindowRegenGlow);
    }
    herohud::InitPulse(mPulseAnim, kWindowPulse);
}

// Gives back the forced actions that were really obtained; they would otherwise outlive the
// element in the layer.
HUDHealth::~HUDHealth() {
    if (muiPermanentAction != kNoAction) HUDManager::RemoveForceHUDAction(kHUDLayer_Gauges, muiPermanentAction);
    if (muiShownAction != kNoAction) HUDManager::RemoveForceHUDAction(kHUDLayer_Gauges, muiShownAction);
    HUDManager::UnsetHUDElementID(kElementId);
}

void HUDHealth::Init() {
    BaseHUDElement::Init();
    mbUpdateWhileVisible = 1;
    mbUpdateDuringTransitions = 1;
    muiAppearKind = kKind_Fade;
    muiDisappearKind = kKind_Fade;
    const GameObjHandle self = gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
    HUDManager::SetHUDElementID(kElementId, self, kHUDLayer_Gameplay);
    HUDManager::AddHudToLayer(kElementId, kHUDLayer_Gauges);
    // Comes last because it adds a forced action to the layer just joined and already runs an
    // update.
    InitBarObjects();
}

// Changes made while the bar was hidden are not played back: the delay is dropped, the trail
// snaps, and the update at once makes the first visible frame correct.
void HUDHealth::Appear() {
    BaseHUDElement::Appear();
    mfTrailDelay = 0.0f;
    muiFlags |= kFlag_Snap;
    Update(0.0f);
}

void HUDHealth::SetElementAlpha(float alpha) {
    if (mhBaseWindow != kInvalidHUDWndHandle) HUD::FromHandle(mhBaseWindow).SetAlpha(alpha, true);
    // Keeps the shield fill's own translucency in the fade: an own alpha of 0.6 at a fade of 0.5
    // gives 0.3. It follows the base window's alpha so that this value stands.
    if (mhShieldFill != kInvalidHUDWndHandle) HUD::FromHandle(mhShieldFill).SetAlpha(mfShieldAlpha * alpha, true);
}

// Runs at Init and again on each kMsg_HUDUniverseChanged. Shield frame and bonus window exclude
// each other.
void HUDHealth::InitBarObjects() {
    if (mhBaseWindow != kInvalidHUDWndHandle) HUD::FromHandle(mhBaseWindow).SetVisible(true);
    const bool shield = muiVariant == 0;
    muiFlags = shield ? (muiFlags | kFlag_Shield) : (muiFlags & ~kFlag_Shield);
    if (mhShieldFrame != kInvalidHUDWndHandle) HUD::FromHandle(mhShieldFrame).SetVisible(shield);
    if (mhBonus != kInvalidHUDWndHandle) HUD::FromHandle(mhBonus).SetVisible(!shield);
    // Added once, however often this runs. If the layer had no room, kNoAction stays and the next
    // call tries again.
    if (muiPermanentAction == kNoAction) {
        const uint32_t h = HUDManager::AddForceHUDAction(kHUDLayer_Gauges, kHUDForce_FadeOut, 1);
        muiPermanentAction = h == kHUDForceActionFull ? kNoAction : h;
    }
    Update(0.0f);
}

// Asks the controlled hero's health manager for bar 0 by message. The answer is used within one
// update and asked for again in the next, so no pointer is held across frames. Null means there is
// no manager to ask.
const EnergyHelper* HUDHealth::QueryBar() const {
    const GameObjHandle manager = PlayerData::GetHealthManager(UniverseManager::smuiControlledUniverse);
    if (manager == kInvalidGameObjHandle || gpAPILogic == nullptr) return nullptr;
    HealthManager::GetHealthBarMsgData request;
    request.uiBar = 0;
    gpAPILogic->SendMessage(manager, nullptr, kMsg_GetHealthBar, &request);
    return request.pBar;
}

// Called every 0.1 s with the present state, so a start while the glow is on must return early or
// the animation would begin anew each time. A stop hides the glow and allows the next start.
void HUDHealth::StartRegenMatAnim(bool start) {
    if (start) {
        if (mbGlow != 0) return;
        mbGlow = 1;
        if (!mGlowAnim.IsValid()) return;
        mGlowAnim.SetAlpha(0.0f, true);
        mGlowAnim.AnimSetAlpha(0.0f, 1.0f);
        mGlowAnim.AnimSetTiming(1.0f, 0.0f);
        mGlowAnim.SetFlags(AnimatedHUD::kFlag_Restart);
        mGlowAnim.AnimReset();
        return;
    }
    if (mGlowAnim.IsValid()) mGlowAnim.SetAlpha(0.0f, true);
    mbGlow = 0;
}

// Scales the full width, so repeated calls do not add up. A width of 0 or less hides the window,
// which Layout relies on for empty sections.
void HUDHealth::SetWidth(HUDWndHandle w, float fullWidth, float fraction) const {
    if (w == kInvalidHUDWndHandle) return;
    const HUD wnd = HUD::FromHandle(w);
    BURect r = wnd.GetSizeAndPos();
    r.width = fullWidth * fraction;
    wnd.SetSizeAndPos(r);
    wnd.SetVisible(r.width > 0.0f);
}

void HUDHealth::Layout(float mainLength, float thirdLength, float healthLength, float shieldLength, float bonus) {
    const float w = mainLength > thirdLength ? mainLength : thirdLength;
    // Keeps the divisions by w below from meeting zero, and refuses NaN as well.
    if (!(w > 0.0f)) return;
    SetWidth(mhFrame, mfFrameWidth, w);
    if (mhFrameEnd != kInvalidHUDWndHandle && mhFrame != kInvalidHUDWndHandle) {
        BURect r = HUD::FromHandle(mhFrameEnd).GetSizeAndPos();
        // Puts the end piece just inside the frame's right edge: a frame at 0.1 with full width
        // 0.5 and w = 0.8 gives 0.1 + 0.5 * 0.795 = 0.4975.
        r.x = HUD::FromHandle(mhFrame).GetPosX() + mfFrameWidth * (w - 0.005f);
        HUD::FromHandle(mhFrameEnd).SetSizeAndPos(r);
    }
    SetWidth(mhMainSection, mfFrameWidth, mainLength / w);
    SetWidth(mhThirdSection, mfFrameWidth, thirdLength / w);
    if (mainLength > 0.0f) {
        // The small gap makes an empty section negative, 0 - 0.015, and SetWidth then hides it.
        SetWidth(mhHealthFrame, mfFrameWidth, healthLength / mainLength - 0.015f);
        SetWidth(mhShieldFrame, mfFrameWidth, shieldLength / mainLength - 0.015f);
    }
    SetWidth(mhFill, mfFillWidth, mfShown);
    // SetWidth would make the bonus window visible again, which InitBarObjects has hidden for the
    // shield look.
    if ((muiFlags & kFlag_Shield) == 0) SetWidth(mhBonus, mfBonusWidth, bonus);
}

// Ignores the passed time and takes the engine's unscaled frame time, so the calls with 0 from
// Appear and InitBarObjects advance the bar too.
void HUDHealth::Update(float) {
    // 1. Without a controlled player nothing moves.
    if (UniverseManager::smuiControlledUniverse > 1) return;
    const float dt = gpAPIEngine != nullptr ? gpAPIEngine->GetDeltaTime(kDelta_UnscaledLimited) : 0.0f;
    // 2. A second update in one frame snaps again when the first did.
    const uint32_t frame = HealthFrame();
    // Otherwise a change of health between the two updates would start a delayed trail in a frame
    // meant to snap.
    if (frame == muiLastFrame && (muiFlags & kFlag_Snapped) != 0) muiFlags |= kFlag_Snap;
    muiLastFrame = frame;
    // 3. The health record.
    const EnergyHelper* bar = QueryBar();
    mbHasBar = bar != nullptr ? 1 : 0;
    // Leaves before the snap flag is cleared, so the request waits for the first update that has a
    // record.
    if (bar == nullptr) return;
    const uint32_t current = bar->GetCurrent(), maximum = bar->GetMaximum();
    const bool snap = (muiFlags & kFlag_Snap) != 0;
    // 4. The regeneration glow, checked every 0.1 s.
    mfRegenTimer += dt;
    if (mfRegenTimer >= kRegenCheck) {
        mfRegenTimer = 0.0f;
        // Compares with the health at the last check, so the glow goes out as soon as one interval
        // passes without a rise.
        StartRegenMatAnim(current > muiLastRegenHealth);
        muiLastRegenHealth = current;
    }
    // 5.–7. Fill and sections.
    const herohud::HealthSections sections = herohud::SectionsFor((muiFlags & kFlag_Shield) != 0);
    const float mainLength = sections.fHealth > sections.fShield ? sections.fHealth : sections.fShield;
    // The bonus is measured against the longer of the health and shield sections, not against the
    // whole bar.
    const float bonus = mainLength > 0.0f ? sections.fBonus / mainLength : 0.0f;
    mfShown = herohud::BarFill(current, maximum);
    // 8. The trail's delay and speed on a change of health.
    if (mfTrailDelay > 0.0f) mfTrailDelay -= dt;
    if (current > muiLastHealth) {
        // A heal during the delay after damage has to wait: muiLastHealth keeps its old value, so
        // the rise is noticed again on later updates and taken up once the delay has run out.
        if (!(mfTrailDelay > 0.0f)) {
            mfTrailDelay = 0.0f;
            mfTrailSpeed = mfSpeedAfterHeal;
            muiLastHealth = current;
        }
    } else if (current < muiLastHealth) {
        // A snap must not start a delay, because the trail is only moved when none is running.
        if (!snap) mfTrailDelay = mfDelayAfterDamage;
        mfTrailSpeed = mfSpeedAfterDamage;
        muiLastHealth = current;
    }
    // 9.–11. Layout.
    Layout(mainLength, sections.fThird, sections.fHealth, sections.fShield, bonus);
    // 12. The trail follows once its delay ran out.
    if (!(mfTrailDelay > 0.0f)) mfTrail = herohud::StepToward(mfTrail, mfShown, mfTrailSpeed * dt, snap);
    // While the delay runs mfTrail is unchanged and still shows the health before the hit. If the
    // fill drops from 1.0 to 0.7, the fallback values hold the trail for 0.5 s and then lower it
    // over 1.2 s.
    SetWidth(mhTrail, mfTrailWidth, mfTrail);
    // 13. The pulse, and the glow while it plays.
    if (mPulseAnim.IsValid()) mPulseAnim.AnimUpdate(dt);
    if (mbGlow != 0 && mGlowAnim.IsValid()) mGlowAnim.AnimUpdate(dt);
    // 14. Snap flags.
    muiFlags = snap ? (muiFlags | kFlag_Snapped) : (muiFlags & ~kFlag_Snapped);
    // Cleared only here, after the trail has used it; the local snap holds the value for this
    // update.
    muiFlags &= ~kFlag_Snap;
    // 15. Shown from the first update on.
    if (muiShownAction == kNoAction) {
        if (mhPulse != kInvalidHUDWndHandle) HUD::FromHandle(mhPulse).SetVisible(true);
        if (mhTrail != kInvalidHUDWndHandle) HUD::FromHandle(mhTrail).SetVisible(mfTrail > 0.0f);
        // As with the permanent action, a full layer leaves kNoAction and the next update tries
        // again.
        const uint32_t h = HUDManager::AddForceHUDAction(kHUDLayer_Gauges, kHUDForce_FadeIn, 10);
        muiShownAction = h == kHUDForceActionFull ? kNoAction : h;
    }
    // Writes a line only on a visible change; 0.0005 is half of the last decimal printed for the
    // trail.
    if (current != muiLoggedCurrent || maximum != muiLoggedMaximum || std::fabs(mfTrail - mfLoggedTrail) > 0.0005f) {
        VK_LOG("gamehud", "F%u health %u/%u trail %.3f", frame, current, maximum, double(mfTrail));
        muiLoggedCurrent = current, muiLoggedMaximum = maximum, mfLoggedTrail = mfTrail;
    }
}

int32_t HUDHealth::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case kMsg_HUDUniverseChanged:
            // Without a payload the variant stays, but the bar is still set up afresh.
            if (data != nullptr) std::memcpy(&muiVariant, data, 4);
            InitBarObjects();
            return 1;
        // Nothing to do, since every update reads the maximum from the record.
        case kMsg_MaxHealthChanged:
            return 1;
        case kMsg_HUDForcedFadeOut:
        case kMsg_HUDForcedFadeIn:
            return HandleForcedFadeRequest(message);
        case kMsg_HealthSet:
            // Only requests the snap; the bar moves at the next update. A delay still running
            // would hold the trail back, so it is dropped too.
            mfTrailDelay = 0.0f;
            muiFlags |= kFlag_Snap;
            return 1;
        default:
            break;
    }
    return BaseHUDElement::HandleMessage(message, data);
}
