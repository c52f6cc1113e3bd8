// The security door.
#include "GameAssets/GameLogic/BaseGameplay/Objects/Gated/SecurityDoor.h"

#include <cmath>
#include <cstring>

#include "Engine/Animation/TreeStruct/ANAnimCue.h"
#include "Engine/EngineMessages.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GetObjParams.h"
#include "Engine/GameObj/GOTimer.h"
#include "Engine/UpdateFrequencyParams.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Gated/GatedCommon.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "GameAssets/GameLogic/Main/Util/GOUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Red is given as 255 and not scaled to 1 like the other two colours.
const float SecurityDoor::skvNormalColor[3] = {15.0f / 255.0f, 121.0f / 255.0f, 169.0f / 255.0f};
const float SecurityDoor::skvLockedColor[3] = {255.0f, 0.0f, 0.0f};
const float SecurityDoor::skvWebPPColor[3] = {109.0f / 255.0f, 58.0f / 255.0f, 193.0f / 255.0f};

namespace {

// The hologram's lock materials by kind: rows of (base, lit, removed).
constexpr uint32_t kSdLightsA[3][3] = {{0x7B1249ADu, 0x44009FCBu, 0x75EE9018u},
                                       {0xDC90ED86u, 0xB33423C8u, 0x9C14CB48u},
                                       {0x93B2463Du, 0x0EA85FAEu, 0xF60087E2u}};
// The base column holds the same three values as kSdLightsA; the lit and removed columns differ.
// InitMaterials picks this table for the two Kept kinds.
constexpr uint32_t kSdLightsB[3][3] = {{0x7B1249ADu, 0xBC12D034u, 0x00A9C979u},
                                       {0xDC90ED86u, 0x1C6FF14Bu, 0xE4671C63u},
                                       {0x93B2463Du, 0x95AEA273u, 0x019A2917u}};
// Same column order as the light tables. For a timed door the removed column doubles as the run
// phase, the material whose animation counts down.
constexpr uint32_t kSdTimerRow[3] = {0xE88E8767u, 0x35D7EA29u, 0x39C9F512u};
constexpr uint32_t kSdDisplayNormal = 0x7CCE4828u, kSdDisplayRunning = 0xE2F9AEFCu;
constexpr uint32_t kSdRunPhaseAnim = 0x8957426Cu;
// UpdatePauseTimedDoor lets the countdown run while at least one of these two bits is set in the
// top input mask: 0x100 or 0x080 is enough, 0 pauses it.
constexpr uint32_t kSdInputBits = 0x180u;

BXVector3 SdVec(const BUVector3& v) { return BXVector3(v.x, v.y, v.z); }

}  // namespace

// Close, Open and Lock have no update function, so nothing polls them: they end through
// AnimationEnded or a SetNextState in their own enter function. A request made during one of them
// waits until a state whose update calls CheckForceState.
SecurityDoor::SecurityDoor(void* paramData) : BaseLogic(kStateCount, paramData), mAnim(0, kGameObjHandle_Self) {
    SetStateFn(kState_Inactive, UpdateFn(&SecurityDoor::UpdateInactive), StateFn(&SecurityDoor::EnterInactive), nullptr);
    SetStateFn(kState_Close, nullptr, StateFn(&SecurityDoor::EnterClose), nullptr);
    SetStateFn(kState_Closed, UpdateFn(&SecurityDoor::UpdateClosed), StateFn(&SecurityDoor::EnterClosed), nullptr);
    SetStateFn(kState_Open, nullptr, StateFn(&SecurityDoor::EnterOpen), nullptr);
    SetStateFn(kState_Opened, UpdateFn(&SecurityDoor::UpdateOpened), StateFn(&SecurityDoor::EnterOpened), nullptr);
    SetStateFn(kState_Lock, nullptr, StateFn(&SecurityDoor::EnterLock), nullptr);
    SetStateFn(kState_Locked, UpdateFn(&SecurityDoor::UpdateLocked), StateFn(&SecurityDoor::EnterLocked), nullptr);
    SetStateFn(kState_UnLock, UpdateFn(&SecurityDoor::UpdateUnLock), StateFn(&SecurityDoor::EnterUnlock), nullptr);
    // -1 marks a material that was not found. The swap functions test for a negative index before
    // the cast to uint32_t, which would otherwise turn -1 into a huge index.
    for (auto& row : maiMaterials) for (int32_t& m : row) m = -1;
    for (auto& row : maiLinkedMaterials) for (int32_t& m : row) m = -1;
    for (auto& row : maiHologram) for (int32_t& m : row) m = -1;
    if (gpAPIGameObj != nullptr) mhSelf = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
    trigger::AddGroups(0x8C004u);
}

SecurityDoor::~SecurityDoor() { gated::ReleasePhysics(mbWallCrawl); }

// Reads the kind from the parameter block on each call and treats a number above kKind_Locked as
// kKind_Open. This relies on kKind_Locked staying the highest kind; a kind added after it would
// behave as a plain open door until this check is changed.
uint32_t SecurityDoor::Kind() const {
    const uint32_t kind = trigger::Block(GetParamData()).U32(kOffKind, kKind_Open);
    return kind <= kKind_Locked ? kind : uint32_t(kKind_Open);
}

// gated::kNone is the fallback for a word that cannot be read, and PostInit compares with it to
// tell that no puzzle or linked object is configured.
uint32_t SecurityDoor::SettingsWord(uint32_t offset) const { return trigger::Block(mpSettings).U32(offset, gated::kNone); }

// Looks up what the door itself needs: settings, animations, the unlock timer and the key bone.
// Copies of other objects wait for PostInit. When the settings are absent the door kills itself
// and returns early, and mpSettings stays null; PostInit, Reset, HandleAction and HandleMessage
// test that pointer and do no door work without it.
void SecurityDoor::Init() {
    BaseLogic::Init();
    const trigger::Block block(GetParamData());
    // Direction modes 0 and 1 are the one-way modes and use one material row; mode 2, also the
    // default, uses both rows. SetMaterials loops over this count.
    muiRowCount = block.U32(kOffDirectionMode, 2) < 2 ? 1 : 2;
    muiKeyCount = 0;
    muiLockCount = 0;
    gated::PhysicsSetUp physics;
    physics.fFrequency0 = 25.0f;
    physics.fFrequency1 = 10.0f;
    gated::SetUpPhysics(physics);
    mbWallCrawl = gpAPIGameObj != nullptr && gpAPIGameObj->HasPhysic(kGameObjHandle_Self, nullptr);
    mpSettings = gated::GeometrySettings(kGameObjHandle_Self, kSettingsCRC);
    if (mpSettings == nullptr) {
        VK_LOG("doors", "F%u %s no security door settings: removed", gated::Frame(), gated::SelfName().sz);
        if (gpAPIGameObj != nullptr) gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
        return;
    }
    if (gpAPIAnimation != nullptr) {
        gpAPIAnimation->TreeInitializeFromResourceID(kGameObjHandle_Self, nullptr,
                                                     gated::FindResource(gated::kTreeType, gated::kBlendTreeCRC));
    }
    mhClosingAnim = gated::FindResource(gated::kAnimType, SettingsWord(kSetClosingAnim));
    mhOpeningAnim = gated::FindResource(gated::kAnimType, SettingsWord(kSetOpeningAnim));
    // Only puzzle doors look up these two animations. EnterLock and EnterUnlock test the handles
    // and take their path without animation when there is none.
    if (Kind() == kKind_Puzzle) {
        mhLockingAnim = gated::FindResource(gated::kAnimType, SettingsWord(kSetLockingAnim));
        mhUnlockingAnim = gated::FindResource(gated::kAnimType, SettingsWord(kSetUnlockingAnim));
    }
    if (gpAPIGameObj != nullptr) {
        // An id of 0 means there is no timer, and each later use checks for it. HandleRemoveLock
        // starts the timer after the last lock, and the timer message then moves the door to
        // UnLock.
        muiTimer = gpAPIGameObj->TimerCreate(kGameObjHandle_Self, nullptr, 0);
        if (muiTimer != 0) gpAPIGameObj->TimerSetInterval(muiTimer, kUnlockDelay);
    }
    // Must be set before PostInit, whose closing call to Reset returns at once without this flag
    // and would leave the door without a first state.
    mucFlags |= kFlag_ResetAllowed;
    mucFlags &= uint8_t(~kFlag_TimerRunning);
    // This bone is both the place where the linked object is attached and the answer to
    // kMsg_GetDoorKeyBone. It is 255 when there is no 3D interface.
    muiKeyBone = gpAPI3dObj != nullptr ? gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, SettingsWord(kSetKeyBone))
                                       : 255u;
}

