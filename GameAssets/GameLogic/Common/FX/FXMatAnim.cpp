// Material animation objects: the environment material's in-loop-out player, the world
// material animations with their skeletal cue, and the material swapper.
#include "GameAssets/GameLogic/Common/FX/FXMatAnim.h"

#include <cstring>
#include <new>

#include "Engine/Animation/Utils/ANAnimParams.h"
#include "Engine/GameLogic/BaseObjectState.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIEnvironment.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/Util/TriggerUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

// Plays, stops and swaps materials through the engine API, working from CRCs and lists in a loaded
// parameter block. The CRCs become handles kept in the object, with kMatNone standing for whatever
// was not found, so later calls test the handle and skip. Messages and trigger actions end in the
// same start, stop, apply and undo methods. The first class is a state machine: entering a state
// plays its animation, and the end message or the loop clock asks for the next one. The second
// works on a flat table of animations, and the third ties apply and undo to entering and leaving
// one active state.
constexpr uint32_t kMatNone = 0xFFFFFFFFu;
const char* const kMatAnimStateNames[] = {"In", "Loop", "Out", "idle"};

// Sends the trigger-action list at `offset` of a parameter block (bounded by the block).
void MatSendActions(const void* blockData, uint32_t offset) {
    const camparams::Reader block(blockData);
    // The sum is made in 64 bits because a 32-bit one could wrap: offset 0xFFFFFFFE plus 4 would
    // become 2 and pass the test.
    if (!block.Valid() || uint64_t(offset) + 4 > block.Size()) return;
    const uint8_t* begin = static_cast<const uint8_t*>(blockData);
    const auto* list = reinterpret_cast<const GLArgBlockArray<GLActionArgs>*>(begin + offset);
    // The block's start and end go along with the list, since the actions refer to data inside the
    // same block.
    if (list->GetCount() != 0) TriggerUtil::SendActions(*list, nullptr, begin, begin + block.Size());
}

// A list's element count, bounded: only elements that lie whole inside the block count.
uint32_t MatListCount(const camparams::Reader& block, uint32_t offset, uint32_t bytes, uint32_t max) {
    // Stays 0 when the list header cannot be read, which callers treat as an empty list.
    uint32_t count = 0;
    block.ArrayElement(offset, 0, bytes, &count);
    // The cap comes first, so a wild count cannot make the trimming loop run long. A header saying
    // 5 where three elements fit loses elements 4 and 3, as ArrayElement answers 0 for them, and 3
    // is returned.
    count = count < max ? count : max;
    while (count > 0 && block.ArrayElement(offset, count - 1, bytes, nullptr) == 0) --count;
    return count;
}

AnimCueGetParams MatCue(uint32_t id) {
    AnimCueGetParams cue;
    cue.uiId = id;
    return cue;
}

}  // namespace

// ---- EnvironmentMatAnim ----------------------------------------------------------------------

EnvironmentMatAnim::EnvironmentMatAnim(void* paramData)
    : BaseLogic(4, paramData),
      mpBlock(paramData),
      mhEnvironment(kMatNone),
      muiMaterial(kMatNone),
      mhIn(kMatNone),
      mhLoop(kMatNone),
      mhOut(kMatNone),
      mucStopRequested(0),
      mfLoopDuration(0.0f),
      mfLoopTime(0.0f),
      muiState(kState_Idle) {
    // In and Out have no update function: their end is reported by kMsg_AnimEnded. Loop has one
    // because it measures its own cycles.
    SetStateFn(kState_In, nullptr, StateFn(&EnvironmentMatAnim::EnterIn), StateFn(&EnvironmentMatAnim::ExitIn));
    SetStateFn(kState_Loop, UpdateFn(&EnvironmentMatAnim::UpdateLoop), StateFn(&EnvironmentMatAnim::EnterLoop),
               StateFn(&EnvironmentMatAnim::ExitLoop));
    SetStateFn(kState_Out, nullptr, StateFn(&EnvironmentMatAnim::EnterOut), StateFn(&EnvironmentMatAnim::ExitOut));
    SetStateFn(kState_Idle, nullptr, StateFn(&EnvironmentMatAnim::EnterIdle), nullptr);
}

