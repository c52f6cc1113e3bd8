// The hidden-collectible counter and its proximity pulse.
#include "GameAssets/GameLogic/Common/HUD/HUDHiddenVelkars.h"

#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPIHUD.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {
// Turns the distances sent by hidden collectibles into a pulsing animation and keeps the counter
// up while one is in range. Messages mostly record state: the number of registered sources, the
// smallest distance and some flags. PreUpdate runs first in a frame and has UpdateRange consume
// that distance, choosing the band, the pulse period and possibly a state change, after which
// UpdateProximity moves the pulse. OnUpdateActive then reads the out-of-range flag and the hold
// timer to decide when to leave.
const RGBA kHiddenTextColour = {230, 220, 220, 255};
constexpr uint32_t kHiddenRangeType = 21;

// The stored offset counts from base, not from the start of the block: with base 12 and an offset
// of 20 the floats begin at byte 32, so the block needs at least 44 bytes. An offset of 0 is
// refused.
bool HiddenReadFloats(const uint8_t* block, uint32_t size, uint32_t base, float out[3]) {
    if (size < base + 2) return false;
    uint16_t offset = 0;
    std::memcpy(&offset, block + base, 2);
    const uint32_t at = base + offset;
    if (offset == 0 || at + 12 > size) return false;
    for (int i = 0; i < 3; ++i) std::memcpy(&out[i], block + at + 4 * i, 4);
    return true;
}
}  // namespace

HUDHiddenVelkars::HUDHiddenVelkars(void* paramData)
    : HUDCollectibleElement(paramData, kElementId, kBaseWindowCRC, GameMessages::kMsg_HUDHiddenVelkarsShow,
                            GameMessages::kMsg_HUDHiddenVelkarsHold) {
    // The proximity runs before every state's update.
    InstallStates(UpdateFn(&HUDHiddenVelkars::PreUpdate));
}

bool HUDHiddenVelkars::ReadRangeTable(const uint8_t* block, uint32_t size, float limits[3], float periods[3]) {
    if (block == nullptr) return false;
    float l[3], p[3];
    if (!HiddenReadFloats(block, size, 12, l) || !HiddenReadFloats(block, size, 16, p)) return false;
    for (int i = 0; i < 3; ++i) {
        // Periods must be positive because UpdateProximity divides by the current one. NaN and
        // infinity are refused here too.
        if (!(std::isfinite(l[i]) && std::isfinite(p[i]) && l[i] > 0.0f && p[i] > 0.0f)) return false;
        if (i > 0 && !(l[i] > l[i - 1])) return false;
    }
    // Copied only after all six values have passed, so a refused table leaves the caller's arrays
    // as they were.
    std::memcpy(limits, l, sizeof l);
    std::memcpy(periods, p, sizeof p);
    return true;
}

// With the default limits 5, 10 and 20, a distance of 7 gives band 1 and exactly 20 gives band 3.
uint32_t HUDHiddenVelkars::BandOf(float d, const float limits[3]) {
    if (d < limits[0]) return 0;
    if (d < limits[1]) return 1;
    if (d < limits[2]) return 2;
    return 3;
}

void HUDHiddenVelkars::SetRanges(const float limits[3], const float periods[3]) {
    std::memcpy(mafLimits, limits, sizeof mafLimits);
    std::memcpy(mafPeriods, periods, sizeof mafPeriods);
}

void HUDHiddenVelkars::Init() {
    HUDCollectibleElement::Init();
    mLabel.Init(kLabelCRC);
    mLabel.SetColor(kHiddenTextColour, false);
    mCountText.Init(kCountTextCRC);
    mCountText.SetColor(kHiddenTextColour, false);
    mPulse.Init(kPulseCRC);
    mPulse.AnimSetTiming(4.0f, 0.0f);
    mPulse.AnimSetAlpha(0.0f, 1.0f);
    mhCountFormat = gpAPIHUD != nullptr ? gpAPIHUD->FindStringFromCRC(kCountFormatCRC) : kInvalidStringHandle;
    if (gpAPIResource != nullptr) {
        const ResourceHandle r = gpAPIResource->FindResourceFromCRC(kHiddenRangeType, kRangeTableCRC);
        const GLParamBlock* block = r != 0xFFFFFFFFu ? gpAPIResource->GetParamBlock(r) : nullptr;
        if (block != nullptr) {
            const uint8_t* bytes = reinterpret_cast<const uint8_t*>(block);
            uint32_t size = 0;
            std::memcpy(&size, bytes + 4, 4);
            if (!ReadRangeTable(bytes, size, mafLimits, mafPeriods)) {
                VK_LOG("gamehud", "hidden collectibles: range table refused, default bands kept");
            }
        }
    }
}

int32_t HUDHiddenVelkars::HandleMessage(uint32_t message, void* data) {
    if (message == GameMessages::kMsg_HUDHiddenVelkarRegister) {
        ++miSources;
        // Lets the next UpdateRange run before any distance has come in; with kNone still stored,
        // it then settles on out of range.
        if (miSources == 1) mucFlags |= kFlag_NewDistance;
        mucFlags &= uint8_t(~kFlag_OutOfRange);
    } else if (message == GameMessages::kMsg_HUDHiddenVelkarUnregister) {
        if (miSources > 0) --miSources;
        mucFlags |= kFlag_OutOfRange;
        if (GetNextState() == kActive) mfHoldTimer = kHoldTime;
    } else if (message == GameMessages::kMsg_HUDHiddenVelkarDistance && data != nullptr) {
        float d = 0.0f;
        std::memcpy(&d, data, sizeof d);
        // UpdateRange puts kNone back, so this keeps the minimum since the last update: 12, 8, 9
        // leaves 8. The negated test also drops NaN.
        if (!(d < mfNearestDistance)) return 1;  // a larger one goes no further
        mfNearestDistance = d;
        mucFlags |= kFlag_NewDistance;
    } else if (message == GameMessages::kMsg_HUDHiddenVelkarsRefresh) {
        RefreshCount(true);
    }
    const int32_t r = HUDCollectibleElement::HandleMessage(message, data);
    return r;
}

