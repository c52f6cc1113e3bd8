// The stand base.
#include "GameAssets/GameLogic/BaseGameplay/Objects/Turret/BaseStand.h"

#include <cstdio>
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "Engine/GameLogic/PSPhysicParams.h"
#include "Engine/Physic/PSQueryRecords.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Tentacle/TentacleUtil.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Turret/TurretWeapon/BaseCannon.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/Util/GOUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace stand {
constexpr uint32_t kCueType = 12;
constexpr uint32_t kAnimNode = 0x8A289DE7u, kTreeCRC = 0xAC0AE35Eu;

// A weapon element of the stand data: bone, weapon template, and the cue list (a u16 offset from
// the offset field's own address, a u16 count of u32 CRCs).
struct WeaponElement {
    uint32_t auiHeader[3];
    uint32_t uiBoneCRC;
    uint32_t uiWeaponCRC;
    uint16_t usCueOffset;
    uint16_t usCueCount;
};
// 12 + 4 + 4 + 2 + 2 = 24 bytes without padding. Elements are read straight out of the data block
// in this layout, so a field added or resized here would misread the weapons.
static_assert(sizeof(WeaponElement) == 24);
}  // namespace stand

// Only a plain stand finds its stand data directly in its parameters. A derived stand uses the
// other constructor, which leaves mStandData empty, and must fill it before Init, as PatrolStand
// does through its patrol data.
BaseStand::BaseStand(void* paramData) : BaseStand(kStateCount, paramData) {
    mStandData = trigger::Block(tentacle::FindBlock(mParams.U32(kOffStandData, tentacle::kNone)));
}

BaseStand::BaseStand(uint32_t stateCount, void* paramData)
    : BaseLogic(stateCount, paramData), mAnimTree(0, kGameObjHandle_Self), mParams(paramData), mStandData(nullptr) {
    mhSyncGroup = kInvalidGameObjHandle;
    mucFlags &= uint8_t(~(kFlag_OwnerMode | kFlag_Reset));
    Construct();
}

BaseStand::~BaseStand() = default;

// Runs from the constructor, so it registers only what the base class owns. The Off state gets no
// functions: leaving Active already stops the movement and the weapons.
void BaseStand::Construct() {
    SetStateFn(kState_Active, UpdateFn(&BaseStand::UpdateActive), StateFn(&BaseStand::EnterActive),
               StateFn(&BaseStand::ExitActive));
    if (gpAPIGameObj == nullptr) return;
    mhSelf = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
    gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kGroupMask);
    std::snprintf(mszName, sizeof mszName, "%s", camlog::Name(mhSelf).szText);
}

void BaseStand::Init() {
    // Without stand data the object kills itself and skips the rest of Init. PostInit tests for
    // that kill, so no Reset follows.
    if (!mStandData.Present()) {
        if (gpAPIGameObj != nullptr) gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
        return;
    }
    // A derived stand that wants another state on activation must set it after calling this Init,
    // or this line overwrites it.
    muiActivationState = kState_Active;
    BaseLogic::Init();
    muiWeaponCount = 0;
    mucFlags &= uint8_t(~kFlag_WeaponsOn);
    mfPauseTimer = 0.0f;
    const uint32_t n = mStandData.Count<stand::WeaponElement>(kOffWeapons);
    const auto* list = mStandData.Array<stand::WeaponElement>(kOffWeapons);
    for (uint32_t i = 0; i < n; ++i) {
        stand::WeaponElement e{};
        // The first element without a weapon CRC ends the list, even if others follow: A, B, -1, C
        // gives two weapons.
        if (list == nullptr || !list->GetElement(i, e) || e.uiWeaponCRC == tentacle::kNone) break;
        // CreateChild writes to the next slot without checking the bound, so the limit has to be
        // tested here before each call.
        if (muiWeaponCount == muiWeaponLimit) {
            VK_LOG("turret", "F%u %s weapon %u and later dropped: at most %u weapons", camlog::Frame(), mszName, i,
                   muiWeaponLimit);
            break;
        }
        CreateChild(i);
    }
    InitPhysic();
    InitAnims();
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
}

