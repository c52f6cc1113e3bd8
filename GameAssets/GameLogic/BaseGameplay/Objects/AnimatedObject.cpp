// AnimatedObject and SplineAnimatedObject: the scripted animated props.
#include "GameAssets/GameLogic/BaseGameplay/Objects/AnimatedObject.h"

#include <cmath>
#include <cstring>

#include "Engine/Animation/TreeStruct/ANAnimCue.h"
#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPIBSpline.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "Engine/GameLogic/PSPhysicParams.h"
#include "Engine/Physic/Modules/PSCharacterModules.h"
#include "Engine/UpdateFrequencyParams.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/PropContactHit.h"
#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Common/Checkpoint/CheckpointUtil.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/ZoneManager.h"
#include "GameAssets/GameLogic/Main/Math/BXMatrix3.h"
#include "GameAssets/GameLogic/Main/Util/PhysicUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Plays a block's list of animations in order on one prop, driven by messages the object posts to
// itself. muiCursor is the next entry to play: AnimCursorUpdate plays it and moves on, and the
// cue's end message reaches HandleAnimEnd, which posts what follows from the entry's end mode.
// Zones, checkpoints, messages and trigger actions also start, rewind or resume the list.
// Meanwhile the Active state's update carries the object along a spline if it has one.
// SplineAnimatedObject pauses the animation and sets its time from where a followed object stands
// along another spline.
GL_LOGIC_FACTORY(AnimatedObject)
GL_LOGIC_FACTORY(SplineAnimatedObject)