// Builds the attached objects and starts the state machine. The order matters: the copies must
// exist before InitMaterials searches them for materials, and Reset comes last because it already
// swaps materials, changes collisions and enters a state.
void SecurityDoor::PostInit() {
    BaseLogic::PostInit();
    if (mpSettings == nullptr || gpAPIGameObj == nullptr) return;
    const trigger::Block block(GetParamData());
    const uint32_t kind = Kind();
    if (kind == kKind_Puzzle) {
        // The puzzle named in the door's own parameters wins; the one in the shared settings is
        // used only when the parameters name none.
        uint32_t puzzle = block.U32(kOffPuzzle, gated::kNone);
        if (puzzle == gated::kNone) puzzle = SettingsWord(kSetDefaultPuzzle);
        const GameObjHandle source = gated::FindObject(gated::kType3dObj, puzzle);
        if (source != kInvalidGameObjHandle) mhLinked = gpAPIGameObj->Copy(source, nullptr, nullptr, 0);
        if (mhLinked != kInvalidGameObjHandle && gpAPILogic != nullptr) {
            GameObjHandle self = mhSelf;
            // The puzzle copy is told that this door receives its success. The door reacts to
            // kMsg_WebPPSucceeded by going to UnLock.
            gpAPILogic->SendMessage(mhLinked, nullptr, kMsg_WebPPSetSuccessReceiver, &self);
            uint8_t one = 1;
            gpAPILogic->SendMessage(mhLinked, nullptr, kMsg_WebPPSetActiveOnReset, &one);
        }
    } else if (SettingsWord(kSetLinkedObject) != gated::kNone) {
        const GameObjHandle source = gated::FindObject(gated::kTypeAny, SettingsWord(kSetLinkedObject));
        if (source != kInvalidGameObjHandle) mhLinked = gpAPIGameObj->Copy(source, nullptr, nullptr, 0);
    }
    InitHologram();
    if (mhLinked != kInvalidGameObjHandle && gpAPI3dObj != nullptr) {
        gpAPI3dObj->AddChild(kGameObjHandle_Self, nullptr, mhLinked, nullptr, muiKeyBone);
        const BUVector3 up(0.0f, 1.0f, 0.0f), front(0.0f, 0.0f, 1.0f), zero(0.0f, 0.0f, 0.0f);
        gpAPIGameObj->SetPos(mhLinked, nullptr, &up, &front, &zero);
    }
    if (gpAPI3dObj != nullptr) {
        // All distances scale with the clip distance c. With c = 100 the visible steps lie at 20,
        // 50 and 100 and the hidden ones at 20, 35 and 50, with longer delays for the hidden case.
        const float c = gpAPI3dObj->GetClipDistance(kGameObjHandle_Self, nullptr);
        UpdateFrequencyParams params;
        params.mVisible.fNearDistance = 0.2f * c, params.mVisible.fNearDelay = 0.0f;
        params.mVisible.fMiddleDistance = 0.5f * c, params.mVisible.fMiddleDelay = 0.1f;
        params.mVisible.fFarDistance = c, params.mVisible.fFarDelay = 0.5f;
        params.mVisible.fMaxDistance = 0.0f;
        params.mHidden.fNearDistance = 0.2f * c, params.mHidden.fNearDelay = 0.25f;
        params.mHidden.fMiddleDistance = 0.35f * c, params.mHidden.fMiddleDelay = 0.5f;
        params.mHidden.fFarDistance = 0.5f * c, params.mHidden.fFarDelay = 1.0f;
        params.mHidden.fMaxDistance = 0.0f;
        if (gpAPILogic != nullptr) gpAPILogic->SetUpdateFrequency(kGameObjHandle_Self, nullptr, params);
    }
    // The copies take over the door's current active state, so a door that starts inactive does
    // not show a lone hologram or linked object.
    ActivateChilds(gpAPIGameObj->IsActive(kGameObjHandle_Self, nullptr));
    InitMaterials();
    gated::InitAutoDeactivate();
    Reset();
}

// Light kinds and the timed kind each have their own hologram in the settings. For the remaining
// kinds crc stays gated::kNone and no object is looked for by a configured name. mhHologram may
// therefore stay invalid, which the functions that swap its materials check.
void SecurityDoor::InitHologram() {
    const uint32_t kind = Kind();
    uint32_t crc = gated::kNone;
    // The range test needs the four light kinds to keep consecutive numbers. InitMaterials uses
    // the same test, so both must change together.
    if (kind >= kKind_OneLight && kind <= kKind_ThreeLightsKept) crc = SettingsWord(kSetHologram);
    if (kind == kKind_Timed) crc = SettingsWord(kSetTimerHologram);
    const GameObjHandle source = gated::FindObject(gated::kType3dObj, crc);
    if (source == kInvalidGameObjHandle || gpAPIGameObj == nullptr) return;
    mhHologram = gpAPIGameObj->Copy(source, nullptr, nullptr, 0);
    if (mhHologram == kInvalidGameObjHandle || gpAPI3dObj == nullptr) return;
    const uint32_t bone = gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, SettingsWord(kSetHologramBone));
    gpAPI3dObj->AddChild(kGameObjHandle_Self, nullptr, mhHologram, nullptr, bone);
    const BUVector3 up(0.0f, 1.0f, 0.0f), front(0.0f, 0.0f, 1.0f), zero(0.0f, 0.0f, 0.0f);
    gpAPIGameObj->SetPos(mhHologram, nullptr, &up, &front, &zero);
}