// Copies the weapon template, gives the copy its owner data, then attaches it. The owner data
// carries the stand's handle, its owner mode and one attack cue picked at random from the
// element's list, so two stands built from the same data may sound different.
void BaseStand::CreateChild(uint32_t index) {
    const auto* list = mStandData.Array<stand::WeaponElement>(kOffWeapons);
    stand::WeaponElement e{};
    if (list == nullptr || !list->GetElement(index, e) || gpAPIGameObj == nullptr) return;
    const GameObjHandle templ = tentacle::Find(tentacle::kAnyType, e.uiWeaponCRC);
    const GameObjHandle copy = templ != kInvalidGameObjHandle ? gpAPIGameObj->Copy(templ, nullptr, nullptr, 0) : kInvalidGameObjHandle;
    // The slot is used up even when the template is missing or the copy fails. Code that walks
    // mahWeapons can therefore meet an invalid handle below muiWeaponCount.
    mahWeapons[muiWeaponCount++] = copy;
    CannonOwnerData owner;
    owner.hOwner = mhSelf;
    owner.ucOwnerMode = (mucFlags & kFlag_OwnerMode) != 0 ? 1 : 0;
    // The cue list must lie whole inside the block.
    const uint8_t* field = list->GetElementData(index) + offsetof(stand::WeaponElement, usCueOffset);
    // The offset counts from the offset field itself, which lies 20 bytes into the element. For an
    // element at block offset 0x40 the field is at 0x54, and an offset of 0x2C puts the cues at
    // 0x80.
    const uint8_t* cues = field + e.usCueOffset;
    if (e.usCueCount > 0 && cues >= mStandData.Begin() && cues + size_t(e.usCueCount) * 4 <= mStandData.End() &&
        gpAPIUtil != nullptr && gpAPIResource != nullptr) {
        uint32_t crc = 0;
        // memcpy reads the CRC without needing the list to be aligned. The random index is taken
        // modulo the count, which the test above has shown not to be zero.
        std::memcpy(&crc, cues + size_t(gpAPIUtil->Rand() % e.usCueCount) * 4, 4);
        owner.hAttackCue = gpAPIResource->FindResourceFromCRC(stand::kCueType, crc);
    }
    if (gpAPILogic != nullptr) gpAPILogic->SendMessage(copy, nullptr, kMsg_WeaponSetOwnerData, &owner);
    if (copy == kInvalidGameObjHandle) return;
    const BUVector3 up(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 1.0f), zero(0.0f, 0.0f, 0.0f);
    gpAPIGameObj->SetPos(copy, nullptr, &up, &at, &zero);
    const uint32_t bone = gpAPI3dObj != nullptr ? gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, e.uiBoneCRC) : kNoBone;
    // A stand without that bone (or without a skeleton) carries the weapon at its own origin.
    if (bone != kNoBone) gpAPI3dObj->AddChild(kGameObjHandle_Self, nullptr, copy, nullptr, bone);
    else gpAPIGameObj->AddChild(kGameObjHandle_Self, nullptr, copy, nullptr);
}

// A stand without physics is left alone. The others get zero mass, and the same flags are added to
// every collision primitive; the Add calls are made on top of what each primitive already has.
void BaseStand::InitPhysic() {
    if (gpAPIPhysic == nullptr || gpAPIGameObj == nullptr || !gpAPIGameObj->HasPhysic(kGameObjHandle_Self, nullptr)) return;
    gpAPIPhysic->SetMass(kGameObjHandle_Self, nullptr, 0.0f);
    gpAPIPhysic->AddFlags(kGameObjHandle_Self, nullptr, 8);
    const uint32_t n = gpAPIPhysic->ColPrimGetNb(kGameObjHandle_Self, nullptr);
    for (uint32_t i = 0; i < n; ++i) {
        gpAPIPhysic->ColPrimCollisionFlagsEnvAdd(kGameObjHandle_Self, nullptr, i, 0x2000001);
        gpAPIPhysic->ColPrimCollisionFlagsObjAdd(kGameObjHandle_Self, nullptr, i, 0xC1);
        gpAPIPhysic->ColPrimFlagsAdd(kGameObjHandle_Self, nullptr, i, 1);
    }
    gpAPIPhysic->SetBodyActivationState(kGameObjHandle_Self, nullptr, PSActivationState_e(0));
    PSUpdateFrequencyParams frequency;
    frequency.fDistance0 = 10.0f;
    frequency.fDistance1 = 10.0f;
    gpAPIPhysic->SetPSUpdateFrequency(kGameObjHandle_Self, nullptr, frequency);
}