namespace {

constexpr uint32_t kAoNone = 0xFFFFFFFFu;
constexpr uint32_t kAoAnimType = 23, kAoTreeType = 24, kAoCueType = 12, kAoCurveType = 9, kAoKeyFrameType = 5;
constexpr uint32_t kAoZoneType = 262, kAo3dType = 258, kAoSplineType = 263, kAoAnyType = 264, kAoEmitterType = 259;
// The generic object tree's one cue, which every animation of the object plays on.
constexpr uint32_t kAoCue = 0x8A289DE7u;
constexpr uint32_t kAoColFlags = 0x201;
constexpr float kAoZoneDistance = 0.25f;
// Messages this class knows by its own names; the table names them otherwise.
constexpr uint32_t kAoMsgZoneNotify = kMsg_ZoneEntered;            // 0x38B548AC
constexpr uint32_t kAoMsgReset = kMsg_RespawnReset;                // 0x2DE0D24C
constexpr uint32_t kAoMsgResetState = kMsg_Reset;                  // 0xA7C97DFD
constexpr uint32_t kAoMsgStartC = kMsg_Start;                      // 0x6D8A38A9
constexpr uint32_t kAoMsgStartD = kMsg_TriggerCamMoment;           // 0x79ED6569
constexpr uint32_t kAoMsgDisableCols = kMsg_DeactivateWeaponCol;   // 0x5E281682
constexpr uint32_t kAoMsgEnableCols = kMsg_ActivateWeaponCol;      // 0xCD45BC84

// The element types the block's arrays are bounded with.
struct AoAnimElement {
    uint8_t bytes[AnimatedObject::kAnimBytes];
};
struct AoCueElement {
    uint8_t bytes[AnimatedObject::kCueBytes];
};
// FxOn reads the effect object's CRC at byte 12 and its bone's CRC at byte 16 of each element.
struct AoFxElement {
    uint8_t bytes[20];
};

uint32_t AoRead32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

ResourceHandle AoResource(uint32_t type, uint32_t crc) {
    return crc != kAoNone && gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(type, crc) : kAoNone;
}

GameObjHandle AoFind(uint32_t type, uint32_t crc) {
    return crc != kAoNone && gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(type, crc) : kInvalidGameObjHandle;
}

bool AoHasPhysic() { return gpAPIGameObj != nullptr && gpAPIPhysic != nullptr && gpAPIGameObj->HasPhysic(kGameObjHandle_Self, nullptr); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction and set-up

AnimatedObject::AnimatedObject(void* paramData)
    : BaseLogic(kStateCount, paramData), mTree(0, kGameObjHandle_Self), mvInitUp(0, 0, 0), mvInitAt(0, 0, 0), mvInitPos(0, 0, 0) {
    SetStateFn(kState_Active, UpdateFn(&AnimatedObject::UpdateActiveState), StateFn(&AnimatedObject::EnterActive), nullptr);
    for (ResourceHandle& a : mahAnims) a = kAoNone;
    for (AudioHandle& s : mahFxSounds) s = kNoAudio;
    if (gpAPIGameObj == nullptr) return;
    mhSelf = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
    BUVector3 side;
    // This placement is what Reset restores for an object without a spline, so it is read before
    // anything here moves it.
    gpAPIGameObj->GetLocalPos(kGameObjHandle_Self, nullptr, &side, &mvInitUp, &mvInitAt, &mvInitPos);
    // Remembered so that Reset can return the object to the activation it was built with.
    mucConstructedInactive = gpAPIGameObj->IsActive(kGameObjHandle_Self, nullptr) ? 0 : 0xFF;
    const trigger::Block block(paramData);
    muiAnimCount = block.Count<AoAnimElement>(kOffAnims);
    if (muiAnimCount == 0) return;
    // muiAnimCount keeps the block's full count while only the first kMaxAnims entries are looked
    // up; Init and AnimCursorUpdate compare it with the limit to refuse a longer list.
    for (uint32_t i = 0; i < muiAnimCount && i < kMaxAnims; ++i) mahAnims[i] = AoResource(kAoAnimType, AnimU32(i, kAnimOffAnim, kAoNone));
    muiFxCount = block.Count<AoFxElement>(kOffFx);
    // Capped because FxOn uses the effect's index as its slot in maFx.
    if (muiFxCount > kMaxFx) muiFxCount = kMaxFx;
    if (gpAPILogic != nullptr) gpAPILogic->SetLogicMultithreadable(kGameObjHandle_Self, nullptr, true);
    gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, block.Flag(kOffGroupMask4100) ? 0x4100u : 0x4000u);
    if (block.U32(kOffGroupId) != 0) gpAPIGameObj->SetGroupId(kGameObjHandle_Self, nullptr, block.U32(kOffGroupId));
    mhSpline = AoFind(kAoSplineType, block.U32(kOffSpline, kAoNone));
    if (mhSpline != kInvalidGameObjHandle && gpAPIBSpline != nullptr) mfSplineLength = gpAPIBSpline->GetLength(mhSpline, nullptr);
    mhLinked = AoFind(kAoAnyType, block.U32(kOffLinked, kAoNone));
}

// Without this the zone manager would keep a zone and a listener for an object that is gone.
AnimatedObject::~AnimatedObject() { RemoveZone(); }

void AnimatedObject::Init() {
    if (muiAnimCount > kMaxAnims) {
        VK_LOG("props", "F%u %s %u animations: more than %u, it never plays", fxlogic::Frame(),
               fxlogic::NameOf(kGameObjHandle_Self).sz, muiAnimCount, kMaxAnims);
        return;
    }
    BaseLogic::Init();
    if (gpAPIAnimation != nullptr) {
        gpAPIAnimation->TreeInitializeFromResourceID(kGameObjHandle_Self, nullptr, AoResource(kAoTreeType, kTreeCRC));
    }
    SetUpPhysics();
}

void AnimatedObject::PostInit() {
    BaseLogic::PostInit();
    // Reset may play the first entry at once, so it comes after Init has built the tree and the
    // physics.
    Reset();
}

void AnimatedObject::SetUpPhysics() {
    if (!AoHasPhysic()) return;
    PSPhysicParams params;
    gpAPIPhysic->GetPhysicParams(kGameObjHandle_Self, nullptr, params);
    gpAPIPhysic->SetPhysicParams(kGameObjHandle_Self, nullptr, params);
    gpAPIPhysic->SetMass(kGameObjHandle_Self, nullptr, 1.0f);
    const uint32_t module = gpAPIPhysic->ModuleCreate(kGameObjHandle_Self, nullptr, kPSModule_MoveByAnimation);
    if (module != 0) {
        PSMoveByAnimationParams move;
        gpAPIPhysic->ModuleGetParams(module, &move);
        gpAPIPhysic->ModuleSetParams(module, &move);
        gpAPIPhysic->ModuleSetContext(module, 1);
    }
    gpAPIPhysic->SetContext(kGameObjHandle_Self, nullptr, 1);
    if (gpAPIPhysic->ColPrimGetNb(kGameObjHandle_Self, nullptr) > 0) {
        gpAPIPhysic->SetMass(kGameObjHandle_Self, nullptr, 0.0f);
        ActivateCols(trigger::Block(GetParamData()).Flag(kOffColsOn), kAoColFlags);
    }
    gpAPIPhysic->AddFlags(kGameObjHandle_Self, nullptr, 8u);
}

// ---------------------------------------------------------------------------------------------
// The block's animations

const uint8_t* AnimatedObject::AnimElement(uint32_t i) const {
    const trigger::Block block(GetParamData());
    const GLArgBlockArray<AoAnimElement>* list = block.Array<AoAnimElement>(kOffAnims);
    return list != nullptr ? list->GetElementData(i) : nullptr;
}

uint32_t AnimatedObject::AnimU32(uint32_t i, uint32_t offset, uint32_t fallback) const {
    const uint8_t* e = AnimElement(i);
    return e != nullptr ? AoRead32(e + offset) : fallback;
}

float AnimatedObject::AnimF32(uint32_t i, uint32_t offset, float fallback) const {
    const uint8_t* e = AnimElement(i);
    if (e == nullptr) return fallback;
    float v;
    std::memcpy(&v, e + offset, 4);
    // A NaN or infinity in the block would otherwise reach the blend time, so the fallback stands
    // in for it.
    return std::isfinite(v) ? v : fallback;
}

void AnimatedObject::PostSelf(uint32_t message) const {
    if (gpAPILogic != nullptr) gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, message, nullptr, 0, kPostQueue_Auto);
}

