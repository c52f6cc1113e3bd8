// PiPControl: the view's life cycle (states, wanted status, stop paths and the hand-over of the
// view record).
#include "GameAssets/GameLogic/BaseGameplay/PiP/PiPControl.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Engine/Animation/TreeStruct/ANAnimCue.h"
#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLParamBlock.h"
#include "Engine/GameLogic/GetObjParams.h"
#include "GameAssets/GameLogic/BaseGameplay/PiP/PiPManager.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Objects/RedirectionObj.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "Platform/Os/Log.h"

namespace pipbase {
// Stands for no CRC, no resource handle and, as a message size, an unknown length: the size tests
// below let a message of this size through as long as its data pointer is set.
constexpr uint32_t kPipNone = 0xFFFFFFFFu;
// Type 21 is not for motion records alone: the display block read in Init and the snapshot named
// by a motion are looked up with it too.
constexpr uint32_t kPipMotionType = 21, kPipAnimType = 23, kPipCueType = 12, kPipCurveType = 27;
constexpr uint32_t kPipFrameCRC = 0x9C3E3CE6u, kPipLight0CRC = 0x0B996617u, kPipLight1CRC = 0x87F3ACBCu;
constexpr uint32_t kPipEffectHolderCRC = 0xE2CC0A57u, kPipParadoxObjCRC = 0x8692EBB7u;
constexpr uint32_t kPipHudParadoxHidden = 20, kPipHudParadoxFlux = 6;
constexpr uint32_t kPipCutsceneEndEvent = 0x4443197Cu;

const char* PipStateName(uint32_t s) {
    // Indexed by the state number, so the order must follow the state values. State 6 has no name
    // here and shows as its number; values from 8 up print as "none".
    static const char* const kNames[] = {"UnPrepared", "Preparing", "Prepared", "PrePlay", "Play", "PostPlay", "6", "GlitchActive"};
    return s < 8 ? kNames[s] : "none";
}

ResourceHandle PipFindRes(uint32_t type, uint32_t crc) {
    // A result other than kPipNone therefore proves that gpAPIResource is set, which is why Read
    // and Init use it afterwards without testing it again.
    if (crc == kPipNone || gpAPIResource == nullptr) return kPipNone;
    return gpAPIResource->FindResourceFromCRC(type, crc);
}

float PipF(const trigger::Block& b, uint32_t off, float fallback) {
    const float v = b.F32(off, fallback);
    // A NaN is the one value that differs from itself, so it is replaced by the fallback here and
    // does not spread into the timers and the fog.
    return v == v ? v : fallback;
}

uint16_t PipU16(const trigger::Block& b, uint32_t off) {
    // Fields past the end of the block read as 0, which Read takes as a count of none or as an
    // absent sub-table. The memcpy puts no alignment demand on the offset.
    if (!b.Has(off, 2)) return 0;
    uint16_t v;
    std::memcpy(&v, b.Begin() + off, 2);
    return v;
}
}  // namespace pipbase
using namespace pipbase;

// ---------------------------------------------------------------------------------------------
// Records.

void PiPMotionInfo::Reset() {
    // Handles go to none, while the two time scales go to the neutral 1, so a record that was
    // never filled leaves the speed factors unchanged.
    uiCRC = kPipNone;
    hIntroAnim = hLoopAnim = kPipNone;
    uiMatAnimCount = uiLoopFxCount = 0;
    fTimeScale = 1.0f;
    fTimeScaleBlend = 1.0f;
    uiTimeScaleFlag = 0;
    hSound = kPipNone;
    fFogTime = 0.0f;
    fog = PostFx_Fog{{0.0f, 1000.0f, 1.0f, 1.0f, 1.0f, 1.0f}, false, 0.45454544f};
    hFogCurve = kPipNone;
    hSnapshot = kPipNone;
    uiSnapshotCRC = kPipNone;
    hCamera = kInvalidGameObjHandle;
    uiCameraPriority = 0;
    bFogRelative = true;
    ucLoopFxGroup = 255;
}

bool PiPMotionInfo::Read(uint32_t crc) {
    // Resetting first means a failed read leaves an empty record, not the remains of the last
    // motion. True means that the block was found and is long enough; the handles in it may still
    // be none.
    Reset();
    const ResourceHandle r = PipFindRes(kPipMotionType, crc);
    if (r == kPipNone) return false;
    const GLParamBlock* pb = gpAPIResource->GetParamBlock(r);
    const trigger::Block b(pb != nullptr ? pb->GetData() : nullptr);
    if (!b.Present() || b.Size() < kBlockSize) {
        VK_LOG("pip", "motion 0x%08X refused: block of %u bytes", crc, b.Size());
        return false;
    }
    // Set once the block has passed its checks, so a refused motion keeps kPipNone here.
    uiCRC = crc;
    hIntroAnim = PipFindRes(kPipAnimType, b.U32(12));
    hLoopAnim = PipFindRes(kPipAnimType, b.U32(16));
    // Only the counts are kept; at most 4 of each.
    const uint16_t mat = PipU16(b, 22), loop = PipU16(b, 26);
    uiMatAnimCount = mat < kMaxCounted ? mat : uint16_t(kMaxCounted);
    uiLoopFxCount = loop < kMaxCounted ? loop : uint16_t(kMaxCounted);
    fTimeScale = PipF(b, 28, 1.0f);
    fTimeScaleBlend = PipF(b, 32, 1.0f);
    uiTimeScaleFlag = b.U32(36);
    hSound = PipFindRes(kPipCueType, b.U32(40));
    fFogTime = PipF(b, 48, 0.0f);
    // The 16-bit value at 52 is an offset counted from its own position, and 0 means no fog table.
    // The six floats start 12 bytes into the table. An offset of 48 puts the table at 100 and the
    // floats at 112 to 135, which is the range the Has test covers.
    const uint32_t fogAt = 52u + PipU16(b, 52);
    if (PipU16(b, 52) != 0 && b.Has(fogAt + 12, 24)) {
        // The defaults from Reset are the fallback, so a NaN in the data keeps the default of that
        // one value.
        for (uint32_t i = 0; i < 6; ++i) fog.afValues[i] = PipF(b, fogAt + 12 + 4 * i, fog.afValues[i]);
        fog.bEnabled = true;
    }
    hFogCurve = PipFindRes(kPipCurveType, b.U32(56));
    uiSnapshotCRC = b.U32(60, kPipNone);
    hSnapshot = PipFindRes(kPipMotionType, uiSnapshotCRC);
    // Self-relative like the fog table: an offset of 20 gives 100, with the object's CRC at 112
    // and the priority at 116. The 8 bytes tested cover both words.
    const uint32_t camAt = 80u + PipU16(b, 80);
    if (PipU16(b, 80) != 0 && b.Has(camAt + 12, 8)) {
        // The object is looked up once, while the motion is read. If it does not exist at that
        // moment, the motion goes on without a camera of its own.
        hCamera = b.U32(camAt + 12) != kPipNone && gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(kGOType_GameObj, b.U32(camAt + 12))
                                                                       : kInvalidGameObjHandle;
        uiCameraPriority = b.U32(camAt + 16);
    }
    bFogRelative = b.Flag(84);
    return true;
}

