// The switch.
#include "GameAssets/GameLogic/BaseGameplay/Objects/Gated/Switch.h"

#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/Physic/PSQueryRecords.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "Engine/Animation/TreeStruct/ANAnimCue.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/HitData.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/ContextualActionManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Gated/GatedCommon.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/ControllerUpdateMsgData.h"
#include "GameAssets/GameLogic/Main/Helper/PositionHelper.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

// The hero's external-control record (24 bytes).
struct SwControlRecord {
    GameObjHandle hController;
    uint8_t ucOn;
    uint8_t ucOne;
    uint8_t ucFive;
    uint8_t ucPad;
    uint32_t uiOne;
    uint32_t uiExitState;
    uint32_t auiZero[2];
};
// The record goes to the hero by address, so its layout is part of the message: 4 bytes of handle,
// 4 single bytes, two words and 8 zero bytes make 24.
static_assert(sizeof(SwControlRecord) == 24, "the control record is 24 bytes");

// A material pair of the tuning: the material at 12, its Off replacement at 16.
struct SwMaterialPair {
    uint8_t header[12];
    uint32_t uiMaterial;
    uint32_t uiOffMaterial;
};

constexpr uint32_t kSwNoIndex = 5;  // an ended animation that is none of the switch's

BXVector3 SwVec(const BUVector3& v) { return BXVector3(v.x, v.y, v.z); }

}  // namespace

// Off and On have functions of their own that lead to the same shared code; Disabled has none, so
// a disabled switch does nothing until a message or an action.
Switch::Switch(void* paramData) : BaseLogic(kStateCount, paramData), mAnim(0, kGameObjHandle_Self) {
    SetStateFn(kState_Disabled, nullptr, nullptr, nullptr);
    SetStateFn(kState_Off, UpdateFn(&Switch::UpdateOff), StateFn(&Switch::EnterOff), nullptr);
    SetStateFn(kState_On, UpdateFn(&Switch::UpdateOn), StateFn(&Switch::EnterOn), nullptr);
    if (gpAPIGameObj == nullptr) return;
    // The real handle is kept because it is given to the contextual action manager and compared
    // with what a ray hits, where the self alias would not do.
    mhSelf = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
    gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, trigger::kGroup_LevelRespawn);
}

Switch::~Switch() {
    // An action still registered would outlive the switch it points to.
    if (mbOwnsAction) ContextualActionManager::UnregisterAction(kContextualType, true, mhSelf);
}

// Reads the settings that Init finds on the geometry, not the object's own parameter block; a
// missing word gives kNone.
uint32_t Switch::SettingsWord(uint32_t offset) const {
    return trigger::Block(mpSettings).U32(offset, gated::kNone);
}

// The settings come first as nearly all else is read from them. Without them the switch kills
// itself, and as mpSettings stays null, PostInit and the two handlers leave out the switch's own
// work.
void Switch::Init() {
    BaseLogic::Init();
    mpSettings = gated::GeometrySettings(kGameObjHandle_Self, kSettingsCRC);
    if (mpSettings == nullptr) {
        VK_LOG("doors", "F%u %s no switch settings: removed", gated::Frame(), gated::SelfName().sz);
        if (gpAPIGameObj != nullptr) gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
        return;
    }
    trigger::AddGroups(trigger::kGroup_RespawnReset | trigger::kGroup_RespawnDone);
    if (gpAPI3dObj != nullptr) {
        // World position and front of the spot bone, taken once here: this is where the hero is
        // glided to when he operates the switch.
        const uint32_t bone = gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, SettingsWord(kSetSpotBone));
        BUVector3 at(0.0f, 0.0f, 1.0f), pos(0.0f, 0.0f, 0.0f);
        gpAPI3dObj->BoneGetWorldPos(kGameObjHandle_Self, nullptr, bone, nullptr, nullptr, &at, &pos);
        mvSpotPos = SwVec(pos);
        mvSpotAxis = SwVec(at);
    }
    // Cleared by hand before Reset, so that its ActivateExternalControl(false) finds no control to
    // give up and sends the hero nothing.
    mucFlags &= uint8_t(~kFlag_Control);
    if (gpAPIAnimation != nullptr) {
        gpAPIAnimation->TreeInitializeFromResourceID(kGameObjHandle_Self, nullptr,
                                                     gated::FindResource(gated::kTreeType, gated::kBlendTreeCRC));
    }
    // The order has to match the kAnim_ indices: PlaySwitchAnim plays by that index, and
    // kMsg_AnimCueEnd turns a position in this array back into one.
    const uint32_t animOffsets[kAnimCount] = {kSetAnimEnable, kSetAnimDisable, kSetAnimOperate, kSetAnim3, kSetAnimReverse};
    for (uint32_t i = 0; i < kAnimCount; ++i) mahAnims[i] = gated::FindResource(gated::kAnimType, SettingsWord(animOffsets[i]));
    mahHeroAnims[0] = gated::FindResource(gated::kAnimType, SettingsWord(kSetHeroAnim0));
    mahHeroAnims[1] = gated::FindResource(gated::kAnimType, SettingsWord(kSetHeroAnim1));
    gated::PhysicsSetUp physics;
    // The switch sets its own physics values, where SimpleDoor passes the set-up with its
    // defaults.
    physics.uiObjCollisionFlags = 0x285u;
    physics.bActivationState0 = false;
    physics.bPhysicFlag8 = false;
    physics.bWallCrawl = false;
    physics.fFrequency0 = 5.0f;
    physics.fFrequency1 = 5.0f;
    gated::SetUpPhysics(physics);
    Reset();
    // Both 0 and a missing value mean that the switch is no web shot target; HandleHit makes the
    // same test.
    if (SettingsWord(kSetWebShotTarget) != 0 && SettingsWord(kSetWebShotTarget) != gated::kNone) InitWebshotTargeting();
}

