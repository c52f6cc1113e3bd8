// The stunned mode: a fade-in, a full and a fade-out phase driven by timer 7, the camera
// holder's screen animation, the target pause, and the wander of the movement factor and of the
// orientation offset while it runs.
//
// Log channel "hero": "stun on <seconds>", "stun ending <seconds>", "stun off".
#include <cmath>
#include <cstring>

#include "BaseUtils/Math/BUVector3.h"
#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "Engine/GameLogic/GLParamBlock.h"
#include "GameAssets/GameLogic/BaseGameplay/Targeting/TargetManager.h"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVK.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Platform/Os/Log.h"

namespace {

// Drives the stun as a phase number that the end of timer 7 moves on: 1 to 2 to 3, then back to 0
// for none. StartStunnedMode merges the parameter blocks, informs the camera holder and enters
// phase 1; StopStunnedMode enters phase 3 from whatever strength has been reached; StunnedModeEnd
// undoes the effects. The strength is worked out from the phase, the timer's time and
// mfStunInterval, so those three have to change together. While a phase runs, UpdateStunnedMode
// moves the wander terms and publishes them for the movement code.
constexpr float kStunDegToRad = 0.017453292f;
constexpr uint32_t kStunSoundCRC = 0x9AD3187A;
constexpr uint32_t kStunScreenAnimCRC = 0x467A846C;
constexpr uint32_t kStunFacialNode = 0x6510FD96;

// A finite duration of at least 0.
float StunTime(float t) { return std::isfinite(t) && t > 0.0f ? t : 0.0f; }

// Gives a value from lo to hi, both ends reachable: the low 16 bits of the random number are
// divided by 65535. Equal, reversed or NaN bounds return lo, and so does a missing gpAPIUtil,
// because r is then 0.
float StunRandom(float lo, float hi) {
    if (!(hi > lo)) return lo;
    const uint32_t r = gpAPIUtil != nullptr ? gpAPIUtil->Rand() : 0;
    return lo + (hi - lo) * float(r & 0xFFFFu) / 65535.0f;
}

// Runs the stun's timer (0: none) from 0 for `interval` seconds: the next phase starts when it ends.
void StunTimerRestart(uint32_t timer, float interval) {
    if (gpAPIGameObj == nullptr || timer == 0) return;
    gpAPIGameObj->TimerSetInterval(timer, interval);
    gpAPIGameObj->TimerReset(timer);
    gpAPIGameObj->TimerStart(timer);
}

}  // namespace

// Starts from the defaults and overwrites just the fields that lie wholly inside the given size,
// so a short block keeps the default for each field past its end. A null block returns the
// defaults unchanged.
BaseHeroVK::StunnedModeArgs BaseHeroVK::StunnedModeArgs::Read(const void* block, size_t size,
                                                               const StunnedModeArgs& defaults) {
    StunnedModeArgs a = defaults;
    if (block == nullptr) return a;
    const uint8_t* b = static_cast<const uint8_t*>(block);
    auto f32 = [&](uint32_t at, float& out) {
        // A float at offset 0x10 needs a size of at least 20 to be taken. The copy goes through
        // memcpy because the block is raw bytes with no promised alignment.
        if (size_t(at) + 4 <= size) std::memcpy(&out, b + at, 4);
    };
    auto u32 = [&](uint32_t at, uint32_t& out) {
        if (size_t(at) + 4 <= size) std::memcpy(&out, b + at, 4);
    };
    // A wander record is five floats in a row, 20 bytes in total, so the ground and crawl records
    // share this reader and differ just in their start offset.
    auto wander = [&](uint32_t at, StunWander& w) {
        f32(at, w.fMinFactor), f32(at + 4, w.fMaxFactor), f32(at + 8, w.fMaxOffsetDeg), f32(at + 12, w.fTransition);
        f32(at + 16, w.fHold);
    };
    f32(kOffFadeIn, a.fFadeIn), f32(kOffFull, a.fFull), f32(kOffFadeOut, a.fFadeOut);
    f32(kOffScreenFade, a.fScreenFade), f32(kOffScreenWeight, a.fScreenWeight);
    u32(kOffAllowJump, a.uiAllowJump), u32(kOffAllowSwing, a.uiAllowSwing), u32(kOffAllowAbility, a.uiAllowAbility);
    wander(kOffGroundWander, a.ground);
    wander(kOffCrawlWander, a.crawl);
    return a;
}