void EnvironmentMatAnim::Init() {
    BaseLogic::Init();
    // muiState is set by hand next to SetNextState so that code asking for the state before the
    // change happens already sees the new one.
    muiState = kState_Idle;
    SetNextState(kState_Idle);
}

// Resolves from the outside in: the environment, then the material within it, then the three
// animations of that material. Without the environment API the handles stay kMatNone and Start has
// nothing to choose.
void EnvironmentMatAnim::PostInit() {
    BaseLogic::PostInit();
    if (gpAPIEnvironment == nullptr) return;
    const camparams::Reader block(mpBlock);
    const uint32_t env = block.U32(kOffEnvironment, kMatNone);
    if (env != kMatNone) mhEnvironment = gpAPIEnvironment->FindEnvironmentFromCRC(env);
    const int32_t material = gpAPIEnvironment->FindMaterialIndexFromCRC(mhEnvironment, block.U32(kOffMaterial, kMatNone));
    // The lookup answers a negative index when the material is missing; it is stored as kMatNone
    // to keep the field unsigned.
    muiMaterial = material < 0 ? kMatNone : uint32_t(material);
    // The order of this array must match the block: offsets 20, 24 and 28 hold the in, loop and
    // out CRCs.
    MaterialAnimHandle* const handles[] = {&mhIn, &mhLoop, &mhOut};
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t crc = block.U32(kOffIn + 4 * i, kMatNone);
        if (crc != kMatNone) *handles[i] = gpAPIEnvironment->FindMaterialAnimHandleFromCRC(mhEnvironment, muiMaterial, crc);
    }
}

// Every state request in this class except the one in Init goes through here, so muiState and the
// requested state stay equal. HandleNext and UpdateLoop depend on that.
void EnvironmentMatAnim::GoTo(uint32_t state) {
    muiState = state;
    SetNextState(state);
}

// Index 0 to 5 picks in enter, in leave, loop enter, loop leave, out enter, out leave. Index 3,
// for example, reads the list at 32 + 12 = 44.
void EnvironmentMatAnim::SendList(uint32_t index) { MatSendActions(mpBlock, kOffInEnter + 4 * index); }

void EnvironmentMatAnim::Play(MaterialAnimHandle anim, uint32_t flags) {
    if (gpAPIEnvironment != nullptr) gpAPIEnvironment->MaterialAnimPlay(mhEnvironment, muiMaterial, anim, flags, kGameObjHandle_Self, nullptr);
}

// Begins at the first animation that exists, so a block with just a loop and an out starts in
// Loop. With none of the three the state is left as it is. The stop flag is cleared first, or a
// stop from an earlier run would cut the new one short.
void EnvironmentMatAnim::Start() {
    mucStopRequested = 0;
    if (mhIn != kMatNone) {
        GoTo(kState_In);
    } else if (mhLoop != kMatNone) {
        GoTo(kState_Loop);
    } else if (mhOut != kMatNone) {
        GoTo(kState_Out);
    }
}

// Chooses the follower of the state last asked for. In leads to Loop unless a stop is pending, in
// which case the loop is skipped for Out. Loop leads to Out, and Out leads to Idle. A missing Out
// animation also leads to Idle.
void EnvironmentMatAnim::HandleNext() {
    if (muiState == kState_In && mucStopRequested == 0 && mhLoop != kMatNone) {
        GoTo(kState_Loop);
    } else if (muiState != kState_Out && mhOut != kMatNone) {
        GoTo(kState_Out);
    } else {
        GoTo(kState_Idle);
    }
}