void Switch::PostInit() {
    BaseLogic::PostInit();
    if (mpSettings != nullptr) gated::InitAutoDeactivate();
}

// The aim point is the named bone if there is one, otherwise the centre of the bounding sphere.
void Switch::InitWebshotTargeting() {
    trigger::AddGroups(0x20u);
    uint32_t bone = PositionHelper::kNoBone;
    BXVector3 offset(0.0f, 0.0f, 0.0f);
    const uint32_t aimBone = SettingsWord(kSetAimBone);
    if (aimBone != gated::kNone && gpAPI3dObj != nullptr) {
        bone = gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, aimBone);
    } else if (gpAPI3dObj != nullptr && gpAPIGameObj != nullptr) {
        BUVector3 centre(0.0f, 0.0f, 0.0f), pos(0.0f, 0.0f, 0.0f);
        float radius = 0.0f;
        gpAPI3dObj->GetBSphere(kGameObjHandle_Self, nullptr, &centre, &radius);
        gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &pos);
        // Kept relative to the object: a centre at (2, 3, 0) with the object at (2, 1, 0) gives an
        // offset of (0, 2, 0).
        offset = SwVec(centre) - SwVec(pos);
    }
    const PositionHelper aim(mhSelf, bone, &offset, Enums::kPositionOffset_Bone, nullptr);
    mTargeting.RegisterTarget(aim, kWebShotTargetType, kWebShotPriority);
}

// The requested state if there is a valid one, otherwise the current one, so that actions arriving
// before a transition see what earlier ones asked for.
uint32_t Switch::PendingState() const {
    const uint32_t next = GetNextState();
    return next < kStateCount ? next : GetCurrentState();
}

void Switch::GoTo(uint32_t state) { SetNextState(state); }

// Serves Init, level respawn and activation alike, so it must also cope with a hero who is in the
// middle of operating the switch.
void Switch::Reset() {
    if (gpAPI3dObj != nullptr) gpAPI3dObj->HierarchyReset(kGameObjHandle_Self, nullptr, true);
    // With kFlag_ByHero gone the next enter takes the immediate path and does not seize the hero;
    // with kFlag_InRange gone he has to pass the stricter entry test again.
    mucFlags &= uint8_t(~(kFlag_InRange | kFlag_ByHero | kFlag_PushReentry));
    // Releases the hero if the switch still holds him and does nothing otherwise.
    ActivateExternalControl(false);
    const trigger::Block block(GetParamData());
    if (block.Flag(kOffStartsDisabled)) {
        // Disabled has no enter function to use up the silent flag; left set, it would swallow the
        // cue and the actions of a later real switch.
        mucFlags &= uint8_t(~kFlag_Silent);
        GoTo(kState_Disabled);
    } else {
        // Taking up the starting position is not an event: the material is set, but no cue is
        // played and no actions are sent.
        mucFlags |= kFlag_Silent;
        SetActivationState();
    }
    // A switch put away by SwitchDeactivate keeps its saved state over the starting one, as this
    // later request replaces the one above. 0xFFFF means that nothing is saved.
    if (muiSavedState != 0xFFFF) GoTo(muiSavedState);
}