// Resolves material names to indices once, so that later state changes only swap indices. It needs
// the objects made by PostInit and InitHologram, and a name that is not found simply makes the
// matching swap do nothing.
void SecurityDoor::InitMaterials() {
    for (uint32_t c = 0; c < 3; ++c) maiMaterials[0][c] = gated::FindMaterial(kGameObjHandle_Self, SettingsWord(kSetMaterialRow0 + 4 * c));
    maiMaterials[0][3] = gated::FindMaterial(kGameObjHandle_Self, SettingsWord(kSetMaterialRow0 + 12));
    for (uint32_t c = 0; c < kMatColumns; ++c) {
        maiMaterials[1][c] = gated::FindMaterial(kGameObjHandle_Self, SettingsWord(kSetMaterialRow1 + 4 * c));
    }
    // A puzzle object is left out here: it carries no door materials, and its linked rows stay at
    // -1.
    if (mhLinked != kInvalidGameObjHandle && Kind() != kKind_Puzzle) {
        mpLinkedSettings = gated::GeometrySettings(mhLinked, kLinkedSettingsCRC);
        if (mpLinkedSettings == nullptr) {
            VK_LOG("doors", "F%u %s linked object without settings: removed", gated::Frame(), gated::SelfName().sz);
            if (gpAPIGameObj != nullptr) gpAPIGameObj->Kill(mhLinked, nullptr);
            // The handle is cleared along with the kill, because ActivateChilds, SetMaterials and
            // the message handlers use mhLinked whenever it is valid.
            mhLinked = kInvalidGameObjHandle;
        } else {
            const trigger::Block linked(mpLinkedSettings);
            for (uint32_t r = 0; r < 2; ++r) {
                for (uint32_t c = 0; c < kMatColumns; ++c) {
                    // The names start at byte 12, with 16 bytes per row and 4 per column: row 1,
                    // column 2 is read at 12 + 16 + 8 = 36.
                    maiLinkedMaterials[r][c] = gated::FindMaterial(mhLinked, linked.U32(12 + 16 * r + 4 * c, gated::kNone));
                }
            }
        }
    }
    const uint32_t kind = Kind();
    if (kind >= kKind_OneLight && kind <= kKind_ThreeLightsKept) {
        const bool setB = kind == kKind_OneLightKept || kind == kKind_ThreeLightsKept;
        // One-light kinds fill row 0 only, and the others fill rows 0 to 2. Rows left at -1 are
        // skipped by SetLockMaterials.
        const uint32_t rows = kind == kKind_OneLight || kind == kKind_OneLightKept ? 1 : 3;
        for (uint32_t r = 0; r < rows; ++r) {
            for (uint32_t c = 0; c < kLockColumns; ++c) {
                maiHologram[r][c] = gated::FindMaterial(mhHologram, setB ? kSdLightsB[r][c] : kSdLightsA[r][c]);
            }
        }
    } else if (kind == kKind_Timed) {
        for (uint32_t c = 0; c < kLockColumns; ++c) maiHologram[kTimerRow][c] = gated::FindMaterial(mhHologram, kSdTimerRow[c]);
        // Only the run phase has a material animation: it counts the time down.
        miDisplayNormal = gated::FindMaterial(mhHologram, kSdDisplayNormal);
        miDisplayRunning = gated::FindMaterial(mhHologram, kSdDisplayRunning);
        const int32_t runPhase = maiHologram[kTimerRow][kLock_Removed];
        if (runPhase >= 0 && gpAPI3dObj != nullptr) {
            // The handle is kept to start the countdown and also to recognise its end:
            // kMsg_MaterialAnimEnded compares the reported animation with it.
            mhRunPhaseAnim = gpAPI3dObj->FindMaterialAnimHandleFromCRC(mhHologram, nullptr, uint32_t(runPhase), kSdRunPhaseAnim);
        }
    }
}

void SecurityDoor::LogState(uint32_t previous, uint32_t state) const {
    VK_LOG("doors", "F%u %s state %u -> %u", gated::Frame(), gated::SelfName().sz, previous, state);
}

void SecurityDoor::SendList(uint32_t offset) const {
    const trigger::Block block(GetParamData());
    if (block.Has(offset)) block.SendList(offset);
}

// Returns the door to its starting state, both from PostInit and after a respawn. It clears the
// pending request, stops a waiting unlock timer, restores the locks and heads for Lock, or for
// Close when the kind is Open. The Instant flag makes the enter functions on that way jump to the
// end of the animation and send no action lists.
void SecurityDoor::Reset() {
    if ((mucFlags & kFlag_ResetAllowed) == 0 || mpSettings == nullptr) return;
    muiRequest = kRequest_None;
    mucFlags |= kFlag_Instant | kFlag_ShowHudTimer;
    // A timer still waiting from before the reset would move the freshly locked door to UnLock.
    if (muiTimer != 0 && gpAPIGameObj != nullptr) gpAPIGameObj->TimerStop(muiTimer);
    SetOneWayMaterial(true);
    uint32_t target = kState_Lock;
    switch (Kind()) {
        case kKind_OneLight:
        case kKind_OneLightKept:
        case kKind_ThreeLights:
        case kKind_ThreeLightsKept:
            muiKeyCount = 0;
            muiLockCount = Kind() == kKind_OneLight || Kind() == kKind_OneLightKept ? 1 : 3;
            // The key table is emptied with the count, so keys have to register again after a
            // reset.
            for (GameObjHandle& key : mahKeys) key = kInvalidGameObjHandle;
            break;
        case kKind_Puzzle:
            ActivateWebPPObjCollisions(true);
            break;
        case kKind_Timed:
            SetTimedDoorState(kLock_Base, 0.0f);
            mucFlags &= uint8_t(~kFlag_TimerRunning);
            break;
        case kKind_Locked:
            muiLockCount = 0;
            break;
        default:
            target = kState_Close;
            break;
    }
    SetNextState(target);
    // When the door is already in the target state the transition is forced, so that a reset also
    // redoes the set-up of that state.
    if (GetCurrentState() == target && gpAPILogic != nullptr) gpAPILogic->ForceStateTransition();
    // 0xFFFF means that no state was saved yet. Only the first reset fills it, which gives
    // kAction_Activate a state to enter if the door has not been deactivated by action before.
    if (muiSavedState == 0xFFFF) muiSavedState = target;
}

// Moves the door one step towards the pending request and returns true when a request was handled,
// so that the caller stops for this update. Request values are compared directly with state
// numbers and must keep matching them. The request survives the steps in between: a hold-open
// request on a locked door leads through UnLock, Closed and Open to Opened.
bool SecurityDoor::CheckForceState() {
    const uint32_t state = GetCurrentState();
    if (muiRequest == state) {
        // A reached request is dropped, except hold-open, which has to stay to keep UpdateOpened
        // from closing the door until the release action clears it.
        if (muiRequest != kRequest_HoldOpen) muiRequest = kRequest_None;
        return false;
    }
    if (muiRequest == kRequest_None) return false;
    switch (state) {
        case kState_Inactive:
            // Whatever was requested, the way out of Inactive leads through Closed; the next
            // updates there handle the rest of the request.
            SetNextState(kState_Closed);
            return true;
        case kState_Closed:
            if (muiRequest == kRequest_Inactive) SetNextState(kState_Inactive);
            if (muiRequest == kRequest_HoldOpen) SetNextState(kState_Open);
            if (muiRequest == kRequest_Lock) SetNextState(kState_Lock);
            return true;
        case kState_Opened:
            // An opened door can only close. A request to lock or disable it is met afterwards,
            // from Closed.
            SetNextState(kState_Close);
            return true;
        case kState_Locked:
            SetNextState(kState_UnLock);
            return true;
        default:
            return false;
    }
}

