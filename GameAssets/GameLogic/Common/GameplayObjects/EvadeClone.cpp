// The evade clone.
#include "GameAssets/GameLogic/Common/GameplayObjects/EvadeClone.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/Animation/TreeStruct/ANAnimCue.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/BaseGameplay/CostumeManager.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/AnimUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {
// Runs a fading double of the hero through a small state machine started by a message from its
// owner. With a valid target it waits some frames, jumps to the target, and when the animation
// ends returns to the owner, waits again and finishes; without one it fades where it stands and
// then finishes. Opacity comes from a bone's local Y or from elapsed time over duration. Finishing
// switches the object off and reports to the owner, so the start message must have stored the
// owner, animation and duration first.
constexpr uint32_t kEcNoState = 0xFFFF;
constexpr uint32_t kEcOffCostumed = 0x0C;

// The engine's "no bone" (255) and -1 both leave the clone without an opacity bone.
bool EcIsBone(uint32_t bone) { return bone != 0xFFFFFFFFu && bone != 255u; }

uint32_t EcFrameCount() { return gpAPIEngine != nullptr ? gpAPIEngine->GetFrameCount() : 0; }

// The origin is the result when the game-object API is missing.
BXVector3 EcPosOf(GameObjHandle h) {
    BUVector3 p(0.0f, 0.0f, 0.0f);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(h, nullptr, nullptr, nullptr, nullptr, &p);
    return BXVector3(p);
}
}  // namespace

// Three states share UpdateOpacity, and the waiting state calls it itself, so the fade runs in all
// four. The costume flag is read from the raw block here, before Init needs it.
EvadeClone::EvadeClone(void* paramData) : BaseLogic(kState_Count, paramData), mTree(0, kGameObjHandle_Self) {
    SetStateFn(kState_WaitingForSample, UpdateFn(&EvadeClone::UpdateWaitingForSample),
               StateFn(&EvadeClone::EnterWaitingForSample), nullptr);
    SetStateFn(kState_EvadeEnemy, UpdateFn(&EvadeClone::UpdateOpacity), StateFn(&EvadeClone::EnterEvadeEnemy), nullptr);
    SetStateFn(kState_Evade, UpdateFn(&EvadeClone::UpdateOpacity), StateFn(&EvadeClone::EnterEvade), nullptr);
    SetStateFn(kState_EvadeDone, UpdateFn(&EvadeClone::UpdateOpacity), StateFn(&EvadeClone::EnterEvadeDone), nullptr);
    uint32_t costumed = 0;
    const uint8_t* block = static_cast<const uint8_t*>(paramData);
    uint32_t size = 0;
    if (block != nullptr) std::memcpy(&size, block, 4);
    // The block's first word is its size; the flag at offset 12 is read only when the size is 16
    // or more, otherwise the clone counts as not costumed.
    if (block != nullptr && size >= kEcOffCostumed + 4) std::memcpy(&costumed, block + kEcOffCostumed, 4);
    mbCostumed = costumed != 0 ? 1 : 0;
    if (mbCostumed != 0 && gpAPIGameObj != nullptr) gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kGroupMask_Costumed);
}

void EvadeClone::Init() {
    BaseLogic::Init();
    if (mbCostumed != 0) ApplyCostumeGeometry();
}

void EvadeClone::ApplyCostumeGeometry() {
    const uint32_t geometry = CostumeManager::smhCurrentLoadedGeo[kCostumeGeo];
    // 0xFFFFFFFF means no costume geometry is loaded yet; the clone keeps what it has and the
    // start message tries again.
    if (geometry != 0xFFFFFFFFu && gpAPI3dObj != nullptr) gpAPI3dObj->SetGeometry(kGameObjHandle_Self, nullptr, geometry);
}

const char* EvadeClone::Name() {
    // Looked up at the first use and kept in the fixed buffer; longer names are cut to fit.
    if (mszName[0] == 0) {
        const GameObjHandle self = gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : 0;
        std::snprintf(mszName, sizeof mszName, "%s", camlog::Name(self).szText);
    }
    return mszName;
}

// A previous state outside the table, such as 0xFFFF before the first state, is logged as -1.
void EvadeClone::LogState(uint32_t previous, uint32_t next) {
    VK_LOG("fight", "F%u %s state %d -> %u opacity %.2f", camlog::Frame(), Name(), previous < kState_Count ? int(previous) : -1,
           next, double(mfOpacity));
}