// Empties the view record. Handles and the unnamed words become none, while the camera mask and
// the spare words become 0.
void PiPViewInfo::Clear() {
    uiWord0 = kPipNone;
    hRenderCamera = hCameraHolder = kInvalidGameObjHandle;
    uiWord3 = kPipNone;
    uiCameraMask = 0;
    uiWord5 = kPipNone;
    hHudElement = hHudWindow = kPipNone;
    for (GameObjHandle& h : ahLoopFx) h = kInvalidGameObjHandle;
    for (GameObjHandle& h : ahFx) h = kInvalidGameObjHandle;
    hDistortion = kInvalidGameObjHandle;
    for (uint32_t& w : auiSpare) w = 0;
}

// ---------------------------------------------------------------------------------------------
// Construction.

PiPControl::PiPControl(void* paramData)
    : BaseLogic(kStateCount, paramData, 2),
      mBlock(paramData),
      muiIndex(mBlock.U32(kOffIndex)),
      muiPackage(0),
      mucWanted(kStatus_UnPrepared),
      mucStatus(kStatus_UnPrepared),
      mucFlags(0),
      mucFlags2(0),
      mhScreen(kInvalidGameObjHandle),
      mhDistortionEmitter(kInvalidGameObjHandle),
      mhFrame(kInvalidGameObjHandle),
      mhLights{kInvalidGameObjHandle, kInvalidGameObjHandle},
      mhCameraNotice(kInvalidGameObjHandle),
      mhEffectHolder(kInvalidGameObjHandle),
      mfPrePlayTimer(0.0f),
      mfPrePlayDuration(0.0f),
      mhSound(kPipNone),
      mhSnapshot(kPipNone),
      muiSnapshotBlock(kPipNone),
      mfListenerTimer(0.0f),
      mfListenerDuration(0.0f),
      mfFogTimer(0.0f),
      mfFogDuration(0.0f),
      mhFogCurve(kPipNone),
      mahForcedHud{kPipNone, kPipNone},
      mhInputMask(kPipNone),
      mhBusyFlag(kPipNone),
      mhRegisteredCamera(kInvalidGameObjHandle),
      mhPreviousRenderCamera(kInvalidGameObjHandle),
      mpGlitch(nullptr),
      muiGlitchSize(0),
      mfGlitchTimer(0.0f),
      muiGlitchStep(0) {
    mView.Clear();
    mFogStart = mFogTarget = PiPMotionInfo().fog;
    // UnPrepared and Prepared have no update function: the view rests there until SetWantedStatus
    // moves it on. Preparing, PrePlay, Play and PostPlay do work on each update, and state 6 gets
    // no functions.
    SetStateFn(kState_UnPrepared, nullptr, StateFn(&PiPControl::EnterUnPrepared), nullptr);
    SetStateFn(kState_Preparing, UpdateFn(&PiPControl::UpdatePreparing), StateFn(&PiPControl::EnterPreparing), nullptr);
    SetStateFn(kState_Prepared, nullptr, StateFn(&PiPControl::EnterPrepared), nullptr);
    SetStateFn(kState_PrePlay, UpdateFn(&PiPControl::UpdatePrePlay), StateFn(&PiPControl::EnterPrePlay), StateFn(&PiPControl::ExitPrePlay));
    SetStateFn(kState_Play, UpdateFn(&PiPControl::UpdatePlay), StateFn(&PiPControl::EnterPlay), StateFn(&PiPControl::ExitPlay));
    SetStateFn(kState_PostPlay, UpdateFn(&PiPControl::UpdatePostPlay), StateFn(&PiPControl::EnterPostPlay), StateFn(&PiPControl::ExitPostPlay));
    SetStateFn(kState_GlitchActive, UpdateFn(&PiPControl::UpdateGlitch), StateFn(&PiPControl::EnterGlitch), nullptr);
    if (gpAPIGameObj != nullptr) {
        gpAPIGameObj->SetGroupId(kGameObjHandle_Self, nullptr, kGroupId);
        gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, 0x4000);
        muiPackage = gpAPIGameObj->GetPackage(kGameObjHandle_Self, nullptr);
    }
    if (mBlock.Present() && mBlock.Size() < kBlockSize) VK_LOG("pip", "%s block of %u bytes: fields past it are none", trigger::SelfName().sz, mBlock.Size());
    // Tests the universe before the block's value replaces it on the next line. Swapped, the flag
    // would describe the block's universe and PostInit could no longer tell that the package had
    // none.
    if (muiUniverse == UniverseManager::kNoUniverse) Set(kFlag_NoUniverse, true);
    // Values above 2 are cut to 2, so 5 is stored as 2. ViewUniverse reads 0 and 1 as fixed
    // universes and 2 as whichever one is controlled at the moment.
    if (mBlock.Has(kOffUniverse)) muiUniverse = mBlock.U32(kOffUniverse) <= 2 ? mBlock.U32(kOffUniverse) : 2;
    mIntro.Read(mBlock.U32(kOffIntroMotion, kPipNone));
    mEnd.Read(mBlock.U32(kOffEndMotion, kPipNone));
    // A view with an opening animation but no closing one plays its motion at the end instead: the
    // whole record moves to mEnd. The handles in mIntro must then be cleared, because
    // HandleAnimEnd compares with mIntro first and would take the end of the closing animation for
    // the end of the intro.
    if (mEnd.hIntroAnim == kPipNone && mIntro.hIntroAnim != kPipNone) {
        mEnd = mIntro;
        mIntro.hIntroAnim = mIntro.hLoopAnim = kPipNone;
    }
    Set(kFlag_HandOver, mBlock.Flag(kOffHandOver));
    if (gpAPIGameObj != nullptr) {
        // The resting setting of the package, with a mask of 0 and no engine scaling. EnterPrePlay
        // switches to the opposite for the time the view runs, and ExitPrePlay comes back to these
        // values.
        gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
        gpAPIGameObj->SetScaleWithEngine(kGameObjHandle_Self, nullptr, false);
    }
    SetNextState(kState_UnPrepared, 0);
}