void EnvironmentMatAnim::EnterIn(uint32_t) {
    muiState = kState_In;
    VK_LOG("fx", "F%u matanim %s In", fxlogic::Frame(), fxlogic::NameOf(kGameObjHandle_Self).sz);
    // The enter list is sent before the handle is tested, so the trigger actions go out even if
    // there is no animation to play.
    SendList(0);
    // An empty state passes on to the next one. Loop and Out do the same, so the chain ends in
    // Idle at the latest.
    if (mhIn == kMatNone) {
        GoTo(kState_Loop);
        return;
    }
    Play(mhIn, 4);
}

void EnvironmentMatAnim::ExitIn(uint32_t) { SendList(1); }

void EnvironmentMatAnim::EnterLoop(uint32_t) {
    muiState = kState_Loop;
    VK_LOG("fx", "F%u matanim %s Loop", fxlogic::Frame(), fxlogic::NameOf(kGameObjHandle_Self).sz);
    SendList(2);
    if (mhLoop == kMatNone) {
        GoTo(kState_Out);
        return;
    }
    // Played with flags 5, where In and Out use 4: bit 0 is set for the loop alone.
    Play(mhLoop, 5);
    // The duration call names the material but no animation, so it has to follow Play. Without the
    // API the duration is 0, which switches UpdateLoop off.
    mfLoopDuration = gpAPIEnvironment != nullptr ? gpAPIEnvironment->MaterialAnimGetDuration(mhEnvironment, muiMaterial) : 0.0f;
    mfLoopTime = 0.0f;
}

void EnvironmentMatAnim::UpdateLoop(float dt) {
    // A duration of 0 must not reach the loop below, because subtracting 0 would never end it. The
    // state test ignores updates that still arrive after another state was asked for.
    if (muiState != kState_Loop || !(mfLoopDuration > 0.0f)) return;
    mfLoopTime += dt;
    // Handles a long frame: with a duration of 2, a time of 1.5 and a dt of 5, the 6.5 falls to
    // 4.5, 2.5 and 0.5. The rest is kept, so the cycle ends do not drift.
    while (mfLoopTime >= mfLoopDuration) {
        mfLoopTime -= mfLoopDuration;
        if (mucStopRequested != 0) {
            // The loop is stopped here because the next state may be Idle, and EnterIdle stops
            // nothing itself.
            if (gpAPIEnvironment != nullptr) gpAPIEnvironment->MaterialAnimStop(mhEnvironment, muiMaterial);
            HandleNext();
            return;
        }
    }
}

// Clearing the duration keeps UpdateLoop quiet until EnterLoop has measured again.
void EnvironmentMatAnim::ExitLoop(uint32_t) {
    mfLoopDuration = 0.0f;
    mfLoopTime = 0.0f;
    SendList(3);
}

void EnvironmentMatAnim::EnterOut(uint32_t) {
    muiState = kState_Out;
    VK_LOG("fx", "F%u matanim %s Out", fxlogic::Frame(), fxlogic::NameOf(kGameObjHandle_Self).sz);
    SendList(4);
    if (mhOut == kMatNone) {
        GoTo(kState_Idle);
        return;
    }
    Play(mhOut, 4);
}

void EnvironmentMatAnim::ExitOut(uint32_t) { SendList(5); }

void EnvironmentMatAnim::EnterIdle(uint32_t from) {
    muiState = kState_Idle;
    // The idle state taken at Init is not an event of the animation.
    if (from != kBaseObjectNoState) VK_LOG("fx", "F%u matanim %s idle", fxlogic::Frame(), fxlogic::NameOf(kGameObjHandle_Self).sz);
}

// Stop only sets a flag. During In the animation plays to its end and HandleNext then skips the
// loop; during Loop the flag is looked at when a cycle completes.
int32_t EnvironmentMatAnim::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case kMsg_Start:
            Start();
            return 1;
        case kMsg_Stop:
            RequestStop();
            return 1;
        case kMsg_AnimEnded:
            HandleNext();
            return 1;
        default:
            return BaseLogic::HandleMessage(message, data);
    }
}

