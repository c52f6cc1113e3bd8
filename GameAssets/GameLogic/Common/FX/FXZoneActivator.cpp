// The zone activator: copies kept alive and an animation played while active.
#include "GameAssets/GameLogic/Common/FX/FXZoneActivator.h"

#include <cstdio>

#include "Engine/Animation/Utils/ANAnimParams.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

// Makes and switches copies of listed objects as the owner enters and leaves its one state, and
// plays an animation cue on a target object. ConstructArgs sizes the copy list from the parameter
// block and picks the first state; EnterActive and ExitActive both go through NotifyObjects, which
// reads each entry's mode for that direction. Entry i of the block and mCopies[i] belong together.
// Reset undoes the run by stopping the cue and killing the copies, and must come before a repeated
// ConstructArgs, which drops the handles.
constexpr uint32_t kZoneActNoState = 0xFFFF;
constexpr uint32_t kZoneActMsgBlockChanged = 18;
constexpr uint32_t kZoneActAnimationType = 23;
constexpr uint32_t kZoneActTreeType = 24;

}  // namespace

FXZoneActivator::FXZoneActivator(void* paramData)
    : BaseLogic(1, paramData), mpBlock(paramData), mhTree(kInvalidGameObjHandle), muiCount(0), mucFlags(0) {
    // All work happens on the transitions, so the state has no update function.
    SetStateFn(kState_Active, nullptr, StateFn(&FXZoneActivator::EnterActive), StateFn(&FXZoneActivator::ExitActive));
}

FXZoneActivator::~FXZoneActivator() = default;

void FXZoneActivator::PostInit() {
    BaseLogic::PostInit();
    ConstructArgs();
}

void FXZoneActivator::ConstructArgs() {
    mucFlags = 0;
    uint32_t count = 0;
    const camparams::Reader block(mpBlock);
    // The element itself is not wanted here, only the stored count: 40 would be cut to 32, and if
    // just 10 entries fit in the block the loop below walks back to 10.
    block.ArrayElement(kOffEntries, 0, kEntryBytes, &count);
    // Only entries inside the block count, at most the object's slots.
    if (count > kMaxEntries) count = kMaxEntries;
    while (count > 0 && block.ArrayElement(kOffEntries, count - 1, kEntryBytes, nullptr) == 0) --count;
    muiCount = count;
    mCopies.assign(count, kInvalidGameObjHandle);
    // An object that is already active when its block is read enters the state right away, without
    // waiting for kMsg_Activate.
    const bool active = gpAPIGameObj != nullptr && gpAPIGameObj->IsActive(kGameObjHandle_Self, nullptr);
    SetNextState(active ? kState_Active : kZoneActNoState);
}

void FXZoneActivator::EnterActive(uint32_t) {
    NotifyObjects(true);
    StartAnim();
}

void FXZoneActivator::ExitActive(uint32_t) { NotifyObjects(false); }

void FXZoneActivator::NotifyObjects(bool entering) {
    if (gpAPIGameObj == nullptr || gpAPILogic == nullptr) return;
    const camparams::Reader block(mpBlock);
    for (uint32_t i = 0; i < muiCount; ++i) {
        const uint32_t at = block.ArrayElement(kOffEntries, i, kEntryBytes, nullptr);
        if (at == 0) break;
        // A mode that cannot be read becomes 2, which matches neither branch, so the entry's copy
        // is left alone.
        const uint32_t mode = block.U32(at + (entering ? 16 : 20), 2);
        GameObjHandle& copy = mCopies[i];
        if (mode == 0) {
            const char* how = "reused";
            if (copy == kInvalidGameObjHandle || gpAPIGameObj->IsKilled(copy, nullptr)) {
                // Cleared first, so that a failed lookup leaves the entry empty rather than
                // holding a dead handle, and the next call tries again.
                copy = kInvalidGameObjHandle;
                const GameObjHandle templ = gpAPIGameObj->FindGameObjFromCRC(fxlogic::kAnyType, block.U32(at + 12, fxlogic::kNone));
                if (templ == kInvalidGameObjHandle) continue;
                copy = gpAPIGameObj->Copy(templ, nullptr, nullptr, 0);
                if (copy == kInvalidGameObjHandle) continue;
                // Parent and position are set only for a new copy; a reused one is not moved.
                gpAPIGameObj->AddChild(templ, nullptr, copy, nullptr);
                const BUVector3 up(0.0f, 1.0f, 0.0f), front(0.0f, 0.0f, 1.0f), zero(0.0f, 0.0f, 0.0f);
                gpAPIGameObj->SetPos(copy, nullptr, &up, &front, &zero);
                how = "made";
            }
            gpAPIGameObj->Activate(copy, nullptr, 1);
            gpAPILogic->SendMessage(copy, nullptr, kMsg_Activate, nullptr);
            VK_LOG("fx", "F%u zoneactivator %s copy %s", fxlogic::Frame(), fxlogic::NameOf(kGameObjHandle_Self).sz, how);
        } else if (mode == 1 && copy != kInvalidGameObjHandle && !gpAPIGameObj->IsKilled(copy, nullptr)) {
            // The copy is told to stop but is not killed, so a later mode 0 can reuse it.
            gpAPILogic->SendMessage(copy, nullptr, kMsg_Deactivate, nullptr);
        }
    }
}