// Does nothing for an invalid handle, in which case no end message can be expected. Callers must
// then end the state themselves, through AnimationEnded or SetNextState.
void SecurityDoor::PlayAnim(ResourceHandle anim) {
    if (anim == kInvalidResourceHandle) return;
    mAnim.Play(gated::kAnimCue, anim, 0x10, 0, 0.0f, 0.0f, 1.0f, 1.0f, 3);
}

// Call it after PlayAnim with the same animation, since the duration is read from the cue that is
// playing. Setting the cue to its full length shows the final pose at once.
void SecurityDoor::JumpToEnd(ResourceHandle anim) {
    if (anim == kInvalidResourceHandle) {
        // Nothing to play: the animation counts as ended at once.
        AnimationEnded();
        return;
    }
    if (gpAPIAnimation == nullptr) return;
    AnimCueGetParams cue;
    cue.uiId = gated::kAnimCue;
    gpAPIAnimation->AnimCueSetTime(kGameObjHandle_Self, nullptr, cue, mAnim.GetDuration(gated::kAnimCue));
}

// Picks the follow-up from the current state rather than from the animation that ended. That is
// why EnterLock can borrow the closing animation and still arrive in Locked. It is also called
// inside enter functions, so the current state must already be the new one there. In a resting
// state a late end message has no effect.
void SecurityDoor::AnimationEnded() {
    switch (GetCurrentState()) {
        case kState_Close:
        case kState_UnLock:
            SetNextState(kState_Closed);
            break;
        case kState_Open:
            SetNextState(kState_Opened);
            break;
        case kState_Lock:
            SetNextState(kState_Locked);
            break;
        default:
            break;
    }
}

// Takes the dot product of the door's forward axis and the vector from door to object. For a door
// at the origin facing +z, an object at (3, 0, 2) gives 2 and is in front; one exactly in the door
// plane gives 0 and is not. An invalid object also counts as not in front.
bool SecurityDoor::IsObjInFront(GameObjHandle object) const {
    if (object == kInvalidGameObjHandle || gpAPIGameObj == nullptr) return false;
    BUVector3 doorAt(0.0f, 0.0f, 1.0f), doorPos(0.0f, 0.0f, 0.0f), pos(0.0f, 0.0f, 0.0f);
    gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &doorAt, &doorPos);
    gpAPIGameObj->GetPos(object, nullptr, nullptr, nullptr, nullptr, &pos);
    return (SdVec(pos) - SdVec(doorPos)) * SdVec(doorAt) > 0.0f;
}

bool SecurityDoor::HeroNear() const {
    const GameObjHandle hero = PlayerData::GetObjControlled();
    if (hero == kInvalidGameObjHandle) return false;
    return GOUtil::CheckDistanceCloserThanValue(hero, nullptr, kGameObjHandle_Self, nullptr, kOpenDistance, false);
}

// This is the stricter test, used for opening only: near, on the front side when the door is
// one-way, and not too far below when the height limit is on. UpdateOpened uses the plain distance
// instead.
bool SecurityDoor::IsHeroInOpenZone() const {
    if (!HeroNear()) return false;
    const GameObjHandle hero = PlayerData::GetObjControlled();
    const trigger::Block block(GetParamData());
    if (block.U32(kOffDirectionMode, 2) < 2 && !IsObjInFront(hero)) return false;
    if (block.Flag(kOffHeightLimit) && gpAPIGameObj != nullptr) {
        BUVector3 doorPos(0.0f, 0.0f, 0.0f), heroPos(0.0f, 0.0f, 0.0f);
        gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &doorPos);
        gpAPIGameObj->GetPos(hero, nullptr, nullptr, nullptr, nullptr, &heroPos);
        // The difference is signed, so only a hero well below the door is refused. A hero above it
        // gives a negative value and passes.
        if (doorPos.y - heroPos.y > kHeightLimit) return false;
    }
    return true;
}

// The running AI characters within the open distance of the door.
GetObjParams SecurityDoor::EnemyQuery() const {
    // Uses gpAPIGameObj without a check; both callers test it first.
    BUVector3 doorPos(0.0f, 0.0f, 0.0f);
    gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &doorPos);
    GetObjParams query;
    query.muiFlags = kEnemyQueryFlags;
    query.muiIdentifier = kEnemyGroup;
    query.mvPoint = doorPos;
    query.mfRadius = kOpenDistance;
    return query;
}

// Enemies count only when the parameter block allows it. In a one-way mode the search goes on past
// enemies behind the door until it finds one in front.
bool SecurityDoor::IsAnyEnemyInOpenZone() const {
    const trigger::Block block(GetParamData());
    if (!block.Flag(kOffEnemiesOpen) || gpAPIGameObj == nullptr) return false;
    // The same query object has to be passed to the First call and to the Next calls, because they
    // continue one search.
    GetObjParams query = EnemyQuery();
    const bool oneWay = block.U32(kOffDirectionMode, 2) < 2;
    for (GameObjHandle enemy = gpAPIGameObj->GetGameObj(kGameObjHandle_First, &query); enemy != kInvalidGameObjHandle;
         enemy = gpAPIGameObj->GetGameObj(kGameObjHandle_Next, &query)) {
        if (!oneWay || IsObjInFront(enemy)) return true;
    }
    return false;
}

// True when no enemy is within the open distance, on either side. It is also true when enemies do
// not operate this door, so that they cannot keep it from closing.
bool SecurityDoor::IsEveryEnemyInCloseZone() const {
    const trigger::Block block(GetParamData());
    if (!block.Flag(kOffEnemiesOpen) || gpAPIGameObj == nullptr) return true;
    GetObjParams query = EnemyQuery();
    return gpAPIGameObj->GetGameObj(kGameObjHandle_First, &query) == kInvalidGameObjHandle;
}

// The first index names the slot to change and the second the material to show there, so column
// kLock_Base puts the original back. Rows or columns out of range and missing materials are
// ignored.
void SecurityDoor::SetLockMaterials(uint32_t row, uint32_t column) {
    if (row >= kLockRows || column >= kLockColumns || gpAPI3dObj == nullptr || mhHologram == kInvalidGameObjHandle) return;
    const int32_t base = maiHologram[row][kLock_Base];
    const int32_t entry = maiHologram[row][column];
    if (entry < 0 || base < 0) return;
    gpAPI3dObj->MaterialSwap(mhHologram, nullptr, uint32_t(base), uint32_t(entry));
}

// Gives the door and its linked object the same look. Each row is checked on its own, so one
// missing material does not stop the others.
void SecurityDoor::SetMaterials(uint32_t column) {
    if (column >= kMatColumns || gpAPI3dObj == nullptr) return;
    for (uint32_t r = 0; r < muiRowCount; ++r) {
        if (maiMaterials[r][kMat_Base] >= 0 && maiMaterials[r][column] >= 0) {
            gpAPI3dObj->MaterialSwap(kGameObjHandle_Self, nullptr, uint32_t(maiMaterials[r][kMat_Base]),
                                     uint32_t(maiMaterials[r][column]));
        }
        if (mhLinked != kInvalidGameObjHandle && maiLinkedMaterials[r][kMat_Base] >= 0 && maiLinkedMaterials[r][column] >= 0) {
            gpAPI3dObj->MaterialSwap(mhLinked, nullptr, uint32_t(maiLinkedMaterials[r][kMat_Base]),
                                     uint32_t(maiLinkedMaterials[r][column]));
        }
    }
}