int32_t EnvironmentMatAnim::HandleAction(DoActionData* data) {
    switch (fxlogic::ActionOf(data)) {
        case kAction_Start:
            Start();
            return 1;
        case kAction_Stop:
            RequestStop();
            return 1;
        default:
            return BaseLogic::HandleAction(data);
    }
}

// ---- FXMatAnimWorld --------------------------------------------------------------------------

FXMatAnimWorld::FXMatAnimWorld(void* paramData)
    : BaseLogic(1, paramData), mpBlock(paramData), mhAnimation(kMatNone), muiCount(0), muiWasActive(0) {
    const camparams::Reader block(mpBlock);
    const uint32_t count = MatListCount(block, kOffEntries, kEntryBytes, kMaxEntries);
    if (count > 0) {
        mpEntries.reset(new (std::nothrow) Entry[count]);
        // If the allocation fails the count is 0, and the loops over the table do nothing.
        muiCount = mpEntries != nullptr ? count : 0;
    }
    // new leaves the entries unset, so they are filled with kMatNone. A start or stop that comes
    // before PostInit then finds nothing to act on.
    for (uint32_t i = 0; i < muiCount; ++i) mpEntries[i] = Entry{kMatNone, kMatNone, kMatNone};
}

void FXMatAnimWorld::Init() {
    BaseLogic::Init();
    if (gpAPILogic != nullptr) gpAPILogic->SetLogicMultithreadable(kGameObjHandle_Self, nullptr, true);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, 0x42000u);
}

void FXMatAnimWorld::PostInit() {
    BaseLogic::PostInit();
    if (gpAPIResource == nullptr || gpAPIEnvironment == nullptr || gpAPIGameObj == nullptr) return;
    if (gpAPIAnimation != nullptr) {
        // Sets up the object's animation tree ahead of the AnimStop at the end of this method,
        // which already addresses a cue on it.
        gpAPIAnimation->TreeInitializeFromResourceID(kGameObjHandle_Self, nullptr, gpAPIResource->FindResourceFromCRC(kTreeType, kTreeCRC));
    }
    const camparams::Reader block(mpBlock);
    for (uint32_t i = 0; i < muiCount; ++i) {
        const uint32_t at = block.ArrayElement(kOffEntries, i, kEntryBytes, nullptr);
        Entry& e = mpEntries[i];
        e = Entry{kMatNone, kMatNone, kMatNone};
        // An offset of 0 means the element does not lie in the block; its entry stays blank.
        if (at == 0) continue;
        const uint32_t env = block.U32(at + 28, kMatNone);
        e.hEnvironment = env != kMatNone ? gpAPIEnvironment->FindEnvironmentFromCRC(env) : kMatNone;
        const int32_t material = gpAPIEnvironment->FindMaterialIndexFromCRC(e.hEnvironment, block.U32(at + 12, kMatNone));
        e.uiMaterial = material < 0 ? kMatNone : uint32_t(material);
        const uint32_t anim = block.U32(at + 16, kMatNone);
        // An entry can end up with a material but no animation. AnimStart skips such an entry,
        // while AnimStop still stops its material.
        if (anim != kMatNone && e.uiMaterial != kMatNone) {
            e.hAnim = gpAPIEnvironment->FindMaterialAnimHandleFromCRC(e.hEnvironment, e.uiMaterial, anim);
        }
    }
    const uint32_t skeletal = block.U32(kOffAnimation, kMatNone);
    mhAnimation = skeletal != kMatNone ? gpAPIResource->FindResourceFromCRC(kAnimationType, skeletal) : kMatNone;
    // Remembers whether the object began active; kMsg_LevelRespawned and kMsg_Restart return the
    // animations to this.
    muiWasActive = gpAPIGameObj->IsActive(kGameObjHandle_Self, nullptr) ? 1 : 0;
    // An object that begins inactive has its animations stopped at once. One that begins active
    // gets no start from here.
    if (muiWasActive == 0) AnimStop();
}