void AnimatedObject::PostToList(uint32_t i, uint32_t listOffset, uint32_t message, uint32_t word) const {
    const uint8_t* e = AnimElement(i);
    const void* data = GetParamData();
    if (e == nullptr || gpAPILogic == nullptr) return;
    uint32_t crcs[32];
    // CrcList wants the list field's offset from the block's start, so the element's own position
    // is added: an element at byte 64 with its list at 40 gives 104.
    const uint32_t at = uint32_t(e - static_cast<const uint8_t*>(data)) + listOffset;
    const uint32_t n = fxlogic::CrcList(camparams::Reader(data), data, at, 32, crcs);
    const uint32_t payload[2] = {word, mhSelf};
    for (uint32_t k = 0; k < n; ++k) {
        const GameObjHandle target = AoFind(kAoAnyType, crcs[k]);
        if (target != kInvalidGameObjHandle) gpAPILogic->PostMessage(target, nullptr, message, payload, sizeof payload, kPostQueue_Auto);
    }
}

void AnimatedObject::SendActionList(uint32_t i, uint32_t listOffset) const {
    const uint8_t* e = AnimElement(i);
    if (e != nullptr) trigger::Block(GetParamData()).SendList(e + listOffset);
}

// ---------------------------------------------------------------------------------------------
// The sequence

void AnimatedObject::Activate(bool on) {
    if (on) FxOn();
    else FxOff();
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, on ? 1u : 0u);
    SetNextState(on ? kState_Active : kNoState);
}

void AnimatedObject::Reset() {
    RemoveZone();
    // Cleared before the checkpoint test below, which may set kFlag_Resume again; a pending delay
    // is dropped with it.
    mucFlags = 0;
    muiCursor = 0;
    muiStartedMask = 0;
    if (gpAPI3dObj != nullptr) gpAPI3dObj->HierarchyReset(kGameObjHandle_Self, nullptr, true);
    const trigger::Block block(GetParamData());
    // The checkpoint is tested first because a match also sets the cursor and the resume flag;
    // testing the start flag first would skip that for an object that starts at once.
    if (ValidateCheckpointMatch() || block.Flag(kOffStartAtOnce)) {
        AnimCursorUpdate();
    } else {
        Activate(mucConstructedInactive == 0);
        // Nothing plays yet: the first entry waits for its zone or for a start message.
        RegisterZoneOf(0);
    }
    mTree.SetSpeed(kAoCue, 1.0f);
    if (AoHasPhysic()) {
        gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(0, 0, 0));
        ActivateCols(block.Flag(kOffColsOn), kAoColFlags);
    }
    if (mhSpline == kInvalidGameObjHandle) {
        if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &mvInitUp, &mvInitAt, &mvInitPos);
    } else {
        // The object itself is moved by the next active update, which places it from this
        // distance.
        mfSplineDistance = 0.0f;
    }
}

bool AnimatedObject::ValidateCheckpointMatch() {
    const uint32_t checkpoint = CheckpointUtil::GetCurrentCheckpointIndex();
    if (checkpoint == kAoNone) return false;
    const void* data = GetParamData();
    // The first entry that lists the current checkpoint wins; at most 32 checkpoints are read from
    // each.
    for (uint32_t i = 0; i < muiAnimCount && i < kMaxAnims; ++i) {
        const uint8_t* e = AnimElement(i);
        if (e == nullptr) continue;
        uint32_t indices[32];
        const uint32_t at = uint32_t(e - static_cast<const uint8_t*>(data)) + kAnimOffCheckpoints;
        const uint32_t n = fxlogic::CrcList(camparams::Reader(data), data, at, 32, indices);
        for (uint32_t k = 0; k < n; ++k) {
            if (indices[k] != checkpoint) continue;
            if (i == 0) {
                muiCursor = 0;
            } else {
                // The entry before the matching one is resumed close to its end, so the prop takes
                // up the pose it would have had by then. With a match in entry 3 the cursor
                // becomes 2, AnimCursorUpdate plays entry 2 and moves the cursor to 3, and the end
                // of entry 2 then asks for entry 3.
                muiCursor = i - 1;
                mucFlags |= kFlag_Resume;
            }
            return true;
        }
    }
    return false;
}

// Tells whether a start request has to wait for the playing animation to end. For an entry with
// kStart_AfterEnd the first request sets kFlag_DelayPending and returns true; HandleAnimEnd sees
// the flag and posts kMsg_AnimCursorNext, and the second call clears the flag and lets the entry
// play. If the animation has already ended there is nothing to wait for, and entry 0 has no
// animation before it, so neither is held back.
bool AnimatedObject::DelayHoldsBack() {
    if ((mucFlags & kFlag_Resume) != 0) return false;
    if ((mucFlags & kFlag_DelayPending) != 0) {
        mucFlags &= uint8_t(~kFlag_DelayPending);
        return false;
    }
    if ((mucFlags & kFlag_AnimEnded) != 0) return false;
    if (muiCursor != 0 && AnimU32(muiCursor, kAnimOffStartMode, 0) == kStart_AfterEnd) {
        mucFlags |= kFlag_DelayPending;
        return true;
    }
    return false;
}