void SecurityDoor::SetHalo(const float (&colour)[3]) {
    if (gpAPI3dObj == nullptr) return;
    HaloParams halo;
    halo.fValue = 1.0f;
    // The present values are read first so that only the colour changes and the other halo values
    // are written back as they were.
    gpAPI3dObj->HaloParamsGet(kGameObjHandle_Self, nullptr, halo);
    std::memcpy(halo.afColour, colour, sizeof halo.afColour);
    gpAPI3dObj->HaloParamsSet(kGameObjHandle_Self, nullptr, halo);
}

void SecurityDoor::ActivateCollisions(bool on) { gated::SetSolid(kGameObjHandle_Self, on); }

void SecurityDoor::ActivateWebPPObjCollisions(bool on) { gated::SetSolid(mhLinked, on); }

void SecurityDoor::ActivateChilds(bool on) {
    if (gpAPIGameObj == nullptr) return;
    if (mhHologram != kInvalidGameObjHandle) gpAPIGameObj->Activate(mhHologram, nullptr, on ? 1 : 0);
    if (mhLinked != kInvalidGameObjHandle) gpAPIGameObj->Activate(mhLinked, nullptr, on ? 1 : 0);
    if (on && Kind() == kKind_Puzzle && mhLinked != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        // A puzzle gets a reset each time it is switched on, so it does not continue from an
        // earlier attempt. The message is posted, not sent.
        gpAPILogic->PostMessage(mhLinked, nullptr, kMsg_Reset, nullptr, 0, kPostQueue_Auto);
    }
}

void SecurityDoor::ShowHudTimer(bool show) {
    HUDManager::ShowHUDElement(kDoorTimerElement, show);
}

// Switches the timed door's hologram between base, lit and run phase. The seconds matter only for
// kLock_Removed, which starts the countdown; the other two states stop it, hide the HUD timer and
// put the normal display back.
void SecurityDoor::SetTimedDoorState(uint32_t state, float seconds) {
    if (state >= kLockColumns || gpAPI3dObj == nullptr) return;
    const int32_t entry = maiHologram[kTimerRow][state];
    const int32_t base = maiHologram[kTimerRow][kLock_Base];
    if (entry < 0 || mhHologram == kInvalidGameObjHandle) return;
    if (base >= 0) gpAPI3dObj->MaterialSwap(mhHologram, nullptr, uint32_t(base), uint32_t(entry));
    // The animations of all three columns are stopped first, so that a repeated unlock starts the
    // countdown afresh and a lock leaves none running.
    for (uint32_t c = 0; c < kLockColumns; ++c) {
        if (maiHologram[kTimerRow][c] >= 0) gpAPI3dObj->MaterialAnimStop(mhHologram, nullptr, uint32_t(maiHologram[kTimerRow][c]));
    }
    if (state != kLock_Removed) {
        ShowHudTimer(false);
        if (miDisplayNormal >= 0) gpAPI3dObj->MaterialSwap(mhHologram, nullptr, uint32_t(miDisplayNormal), uint32_t(miDisplayNormal));
        return;
    }
    // Written as a negated comparison so that NaN is caught too: NaN > 0 is false.
    if (!(seconds > 0.0f) || !std::isfinite(seconds)) {
        // A countdown of no time would run at an infinite speed: the door stays unlocked.
        mucFlags &= uint8_t(~kFlag_TimerRunning);
        return;
    }
    if ((mucFlags & kFlag_ShowHudTimer) != 0) ShowHudTimer(true);
    if (miDisplayNormal >= 0 && miDisplayRunning >= 0) {
        gpAPI3dObj->MaterialSwap(mhHologram, nullptr, uint32_t(miDisplayNormal), uint32_t(miDisplayRunning));
    }
    const int32_t runPhase = maiHologram[kTimerRow][kLock_Removed];
    if (runPhase < 0 || mhRunPhaseAnim == 0xFFFFFFFFu) return;
    gpAPI3dObj->MaterialAnimPlay(mhHologram, nullptr, uint32_t(runPhase), mhRunPhaseAnim, 4, kGameObjHandle_Self, nullptr);
    const float duration = gpAPI3dObj->MaterialAnimGetDuration(mhHologram, nullptr, uint32_t(runPhase));
    // The speed is chosen so that the animation lasts exactly the given time: an animation of 10 s
    // with a limit of 20 s plays at 10 / 20 = 0.5. Its end is therefore also the end of the
    // countdown.
    gpAPI3dObj->MaterialAnimSetSpeedScale(mhHologram, nullptr, uint32_t(runPhase), duration / seconds);
    mbRunPhasePaused = false;
}

// Only exchanges the visible materials and leaves the animation alone. EnterOpen hides the
// countdown and EnterClosed shows it again while the time keeps running.
void SecurityDoor::ShowTimedDoorTimer(bool show) {
    if (gpAPI3dObj == nullptr || mhHologram == kInvalidGameObjHandle) return;
    const int32_t base = maiHologram[kTimerRow][kLock_Base];
    const int32_t runPhase = maiHologram[kTimerRow][kLock_Removed];
    if (miDisplayNormal >= 0 && miDisplayRunning >= 0) {
        gpAPI3dObj->MaterialSwap(mhHologram, nullptr, uint32_t(miDisplayNormal), uint32_t(show ? miDisplayRunning : miDisplayNormal));
    }
    if (base >= 0 && runPhase >= 0) {
        gpAPI3dObj->MaterialSwap(mhHologram, nullptr, uint32_t(base), uint32_t(show ? runPhase : base));
    }
}

// Halts the countdown during cinematics and while the input mask has none of the kSdInputBits; an
// empty mask stack counts as 0 and pauses as well. It acts only when the wanted state differs from
// mbRunPhasePaused, so the animation and the HUD get one message per change and not one per
// update.
void SecurityDoor::UpdatePauseTimedDoor() {
    if (Kind() != kKind_Timed || (mucFlags & kFlag_TimerRunning) == 0 || gpAPI3dObj == nullptr) return;
    const int32_t runPhase = maiHologram[kTimerRow][kLock_Removed];
    if (runPhase < 0) return;
    const auto* top = GameStateManager::smInputMask.Top();
    const uint32_t mask = top != nullptr ? top->value : 0u;
    const bool pause = GameStateManager::GetBusyFlagCount(kBusyFlag_Cinematic) != 0 || (mask & kSdInputBits) == 0;
    if (pause != mbRunPhasePaused) {
        gpAPI3dObj->MaterialAnimPause(mhHologram, nullptr, uint32_t(runPhase), pause);
        if (gpAPILogic != nullptr) {
            uint8_t paused = pause ? 1 : 0;
            HUDManager::SendMessageHUD(kDoorTimerElement, kMsg_DoorTimerPause, &paused);
        }
        mbRunPhasePaused = pause;
    }
}