void BaseStand::InitAnims() {
    // With no table PlayAnim does nothing. A derived stand calls this function first and sets its
    // own table afterwards, or the table would be cleared again.
    mpAnimTable = nullptr;
    // The animation tree is set up only when the stand data names an idle animation, the same
    // condition under which Reset plays it.
    if (mStandData.U32(kOffIdleAnim, tentacle::kNone) != tentacle::kNone && gpAPIAnimation != nullptr && gpAPIResource != nullptr) {
        gpAPIAnimation->TreeInitializeFromResourceID(kGameObjHandle_Self, nullptr,
                                                     gpAPIResource->FindResourceFromCRC(tentacle::kTreeType, stand::kTreeCRC));
    }
}

void BaseStand::InitMatAnims() {}

void BaseStand::PostInit() {
    if (gpAPIGameObj != nullptr && gpAPIGameObj->IsKilled(kGameObjHandle_Self, nullptr)) return;
    // Reset is virtual, so a derived stand's own version runs here and picks the first state.
    Reset();
    InitAutoDeactivate();
}

const char* BaseStand::StateName(uint32_t state) const {
    static const char* const kNames[kStateCount] = {"Off", "Active"};
    return state < kStateCount ? kNames[state] : nullptr;
}

// Logs a change only when it differs from the state already asked for and both states have names,
// but passes every request on to SetNextState. StateName is virtual, so derived states are logged
// under their own names.
void BaseStand::GoTo(uint32_t state) {
    const uint32_t from = GetNextState();
    const char* a = StateName(from);
    const char* b = StateName(state);
    if (from != state && a != nullptr && b != nullptr) VK_LOG("turret", "F%u %s state %s -> %s", camlog::Frame(), mszName, a, b);
    SetNextState(state);
}

void BaseStand::Reset() {
    mfPauseTimer = 0.0f;
    if (gpAPI3dObj != nullptr) gpAPI3dObj->HierarchyReset(kGameObjHandle_Self, nullptr, true);
    const uint32_t idle = mStandData.U32(kOffIdleAnim, tentacle::kNone);
    if (idle != tentacle::kNone && gpAPIResource != nullptr) {
        mAnimTree.Play(stand::kAnimNode, gpAPIResource->FindResourceFromCRC(tentacle::kAnimType, idle), 1, 0, 0.0f, 0.0f, 1.0f,
                       1.0f, 3);
    }
    mucFlags &= uint8_t(~kFlag_Reset);
    // Only the exact value 1 starts the stand active; 0, 2 or any other number leaves it off.
    GoTo(mParams.U32(kOffStartActive) == 1 ? kState_Active : kState_Off);
}

// These three are the functions registered with the state machine, and they only forward to the
// virtual Imp versions. A derived stand changes the Active state by overriding those, without
// registering it again.
void BaseStand::EnterActive(uint32_t previous) { EnterActiveImp(previous); }
void BaseStand::UpdateActive(float dt) { UpdateActiveImp(dt); }
void BaseStand::ExitActive(uint32_t next) { ExitActiveImp(next); }

// The weapons start before the movement, and ExitActiveImp undoes the two in reverse order.
// Clearing the timer drops a pause left from an earlier stay in this state.
void BaseStand::EnterActiveImp(uint32_t) {
    ActivateChild(true);
    StartMovement();
    mfPauseTimer = 0.0f;
}

void BaseStand::UpdateActiveImp(float dt) {
    if (mfPauseTimer > 0.0f) {
        // The frame that uses up the pause still does not move: with 0.02 s left and a step of
        // 0.033 s the timer goes to -0.013, and movement resumes on the next update.
        mfPauseTimer -= dt;
        return;
    }
    UpdateMovement(dt);
}