void AnimatedObject::AnimCursorUpdate() {
    // A block of more than 32 animations never plays.
    const uint32_t count = muiAnimCount;
    // Once the cursor equals the count the list is used up, and further start requests do nothing
    // until a reset or restart rewinds it.
    if (count > kMaxAnims || muiCursor >= count || DelayHoldsBack()) return;
    const bool active = gpAPIGameObj != nullptr && gpAPIGameObj->IsActive(kGameObjHandle_Self, nullptr);
    // Both are tested because kAction_AnimStop switches the object off but leaves the state as it
    // is.
    if (GetCurrentState(0) != kState_Active || !active) Activate(true);
    if (AoHasPhysic()) gpAPIPhysic->SetBodyActivationState(kGameObjHandle_Self, nullptr, static_cast<PSActivationState_e>(0));
    // The target is dropped before its own entry plays, so its end mode applies again. With the
    // target at 4 and the cursor at 2, looping entries 2 and 3 move on at their ends, while entry
    // 4, if it loops, repeats.
    if (miJumpTarget == int32_t(muiCursor)) miJumpTarget = -1;
    PlayAnimation(muiCursor);
    // From here on the playing entry is muiCursor - 1, which HandleAnimEnd and kMsg_AnimReplay
    // rely on.
    ++muiCursor;
    // The next entry's zone is watched while this one is still playing, so it can be triggered
    // early; its start mode then decides whether it waits.
    if (muiCursor < count) RegisterZoneOf(muiCursor);
}

void AnimatedObject::PlayAnimation(uint32_t index) {
    // Guards both mahAnims and the shifts of muiStartedMask, which has one bit for each entry.
    if (index >= kMaxAnims) return;
    const bool resume = (mucFlags & kFlag_Resume) != 0;
    const bool random = AnimU32(index, kAnimOffRandom, 0) != 0;
    uint8_t transition = 0;
    if (AnimU32(index, kAnimOffStartMode, 0) == kStart_Blend && !random && !resume && gpAPIAnimation != nullptr) {
        const uint32_t playing = gpAPIAnimation->AnimCueGetPlaying(kGameObjHandle_Self, nullptr, mTree.GetCueQuery());
        const uint32_t playingCRC = playing != kAoNone && gpAPIResource != nullptr ? gpAPIResource->GetResourceCRC(playing) : kAoNone;
        // Blends only when a different animation is playing; for the same one transition stays 0
        // and the cue is set back to time 0 below.
        if (playingCRC != AnimU32(index, kAnimOffAnim, kAoNone)) transition = 2;
    }
    uint32_t flags = 0;
    if (resume) {
        // A resumed entry gets these flags whatever its own end mode, because HandleAnimEnd moves
        // on from it in any case.
        flags = 0x10;
    } else {
        switch (AnimU32(index, kAnimOffEndMode, kEnd_Deactivate)) {
            case kEnd_Next:
            case kEnd_Hold:
            case kEnd_Loop: flags = 0x18; break;
            case kEnd_Deactivate: flags = 0x10; break;
            default: flags = 0; break;
        }
    }
    mTree.Play(kAoCue, mahAnims[index], flags, transition, AnimF32(index, kAnimOffBlend, 0.0f), 0.0f, 1.0f, 1.0f, 3);
    // A blend keeps the time the tree gives it; without one the start time is set here.
    if (transition == 0 && gpAPIAnimation != nullptr) {
        float start = 0.0f;
        if (resume) {
            // Starting short of the end leaves a little to play, so the end message still comes
            // and HandleAnimEnd can move on.
            start = mTree.GetDuration(kAoCue) - kResumeBeforeEnd;
        } else if (random && (muiStartedMask & (1u << index)) == 0) {
            // The random number becomes a fraction from 0 to 1 inclusive: 16384 gives about 0.5,
            // which starts a 4 second animation at 2 seconds. The started bit limits this to the
            // entry's first play since the last reset or restart, so a replayed loop begins at 0.
            const float r = gpAPIUtil != nullptr ? float(gpAPIUtil->Rand() % 32768u) / 32767.0f : 0.0f;
            start = r * mTree.GetDuration(kAoCue);
        }
        gpAPIAnimation->AnimCueSetTime(kGameObjHandle_Self, nullptr, mTree.GetCueQuery(), start);
    }
    VK_LOG("props", "F%u %s anim %u start%s", fxlogic::Frame(), fxlogic::NameOf(kGameObjHandle_Self).sz, index,
           resume ? " (resumed at its end)" : "");
    // The list hears only of the entry's first start, while the actions below are sent on every
    // play, loops included. The test has to come before the bit is set.
    if ((muiStartedMask & (1u << index)) == 0) PostToList(index, kAnimOffStartList, kMsg_AnimStarted, mahAnims[index]);
    SendActionList(index, kAnimOffStartActions);
    muiStartedMask |= 1u << index;
    mucFlags &= uint8_t(~kFlag_AnimEnded);
}