void SecurityDoor::SetOneWayMaterial(bool on) {
    // The pair is reserved for a one-way display that no tuning fills: nothing to swap.
    if (trigger::Block(GetParamData()).U32(kOffDirectionMode, 2) >= 2 || gpAPI3dObj == nullptr) return;
    if (maiOneWay[0] < 0 || maiOneWay[1] < 0) return;
    gpAPI3dObj->MaterialSwap(kGameObjHandle_Self, nullptr, uint32_t(maiOneWay[0]), uint32_t(on ? maiOneWay[1] : maiOneWay[0]));
}

// Shared by the remove-lock action and by a key's insert message. It returns 0 when the door is
// not in Locked or has no lock left, and 1 when a lock was removed.
int32_t SecurityDoor::HandleRemoveLock() {
    if (GetCurrentState() != kState_Locked || muiLockCount == 0) return 0;
    --muiLockCount;
    // The count is lowered first, so it now is the row of the lock just removed. With three locks
    // the rows go out in the order 2, 1, 0, and the rows below the count stay lit.
    SetLockMaterials(muiLockCount, kLock_Removed);
    const uint32_t kind = Kind();
    if ((kind == kKind_OneLightKept || kind == kKind_ThreeLightsKept) && muiKeyCount > 0) --muiKeyCount;
    VK_LOG("doors", "F%u %s lock removed left %u", gated::Frame(), gated::SelfName().sz, muiLockCount);
    if (muiLockCount > 0) {
        const ResourceHandle cue = gated::FindResource(gated::kCueType, SettingsWord(kSetLockRemovedCue));
        if (cue != kInvalidResourceHandle && gpAPIAudio != nullptr) {
            // 3D mode 4 with flag 0x40 on the door; the audio manager hears of its end.
            PlayCueExParams params;
            params.hCue = cue;
            params.hObject = mhSelf;
            params.fVolume = 1.0f;
            params.fPitch = 1.0f;
            params.uiFlags = 0x40u | 4u;
            params.hNotify = FXUtil::mshAudioManager != kInvalidGameObjHandle ? FXUtil::mshAudioManager : mhSelf;
            gpAPIAudio->PlayCueEx(params);
        }
        return 1;
    }
    // The last lock does not open the door directly: after kUnlockDelay the timer message moves it
    // to UnLock. Until then the count is 0, so a further key is refused. The reset before the
    // start gives the full delay each time.
    if (muiTimer != 0 && gpAPIGameObj != nullptr) {
        gpAPIGameObj->TimerReset(muiTimer);
        gpAPIGameObj->TimerStart(muiTimer);
    }
    return 1;
}

// A disabled door shows its base materials and the normal halo, ends a timed countdown and
// switches off interaction with its puzzle. Leaving this state is up to CheckForceState or a
// Reset.
void SecurityDoor::EnterInactive(uint32_t previous) {
    LogState(previous, kState_Inactive);
    if (Kind() == kKind_Timed) SetTimedDoorState(kLock_Base, 0.0f);
    if (Kind() == kKind_Puzzle && mhLinked != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        uint8_t off = 0;
        gpAPILogic->SendMessage(mhLinked, nullptr, kMsg_EnableInteraction, &off);
    }
    SetMaterials(kMat_Base);
    SetHalo(skvNormalColor);
}

void SecurityDoor::UpdateInactive(float) { CheckForceState(); }

void SecurityDoor::EnterClose(uint32_t previous) {
    LogState(previous, kState_Close);
    PlayAnim(mhClosingAnim);
    SetHalo(skvNormalColor);
    ActivateCollisions(true);
    // An instant close skips the action lists, so a respawn does not trigger what a real closing
    // would.
    if ((mucFlags & kFlag_Instant) != 0) {
        JumpToEnd(mhClosingAnim);
        return;
    }
    SendList(kOffCloseActions);
    // With no controlled hero IsObjInFront is false, so the behind list is sent.
    SendList(IsObjInFront(PlayerData::GetObjControlled()) ? kOffCloseInFrontActions : kOffCloseBehindActions);
    if (mhClosingAnim == kInvalidResourceHandle) AnimationEnded();
}

// Reached from Close, UnLock or Inactive, and the previous state decides what is sent and whether
// the door may stay here. Closed means shut but free to open.
void SecurityDoor::EnterClosed(uint32_t previous) {
    LogState(previous, kState_Closed);
    if ((mucFlags & kFlag_Instant) != 0) {
        SetMaterials(kMat_Unlocked);
        // The instant flag has done its work once the door rests. Left set, it would make the next
        // ordinary close jump to its end and send no actions.
        mucFlags &= uint8_t(~kFlag_Instant);
        return;
    }
    // Two updates pass before the door looks for someone to open for: the count goes 2 to 1, then
    // 1 to 0, and only the third update tests the zones.
    muiClosedCountdown = 2;
    if (previous == kState_Inactive) SetMaterials(kMat_Unlocked);
    if (previous == kState_Close) {
        SendList(kOffClosedActions);
        const uint32_t kind = Kind();
        if (IsObjInFront(PlayerData::GetObjControlled())) {
            SendList(kOffClosedInFrontActions);
            if (kind == kKind_Timed) {
                // While the countdown runs, a timed door may be opened again from the front, so
                // the display returns. Once the time has run out with the door open, closing it
                // leads to Lock instead.
                if ((mucFlags & kFlag_TimerRunning) != 0) {
                    ShowTimedDoorTimer(true);
                } else {
                    SetNextState(kState_Lock);
                }
            }
        } else {
            SendList(kOffClosedBehindActions);
            // Mode 0 disables the door once it has closed with the hero behind it. Mode 1 does
            // not, and such a door can be opened again from the front.
            if (trigger::Block(GetParamData()).U32(kOffDirectionMode, 2) == 0) SetNextState(kState_Inactive);
            if (kind == kKind_Timed) SetNextState(kState_Lock);
        }
    }
    if (previous == kState_UnLock) SendList(kOffUnlockedClosedActions);
}

// The pause check comes first because the lines after it can return early. Requests come before
// the countdown, so they do not wait for it.
void SecurityDoor::UpdateClosed(float) {
    UpdatePauseTimedDoor();
    if (CheckForceState()) return;
    if (muiClosedCountdown > 0) {
        --muiClosedCountdown;
        return;
    }
    if (IsHeroInOpenZone() || IsAnyEnemyInOpenZone()) SetNextState(kState_Open);
}

void SecurityDoor::EnterOpen(uint32_t previous) {
    LogState(previous, kState_Open);
    PlayAnim(mhOpeningAnim);
    // Hides the countdown display while the door is open; the countdown itself goes on.
    if (Kind() == kKind_Timed && (mucFlags & kFlag_TimerRunning) != 0) ShowTimedDoorTimer(false);
    SetHalo(skvNormalColor);
    SendList(kOffOpenActions);
    if (mhOpeningAnim == kInvalidResourceHandle) AnimationEnded();
}

void SecurityDoor::EnterOpened(uint32_t previous) {
    LogState(previous, kState_Opened);
    SetHalo(skvNormalColor);
    // The way becomes free only when the opening has ended, not while the door still moves.
    ActivateCollisions(false);
    SendList(kOffOpenedActions);
}