PiPControl::~PiPControl() {
    // StopRequested must be set before EndPiP. It keeps a hand-over view from switching the
    // controlled universe while it is being destroyed, and makes HidePiP stop the sound and
    // snapshot as for a requested stop.
    if (Playing()) {
        // A view destroyed while it plays ends it, so the next one finds the camera free.
        Set(kFlag_StopRequested, true);
        EndPiP();
        PiPManager::smbCameraUsed = false;
    }
    // Also needed when the view is not playing, since the branch above is skipped then.
    KillCurrentPlayingFX();
    // The holder is this view's own copy, made in Init, so it has to be removed here. The IsKilled
    // test avoids a second kill if something else has already removed it.
    if (mhEffectHolder != kInvalidGameObjHandle && gpAPIGameObj != nullptr && !gpAPIGameObj->IsKilled(mhEffectHolder, nullptr))
        gpAPIGameObj->Kill(mhEffectHolder, nullptr);
}

void PiPControl::Init() {
    BaseLogic::Init();
    if (gpAPIGameObj != nullptr) {
        // The lambda runs on the spot and gives the display block's data, or null when the
        // resource or its block is absent; the size test below then leaves the screen and the
        // emitter unset.
        const trigger::Block display([this]() -> const void* {
            const ResourceHandle r = PipFindRes(kPipMotionType, mBlock.U32(kOffDisplay, kPipNone));
            const GLParamBlock* pb = r != kPipNone ? gpAPIResource->GetParamBlock(r) : nullptr;
            return pb != nullptr ? pb->GetData() : nullptr;
        }());
        // The last word read starts at 20 and ends at 24, hence the smallest accepted size.
        if (display.Present() && display.Size() >= 24) {
            mhScreen = gpAPIGameObj->FindGameObjFromCRC(kGOType_3dObj, display.U32(12));
            mhDistortionEmitter = gpAPIGameObj->FindGameObjFromCRC(kGOType_Emitter, display.U32(20));
        }
        mhFrame = gpAPIGameObj->FindGameObjFromCRC(kGOType_3dObj, kPipFrameCRC);
        mhLights[0] = gpAPIGameObj->FindGameObjFromCRC(kGOType_Light, kPipLight0CRC);
        mhLights[1] = gpAPIGameObj->FindGameObjFromCRC(kGOType_Light, kPipLight1CRC);
        const uint32_t notice = mBlock.U32(kOffCameraNotice, kPipNone);
        mhCameraNotice = notice != kPipNone ? gpAPIGameObj->FindGameObjFromCRC(kGOType_GameObj, notice) : kInvalidGameObjHandle;
        const GameObjHandle holder = gpAPIGameObj->FindGameObjFromCRC(kGOType_GameObj, kPipEffectHolderCRC);
        // The found object serves as a template. The view works with a copy, and without
        // permission to copy mhEffectHolder stays invalid.
        if (holder != kInvalidGameObjHandle && gpAPIGameObj->IsCopyAllowed()) {
            mhEffectHolder = gpAPIGameObj->Copy(holder, nullptr, nullptr, 0);
            const BUVector3 up(0.0f, 1.0f, 0.0f), front(0.0f, 0.0f, 1.0f), at(0.0f, 0.0f, 1.0f);
            if (mhEffectHolder != kInvalidGameObjHandle) gpAPIGameObj->SetPos(mhEffectHolder, nullptr, &up, &front, &at);
        }
    }
    trigger::ActivateSelf(true);
}

void PiPControl::PostInit() {
    BaseLogic::PostInit();
    // A package of no universe learns the view's.
    if (!Has(kFlag_NoUniverse) || gpAPILogic == nullptr) return;
    GetObjParams q;
    q.muiFlags = kGetObj_TypeMask | kGetObj_Package;
    q.muiPackageIndex = muiPackage;
    // A copy is sent, so a receiver that writes to the message data cannot change the view's own
    // universe.
    uint32_t universe = muiUniverse;
    gpAPILogic->SendMessage(kGameObjHandle_First, &q, kMsg_PiPUniverse, &universe);
}

void PiPControl::Log(const char* fmt, ...) const {
    // Leaves before formatting when the channel is off, so logging costs little then. Longer texts
    // are cut at 255 characters.
    if (!platform::LogEnabled("pip")) return;
    char text[256];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    VK_LOG("pip", "F%u %s %s", trigger::Frame(), trigger::SelfName().sz, text);
}

// For the value 2 the answer follows the controlled universe at the time of the call, so two calls
// can differ if control changes in between.
uint32_t PiPControl::ViewUniverse() const { return muiUniverse < 2 ? muiUniverse : UniverseManager::smuiControlledUniverse; }

void PiPControl::SetStatus(uint8_t status) {
    if (status == mucStatus) return;
    Log("status %u -> %u", mucStatus, status);
    mucStatus = status;
}

// A view that takes over from an interrupted one does not wait for the render texture, because it
// goes on with the camera record already in use.
bool PiPControl::CheckPrepared() { return PiPManager::smbStayVisible || PiPManager::IsRenderTextureAvailble(); }

// ---------------------------------------------------------------------------------------------
// Wanted status.