void FXMatAnimWorld::AnimStart() {
    if (gpAPIEnvironment != nullptr) {
        for (uint32_t i = 0; i < muiCount; ++i) {
            const Entry& e = mpEntries[i];
            if (e.hAnim != kMatNone) gpAPIEnvironment->MaterialAnimPlay(e.hEnvironment, e.uiMaterial, e.hAnim, 1, kGameObjHandle_Self, nullptr);
        }
    }
    // The skeletal cue is optional and independent of the material entries: either can play
    // without the other.
    if (mhAnimation != kMatNone && gpAPIAnimation != nullptr) {
        AnimCuePlayParams play;
        play.uiFlags = 1;
        play.hCueRes = mhAnimation;
        play.fFactor = 1.0f;
        play.fSpeed = 1.0f;
        play.uiTransKind = 3;
        play.uiTransFlags = 5;
        gpAPIAnimation->AnimCuePlay(kGameObjHandle_Self, nullptr, MatCue(kCueCRC), &play);
    }
}

void FXMatAnimWorld::AnimStop() {
    if (gpAPIEnvironment != nullptr) {
        for (uint32_t i = 0; i < muiCount; ++i) {
            const Entry& e = mpEntries[i];
            if (e.uiMaterial != kMatNone) gpAPIEnvironment->MaterialAnimStop(e.hEnvironment, e.uiMaterial);
        }
    }
    if (gpAPIAnimation != nullptr) gpAPIAnimation->AnimCueStop(kGameObjHandle_Self, nullptr, MatCue(kCueCRC));
}

int32_t FXMatAnimWorld::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case kMsg_Activate:
        case kMsg_FXStart:
            if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
            AnimStart();
            return 1;
        case kMsg_Deactivate:
            if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
            AnimStop();
            return 1;
        case kMsg_LevelRespawned:
        case kMsg_Restart:
            // Goes by the activity found in PostInit, not by the present one. An object that began
            // inactive and was started later has its animations stopped here.
            if (muiWasActive != 0) {
                AnimStart();
            } else {
                AnimStop();
            }
            return 1;
        default:
            return BaseLogic::HandleMessage(message, data);
    }
}

int32_t FXMatAnimWorld::HandleAction(DoActionData* data) {
    switch (fxlogic::ActionOf(data)) {
        case kAction_Start:
            // Passes through HandleMessage so that an action also changes the object's active
            // flag, just as the message does.
            return HandleMessage(kMsg_Activate, nullptr);
        case kAction_Stop:
            return HandleMessage(kMsg_Deactivate, nullptr);
        default:
            return BaseLogic::HandleAction(data);
    }
}

// ---- FXMatSwapper ----------------------------------------------------------------------------

FXMatSwapper::FXMatSwapper(void* paramData) : BaseLogic(1, paramData), mpBlock(paramData), muiCount(0), mucFlags(0) {
    // State 0 is the only one. Entering it applies the entries and leaving it undoes them, so
    // activation is just a state request.
    SetStateFn(0, nullptr, StateFn(&FXMatSwapper::EnterActive), StateFn(&FXMatSwapper::ExitActive));
    if (gpAPIGameObj == nullptr) return;
    gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, 0x8000u);
    if (gpAPIGameObj->IsActive(kGameObjHandle_Self, nullptr)) {
        // Kept for Reset, which sends the object back to no state unless this flag is set.
        mucFlags |= kFlag_ActiveAtConstruction;
        SetNextState(0);
    } else {
        SetNextState(kBaseObjectNoState);
    }
}

void FXMatSwapper::Init() {
    BaseLogic::Init();
    ConstructArgs();
}

