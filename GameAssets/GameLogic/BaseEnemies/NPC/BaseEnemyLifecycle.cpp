// The enemy base: the state changes it accepts, every state entry, the Active and InCutscene
// states, activation, pause, aggression, the physics reset and the targeting settings.
#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/BaseEnemy.h"
#include "GameAssets/GameLogic/BaseGameplay/EnemyGroupManager.h"
#include "GameAssets/GameLogic/BaseGameplay/HUD/HUDPrompt3D.h"
#include "GameAssets/GameLogic/Common/FX/OpacityManager.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Platform/Os/Log.h"

namespace {

// The body collision primitive's index, -1 without one.
int32_t BodyPrim(const BaseEnemyParams* params) {
    // Also -1 without the physics API, so a caller that has tested for 0 or more may use
    // gpAPIPhysic without a null check, as PreEnter does.
    if (params == nullptr || gpAPIPhysic == nullptr) return -1;
    return gpAPIPhysic->ColPrimFindIndexFromCRC(kGameObjHandle_Self, nullptr, params->uiBodyPrimCRC);
}

// Queues the message, while Send below delivers it at once. Both skip an invalid handle, so
// callers can pass empty weapon slots.
void Post(GameObjHandle to, uint32_t message) {
    if (to != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->PostMessage(to, nullptr, message, nullptr, 0, kPostQueue_Auto);
}

void Send(GameObjHandle to, uint32_t message) {
    if (to != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(to, nullptr, message, nullptr);
}

}  // namespace

// One bit per state, eight to a byte: state 20 sets bit 4 of byte 2. States from 88 up are
// dropped, as they would write past the array.
BaseEnemy::StateSet::StateSet(std::initializer_list<uint32_t> states) {
    for (const uint32_t s : states) {
        if (s < 88) aucBits[s >> 3] |= uint8_t(1u << (s & 7));
    }
}

// The range test comes first, so a state from 88 up is simply not in the set and nothing is read
// past the array.
bool BaseEnemy::StateSet::Test(uint32_t s) const { return s < 88 && (aucBits[s >> 3] & (1u << (s & 7))) != 0; }

// States in which CanPause refuses. A state added to the table can be paused unless it is listed
// here.
const BaseEnemy::StateSet BaseEnemy::skCannotPauseState = {0,  2,  3,  20, 23, 28, 30, 37, 39, 40,
                                                           41, 53, 54, 55, 61, 62, 73, 82, 83, 84};
// States in which CanStickOnFloor answers yes; here a state left out means no.
const BaseEnemy::StateSet BaseEnemy::skStickOnFloor = {10, 30, 31, 34, 37, 57, 69};

bool BaseEnemy::CannotPauseIn(uint32_t state) { return skCannotPauseState.Test(state); }

bool BaseEnemy::StickOnFloorIn(uint32_t state) { return skStickOnFloor.Test(state); }

// Asked by SetNextState once the enemy is in RagdollDeath or Dead.
bool BaseEnemy::AcceptedWhileDead(uint32_t state) const {
    // The patrol and the initial state only for an enemy brought back (its health given again):
    // a dead enemy at health 0 is not sent back into combat (its initial state is CombatIdle).
    if (state == kState_Dead || state == kState_DieInVortex) return true;
    return mKnowledgeBank.muiHealth != 0 && (state == muiPatrolState || state == muiInitialState);
}

// Filters requests before the base class sees them. 0xFFFF skips the table test, and
// kEnemyStateCount passes only for a class that sets mbHoldsState86. The death test reads the main
// layer whatever layer the request is for, so a dead enemy refuses changes on its other layers
// too.
void BaseEnemy::SetNextState(uint32_t state, uint32_t layer) {
    // A state outside the table (the enemy's and its class's, which start at 87 and leave 86
    // unused unless the class holds it) is no request.
    if (state != 0xFFFFu && (state >= GetNbStates() || state == kState_Unused78 || (state == kEnemyStateCount && !mbHoldsState86))) {
        VK_LOG("logic", "F%u %s state %u ignored: not one of its %u states", camlog::Frame(), LogName(), state, GetNbStates());
        return;
    }
    const uint32_t current = GetCurrentState(kMainLayer);
    if ((current == kState_RagdollDeath || current == kState_Dead) && !AcceptedWhileDead(state)) return;
    BaseAI::SetNextState(state, layer);
}

// Takes back what the previous state may have left behind: time scales, hit ignore masks, path
// look-ahead, body collision bits and the ground snap. A state that needs other values has to set
// them in its own entry, after this.
void BaseEnemy::PreEnter(uint32_t left) {
    BaseAI::PreEnter(left);
    // A template gets the base class's part only.
    if (mbTemplate) return;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetTimeScale(kGameObjHandle_Self, nullptr, 1.0f);
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetPhysicTimeScale(kGameObjHandle_Self, nullptr, 1.0f);
    mHitHelper.muiIgnoreTypeMask = 0;
    mHitHelper.musIgnoreSubtypeMask = 0;
    // In combat with the target outside the attack zone: back to the zone instead.
    if (IsStateAffectedByzone() && !IsTargetInAttackZone()) {
        SetNextStateUseTransition(kState_OutOfZoneMoveBackToInitialPos);
        return;
    }
    if (mpPathfinding != nullptr) mpPathfinding->SetLookAhead(kPathLookAhead);
    const int32_t prim = BodyPrim(mpEnemyParams);
    if (prim >= 0) {
        const uint32_t i = uint32_t(prim);
        // The bit goes into both collision masks and out of both NoCR masks, so the four calls
        // belong together. The primitive index being valid already proves that gpAPIPhysic is set.
        gpAPIPhysic->ColPrimCollisionFlagsObjAdd(kGameObjHandle_Self, nullptr, i, 0x1000);
        gpAPIPhysic->ColPrimCollisionFlagsEnvAdd(kGameObjHandle_Self, nullptr, i, 0x1000);
        gpAPIPhysic->ColPrimNoCRFlagsObjRemove(kGameObjHandle_Self, nullptr, i, 0x1000);
        gpAPIPhysic->ColPrimNoCRFlagsEnvRemove(kGameObjHandle_Self, nullptr, i, 0x1000);
    }
    mKnowledgeBank.mbGroundSnap = 0;
}

void BaseEnemy::EnterActive(uint32_t from) {
    BaseAI::EnterActive(from);
    // ExitActive is the counterpart, so targeting is on only while the enemy is in Active.
    ActivateTargeting();
}

void BaseEnemy::ExitActive(uint32_t) { DeactivateTargeting(); }

void BaseEnemy::PreUpdateActive(float dt) {
    BaseAI::PreUpdateActive(dt);
    UpdateNavMeshInformation();
}

void BaseEnemy::EnterInCutsceneImp() {
    // A weapon kind outside the table means an empty hand. In that case no weapon is activated,
    // not even the one in slot 4. Kind 3 also brings in slot 2.
    const GameObjHandle inHand = muiWeaponKind < kWeaponCount ? mhWeapons[muiWeaponKind] : kInvalidGameObjHandle;
    if (inHand == kInvalidGameObjHandle) return;
    Post(inHand, kMsg_Activate);
    if (muiWeaponKind == 3) Post(mhWeapons[2], kMsg_Activate);
    Post(mhWeapons[4], kMsg_Activate);
}

void BaseEnemy::UpdateInCutscene(float) {
    // mbCutscenePrepared holds the enemy here: HandleBeforeBeginCutscene sets it and
    // HandleEndCutscene clears it, and the next update then leaves for the patrol.
    if (!mbCutscenePrepared) SetNextState(kState_PatrolMove, kMainLayer);
}

void BaseEnemy::HandleBeforeBeginCutscene() {
    // Takes group bit 8 off the weapon in hand, slot 4 and, for kind 3, slot 2. HandleEndCutscene
    // works out the same handles again from muiWeaponKind, so the kind must not change in between
    // or the bit goes back to a different weapon.
    const GameObjHandle inHand = muiWeaponKind < kWeaponCount ? mhWeapons[muiWeaponKind] : kInvalidGameObjHandle;
    if (gpAPIGameObj != nullptr) {
        for (const GameObjHandle w : {inHand, mhWeapons[4], muiWeaponKind == 3 ? mhWeapons[2] : kInvalidGameObjHandle}) {
            if (w != kInvalidGameObjHandle) gpAPIGameObj->RemoveGroupMask(w, nullptr, 8);
        }
    }
    OpacityManager::ChangeObjectOpacity(mhOwnObject, 1.0f, 0.0f, true, false);
    mbCutscenePrepared = true;
    VK_LOG("enemy", "F%u %s cutscene in", camlog::Frame(), LogName());
}

void BaseEnemy::HandleEndCutscene() {
    const GameObjHandle inHand = muiWeaponKind < kWeaponCount ? mhWeapons[muiWeaponKind] : kInvalidGameObjHandle;
    if (gpAPIGameObj != nullptr) {
        for (const GameObjHandle w : {inHand, mhWeapons[4], muiWeaponKind == 3 ? mhWeapons[2] : kInvalidGameObjHandle}) {
            if (w != kInvalidGameObjHandle) gpAPIGameObj->AddGroupMask(w, nullptr, 8);
        }
    }
    mbCutscenePrepared = false;
    VK_LOG("enemy", "F%u %s cutscene out", camlog::Frame(), LogName());
}

void BaseEnemy::HandleTargettableSettings(const void* data) {
    // The sender's block is changed in place, which is why the const is cast away. Only the four
    // bytes of the bone are written; the rest of the settings stay as sent.
    if (data == nullptr || mpEnemyParams == nullptr) return;
    // The first element aims at the targeting bone.
    std::memcpy(static_cast<uint8_t*>(const_cast<void*>(data)) + TargettableSettingData::kOffBone, &mpEnemyParams->uiTargetBoneCRC, 4);
}

void BaseEnemy::SetAggressor(GameObjHandle handle) {
    // The aggressor is remembered for 10 seconds if it is the object the player controls,
    // otherwise for 5, an invalid handle included. Each call restarts the timer with its own
    // length: the player at second 0 and another attacker at second 4 make it end at 9, not 10.
    mfAggressorSeconds = handle != kInvalidGameObjHandle && handle == PlayerData::GetObjControlled() ? 10.0f : 5.0f;
    if (gpAPIGameObj != nullptr && muiShortTimer != 0xFFFFFFFFu) {
        gpAPIGameObj->TimerSetInterval(muiShortTimer, mfAggressorSeconds);
        gpAPIGameObj->TimerReset(muiShortTimer);
        gpAPIGameObj->TimerStart(muiShortTimer);
    }
    mbAggressorTimerOn = true;
    BaseAI::SetAggressor(handle);
}

bool BaseEnemy::CanStickOnFloor() const {
    const uint32_t s = GetCurrentState(kMainLayer);
    // The set lists shared states only, so a class's own state never sticks to the floor.
    return s < kFirstClassState && StickOnFloorIn(s);
}

bool BaseEnemy::CanPause() const {
    const uint32_t s = GetCurrentState(kMainLayer);
    // Here the range test matters more: a class's own state is not in the set, and without the
    // test it would count as one that can be paused.
    return s < kFirstClassState && !CannotPauseIn(s);
}

void BaseEnemy::Pause() {
    // Refuses without a word to the caller, who has to ask CanPause to know whether the pause took
    // hold.
    if (!CanPause()) return;
    if ((mucFlags2 & kFlag2_HaloShown) != 0) DeactivateHealthHalo();
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Pause(kGameObjHandle_Self, nullptr, true);
    // Slots 1 to 3 only; UnPause covers the same ones, and the two lists have to match or a weapon
    // would stay paused.
    for (const uint32_t w : {2u, 1u, 3u}) Send(mhWeapons[w], kMsg_Pause);
    VK_LOG("enemy", "F%u %s pause", camlog::Frame(), LogName());
}

void BaseEnemy::UnPause() {
    // No state test here, so an enemy can be released whatever state it is in. The health halo
    // that Pause took down is not shown again by this method.
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Pause(kGameObjHandle_Self, nullptr, false);
    for (const uint32_t w : {2u, 1u, 3u}) Send(mhWeapons[w], kMsg_UnPause);
    VK_LOG("enemy", "F%u %s unpause", camlog::Frame(), LogName());
}

// Keeps the enemy on the group manager's passive list for as long as it patrols; ExitPatrol takes
// it off again.
void BaseEnemy::EnterPatrol(uint32_t) { EnemyGroupManager::RegisterPassiveEnemy(mhOwnObject, mKnowledgeBank.meEnemyClass); }

void BaseEnemy::ExitPatrol(uint32_t) { EnemyGroupManager::UnregisterEnemy(mhOwnObject, EnemyGroupManager::kList_Passive); }

GameObjHandle BaseEnemy::SenseAbility() const {
    uint32_t universe = GetUniverse();
    // Universe 2 has no player of its own, so the controlled universe stands in: with 1
    // controlled, player 1 is returned. After that anything above 1 yields an invalid handle,
    // which the callers treat as nobody to tell.
    if (universe == 2) universe = UniverseManager::smuiControlledUniverse;
    return universe <= 1 ? PlayerData::GetPlayerGameObj(universe) : kInvalidGameObjHandle;
}

void BaseEnemy::SendSenseRecord(uint32_t message, uint32_t kind, const uint8_t (&flags)[5]) {
    const GameObjHandle sense = SenseAbility();
    if (sense == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    // The registration record: the object, five floats (zero), four flag bytes, a byte, the kind.
    uint8_t record[36] = {};
    // The handle fills bytes 0 to 3, the floats 4 to 23, the flags 24 to 28 and the kind 32 to 35.
    // Bytes 29 to 31 are padding and stay zero. The receiver reads by these offsets, so they
    // cannot move on one side alone.
    std::memcpy(record, &mhOwnObject, 4);
    std::memcpy(record + 24, flags, 5);
    std::memcpy(record + 32, &kind, 4);
    gpAPILogic->SendMessage(sense, nullptr, message, record);
}

void BaseEnemy::RegisterWithSense(bool on) {
    if (on) {
        // This lookup serves the log line only; SendSenseRecord makes its own and gives up without
        // a player.
        if (SenseAbility() != kInvalidGameObjHandle) VK_LOG("enemy", "F%u %s sense register", camlog::Frame(), LogName());
        SendSenseRecord(kMsg_RegisterVelkarSenseObject, kSenseKind_Enemy, {0, 0, 0, 0, 0});
        return;
    }
    const GameObjHandle sense = SenseAbility();
    if (sense == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    VK_LOG("enemy", "F%u %s sense remove", camlog::Frame(), LogName());
    // Removal needs only the handle, not the whole record. It is sent at once, so the address of a
    // local is enough.
    GameObjHandle own = mhOwnObject;
    gpAPILogic->SendMessage(sense, nullptr, kMsg_UnregisterVelkarSenseHandle, &own);
}

// Activation resets the physics and brings out the weapon. Deactivation sends a message to slots 1
// to 4, empty ones being skipped by Send. The effects follow in both cases.
void BaseEnemy::Activate(bool on) {
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, on ? 1u : 0u);
    if (on) {
        ResetPhysic();
        ToggleWeapon(true);
    } else {
        for (const uint32_t w : {3u, 2u, 1u, 4u}) Send(mhWeapons[w], kMsg_Deactivate);
    }
    ActivateVFX(on);
    VK_LOG("enemy", "F%u %s %s", camlog::Frame(), LogName(), on ? "activate" : "deactivate");
}

void BaseEnemy::SetAgressive(bool on) {
    mbAggressive = on;
    if (!mbAutoDeactivationFollowsAggression || gpAPILogic == nullptr) return;
    // Inverted on purpose of the message: an aggressive enemy sends 0 and so is kept from being
    // deactivated by distance, a calm one sends 1.
    uint8_t enable = on ? 0 : 1;
    gpAPILogic->PostMessage(mhOwnObject, nullptr, kMsg_EnableAutoDeactivation, &enable, 1, kPostQueue_Auto);
}

void BaseEnemy::EnableAutoDeactivation(bool on) {
    // On: the enemy is put back under the distance auto-deactivation at its spawner's distances
    // (it holds none of its own; without a spawner, or one never deactivated, it keeps what it
    // has). Off: taken out of it, with its weapons.
    mbAutoDeactivation = on;
    if (gpAPIGameObj == nullptr) return;
    if (on) {
        if (mhSpawner == kInvalidGameObjHandle) return;
        GODeactivableDistances distances;
        gpAPIGameObj->GetAutoDeactivationDistances(mhSpawner, nullptr, distances);
        // Written as a negated range so that a NaN distance is refused as well as zero, negative
        // and huge ones.
        if (!(distances.fDeactivation > 0.0f && distances.fDeactivation < 1.0e30f)) return;
        gpAPIGameObj->AutoDeactivationAddDeactivableObjects(kGameObjHandle_Self, nullptr, distances);
        return;
    }
    gpAPIGameObj->AutoDeactivationRemoveDeactivableObjects(kGameObjHandle_Self, nullptr);
    // Only switching off is passed on to the weapons; switching on returns above without telling
    // them.
    for (const GameObjHandle w : mhWeapons) {
        if (w == kInvalidGameObjHandle || gpAPILogic == nullptr) continue;
        uint32_t zero = 0;
        gpAPILogic->SendMessage(w, nullptr, kMsg_EnableAutoDeactivation, &zero);
    }
}

bool BaseEnemy::IsDying() const {
    const uint32_t s = GetCurrentState(kMainLayer);
    if (s == kState_DeathIn || s == kState_RagdollDeath || s == kState_Dead || s == kState_DieInVortex) return true;
    // Health 0 alone is not enough: an enemy killed in the air counts as dying once it is on the
    // ground, or in one of the death states above. WebSlamOuch counts without ground contact.
    return mKnowledgeBank.muiHealth == 0 && (mKnowledgeBank.mbOnGround != 0 || s == kState_WebSlamOuch);
}

bool BaseEnemy::IsStateAffectedByzone() const {
    // Either of the two bits in the combat word frees the enemy from the attack zone, so PreEnter
    // does not send it back even when its target is outside.
    return mKnowledgeBank.mbInCombat != 0 && mKnowledgeBank.muiHealth != 0 &&
           (mKnowledgeBank.muiCombatWord & (0x400000u | 0x800000u)) == 0;
}

void BaseEnemy::SetTargetingPriority(uint32_t priority) {
    // Types 1 and 2 keep the priority they have.
    for (const uint32_t type : {0u, 3u, 4u}) mTargeting.SetPriority(type, priority);
}

// Brings the body back to its standard setup: mass, collision masks, context, saved parameters and
// centre of mass. Without a body primitive the masks are left alone and the rest still applies.
void BaseEnemy::ResetPhysic() {
    if (mbTemplate || gpAPIPhysic == nullptr) return;
    gpAPIPhysic->ColPrimFlagsRemoveFromAllPrimitives(kGameObjHandle_Self, nullptr, 1);
    gpAPIPhysic->SetBodyActivationState(kGameObjHandle_Self, nullptr, PSActivationState_e(0));
    // A mass that is NaN, infinite, zero or negative is not passed on, and the body keeps the one
    // it has.
    if (mpEnemyParams != nullptr && std::isfinite(mpEnemyParams->fMass) && mpEnemyParams->fMass > 0.0f) {
        gpAPIPhysic->SetMass(kGameObjHandle_Self, nullptr, mpEnemyParams->fMass);
    }
    const int32_t prim = BodyPrim(mpEnemyParams);
    if (prim >= 0) {
        const uint32_t i = uint32_t(prim);
        // Both collision masks here contain the 0x1000 bit that PreEnter adds on its own at each
        // state entry, so the two methods agree on it.
        gpAPIPhysic->ColPrimCollisionFlagsObjAdd(kGameObjHandle_Self, nullptr, i, 0x10E1);
        gpAPIPhysic->ColPrimCollisionFlagsEnvAdd(kGameObjHandle_Self, nullptr, i, 0x2001021);
        gpAPIPhysic->ColPrimCollisionFlagsObjRemove(kGameObjHandle_Self, nullptr, i, 0x400000);
        gpAPIPhysic->RemoveFlags(kGameObjHandle_Self, nullptr, 2);
        gpAPIPhysic->ColPrimFlagsAdd(kGameObjHandle_Self, nullptr, i, 0x11);
        gpAPIPhysic->ColPrimFlagsRemove(kGameObjHandle_Self, nullptr, i, 0x40);
        gpAPIPhysic->ColPrimNoCRFlagsEnvRemove(kGameObjHandle_Self, nullptr, i, 0x2000001);
        gpAPIPhysic->ColPrimNoCRFlagsObjRemove(kGameObjHandle_Self, nullptr, i, 1);
        gpAPIPhysic->SetContext(kGameObjHandle_Self, nullptr, 3);
        gpAPIPhysic->SetKeyColPrimID(kGameObjHandle_Self, nullptr, i);
        // Clears every disable bit first, so that exactly 0x8004 is left after the next call. In
        // the opposite order nothing would remain.
        gpAPIPhysic->ColPrimDisableCollisionFlagsRemove(kGameObjHandle_Self, nullptr, i, 0xFFFFFFFFu);
        gpAPIPhysic->ColPrimDisableCollisionFlagsAdd(kGameObjHandle_Self, nullptr, i, 0x8004);
    } else {
        gpAPIPhysic->SetContext(kGameObjHandle_Self, nullptr, 3);
    }
    // Writes back the whole saved set, so a friction changed since, for example by
    // DisableFriction, is replaced. Before a set has been saved the current parameters stay.
    if (mbPhysicSaved) gpAPIPhysic->SetPhysicParams(kGameObjHandle_Self, nullptr, mSavedPhysicParams);
    const BUVector3 centre(0.0f, 1.0f, 0.0f);
    gpAPIPhysic->SetCenterOfMassLocal(kGameObjHandle_Self, nullptr, &centre);
}

void BaseEnemy::DisableFriction() {
    if (gpAPIPhysic == nullptr) return;
    PSPhysicParams p;
    // Reads the full set first because SetPhysicParams takes all of it; only the friction changes.
    // The old value is not kept here.
    gpAPIPhysic->GetPhysicParams(kGameObjHandle_Self, nullptr, p);
    p.fFriction = 0.0f;
    gpAPIPhysic->SetPhysicParams(kGameObjHandle_Self, nullptr, p);
}

void BaseEnemy::InitButtonMashingHelpers() {
    ButtonMashingHelper::Params p;
    p.fFirst = 0.0f;
    p.fProgressMin = 0.0f;
    p.fProgressMax = 1.0f;
    p.fRateThreshold0 = 3.0f;
    p.fRateThreshold1 = 3.0f;
    p.fDecay = -0.2f;
    p.fGain0 = 0.2f;
    p.fGain1 = 0.2f;
    p.uiLogicInput = 50;
    p.ucFlags = ButtonMashingHelper::kOption_Prompt3D;
    mButtonMashing.SetParams(p);
    // Having the 3D prompt as an option does not show it yet: it starts switched off.
    if ((p.ucFlags & ButtonMashingHelper::kOption_Prompt3D) != 0) HUDPrompt3D::Activate(kHUDPrompt3D_Button, false);
}

// The offset is given in the local axes of the bone, or of the object when no bone is set. At
// position (5, 0, 3) with an upright y axis, an offset of (0, 2, 0) gives (5, 2, 3). If the API
// needed is absent, position and axes stay zero and so does the result.
BXVector3 TargettableElement::GetTargetPosWithOffset(GameObjHandle handle) const {
    BXVector3 result(0.0f, 0.0f, 0.0f), x(0.0f, 0.0f, 0.0f), y(0.0f, 0.0f, 0.0f), z(0.0f, 0.0f, 0.0f);
    if (uiBone == 0xFFFFFFFFu) {
        if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(handle, nullptr, &x, &y, &z, &result);
    } else if (gpAPI3dObj != nullptr) {
        BUVector3 bx(0.0f, 0.0f, 0.0f), by(0.0f, 0.0f, 0.0f), bz(0.0f, 0.0f, 0.0f), at(0.0f, 0.0f, 0.0f);
        gpAPI3dObj->BoneGetWorldPos(handle, nullptr, uiBone, &bx, &by, &bz, &at);
        // The bone call fills BUVector3 values, so position and axes are copied over for the
        // shared offset step below.
        result = BXVector3(at.x, at.y, at.z);
        x = BXVector3(bx.x, bx.y, bx.z), y = BXVector3(by.x, by.y, by.z), z = BXVector3(bz.x, bz.y, bz.z);
    }
    // Compares the squared length, so an offset must be longer than 0.1 to count; one of 0.05 is
    // ignored.
    if (vOffset.SquaredLength() > 0.01f) result = result + x * vOffset.x + y * vOffset.y + z * vOffset.z;
    return result;
}
