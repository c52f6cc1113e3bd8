// PiPControl: what a view changes in the world while it plays (lens and masks, time scale, sound
// and mix snapshot, camera, fog, distortion effect, glitch sequence, main render switch).
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPICamera.h"
#include "Engine/GameLogic/GLAPICurve.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPackage.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLParamBlock.h"
#include "Engine/GameLogic/GetObjParams.h"
#include "GameAssets/GameLogic/BaseGameplay/PiP/PiPControl.h"
#include "GameAssets/GameLogic/BaseGameplay/PiP/PiPManager.h"
#include "GameAssets/GameLogic/Common/Manager/Audio/AudioManager.h"
#include "GameAssets/GameLogic/Common/Manager/TimeScale/TimeScaleManager.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/Misc/PostFXManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraManager.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Util/LogNames.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "Platform/Os/Log.h"

namespace pipfx {
constexpr uint32_t kFxNone = 0xFFFFFFFFu;
constexpr uint32_t kFxDataType = 21;
constexpr uint32_t kFxFrameTargetCRC = 0x9AB7DACCu, kFxUniverseListenerCRC = 0xB4ED256Au, kFxFrameMaskObjCRC = 0x742CB809u;
constexpr uint32_t kFxNotifyCRCs[2] = {0x0C03B0F8u, 0x8704461Au};
constexpr uint32_t kFxAlwaysPackages[3] = {76, 77, 2500};
constexpr uint32_t kFxHudLayerGameplay = 0xF0000002u, kFxHudLayerSlowMotion = 0xF000000Bu;
constexpr uint32_t kFxInputMaskPriority = 1, kFxInputMaskBits = 2;

// The frame delta is asked for as unscaled, so the listener fade, the fog fade and the glitch
// timer don't slow down with the time scale the view itself applies. Without an engine it is 0 and
// those timers stand still.
float FxDelta() { return gpAPIEngine != nullptr ? gpAPIEngine->GetDeltaTime(kDelta_UnscaledLimited) : 0.0f; }
// False for an invalid handle, a killed object or a missing object API, so callers can use it as
// the single test before touching a handle they kept from earlier.
bool FxAlive(GameObjHandle h) { return h != kInvalidGameObjHandle && gpAPIGameObj != nullptr && !gpAPIGameObj->IsKilled(h, nullptr); }
void FxSend(GameObjHandle h, uint32_t message, void* data) {
    if (h != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(h, nullptr, message, data);
}
bool FxLoaded(uint32_t package) { return gpAPIPackage != nullptr && gpAPIPackage->IsLoaded(package); }
}  // namespace pipfx
using namespace pipfx;

// Copies the target first, so whatever the record holds besides the six values comes from the
// target. With start 10, target 30 and a 0.25 a value becomes 15. The factor isn't clamped here;
// UpdateFogInterpolation does that before calling.
PostFx_Fog PiPControl::BlendFog(const PostFx_Fog& start, const PostFx_Fog& target, float a) {
    PostFx_Fog f = target;
    for (uint32_t i = 0; i < 6; ++i) f.afValues[i] = start.afValues[i] + (target.afValues[i] - start.afValues[i]) * a;
    return f;
}

GameObjHandle PiPControl::ControlledLens() const {
    return PlayerData::GetCameraLenseID(UniverseManager::smuiControlledUniverse);
}

void PiPControl::SetupCameraHolder() {
    // The holder is reset before it is activated, so it starts the view without what an earlier
    // use left in it.
    FxSend(mView.hCameraHolder, kMsg_Reset, nullptr);
    uint8_t on = 1;
    FxSend(mView.hCameraHolder, kMsg_Activate, &on);
    if (mView.hRenderCamera != kInvalidGameObjHandle) {
        // The table of lens masks has 8 slots; a ninth lens is reported and left out.
        if (!GameStateManager::SetCameraLense(mView.hRenderCamera, mView.uiCameraMask))
            VK_LOG("pip", "F%u %s No more cameralense room available", trigger::Frame(), trigger::SelfName().sz);
    }
    // A view that takes over from another, or that keeps the cameras, must not disturb the camera
    // manager's present state, so the reset is left out for both.
    if (!Has(kFlag_HandOver) && !KeepCameras()) FxSend(PlayerData::GetCameraManager(ViewUniverse()), kMsg_Reset, nullptr);
    if (mhFrame != kInvalidGameObjHandle && gpAPIGameObj != nullptr) {
        GameObjHandle target = gpAPIGameObj->FindGameObjFromCRC(kGOType_GameObj, kFxFrameTargetCRC);
        FxSend(mhFrame, kMsg_PiPAttach, &target);
        gpAPIGameObj->Activate(mhFrame, nullptr, 1);
    }
    if (gpAPICamera == nullptr) return;
    // Must be read before SetRenderCam below replaces cameras: SwitchMainRender gives this camera
    // back when the view takes over the main render.
    mhPreviousRenderCamera = gpAPICamera->GetRenderCam(0);
    if (mView.hRenderCamera != kInvalidGameObjHandle) {
        gpAPICamera->SetRenderCam(mView.hRenderCamera, nullptr, 1);
        gpAPICamera->SetCamScreen(mView.hRenderCamera, nullptr, kScreen_Lower);
    }
}

// Turns the view into the main picture. The order matters: the effects on the controlled universe
// are undone first, then screens and cameras are exchanged, and the switched flag comes last
// because some of the undo steps do nothing once it is set.
void PiPControl::SwitchMainRender() {
    if (GetCurrentState(0) == kState_Preparing && !Playing()) {
        // While the view is still preparing and not yet playing, only the wish is recorded;
        // nothing in the world has changed when this returns.
        mucFlags2 |= kFlag2_SwitchDeferred;
        return;
    }
    mucFlags2 &= uint8_t(~kFlag2_SwitchDeferred);
    Log("switch main render");
    // The handle doubles as the test for "already taken", so a second switch doesn't add another
    // busy flag.
    if (mhBusyFlag == kFxNone) mhBusyFlag = GameStateManager::AddBusyFlag(kBusyFlag_Cinematic);
    const uint32_t controlled = UniverseManager::smuiControlledUniverse;
    // Pausing moves from whichever universe was paused to the one the player is leaving. If that
    // one is paused already, both calls are skipped; a controlled index of 2 or more names no
    // single universe to pause.
    if (controlled < 2 && controlled != UniverseManager::smuiPausedUniverse) {
        UniverseManager::UnpauseUniverse();
        UniverseManager::PauseUniverse(controlled);
    }
    if (gpAPIAudio != nullptr && controlled < 2) gpAPIAudio->SetListenerVolume(controlled, 0.0f);
    StopTimeScale();
    // Has to run before kFlag_Switched is set, since UpdatePiPTimeScale returns early with that
    // flag and the packages would keep their compensating scale.
    UpdatePiPTimeScale(false);
    StopFogInterpolation();
    SetAllPackagesCamMask(15);
    if (gpAPIGameObj != nullptr) {
        const GameObjHandle o = gpAPIGameObj->FindGameObjFromCRC(kGOType_3dObj, kFxFrameMaskObjCRC);
        if (o != kInvalidGameObjHandle && gpAPICamera != nullptr) gpAPICamera->SetRenderCamMask(o, nullptr, 15);
    }
    if (gpAPICamera != nullptr) {
        // The screens are exchanged: the camera remembered by SetupCameraHolder returns to the
        // render slot given as 0, and the view's own camera moves from the lower to the upper
        // screen.
        if (mhPreviousRenderCamera != kInvalidGameObjHandle) gpAPICamera->SetRenderCam(mhPreviousRenderCamera, nullptr, 0);
        if (mView.hRenderCamera != kInvalidGameObjHandle) gpAPICamera->SetCamScreen(mView.hRenderCamera, nullptr, kScreen_Upper);
    }
    HidePiP();
    // StopTimeScale above has just released the input mask through RemoveInputMask, so it is taken
    // anew here. Moved before that call, the mask would be lost again at once.
    if (mhInputMask == kFxNone) mhInputMask = GameStateManager::smInputMask.AddMask(kFxInputMaskBits, kFxInputMaskPriority);
    if (gpAPIGameObj != nullptr) {
        uint32_t universe = muiUniverse;
        FxSend(gpAPIGameObj->FindGameObjFromCRC(kGOType_GameObj, kFxUniverseListenerCRC), kMsg_UniverseChanged, &universe);
    }
    FxSend(PlayerData::GetCameraManager(ViewUniverse()), kMsg_CameraTakeoverRender /* kMsg_CamUniverseSwitched */, nullptr);
    if (gpAPIAudio != nullptr && muiUniverse < 2) gpAPIAudio->Set2DListenerIndex(muiUniverse);
    // From here on ApplyTimeScale, StartFogInterpolation and UpdatePiPTimeScale return without
    // effect, so a later motion can't slow or fog the scene that is now the main one.
    Set(kFlag_Switched, true);
}

// Sets the mask on the package and then tells its objects, since the package call alone sends them
// no message. Without the logic API the mask is still set but no notice goes out.
void PiPControl::GivePackageCamMask(uint32_t package, uint32_t mask) {
    if (gpAPIPackage == nullptr) return;
    gpAPIPackage->SetRenderCamMask(package, mask);
    if (gpAPILogic == nullptr) return;
    GetObjParams q;
    q.muiFlags = 0x420E;
    q.muiPackageIndex = package;
    gpAPILogic->SendMessage(kGameObjHandle_First, &q, kMsg_RenderCamMaskChanged, nullptr);
}

// Gives the mask to the view's own package, to the shared packages that are loaded, to its
// universe's package and to the two lights. For a universe index of 2 or more only the own package
// and the lights get it.
void PiPControl::SetAllPackagesCamMask(uint32_t mask) {
    auto give = [mask](uint32_t package) { GivePackageCamMask(package, mask); };
    give(muiPackage);
    if (muiUniverse < 2) {
        for (uint32_t p : kFxAlwaysPackages)
            if (FxLoaded(p)) give(p);
        // Universe 0 uses package 10 and universe 1 package 11. The comparison with muiPackage
        // avoids giving the mask and its notice twice when the view lives in that very package.
        const uint32_t root = muiUniverse == 0 ? 10 : 11;
        if (FxLoaded(root) && root != muiPackage) give(root);
    }
    if (gpAPICamera != nullptr) {
        for (GameObjHandle l : mhLights)
            if (l != kInvalidGameObjHandle) gpAPICamera->SetRenderCamMask(l, nullptr, mask);
    }
}

// Cancels the engine's time scale for the view's packages by setting the inverse, so the scene in
// the frame keeps its pace while the rest is slowed: an engine scale of 0.25 gives 4.0. Inactive,
// or with an engine scale of 0, which can't be inverted, the packages get 1.0.
void PiPControl::UpdatePiPTimeScale(bool active) {
    if (KeepCameras() || Has(kFlag_Switched) || muiUniverse >= 2 || gpAPIPackage == nullptr) return;
    const float engine = gpAPIEngine != nullptr ? gpAPIEngine->GetTimeScale() : 1.0f;
    const float scale = active && engine > 0.0f ? 1.0f / engine : 1.0f;
    gpAPIPackage->SetTimeScale(muiPackage, scale);
    const uint32_t root = muiUniverse == 0 ? 10 : 11;
    if (FxLoaded(root) && root != muiPackage) gpAPIPackage->SetTimeScale(root, scale);
}

// Releases the two forced HUD actions as well as the input mask. Each handle is set to none once
// released, so calling this again does nothing.
void PiPControl::RemoveInputMask() {
    for (uint32_t& h : mahForcedHud) {
        if (h == kFxNone) continue;
        // The layer follows from the slot: the first belongs to the gameplay layer, the second to
        // the slow-motion layer. ApplyTimeScale must fill the slots in the same order, or a handle
        // would be removed from the wrong layer.
        HUDManager::RemoveForceHUDAction(&h == &mahForcedHud[0] ? kFxHudLayerGameplay : kFxHudLayerSlowMotion, h);
        h = kFxNone;
    }
    if (mhInputMask != kFxNone) {
        GameStateManager::smInputMask.RemoveMask(mhInputMask);
        mhInputMask = kFxNone;
    }
}

// Replaces the view's time scale. A running one is stopped first, then a scale near 1 ends the
// slow-motion state and any other value starts a new request under this object's handle. Ignored
// unless the view is playing and hasn't switched the main render.
void PiPControl::ApplyTimeScale(float scale, float time, bool flag) {
    if (!Playing() || Has(kFlag_Switched)) return;
    const GameObjHandle self = trigger::Self();
    if (Has(kFlag_TimeScale)) TimeScaleManager::StopTimeScale(self, 0.3f);
    const GameObjHandle hero = trigger::ControlledHero();
    // Values from 0.99 up to just under 1.01 count as normal speed. If the view had no scale
    // running there is nothing to undo, and neither the hero nor the HUD is told anything.
    if (scale >= 0.99f && scale < 1.01f) {
        if (!Has(kFlag_TimeScale)) return;
        Log("time scale %.2f", 1.0);
        FxSend(hero, kMsg_HeroTimeScaleEnd, nullptr);
        Set(kFlag_TimeScale, false);
        RemoveInputMask();
        SetBlockNotification(false);
        return;
    }
    // The handle tests here and in the next two lines keep one motion following another from
    // stacking a second HUD action or input mask on the first.
    if (mahForcedHud[0] == kFxNone) mahForcedHud[0] = HUDManager::AddForceHUDAction(kFxHudLayerGameplay, kHUDForce_Hide, 20);
    if (mahForcedHud[1] == kFxNone) mahForcedHud[1] = HUDManager::AddForceHUDAction(kFxHudLayerSlowMotion, kHUDForce_Show, 21);
    if (mhInputMask == kFxNone) mhInputMask = GameStateManager::smInputMask.AddMask(kFxInputMaskBits, kFxInputMaskPriority);
    FxSend(hero, kMsg_HeroTimeScaleBegin, nullptr);
    // The pitch flag is honoured only for slowing down: with the record's flag set, 0.5 passes
    // kTimeScale_LowerPitch, while 1.5 passes 0.
    const uint32_t flags = flag && scale < 1.0f ? kTimeScale_LowerPitch : 0;
    TimeScaleManager::StartTimeScale(scale, self, Enums::kTimeScalePriority_Default, flags, time, FLT_MAX, 0.000001f);
    Log("time scale %.2f", double(scale));
    Set(kFlag_TimeScale, true);
    FxSend(hero, kMsg_HeroPiPSlowMotion, nullptr);
    SetBlockNotification(true);
}

void PiPControl::StopTimeScale() {
    if (Has(kFlag_TimeScale)) {
        TimeScaleManager::StopTimeScale(trigger::Self(), 0.000001f);
        Set(kFlag_TimeScale, false);
        Log("time scale %.2f", 1.0);
        SetBlockNotification(false);
    }
    // Runs even when no time scale was active, because SwitchMainRender takes an input mask
    // without one.
    RemoveInputMask();
}

// The payload is a single byte, 1 to block and 0 to release. ApplyTimeScale and StopTimeScale call
// this in pairs around the time in which kFlag_TimeScale is set.
void PiPControl::SetBlockNotification(bool block) {
    if (gpAPIGameObj == nullptr) return;
    uint8_t state = block ? 1 : 0;
    for (uint32_t crc : kFxNotifyCRCs) FxSend(gpAPIGameObj->FindGameObjFromCRC(kGOType_GameObj, crc), kMsg_PiPRenderOptimisation, &state);
}

// The previous cue is stopped even when the new motion has none, whereas a mix snapshot shared by
// both motions is left running so that it isn't faded out and added again.
void PiPControl::ApplyAudio(const PiPMotionInfo& motion) {
    if (mhSound != kFxNone && gpAPIAudio != nullptr) gpAPIAudio->StopHandle(mhSound, 3);
    mhSound = kFxNone;
    if (motion.hSound != kFxNone) mhSound = FXUtil::StartSoundEvent(trigger::Self(), nullptr, motion.hSound, 0, kFxNone, false, kFxNone, false, BUVector3(0.0f, 0.0f, 0.0f));
    if (motion.hSnapshot == mhSnapshot) return;
    RemoveSnapshot(true);
    Log("audio %s snapshot %s", LogNames::Of(motion.hSound != kFxNone && gpAPIResource != nullptr ? gpAPIResource->GetResourceCRC(motion.hSound) : kFxNone).sz,
        LogNames::Of(motion.uiSnapshotCRC).sz);
    if (motion.hSnapshot == kFxNone) return;
    // The audio manager fills the 30-slot table until a modifier is refused; the entries it
    // dropped are told here one by one, since nothing else shows them.
    const uint32_t before = AudioManager::smuiNextBlockIndex;
    // The block index was read just before this call because the entries added by it are
    // recognised by that index afterwards.
    AudioManager::AddMixSnapshotAction(motion.hSnapshot);
    uint32_t taken = 0;
    // An entry counts only if it has this snapshot, this block index and a modifier that was
    // granted. With 10 entries in the resource and 7 counted, the loop below reports entries 7, 8
    // and 9.
    for (const AudioMixSnapshotMod& m : AudioManager::smMixSnapshotMod) taken += m.hSnapshot == motion.hSnapshot && m.uiBlockIndex == before && m.uiModifier != kFxNone ? 1 : 0;
    const GLParamBlock* pb = gpAPIResource != nullptr ? gpAPIResource->GetParamBlock(motion.hSnapshot) : nullptr;
    const trigger::Block b(pb != nullptr ? pb->GetData() : nullptr);
    const uint32_t entries = b.Count<AudioManager::SnapshotElement>(AudioManager::kSnapOffElements);
    for (uint32_t i = taken; i < entries; ++i) Log("snapshot %s entry %u dropped", LogNames::Of(motion.uiSnapshotCRC).sz, i);
    mhSnapshot = motion.hSnapshot;
    muiSnapshotBlock = before;
}

void PiPControl::RemoveSnapshot(bool fade) {
    if (mhSnapshot == kFxNone) return;
    AudioManager::RemoveMixSnapshotAction(mhSnapshot, fade);
    mhSnapshot = kFxNone;
    muiSnapshotBlock = kFxNone;
}

// Fades the controlled universe's sound out linearly: 0.5 s into a fade of 2 s the volume is 0.75.
// Reaching 0 clears the duration, which ends the fade. The timer doesn't advance while the view's
// own universe is the controlled one, so that universe isn't silenced.
void PiPControl::UpdateListenerVolume() {
    if (!(mfListenerDuration > 0.0f) || gpAPIAudio == nullptr) return;
    const uint32_t controlled = UniverseManager::smuiControlledUniverse;
    if (controlled >= 2 || controlled == muiUniverse) return;
    mfListenerTimer += FxDelta();
    const float v = 1.0f - std::clamp(mfListenerTimer / mfListenerDuration, 0.0f, 1.0f);
    gpAPIAudio->SetListenerVolume(controlled, v);
    if (v <= 0.0f) mfListenerDuration = 0.0f;
}

// Keeps at most one camera registered for the view. The same living camera stays as it is;
// otherwise the old one is unregistered before the new one is tried, so a motion without a camera
// simply removes the previous one.
void PiPControl::ApplyCamera(const PiPMotionInfo& motion) {
    const GameObjHandle manager = PlayerData::GetCameraManager(UniverseManager::smuiControlledUniverse);
    if (mhRegisteredCamera != kInvalidGameObjHandle) {
        if (FxAlive(mhRegisteredCamera) && mhRegisteredCamera == motion.hCamera) return;
        if (manager != kInvalidGameObjHandle) CameraManager::UnregisterCamera(manager, mhRegisteredCamera);
        mhRegisteredCamera = kInvalidGameObjHandle;
    }
    if (!FxAlive(motion.hCamera) || manager == kInvalidGameObjHandle) return;
    // The handle is kept only when the registration succeeded, so a later call won't unregister a
    // camera this view never got in.
    if (CameraManager::RegisterCamera(manager, motion.hCamera, motion.uiCameraPriority, 2, 0, 0.0f)) mhRegisteredCamera = motion.hCamera;
}

// Used for a custom motion and able to replace one that is running, as each part first deals with
// what the last motion left. Time scale and fog are dropped when the view isn't playing or has
// switched; sound and camera have no such test.
void PiPControl::ApplyMotion(const PiPMotionInfo& motion) {
    ApplyTimeScale(motion.fTimeScale, motion.fTimeScaleBlend, motion.uiTimeScaleFlag != 0);
    ApplyAudio(motion);
    StartFogInterpolation(motion);
    ApplyCamera(motion);
}

// Distance from the controlled lens to a point 1 unit above the hero's position. It is 0 when
// either is missing, which makes relative fog distances count from the lens itself.
float PiPControl::LensDistance() const {
    const GameObjHandle lens = ControlledLens(), hero = trigger::ControlledHero();
    if (lens == kInvalidGameObjHandle || hero == kInvalidGameObjHandle || gpAPIGameObj == nullptr) return 0.0f;
    BUVector3 a(0.0f, 0.0f, 0.0f), b(0.0f, 0.0f, 0.0f);
    gpAPIGameObj->GetPos(lens, nullptr, nullptr, nullptr, nullptr, &a);
    gpAPIGameObj->GetPos(hero, nullptr, nullptr, nullptr, nullptr, &b);
    b.y += 1.0f;
    return (b - a).Length();
}

// Sets the ends of the fade that UpdateFogInterpolation then walks through. Relative fog is kept
// as distances measured from the hero and moves to the motion's values; otherwise the fade goes
// from the fog now shown to the fog that remains once the view's own layer is cleared.
void PiPControl::StartFogInterpolation(const PiPMotionInfo& motion) {
    if (!Playing() || Has(kFlag_Switched)) return;
    mfFogDuration = motion.fFogTime > 0.0f ? motion.fFogTime : 0.0f;
    mhFogCurve = motion.hFogCurve;
    mucFlags2 = motion.bFogRelative ? uint8_t(mucFlags2 | kFlag2_FogRelative) : uint8_t(mucFlags2 & ~kFlag2_FogRelative);
    mfFogTimer = 0.0f;
    if (!motion.fog.bEnabled) return;  // a record without a fog block asks for none
    // A timed fade needs a curve to be evaluated, so without one the view's fog is cleared.
    if (mfFogDuration > 0.0f && mhFogCurve == kFxNone) {
        StopFogInterpolation();
        return;
    }
    const GameObjHandle lens = ControlledLens();
    if (lens == kInvalidGameObjHandle) return;
    // Filled from the motion first so that it holds usable values if there is no camera API to
    // read the lens from.
    PostFx_Fog current = motion.fog;
    if (gpAPICamera != nullptr) gpAPICamera->PostFxGetFog(lens, nullptr, current);
    if ((mucFlags2 & kFlag2_FogRelative) != 0) {
        const float d = LensDistance();
        mFogTarget = motion.fog;
        if (mfFogDuration > 0.0f) {
            mFogStart = current;
            // The fog read from the lens is measured from the lens, so the distance to the hero is
            // taken off to match the relative target: 12 with a distance of 5 is stored as 7.
            // Values nearer than the hero stop at 0.
            mFogStart.afValues[0] = std::max(0.0f, mFogStart.afValues[0] - d);
            mFogStart.afValues[1] = std::max(0.0f, mFogStart.afValues[1] - d);
        } else {
            // Without a fade time the target is shown at once, converted back to lens distances: 3
            // with a hero 5 away becomes 8. The stored target stays relative.
            PostFx_Fog now = mFogTarget;
            now.afValues[0] += d;
            now.afValues[1] += d;
            PostFXManager::SetupFog(lens, now, kFogPriority, 0.0f);
            Log("fog %g %g", double(now.afValues[0]), double(now.afValues[1]));
            mFogStart = mFogTarget;
        }
        return;
    }
    // The view's layer has to go before the lens is read again; otherwise the reading would
    // contain the view's own fog and not what lies beneath it.
    PostFXManager::ClearFog(lens, kFogPriority, false, 0.0f);
    PostFx_Fog remaining = current;
    if (gpAPICamera != nullptr) gpAPICamera->PostFxGetFog(lens, nullptr, remaining);
    mFogTarget = remaining;
    if (mfFogDuration > 0.0f) {
        mFogStart = current;
        // Puts back the fog that was visible before the clearing above, so the fade starts without
        // a jump.
        PostFXManager::SetupFog(lens, mFogStart, kFogPriority, 0.0f);
    } else {
        mFogStart = mFogTarget;
    }
}

void PiPControl::UpdateFogInterpolation() {
    // The exact comparison of the two floats works because the next line limits the timer with
    // std::min and so ends on the duration itself.
    if (mfFogTimer == mfFogDuration || mhFogCurve == kFxNone || !(mfFogDuration > 0.0f)) return;
    mfFogTimer = std::min(mfFogTimer + FxDelta(), mfFogDuration);
    float a = gpAPICurve != nullptr ? gpAPICurve->GetYFromXPercent(mhFogCurve, mfFogTimer / mfFogDuration) : 1.0f;
    // The self-comparison is false only for NaN, which then counts as a finished fade; the clamp
    // keeps a curve that overshoots from leaving the range between the two fogs.
    a = std::clamp(a == a ? a : 1.0f, 0.0f, 1.0f);
    PostFx_Fog f = BlendFog(mFogStart, mFogTarget, a);
    if ((mucFlags2 & kFlag2_FogRelative) != 0) {
        // The distance is measured anew at each step, so the fog keeps its place relative to the
        // hero while lens or hero move during the fade.
        const float d = LensDistance();
        f.afValues[0] += d;
        f.afValues[1] += d;
    } else if (a >= 1.0f) {
        // The target was the fog beneath the view's layer, so at the end the layer can be removed
        // without a visible change.
        StopFogInterpolation();
        return;
    }
    const GameObjHandle lens = ControlledLens();
    if (lens == kInvalidGameObjHandle) return;
    PostFXManager::SetupFog(lens, f, kFogPriority, 0.0f);
    Log("fog %g %g", double(f.afValues[0]), double(f.afValues[1]));
}

// Clears the view's fog layer on the controlled lens and zeroes the duration, which is enough to
// keep UpdateFogInterpolation idle until another motion starts a fade.
void PiPControl::StopFogInterpolation() {
    const GameObjHandle lens = ControlledLens();
    if (lens != kInvalidGameObjHandle) PostFXManager::ClearFog(lens, kFogPriority, false, 0.0f);
    mfFogTimer = mfFogDuration = 0.0f;
    mhFogCurve = kFxNone;
}

// The effect hangs on the view's render camera, 1 unit along its z axis and facing back. A living
// earlier one is deactivated first so that two don't overlap, even if there is then no camera to
// carry a new one.
void PiPControl::StartPiPDistortionFX() {
    if (KeepCameras() || mhDistortionEmitter == kInvalidGameObjHandle) return;
    if (FxAlive(mView.hDistortion)) FxSend(mView.hDistortion, kMsg_Deactivate, nullptr);
    if (mView.hRenderCamera == kInvalidGameObjHandle) return;
    const BUVector3 pos(0.0f, 0.0f, 1.0f), up(0.0f, 1.0f, 0.0f), front(0.0f, 0.0f, -1.0f);
    mView.hDistortion = FXUtil::StartFxEventParentAtBone(mView.hRenderCamera, nullptr, mhDistortionEmitter, 0xFFFFFFFFu, &up, &front, &pos, false, false);
}

void PiPControl::ActivateRenderOptimisation(bool on) {
    if (Has(kFlag_RenderOpt) != on) {
        // Switching on leaves the draw mask alone while a view is to stay visible, but the flag
        // below is still set; switching off restores the mask regardless.
        if (!(on && PiPManager::smbStayVisible) && gpAPICamera != nullptr) {
            const GameObjHandle lens = ControlledLens();
            if (lens != kInvalidGameObjHandle) gpAPICamera->SetDrawMask(lens, nullptr, mView.hHudWindow, false, on);
        }
        Set(kFlag_RenderOpt, on);
    }
    // Outside the change test on purpose of the state report: the message is posted on each call
    // while the object lives, even if the flag already had the wanted value.
    if (gpAPIGameObj != nullptr && gpAPILogic != nullptr && !gpAPIGameObj->IsKilled(kGameObjHandle_Self, nullptr)) {
        const uint8_t b = on ? 1 : 0;
        gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_PiPRenderOptimisation, &b, 1, kPostQueue_Auto);
    }
}