void AnimatedObject::HandleAnimEnd(const AnimCueEnd_MsgData& end) {
    // A late end message after a deactivation or a rewound cursor has no playing entry to refer
    // to.
    if (muiCursor == 0 || GetCurrentState(0) != kState_Active) return;
    const uint32_t index = muiCursor - 1;
    VK_LOG("props", "F%u %s anim %u end", fxlogic::Frame(), fxlogic::NameOf(kGameObjHandle_Self).sz, index);
    if ((mucFlags & kFlag_Resume) != 0) {
        // The resumed entry was there for its pose, so its end mode is passed over and the next
        // entry is asked for.
        mucFlags &= uint8_t(~kFlag_Resume);
        PostSelf(kMsg_AnimCursorNext);
    } else {
        mucFlags |= kFlag_AnimEnded;
        // A start request held back by DelayHoldsBack takes precedence over the entry's end mode.
        if ((mucFlags & kFlag_DelayPending) != 0) {
            PostSelf(kMsg_AnimCursorNext);
        } else {
            switch (AnimU32(index, kAnimOffEndMode, kEnd_Deactivate)) {
                case kEnd_Deactivate: PostSelf(kMsg_Deactivate); break;
                case kEnd_Next: PostSelf(kMsg_AnimCursorNext); break;
                case kEnd_Loop:
                    if (miJumpTarget >= 0) PostSelf(kMsg_AnimCursorNext);
                    PostSelf(kMsg_AnimReplay);
                    break;
                // kEnd_Hold posts nothing, so the next entry waits for a start from outside.
                default: break;
            }
        }
    }
    PostToList(index, kAnimOffEndList, kMsg_AnimEnded, end.uiUnused);
    SendActionList(index, kAnimOffEndActions);
}

// ---------------------------------------------------------------------------------------------
// Zones, primitives, effects

void AnimatedObject::RemoveZone() {
    // Cancels a zone still waiting for the hero too, so RegisterZoneOf has to set this again after
    // its call.
    miZoneWaitsForHero = -1;
    if (mhZone == kInvalidGameObjHandle) return;
    ZoneManager::RemoveZoneListener(mhZone, kGameObjHandle_Self, nullptr);
    ZoneManager::RemoveZone(mhZone);
    mhZone = kInvalidGameObjHandle;
}

void AnimatedObject::RegisterZoneOf(uint32_t i) {
    // One zone at a time: the former entry's is given up even if the new entry has none.
    RemoveZone();
    const uint32_t zoneCRC = AnimU32(i, kAnimOffZone, kAoNone);
    if (zoneCRC == kAoNone) return;
    const GameObjHandle zone = AoFind(kAoZoneType, zoneCRC);
    const uint32_t objectCRC = AnimU32(i, kAnimOffZoneObject, kAoNone);
    GameObjHandle counted = objectCRC != kAoNone ? AoFind(kAo3dType, objectCRC) : trigger::ControlledHero();
    if (counted != kInvalidGameObjHandle && gpAPIGameObj != nullptr && gpAPIGameObj->IsKilled(counted, nullptr)) counted = kInvalidGameObjHandle;
    // The controlled hero is counted; before he spawns there is none yet, and the zone is
    // registered again once he is (in the active update).
    miZoneWaitsForHero = objectCRC == kAoNone && counted == kInvalidGameObjHandle ? int32_t(i) : -1;
    mhZone = ZoneManager::RegisterZone(zone, counted, nullptr, true);
    if (mhZone != kInvalidGameObjHandle) ZoneManager::AddZoneListener(mhZone, kGameObjHandle_Self, nullptr, kAoZoneDistance);
}

void AnimatedObject::ActivateCols(bool on, uint32_t objectCollisionFlags) {
    if (gpAPIPhysic == nullptr || gpAPIPhysic->ColPrimGetNb(kGameObjHandle_Self, nullptr) == 0) return;
    SetAllObjColPrimData record;
    // Every flag is named for removal, with 1 added back for on and nothing for off, so earlier
    // flags do not carry over.
    record.uiFlagsRemove = 0xFFFFFFFFu;
    record.uiFlagsAdd = on ? 1u : 0u;
    record.uiColObjAdd = objectCollisionFlags;
    prophit::ApplyToPrims(GetParamData(), kOffPrims, record);
}

void AnimatedObject::FxOn() {
    const trigger::Block block(GetParamData());
    const uint32_t boneCRC = block.U32(kOffSoundBone, kAoNone);
    const uint32_t bone = boneCRC != kAoNone && gpAPI3dObj != nullptr ? gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, boneCRC) : 255u;
    const bool attached = boneCRC != kAoNone;
    const ResourceHandle loop = AoResource(kAoCueType, block.U32(kOffLoopCue, kAoNone));
    // The handle guards against a second loop when the object is activated twice; the one-shot cue
    // below has no such guard and sounds at each call.
    if (loop != kAoNone && mhLoopSound == kNoAudio) {
        mhLoopSound = FXUtil::StartSoundEvent(kGameObjHandle_Self, nullptr, loop, 2, kAoNone, false, attached ? bone : 255u, false, BUVector3(0, 0, 0));
    }
    const ResourceHandle once = AoResource(kAoCueType, block.U32(kOffOnceCue, kAoNone));
    if (once != kAoNone) FXUtil::StartSoundEvent(kGameObjHandle_Self, nullptr, once, 2, kAoNone, false, attached ? bone : 255u, false, BUVector3(0, 0, 0));
    const GLArgBlockArray<AoFxElement>* list = block.Array<AoFxElement>(kOffFx);
    if (list == nullptr || gpAPIGameObj == nullptr) return;
    for (uint32_t i = 0; i < muiFxCount; ++i) {
        const uint8_t* e = list->GetElementData(i);
        if (e == nullptr) continue;
        const GameObjHandle fx = AoFind(kAoAnyType, AoRead32(e + 12));
        if (fx == kInvalidGameObjHandle) continue;
        const uint32_t fxBoneCRC = AoRead32(e + 16);
        const uint32_t fxBone = fxBoneCRC != kAoNone && gpAPI3dObj != nullptr ? gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, fxBoneCRC) : 255u;
        // The effect arrives in its slot, from which StopFxObjects later takes it.
        FXUtil::StartFxEventParentAtBoneThreadSafe(mhSelf, nullptr, fx, fxBone, nullptr, nullptr, nullptr, false, true, &maFx[i]);
    }
}