void FXZoneActivator::StartAnim() {
    const camparams::Reader block(mpBlock);
    const uint32_t animation = block.U32(kOffAnimation, fxlogic::kNone);
    if (animation == fxlogic::kNone) return;
    // Once started, the cue is played again only if the replay word is set or Reset has cleared
    // the flag.
    if ((mucFlags & kFlag_AnimStarted) != 0 && block.U32(kOffReplay, 0) == 0) return;
    if (gpAPIGameObj == nullptr || gpAPIAnimation == nullptr || gpAPIResource == nullptr) return;
    GameObjHandle target = gpAPIGameObj->FindGameObjFromCRC(fxlogic::kAnyType, block.U32(kOffTarget, fxlogic::kNone));
    // The self handle is exchanged for the object's own handle before it is stored in mhTree,
    // which Reset uses later.
    if (target == kGameObjHandle_Self) target = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
    if (target == kInvalidGameObjHandle) return;
    mhTree = target;
    gpAPIAnimation->TreeInitializeFromResourceID(mhTree, nullptr, gpAPIResource->FindResourceFromCRC(kZoneActTreeType, kTreeCRC));
    AnimCueGetParams cue;
    cue.uiId = kCueCRC;
    AnimCuePlayParams play;
    play.uiFlags = block.U32(kOffAnimFlag, 0) != 0 ? 1 : 0;
    play.hCueRes = gpAPIResource->FindResourceFromCRC(kZoneActAnimationType, animation);
    play.fStartTime = 0.0f;
    play.fFactor = 1.0f;
    play.fSpeed = 1.0f;
    play.uiTransKind = 3;
    play.uiTransFlags = 5;
    gpAPIAnimation->AnimCuePlay(mhTree, nullptr, cue, &play);
    // Set last, so an early return above leaves the flag clear and the next entry into the state
    // tries again.
    mucFlags |= kFlag_AnimStarted;
}

void FXZoneActivator::Reset() {
    if ((mucFlags & kFlag_AnimStarted) != 0 && gpAPIAnimation != nullptr && mhTree != kInvalidGameObjHandle) {
        AnimCueGetParams cue;
        cue.uiId = kCueCRC;
        if (gpAPIAnimation->AnimCueGetStatus(mhTree, nullptr, cue) == 0) gpAPIAnimation->AnimCueStop(mhTree, nullptr, cue);
    }
    mucFlags &= uint8_t(~kFlag_AnimStarted);
    // The list keeps its size, so each index still matches its entry; NotifyObjects makes a new
    // copy when mode 0 next applies.
    for (GameObjHandle& copy : mCopies) {
        if (copy != kInvalidGameObjHandle && gpAPIGameObj != nullptr && !gpAPIGameObj->IsKilled(copy, nullptr)) gpAPIGameObj->Kill(copy, nullptr);
        copy = kInvalidGameObjHandle;
    }
}

int32_t FXZoneActivator::HandleAction(DoActionData* data) {
    switch (fxlogic::ActionOf(data)) {
    case kAction_ZoneActivatorStart:
        if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
        SetNextState(kState_Active);
        return 1;
    case kAction_ZoneActivatorLeave:
        // Runs the leave modes without leaving the state, so they run again when it is left later.
        NotifyObjects(false);
        return 1;
    default:
        return BaseLogic::HandleAction(data);
    }
}

int32_t FXZoneActivator::HandleMessage(uint32_t message, void* data) {
    switch (message) {
    case kZoneActMsgBlockChanged:
        Reset();
        if (gpAPILogic != nullptr) {
            void* block = gpAPILogic->GetLogicInitArgs(kGameObjHandle_Self, nullptr);
            if (block != nullptr) mpBlock = block;
        }
        ConstructArgs();
        return 0;
    case kMsg_LevelRespawned:  // kMsg_ResetObject
        Reset();
        return 1;
    case kMsg_Activate:
        SetNextState(kState_Active);
        return 1;
    case kMsg_Deactivate:
        SetNextState(kZoneActNoState);
        return 1;
    default:
        return BaseLogic::HandleMessage(message, data);
    }
}

GL_LOGIC_FACTORY(FXZoneActivator)
