// HUDBossHealthBar: a boss's health bar.
#include "GameAssets/GameLogic/BaseHero/HUD/HUDBossHealthBar.h"

#include <cstring>

#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIHUD.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/BaseHero/HUD/HeroHudMath.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Turns posted health records into a bar whose trail lags behind its fill. HandleMessage copies a
// record over defaults, and TakeRecord compares it with the stored values and raises pending
// flags; the bar windows are resized later, in Update. UpdateOnAppearance applies both widths at
// once, whatever is pending. All resizing scales the full widths measured in the constructor, so
// these must be read before the first resize.
GL_LOGIC_FACTORY(HUDBossHealthBar)

namespace {
constexpr uint32_t kNoName = 0xFFFFFFFFu;
uint32_t BossFrame() { return gpAPIEngine != nullptr ? gpAPIEngine->GetFrameCount() : 0; }
// A missing window counts as width 0; SetWidth skips it anyway.
float BossWidth(HUDWndHandle w) { return w != kInvalidHUDWndHandle ? HUD::FromHandle(w).GetWidth() : 0.0f; }
}  // namespace

// Health starts at 1 of 1, a full bar with a maximum that is not zero, until the first record
// arrives.
HUDBossHealthBar::HUDBossHealthBar(void* params)
    : BaseHUDElement(params, false),
      mhName(HUD(kWindowName).GetHandle()),
      mhFill(HUD(kWindowFill).GetHandle()),
      mhTrail(HUD(kWindowTrail).GetHandle()),
      mfFillWidth(BossWidth(mhFill)),
      mfTrailWidth(BossWidth(mhTrail)),
      muiCurrent(1),
      muiMaximum(1),
      muiName(kNoName),
      mfTrailDelay(0.0f),
      mfWord(1.0f),
      mbFillPending(0),
      mbTrailPending(0),
      mbShown(0),
      mfFill(1.0f),
      mfTrail(1.0f) {
    mhBaseWindow = HUD(kWindowBase).GetHandle();
    herohud::InitPulse(mPulse, kWindowPulse);
}

HUDBossHealthBar::~HUDBossHealthBar() {
    HUDManager::UnsetHUDElementID(kElementId);
    if (mhBaseWindow != kInvalidHUDWndHandle && gpAPIHUD != nullptr) gpAPIHUD->WndRemoveFlags(mhBaseWindow, 1);
}

// The base runs first so that the settings below are applied on top of its own.
void HUDBossHealthBar::Init() {
    BaseHUDElement::Init();
    mbUpdateWhileVisible = 1;
    muiAppearKind = kKind_Fade;
    muiDisappearKind = kKind_Fade;
    const GameObjHandle self = gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
    HUDManager::SetHUDElementID(kElementId, self, kHUDLayer_Gameplay);
}

void HUDBossHealthBar::LogBar() const {
    VK_LOG("gamehud", "F%u bossbar %u/%u %s", BossFrame(), muiCurrent, muiMaximum, mbShown != 0 ? "shown" : "hidden");
}

void HUDBossHealthBar::Appear() {
    if (mhBaseWindow != kInvalidHUDWndHandle) HUD::FromHandle(mhBaseWindow).SetVisible(true);
    // Set before LogBar, which prints this state.
    mbShown = 1;
    LogBar();
    BaseHUDElement::Appear();
}

void HUDBossHealthBar::Disappear() {
    if (mhBaseWindow != kInvalidHUDWndHandle) HUD::FromHandle(mhBaseWindow).SetVisible(false);
    mbShown = 0;
    LogBar();
    BaseHUDElement::Disappear();
}

// Scales the full width and not the present one, so repeated calls do not add up: a full width of
// 0.4 at fraction 0.25 is 0.1 each time. Position and height are kept.
void HUDBossHealthBar::SetWidth(HUDWndHandle w, float full, float fraction) const {
    if (w == kInvalidHUDWndHandle) return;
    const HUD wnd = HUD::FromHandle(w);
    BURect r = wnd.GetSizeAndPos();
    r.width = full * fraction;
    wnd.SetSizeAndPos(r);
}

