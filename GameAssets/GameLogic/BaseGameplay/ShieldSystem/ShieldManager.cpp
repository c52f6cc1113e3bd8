// The hero's shield manager.
#include "GameAssets/GameLogic/BaseGameplay/ShieldSystem/ShieldManager.h"

#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/BaseGameplay/HealthSystem/VitalsLinks.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "GameAssets/GameLogic/WebOfChallenge/RewardTypes.h"
#include "Platform/Os/Log.h"

// Keeps the hero's shield: it absorbs damage, regrows after a delay, and shows its condition
// through material animations, effects and a warning sound. The start message loads the figures
// with UpdateInfo and requests the active state, whose update runs Regenerate and then Display.
// Absorb runs from messages in between and leaves a change of condition for the next Display.
// Points, handles and flags are static and outlive an instance, while the shown condition,
// regrowth remainder and clock scale belong to the object. A handle of all ones means none, and
// the helpers skip what needs it.
ShieldManager::ShieldData ShieldManager::smShieldData;
ShieldManager::ShieldStateData ShieldManager::smShieldStateData = {
    {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
     0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
     0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}};
uint32_t ShieldManager::smFlags = 0;
GameObjHandle ShieldManager::smhRegenFx = kInvalidGameObjHandle;
GameObjHandle ShieldManager::smhDepletedFx = kInvalidGameObjHandle;
uint32_t ShieldManager::smhWarningSound = 0xFFFFFFFFu;
GameObjHandle ShieldManager::smhMe = kInvalidGameObjHandle;

namespace {

// The shield block: upgraded capacity at 12, regen rate (per second) at 16, regen delay at 20,
// a spare word at 24, the base capacity at 28.
constexpr uint32_t kShieldUpgraded = 12;
constexpr uint32_t kShieldRegenRate = 16;
constexpr uint32_t kShieldRegenDelay = 20;
constexpr uint32_t kShieldBase = 28;
constexpr uint32_t kShieldNone = 0xFFFFFFFFu;
// The engine message of a material animation's end: {animation, material, ...}.
constexpr uint32_t kShieldMaterialAnimEnded = 35;

uint32_t ShieldHandle(uint32_t which) { return ShieldManager::smShieldStateData.auiHandles[which]; }

uint32_t ShieldWhole(double v) {
    // Written as a negated test so that NaN also gives 0.
    if (!(v > 0.0)) return 0;
    // A double beyond the range of uint32_t has no defined conversion, so it stops at the largest
    // value. In range the fraction is cut: 3.9 gives 3.
    if (v >= 4294967295.0) return 0xFFFFFFFFu;
    return uint32_t(v);
}

}  // namespace

// The statics keep their values when the object is destroyed, so they have to be put back by hand.
// smpInstance is left alone, as the constructor and destructor look after it.
void ShieldManager::ResetStatics() {
    smShieldData = ShieldData{};
    for (uint32_t& h : smShieldStateData.auiHandles) h = kShieldNone;
    smFlags = 0;
    smhRegenFx = smhDepletedFx = kInvalidGameObjHandle;
    smhWarningSound = kShieldNone;
    smhMe = kInvalidGameObjHandle;
}

ShieldManager* ShieldManager::smpInstance = nullptr;

// False before the start message has taken effect and again after a stop, even though the object
// exists.
bool ShieldManager::IsOn() { return smpInstance != nullptr && smpInstance->GetCurrentState(0) == kState_Active; }

ShieldManager::ShieldManager(void* paramData) : BaseLogic(kStateCount, paramData) {
    smpInstance = this;
    SetStateFn(kState_Active, UpdateFn(&ShieldManager::UpdateActive), StateFn(&ShieldManager::EnterActive), nullptr);
    if (gpAPIGameObj != nullptr) {
        gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kShieldGroups);
        smhMe = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
    }
    mfRegenClockScale = 1.0f;
    smFlags = 0;
}

ShieldManager::~ShieldManager() {
    smhMe = kInvalidGameObjHandle;
    // If a newer instance has taken the pointer over, it keeps it.
    if (smpInstance == this) smpInstance = nullptr;
}