// Sizes the handle table to the block's list and blanks it. It also clears the applied mark, so
// whatever was applied must be undone before: afterwards the handles needed for that are gone.
void FXMatSwapper::ConstructArgs() {
    const camparams::Reader block(mpBlock);
    const uint32_t count = MatListCount(block, kOffEntries, kEntryBytes, kMaxEntries);
    if (count != muiCount || mpObjects == nullptr) {
        mpObjects.reset(count > 0 ? new (std::nothrow) GameObjHandle[count] : nullptr);
        muiCount = mpObjects != nullptr ? count : 0;
    }
    for (uint32_t i = 0; i < muiCount; ++i) mpObjects[i] = kInvalidGameObjHandle;
    mucFlags &= uint8_t(~kFlag_Applied);
}

void FXMatSwapper::Log(const char* what) const {
    VK_LOG("fx", "F%u matswap %s %s", fxlogic::Frame(), fxlogic::NameOf(kGameObjHandle_Self).sz, what);
}

void FXMatSwapper::DoMatAction() {
    // Activation, kMsg_FXStart and kAction_Do can each lead here, so a second apply without an
    // undo between them is ignored.
    if (Applied() || gpAPIGameObj == nullptr || gpAPI3dObj == nullptr) return;
    const camparams::Reader block(mpBlock);
    for (uint32_t i = 0; i < muiCount; ++i) {
        const uint32_t at = block.ArrayElement(kOffEntries, i, kEntryBytes, nullptr);
        if (at == 0) continue;
        const uint32_t name = block.U32(at + 20, kMatNone);
        const GameObjHandle object = name != kMatNone ? gpAPIGameObj->FindGameObjFromCRC(fxlogic::kAnyType, name) : kInvalidGameObjHandle;
        // Stored even when the search failed, so that the undo skips the entry instead of using a
        // handle from an earlier apply.
        mpObjects[i] = object;
        if (object == kInvalidGameObjHandle) continue;
        // The target object is activated whatever the mode is. The undo does not deactivate it
        // again.
        gpAPIGameObj->Activate(object, nullptr, 1);
        const uint32_t mode = block.U32(at + 28, kMode_Swap);
        if (mode == kMode_Swap || mode == kMode_Both) {
            const int32_t a = gpAPI3dObj->FindMaterialIndexFromCRC(object, nullptr, block.U32(at + 12, kMatNone));
            const int32_t b = gpAPI3dObj->FindMaterialIndexFromCRC(object, nullptr, block.U32(at + 16, kMatNone));
            // Both materials must exist on the object; if one is missing, the swap is left out and
            // the other steps go on.
            if (a >= 0 && b >= 0) gpAPI3dObj->MaterialSwap(object, nullptr, uint32_t(a), uint32_t(b));
        }
        if (mode == kMode_Anims || mode == kMode_Both) {
            // The animation list is nested: its header lies at byte 32 of the entry, and its
            // elements are bounded by the same block.
            const uint32_t count = MatListCount(block, at + 32, kAnimBytes, kMaxEntries);
            for (uint32_t k = 0; k < count; ++k) {
                const uint32_t an = block.ArrayElement(at + 32, k, kAnimBytes, nullptr);
                const int32_t m = gpAPI3dObj->FindMaterialIndexFromCRC(object, nullptr, block.U32(an + 12, kMatNone));
                if (m < 0) continue;
                const MaterialAnimHandle h = gpAPI3dObj->FindMaterialAnimHandleFromCRC(object, nullptr, uint32_t(m), block.U32(an + 16, kMatNone));
                if (h == kMatNone) continue;
                // Gives 5 when the word at byte 20 is set and 4 otherwise, the same two values the
                // environment player uses for its loop and its single animations.
                const uint32_t flags = 4u | (block.U32(an + 20, 0) != 0 ? 1u : 0u);
                gpAPI3dObj->MaterialAnimPlay(object, nullptr, uint32_t(m), h, flags, kGameObjHandle_Self, nullptr);
            }
        }
    }
    // Set even if no target was found, so another apply has no effect until an undo.
    mucFlags |= kFlag_Applied;
    Log("apply");
}