// The parameter picks the position: 0 gives On, 1 gives Off, and anything higher, such as the
// default 2, leaves the state alone.
void Switch::SetActivationState() {
    const uint32_t position = trigger::Block(GetParamData()).U32(kOffResetPosition, 2);
    if (position > 1) return;
    const uint32_t state = position == 0 ? kState_On : kState_Off;
    // Already settled in the wanted state, so the enter work is run directly, with the state
    // itself as the previous one.
    if (GetCurrentState() == state && PendingState() == state) {
        EnterSwitched(state == kState_On, state);
    } else {
        GoTo(state);
    }
}

void Switch::EnterOff(uint32_t previous) { EnterSwitched(false, previous); }
void Switch::EnterOn(uint32_t previous) { EnterSwitched(true, previous); }

// There are two paths. With the hero, this only starts the animations and sends the start actions;
// the material, cue and final actions wait for PostHandleAnimEnd. Without him, all of it happens
// here.
void Switch::EnterSwitched(bool on, uint32_t previous) {
    if ((mucFlags & kFlag_ByHero) != 0) {
        PlaySwitchAnim(kAnim_Operate, 0x10);
        // Set before the speeds are worked out, because SetHeroPosInterpolationSpeed clears it
        // again for a hero already on the spot.
        mucFlags |= kFlag_Placing;
        ActivateExternalControl(true);
        // Must follow the taking of control: if the hero has no such animation, this call releases
        // him again.
        PlayHeroAnim(0);
        SetHeroPosInterpolationSpeed();
        if (!on) {
            SendList(kOffStartOffActions);
        } else if (previous == kState_On) {
            mucFlags |= kFlag_PushReentry;
            SendList(kOffPushStartActions);
        } else {
            mucFlags &= uint8_t(~kFlag_PushReentry);
            SendList(kOffStartOnActions);
        }
        return;
    }
    // Done before the silent test, so even a silent change shows the right material.
    SwapMat(on);
    // The flag covers a single change; the next one is heard and sends its actions.
    if ((mucFlags & kFlag_Silent) != 0) {
        mucFlags &= uint8_t(~kFlag_Silent);
        return;
    }
    LogPosition(on);
    PlayCue(on ? kSetOnCue : kSetOffCue);
    SendList(on ? kOffOnActions : kOffOffActions);
}

void Switch::UpdateOff(float dt) { UpdateSwitched(dt); }
void Switch::UpdateOn(float dt) { UpdateSwitched(dt); }

// The range is refreshed before it is tested, so the contextual action follows the hero's position
// of this same update.
void Switch::UpdateSwitched(float dt) {
    UpdateHeroPos(dt);
    UpdateHeroIsInRange();
    if ((mucFlags & kFlag_InRange) != 0 && HeroCanSwitch()) {
        // The result is stored, so a registration that is refused is tried again at the next
        // update.
        if (!mbOwnsAction) mbOwnsAction = ContextualActionManager::RegisterAction(kContextualType, mhSelf);
    } else if (mbOwnsAction) {
        // Ownership is given up only if the manager agrees; otherwise the withdrawal is repeated
        // at later updates.
        if (ContextualActionManager::UnregisterAction(kContextualType, false, mhSelf)) mbOwnsAction = false;
    }
}

// Asks whether a change is allowed at all, for the contextual action as well as for a web shot;
// distance is not looked at here.
bool Switch::HeroCanSwitch() const {
    if ((mucFlags & kFlag_Control) != 0) return false;
    const GameObjHandle hero = PlayerData::GetObjControlled();
    if (hero != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        // Starts at 1, so a hero who does not answer the message counts as able.
        uint8_t can = 1;
        gpAPILogic->SendMessage(hero, nullptr, kMsg_CanInteract, &can);
        if (can == 0) return false;
    }
    const trigger::Block block(GetParamData());
    switch (GetCurrentState()) {
        case kState_Off:
            return !block.Flag(kOffHeroCannotOn);
        case kState_On:
            // A push button stays usable in On even where switching off is forbidden, because
            // pressing it enters On again and does not turn it off.
            return !block.Flag(kOffHeroCannotOff) || block.Flag(kOffPushButton);
        default:
            return false;
    }
}