void PiPControl::SetWantedStatus(uint8_t status) {
    // Repeating a wish does nothing, and an unloaded view accepts no further wishes. The new wish
    // is stored even when no case below changes the state: UpdatePreparing and SetStopped read
    // mucWanted later and act on it then.
    if (status == mucWanted || mucStatus == kStatus_Unloaded) return;
    mucWanted = status;
    // The cases check the status together with the next state of the first layer, so a transition
    // already under way is not overwritten by accident.
    const uint16_t next = GetNextState(0);
    switch (status) {
    case kStatus_UnPrepared:
        if (mucStatus == kStatus_Playing) {
            SetStop();
        } else if (mucStatus == kStatus_Prepared && next == kState_Prepared) {
            SetNextState(kState_UnPrepared, 0);
        }
        break;
    case kStatus_Prepared:
        if (mucStatus == kStatus_UnPrepared && next == kState_UnPrepared) {
            SetNextState(kState_Preparing, 0);
        } else if (mucStatus == kStatus_Playing) {
            SetStop();
        }
        break;
    case kStatus_Playing:
        if (mucStatus == kStatus_UnPrepared && next == kState_UnPrepared) {
            SetNextState(kState_Preparing, 0);
        } else if (mucStatus == kStatus_Prepared && next == kState_UnPrepared) {
            // The way back to UnPrepared is already chosen, so going straight to PrePlay would
            // skip the preparation. Through Preparing the view gets to PrePlay by itself, since
            // mucWanted is now Playing.
            SetNextState(kState_Preparing, 0);
        } else if (mucStatus == kStatus_Prepared && next == kState_Prepared) {
            SetNextState(kState_PrePlay, 0);
        }
        break;
    case kStatus_Stopped:
        if (mucStatus == kStatus_Playing) SetStop();
        break;
    default:
        break;  // unloaded: kept for SetStopped
    }
}

void PiPControl::SetStop() {
    // The first stop sends a running view to PostPlay. A stop during PostPlay ends it at once if
    // StopRequested is set; otherwise the closing phase goes on until kMsg_PiPStopped arrives.
    const uint16_t s = GetCurrentState(0);
    if (s == kState_PrePlay || s == kState_Play) {
        SetNextState(kState_PostPlay, 0);
    } else if (s == kState_PostPlay && Has(kFlag_StopRequested)) {
        SetStopped();
    }
}

void PiPControl::SetStopped() {
    // Clears the second of the two state layers, so nothing running there outlives the view.
    SetNextState(trigger::kNoState, 1);
    SendList(kOffStopActions);
    // Must come before the switch: EndPiP sets the status to UnPrepared, and doing so later would
    // overwrite the Unloaded status set below.
    EndPiP();
    Stopped();
    // The wish decides what follows the stop. A view asked to play again while it was ending still
    // has Playing in mucWanted, goes to Preparing here and from there on to PrePlay.
    switch (mucWanted) {
    case kStatus_UnPrepared:
    case kStatus_Stopped:
        SetNextState(kState_UnPrepared, 0);
        break;
    case kStatus_Prepared:
    case kStatus_Playing:
        SetNextState(kState_Preparing, 0);
        break;
    case kStatus_Unloaded:
        Unload();
        SetStatus(kStatus_Unloaded);
        break;
    default:
        break;
    }
    // Cleared last because EndPiP and HidePiP choose their way of ending by this flag.
    Set(kFlag_StopRequested, false);
}

void PiPControl::InstantStop(bool withActions, bool stayVisible) {
    // A view still preparing counts as well when it is wanted to play, so the stop also withdraws
    // a start that has not happened yet.
    if (mucStatus != kStatus_Playing && mucWanted != kStatus_Playing) return;
    if (withActions) SendList(kOffStoppedByMsgActions);
    // With this flag EnterPostPlay goes straight to SetStopped, without the post-play actions and
    // the closing motion.
    Set(kFlag_StopRequested, true);
    Set(kFlag_StayVisible, stayVisible);
    // Leaves the view record with the manager for the next view, whose EnterPrePlay copies it.
    // This has to happen before SetWantedStatus, which can run SetStopped directly when the view
    // is already in PostPlay.
    if (stayVisible) {
        PiPManager::smbStayVisible = true;
        PiPManager::smPIPGenericInfo = mView;
    }
    SetWantedStatus(kStatus_UnPrepared);
}

// The ordinary end, reached from EnterPostPlay. A hand-over view asks for the switch of the main
// render instead and returns, so neither the stop message nor the closing motion is started here.
void PiPControl::Stop() {
    PiPManager::smbCameraUsed = false;
    if (Has(kFlag_HandOver)) {
        trigger::PostSelf(kMsg_PiPSwitchMainRender);
        return;
    }
    // HandleMessage answers this with SetStopped, which does the actual clean-up. Until then the
    // view counts as playing.
    trigger::PostSelf(kMsg_PiPStopped);
    SetWantedStatus(kStatus_UnPrepared);
    ApplyMotion(mEnd);
}

uint32_t PiPControl::ForwardedAnimEnd(const void* data, uint32_t size) {
    // The length can be checked only when it is known. The struct is then copied out, so the
    // message data needs no particular alignment.
    if (data == nullptr || (size != kPipNone && size < sizeof(ForwardAnimEventData))) return kPipNone;
    ForwardAnimEventData forward;
    std::memcpy(&forward, data, sizeof forward);
    // Of the forwarded events, only message 0 is unpacked as an animation end; the others give
    // kPipNone, which the caller skips.
    if (forward.uiMessage != 0 || forward.pData == nullptr) return kPipNone;
    AnimCueEnd_MsgData end;
    std::memcpy(&end, forward.pData, sizeof end);
    return end.hResource;
}

// Matches the ended animation with the intro, closing and custom motions in that order. The test
// for none comes first because a motion without an animation also holds kPipNone and would match.
void PiPControl::HandleAnimEnd(uint32_t anim, void*) {
    if (anim == kPipNone) return;
    if (anim == mIntro.hIntroAnim) {
        SendList(kOffIntroEndActions);
        // The closing animation counts only in PostPlay, so its end cannot stop a view that is
        // still in another state.
        trigger::PostSelf(kMsg_PiPSpawnLoopFX);
    } else if (anim == mEnd.hIntroAnim && GetCurrentState(0) == kState_PostPlay) {
        trigger::PostSelf(kMsg_PiPStopped);
    } else if (anim == mCustom.hIntroAnim) {
        // Cleared so that a second end notice for the same custom animation is ignored.
        mCustom.hIntroAnim = kPipNone;
        trigger::PostSelf(kMsg_PiPSpawnLoopFX);
    }
}