// Covers both groups of four effects. Living ones are posted a deactivation, and each slot is
// emptied either way so that no stale handle remains in the view record.
void PiPControl::KillCurrentPlayingFX() {
    for (GameObjHandle* group : {mView.ahLoopFx, mView.ahFx}) {
        for (uint32_t i = 0; i < 4; ++i) {
            if (FxAlive(group[i]) && gpAPILogic != nullptr) gpAPILogic->PostMessage(group[i], nullptr, kMsg_Deactivate, nullptr, 0, kPostQueue_Auto);
            group[i] = kInvalidGameObjHandle;
        }
    }
}

// The motion's name CRC is word 2 of the action. If it is absent, none or can't be read, nothing
// is applied and the effects of the current motion go on.
void PiPControl::HandlePlayCustomPiPMotionAction(const trigger::Action& action) {
    uint32_t crc = kFxNone;
    if (!action.Word(2, crc) || crc == kFxNone) return;
    if (!mCustom.Read(crc)) return;
    ApplyMotion(mCustom);
}

void PiPControl::StartGlitch(uint32_t crc) {
    const ResourceHandle r = crc != kFxNone && gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(kFxDataType, crc) : kFxNone;
    const GLParamBlock* pb = r != kFxNone ? gpAPIResource->GetParamBlock(r) : nullptr;
    const trigger::Block b(pb != nullptr ? pb->GetData() : nullptr);
    // Only a glitch record (its tag in the second word) with steps starts a sequence.
    if (!b.Present() || b.Size() < 16 || b.U32(4) != kGlitchTag) {
        Log("glitch 0x%08X refused: not a glitch record", crc);
        return;
    }
    // The step list sits at byte 12 of the block, with 24 bytes per step. An empty one is refused
    // here, before a running sequence is touched.
    if (b.Count<uint8_t[24]>(12) == 0) {
        Log("glitch 0x%08X has no step", crc);
        return;
    }
    // Keeps a pointer into the resource's block, not a copy, so the resource has to stay loaded
    // while the sequence runs.
    mpGlitch = b.Begin();
    muiGlitchSize = b.Size();
    SetNextState(trigger::kNoState, 1);
    SetNextState(kState_GlitchActive, 1);
    // If state layer 1 is already in the glitch state, the timer and step are rewound directly, so
    // the new sequence starts from its first step. EnterGlitch only resets these two, so running
    // it twice does no harm.
    if (GetCurrentState(1) == kState_GlitchActive) EnterGlitch(kState_GlitchActive);
}