// The hero must be near, look towards the switch and stand on the side it faces. With range 3, the
// switch at the origin facing (0, 0, 1) and the hero at (0, 0, 2) facing (0, 0, -1), reach is 4 -
// 9 = -5, facing 2 and fronts -1: inside.
bool Switch::RangeTest(const BXVector3& switchPos, const BXVector3& switchFront, const BXVector3& heroPos,
                       const BXVector3& heroFront, float range, bool staying) {
    const BXVector3 v = switchPos - heroPos;
    const float reach = v.SquaredLength() - range * range;
    const float facing = heroFront * v;
    const float fronts = heroFront * switchFront;
    // The limits themselves count only for a hero already inside. At a distance of exactly 3 in
    // that example reach is 0, which lets him stay but not enter.
    if (staying) return reach <= 0.0f && facing >= 0.0f && fronts <= 0.0f;
    return reach < 0.0f && facing > 0.0f && fronts < 0.0f;
}

void Switch::UpdateHeroIsInRange() {
    const GameObjHandle hero = PlayerData::GetObjControlled();
    if (hero == kInvalidGameObjHandle || gpAPIGameObj == nullptr) {
        mucFlags &= uint8_t(~kFlag_InRange);
        return;
    }
    BUVector3 swAt(0.0f, 0.0f, 1.0f), swPos(0.0f, 0.0f, 0.0f), heroAt(0.0f, 0.0f, 1.0f), heroPos(0.0f, 0.0f, 0.0f);
    gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &swAt, &swPos);
    gpAPIGameObj->GetPos(hero, nullptr, nullptr, nullptr, &heroAt, &heroPos);
    float range = trigger::Block(mpSettings).F32(kSetRange, 0.0f);
    // A range that is not a finite number becomes 0, and then reach cannot fall below zero, so
    // nobody enters.
    if (!std::isfinite(range)) range = 0.0f;
    const bool staying = (mucFlags & kFlag_InRange) != 0;
    // The ray is cast only after the cheap test has passed, which spares a physics query at most
    // updates with the hero far off.
    const bool inside = RangeTest(SwVec(swPos), SwVec(swAt), SwVec(heroPos), SwVec(heroAt), range, staying) &&
                        HeroCanAccessSwitch(SwVec(heroPos));
    if (inside) {
        mucFlags |= kFlag_InRange;
    } else {
        mucFlags &= uint8_t(~kFlag_InRange);
    }
}

// Checks for a clear line from the hero to the switch, so it cannot be used through a wall.
bool Switch::HeroCanAccessSwitch(const BXVector3& heroPos) const {
    if (gpAPIPhysic == nullptr || gpAPIGameObj == nullptr) return false;
    BUVector3 swPos(0.0f, 0.0f, 0.0f);
    gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &swPos);
    // One unit above the hero's position, so that the ray does not run along the floor.
    const BXVector3 from = heroPos + BXVector3(0.0f, 1.0f, 0.0f);
    PSRayIntersectionIn in;
    in.vOrigin = from;
    // The full way to the switch and not a unit direction, so the length of the ray is the
    // distance itself.
    in.vDelta = SwVec(swPos) - from;
    in.uiObjMask = 1u;
    in.uiEnvMask = 0x02000001u;
    // The ray starts at the hero, so he has to be left out or he could block it himself.
    in.hIgnored = PlayerData::GetObjControlled();
    in.hRequester = mhSelf;
    PSRayIntersectionOut out;
    const uint32_t kind = gpAPIPhysic->RayIntersect(in, out);
    // Hitting nothing is also a no: the ray has to report this very switch.
    return kind == uint32_t(kRayResult_Object) && out.hObject == mhSelf;
}

void Switch::SetHeroPosInterpolationSpeed() {
    const GameObjHandle hero = PlayerData::GetObjControlled();
    if (hero == kInvalidGameObjHandle || gpAPIGameObj == nullptr) return;
    BUVector3 at(0.0f, 0.0f, 1.0f), pos(0.0f, 0.0f, 0.0f);
    gpAPIGameObj->GetPos(hero, nullptr, nullptr, nullptr, &at, &pos);
    const float posGap = (mvSpotPos - SwVec(pos)).Length();
    const float axisGap = (mvSpotAxis - SwVec(at)).Length();
    // Each speed grows with its gap, so position and facing arrive together: gaps of 2 and 0.5 get
    // speeds of 2 and 0.5 times kGlideRate, and both need the same time.
    mfPosSpeed = posGap * kGlideRate;
    mfAxisSpeed = axisGap * kGlideRate;
    // A hero already on the spot has nothing to glide: the placement ends at once rather than
    // waiting for speeds of zero to move him.
    if (posGap * posGap <= kPlacedEpsilon && axisGap * axisGap <= kPlacedEpsilon) mucFlags &= uint8_t(~kFlag_Placing);
}