void ShieldManager::Init() {
    BaseLogic::Init();
    if (gpAPIGameObj != nullptr) {
        gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
        smhMe = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
    }
    // Keeps the first rise to full quiet; Display clears the flag when it shows the full
    // condition.
    smFlags |= kFlag_SkipFillSound;
    // No state runs until the start message, so nothing regrows or is displayed before UpdateInfo
    // has set the figures.
    SetNextState(0xFFFF);
}

uint8_t ShieldManager::Condition(uint32_t current, uint32_t capacity) {
    if (capacity == 0) return 0;  // nothing to divide by: depleted
    // Condition 4 needs a completely full shield: 199 of 200 is 99 percent and falls to the tests
    // below.
    if (current >= capacity) return 4;
    // The product is 64 bits wide, since current * 100 overflows 32 bits above 42,949,672. The
    // division cuts the fraction, so 1 of 200 counts as 0 percent and shows as depleted.
    const uint32_t p = uint32_t(uint64_t(current) * 100u / capacity);
    if (p >= skuiShieldGoodCondition) return 3;
    if (p >= skuiShieldFairCondition) return 2;
    if (p > skuiShieldDepletedContition) return 1;
    return 0;
}

// Works out the capacity from the parameters and the unlocked share of shield rewards, and fills
// the shield to it. Start, a reward and a reload all come here, so each of them also refills the
// shield.
void ShieldManager::UpdateInfo() {
    const camparams::Reader r(GetParamData());
    const uint32_t base = r.U32(kShieldBase, 0);
    // Without an upgraded value the base is used, and rewards then add nothing.
    const uint32_t upgraded = r.U32(kShieldUpgraded, base);
    const float ratio = rewards::UnlockedRatio(rewards::kCategory_Shield);
    // Signed, so an upgraded capacity below the base lowers the result instead of wrapping round.
    // Base 100, upgraded 200 and a ratio of 0.5 give 150.
    const int64_t span = int64_t(upgraded) - int64_t(base);
    const int64_t capacity = int64_t(base) + int64_t(double(span) * double(ratio));
    smShieldData.uiCapacity = capacity > 0 ? uint32_t(capacity) : 0;
    smShieldData.uiCurrent = smShieldData.uiCapacity;
    smShieldData.uiRegenRate = r.U32(kShieldRegenRate, 0);
    smShieldData.uiUpgradedCapacity = upgraded;
    smShieldData.fRegenDelay = r.F32(kShieldRegenDelay, 0.0f);
    smShieldData.fRegenDelayTimer = 0.0f;
}

void ShieldManager::SwapMaterialBack() {
    const uint32_t obj = ShieldHandle(kHandle_ShieldObj), material = ShieldHandle(kHandle_Material);
    if (obj == kShieldNone || material == kShieldNone || gpAPI3dObj == nullptr) return;
    gpAPI3dObj->MaterialSwap(obj, nullptr, material, material);
}

void ShieldManager::PlayMaterialAnim(uint32_t anim, uint32_t mode) {
    const uint32_t obj = ShieldHandle(kHandle_ShieldObj), material = ShieldHandle(kHandle_Material);
    // A missing object, material or animation drops the call, so callers can pass handles that
    // were not set.
    if (obj == kShieldNone || material == kShieldNone || anim == kShieldNone || gpAPI3dObj == nullptr) return;
    gpAPI3dObj->MaterialAnimPlay(obj, nullptr, material, anim, mode, kInvalidGameObjHandle, nullptr);
}

void ShieldManager::StopMaterialAnim() {
    const uint32_t obj = ShieldHandle(kHandle_ShieldObj), material = ShieldHandle(kHandle_Material);
    if (obj == kShieldNone || material == kShieldNone || gpAPI3dObj == nullptr) return;
    gpAPI3dObj->MaterialAnimStop(obj, nullptr, material);
}