void AnimatedObject::FxOff() {
    if (gpAPIAudio != nullptr) {
        for (AudioHandle& s : mahFxSounds) {
            if (s != kNoAudio) gpAPIAudio->StopHandle(s, 3);
            s = kNoAudio;
        }
        if (mhLoopSound != kNoAudio) gpAPIAudio->StopHandle(mhLoopSound, 3);
    }
    mhLoopSound = kNoAudio;
    // Sounds are stopped directly, but the effect objects are left to StopFxObjects, which runs
    // when this message comes back.
    PostSelf(kMsg_EffectFinished);
}

void AnimatedObject::StopFxObjects() {
    for (FXResultSlot& slot : maFx) {
        const GameObjHandle fx = slot.Get();
        if (fx != kInvalidGameObjHandle && gpAPIGameObj != nullptr && !gpAPIGameObj->IsKilled(fx, nullptr)) {
            if (gpAPIGameObj->GetType(fx, nullptr) == kAoEmitterType) {
                if (gpAPILogic != nullptr) gpAPILogic->PostMessage(fx, nullptr, kMsg_Deactivate, nullptr, 0, kPostQueue_Auto);
            } else {
                gpAPIGameObj->Kill(fx, nullptr);
            }
        }
        // Forgotten in every case, so that a second pass can't act on an object that was already
        // handled.
        slot.Forget();
    }
}

// The key is the data word of the animation event. The first element with that key supplies the
// cue, bone and curve; without a match the key itself is taken as the CRC of the cue to play, with
// no bone.
void AnimatedObject::PlayCueOverride(uint32_t key) {
    const trigger::Block block(GetParamData());
    const GLArgBlockArray<AoCueElement>* list = block.Array<AoCueElement>(kOffCueOverrides);
    const uint32_t n = list != nullptr ? list->GetCount() : 0;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* e = list->GetElementData(i);
        if (e == nullptr || AoRead32(e + kCueOffKey) != key) continue;
        const uint32_t boneCRC = AoRead32(e + kCueOffBone);
        const uint32_t bone = boneCRC != kAoNone && gpAPI3dObj != nullptr ? gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, boneCRC) : 255u;
        FXUtil::StartSoundEvent(kGameObjHandle_Self, nullptr, AoResource(kAoCueType, AoRead32(e + kCueOffCue)), 2,
                                AoResource(kAoCurveType, AoRead32(e + kCueOffCurve)), false, bone, false, BUVector3(0, 0, 0));
        return;
    }
    FXUtil::StartSoundEvent(kGameObjHandle_Self, nullptr, AoResource(kAoCueType, key), 2, kAoNone, false, 255u, false, BUVector3(0, 0, 0));
}

// ---------------------------------------------------------------------------------------------
// The Active state

void AnimatedObject::EnterActive(uint32_t) {
    if (!trigger::Block(GetParamData()).Flag(kOffUpdateFrequency) || gpAPI3dObj == nullptr) return;
    BUVector3 centre;
    float r = 0.0f;
    gpAPI3dObj->GetBSphere(kGameObjHandle_Self, nullptr, &centre, &r);
    UpdateFrequencyParams params;
    // Distances scale with the bounding sphere, so larger props keep full updates further away.
    // For a radius of 2 the visible limits are 100, 140 and 200 and the hidden ones 30, 50 and
    // 100.
    params.mVisible.fNearDistance = 50.0f * r, params.mVisible.fNearDelay = 0.0f;
    params.mVisible.fMiddleDistance = 70.0f * r, params.mVisible.fMiddleDelay = 0.05f;
    params.mVisible.fFarDistance = 100.0f * r, params.mVisible.fFarDelay = 0.1f;
    params.mHidden.fNearDistance = 15.0f * r, params.mHidden.fNearDelay = 0.05f;
    params.mHidden.fMiddleDistance = 25.0f * r, params.mHidden.fMiddleDelay = 0.15f;
    params.mHidden.fFarDistance = 50.0f * r, params.mHidden.fFarDelay = 0.3f;
    if (gpAPILogic != nullptr) gpAPILogic->SetUpdateFrequency(kGameObjHandle_Self, nullptr, params);
    if (gpAPIAnimation != nullptr) gpAPIAnimation->UpdateFrequencySetParams(kGameObjHandle_Self, nullptr, params);
}

void AnimatedObject::UpdateActiveState(float dt) {
    // RegisterZoneOf ends the wait once it finds a living hero; a killed one keeps it waiting.
    if (miZoneWaitsForHero >= 0 && trigger::ControlledHero() != kInvalidGameObjHandle) RegisterZoneOf(uint32_t(miZoneWaitsForHero));
    UpdateActive(dt);
}