void Switch::UpdateHeroPos(float dt) {
    // Needs both flags: once control is lost the hero is no longer moved, even if he had not
    // reached the spot.
    if ((mucFlags & (kFlag_Placing | kFlag_Control)) != (kFlag_Placing | kFlag_Control)) return;
    if (!(mfPosSpeed > 0.0f) || !(mfAxisSpeed > 0.0f)) {
        // One of the two is already there: the other still glides (a zero speed would never).
        if (!(mfPosSpeed > 0.0f) && !(mfAxisSpeed > 0.0f)) {
            mucFlags &= uint8_t(~kFlag_Placing);
            return;
        }
    }
    const GameObjHandle hero = PlayerData::GetObjControlled();
    if (hero == kInvalidGameObjHandle || gpAPIGameObj == nullptr) return;
    BUVector3 at(0.0f, 0.0f, 1.0f), pos(0.0f, 0.0f, 0.0f);
    gpAPIGameObj->GetPos(hero, nullptr, nullptr, nullptr, &at, &pos);
    // Starts from where the hero is now, so each update covers a step of the way that is left. A
    // part whose speed is zero keeps its present value.
    const BXVector3 newPos = mfPosSpeed > 0.0f ? MathUtil::DoLinearVector3Interpolation(mfPosSpeed, SwVec(pos), mvSpotPos, dt)
                                               : SwVec(pos);
    const BXVector3 newAxis = mfAxisSpeed > 0.0f
                                  ? MathUtil::DoLinearVector3Interpolation(mfAxisSpeed, SwVec(at), mvSpotAxis, dt)
                                  : SwVec(at);
    // Up is set to the world's Y axis, so the hero stands upright whatever the tilt of the spot
    // bone.
    const BUVector3 up(0.0f, 1.0f, 0.0f), front = newAxis, to = newPos;
    gpAPIGameObj->SetPos(hero, nullptr, &up, &front, &to);
    // Squared lengths are compared with kPlacedEpsilon, as in SetHeroPosInterpolationSpeed, and
    // both position and facing must be there.
    if ((mvSpotPos - newPos).SquaredLength() <= kPlacedEpsilon && (mvSpotAxis - newAxis).SquaredLength() <= kPlacedEpsilon) {
        mucFlags &= uint8_t(~kFlag_Placing);
    }
}