void FXMatSwapper::UndoMatAction() {
    if (!Applied()) return;
    const camparams::Reader block(mpBlock);
    for (uint32_t i = 0; i < muiCount && gpAPI3dObj != nullptr && gpAPIGameObj != nullptr; ++i) {
        // Uses the handles stored by the apply and does not search by name again, so the undo
        // reaches the objects that were changed.
        const GameObjHandle object = mpObjects[i];
        const uint32_t at = block.ArrayElement(kOffEntries, i, kEntryBytes, nullptr);
        if (object == kInvalidGameObjHandle || at == 0 || gpAPIGameObj->IsKilled(object, nullptr)) continue;
        const uint32_t mode = block.U32(at + 28, kMode_Swap);
        if (mode == kMode_Swap || mode == kMode_Both) {
            const int32_t a = gpAPI3dObj->FindMaterialIndexFromCRC(object, nullptr, block.U32(at + 12, kMatNone));
            // Swapping a material with itself puts its own material back in place of the one at
            // byte 16.
            if (a >= 0) gpAPI3dObj->MaterialSwap(object, nullptr, uint32_t(a), uint32_t(a));
        }
        if (mode == kMode_Anims || mode == kMode_Both) {
            const uint32_t count = MatListCount(block, at + 32, kAnimBytes, kMaxEntries);
            for (uint32_t k = 0; k < count; ++k) {
                const uint32_t an = block.ArrayElement(at + 32, k, kAnimBytes, nullptr);
                const int32_t m = gpAPI3dObj->FindMaterialIndexFromCRC(object, nullptr, block.U32(an + 12, kMatNone));
                if (m >= 0) gpAPI3dObj->MaterialAnimStop(object, nullptr, uint32_t(m));
            }
        }
    }
    mucFlags &= uint8_t(~kFlag_Applied);
    Log("undo");
}

void FXMatSwapper::EnterActive(uint32_t) { DoMatAction(); }

void FXMatSwapper::ExitActive(uint32_t) { UndoMatAction(); }

// The order matters: the undo still needs the old block for modes and CRCs and the old handles, so
// it runs before the block is replaced and the table blanked.
void FXMatSwapper::Reset(bool refetch) {
    UndoMatAction();
    // When ExitActive follows this request, its undo finds the applied mark already cleared and
    // does nothing.
    if ((mucFlags & kFlag_ActiveAtConstruction) == 0) SetNextState(kBaseObjectNoState);
    if (refetch && gpAPILogic != nullptr) mpBlock = gpAPILogic->GetLogicInitArgs(kGameObjHandle_Self, nullptr);
    ConstructArgs();
}

int32_t FXMatSwapper::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case kMsg_Activate:
            SetNextState(0);
            return 1;
        // The undo is not made here; it comes from ExitActive when the state is really left.
        // kMsg_Respawned, in contrast, undoes at once and leaves the state alone.
        case kMsg_Deactivate:
            SetNextState(kBaseObjectNoState);
            return 1;
        case kMsg_FXStart:
            DoMatAction();
            return 1;
        case kMsg_Respawned:
            UndoMatAction();
            return 1;
        case kMsg_LevelRespawned:
            Reset(false);
            return 1;
        case kMsg_BlockChanged:
            Reset(true);
            return 0;
        default:
            return BaseLogic::HandleMessage(message, data);
    }
}

int32_t FXMatSwapper::HandleAction(DoActionData* data) {
    switch (fxlogic::ActionOf(data)) {
        case kAction_Do:
            DoMatAction();
            return 1;
        case kAction_Undo:
            UndoMatAction();
            return 1;
        default:
            return BaseLogic::HandleAction(data);
    }
}

GL_LOGIC_FACTORY(EnvironmentMatAnim)
GL_LOGIC_FACTORY(FXMatAnimWorld)
GL_LOGIC_FACTORY(FXMatSwapper)