// Chooses the animation that fits a condition when another has ended: the resting animations for
// depleted (0) and full (4), the condition's own for 1 to 3. Values from 5 up are ignored.
void ShieldManager::PlayCondition(uint8_t condition) {
    if (condition == 0 || condition == 4) {
        SwapMaterialBack();
        PlayMaterialAnim(ShieldHandle(condition == 0 ? kHandle_IdleDepletedAnim : kHandle_IdleFullAnim), 1);
    } else if (condition < 5) {
        // Relies on the condition animations lying one after another in the handle array, in the
        // order of the condition numbers.
        PlayMaterialAnim(ShieldHandle(kHandle_ConditionAnim0 + condition), 4);
    }
}

// Callers keep the returned handle for the regrowth and depleted effects, which they stop later;
// for the others they drop it.
GameObjHandle ShieldManager::StartFx(uint32_t which) {
    const uint32_t obj = ShieldHandle(kHandle_ShieldObj), fx = ShieldHandle(which);
    if (obj == kShieldNone || fx == kShieldNone) return kInvalidGameObjHandle;
    return FXUtil::StartFxEventParentAtBone(obj, nullptr, fx, ShieldHandle(kHandle_FxBone), nullptr, nullptr, nullptr,
                                            false, false);
}

void ShieldManager::StopFx(GameObjHandle* fx) {
    if (*fx != kInvalidGameObjHandle) FXUtil::StopEmitterEvent(fx);
}

// Takes damage from the shield and returns what it could not hold: with 30 points left, 50 damage
// leaves 0 and returns 20.
uint32_t ShieldManager::Absorb(uint32_t damage) {
    VitalsLinks::ResetPlayerCombo();
    VitalsLinks::TellPlayerDamaged(damage);
    const uint32_t before = smShieldData.uiCurrent;
    uint32_t overflow = 0;
    if (damage > smShieldData.uiCurrent) {
        overflow = damage - smShieldData.uiCurrent;
        smShieldData.uiCurrent = 0;
    } else {
        smShieldData.uiCurrent -= damage;
    }
    // Looks at the condition last displayed, not the one after this hit, so the hit that empties
    // the shield still plays its animation.
    if (mucCondition != 0) {
        smFlags |= kFlag_HitAnimPlaying;
        PlayMaterialAnim(ShieldHandle(kHandle_HitAnim), 4);
    }
    if ((smFlags & kFlag_RegenFxRunning) != 0) {
        StopFx(&smhRegenFx);
        // With the flag cleared, Regenerate can start the effect again once growth resumes.
        smFlags &= ~uint32_t(kFlag_RegenFxRunning);
    }
    // Any hit restarts the wait for regrowth, even one of 0 damage.
    smShieldData.fRegenDelayTimer = 0.0f;
    const uint32_t q20 = ShieldWhole(double(float(smShieldData.uiCapacity) * 0.2f));
    // Fires when the hit crosses a fifth of the capacity, not while the shield is already below
    // it. With capacity 200 the limit is 40: going from 45 to 35 posts the reminder, going on to
    // 25 does not.
    if (smShieldData.uiCurrent < q20 && before >= q20) VitalsLinks::PostReminder(kReminder_LowShield);
    VK_LOG("shield", "F%u absorb %u left %u overflow %u", camlog::Frame(), damage, smShieldData.uiCurrent, overflow);
    return overflow;
}