int32_t EvadeClone::HandleMessage(uint32_t message, void* data) {
    // Without the logic API the size becomes the largest value, so the size tests pass and the
    // null tests still decide.
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : 0xFFFFFFFFu;
    switch (message) {
        case kMsg_StartEvadeClone: {
            // A record shorter than 28 bytes is refused (a sent message's size is not known).
            if (data == nullptr || size < sizeof(StartEvadeCloneData)) return 0;
            StartEvadeCloneData start;
            std::memcpy(&start, data, sizeof start);
            mhOwner = start.hHero;
            muiOpacityBone = start.uiBone;
            // Catches a clone whose geometry was not available at Init; one that already has
            // geometry is left alone.
            if (mbCostumed != 0 && gpAPI3dObj != nullptr &&
                gpAPI3dObj->GeometryGet(kGameObjHandle_Self, nullptr) == kInvalidResourceHandle) {
                ApplyCostumeGeometry();
            }
            muiAnim = start.uiAnim;
            // The default stands unless the animation reports a finite, positive length. This
            // duration is the divisor of the fade in UpdateOpacity.
            mfDuration = kDefaultDuration;
            if (muiAnim != 0xFFFFFFFFu) {
                mTree.Play(kNode_Body, muiAnim, 24, 1, 0.0f, 0.0f, 1.0f, 1.0f, 3);
                const float d = AnimUtil::GetFirstDuration(muiAnim);
                if (std::isfinite(d) && d > 0.0f) mfDuration = d;
            }
            mfElapsed = 0.0f;
            mfOpacity = 1.0f;
            if (gpAPI3dObj != nullptr) gpAPI3dObj->SetObjectOpacity(kGameObjHandle_Self, nullptr, 1.0f);
            // One non-finite coordinate is enough to drop the target and play the evade in place.
            const bool toTarget = start.ucTargetValid != 0 && std::isfinite(start.afTarget[0]) &&
                                  std::isfinite(start.afTarget[1]) && std::isfinite(start.afTarget[2]);
            const BXVector3 at = toTarget ? BXVector3(start.afTarget[0], start.afTarget[1], start.afTarget[2])
                                          : EcPosOf(kGameObjHandle_Self);
            VK_LOG("heroobj", "F%u EvadeClone %s start at %.2f %.2f %.2f", camlog::Frame(), Name(), double(at.x),
                   double(at.y), double(at.z));
            if (toTarget) {
                // The position and the follow-up state must be stored before the wait, because
                // UpdateWaitingForSample and EnterEvadeEnemy read them later.
                mvTargetPos = at;
                muiStateAfterWait = kState_EvadeEnemy;
                SetNextState(kState_WaitingForSample);
            } else {
                SetNextState(kState_Evade);
            }
            return 1;
        }
        case kMsg_AnimCueEnd:
            // No state has been entered yet, so there is nothing to end.
            if (GetCurrentState() == kEcNoState) break;
            AnimEnded();
            break;
        case kMsg_AnimEvent: {
            if (data == nullptr || size < sizeof(AnimEvent_MsgData)) break;
            AnimEvent_MsgData event;
            std::memcpy(&event, data, sizeof event);
            if (event.uiEventId != kShootEvent || mhOwner == kInvalidGameObjHandle || gpAPILogic == nullptr) break;
            EvadeCloneWebShootData shot;
            shot.hClone = gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
            // 255 means no bone. It is replaced only when the event carries a bone CRC, that is,
            // when uiData is not 0xFFFFFFFF.
            shot.uiBone = 255;
            if (event.uiData != 0xFFFFFFFFu && gpAPI3dObj != nullptr) {
                shot.uiBone = gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, event.uiData);
            }
            gpAPILogic->PostMessage(mhOwner, nullptr, kMsg_EvadeCloneWebShot, &shot, sizeof shot, kPostQueue_Auto);
            return 1;
        }
        case kMsg_Activate:
            SetNextState(kState_Evade);
            return 1;
        case kMsg_CostumeChanged: {
            // Stays at this value when the payload is null or shorter than 4 bytes.
            uint32_t universe = 0xFFFFFFFFu;
            if (data != nullptr && size >= 4) std::memcpy(&universe, data, 4);
            if (mbCostumed != 0 && universe == kCostumeUniverse && gpAPIGameObj != nullptr) {
                CostumeManager::ApplyCurrentCostume(kCostumeUniverse, gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr),
                                                    kCostumeGeo);
            }
            return 1;
        }
        default:
            break;
    }
    return BaseLogic::HandleMessage(message, data);
}

// Called by the cue's end and, for a clone without an animation, by UpdateOpacity. From EvadeEnemy
// it goes back to the owner and waits before finishing; a cue ending during a wait finishes
// directly. In EvadeDone it does nothing, so the finish is not requested twice.
void EvadeClone::AnimEnded() {
    if (GetCurrentState() == kState_EvadeEnemy) {
        ReturnToOwner();
        muiStateAfterWait = kState_EvadeDone;
        SetNextState(kState_WaitingForSample);
    } else if (GetCurrentState() != kState_EvadeDone) {
        SetNextState(kState_EvadeDone);
    }
}