void PiPControl::HandleCutsceneEvent(uint32_t event) {
    // Limited to hand-over views in Play; other views do not end on this event.
    if (event == kPipCutsceneEndEvent && GetCurrentState(0) == kState_Play && Has(kFlag_HandOver)) SetStop();
}

// ---------------------------------------------------------------------------------------------
// States.

void PiPControl::EnterUnPrepared(uint32_t previous) {
    if (previous != trigger::kNoState) Log("state %s -> %s", PipStateName(previous), PipStateName(kState_UnPrepared));
    // On the very first entry nothing has been prepared, so there is nothing to undo.
    if (previous != trigger::kNoState) UnPrepare();
    SetStatus(kStatus_UnPrepared);
}

void PiPControl::EnterPreparing(uint32_t previous) {
    Log("state %s -> %s", PipStateName(previous), PipStateName(kState_Preparing));
    Prepare();
}

// Sets no status, because UpdatePreparing has already set it to Prepared before choosing this
// state.
void PiPControl::EnterPrepared(uint32_t previous) { Log("state %s -> %s", PipStateName(previous), PipStateName(kState_Prepared)); }

void PiPControl::UpdatePreparing(float) {
    // Asked again on each update until the view is ready. The wish is read only afterwards, so one
    // that changed during the wait is honoured: Playing leads to PrePlay, Prepared rests, and the
    // rest go back to UnPrepared.
    if (!CheckPrepared()) return;
    SetStatus(kStatus_Prepared);
    if (mucWanted == kStatus_Playing) {
        SetNextState(kState_PrePlay, 0);
    } else if (mucWanted == kStatus_Prepared) {
        SetNextState(kState_Prepared, 0);
    } else {
        SetNextState(kState_UnPrepared, 0);
    }
}

void PiPControl::EnterPrePlay(uint32_t previous) {
    Log("state %s -> %s", PipStateName(previous), PipStateName(kState_PrePlay));
    SetStatus(kStatus_Playing);
    // These flags belong to the previous run. A leftover StayVisible would make EndPiP skip
    // HidePiP for this one.
    Set(kFlag_StayVisible | kFlag_Switched, false);
    // Tells whether this view continues an interrupted one. The manager's flag stays set until the
    // end of EnterPlay, since UpdatePrePlay and EnterPlay need it too.
    const bool stayVisible = PiPManager::smbStayVisible;
    if (stayVisible) {
        // The interrupted view's camera, effects and emitter go on in this view.
        mView = PiPManager::smPIPGenericInfo;
        Log("takes over camera %u emitter %u", mView.hRenderCamera, mView.hDistortion);
    } else {
        // A fresh view first removes the effects of its last run; a continuing view must keep
        // those it has just taken over.
        KillCurrentPlayingFX();
    }
    mfPrePlayTimer = 0.0f;
    mCustom.Reset();
    if (gpAPIGameObj != nullptr) {
        gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0xFFFFFFFFu);
        gpAPIGameObj->SetScaleWithEngine(kGameObjHandle_Self, nullptr, true);
    }
    if (!stayVisible) {
        // The shared camera record goes to one view at a time. If another view has claimed it,
        // mView keeps its present contents. The copy fills just the leading part of mView, as many
        // bytes as the manager's record has.
        if (!PiPManager::smbCameraUsed) {
            std::memcpy(&mView, &PiPManager::smPiPCameraInfo, sizeof PiPManager::smPiPCameraInfo);
            PiPManager::smbCameraUsed = true;
        }
        if (mView.hHudElement != kPipNone && gpAPILogic != nullptr) {
            uint32_t window = kPipNone;
            // The window is replaced only if the HUD element answered, so an unanswered query does
            // not wipe the stored handle.
            if (HUDManager::SendMessageHUD(mView.hHudElement, kMsg_HUDGetBaseWindow, &window) != 0) mView.hHudWindow = window;
        }
    }
    if (gpAPILogic != nullptr) {
        GetObjParams all;
        gpAPILogic->SendMessage(kGameObjHandle_First, &all, kMsg_PiPBegin, nullptr);
    }
    // The player's cameras replace those copied from the shared record, which is why this comes
    // after the copy. The mask 16 set here is taken back to 0 by EndPiP or HidePiP, or set to 15
    // after a hand-over.
    if (!KeepCameras()) {
        mView.hRenderCamera = PlayerData::GetCameraLenseID(ViewUniverse());
        mView.hCameraHolder = PlayerData::GetCameraHolderID(ViewUniverse());
        SetAllPackagesCamMask(16);
    }
    if (mhScreen != kInvalidGameObjHandle && gpAPIGameObj != nullptr) {
        const BUVector3 up(0.0f, 1.0f, 0.0f), front(0.0f, 0.0f, 1.0f), at(0.0f, 0.0f, 0.0f);
        gpAPIGameObj->SetPos(mhScreen, nullptr, &up, &front, &at);
    }
    // A continuing view goes on with a holder that the interrupted view has already set up.
    if (!stayVisible) SetupCameraHolder();
    if (gpAPILogic != nullptr) {
        GameObjHandle self = trigger::Self();
        if (mhScreen != kInvalidGameObjHandle) gpAPILogic->SendMessage(mhScreen, nullptr, kMsg_PiPAttach, &self);
        if (mhCameraNotice != kInvalidGameObjHandle) {
            struct {
                GameObjHandle hCamera;
                float fValue;
            } notice{mView.hRenderCamera, -1.0f};
            gpAPILogic->SendMessage(mhCameraNotice, nullptr, kMsg_PiPSetCamera, &notice);
        }
        const GameObjHandle manager = PlayerData::GetCameraManager(UniverseManager::smuiControlledUniverse);
        if (manager != kInvalidGameObjHandle) gpAPILogic->SendMessage(manager, nullptr, kMsg_TargetAdded /* kMsg_CamPiPRegister */, &self);
    }
    // Carries out a switch of the main render that was put off earlier, now that the cameras are
    // set.
    if ((mucFlags2 & kFlag2_SwitchDeferred) != 0) SwitchMainRender();
}