void HUDBossHealthBar::UpdateMainBar() {
    mfFill = herohud::BarFill(muiCurrent, muiMaximum);
    SetWidth(mhFill, mfFillWidth, mfFill);
    mbFillPending = 0;
}

// The trail jumps to the current health in one step; the lag comes from the delay counted in
// Update.
void HUDBossHealthBar::SetTrail() {
    mfTrail = herohud::Ratio(double(muiCurrent), double(muiMaximum));
    SetWidth(mhTrail, mfTrailWidth, mfTrail);
    mbTrailPending = 0;
}

// Must compare before it stores: the old health, maximum and name decide what changes.
void HUDBossHealthBar::TakeRecord(const BossHealthRecord& r) {
    if (mhName != kInvalidHUDWndHandle) {
        const HUD name = HUD::FromHandle(mhName);
        if (r.uiName == kNoName) {
            name.SetVisible(false);
        } else if (r.uiName != muiName) {
            name.SetTextUppercase(r.uiName);
            name.SetVisible(true);
        }
    }
    // A fall from 80 to 60 of 100 with a delay of 0.5 moves the fill on the next update and the
    // trail half a second later. Another fall starts the delay afresh, while a rise or a new
    // maximum cancels it. An unchanged record leaves a running delay alone.
    if (r.uiCurrent > muiCurrent || r.uiMaximum != muiMaximum) {
        mbFillPending = 1, mbTrailPending = 1;
        mfTrailDelay = 0.0f;
    } else if (r.uiCurrent < muiCurrent) {
        mbFillPending = 1, mbTrailPending = 1;
        mfTrailDelay = r.fTrailDelay;
    }
    muiCurrent = r.uiCurrent, muiMaximum = r.uiMaximum, muiName = r.uiName;
    // Copies the bits as they are, without converting the integer to a float.
    std::memcpy(&mfWord, &r.uiWord, 4);
    LogBar();
}

void HUDBossHealthBar::Update(float dt) {
    if (mbFillPending != 0) UpdateMainBar();
    if (mbTrailPending != 0) {
        // The delay counts unscaled time, so slowed game time does not stretch it; the pulse below
        // follows dt.
        const float real = gpAPIEngine != nullptr ? gpAPIEngine->GetDeltaTime(kDelta_Unscaled) : dt;
        mfTrailDelay -= real;
        // A delay of 0 is already used up here, so the trail moves in the same update as the fill.
        if (!(mfTrailDelay > 0.0f)) SetTrail();
    }
    if (mPulse.IsValid()) mPulse.AnimUpdate(dt);
}

void HUDBossHealthBar::UpdateOnAppearance() {
    UpdateMainBar();
    SetTrail();
}

int32_t HUDBossHealthBar::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case kMsg_HUDValueUpdate:
            if (data != nullptr) {
                // A short record keeps the defaults beyond its bytes; one without the health
                // and maximum is dropped.
                const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : uint32_t(sizeof(BossHealthRecord));
                if (size < 8) return 1;
                // A record of just 8 bytes therefore hides the name and has no trail delay.
                BossHealthRecord r{muiCurrent, muiMaximum, kNoName, 0.0f, 0};
                // The smaller size keeps the copy within both the message and r.
                std::memcpy(&r, data, size < sizeof r ? size : sizeof r);
                TakeRecord(r);
            }
            return 1;
        case kMsg_HUDUniverseChanged:
            return 1;
        case kMsg_HUDForcedFadeOut:
            return HandleForcedFadeRequest(message);
        case kMsg_HUDForcedFadeIn: {
            float time = 1.0f;
            // Passed on as the base's own fade message; the time lives on the stack and is valid
            // for this call only.
            return BaseHUDElement::HandleMessage(kMsg_HUDForceFadeIn, &time);
        }
        default:
            break;
    }
    return BaseHUDElement::HandleMessage(message, data);
}