void BaseStand::ExitActiveImp(uint32_t) {
    EndMovement();
    ActivateChild(false);
}

void BaseStand::StartMovement() {}
void BaseStand::UpdateMovement(float) {}
void BaseStand::EndMovement() {}
void BaseStand::ResetMovement() {}
void BaseStand::HandleAnimEnd(AnimCueEnd_MsgData*) {}

void BaseStand::HandleAutoDeactivation(bool active) {
    if (!active) ActivateChild(false);
    else if (GetCurrentState() == kState_Active) ActivateChild(true);
}

void BaseStand::ActivateChild(bool on) {
    // The flag remembers the last order, so repeated calls send nothing. Auto-deactivation
    // followed by leaving Active, for instance, stops the weapons once. The masked bit has the
    // value 2, hence the test against zero before comparing it with a bool.
    if (((mucFlags & kFlag_WeaponsOn) != 0) == on) return;
    for (uint32_t i = 0; i < muiWeaponCount && gpAPILogic != nullptr; ++i) {
        gpAPILogic->SendMessage(mahWeapons[i], nullptr, on ? kMsg_WeaponStart : kMsg_WeaponStop, nullptr);
    }
    mucFlags = on ? uint8_t(mucFlags | kFlag_WeaponsOn) : uint8_t(mucFlags & ~kFlag_WeaponsOn);
}

// The index is not checked against the table, so the caller must keep it within the entries its
// own stand filled in.
void BaseStand::PlayAnim(uint32_t index, uint32_t mode) {
    if (mpAnimTable == nullptr) return;
    mAnimTree.Play(stand::kAnimNode, mpAnimTable[index], mode, 0, 0.0f, 0.0f, 1.0f, 1.0f, 3);
}

// Casts a ray towards the target's bone and keeps the answer in kFlag_TargetVisible, so several
// calls in one frame cost one ray. Without a target or a bone the answer is false and the stored
// result stays untouched.
bool BaseStand::CanSeeTarget() {
    if (mhTarget == kInvalidGameObjHandle || muiTargetBone == kNoBone) return false;
    const uint32_t frame = gpAPIEngine != nullptr ? gpAPIEngine->GetFrameCount() : 0;
    // A ray cast on frame 100 answers through frame 110, and the next is cast on 111.
    // mbSightTested forces the first ray, since the stored frame number starts at 0 and would look
    // recent early in a level.
    if (mbSightTested && frame <= muiLastSightFrame + kSightFrames) return (mucFlags & kFlag_TargetVisible) != 0;
    mbSightTested = true;
    muiLastSightFrame = frame;
    BUVector3 up(0.0f, 1.0f, 0.0f), pos(0.0f, 0.0f, 0.0f), target(0.0f, 0.0f, 0.0f);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, &up, nullptr, &pos);
    if (gpAPI3dObj != nullptr) gpAPI3dObj->BoneGetWorldPos(mhTarget, nullptr, muiTargetBone, nullptr, nullptr, nullptr, &target);
    PSRayIntersectionIn in;
    // The ray starts one length of the stand's up axis above its position, and the stand itself is
    // ignored, so its own body does not block the view.
    in.vOrigin = pos + up;
    in.vDelta = target - in.vOrigin;
    in.fRadius = 0.0f;
    in.uiFlags = 64;
    in.uiObjMask = 1;
    in.uiEnvMask = 0x2000001;
    in.uiExcludedMask = 0x120;
    in.hIgnored = mhSelf;
    in.hRequester = mhSelf;
    PSRayIntersectionOut out;
    // Anything the ray meets hides the target. If no ray can be cast because the physics interface
    // is absent, the target counts as visible.
    const bool hit = gpAPIPhysic != nullptr && gpAPIPhysic->RayIntersect(in, out) != 0 && out.iResult != 0;
    mucFlags = hit ? uint8_t(mucFlags & ~kFlag_TargetVisible) : uint8_t(mucFlags | kFlag_TargetVisible);
    return !hit;
}