bool HUDHiddenVelkars::UpdateRange() {
    if ((mucFlags & kFlag_NewDistance) == 0) return false;
    mucFlags &= uint8_t(~kFlag_NewDistance);
    const float d = mfNearestDistance;
    mfNearestDistance = kNone;
    const uint32_t band = BandOf(d, mafLimits);
    const uint32_t current = BandOf(mfCurrentDistance, mafLimits);
    if (band < 3) {
        // mfCurrentDistance keeps the distance that entered the band. With the default limits,
        // going from 9 to 6 changes nothing, while going on to 4 enters band 0 and sets the period
        // to 0.25.
        if (band == current) return false;
        mfPulsePeriod = mafPeriods[band];
        mfCurrentDistance = d;
        mucFlags &= uint8_t(~kFlag_OutOfRange);
        const uint16_t next = GetNextState();
        if (next != kIn && next != kActive && GetCurrentState() != kActive) SetNextState(kIn);
        return true;
    }
    mucFlags |= kFlag_OutOfRange;
    bool changed = false;
    if (current < 3) {
        changed = true;
        // Only the step from in range to out starts the hold, so further far distances do not
        // prolong it.
        if (GetNextState() == kActive) mfHoldTimer = kHoldTime;
    }
    mfCurrentDistance = kNone;
    return changed;
}

void HUDHiddenVelkars::UpdateProximity(float dt) {
    if (miSources <= 0) return;
    // UpdateRange may replace mfPulsePeriod, so the old period is saved first to measure the
    // phase.
    const float oldPeriod = mfPulsePeriod;
    const bool changed = UpdateRange();
    // The time runs up to the period and back down to 0, so one full blink takes two periods. Out
    // of range it only runs down, which fades the pulse out instead of cutting it.
    if ((mucFlags & (kFlag_OutOfRange | kFlag_Falling)) != 0) {
        mfPulseTime -= dt;
    } else {
        mfPulseTime += dt;
    }
    const float f = mfPulseTime / oldPeriod;
    // Keeps the phase across a period change so the pulse does not jump: at time 0.5 of a 1.0
    // period f is 0.5, and a new period of 0.25 gives time 0.125.
    if (changed) mfPulseTime = mfPulsePeriod * f;
    if (mfPulseTime < 0.0f) mfPulseTime = 0.0f;
    if (mfPulseTime > mfPulsePeriod) mfPulseTime = mfPulsePeriod;
    if (f <= 0.0f && (mucFlags & kFlag_OutOfRange) == 0) mucFlags &= uint8_t(~kFlag_Falling);
    if (f >= 1.0f) mucFlags |= kFlag_Falling;
    mPulse.AnimSetTime(f);
}

void HUDHiddenVelkars::PreUpdate(float) { UpdateProximity(HudDeltaTime()); }

void HUDHiddenVelkars::RefreshCount(bool force) {
    const int32_t count = int32_t(PlayerData::smuiGoldenVelkarCount);
    // Called on each active update, so the text is set again only when the count differs; force
    // bypasses that.
    if (!force && count == miDisplayed) return;
    miDisplayed = count;
    mCountText.SetText(mhCountFormat, count);
}

// Clearing mfCurrentDistance makes the next in-range distance count as a band change, which can
// ask for kIn again. miSources is kept, since the collectibles stay registered while the counter
// is hidden.
void HUDHiddenVelkars::OnEnterDisabled() {
    mfPulsePeriod = kInitialPeriod;
    mfPulseTime = 0.0f;
    mfNearestDistance = kNone;
    mfCurrentDistance = kNone;
    mucFlags = 0;
    mPulse.AnimSetTime(0.0f);
}

void HUDHiddenVelkars::OnEnterIn() {
    RefreshCount(true);
    mfHoldTimer = 0.0f;
    mLabel.SetVisible(true);
}

void HUDHiddenVelkars::OnUpdateActive(float dt) {
    if (miHoldCounter == 0) mfHoldTimer -= dt;
    RefreshCount(false);
    // A spent timer is not enough to leave: a registered source that is in range holds the counter
    // up. A nonzero miHoldCounter freezes the timer.
    if (mfHoldTimer <= 0.0f && !(miSources > 0 && (mucFlags & kFlag_OutOfRange) == 0)) SetNextState(kOut);
}

void HUDHiddenVelkars::PlayAnimSound(uint32_t value) {
    if (value != 0 || mhAnimSound == 0xFFFFFFFFu || gpAPIAudio == nullptr) return;
    PlayCueExParams params;
    params.hObject = kGameObjHandle_Self;
    params.hCue = mhAnimSound;
    params.hNotify =
        FXUtil::mshAudioManager != kInvalidGameObjHandle ? FXUtil::mshAudioManager : kGameObjHandle_Self;
    gpAPIAudio->PlayCueEx(params);
}

GL_LOGIC_FACTORY(HUDHiddenVelkars)