void PiPControl::UpdatePrePlay(float dt) {
    UpdatePiPTimeScale(true);
    mfPrePlayTimer += dt;
    // The timer must pass the duration, not just reach it: with a duration of 0, an update of
    // 0.016 s moves on at once, while one of 0 s waits. A continuing view skips the wait.
    if (!PiPManager::smbStayVisible && !(mfPrePlayTimer > mfPrePlayDuration)) return;
    // The hero of the view's universe is made ready before Play starts, because control may pass
    // to that universe when the view ends.
    if (Has(kFlag_HandOver) && gpAPILogic != nullptr) {
        const GameObjHandle hero = PlayerData::GetPlayerGameObj(ViewUniverse());
        if (hero != kInvalidGameObjHandle) {
            gpAPILogic->PostMessage(hero, nullptr, kMsg_HeroHandOverPrepare, nullptr, 0, kPostQueue_Auto);
            const uint8_t on = 1;
            gpAPILogic->PostMessage(hero, nullptr, kMsg_Activate, &on, 1, kPostQueue_Auto);
        }
    }
    SetNextState(kState_Play, 0);
}

void PiPControl::ExitPrePlay(uint32_t next) {
    // Play and PostPlay still belong to the running view, so the package keeps its running
    // settings. Other exits put back the resting values from the constructor.
    if (next == kState_Play || next == kState_PostPlay) return;
    if (gpAPIGameObj != nullptr) {
        gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
        gpAPIGameObj->SetScaleWithEngine(kGameObjHandle_Self, nullptr, false);
    }
}