// Takes or releases the hero. A call that changes nothing returns at once, so the several places
// that release him can each do so without ending the contextual action twice.
void Switch::ActivateExternalControl(bool on) {
    if (((mucFlags & kFlag_Control) != 0) == on) return;
    if (!on) ContextualActionManager::ActionDone(kContextualType, mhSelf);
    SwControlRecord record{};
    // A release uses the same record with no controller and ucOn at 0; the other fields do not
    // differ.
    record.hController = on ? mhSelf : kInvalidGameObjHandle;
    record.ucOn = on ? 1 : 0;
    record.ucOne = 1;
    record.ucFive = 5;
    record.uiOne = 1;
    record.uiExitState = gated::kNone;
    // Changed before the hero is told, so anything that calls back into the switch during
    // SendMessage sees the new value. It changes even if there is no hero to tell.
    if (on) {
        mucFlags |= kFlag_Control;
    } else {
        mucFlags &= uint8_t(~kFlag_Control);
    }
    const GameObjHandle hero = PlayerData::GetObjControlled();
    if (hero != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(hero, nullptr, kMsg_ExternalControl, &record);
}

void Switch::PlaySwitchAnim(uint32_t index, uint32_t flags) {
    if (index >= kAnimCount) return;
    // A missing animation is treated as one that has just ended, so a switch without clips still
    // goes through its steps.
    if (mahAnims[index] == kInvalidResourceHandle) {
        HandleAnimEnd(index);
        return;
    }
    mAnim.Play(gated::kAnimCue, mahAnims[index], flags, 0, 0.0f, 0.0f, 1.0f, 1.0f, 3);
}

void Switch::PlayHeroAnim(uint32_t index) {
    if (index >= kHeroAnimCount) return;
    const GameObjHandle hero = PlayerData::GetObjControlled();
    // Without this animation no end event would come to release the hero, so he is let go at once.
    if (mahHeroAnims[index] == kInvalidResourceHandle) {
        ActivateExternalControl(false);
        return;
    }
    if (hero == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    uint8_t nodes[48] = {};
    // The hero fills the zeroed buffer with the nodes of his own tree, and the play node is taken
    // from its start. The update below is addressed to that node.
    gpAPILogic->SendMessage(hero, nullptr, kMsg_GetAnimTreeNodes, nodes);
    ControllerUpdateMsgData update;
    update.uiFlags = ControllerUpdateMsgData::kFlag_Play;
    std::memcpy(&update.mPlayNode, nodes, sizeof update.mPlayNode);
    update.mPlay.uiFlags = 0x10;
    update.mPlay.hCueRes = mahHeroAnims[index];
    update.mPlay.fStartTime = 0.0f;
    update.mPlay.fSpeed = 1.0f;
    update.mPlay.fFactor = 1.0f;
    update.mPlay.uiTransKind = 2;
    update.mPlay.fTransTime = 0.25f;
    update.mPlay.uiTransFlags = 3;
    update.mPlay.uiEndMsgVersion = 5;
    gpAPILogic->SendMessage(hero, nullptr, kMsg_ControllerUpdate, &update);
}

// Sorts out what follows an ended animation. Operating leads to a posted message, so
// PostHandleAnimEnd runs later and not inside the enter function, which matters when
// PlaySwitchAnim calls here for a missing clip.
void Switch::HandleAnimEnd(uint32_t index) {
    const uint32_t state = GetCurrentState();
    // In On any ended animation leads to the message, even one given as kSwNoIndex; in Off only
    // Operate and Three do.
    if (index == kAnim_Operate || (index == kAnim_Three && state == kState_Off) || state == kState_On) {
        if (gpAPILogic != nullptr) gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_SwitchAnimDone, nullptr, 0, kEngineState_Resources);
        return;
    }
    // The enabling clip has finished: only now does a disabled switch take up its starting
    // position.
    if (index == kAnim_Enable) {
        SetActivationState();
    } else if (index == kAnim_Disable) {
        GoTo(kState_Disabled);
    }
}

// The second half of a change made by the hero. It goes by the state at this moment, and in
// Disabled it does nothing.
void Switch::PostHandleAnimEnd() {
    const uint32_t state = GetCurrentState();
    if (state == kState_Off) {
        SwapMat(false);
        LogPosition(false);
        PlayCue(kSetOffCue);
        SendList(kOffOffActions);
    } else if (state == kState_On) {
        SwapMat(true);
        LogPosition(true);
        PlayCue(kSetOnCue);
        // A repeated press of a push button sends its own list in place of the on actions.
        SendList((mucFlags & kFlag_PushReentry) != 0 ? kOffPushDoneActions : kOffOnActions);
    }
}

void Switch::LogPosition(bool on) const {
    VK_LOG("doors", "F%u %s %s%s", gated::Frame(), gated::SelfName().sz, on ? "on" : "off",
           (mucFlags & kFlag_ByHero) != 0 ? " hero" : "");
}

// On swaps each listed material with itself, which brings back its own look; Off swaps in the
// replacement.
void Switch::SwapMat(bool on) {
    const trigger::Block settings(mpSettings);
    const GLArgBlockArray<SwMaterialPair>* pairs = settings.Array<SwMaterialPair>(kSetMaterials);
    if (pairs == nullptr || gpAPI3dObj == nullptr) return;
    for (uint32_t i = 0; i < pairs->GetCount(); ++i) {
        SwMaterialPair pair;
        std::memcpy(&pair, pairs->GetElementData(i), sizeof pair);
        const int32_t material = gated::FindMaterial(kGameObjHandle_Self, pair.uiMaterial);
        if (material < 0) continue;
        const int32_t replacement = on ? material : gated::FindMaterial(kGameObjHandle_Self, pair.uiOffMaterial);
        // A pair with either material missing on the object is left out and the rest are still
        // swapped.
        if (replacement < 0) continue;
        gpAPI3dObj->MaterialSwap(kGameObjHandle_Self, nullptr, uint32_t(material), uint32_t(replacement));
    }
}

// Cues come from the geometry's settings, while SendList reads its actions from the object's own
// block.
void Switch::PlayCue(uint32_t offset) const {
    const ResourceHandle cue = gated::FindResource(gated::kCueType, SettingsWord(offset));
    if (cue != kInvalidResourceHandle && gpAPIAudio != nullptr) gpAPIAudio->PlayCueOnce(cue);
}

void Switch::SendList(uint32_t offset) const {
    const trigger::Block block(GetParamData());
    if (block.Has(offset)) block.SendList(offset);
}

// The data begins with the sender's handle and an event number, and the event's own data follows
// at byte 8. Events from anyone but the hero now controlled are ignored.
void Switch::HandleForwardedEvent(void* data) {
    uint32_t words[2] = {};
    std::memcpy(words, data, sizeof words);
    const GameObjHandle hero = PlayerData::GetObjControlled();
    if (hero == kInvalidGameObjHandle || words[0] != hero) return;
    uint8_t* payload = static_cast<uint8_t*>(data) + 8;
    if (words[1] == 0) {
        // An animation of the hero ended: the forwarded record is addressed, not copied.
        const AnimCueEnd_MsgData* end = nullptr;
        std::memcpy(&end, payload, sizeof end);
        if (end == nullptr) return;
        // The invalid handle is ruled out first, since a missing hero animation holds that same
        // value and would match.
        if (end->hResource != kInvalidResourceHandle &&
            (end->hResource == mahHeroAnims[0] || end->hResource == mahHeroAnims[1])) {
            ActivateExternalControl(false);
        }
        return;
    }
    if (words[1] != kMsg_HitData) return;
    // The hero was hit while operating: the hit is his to answer (word 0 := 2).
    const uint32_t two = 2;
    std::memcpy(payload, &two, 4);
    ActivateExternalControl(false);
    // Read before the reverse clip is played, because that takes over the same cue.
    const float remaining = mAnim.GetDuration(gated::kAnimCue) - mAnim.GetTime(gated::kAnimCue);
    // So close to its end the operation counts as done and the change stands. The negated test
    // also returns if the value is not a number.
    if (!(remaining > kReverseMinRemaining)) return;
    if (mahAnims[kAnim_Reverse] != kInvalidResourceHandle) {
        mAnim.Play(gated::kAnimCue, mahAnims[kAnim_Reverse], 0, 0, 0.0f, 0.0f, 1.0f, 1.0f, 3);
        if (gpAPIAnimation != nullptr) {
            AnimCueGetParams cue;
            cue.uiId = gated::kAnimCue;
            // The reverse clip starts at the matching pose: 0.5 s into an operating clip of 2 s,
            // 1.5 s remain, and the reverse clip begins at 1.5.
            gpAPIAnimation->AnimCueSetTime(kGameObjHandle_Self, nullptr, cue, remaining);
        }
    }
    // Without the flag the way back takes the immediate path, so the hero who was hit is not
    // seized again.
    mucFlags &= uint8_t(~kFlag_ByHero);
    GoTo(GetCurrentState() == kState_Off ? kState_On : kState_Off);
}

// Fills the answer for both cases: the hit's tag, position and direction are echoed, and the code
// stays at not taken unless a web shot works the switch.
void Switch::HandleHit(const HitData& hit, HitDataResult& result) {
    result.uiWord = hit.uiTagValue;
    std::memcpy(result.afPosition, hit.afOrigin, sizeof result.afPosition);
    std::memcpy(result.afDirection, hit.afDirection, sizeof result.afDirection);
    result.ucCode = HitDataResult::kCode_NotTaken;
    const uint32_t webShot = SettingsWord(kSetWebShotTarget);
    if (hit.uiType == kHitType_WebShot && webShot != 0 && webShot != gated::kNone && HeroCanSwitch()) {
        result.ucCode = HitDataResult::kCode_Taken;
        mucFlags &= uint8_t(~kFlag_ByHero);
        // HeroCanSwitch has already ruled out Disabled, so this is a plain toggle. It takes the
        // immediate path, as the hero is not at the switch.
        GoTo(GetCurrentState() == kState_Off ? kState_On : kState_Off);
    }
}

int32_t Switch::HandleAction(DoActionData* data) {
    trigger::Action action;
    if (mpSettings == nullptr || !trigger::ReadAction(data, action)) return BaseLogic::HandleAction(data);
    // The pending state counts, so an action sees a change requested just before it.
    const uint32_t state = PendingState();
    const bool control = (mucFlags & kFlag_Control) != 0;
    switch (action.uiAction) {
        case kAction_SwitchOn:
            if (state != kState_Disabled) {
                // Cleared so that a change by an action does not take hold of the hero.
                mucFlags &= uint8_t(~kFlag_ByHero);
                GoTo(kState_On);
            }
            return 1;
        case kAction_SwitchOff:
            // While the hero is being controlled the request is dropped, not kept for later, yet
            // still reported as handled.
            if (state != kState_Disabled && !control) {
                mucFlags &= uint8_t(~kFlag_ByHero);
                GoTo(kState_Off);
            }
            return 1;
        case kAction_SwitchEnable:
            // Only the animation is started; the switch leaves Disabled when it ends, through
            // HandleAnimEnd, or at once if there is no such clip.
            if (state == kState_Disabled) PlaySwitchAnim(kAnim_Enable, 0x10);
            return 1;
        case kAction_SwitchDisable:
            if (!control && state != kState_Disabled) {
                PlaySwitchAnim(kAnim_Disable, 0x10);
                GoTo(kState_Disabled);
            }
            return 1;
        case kAction_SwitchDeactivate:
            if (ContextualActionManager::UnregisterAction(kContextualType, false, mhSelf)) mbOwnsAction = false;
            // Only the first deactivation saves: a second one in a row leaves the saved state as
            // it is.
            if (muiSavedState == 0xFFFF) muiSavedState = state;
            trigger::ActivateSelf(false);
            return 1;
        case kAction_SwitchActivate:
            mucFlags &= uint8_t(~kFlag_ByHero);
            // Returns to the saved state and then frees the slot, so that later resets go by the
            // starting position again.
            if (muiSavedState != 0xFFFF) {
                GoTo(muiSavedState);
                muiSavedState = 0xFFFF;
            }
            trigger::ActivateSelf(true);
            return 1;
        default:
            break;
    }
    return BaseLogic::HandleAction(data);
}

// Cases that break go on to BaseLogic as well, while those that return end here.
int32_t Switch::HandleMessage(uint32_t message, void* data) {
    if (mpSettings == nullptr) return BaseLogic::HandleMessage(message, data);
    switch (message) {
        case kMsg_AnimCueEnd: {
            uint32_t index = kSwNoIndex;
            if (data != nullptr) {
                const AnimCueEnd_MsgData* end = static_cast<const AnimCueEnd_MsgData*>(data);
                for (uint32_t i = 0; i < kAnimCount; ++i) {
                    // Missing animations hold the invalid handle and must not match. If two slots
                    // share a clip, the later index wins.
                    if (end->hResource != kInvalidResourceHandle && end->hResource == mahAnims[i]) index = i;
                }
            }
            HandleAnimEnd(index);
            break;
        }
        case kMsg_SwitchAnimDone:
            PostHandleAnimEnd();
            break;
        case kMsg_LevelRespawned:
        case kMsg_Activate:
            Reset();
            break;
        case kMsg_DoContextualAction: {
            // Set before the transition, as EnterSwitched reads it to choose the hero's path.
            mucFlags |= kFlag_ByHero;
            const uint32_t state = GetCurrentState();
            if (state == kState_Off) {
                GoTo(kState_On);
            } else if (state == kState_On) {
                // A push button asks for On while in On, which reaches EnterSwitched with On as
                // the previous state.
                GoTo(trigger::Block(GetParamData()).Flag(kOffPushButton) ? kState_On : kState_Off);
            }
            // The enter function runs within this message, so the hero is taken over without
            // waiting for the next transition.
            if (gpAPILogic != nullptr) gpAPILogic->ForceStateTransition();
            break;
        }
        case kMsg_Respawned:
            gated::InitAutoDeactivate();
            return 1;
        case kMsg_ForwardAnimEvent:
            if (data == nullptr) return 0;
            HandleForwardedEvent(data);
            break;
        case kMsg_HitData: {
            if (data == nullptr) return 0;
            const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : 0;
            // A shorter message is read only for its own length; a size of 0 or one above
            // kWireSize is replaced by kWireSize.
            const HitData hit = HitData::FromBytes(data, size == 0 || size > HitData::kWireSize ? HitData::kWireSize : size);
            HitDataResult result;
            HandleHit(hit, result);
            result.hObject = mhSelf;
            if (gpAPILogic != nullptr) {
                // The attacker and the source of the hit are each told whether it was taken, if
                // their handles are valid.
                if (hit.hAttacker != kInvalidGameObjHandle) gpAPILogic->SendMessage(hit.hAttacker, nullptr, kMsg_HitResult, &result);
                if (hit.hSource != kInvalidGameObjHandle) gpAPILogic->SendMessage(hit.hSource, nullptr, kMsg_HitResult, &result);
            }
            break;
        }
        case kMsg_ExternalControlTakenOver:
            GoTo(GetCurrentState() == kState_Off ? kState_On : kState_Off);
            // Cleared directly and not through ActivateExternalControl: someone else now holds the
            // hero, and a release record would disturb that. The toggle above takes back the
            // change he had begun.
            mucFlags &= uint8_t(~kFlag_Control);
            break;
        default:
            break;
    }
    return BaseLogic::HandleMessage(message, data);
}

GL_LOGIC_FACTORY(Switch)