// Moves the clone onto the owner, facing along the way it travelled and keeping its up axis. The
// direction has to be taken before the move, as both positions coincide afterwards.
void EvadeClone::ReturnToOwner() {
    if (gpAPIGameObj == nullptr) return;
    const BXVector3 owner = EcPosOf(mhOwner);
    BXVector3 d = owner - EcPosOf(kGameObjHandle_Self);
    const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // Owner at (3, 0, 4) and clone at the origin give length 5 and direction (0.6, 0, 0.8). A
    // length near zero, NaN or infinite would spoil the division, so +Z is used.
    d = len > 1.0e-6f && std::isfinite(len) ? d * (1.0f / len) : BXVector3(0.0f, 0.0f, 1.0f);
    BUVector3 side(1.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 1.0f), pos(0.0f, 0.0f, 0.0f);
    gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &side, &up, &at, &pos);
    gpAPIGameObj->SetPosAt(kGameObjHandle_Self, nullptr, &up, &d, &owner);
}

void EvadeClone::EnterWaitingForSample(uint32_t previous) {
    muiWaitFrame = EcFrameCount();
    LogState(previous, kState_WaitingForSample);
}

// The wait counts engine frames, not seconds: entered at frame 100, it ends in the first update at
// frame 100 + kWaitFrames or later. The fade and the elapsed time go on meanwhile.
void EvadeClone::UpdateWaitingForSample(float dt) {
    UpdateOpacity(dt);
    if (EcFrameCount() >= muiWaitFrame + kWaitFrames) SetNextState(muiStateAfterWait);
}

void EvadeClone::EnterEvadeEnemy(uint32_t previous) {
    // Only the position is passed; the three axis arguments are null.
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &mvTargetPos);
    LogState(previous, kState_EvadeEnemy);
}

void EvadeClone::EnterEvade(uint32_t previous) { LogState(previous, kState_Evade); }

void EvadeClone::EnterEvadeDone(uint32_t previous) {
    // Without a bone the opacity is forced to 0 here, and UpdateOpacity keeps that value in this
    // state. With a bone, the bone goes on deciding.
    if (!EcIsBone(muiOpacityBone)) mfOpacity = 0.0f;
    if (gpAPI3dObj != nullptr && !EcIsBone(muiOpacityBone)) gpAPI3dObj->SetObjectOpacity(kGameObjHandle_Self, nullptr, 0.0f);
    LogState(previous, kState_EvadeDone);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
    VK_LOG("heroobj", "F%u EvadeClone %s done", camlog::Frame(), Name());
    if (mhOwner != kInvalidGameObjHandle && gpAPILogic != nullptr && gpAPIGameObj != nullptr) {
        GameObjHandle self = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
        // Sent last, after the clone was faded and deactivated, with the clone's real handle so
        // the owner can tell which one finished.
        gpAPILogic->SendMessage(mhOwner, nullptr, kMsg_EvadeCloneDone, &self);
    }
}

void EvadeClone::UpdateOpacity(float dt) {
    const uint32_t state = GetCurrentState();
    // A negative or non-finite dt counts as 0, so the elapsed time never runs backwards or turns
    // NaN.
    if (state != kState_EvadeDone) mfElapsed += std::isfinite(dt) && dt > 0.0f ? dt : 0.0f;
    if (EcIsBone(muiOpacityBone)) {
        BUVector3 local(0.0f, 0.0f, 0.0f);
        if (gpAPI3dObj != nullptr) gpAPI3dObj->BoneGetLocalPos(kGameObjHandle_Self, nullptr, muiOpacityBone, nullptr, nullptr, nullptr, &local);
        // The bone's height is used as it is, without a clamp; only a non-finite value becomes 0.
        mfOpacity = std::isfinite(local.y) ? local.y : 0.0f;
    } else if (state != kState_EvadeDone) {
        // Linear fade: with a duration of 2 s, 0.5 s elapsed gives 0.75, and 2.5 s gives -0.25,
        // which is raised to 0.
        mfOpacity = mfDuration > 0.0f ? 1.0f - mfElapsed / mfDuration : 0.0f;
        if (mfOpacity < 0.0f) mfOpacity = 0.0f;
    }
    if (gpAPI3dObj != nullptr) gpAPI3dObj->SetObjectOpacity(kGameObjHandle_Self, nullptr, mfOpacity);
    // Without an animation its default length stands in for the cue's end.
    if (muiAnim == 0xFFFFFFFFu && (state == kState_EvadeEnemy || state == kState_Evade) && mfElapsed >= mfDuration) {
        // The waiting state is excluded above, so a clone whose time runs out while waiting still
        // reaches its target before this ends the evade.
        AnimEnded();
    }
}

GL_LOGIC_FACTORY(EvadeClone)