void BaseHeroVK::StartStunnedMode(const void* args) {
    // The default block, then the given one over it (a block begins with its size word).
    StunnedModeArgs defaults;
    if (gpAPIResource != nullptr && mauiBlocks[2] != 0xFFFFFFFFu) {
        if (GLParamBlock* block = gpAPIResource->GetParamBlock(mauiBlocks[2])) {
            const void* data = block->GetData();
            uint32_t size = 0;
            if (data != nullptr) std::memcpy(&size, data, 4);
            defaults = StunnedModeArgs::Read(data, size, StunnedModeArgs());
        }
    }
    StunnedModeArgs chosen = defaults;
    if (args != nullptr) {
        uint32_t size = 0;
        // The caller's block must have at least four readable bytes, and as many as this size word
        // claims, since Read checks offsets against that number alone.
        std::memcpy(&size, args, 4);
        chosen = StunnedModeArgs::Read(args, size, defaults);
    }
    // 1.
    const float factor = GetCurrentStunnedFactor();
    TryPlayGrunt(27, 0);
    // Replaced only after the factor was read above, because the factor divides by the fade times
    // of the block that is still running.
    mStunArgs = chosen;
    // A restart fades in just the missing part. With strength 0.4 and fFadeIn 2 this is 1.2 s, and
    // GetCurrentStunnedFactor then begins at (0 + 2 - 1.2) / 2 = 0.4, so the strength doesn't
    // jump.
    const float stunTime = StunTime((1.0f - factor) * mStunArgs.fFadeIn);
    // 2.
    if (gpAPIAudio != nullptr && gpAPIResource != nullptr && muiStunSound == 0xFFFFFFFFu) {
        const uint32_t cue = gpAPIResource->FindResourceFromCRC(12, kStunSoundCRC);
        if (cue != 0xFFFFFFFFu) {
            // The handle is kept so that StunnedModeEnd can stop the sound; while one is held, a
            // restart leaves the cue playing and starts no second one.
            muiStunSound = gpAPIAudio->PlayCue(kGameObjHandle_Self, nullptr, cue, 0, false, 0, kInvalidGameObjHandle, nullptr);
        }
    }
    // Taken before the members below change. It keeps a restart from pausing the targeting again,
    // as StunnedModeEnd lifts the pause once per stun.
    const bool wasStunned = IsInStunnedMode();
    if (!wasStunned) TargetManager::Pause(true, 5);
    for (uint32_t type = 0; type < 5; ++type) TargetManager::ClearTarget(type);
    // 3. The screen effect, once per stun.
    const GameObjHandle holder = PlayerData::GetCameraHolderID(muiUniverse);
    const float fade = StunTime(mStunArgs.fScreenFade);
    if (!wasStunned) {
        if (fade > 0.0f && holder != kInvalidGameObjHandle && gpAPILogic != nullptr) {
            uint32_t words[17] = {};
            words[0] = 0xD4E50005u, words[1] = 48, words[2] = 0x10;
            words[3] = gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(23, kStunScreenAnimCRC) : 0xFFFFFFFFu;
            words[4] = 2;
            std::memcpy(&words[5], &stunTime, 4);
            const float one = 1.0f;
            std::memcpy(&words[6], &one, 4);
            std::memcpy(&words[7], &mStunArgs.fScreenWeight, 4);
            words[10] = 3, words[11] = 5;
            words[12] = 0xD4E50003u, words[13] = 16, words[14] = 0xFFFFFFFFu, words[15] = 0xFFFFFFFFu;
            words[16] = 0xFFFFFFFFu;
            gpAPILogic->SendMessage(holder, nullptr, kMsg_HolderPlayCameraAnim, words);
            VK_LOG("hero", "F%u %s stun screen on", camlog::Frame(), LogName());
        }
        // The wander starts neutral, with full speed and no offset, and with no hold left, so the
        // first UpdateStunnedMode picks a target at once. A restart skips this and goes on from
        // the present wander values.
        mafStunFactor[0] = mafStunFactor[1] = mafStunFactor[2] = 1.0f;
        mafStunOffset[0] = mafStunOffset[1] = mafStunOffset[2] = 0.0f;
        mbStunTransition = false;
        mfStunHold = 0.0f;
        if (GetCurrentState(0) == kHeroState_ExternalControl && mhController != kInvalidGameObjHandle && gpAPILogic != nullptr) {
            gpAPILogic->PostMessage(mhController, nullptr, kMsg_HeroStunnedWhileHeld, nullptr, 0, kPostQueue_Auto);
        }
    }
    // 4.
    if (fade > 0.0f && holder != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        // Unlike the screen animation above, this is sent on a restart too, with the remaining
        // fade-in time in the last word. StopStunnedMode sends the same layout with both float
        // words zero.
        uint32_t words[6] = {kStunFacialNode, 0xD4E50001u, 0x14, 0, 0, 0};
        std::memcpy(&words[4], &fade, 4);
        std::memcpy(&words[5], &stunTime, 4);
        gpAPILogic->SendMessage(holder, nullptr, kMsg_HolderSetCameraAnimParam, words);
    }
    // 5.
    mfStunInterval = stunTime;
    // Has to be set before the zero-length case below, since HandleStunnedModeTimerEnd chooses by
    // the phase and does nothing in phase 0.
    mucStunPhase = 1;
    mbStunned = true;
    VK_LOG("hero", "F%u %s stun on %.2f", camlog::Frame(), LogName(), double(stunTime));
    AddComboMoveset(3, 0xFFFFFFFFu);
    if (stunTime <= 0.0f) {
        // Nothing to fade in: the full phase starts at once.
        HandleStunnedModeTimerEnd();
        return;
    }
    StunTimerRestart(mauiTimers[7], stunTime);
}