bool BaseStand::ReadTargetPoint(BUVector3& out) const {
    if (mhTarget == kInvalidGameObjHandle || gpAPIGameObj == nullptr || gpAPIGameObj->IsKilled(mhTarget, nullptr)) return false;
    // Without an aim bone the object's own position is used, so a living target always gives a
    // point. On false, out is left as it was.
    if (muiTargetBone != kNoBone && gpAPI3dObj != nullptr) {
        gpAPI3dObj->BoneGetWorldPos(mhTarget, nullptr, muiTargetBone, nullptr, nullptr, nullptr, &out);
    } else {
        gpAPIGameObj->GetPos(mhTarget, nullptr, nullptr, nullptr, nullptr, &out);
    }
    return true;
}

bool BaseStand::TargetMainAbilityActive() const {
    uint8_t active = 0;
    if (mhTarget != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(mhTarget, nullptr, kMsg_QueryDamperBlock, &active);
    return active != 0;
}

void BaseStand::TakeControlledHero() {
    const uint32_t u = UniverseManager::smuiControlledUniverse;
    // The test against 2 keeps the universe number within the range asked of PlayerData; outside
    // it the target has no bone, and CanSeeTarget then answers false.
    SetTarget(trigger::ControlledHero(), u < 2 ? PlayerData::GetHeroAimBone(u) : kNoBone);
}

void BaseStand::InitAutoDeactivate() { GOUtil::AddDistanceDeactivation(); }

// Returns 1 for a message dealt with here, and hands unknown ones to BaseLogic. Derived stands
// take their own messages first and pass the rest to this function.
int32_t BaseStand::HandleMessage(uint32_t message, void* data) {
    switch (message) {
    case 0:
        HandleAnimEnd(static_cast<AnimCueEnd_MsgData*>(data));
        return 1;
    case 18:
        return 1;
    case 86:
        if (data != nullptr) HandleAutoDeactivation(*static_cast<const uint8_t*>(data) != 0);
        return 1;
    case kMsg_LevelRespawned:
        Reset();
        return 1;
    case kMsg_HitResult:
        // The result of a hit is passed on to every weapon unchanged, since the stand does not
        // know which of them fired.
        for (uint32_t i = 0; i < muiWeaponCount && gpAPILogic != nullptr; ++i) {
            gpAPILogic->SendMessage(mahWeapons[i], nullptr, kMsg_HitResult, data);
        }
        return 1;
    case kMsg_StandGetOwnerMode:
        if (data == nullptr) return 0;
        *static_cast<uint8_t*>(data) = mucFlags & kFlag_OwnerMode;
        return 1;
    case kMsg_Respawned:
        InitAutoDeactivate();
        return 1;
    case kMsg_SyncGroupRegister:
        if (data != nullptr) std::memcpy(&mhSyncGroup, data, 4);
        return 1;
    default:
        return BaseLogic::HandleMessage(message, data);
    }
}

int32_t BaseStand::HandleAction(DoActionData* data) {
    trigger::Action a;
    if (!trigger::ReadAction(data, a)) return BaseLogic::HandleAction(data);
    switch (a.uiAction) {
    case kAction_Activate:
        if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
        // muiActivationState is Active for a plain stand, while a derived one may have replaced it
        // at the end of its Init.
        GoTo(muiActivationState);
        return 1;
    case kAction_Deactivate:
        // Only the object is switched off; the state is not changed here. The next activate action
        // then asks for muiActivationState, not for the state the stand was in.
        if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
        return 1;
    case kAction_StandActive:
        GoTo(kState_Active);
        return 1;
    case kAction_StandOff:
        GoTo(kState_Off);
        return 1;
    case kAction_StandWeaponsOn:
        // Switches the weapons without touching the state, so a stand in Off can fire and one in
        // Active can move without firing.
        ActivateChild(true);
        return 1;
    case kAction_StandWeaponsOff:
        ActivateChild(false);
        return 1;
    case kAction_StandResetMovement:
        ResetMovement();
        return 1;
    default:
        return BaseLogic::HandleAction(data);
    }
}

GL_LOGIC_FACTORY(BaseStand)