void PiPControl::EnterPlay(uint32_t previous) {
    Log("state %s -> %s", PipStateName(previous), PipStateName(kState_Play));
    const bool stayVisible = PiPManager::smbStayVisible;
    // The HUD elements and the object below were already switched by the interrupted view, whose
    // HidePiP was skipped, so a continuing view leaves them as they are.
    if (!stayVisible) {
        HUDManager::ShowHUDElement(kPipHudParadoxHidden, true);
        if (gpAPIGameObj != nullptr && gpAPILogic != nullptr) {
            const GameObjHandle o = gpAPIGameObj->FindGameObjFromCRC(kGOType_GameObj, kPipParadoxObjCRC);
            if (o != kInvalidGameObjHandle) gpAPILogic->SendMessage(o, nullptr, kMsg_Activate, nullptr);
        }
        HUDManager::ShowHUDElement(kPipHudParadoxFlux, false);
    }
    if (gpAPIGameObj != nullptr) {
        for (GameObjHandle l : mhLights)
            if (l != kInvalidGameObjHandle) gpAPIGameObj->Activate(l, nullptr, 1);
    }
    ActivateRenderOptimisation(true);
    if (!stayVisible) {
        // Without an intro motion there is nothing to show, so the view heads for PostPlay at
        // once. The rest of this method still runs, including the play actions.
        if (!mIntro.Present()) {
            SetStop();
        } else {
            ApplyMotion(mIntro);
        }
        StartPiPDistortionFX();
        const GameObjHandle manager = PlayerData::GetCameraManager(UniverseManager::smuiControlledUniverse);
        if (manager != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(manager, nullptr, kMsg_PiPStarted /* kMsg_CamPiPPlay */, nullptr);
    }
    Play();
    SendList(kOffPlayActions);
    if (stayVisible) {
        // A continuing view does not start the intro, so HandleAnimEnd would get no intro end to
        // react to. The actions tied to it are sent here instead.
        SendList(kOffIntroEndActions);
        // Cleared after its last use in this start; from here on the next view starts fresh unless
        // this one is interrupted as well.
        PiPManager::smbStayVisible = false;
    }
}

void PiPControl::UpdatePlay(float dt) {
    UpdatePiPTimeScale(true);
    UpdatePlayImp(dt);
    UpdateFogInterpolation();
}

void PiPControl::ExitPlay(uint32_t next) {
    const GameObjHandle manager = PlayerData::GetCameraManager(UniverseManager::smuiControlledUniverse);
    if (manager != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(manager, nullptr, kMsg_PiPEnded /* kMsg_CamPiPExitPlay */, nullptr);
    if (next == kState_PrePlay || next == kState_PostPlay) return;
    // Passes UnPrepared rather than the real next state, so the early return in ExitPrePlay does
    // not apply and the package settings are put back.
    ExitPrePlay(kState_UnPrepared);
}

void PiPControl::EnterPostPlay(uint32_t previous) {
    Log("state %s -> %s", PipStateName(previous), PipStateName(kState_PostPlay));
    // The pre-play timer is used again to measure the time spent in PostPlay.
    mfPrePlayTimer = 0.0f;
    mfListenerTimer = 0.0f;
    mfListenerDuration = 0.0f;
    // A requested stop finishes within this entry. The ordinary way sends the post-play actions,
    // starts the closing motion through Stop and waits for kMsg_PiPStopped.
    if (Has(kFlag_StopRequested)) {
        SetStopped();
        PiPManager::smbCameraUsed = false;
    } else {
        SendList(kOffPostPlayActions);
        Stop();
    }
}

void PiPControl::UpdatePostPlay(float dt) {
    // Chooses no next state: the view leaves PostPlay through SetStopped, called by a message or
    // by SetStop.
    mfPrePlayTimer += dt;
    UpdateListenerVolume();
    UpdatePiPTimeScale(true);
    UpdateFogInterpolation();
}

void PiPControl::ExitPostPlay(uint32_t next) {
    if (next == kState_PrePlay || next == kState_Play) return;
    ExitPrePlay(kState_UnPrepared);
}

void PiPControl::EndPiP() {
    // When the picture is to stay for the next view, HidePiP is skipped, so effects, sound, lights
    // and HUD stay as they are. The camera mask and the entry at the camera manager are still
    // withdrawn, because the next view registers itself.
    if (Has(kFlag_StayVisible)) {
        if (!KeepCameras()) SetAllPackagesCamMask(0);
        const GameObjHandle manager = PlayerData::GetCameraManager(UniverseManager::smuiControlledUniverse);
        GameObjHandle self = trigger::Self();
        if (manager != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(manager, nullptr, kMsg_TargetRemoved /* kMsg_CamPiPUnregister */, &self);
    } else {
        HidePiP();
    }
    if (gpAPILogic != nullptr) {
        GetObjParams all;
        gpAPILogic->SendMessage(kGameObjHandle_First, &all, kMsg_PiPEnd, nullptr);
    }
    if (!KeepCameras()) UniverseManager::UnpauseUniverse();
    StopTimeScale();
    UpdatePiPTimeScale(false);
    StopFogInterpolation();
    // The handle is set to none after the removal, so a second EndPiP does not remove the flag
    // twice.
    if (mhBusyFlag != kPipNone) {
        GameStateManager::RemoveBusyFlag(mhBusyFlag);
        mhBusyFlag = kPipNone;
    }
    // A hand-over that ran to its end gives control to the view's universe, for example 1. A
    // requested stop, or a view with universe 2, changes nothing. This comes after the camera
    // manager was messaged, since that manager is looked up by the controlled universe.
    if (Has(kFlag_HandOver) && !Has(kFlag_StopRequested) && muiUniverse < 2) {
        UniverseManager::SetControlledUniverse(muiUniverse);
        SetAllPackagesCamMask(15);
    }
    if (mhFrame != kInvalidGameObjHandle && gpAPIGameObj != nullptr) gpAPIGameObj->Activate(mhFrame, nullptr, 0);
    // From here SetWantedStatus no longer treats the view as playing, so a later wish does not
    // stop it again.
    SetStatus(kStatus_UnPrepared);
}

void PiPControl::HidePiP() {
    // Reverses the HUD, object and light changes made in EnterPlay.
    HUDManager::ShowHUDElement(kPipHudParadoxHidden, false);
    if (gpAPIGameObj != nullptr && gpAPILogic != nullptr) {
        const GameObjHandle o = gpAPIGameObj->FindGameObjFromCRC(kGOType_GameObj, kPipParadoxObjCRC);
        if (o != kInvalidGameObjHandle) gpAPILogic->SendMessage(o, nullptr, kMsg_Deactivate, nullptr);
    }
    HUDManager::ShowHUDElement(kPipHudParadoxFlux, true);
    if (gpAPIGameObj != nullptr) {
        for (GameObjHandle l : mhLights)
            if (l != kInvalidGameObjHandle) gpAPIGameObj->Activate(l, nullptr, 0);
    }
    mView.uiWord0 = kPipNone;
    const bool requested = Has(kFlag_StopRequested);
    // In a hand-over that ends by itself the view's camera becomes the main one, so its holder and
    // the package masks are left on.
    if (requested || !Has(kFlag_HandOver)) {
        if (!KeepCameras()) SetAllPackagesCamMask(0);
        if (mView.hCameraHolder != kInvalidGameObjHandle && gpAPILogic != nullptr) {
            uint8_t off = 0;
            gpAPILogic->SendMessage(mView.hCameraHolder, nullptr, kMsg_Activate, &off);
        }
    }
    ActivateRenderOptimisation(false);
    const GameObjHandle manager = PlayerData::GetCameraManager(UniverseManager::smuiControlledUniverse);
    GameObjHandle self = trigger::Self();
    if (manager != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(manager, nullptr, kMsg_TargetRemoved /* kMsg_CamPiPUnregister */, &self);
    PiPMotionInfo none;
    // An empty motion record names no camera, so the camera of the last motion does not stay
    // applied.
    ApplyCamera(none);
    KillCurrentPlayingFX();
    if (mhSound != kPipNone && gpAPIAudio != nullptr) {
        // The second argument differs by the way of ending: 0 for a requested stop, 3 for an
        // ordinary end.
        gpAPIAudio->StopHandle(mhSound, requested ? 0 : 3);
        mhSound = kPipNone;
    }
    RemoveSnapshot(!requested);
    if (gpAPICamera != nullptr && mView.hRenderCamera != kInvalidGameObjHandle) {
        gpAPICamera->SetCamScreen(mView.hRenderCamera, nullptr, kScreen_Upper);
        // The earlier render camera is restored only if it is known and is a different one, so the
        // view's own camera is not set twice.
        if (mhPreviousRenderCamera != kInvalidGameObjHandle && mhPreviousRenderCamera != mView.hRenderCamera) {
            gpAPICamera->SetRenderCam(mhPreviousRenderCamera, nullptr, 0);
            gpAPICamera->SetCamScreen(mhPreviousRenderCamera, nullptr, kScreen_Upper);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Cutscene objects.

GameObjHandle PiPControl::FindCutscene(uint32_t crc) {
    if (crc == kPipNone || gpAPIGameObj == nullptr) return kInvalidGameObjHandle;
    return gpAPIGameObj->FindGameObjFromCRC(kGOType_GameObj, crc);
}

void PiPControl::CutsceneMsg(GameObjHandle cutscene, uint32_t message, bool post) {
    if (cutscene == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    if (post) {
        gpAPILogic->PostMessage(cutscene, nullptr, message, nullptr, 0, kPostQueue_Auto);
    } else {
        gpAPILogic->SendMessage(cutscene, nullptr, message, nullptr);
    }
}

float PiPControl::CutsceneQuery(GameObjHandle cutscene, uint32_t message) {
    // Starting from 0 gives a defined result when the cutscene is absent or does not answer; a NaN
    // answer also reads as 0.
    float v = 0.0f;
    if (cutscene != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(cutscene, nullptr, message, &v);
    return v == v ? v : 0.0f;
}

// Takes the object from the first 4 bytes and the reason from byte 12, so a reason needs at least
// 13 bytes. A notice of 8 bytes gives the object and reason 0. On false neither output has been
// written.
bool PiPControl::ReadCutsceneNotice(const void* data, GameObjHandle* object, uint8_t* reason) {
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : kPipNone;
    if (data == nullptr || (size != kPipNone && size < 4)) return false;
    std::memcpy(object, data, 4);
    *reason = 0;
    if (size == kPipNone || size >= 13) *reason = static_cast<const uint8_t*>(data)[12];
    return true;
}

void PiPControl::KillHero(uint32_t transition) const {
    KillHeroData kill{};
    // The rest of the record stays zero, and a transition of 0 means that none was named.
    kill.uiTransitionParamsCRC = transition;
    if (transition != 0) {
        Log("kills the hero transition 0x%08X", transition);
    } else {
        Log("kills the hero");
    }
    GameManager::KillHero(&kill);
}

// ---------------------------------------------------------------------------------------------
// Messages and actions.

int32_t PiPControl::HandleMessage(uint32_t message, void* data) {
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : kPipNone;
    // Guards each read or reply of the given length. Most cases still return 1 when it fails, so a
    // message that is too short is taken but has no effect.
    auto has = [data, size](uint32_t bytes) { return data != nullptr && (size == kPipNone || size >= bytes); };
    switch (message) {
    case kMsg_PiPGetIndex:
        if (has(4)) std::memcpy(data, &muiIndex, 4);
        return 1;
    case kMsg_PiPSetWantedStatus: {
        if (!has(1)) return 1;
        const uint8_t status = *static_cast<const uint8_t*>(data);
        // Asking for UnPrepared, Prepared or Unloaded cuts a playing view short, while Stopped
        // lets it go through its normal closing phase. With Prepared, the view leaves PostPlay at
        // once and then prepares again.
        if (status != kStatus_Playing && status != kStatus_Stopped && (mucStatus == kStatus_Playing || mucWanted == kStatus_Playing))
            Set(kFlag_StopRequested, true);
        SetWantedStatus(status);
        return 1;
    }
    case kMsg_PiPIsActive:
        // A view that is still preparing but wanted to play already counts as active.
        if (has(1)) *static_cast<uint8_t*>(data) = mucStatus == kStatus_Playing || mucWanted == kStatus_Playing ? 1 : 0;
        return 1;
    case kMsg_PiPStop:  // kMsg_PiPStopOthers
        InstantStop(true, mBlock.Flag(kOffStayVisible));
        return 1;
    case kMsg_RespawnReset:
        // A respawn drops a pending switch of the main render, which would otherwise be carried
        // out in the next PrePlay. The stop that follows sends no stopped-by-message actions and
        // leaves no picture behind.
        mucFlags2 &= uint8_t(~kFlag2_SwitchDeferred);
        InstantStop(false, false);
        return 1;
    case kMsg_PiPSwitchMainRender:
        SwitchMainRender();
        return 1;
    case kMsg_PiPStopped:
        // Two stops posted in one frame stop the view once: the first leaves post-play.
        if (GetNextState(0) == kState_PostPlay || Playing()) {
            SetStopped();
            SendList(kOffStoppedByMsgActions);
        }
        return 1;
    case kMsg_PiPGetCameraInfo:
        // The first 32 bytes of the view record: a shorter reply area is left alone.
        if (has(32)) std::memcpy(data, &mView, 32);
        return 1;
    case kMsg_PiPSpawnLoopFX:
        return 1;  // the motion records hold no loop-effect entries
    case kMsg_PiPRenderOptimisation:
        if (has(1)) Set(kFlag_RenderOptReported, *static_cast<const uint8_t*>(data) != 0);
        return 1;
    case kMsg_CutscenePrepared:
    case kMsg_CutsceneEnd: {
        GameObjHandle object = kInvalidGameObjHandle;
        uint8_t reason = 0;
        if (!ReadCutsceneNotice(data, &object, &reason) || object == kInvalidGameObjHandle) return 1;
        // An end notice with reason 2 is treated as the cutscene no longer being prepared, not as
        // its end.
        if (message == kMsg_CutscenePrepared || reason == 2) {
            SetCutscenePrepared(object, message == kMsg_CutscenePrepared);
        } else {
            HandleEndCutscene(object, reason);
        }
        return 1;
    }
    case kMsg_CutsceneAnimEvent:
        // The event is the second word of the data, so 8 bytes are needed although only the last 4
        // are read.
        if (has(8)) {
            uint32_t event;
            std::memcpy(&event, static_cast<const uint8_t*>(data) + 4, 4);
            HandleCutsceneEvent(event);
        }
        return 1;
    case kMsg_ForwardAnimEvent: {
        const uint32_t anim = ForwardedAnimEnd(data, size);
        if (anim != kPipNone) HandleAnimEnd(anim, data);
        // Leaves the switch instead of returning, so the base class gets the animation event as
        // well.
        break;
    }
    default:
        break;
    }
    return BaseLogic::HandleMessage(message, data);
}

int32_t PiPControl::HandleAction(DoActionData* data) {
    trigger::Action a;
    // Returning 0 means the action was not handled here, which covers unreadable records and
    // unknown actions.
    if (!trigger::ReadAction(data, a)) return 0;
    const uint16_t s = GetCurrentState(0);
    switch (a.uiAction) {
    case kAction_PiPCustomMotion:
        // Outside Play the action is dropped but still reported as handled.
        if (s == kState_Play) HandlePlayCustomPiPMotionAction(a);
        return 1;
    case kAction_PiPTimeScale: {
        uint32_t flag = 0;
        float time = 0.0f, scale = 1.0f;
        // The flag, time and scale are read before the state is looked at, so a record that is too
        // short is refused and logged in whatever state the view is.
        if (!a.Word(2, flag) || !a.Float(3, time) || !a.Float(4, scale)) {
            Log("time scale action refused: record of %u bytes", a.uiSize);
            return 0;
        }
        if (s == kState_Play || s == kState_PostPlay) ApplyTimeScale(scale, time, flag != 0);
        return 1;
    }
    case kAction_PiPGlitch: {
        uint32_t crc = kPipNone;
        if (!a.Word(2, crc)) return 0;
        // The glitch, like the time scale, also works in PostPlay, while a custom motion is
        // limited to Play.
        if (s == kState_Play || s == kState_PostPlay) StartGlitch(crc);
        return 1;
    }
    case kAction_PiPSwitchMainRender:
        SwitchMainRender();
        return 1;
    default:
        return 0;
    }
}