void BaseHeroVK::StopStunnedMode() {
    // Read before the phase becomes 3, so an early stop fades from the present strength. At
    // strength 0.5 with fFadeOut 2 it lasts 1 s, and phase 3 begins at 1 - (0 + 2 - 1) / 2 = 0.5.
    const float stunTime = StunTime(GetCurrentStunnedFactor() * mStunArgs.fFadeOut);
    const GameObjHandle holder = PlayerData::GetCameraHolderID(muiUniverse);
    if (StunTime(mStunArgs.fScreenFade) > 0.0f && holder != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        uint32_t words[6] = {kStunFacialNode, 0xD4E50001u, 0x14, 0, 0, 0};
        gpAPILogic->SendMessage(holder, nullptr, kMsg_HolderSetCameraAnimParam, words);
    }
    mfStunInterval = stunTime;
    mucStunPhase = 3;
    RemoveComboMoveset(3);
    VK_LOG("hero", "F%u %s stun ending %.2f", camlog::Frame(), LogName(), double(stunTime));
    if (stunTime <= 0.0f) {
        if (gpAPIGameObj != nullptr && mauiTimers[7] != 0) gpAPIGameObj->TimerStop(mauiTimers[7]);
        StunnedModeEnd();
        return;
    }
    StunTimerRestart(mauiTimers[7], stunTime);
}

// Resets the stun and can be called with none running: `was` limits the targeting resume and the
// log line to a stun that had a phase.
void BaseHeroVK::StunnedModeEnd() {
    const bool was = mucStunPhase != 0;
    mucStunPhase = 0;
    mbStunned = false;
    mfStunnedFactor = 0.0f;
    if (muiStunSound != 0xFFFFFFFFu && gpAPIAudio != nullptr) gpAPIAudio->StopHandle(muiStunSound, 3);
    muiStunSound = 0xFFFFFFFFu;
    const GameObjHandle holder = PlayerData::GetCameraHolderID(muiUniverse);
    if (holder != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        gpAPILogic->SendMessage(holder, nullptr, kMsg_HolderStopCameraAnim, nullptr);
    }
    if (was) TargetManager::Pause(false, 5);
    const uint32_t state = GetCurrentState(0);
    // The state flags are rebuilt from the current state, and state 0xFFFF leaves them as they
    // are.
    if (state != 0xFFFF) muiStateFlags = GetPlayerStateFlags(state);
    RemoveComboMoveset(3);
    if (was) VK_LOG("hero", "F%u %s stun off", camlog::Frame(), LogName());
}

void BaseHeroVK::HandleStunnedModeTimerEnd() {
    switch (mucStunPhase) {
        case 1:
            // Set before a full time of zero goes straight to StopStunnedMode, which then reads a
            // strength of 1 and plays the whole fade-out.
            mucStunPhase = 2;
            mfStunInterval = StunTime(mStunArgs.fFull);
            if (mfStunInterval <= 0.0f) {
                StopStunnedMode();
                return;
            }
            StunTimerRestart(mauiTimers[7], mfStunInterval);
            break;
        case 2:
            StopStunnedMode();
            break;
        case 3:
            if (gpAPIGameObj != nullptr && mauiTimers[7] != 0) gpAPIGameObj->TimerStop(mauiTimers[7]);
            StunnedModeEnd();
            break;
        default:
            break;
    }
}