void ShieldManager::Regenerate() {
    const float dt = gpAPIEngine != nullptr ? gpAPIEngine->GetDeltaTime(kDelta_Unscaled) : 0.0f;
    // The scale acts on the waiting time only; growth below uses the plain delta.
    smShieldData.fRegenDelayTimer += dt * mfRegenClockScale;
    if (smShieldData.fRegenDelayTimer < smShieldData.fRegenDelay || smShieldData.uiCurrent >= smShieldData.uiCapacity) {
        // Drops the fraction while nothing grows, so the next regrowth does not start with an old
        // remainder.
        mfRegenRemainder = 0.0f;
        return;
    }
    // The fraction of a point each frame grows is carried to the next, so the shield regrows at
    // its rate at any frame rate (truncating every frame's share alone grows nothing below 30/s).
    const float share = float(smShieldData.uiRegenRate) * dt;
    // A NaN added here would stay in the remainder for the frames that follow. At 20 points per
    // second and 60 frames, a share is about 0.33, so a point comes about every third frame.
    if (std::isfinite(share) && share > 0.0f) mfRegenRemainder += share;
    const uint32_t whole = ShieldWhole(double(mfRegenRemainder));
    mfRegenRemainder -= float(whole);
    // Added in 64 bits, so a large share cannot wrap before the limit to capacity is applied.
    const uint64_t grown = uint64_t(smShieldData.uiCurrent) + whole;
    smShieldData.uiCurrent = grown > smShieldData.uiCapacity ? smShieldData.uiCapacity : uint32_t(grown);
    if ((smFlags & kFlag_RegenFxRunning) == 0) {
        smhRegenFx = StartFx(kHandle_RegenFx);
        // Set even if no effect could be started, so it is tried once per regrowth and not every
        // frame.
        smFlags |= kFlag_RegenFxRunning;
    }
}

// Acts when the condition differs from the one shown: it first undoes what belonged to the old
// condition, then starts what belongs to the new one. mucCondition is stored last, because the
// steps before it need the old value.
void ShieldManager::Display() {
    const uint8_t condition = Condition(smShieldData.uiCurrent, smShieldData.uiCapacity);
    if (condition == mucCondition) return;
    const uint32_t obj = ShieldHandle(kHandle_ShieldObj);
    if (mucCondition == 0) {
        StopFx(&smhDepletedFx);
        if ((smFlags & kFlag_SkipFillSound) == 0) StartFx(kHandle_RecoveryFx);
        StopMaterialAnim();
        SwapMaterialBack();
        // The warning sound begins with depletion and is stopped here, through the handle kept
        // from then.
        if (smhWarningSound != kShieldNone && gpAPIAudio != nullptr) gpAPIAudio->StopHandle(smhWarningSound, 3);
        smhWarningSound = kShieldNone;
    } else if (mucCondition == 4) {
        StopMaterialAnim();
        SwapMaterialBack();
    }
    if (condition == 4) {
        if ((smFlags & kFlag_SkipFillSound) == 0) StartFx(kHandle_FullFx);
        // From the first full shield on, the recovery and full effects are allowed.
        smFlags &= ~uint32_t(kFlag_SkipFillSound);
        StopFx(&smhRegenFx);
        smFlags &= ~uint32_t(kFlag_RegenFxRunning);
    } else if (condition == 0) {
        smhDepletedFx = StartFx(kHandle_DepletedLoopFx);
        StartFx(kHandle_DepletionFx);
        const uint32_t fxTemplate = ShieldHandle(kHandle_FxTemplate);
        if (fxTemplate != kShieldNone && gpAPIGameObj != nullptr) {
            // The template stays as it is; a copy is made for each depletion, then activated and
            // sent its own message.
            const GameObjHandle copy = gpAPIGameObj->Copy(fxTemplate, nullptr, nullptr, 0);
            if (copy != kInvalidGameObjHandle) {
                gpAPIGameObj->Activate(copy, nullptr, 1);
                if (gpAPILogic != nullptr) gpAPILogic->SendMessage(copy, nullptr, kMsg_Activate, nullptr);
            }
        }
        const uint32_t cue = ShieldHandle(kHandle_WarningCue);
        if (cue != kShieldNone && obj != kShieldNone && gpAPIAudio != nullptr) {
            PlayCueExParams params;
            params.hObject = obj;
            params.hCue = cue;
            smhWarningSound = gpAPIAudio->PlayCueEx(params);
        }
    }
    // A hit animation in progress is not replaced. When it ends, the handler for material
    // animation ends plays the condition then shown.
    if ((smFlags & kFlag_HitAnimPlaying) == 0) PlayMaterialAnim(ShieldHandle(kHandle_ConditionAnim0 + condition), 4);
    VK_LOG("shield", "F%u condition %u", camlog::Frame(), condition);
    mucCondition = condition;
}

void ShieldManager::UpdateActive(float) {
    // Growth comes first, so Display judges this frame's points.
    Regenerate();
    Display();
}