void AnimatedObject::UpdateActive(float dt) {
    if (mhSpline == kInvalidGameObjHandle || gpAPIBSpline == nullptr || gpAPIGameObj == nullptr) return;
    const trigger::Block block(GetParamData());
    mfSplineDistance += dt * block.F32(kOffSplineSpeed, 0.0f);
    // Written as a negation so that a NaN distance also goes back to 0. With a length of 10, a
    // step from 9.9 to 10.1 starts again at 0 and the overshoot is dropped.
    if (!(mfSplineDistance <= mfSplineLength)) mfSplineDistance = 0.0f;
    BUVector3 pos(0, 0, 0), tangent(0, 0, 1);
    gpAPIBSpline->GetPosAtDistance(mhSpline, nullptr, mfSplineDistance, &pos, &tangent, &mSplineCursor);
    BUVector3 current(0, 0, 0);
    // The old position has to be read before SetPos below, as the sound's velocity comes from the
    // difference.
    gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &current);
    if (mhLoopSound != kNoAudio && gpAPIAudio != nullptr) {
        const BUVector3 move(pos.x - current.x, pos.y - current.y, pos.z - current.z);
        const float moved = move.x * move.x + move.y * move.y + move.z * move.z;
        // Moves under about 0.001 units and tiny time steps give zero, which also avoids a
        // division by zero; 0.2 units in 0.1 seconds gives 2 units a second.
        const BUVector3 velocity = moved > 1e-6f && dt > 1e-6f ? BUVector3(move.x / dt, move.y / dt, move.z / dt) : BUVector3(0, 0, 0);
        gpAPIAudio->SetVelocityOverride(mhLoopSound, velocity, false);
        for (AudioHandle s : mahFxSounds) {
            if (s != kNoAudio) gpAPIAudio->SetVelocityOverride(s, velocity, false);
        }
    }
    if (block.Flag(kOffOrient)) {
        BXMatrix3 m;
        m.FromAtAndWantedUp(BXVector3(tangent.x, tangent.y, tangent.z), BXVector3(0.0f, 1.0f, 0.0f));
        // Row 1 of the matrix is the up axis and row 2 the forward one, which follows the spline's
        // tangent.
        const BUVector3 up(m.row[1].x, m.row[1].y, m.row[1].z), at(m.row[2].x, m.row[2].y, m.row[2].z);
        gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &up, &at, &pos);
    } else {
        gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &pos);
    }
}

// ---------------------------------------------------------------------------------------------
// Messages and actions

int32_t AnimatedObject::HandleAction(DoActionData* data) {
    trigger::Action action;
    if (!trigger::ReadAction(data, action)) return BaseLogic::HandleAction(data);
    switch (action.uiAction) {
        case kAction_AnimRestart: {
            uint32_t stay = 0, resetHierarchy = 0;
            action.Word(0, stay);
            action.Word(1, resetHierarchy);
            muiCursor = 0;
            muiStartedMask = 0;
            // With the stay word set the sequence is only rewound, and the next start request
            // plays entry 0. A block that starts at once ignores the word and plays now.
            if (stay != 0 && !trigger::Block(GetParamData()).Flag(kOffStartAtOnce)) {
                if (resetHierarchy != 0 && gpAPI3dObj != nullptr) gpAPI3dObj->HierarchyReset(kGameObjHandle_Self, nullptr, true);
                return 1;
            }
            AnimCursorUpdate();
            return 1;
        }
        case kAction_AnimStop:
            FxOff();
            // The state and the cursor are kept, so a later start request can switch the object on
            // again and go on with the next entry.
            if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0u);
            return 1;
        case kAction_AnimPlayTo: {
            const uint32_t count = muiAnimCount < kMaxAnims ? muiAnimCount : kMaxAnims;
            if (muiCursor >= count) return 0;
            uint32_t crc = kAoNone;
            action.Word(0, crc);
            miJumpTarget = -1;
            // Searched from the end, so the last entry with this animation counts. If it stands at
            // 1 and 5 and the cursor is 3, the target is 5; with the cursor at 6 it lies behind
            // and no target is set. The sequence is asked to move on either way.
            for (uint32_t i = count; i-- > 0;) {
                if (AnimU32(i, kAnimOffAnim, kAoNone) != crc) continue;
                if (i >= muiCursor) miJumpTarget = int32_t(i);
                break;
            }
            AnimCursorUpdate();
            return 1;
        }
        default: return BaseLogic::HandleAction(data);
    }
}