// Adds the part of the fade that was skipped to the elapsed time. With fFadeIn 2 and an interval
// of 1.2, 0.6 s in gives (0.6 + 2 - 1.2) / 2 = 0.7. Phase 3 mirrors this downwards, a zero fade
// time takes its end value, and the result is clamped to 0..1.
float BaseHeroVK::GetCurrentStunnedFactor() const {
    const float elapsed = gpAPIGameObj != nullptr && mauiTimers[7] != 0 ? gpAPIGameObj->TimerGetTime(mauiTimers[7]) : 0.0f;
    float f = 0.0f;
    switch (mucStunPhase) {
        case 1: {
            const float in = StunTime(mStunArgs.fFadeIn);
            f = in > 0.0f ? (elapsed + in - mfStunInterval) / in : 1.0f;
            break;
        }
        case 2:
            f = 1.0f;
            break;
        case 3: {
            const float out = StunTime(mStunArgs.fFadeOut);
            f = out > 0.0f ? 1.0f - (elapsed + out - mfStunInterval) / out : 0.0f;
            break;
        }
        default:
            return 0.0f;
    }
    return f < 0.0f ? 0.0f : f > 1.0f ? 1.0f : f;
}

float BaseHeroVK::GetStunnedMovementFactor() const {
    return 1.0f - (1.0f - mafStunFactor[1]) * GetCurrentStunnedFactor();
}

void BaseHeroVK::UpdateStunnedMode(float dt) {
    // The ground movement reads the stun through these three terms.
    mfStunnedFactor = GetCurrentStunnedFactor();
    // Published before the phase check, so the strength falls to 0 for the readers once the stun
    // is over. The wander values here are those of the previous update, as the step comes further
    // down.
    mfStunnedSpeedSetting = mafStunFactor[1];
    mfStunnedDriftAngle = mafStunOffset[1];
    if (mucStunPhase == 0 || !(dt > 0.0f)) return;
    const StunWander& w = (muiStateFlags & 0x20) != 0 ? mStunArgs.crawl : mStunArgs.ground;
    if (!mbStunTransition) {
        // The wander alternates between holding a value and moving to a new random one; this
        // counts the hold down, and the update that ends it also takes the first step of the move.
        mfStunHold -= dt;
        if (mfStunHold > 0.0f) return;
        mbStunTransition = true;
        mfStunTransTime = StunTime(w.fTransition);
        mfStunTransLeft = mfStunTransTime;
        mafStunFactor[0] = mafStunFactor[1];
        mafStunFactor[2] = StunRandom(w.fMinFactor, w.fMaxFactor);
        mafStunOffset[0] = mafStunOffset[1];
        // The absolute value keeps the range symmetric for a negative setting: 30 or -30 degrees
        // both give -0.52 to 0.52 radians.
        const float maxOffset = std::fabs(w.fMaxOffsetDeg) * kStunDegToRad;
        mafStunOffset[2] = StunRandom(-maxOffset, maxOffset);
    }
    mfStunTransLeft -= dt;
    if (mfStunTransLeft > 0.0f && mfStunTransTime > 0.0f) {
        // Runs from 0 to 1 over the transition: with 2 s in all and 0.5 s left it is 0.75. A
        // transition time of zero skips this and lands on the target in the same update.
        const float t = 1.0f - mfStunTransLeft / mfStunTransTime;
        mafStunFactor[1] = mafStunFactor[0] + (mafStunFactor[2] - mafStunFactor[0]) * t;
        mafStunOffset[1] = mafStunOffset[0] + (mafStunOffset[2] - mafStunOffset[0]) * t;
        return;
    }
    mafStunFactor[1] = mafStunFactor[2];
    mafStunOffset[1] = mafStunOffset[2];
    mbStunTransition = false;
    mfStunHold = StunTime(w.fHold);
}

void BaseHeroVK::UpdateOrientationInStunnedMode(float dt) {
    if (mucStunPhase == 0 || mbStunTransition) return;
    BUVector3 v(0.0f, 0.0f, 0.0f);
    if (gpAPIPhysic != nullptr) gpAPIPhysic->GetLinearVelocity(kGameObjHandle_Self, nullptr, v);
    const BUVector3 n(0.0f, 1.0f, 0.0f);
    // Removes the vertical part, so the hero turns along the ground track. Below a speed of 1 the
    // heading is too uncertain and the orientation is left alone.
    v = v - n * v.Dot(n);
    if (v.LengthSq() < 1.0f) return;
    mLookHelper.SetLookAt(BXVector3(v), BXVector3(n));
    mLookHelper.UpdateLook(dt, mhSelf != kInvalidGameObjHandle ? mhSelf : kGameObjHandle_Self, false, false);
}