void ShieldManager::EnterActive(uint32_t) { PlayMaterialAnim(ShieldHandle(kHandle_IdleFullAnim), 1); }

int32_t ShieldManager::HandleMessage(uint32_t message, void* data) {
    // Without the logic interface the size reads as all ones, which passes the length tests below.
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : 0xFFFFFFFFu;
    switch (message) {
        case kMsg_ShieldAbsorbDamage: {
            if (data == nullptr || size < 4) return 1;
            uint32_t damage = 0;
            std::memcpy(&damage, data, 4);
            const uint32_t overflow = Absorb(damage);
            // A sender that leaves room for a second word gets the overflow back in it.
            if (size >= 8) std::memcpy(static_cast<uint8_t*>(data) + 4, &overflow, 4);
            return 1;
        }
        case kMsg_BreakShield:
            SwapMaterialBack();
            // Passing the remaining points as damage empties the shield exactly, with no overflow,
            // and runs the same hit reactions.
            Absorb(smShieldData.uiCurrent);
            return 1;
        case kMsg_SetShieldRegenScale:
            if (data != nullptr && size >= 4) std::memcpy(&mfRegenClockScale, data, 4);
            return 1;
        case kMsg_ResetShieldRegenDelay:
            smShieldData.fRegenDelayTimer = 0.0f;
            return 1;
        case kMsg_PlayShieldCondition: {
            if (data == nullptr || size < 1) return 1;
            uint8_t condition = 0;
            std::memcpy(&condition, data, 1);
            PlayCondition(condition);
            return 1;
        }
        case kShieldMaterialAnimEnded: {
            if (data == nullptr || size < 8) return 1;
            uint32_t words[2];
            std::memcpy(words, data, sizeof words);
            // Animations on other materials end with this message too and are ignored.
            if (words[1] != ShieldHandle(kHandle_Material)) return 1;
            const uint32_t anim = words[0];
            // After the full, depleted or hit animation, the condition is played anew; the end of
            // the depleted one, for instance, leads through PlayCondition(0) to the resting
            // depleted animation.
            if (anim == ShieldHandle(kHandle_ConditionAnim0 + 4) || anim == ShieldHandle(kHandle_ConditionAnim0) ||
                anim == ShieldHandle(kHandle_HitAnim)) {
                // Cleared first, so that Display may play condition animations again.
                if (anim == ShieldHandle(kHandle_HitAnim)) smFlags &= ~uint32_t(kFlag_HitAnimPlaying);
                uint8_t condition = mucCondition;
                if (gpAPILogic != nullptr) gpAPILogic->SendMessage(kGameObjHandle_Self, nullptr, kMsg_PlayShieldCondition, &condition);
            }
            return 1;
        }
        case kMsg_RewardUnlocked:
        case kMsg_ReloadParams:
            UpdateInfo();
            break;  // then the base handler
        case kMsg_RespawnReset:
            smFlags &= ~uint32_t(kFlag_HitAnimPlaying);
            // The running flag is set although the effect is stopped below. It keeps Regenerate
            // from starting the effect until a hit or a full shield clears the flag.
            smFlags |= kFlag_SkipFillSound | kFlag_RegenFxRunning;
            StopFx(&smhRegenFx);
            StopFx(&smhDepletedFx);
            return 1;
        case kMsg_SavingActive:  // kMsg_Start
            // The figures come before the state: with a capacity still at 0, the first Display
            // would see a depleted shield.
            UpdateInfo();
            SetNextState(kState_Active);
            return 1;
        case kMsg_Stop:
            SetNextState(0xFFFF);
            // The shield object may already be gone when the stop arrives, so its material is
            // touched only while it lives.
            if (ShieldHandle(kHandle_ShieldObj) != kShieldNone && gpAPIGameObj != nullptr &&
                !gpAPIGameObj->IsKilled(ShieldHandle(kHandle_ShieldObj), nullptr)) {
                SwapMaterialBack();
            }
            return 1;
        default:
            break;
    }
    return BaseLogic::HandleMessage(message, data);
}

GL_LOGIC_FACTORY(ShieldManager)