void PiPControl::EnterGlitch(uint32_t) {
    mfGlitchTimer = 0.0f;
    muiGlitchStep = 0;
}

void PiPControl::UpdateGlitch(float) {
    if (mpGlitch == nullptr) {
        SetNextState(trigger::kNoState, 1);
        return;
    }
    // A paused game holds the sequence where it is, because the unscaled delta isn't added.
    if (GameStateManager::IsPaused()) return;
    mfGlitchTimer += FxDelta();
    const trigger::Block b(mpGlitch);
    const auto* steps = b.Array<uint8_t[24]>(12);
    const uint32_t count = steps != nullptr ? steps->GetCount() : 0;
    // One long frame can run several steps. They run strictly in list order, so a step with an
    // earlier time than the one before it waits for that one.
    while (muiGlitchStep < count) {
        const uint8_t* step = steps->GetElementData(muiGlitchStep);
        float t;
        uint32_t frames;
        std::memcpy(&t, step + 12, 4);
        std::memcpy(&frames, step + 20, 4);
        // The time counts from the start of the sequence, not from the last step. A non-zero word
        // at byte 20 means it is given in frames at 30 per second: 15 becomes 0.5 s.
        const float limit = frames != 0 ? t * (1.0f / 30.0f) : t;
        if (!(mfGlitchTimer > limit)) return;
        Log("glitch step %u", muiGlitchStep);
        b.SendList(step + 16);
        ++muiGlitchStep;
    }
    // Reached once the steps are used up, or at once when the list can't be read; leaving the
    // state ends the updates.
    SetNextState(trigger::kNoState, 1);
}