void SecurityDoor::UpdateOpened(float) {
    if (CheckForceState()) return;
    // Staying open needs only distance, without the front and height tests used for opening. A
    // hero who has walked through a one-way door thus keeps it open until he is far enough away.
    if (muiRequest == kRequest_HoldOpen || HeroNear()) return;
    if (IsEveryEnemyInCloseZone()) SetNextState(kState_Close);
}

// Sets the locked look for the kind and then brings the door to Locked, with or without a locking
// animation. On an instant entry the lock actions are not sent.
void SecurityDoor::EnterLock(uint32_t previous) {
    LogState(previous, kState_Lock);
    const uint32_t kind = Kind();
    const bool instant = (mucFlags & kFlag_Instant) != 0;
    switch (kind) {
        case kKind_OneLight:
        case kKind_ThreeLights:
        case kKind_OneLightKept:
        case kKind_ThreeLightsKept:
        case kKind_Locked:
            // Lights as many rows as there are locks, starting at 0, the same rows that
            // HandleRemoveLock later takes away from the top. With a count of 0 nothing is lit.
            for (uint32_t r = 0; r < muiLockCount; ++r) SetLockMaterials(r, kLock_Lit);
            SetHalo(skvLockedColor);
            SetMaterials(kMat_Locked);
            break;
        case kKind_Puzzle:
            SetHalo(skvWebPPColor);
            SetMaterials(kMat_Puzzle);
            break;
        case kKind_Timed:
            SetHalo(skvLockedColor);
            SetMaterials(kMat_Locked);
            SetTimedDoorState(kLock_Lit, instant ? 0.1f : 1.0f);
            break;
        default:
            SetHalo(skvLockedColor);
            SetMaterials(kMat_Locked);
            break;
    }
    if (mhLockingAnim == kInvalidResourceHandle) {
        // An instant lock may come from a reset of an open door, so the last pose of the closing
        // animation is used to show it shut. AnimationEnded then finds the state Lock and goes on
        // to Locked.
        if (instant) {
            PlayAnim(mhClosingAnim);
            JumpToEnd(mhClosingAnim);
        } else {
            SetNextState(kState_Locked);
            SendList(kOffLockActions);
        }
        return;
    }
    PlayAnim(mhLockingAnim);
    if (instant) {
        JumpToEnd(mhLockingAnim);
    } else {
        SendList(kOffLockActions);
    }
}

void SecurityDoor::EnterLocked(uint32_t previous) {
    LogState(previous, kState_Locked);
    // Needed because a reset can take an opened door, whose collisions are off, straight to Lock
    // without passing EnterClose.
    ActivateCollisions(true);
    mucFlags &= uint8_t(~kFlag_Instant);
}

void SecurityDoor::UpdateLocked(float) { CheckForceState(); }

// Restores the unlocked look, sends the unlock actions and leads on to Closed, directly or at the
// end of the unlocking animation. The door does not open here; UpdateClosed does that when someone
// is in the zone.
void SecurityDoor::EnterUnlock(uint32_t previous) {
    LogState(previous, kState_UnLock);
    SetMaterials(kMat_Unlocked);
    switch (Kind()) {
        case kKind_OneLight:
        case kKind_OneLightKept:
            SetLockMaterials(0, kLock_Base);
            break;
        case kKind_ThreeLights:
        case kKind_ThreeLightsKept:
            for (uint32_t r = 0; r < 3; ++r) SetLockMaterials(r, kLock_Base);
            break;
        case kKind_Puzzle:
            ActivateWebPPObjCollisions(false);
            break;
        case kKind_Timed: {
            float seconds = trigger::Block(GetParamData()).F32(kOffTimedSeconds, 0.0f);
            // An infinite or NaN time is turned into 0 before the HUD receives it, and
            // SetTimedDoorState then starts no countdown.
            if (!std::isfinite(seconds)) seconds = 0.0f;
            HUDManager::SendMessageHUD(kDoorTimerElement, kMsg_DoorTimerSetTotal, &seconds);
            // Set before the call below, which clears it again when the time is 0. In the other
            // order a door without a countdown would be marked as running.
            mucFlags |= kFlag_TimerRunning;
            SetTimedDoorState(kLock_Removed, seconds);
            break;
        }
        default:
            break;
    }
    SendList(kOffUnLockActions);
    if (mhUnlockingAnim == kInvalidResourceHandle) {
        SetNextState(kState_Closed);
    } else {
        PlayAnim(mhUnlockingAnim);
    }
}

// The countdown already starts in EnterUnlock, so it must be able to pause while the unlocking
// animation plays.
void SecurityDoor::UpdateUnLock(float) { UpdatePauseTimedDoor(); }

// Script actions mostly record a request and leave the move to the update of the current state.
// Only one request is kept, so a later action replaces an earlier one that has not been met yet.
int32_t SecurityDoor::HandleAction(DoActionData* data) {
    trigger::Action action;
    if (mpSettings == nullptr || !trigger::ReadAction(data, action)) return BaseLogic::HandleAction(data);
    const uint32_t kind = Kind();
    const uint32_t state = GetCurrentState();
    uint32_t flag = 0;
    switch (action.uiAction) {
        case kAction_Activate:
            ActivateChilds(true);
            if (gpAPIGameObj != nullptr && !gpAPIGameObj->IsActive(kGameObjHandle_Self, nullptr)) {
                gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
                // The test against kStateCount keeps the 0xFFFF that stands for no saved state
                // from being used as a state.
                if (muiSavedState < kStateCount) SetNextState(muiSavedState);
            }
            return 1;
        case kAction_Deactivate:
            ActivateChilds(false);
            if (gpAPIGameObj != nullptr && gpAPIGameObj->IsActive(kGameObjHandle_Self, nullptr)) {
                // The state is saved only when the door really was active, so a second deactivate
                // does not overwrite it.
                muiSavedState = state;
                gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
            }
            return 1;
        case kAction_SecurityDoorHoldOpen:
            muiRequest = kRequest_HoldOpen;
            action.Word(0, flag);
            mucFlags = flag != 0 ? uint8_t(mucFlags | kFlag_ShowHudTimer) : uint8_t(mucFlags & ~kFlag_ShowHudTimer);
            return 1;
        case kAction_SecurityDoorRelease:
            if (muiRequest == kRequest_HoldOpen) muiRequest = kRequest_None;
            return 1;
        case kAction_SecurityDoorEnable:
            // Ignored unless the door is Inactive, so enabling a locked door does not unlock it.
            if (state == kState_Inactive) muiRequest = kRequest_Closed;
            return 1;
        case kAction_SecurityDoorDisable:
            muiRequest = kRequest_Inactive;
            if (kind == kKind_Puzzle && mhLinked != kInvalidGameObjHandle && gpAPILogic != nullptr) {
                uint8_t off = 0;
                gpAPILogic->SendMessage(mhLinked, nullptr, kMsg_EnableInteraction, &off);
            }
            return 1;
        case kAction_SecurityDoorLock:
            // Doors of kind Open cannot be locked by an action, and a puzzle door locks only
            // through Reset.
            if (kind != kKind_Open && kind != kKind_Puzzle) muiRequest = kRequest_Lock;
            return 1;
        case kAction_SecurityDoorUnlock:
            // A timed door that is already unlocked starts its countdown again with the full time
            // instead of changing state.
            if (kind == kKind_Timed && (state == kState_UnLock || state == kState_Closed)) {
                float seconds = trigger::Block(GetParamData()).F32(kOffTimedSeconds, 0.0f);
                if (!std::isfinite(seconds)) seconds = 0.0f;
                HUDManager::SendMessageHUD(kDoorTimerElement, kMsg_DoorTimerSetTotal, &seconds);
                mucFlags |= kFlag_TimerRunning;
                SetTimedDoorState(kLock_Removed, seconds);
            } else if (state == kState_Lock || state == kState_Locked) {
                // Closed is the target because CheckForceState leads from Locked through UnLock to
                // Closed. This path ignores how many locks are left. If the door is still in Lock,
                // the request waits for Locked.
                muiRequest = kRequest_Closed;
                action.Word(0, flag);
                mucFlags = flag != 0 ? uint8_t(mucFlags | kFlag_ShowHudTimer) : uint8_t(mucFlags & ~kFlag_ShowHudTimer);
            }
            return 1;
        case kAction_SecurityDoorRemoveLock:
            HandleRemoveLock();
            return 1;
        default:
            break;
    }
    return BaseLogic::HandleAction(data);
}