int32_t AnimatedObject::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case kMsg_AnimCueEnd:
            if (data != nullptr) {
                AnimCueEnd_MsgData end;
                std::memcpy(&end, data, sizeof end);
                HandleAnimEnd(end);
            }
            return 1;
        case kMsg_AnimEvent:
            if (data != nullptr) {
                AnimEvent_MsgData event;
                std::memcpy(&event, data, sizeof event);
                if (event.uiEventId == kAnimEvent_CueOverride) PlayCueOverride(event.uiData);
                if (mhLinked != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(mhLinked, nullptr, message, data);
            }
            break;
        case kMsg_Activate:
        case kMsg_AnimCursorNext:
        case kMsg_AnimatedObjectStartA:
        case kMsg_AnimatedObjectStartB:
        case kAoMsgStartC:
        case kAoMsgStartD: AnimCursorUpdate(); break;
        case kAoMsgZoneNotify:
            // The zone has done its work for this entry; AnimCursorUpdate registers the following
            // entry's zone, if there is one, once this entry plays.
            RemoveZone();
            AnimCursorUpdate();
            break;
        case kMsg_Pause: {
            // No payload means pause; a first byte of 0 resumes.
            const uint8_t pause = data != nullptr ? *static_cast<const uint8_t*>(data) : 1;
            if (gpAPIAnimation != nullptr &&
                gpAPIAnimation->AnimCueGetPlaying(kGameObjHandle_Self, nullptr, mTree.GetCueQuery()) != kAoNone) {
                gpAPIAnimation->AnimCuePause(kGameObjHandle_Self, nullptr, mTree.GetCueQuery(), pause != 0);
            }
            break;
        }
        case kAoMsgReset:
        case kAoMsgResetState:
        case kMsg_SenseRevealOn: Reset(); break;
        case kMsg_SenseRevealOff:
        case kMsg_Deactivate: Activate(false); break;
        case kAoMsgDisableCols: ActivateCols(false, kAoColFlags); break;
        case kAoMsgEnableCols: {
            uint32_t flags = 0;
            if (data != nullptr) std::memcpy(&flags, data, 4);
            ActivateCols(true, flags);
            break;
        }
        // The started bits stay, so a rewound entry does not report its first start again or pick
        // a new random time.
        case kMsg_ResetAnimCursor: muiCursor = 0; break;
        case kMsg_SetAnimSpeed:
        case kMsg_SetAnimCueSpeed: {
            float speed = 1.0f;
            if (data != nullptr) std::memcpy(&speed, data, 4);
            mTree.SetSpeed(kAoCue, speed);
            if (message == kMsg_SetAnimSpeed) return 1;
            break;
        }
        case kMsg_EffectFinished: StopFxObjects(); break;
        case kMsg_AnimReplay:
            if (muiCursor > 0) PlayAnimation(muiCursor - 1);
            return 1;
        default: break;
    }
    return BaseLogic::HandleMessage(message, data);
}

// ---------------------------------------------------------------------------------------------
// SplineAnimatedObject

SplineAnimatedObject::SplineAnimatedObject(void* paramData) : AnimatedObject(paramData) {}

SplineAnimatedObject::~SplineAnimatedObject() = default;

void SplineAnimatedObject::Init() {
    // The animated object's own set-up (base logic, tree, physics) is not run: the object's tree
    // and physics come from the level as they are.
    const trigger::Block block(GetParamData());
    mhFollowed = AoFind(kAoAnyType, block.U32(kOffFollowed, kAoNone));
    mhFollowSpline = AoFind(kAoSplineType, block.U32(kOffFollowSpline, kAoNone));
}

void SplineAnimatedObject::Reset() {
    AnimatedObject::Reset();
    mfTimeRange = 0.0f;
    mfStartTime = 0.0f;
    mfLastApplied = kNoTime;
}

void SplineAnimatedObject::PlayAnimation(uint32_t index) {
    AnimatedObject::PlayAnimation(index);
    mfStartTime = 0.0f;
    mfTimeRange = 0.0f;
    const uint32_t playing =
        gpAPIAnimation != nullptr ? gpAPIAnimation->AnimCueGetPlaying(kGameObjHandle_Self, nullptr, mTree.GetCueQuery()) : kAoNone;
    if (playing != kAoNone) {
        // Paused right after the base class has started it, because from now on UpdateActive sets
        // the time from the followed object.
        gpAPIAnimation->AnimCuePause(kGameObjHandle_Self, nullptr, mTree.GetCueQuery(), true);
        mfStartTime = mTree.GetTime(kAoCue);  // the transition's time while in transition (status 3)
        mfTimeRange = mTree.GetDuration(kAoCue) - mfStartTime;
    }
    // Forgetting the last time makes the next update set the cue even if the followed object has
    // not moved.
    mfLastApplied = kNoTime;
}

void SplineAnimatedObject::UpdateActive(float dt) {
    AnimatedObject::UpdateActive(dt);
    if (gpAPIAnimation == nullptr || gpAPIBSpline == nullptr || gpAPIGameObj == nullptr) return;
    if (gpAPIAnimation->AnimCueGetPlaying(kGameObjHandle_Self, nullptr, mTree.GetCueQuery()) == kAoNone) return;
    if (mhFollowed == kInvalidGameObjHandle || mhFollowSpline == kInvalidGameObjHandle) return;
    BUVector3 followed(0, 0, 0), nearest(0, 0, 0), direction(0, 0, 0);
    gpAPIGameObj->GetPos(mhFollowed, nullptr, nullptr, nullptr, nullptr, &followed);
    const float t = gpAPIBSpline->GetNearestPoint(mhFollowSpline, nullptr, 7u, followed, &nearest, &direction);
    // Maps the place on the spline to animation time: with a start of 1 and a range of 4, t at 0.5
    // gives 3.
    const float time = mfStartTime + t * mfTimeRange;
    if (time == mfLastApplied) return;
    gpAPIAnimation->AnimCueSetTime(kGameObjHandle_Self, nullptr, mTree.GetCueQuery(), time);
    mfLastApplied = time;
}