int32_t SecurityDoor::HandleMessage(uint32_t message, void* data) {
    if (mpSettings == nullptr) return BaseLogic::HandleMessage(message, data);
    switch (message) {
        case kMsg_AnimCueEnd:
            AnimationEnded();
            return 1;
        case kMsg_Timer: {
            if (data == nullptr) return 0;
            Timer_MsgData timer;
            std::memcpy(&timer, data, sizeof timer);
            // Only the timer with id 0 is the unlock delay; others go on to the base class.
            if (timer.uiId != 0) break;
            if (muiTimer != 0 && gpAPIGameObj != nullptr) gpAPIGameObj->TimerStop(muiTimer);
            SetNextState(kState_UnLock);
            return 2;
        }
        case kMsg_AnimEvent:
            if (data != nullptr && gpAPILogic != nullptr) {
                // The event is posted back to the door and handled later under kMsg_PostAnimEvent.
                // 20 bytes of its data go along, so the payload must be at least that long.
                gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_PostAnimEvent, data, 20, kPostQueue_Auto);
            }
            break;
        case kMsg_MaterialAnimEnded: {
            uint32_t anim = 0xFFFFFFFFu;
            if (data != nullptr) std::memcpy(&anim, data, 4);
            // The second test keeps a message without data, which leaves anim at 0xFFFFFFFF, from
            // matching a door whose animation was not found.
            if (anim == mhRunPhaseAnim && mhRunPhaseAnim != 0xFFFFFFFFu) {
                // Out of time, a closed door locks at once. An opened one is not shut on the hero:
                // only the flag is cleared, and EnterClosed locks it later.
                if (GetCurrentState() == kState_Closed) SetNextState(kState_Lock);
                mucFlags &= uint8_t(~kFlag_TimerRunning);
            }
            break;
        }
        case kMsg_AutoDeactivationChanged: {
            uint8_t on = 0;
            if (data != nullptr) std::memcpy(&on, data, 1);
            mucFlags = on != 0 ? uint8_t(mucFlags | kFlag_ChildrenActive) : uint8_t(mucFlags & ~kFlag_ChildrenActive);
            if (gpAPIGameObj != nullptr) {
                if (mhHologram != kInvalidGameObjHandle) gpAPIGameObj->Activate(mhHologram, nullptr, on != 0 ? 1 : 0);
                // A puzzle is left out, so automatic deactivation neither switches it off nor
                // interrupts it.
                if (mhLinked != kInvalidGameObjHandle && Kind() != kKind_Puzzle) gpAPIGameObj->Activate(mhLinked, nullptr, on != 0 ? 1 : 0);
            }
            break;
        }
        case kMsg_SphereOnWallParams: {
            if (data == nullptr) return 0;
            const uint32_t words[2] = {0x00010100u, 0xFFFFFFFFu};
            // The answer is written into the caller's buffer, which must hold at least 8 bytes.
            std::memcpy(data, words, sizeof words);
            return 1;
        }
        case kMsg_DoorInsertKey:
            // The result tells the sender whether the lock was taken: 0 when the door is not in
            // Locked or has none left.
            return HandleRemoveLock();
        case kMsg_RespawnReset:
            Reset();
            return 1;
        case kMsg_PiPBegin:
            if (gpAPIGameObj != nullptr) {
                // Takes the door out of automatic deactivation for as long as the picture lasts
                // and wakes it if it was asleep. kMsg_PiPEnd registers it again.
                gpAPIGameObj->AutoDeactivationRemoveDeactivableObjects(kGameObjHandle_Self, nullptr);
                if ((mucFlags & kFlag_ChildrenActive) == 0) {
                    gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
                    ActivateChilds(true);
                    mucFlags |= kFlag_ChildrenActive;
                }
            }
            return 1;
        case kMsg_PiPEnd:
            gated::InitAutoDeactivate();
            return 1;
        case kMsg_CheckpointReachedBroadcast:
            // A door that is disabled when a checkpoint is reached stays as it is: later respawn
            // resets return early because this flag is gone.
            if (GetCurrentState() == kState_Inactive) mucFlags &= uint8_t(~kFlag_ResetAllowed);
            return 1;
        case kMsg_DoorRegisterKey: {
            if (data == nullptr) return 0;
            // The table holds three keys; further registrations are not kept.
            if (muiKeyCount >= kMaxKeys) return 1;
            std::memcpy(&mahKeys[muiKeyCount], data, 4);
            ++muiKeyCount;
            return 1;
        }
        case kMsg_WebPPSucceeded:
            SetNextState(kState_UnLock);
            return 1;
        case kMsg_PostAnimEvent: {
            if (data == nullptr) break;
            uint32_t event = 0;
            // The event id is read 8 bytes into the data that was posted from kMsg_AnimEvent.
            std::memcpy(&event, static_cast<const uint8_t*>(data) + 8, 4);
            if (event == kOneWayEventOff) SetOneWayMaterial(false);
            if (event == kOneWayEventOn) SetOneWayMaterial(true);
            break;
        }
        case kMsg_GetDoorKeyBone:
            if (data == nullptr) return 0;
            std::memcpy(data, &muiKeyBone, 4);
            return 1;
        case kMsg_Respawned:
            gated::InitAutoDeactivate();
            break;
        case kMsg_DoorCanUseKey: {
            if (data == nullptr) return 0;
            uint8_t can = 1;
            // A one-way door refuses a key while the hero stands behind it or exactly in its
            // plane. The answer is one byte in the caller's buffer, and the return value comes
            // from the base class.
            if (trigger::Block(GetParamData()).U32(kOffDirectionMode, 2) < 2 && !IsObjInFront(PlayerData::GetObjControlled())) can = 0;
            std::memcpy(data, &can, 1);
            break;
        }
        default:
            break;
    }
    return BaseLogic::HandleMessage(message, data);
}

GL_LOGIC_FACTORY(SecurityDoor)
