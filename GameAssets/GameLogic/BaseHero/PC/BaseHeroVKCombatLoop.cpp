// The hero's fighting loop: trying a move from the input, refreshing what the combo engine
// needs to know, picking and keeping a target, the five initiators, the generic start, update
// and end of every combat move, and the Attack, Combo and ComboOutro callbacks.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>

#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/Physic/Modules/PSCharacterModules.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "GameAssets/GameLogic/BaseGameplay/EnemyGroupManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/CooldownManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Targeting/TargetManager.h"
#include "GameAssets/GameLogic/BaseHero/Manager/ComboScoreManager.h"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVK.h"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVKSequence.h"
#include "GameAssets/GameLogic/Common/Manager/TimeScale/TimeScaleManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/AnimUtil.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "GameAssets/GameLogic/Main/Util/PhysicUtil.h"
#include "Platform/Os/Log.h"

namespace {

// Custom moves by node.
constexpr uint32_t kLoopNoState = 0xFFFF;
constexpr uint32_t kNode_Grab = 55;
// Forced by InitiateCustomCombo in place of node 55 when the target answers that it cannot be
// grabbed.
constexpr uint32_t kNode_GrabRefused = 56;
constexpr uint32_t kNode_AerialSlam = 57;
constexpr uint32_t kNode_AerialGrab = 72;
constexpr uint32_t kNode_Rush = 27;
constexpr float kLoopPi = 3.14159265f;
// Ground distance up to which ApplyComboGravity still uses the hero's normal gravity; above it the
// much stronger air gravity takes over.
constexpr float kComboGroundBand = 0.2f;
// Already signed and used as the y component as it stands, unlike GetGravityTuning(), which its
// callers here negate.
constexpr float kComboAirGravity = -175.0f;
// Factor on the move's optimal range. With an optimal range of 3.0 the target is warned of the
// blow up to a distance of 3.6.
constexpr float kIncomingNoticeRange = 1.2f;
// The kMoveFlag values are bits of ComboData::ucMoveFlags. ResetComboNodesData zeroes that byte,
// so a reset move has none of them set.
constexpr uint32_t kMoveFlag_NoFallCheck = 0x02;
constexpr uint32_t kMoveFlag_NoVerticalMotion = 0x04;
constexpr uint32_t kMoveFlag_JumpAllowed = 0x08;
constexpr uint32_t kMoveFlag_HoldTarget = 0x10;
// Asks for the fall check just while there is no target. NeedComboFallCheck tests
// kMoveFlag_NoFallCheck first, so that bit wins when both are set.
constexpr uint32_t kMoveFlag_FallCheckWithoutTarget = 0x20;
// The cooldown kind the hero's moves register.
constexpr uint32_t kCooldownKind_Move = 43;

// With no game object API or an invalid handle nothing is queried: the result is a
// default-constructed vector and the axis outputs keep what the caller had in them.
BXVector3 LoopPos(GameObjHandle h, BXVector3* right = nullptr, BXVector3* up = nullptr, BXVector3* at = nullptr) {
    BXVector3 p;
    if (gpAPIGameObj != nullptr && h != kInvalidGameObjHandle) gpAPIGameObj->GetPos(h, nullptr, right, up, at, &p);
    return p;
}

// Sends the question at once and hands over the address of preset, which the receiver may
// overwrite with its answer. If nobody answers, or the handle is invalid, the caller gets its
// preset back, so the preset must be the value that means "no". T has to match the type the
// message's handler writes.
template <class T>
T LoopAsk(GameObjHandle h, uint32_t message, T preset) {
    if (gpAPILogic != nullptr && h != kInvalidGameObjHandle) gpAPILogic->SendMessage(h, nullptr, message, &preset);
    return preset;
}

// Queues a message and expects no answer. An invalid handle is dropped quietly, which lets callers
// post to mhCombatTarget without testing it first.
void LoopPost(GameObjHandle h, uint32_t message, const void* data = nullptr, uint32_t size = 0) {
    if (gpAPILogic == nullptr || h == kInvalidGameObjHandle) return;
    gpAPILogic->PostMessage(h, nullptr, message, data, size, kPostQueue_Auto);
}

bool IsGrabOrSlamNode(uint32_t node) {
    return node == 55 || node == 57 || node == 58 || node == 59 || node == 62 || node == 72;
}

}  // namespace

// Copies the move's hit definition into the blow. The damage comes from the definition's uiFlags
// word, reinterpreted as signed. Attacker, source, tag and hit flags are not touched, so the
// caller resets the HitData first and fills those in itself.
void BaseHeroVK::FillHitWords(HitData& hit, const CombatMoveArgs& move) {
    const CombatHitDef& def = move.hit;
    hit.uiType = def.uiType;
    hit.uiEffect = def.uiSecond;
    hit.uiWord = def.uiThird;
    hit.fForce = def.fForce;
    hit.iDamage = int32_t(def.uiFlags);
}

// ---------------------------------------------------------------------------------------------
// Trying a move

bool BaseHeroVK::TryCombo(uint32_t flags) {
    // Looks for a move that follows from the current one and the input, and starts it. The search
    // works on the Candidate slot; Current changes in TryInitiateComboMove once the move is
    // accepted, so a failed search leaves the running move in place.
    CombatFlowState& c = mCombatFlow;
    if (c.bComboLocked || c.bInputBlocked || !mComboHelper.CheckComboInput()) return false;
    // Node 62 skips the refresh, so the check runs on the target and battle data of the last
    // refresh and the move cannot lose its target to a new search here.
    if (maComboData[kComboSlot_Current].uiNode != 62) RefreshBattleData(0);
    if (!c.bComboAllowed) return false;
    ComboData& candidate = maComboData[kComboSlot_Candidate];
    // The candidate starts as a copy of the current move, because CheckCombo gets no other hint of
    // which node the follow-up has to start from.
    candidate = maComboData[kComboSlot_Current];
    if (!mComboHelper.CheckCombo(c.battle, candidate, flags)) return false;
    return TryInitiateComboMove(candidate);
}

bool BaseHeroVK::TryComboInterrupt() {
    // An interrupt may start before the animation has opened the next-move window, so the window
    // is held open just for this one attempt.
    CombatFlowState& c = mCombatFlow;
    if (c.bComboLocked || c.bInputBlocked) return false;
    if (!mComboHelper.CheckComboInterruptTrigger(maComboData[kComboSlot_Current])) return false;
    const bool was = c.bNextMoveWindow;
    c.bNextMoveWindow = true;
    if (TryCombo(ComboHelper::kFlag_InterruptOnly)) return true;
    // Put back on failure alone. After a success DoGenericComboStartStuff has closed the windows
    // for the new move, and restoring the old value could open one too early.
    c.bNextMoveWindow = was;
    return false;
}

bool BaseHeroVK::TryNextCombo() {
    CombatFlowState& c = mCombatFlow;
    if (c.bComboLocked || c.bInputBlocked) return false;
    // Interrupts are tried first since they do not need the window; an ordinary follow-up has to
    // wait for bNextMoveWindow.
    if (TryComboInterrupt()) return true;
    return c.bNextMoveWindow && TryCombo(0);
}

bool BaseHeroVK::TryForceCombo(const ComboData& data, bool alsoLocked) {
    // Starts a given move without looking at the input, bComboLocked or bInputBlocked;
    // bComboAllowed still has to be set. The battle data is refreshed first because the helper
    // checks the candidate against it.
    RefreshBattleData(0);
    ComboData& candidate = maComboData[kComboSlot_Candidate];
    candidate = data;
    if (!mCombatFlow.bComboAllowed || !mComboHelper.TryForceCombo(mCombatFlow.battle, candidate, alsoLocked)) return false;
    return TryInitiateComboMove(candidate);
}

void BaseHeroVK::RefreshBattleData(uint32_t node) {
    CombatFlowState& c = mCombatFlow;
    // The record is rebuilt from its defaults, so the enemy fields keep default values when no
    // target is found below.
    c.battle = ComboHelperBattleData();
    c.battle.uiHeroFlags = 0;
    // With no move running the old target is forgotten. AcquireCombatTarget then has nothing to
    // keep and goes straight to a search, and the old target is not available as a fallback
    // either.
    if (maComboData[kComboSlot_Current].uiNode == 0) mhCombatTarget = kInvalidGameObjHandle;
    AcquireCombatTarget(0, false, node);
    // Without a target this is 100, which reads as "far away" rather than as zero distance.
    c.battle.fDistance = GetDistanceToOptimalTarget(mhCombatTarget, false, false);
    if (mhCombatTarget != kInvalidGameObjHandle) {
        c.battle.uiEnemyFlags = LoopAsk<uint32_t>(mhCombatTarget, kMsg_GetPlayerStateFlags, 0);
        c.battle.uiDirectionType = RetrieveEnemyDirectionType(mhCombatTarget, false);
        c.battle.uiHeightType = RetrieveEnemyHeightType(mhCombatTarget);
        c.battle.uiEnemyClass = LoopAsk<uint32_t>(mhCombatTarget, kMsg_GetEnemyClass, 0);
    }
    const uint32_t state = GetCurrentState(0);
    // When the hero has no current state, the flags cached by the last refresh that had one are
    // used again.
    if (state != kLoopNoState) c.uiCachedStateFlags = GetPlayerStateFlags(state);
    c.battle.uiHeroFlags = c.uiCachedStateFlags;
}

bool BaseHeroVK::TryInitiateComboMove(const ComboData& data) {
    CombatFlowState& c = mCombatFlow;
    // Common gate for moves found by input and forced moves: cooldown, then the initiator for the
    // move's kind, then the generic start. A move without a node is refused before anything is
    // touched.
    c.bMoveJustInitiated = false;
    if (data.uiNode == 0) return false;
    // Trigger 1 is the start of a move. A cooldown bound to that trigger begins here, before the
    // initiator has run; one bound to another trigger is just checked.
    if (!CheckCooldownTrigger(1, data)) return false;
    // A copy is needed because data usually refers to the Candidate slot, which the initiator may
    // overwrite (a refused grab does) and ResetComboNodesData clears.
    ComboData move = data;
    const ComboInitiator initiator = GetComboInitiator(move.uiInitKind);
    // The initiator runs while Current still holds the previous move. Anything it needs about the
    // new one must come from its argument.
    const bool started = initiator != nullptr && (this->*initiator)(&move);
    if (started && move.pMove != nullptr) {
        c.bMoveJustInitiated = true;
        // Has to come before DoGenericComboStartStuff, which reads the move, its flags and its hit
        // definition from the Current slot.
        maComboData[kComboSlot_Current] = move;
        DoGenericComboStartStuff();
        return true;
    }
    // A move the initiator accepted but that holds nothing resets at once; a missing initiator
    // or a refusal leaves the flag as the last move start or refusal left it.
    if (started) c.bResetOnRefusal = true;
    // bFullResetOnRefusal chooses between clearing the nodes alone and a full reset that also
    // clears the remembered input and the score list.
    if (c.bResetOnRefusal) ResetComboNodesData(c.bFullResetOnRefusal);
    // A cleared flag spares the combo for one refusal only; the next one resets again unless the
    // flag is cleared anew.
    c.bResetOnRefusal = true;
    return false;
}

bool BaseHeroVK::CheckCooldownTrigger(Enums::CooldownTrigger_e trigger, const ComboData& data) {
    // Returns whether the move may go on. A percentage below 1 means the cooldown is still
    // running, and then the combo is fully reset. If the trigger is the move's own, a ready
    // cooldown is also started. For example, a move with trigger 3 is only checked at its start
    // with trigger 1, and its cooldown begins when the animation event calls this with 3.
    const CombatMoveArgs* move = data.pMove;
    const uint32_t id = move != nullptr ? move->uiCooldown : 0;
    // Id 0 means the move has no cooldown. A missing move also gets id 0, so it passes as ready.
    const bool none = id == 0;
    const float percent = none ? 1.0f : CooldownManager::GetCooldownPercent(id);
    if (move != nullptr && trigger != move->uiCooldownTrigger) {
        if (none || percent >= 1.0f) return true;
        ResetComboNodesData(true);
        return false;
    }
    if (none) return true;
    if (percent < 1.0f) {
        ResetComboNodesData(true);
        return false;
    }
    AddCooldownData add;
    add.uiTag = id;
    // move cannot be null here: a null move has id 0 and has already returned.
    add.fDuration = move->fCooldownDuration;
    add.hOwner = mhSelf;
    add.uiFlags = kCooldownKind_Move;
    CooldownManager::ActivateCooldown(add);
    return true;
}

void BaseHeroVK::ResetComboNodesData(bool full) {
    ComboData& current = maComboData[kComboSlot_Current];
    // Only the node and flags of the current move are cleared; pMove keeps pointing at the old
    // move. Code that must know whether a move is running therefore has to test uiNode, not pMove.
    current.uiNode = 0;
    current.ucMoveFlags = 0;
    maComboData[kComboSlot_Candidate] = ComboData();
    mCombatFlow.bTargetLock = false;
    VK_LOG("combat", "F%u %s reset %s", camlog::Frame(), LogName(), full ? "full" : "nodes");
    // The short form stops here and leaves the remembered input, the combo score and bComboAllowed
    // as they are.
    if (!full) return;
    mCombatFlow.bComboAllowed = true;
    mComboHelper.ClearMnemonics(false, false);
    ComboScoreManager::ParseComboList();
    ComboScoreManager::ResetCurrentCombo();
}

// ---------------------------------------------------------------------------------------------
// The initiators

bool BaseHeroVK::InitiateDefaultCombo(ComboData*) {
    // When the hero is already in Combo and nothing is pending, the follow-up stays in the same
    // state, so a restart message is posted to the hero instead of a state request. With another
    // state pending, the request for Combo is made as usual.
    if (GetCurrentState(0) == kHeroState_Combo && GetPendingState() == kLoopNoState) {
        LoopPost(mhSelf, kMsg_RestartCombo);
    } else {
        RequestState(kHeroState_Combo);
    }
    return true;
}

bool BaseHeroVK::InitiateAscendingCombo(ComboData*) {
    RequestState(kHeroState_AirLauncher);
    return true;
}

bool BaseHeroVK::InitiateDescendingCombo(ComboData*) {
    RequestState(kHeroState_EagleKick);
    return true;
}

bool BaseHeroVK::InitiateSuspendedCombo(ComboData*) {
    // Refused while falling. In AerialAttack already, the move is accepted without a new request,
    // and the generic start alone changes the move.
    const uint32_t state = GetCurrentState(0);
    if (state == kHeroState_Fall) return false;
    if (state != kHeroState_AerialAttack) {
        // The wanted distance is the one RefreshBattleData stored, which is 100 without a target;
        // the limit and the animation distance are both 4.
        SetComboMoveByAnimScale(true, mCombatFlow.battle.fDistance, 4.0f, 4.0f, false);
        RequestState(kHeroState_AerialAttack);
    }
    return true;
}

bool BaseHeroVK::InitiateCustomCombo(ComboData* data) {
    // Handles the nodes that have their own way of starting. A return of false tells
    // TryInitiateComboMove that no move was started here.
    const uint32_t node = data != nullptr ? data->uiNode : 0;
    switch (node) {
        case kNode_Grab: {
            // The preset 0 makes a missing target, or one that does not answer, count as a
            // refusal.
            const uint8_t allowed = LoopAsk<uint8_t>(mhCombatTarget, kMsg_CanBeGrabbed, 0);
            if (allowed != 0) {
                const float d = GetDistanceToOptimalTarget(mhCombatTarget, false, false);
                // Without a move record the present distance is its own limit, so wanted and limit
                // are equal.
                const float max = data->pMove != nullptr ? data->pMove->fMaxDistance : d;
                SetComboMoveByAnimScale(false, d, max, max, false);
                const uint32_t one = 1;
                LoopPost(mhCombatTarget, kMsg_ComboGrabBegin, &one, sizeof one);
                RequestState(kHeroState_ComboGrabIntro);
                return true;
            }
            // Reusing the Candidate slot does not harm data, which points at the local copy in
            // TryInitiateComboMove.
            ComboData& candidate = maComboData[kComboSlot_Candidate];
            candidate = ComboData();
            // A result of 0 means the combo data has no such node, and then the grab is simply
            // refused.
            if (mComboHelper.GetComboNodeInfo(kNode_GrabRefused, candidate) == 0) return false;
            RefreshBattleData(0);
            if (mCombatFlow.bComboAllowed && mComboHelper.TryForceCombo(mCombatFlow.battle, candidate, false)) {
                ComboData refused = candidate;
                TryInitiateComboMove(refused);
            }
            return false;
        }
        case kNode_AerialSlam:
            RequestState(kHeroState_AerialWebStrikeSlam);
            return true;
        case kNode_AerialGrab:
            RequestState(kHeroState_ComboAerialGrab);
            return true;
        case 75:
        case 76:
        case 77:
            // The web shot runs beside the moves, never as one.
            TryTriggerWebshot(node);
            return false;
        case 17:
        case 18:
        case 19:
        case 22:
        case 23:
        case 24:
            if (gpAPILogic != nullptr) gpAPILogic->ForceStateTransition();
            RequestState(kHeroState_ComboIterativeChargedAttack);
            return true;
        default:
            return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Targets

void BaseHeroVK::AcquireCombatTarget(uint32_t type, bool forced, uint32_t node) {
    // Decides whether the current target stays and otherwise starts a search. forced is set by the
    // start of a move: a living target is then kept whatever the stick says, unless the move's own
    // data tells it to drop the target.
    const ComboData& current = maComboData[kComboSlot_Current];
    const CombatMoveArgs* move = current.pMove;
    if (forced && current.uiNode != 0 && move != nullptr) {
        if (move->uiDropTarget != 0) {
            // There is no return after this, so the search below still runs and can pick a fresh
            // target for the move.
            mhCombatTarget = kInvalidGameObjHandle;
        } else if (mhCombatTarget != kInvalidGameObjHandle && move->targetFlags.bAny) {
            const uint32_t flags = LoopAsk<uint32_t>(mhCombatTarget, kMsg_GetPlayerStateFlags, 0);
            // A move with target flags keeps its target only if the target's state shares at least
            // one bit with them. With flags 0x6, a state of 0x4 stays and a state of 0x1 is
            // dropped. Either way no search follows.
            if ((flags & move->targetFlags.uiBits) == 0) mhCombatTarget = kInvalidGameObjHandle;
            return;
        }
    }
    // The range comes from the named node when one is given, and an unknown node leaves both ends
    // at 0. Without a node it runs from 0 to the range the helper works out for the current move.
    float rangeA = 0.0f, rangeB = 0.0f;
    if (node != 0) {
        if (const CombatMoveArgs* m = mComboHelper.GetComboMove(node)) rangeA = m->fMinDistance, rangeB = m->fMaxDistance;
    } else {
        rangeB = mComboHelper.GetOptimalTargetingRange(maComboData[kComboSlot_Current]);
    }
    if (mhCombatTarget != kInvalidGameObjHandle) {
        if (IsAlive(mhCombatTarget)) {
            // A locked target is held like a forced one; the stick cannot change it.
            if (forced || mCombatFlow.bTargetLock) return;
            float magnitude = 0.0f;
            BXVector3 input = GetInputDirectionRelativeToCam(&magnitude);
            BXVector3 right, up, at;
            LoopPos(mhSelf, &right, &up, &at);
            const float sq = input.SquaredLength();
            // 0.1 is a squared length, so a stick deflection below about 0.32 counts as no input.
            if (sq >= 0.1f) {
                if (sq < 1.0f) input.Normalize();
                // This compares the stick with the hero's facing, not with the target's place.
                // Pushing the way the hero faces keeps the target, and another direction leads to
                // a new search.
                const uint32_t rel = GetRelativePosition(at, input);
                if (rel == combatflow::kRel_Ahead) return;
            } else {
                // No input: the target stays while it lies ahead.
                if (RetrieveEnemyDirectionType(mhCombatTarget, false) == combatflow::kRel_Ahead) return;
            }
        } else {
            // A dead target is dropped and the search below replaces it.
            mhCombatTarget = kInvalidGameObjHandle;
        }
    }
    if (type == 0) {
        AcquireNewCombatTarget(type, rangeA, rangeB, 0, 1);
    } else {
        // Types other than 0 ignore the move's ranges and search from 0 to 5.
        AcquireNewCombatTarget(type, 0.0f, 5.0f, 0, 1);
    }
}

void BaseHeroVK::SetHeroAsSearcher(GameObjHandle excluded) {
    // The search parameters are shared by the whole target manager, so the hero has to write
    // itself in again before relying on them.
    TargetManagerInitData& global = TargetManager::GetGlobalParams();
    global.hSearcher = mhSelf;
    global.vOriginOffset = BXVector3(0.0f, 1.0f, 0.0f);
    // The word is an integer field that carries a float, so the bit pattern of 60.0 is stored, not
    // the number 60.
    global.uiSpare = std::bit_cast<uint32_t>(60.0f);
    global.hExcluded = excluded;
}

// The searches' records for the state: the global one (the hero searching from 1 m up, no
// direction, nobody excluded) and the groups the state's searches use. The hero has no combat
// tuning block, so its words read 0 (no range, no cone); the combat searches pass their own
// ranges.
void BaseHeroVK::UpdateTargetManager(uint32_t state) {
    constexpr float kDegToRad = 0.017453292f;
    // 60 degrees in radians.
    constexpr float kGrabConeAngle = 1.0471976f;
    constexpr float kDefaultWebThrowSearch = 25.0f;
    const float combatWord7 = 0.0f, combatWord8 = 0.0f, combatWord9 = 0.0f, combatWord10 = 0.0f;
    const float combatWord11 = 0.0f, combatWord16 = 0.0f, combatWord26 = 0.0f;
    SetHeroAsSearcher(kInvalidGameObjHandle);
    TargetManagerInitData& global = TargetManager::GetGlobalParams();
    // Cleared on each call, so a direction set for one state does not leak into the searches of
    // the next.
    global.vDirectionOverride = BXVector3();
    const auto write = [](uint32_t type, float nearDist, float farDist, float weight, float secondary, float angle,
                          uint32_t mask, float factor) {
        TargetManagerGroupData* g = TargetManager::GetGroupParams(type);
        // A group that does not exist is skipped without an error.
        if (g == nullptr) return;
        g->fMinDistance = nearDist;
        g->fMaxDistance = farDist;
        g->fReferenceDistance = weight;
        g->fAngleWeight = secondary;
        g->fConeAngle = angle;
        g->uiScoringFlags = mask;
        g->fSpare = factor;
    };
    const auto stick = [this]() {
        float magnitude = 0.0f;
        return GetInputDirectionRelativeToCam(&magnitude);
    };
    // The state can be 0xFFFF when there is none; the range test keeps such a value out of the bit
    // set lookups.
    const bool known = state < kHeroState_Count;
    if (known && herostates::kCanGrabInteractiveObjectStates.TestBit(state)) {
        write(2, 0.0f, 13.0f, ParamF32(0x14C, 0.0f), combatWord16, kGrabConeAngle, 86, 2.0f);
    }
    // A state in both sets writes group 2 twice, and the values of this second write stand.
    if (known && herostates::kWebGrabStates.TestBit(state)) {
        write(2, 0.0f, ParamF32(0x68, 0.0f), ParamF32(0x14C, 0.0f), combatWord16, kGrabConeAngle, 86, 2.0f);
        // Clears the low byte of the word and keeps the other three.
        global.uiWord2 &= ~0xFFu;
    }
    if (state == kHeroState_Combo || state == kHeroState_SpecialAttack) {
        const BXVector3 input = stick();
        // With the stick at rest the override stays at the zero vector set above.
        if (input.SquaredLength() > 1e-6f) global.vDirectionOverride = input;
        write(0, combatWord10, combatWord9, 1.0f, combatWord26, combatWord11 * kDegToRad, 22, 0.0f);
        global.uiWord2 &= ~0xFFu;
    } else if (state == kHeroState_AerialWebThrow || state == kHeroState_WebGrab || state == kHeroState_WebThrow) {
        global.uiWord = mhSelf;
        write(2, 0.0f, combatWord8, 0.0f, combatWord16, combatWord7 * kDegToRad, 6, 2.0f);
        global.uiWord2 = (global.uiWord2 & ~0xFFu) | 1u;
    } else if (state == kHeroState_ComboGrab) {
        global.vDirectionOverride = stick();
        // The victim being held is excluded, so the search finds somebody else to throw it at
        // rather than the victim itself.
        global.hExcluded = mhCombatTarget;
        global.uiWord = mhSelf;
        write(2, 0.0f, combatWord8, 0.0f, combatWord16, combatWord7 * kDegToRad, 6, 2.0f);
    }
    write(1, 0.1f, 15.0f, 6.0f, combatWord16, 0.0f, 6, 0.0f);
    if (TargetManagerGroupData* g = TargetManager::GetGroupParams(2)) {
        // Runs last and for all states, so it replaces the far distance any branch above gave
        // group 2. For example, the 13 written for grabbing objects ends up as mfWebThrowRange, or
        // as 25 when that is not positive.
        g->fMaxDistance = mfWebThrowRange > 0.0f ? mfWebThrowRange : kDefaultWebThrowSearch;
    }
}

void BaseHeroVK::AcquireNewCombatTarget(uint32_t type, float rangeA, float rangeB, uint32_t value, uint32_t groupMask) {
    // Runs two searches, one guided by the stick and one by distance, and chooses between their
    // results. mhCombatTarget is overwritten in every case, so the old target is remembered for
    // the fallback at the end.
    const GameObjHandle previous = mhCombatTarget;
    // The old target may have been told to stand still for a move; it is released before the hero
    // turns to another.
    if (previous != kInvalidGameObjHandle && IsAlive(previous)) LoopPost(previous, kMsg_ReleaseCombatIdle);
    mhCombatTarget = kInvalidGameObjHandle;
    const CombatMoveArgs* move = maComboData[kComboSlot_Current].pMove;
    // The move's own target flags replace bit 0 of the mask. With a mask of 1 and flags of 4 the
    // search asks for 4 alone.
    if (move != nullptr && move->targetFlags.bAny) groupMask = (groupMask & ~1u) | move->targetFlags.uiBits;
    float magnitude = 0.0f;
    const BXVector3 input = GetInputDirectionRelativeToCam(&magnitude);
    FindTargetParams queries[2];
    for (FindTargetParams& q : queries) {
        q.uiPriorityType = type;
        q.uiClassExcludeMask = value;
        q.uiClassRequireMask = groupMask;
        // The queries take squared distances: ranges of 1 and 5 become 1 and 25.
        q.fMinDistanceSq = rangeA * rangeA;
        q.fMaxDistanceSq = rangeB * rangeB;
    }
    queries[0].uiFlags = 0xF;
    // All scoring bits except 0x2, 0x80 and 0x100.
    queries[0].uiExtraScoringFlags = ~0x182u;
    queries[0].vInputDir = input;
    queries[1].uiFlags = FindTargetParams::kFlag_OwnDistance;
    TargetInfo* directed = TargetManager::FindTargets(&queries[0], 1);
    TargetInfo* plain = TargetManager::FindTargets(&queries[1], 1);
    const GameObjHandle byInput = directed != nullptr ? directed->mPosHelper.GetObjHandle() : kInvalidGameObjHandle;
    const GameObjHandle nearest = plain != nullptr ? plain->mPosHelper.GetObjHandle() : kInvalidGameObjHandle;
    // The stick has to be pushed to about 0.71 (squared 0.5) before its choice beats the nearest
    // target.
    if (input.SquaredLength() >= 0.5f && byInput != kInvalidGameObjHandle) {
        mhCombatTarget = byInput;
    } else if (nearest != kInvalidGameObjHandle &&
               ((move != nullptr && move->uiPreferredTarget != 0) || IsInputAndTargetDirCompatible(nearest))) {
        mhCombatTarget = nearest;
    }
    // The old target comes back only when both searches found nothing. If a candidate was found
    // but turned down for its direction, the hero is left without a target.
    if (mhCombatTarget == kInvalidGameObjHandle && byInput == kInvalidGameObjHandle && nearest == kInvalidGameObjHandle) {
        mhCombatTarget = previous != kInvalidGameObjHandle && IsAlive(previous) ? previous : kInvalidGameObjHandle;
    }
}

void BaseHeroVK::TryFlushCombatTarget() {
    // Drops a target that is no longer alive; a living one stays.
    if (mhCombatTarget == kInvalidGameObjHandle) return;
    if (IsAlive(mhCombatTarget)) return;
    // A target that is dead but whose object has not been killed can still take the message, so it
    // is released from its combat idle first. Without the object API it counts as killed and gets
    // none.
    const bool killed = gpAPIGameObj == nullptr || gpAPIGameObj->IsKilled(mhCombatTarget, nullptr);
    if (!killed) LoopPost(mhCombatTarget, kMsg_ReleaseCombatIdle);
    mhCombatTarget = kInvalidGameObjHandle;
}

float BaseHeroVK::GetDistanceToOptimalTarget(GameObjHandle target, bool squared, bool horizontal) const {
    // 100 stands for "no target" and is returned as it is, even when the caller asked for a
    // squared distance.
    if (target == kInvalidGameObjHandle) return 100.0f;
    BXVector3 d = LoopPos(target) - LoopPos(mhSelf);
    if (horizontal) d.y = 0.0f;
    return squared ? d.SquaredLength() : d.Length();
}

uint32_t BaseHeroVK::GetRelativePosition(const BXVector3& forward, const BXVector3& dir) const {
    // Directions are judged around the world's up axis, except while state flag 0x20 is set, when
    // the hero's own up axis is used.
    BXVector3 up(0.0f, 1.0f, 0.0f);
    if ((muiStateFlags & 0x20) != 0) LoopPos(mhSelf, nullptr, &up, nullptr);
    return combatflow::RelativePosition(forward, dir, up);
}

uint32_t BaseHeroVK::RetrieveEnemyDirectionType(GameObjHandle target, bool aheadOffset) const {
    if (target == kInvalidGameObjHandle) return combatflow::kRel_None;
    BXVector3 right, up, at;
    const BXVector3 hero = LoopPos(mhSelf, &right, &up, &at);
    // Same choice of axis as in GetRelativePosition, so both agree on what lies ahead when the
    // hero is tilted.
    BXVector3 axisUp(0.0f, 1.0f, 0.0f);
    if ((muiStateFlags & 0x20) != 0) axisUp = up;
    return combatflow::DirectionType(hero, at, axisUp, LoopPos(target), aheadOffset);
}

uint32_t BaseHeroVK::RetrieveEnemyHeightType(GameObjHandle target) const {
    if (target == kInvalidGameObjHandle) return combatflow::kHeight_None;
    BXVector3 up;
    const BXVector3 hero = LoopPos(mhSelf, nullptr, &up, nullptr);
    // The product is a dot product: the target's offset is measured along the hero's own up axis,
    // with its sign. For an upright hero, a target at y 3 with the hero at y 1 gives 2.
    return combatflow::HeightType((LoopPos(target) - hero) * up);
}

bool BaseHeroVK::IsInputAndTargetDirCompatible(GameObjHandle target) const {
    if (target == kInvalidGameObjHandle) return false;
    BXVector3 to = LoopPos(target) - LoopPos(mhSelf);
    to.y = 0.0f;
    float magnitude = 0.0f;
    // The cast is needed because reading the input is not a const method.
    const BXVector3 input = const_cast<BaseHeroVK*>(this)->GetInputDirectionRelativeToCam(&magnitude);
    // A target straight above or below has no horizontal direction, and a stick at rest expresses
    // no wish, so neither can rule the target out.
    if (to.SquaredLength() <= 1e-6f || input.SquaredLength() < 0.1f) return true;
    to.Normalize();
    const uint32_t rel = GetRelativePosition(to, input);
    // Besides ahead, the two results that name no horizontal side also pass; the remaining ones
    // reject the target.
    return rel == combatflow::kRel_None || rel == combatflow::kRel_Ahead || rel == combatflow::kRel_AlongUp;
}

// ---------------------------------------------------------------------------------------------
// Root motion

void BaseHeroVK::SetComboMoveByAnimScale(bool clampToWanted, float wanted, float limit, float animDistance,
                                         bool vertical) {
    // Turns a wanted distance, a limit and the length the animation covers into one scale for the
    // root motion.
    const float s = combatflow::MoveByAnimScale(clampToWanted, wanted, limit, animDistance);
    SetComboMoveByAnimScale(s);
    if (vertical) {
        // The vertical scale is set after the one-argument overload has run, and needs its own
        // UpdateMoveByAnimScale to reach the physics module.
        mvMoveByAnimScale.y = s;
        UpdateMoveByAnimScale();
    }
}

void BaseHeroVK::UpdateMoveByAnimScale() {
    if (gpAPIPhysic == nullptr || maPhysicModules[0] == 0) return;
    PSMoveByAnimationParams params;
    // The parameters are read, changed and written back whole, so that changing the scale does not
    // disturb the module's other settings.
    gpAPIPhysic->ModuleGetParams(maPhysicModules[0], &params);
    params.vLinearScale = BUVector3(mvMoveByAnimScale);
    gpAPIPhysic->ModuleSetParams(maPhysicModules[0], &params);
}

float BaseHeroVK::ClampMoveDistanceToAvoidFalling(float distance, const BXVector3* dir) {
    // Returns how far the hero may move along dir, or along its facing when dir is null, before it
    // would step off a ledge.
    BXVector3 right, up, at;
    const BXVector3 pos = LoopPos(mhSelf, &right, &up, &at);
    BXVector3 along = dir != nullptr ? *dir : at;
    along.y = 0.0f;
    // A direction with no horizontal part gives no path to test, so no movement is allowed.
    if (along.SquaredLength() <= 1e-6f) return 0.0f;
    along.Normalize();
    // From 1 m above the hero: ahead by the distance and the margin, down 1.5 m, then back.
    const BXVector3 start = pos + BXVector3(0.0f, 1.0f, 0.0f);
    const BXVector3 ahead = along * (distance + combatflow::kLedgeMargin);
    const BXVector3 down(0.0f, -1.5f, 0.0f);
    const BXVector3 back = -ahead;
    PSRayIntersectionOut out;
    // The ray is a path of three legs. With the hero at y 0 it runs ahead at y 1, drops to y -0.5,
    // and returns under the hero at that height. A wall stops the first leg, ground stops the
    // second, and over a gap the third leg can meet the side of the ledge the hero stands on.
    const uint32_t result = CheckHookRayCollision(out, 0x2000001, 0, start, ahead, &down, &back);
    const float fraction = out.fFraction;
    return combatflow::LedgeClampedDistance(result, fraction, distance);
}

bool BaseHeroVK::NeedComboFallCheck() const {
    // Shared by the update, the gravity and the step scaling, so a move that may leave the ground
    // is treated alike in all three.
    const uint8_t flags = maComboData[kComboSlot_Current].ucMoveFlags;
    if ((flags & kMoveFlag_NoFallCheck) != 0) return false;
    if ((flags & kMoveFlag_FallCheckWithoutTarget) != 0) return mhCombatTarget == kInvalidGameObjHandle;
    return true;
}

void BaseHeroVK::ApplyComboGravity() {
    // A move exempt from the fall check keeps whatever gravity was set before.
    if (!NeedComboFallCheck()) return;
    const float ground = UpdateGroundDetection();
    // At a ground distance of 0.1 the normal gravity applies; at 0.5 the hero is pulled down with
    // 175.
    const float g = ground <= kComboGroundBand ? -GetGravityTuning() : kComboAirGravity;
    PhysicUtil::SetGravity(0.0f, g, 0.0f);
}

uint32_t BaseHeroVK::GetEnemyStateComboFlags(GameObjHandle target) const {
    if (target == kInvalidGameObjHandle) {
        // Without a given target the last one found by a type 0 search is asked. If there is none
        // either, the answer is 1, whereas a target that does not reply gives 0.
        const TargetInfo* last = TargetManager::GetLastFoundTarget(0);
        target = last != nullptr ? last->mPosHelper.GetObjHandle() : kInvalidGameObjHandle;
        if (target == kInvalidGameObjHandle) return 1;
    }
    return LoopAsk<uint32_t>(target, kMsg_GetPlayerStateFlags, 0);
}

// ---------------------------------------------------------------------------------------------
// Start, update and end of every combat move

void BaseHeroVK::DoGenericComboStartStuff() {
    CombatFlowState& c = mCombatFlow;
    // The windows belong to a single move, so they are closed here and the new move's animation
    // events open them again.
    c.bReadyWindow = c.bNextMoveWindow = c.bCancelWindow = false;
    c.bAnyPrimitive = false;
    c.bResetOnRefusal = c.bFullResetOnRefusal = true;
    c.bLookAtTarget = c.bMoveActive = true;
    c.uiWantedHitDir = combatflow::kDefaultWantedHitDir;
    c.ucHitEffects = 0;
    c.bTargetLock = false;
    mbLookAtSuspended = false;
    // A target still hanging from the hero is let go first.
    if (c.bTargetAttached) {
        LoopPost(mhSelf, kMsg_DetachTarget);
        c.bTargetAttached = false;
    }
    // Forced, so a living target carries over from the previous move unless this move's data drops
    // it. It runs before the blow, the hold and the warning below, which all use the result.
    AcquireCombatTarget(0, true, 0);
    // A move with the keep flag goes on with the previous move's paired objects and specific
    // collisions.
    const bool keep = maComboData[kComboSlot_Current].pMove != nullptr && maComboData[kComboSlot_Current].pMove->uiKeep != 0;
    if (!keep) {
        for (PairedAnimatedObjectHelper& paired : maPairedHelpers) paired.Dispose();
        c.uiSpecificPrimCount = 0;
    }
    ResetCombatCollisions(!keep);
    // The input that started this move is forgotten, or it could start the next one as well.
    mComboHelper.ClearMnemonics(false, false);
    c.fConnectScale = 0.0f;
    SetSafeLinearVelocity(BXVector3());
    const ComboData& move = maComboData[kComboSlot_Current];
    // The move's blow: its hit definition, its damage in the damage word and its node as the
    // tag the victim sends back.
    mHit = HitData();
    // Must follow the reset of mHit, as FillHitWords leaves several fields alone.
    if (move.pMove != nullptr) FillHitWords(mHit, *move.pMove);
    mHit.uiTagValue = move.uiNode;
    mHit.hAttacker = mHit.hSource = mhSelf;
    // The padding places fBlend at byte 4 of the message. The first move of a chain blends in over
    // 0.15 with transition 2; the moves after it cut in with 0 and 0 until DoGenericComboEndStuff
    // clears bComboStartedOnce.
    struct {
        uint8_t ucTransition;
        uint8_t aucPad[3];
        float fBlend;
    } play = {uint8_t(c.bComboStartedOnce ? 0 : 2), {0, 0, 0}, c.bComboStartedOnce ? 0.0f : 0.15f};
    LoopPost(mhSelf, kMsg_PlayMoveSequence, &play, sizeof play);
    c.bComboStartedOnce = true;
    // Vertical root motion stays on unless the move forbids it. DoGenericComboEndStuff and
    // ExitCombo switch it back on.
    EnableMoveByAnimYVel((move.ucMoveFlags & kMoveFlag_NoVerticalMotion) == 0);
    ResetMoveByAnimVelocity(BXVector3());
    if (mhCombatTarget != kInvalidGameObjHandle) {
        if ((move.ucMoveFlags & kMoveFlag_HoldTarget) != 0) {
            const float hold = skfDefautTargetHoldStillTime;
            LoopPost(mhCombatTarget, kMsg_ForceCombatIdle, &hold, sizeof hold);
        } else {
            // A move without the hold flag releases the target, since the previous move in the
            // chain may have held it.
            LoopPost(mhCombatTarget, kMsg_ReleaseCombatIdle);
        }
    }
    // The hero turns toward where the stick points, else keeps its facing.
    {
        float magnitude = 0.0f;
        const BXVector3 input = GetInputDirectionRelativeToCam(&magnitude);
        BXVector3 at;
        LoopPos(mhSelf, nullptr, nullptr, &at);
        mLookHelper.SetLookAt(input.SquaredLength() > 1e-6f ? input : at, BXVector3(0.0f, 1.0f, 0.0f));
        mLookHelper.SetLookMaxSpeed(8.0f * kLoopPi, 12.0f * kLoopPi);
        mLookHelper.SetLookZone(0.5f * kLoopPi, kLoopPi);
    }
    if (move.uiNode == kNode_Rush && mhRushFXObject != kInvalidGameObjHandle) {
        // The effect's handle lands in mRushFXSlot, through which DoGenericComboEndStuff later
        // turns the effect off.
        FXUtil::StartFxEventParentAtBoneThreadSafe(kGameObjHandle_Self, nullptr, mhRushFXObject, muiRushFXBone, nullptr, nullptr, nullptr,
                                                   false, false, &mRushFXSlot);
    }
    TryPlayGrunt(0, 0);
    // Grabs and slams count a hit for the combo meter (every count is one hit).
    if (IsGrabOrSlamNode(move.uiNode)) PlayerData::NewHit(1, 0);
    const float optimal = move.pMove != nullptr ? move.pMove->fOptimalRange : 0.0f;
    const float distance = GetDistanceToOptimalTarget(mhCombatTarget, false, false);
    // Without an optimal range the target is warned at any distance; otherwise it must be within
    // 1.2 times that range.
    if (mhCombatTarget != kInvalidGameObjHandle && !(optimal != 0.0f && distance > kIncomingNoticeRange * optimal)) {
        uint32_t notice[6] = {mHit.uiType, mHit.uiEffect, mHit.uiWord, 0, mhSelf, move.uiNode};
        // The force travels as its raw bits in a row of integers; memcpy moves them without
        // converting the number.
        std::memcpy(&notice[3], &mHit.fForce, 4);
        LoopPost(mhCombatTarget, kMsg_PreHit, notice, sizeof notice);
    }
    const camlog::Name target(mhCombatTarget);
    VK_LOG("combat", "F%u %s move node %u kind %u target %s dist %.2f", camlog::Frame(), LogName(), move.uiNode,
           move.uiInitKind, mhCombatTarget != kInvalidGameObjHandle ? target.szText : "none", double(distance));
}

void BaseHeroVK::DoGenericComboUpdateStuff(float dt) {
    // The checks run in order of priority: death, falling, the next move, the jump, then movement.
    // Most of them end the update once they succeed, so that a later check cannot replace the
    // state they asked for.
    CombatFlowState& c = mCombatFlow;
    // A hero about to die goes down instead of flinching; nothing else runs.
    if (mbDeathPending) {
        // Only a pending flinch is replaced by the death state; other pending states are left to
        // run.
        if (GetPendingState() == kHeroState_HurtMedium) RequestState(kHeroState_FPDeath);
        return;
    }
    // Comes before TryNextCombo, whose target search reads these records.
    UpdateTargetManager(GetCurrentState(0));
    if (NeedComboFallCheck() && CheckFall(true)) return;
    ApplyComboGravity();
    if (!mbLookAtSuspended) UpdateCombatLookAt(dt);
    if (TryNextCombo()) return;
    if ((maComboData[kComboSlot_Current].ucMoveFlags & kMoveFlag_JumpAllowed) != 0 && CheckJump()) return;
    if (c.bReadyWindow && AllowMovementAndCombat(dt)) return;
    // The movement-cancel window holds the move until the stick changes the move type.
    if (c.bCancelWindow) AllowMovement();
}

void BaseHeroVK::DoGenericComboEndStuff() {
    // Closes what DoGenericComboStartStuff and the move's events opened. It is called from
    // ExitAttack, not between two moves of a chain.
    CombatFlowState& c = mCombatFlow;
    ResetCombatCollisions(false);
    LoopPost(mhSelf, kMsg_RushSequenceEnd);
    const GameObjHandle rushFX = mRushFXSlot.Get();
    // The effect may already have ended by itself, so it is told to stop only while it lives. The
    // slot is forgotten in both cases, so no stale handle remains.
    if (rushFX != kInvalidGameObjHandle && IsAlive(rushFX)) LoopPost(rushFX, kMsg_Deactivate);
    mRushFXSlot.Forget();
    c.bReadyWindow = c.bNextMoveWindow = c.bCancelWindow = false;
    c.bMoveActive = c.bComboStartedOnce = false;
    c.bComboAllowed = true;
    c.uiWantedHitDir = combatflow::kDefaultWantedHitDir;
    c.uiHitTypeOverride = 1;
    const ComboData& move = maComboData[kComboSlot_Current];
    // A finisher, or a move already reset, ends the chain. Other moves keep their node and start
    // the grace timer, which PreUpdateAttack counts down.
    if (move.uiNode == 0 || (move.pMove != nullptr && move.pMove->uiFinisher != 0)) {
        ResetComboNodesData(true);
    } else {
        c.fGraceTimer = kComboGraceTime;
    }
    if (c.bHitFreezeActive) {
        // A freeze still running when the move ends is stopped here, or the hero would keep the
        // altered time scale.
        TimeScaleManager::StopTimeScale(mhSelf, 1e-6f);
        c.bHitFreezeActive = false;
    }
    mComboHelper.ClearMnemonics(false, false);
    TargetManager::Pause(false, 5);
    EnableMoveByAnimYVel(true);
    if (mhCombatTarget != kInvalidGameObjHandle && IsAlive(mhCombatTarget) &&
        (move.ucMoveFlags & kMoveFlag_HoldTarget) != 0) {
        LoopPost(mhCombatTarget, kMsg_ReleaseCombatIdle);
    }
    // The scale was fitted to this move's distance to its target and must not carry over into
    // later animations.
    SetComboMoveByAnimScale(1.0f);
    LoopPost(mhSelf, kMsg_CheckCombatTarget);
}

// ---------------------------------------------------------------------------------------------
// Entering combat

void BaseHeroVK::HandleStartCombat() {
    mbInCombat = true;
    // Guards the read of entry 0 below. The first registered enemy's AI type chooses the hero's
    // remark, and 0xFFFFFFFF means there is none for it.
    if (EnemyGroupManager::smuiNumberOfRegisteredCombatEnemies == 0) return;
    const uint32_t grunt = combatflow::StartCombatGrunt(EnemyGroupManager::smpRegisteredCombatEnemies[0].uiAIType);
    if (grunt != 0xFFFFFFFFu) TryPlayGrunt(grunt, 0);
}

// ---------------------------------------------------------------------------------------------
// Attack (0), Combo (17), ComboOutro (18)

void BaseHeroVK::EnterAttack(uint32_t) {
    // A move ends the web shot without touching the combo.
    mWebshotModule.EndWebshot(false);
}

void BaseHeroVK::PreUpdateAttack(float dt) {
    // The timer may end slightly below zero: 0.010 left and a step of 0.016 give -0.006, after
    // which it is no longer counted.
    if (mCombatFlow.fGraceTimer > 0.0f) mCombatFlow.fGraceTimer -= dt;
    DoGenericComboUpdateStuff(dt);
}

void BaseHeroVK::ExitAttack(uint32_t next) {
    if (next == kHeroState_Idle) InitMove();
    DoGenericComboEndStuff();
}

void BaseHeroVK::EnterCombo(uint32_t) {
    // Gravity and velocity are set even when there is no move; the rest needs the move's data.
    CombatFlowState& c = mCombatFlow;
    SetSafeLinearVelocity(BXVector3());
    PhysicUtil::SetGravity(0.0f, -GetGravityTuning(), 0.0f);
    const ComboData& move = maComboData[kComboSlot_Current];
    if (move.pMove == nullptr) return;
    // The target learns the move's area blow before it lands.
    SendComboAoeSetup(move.pMove);
    // The step is scaled to reach the target unless the sequence is past its first animations
    // (its last phase ended: no step).
    const bool over = mStateAnimHelper.GetCurrentPhase() == kStateAnimPhase_None && c.bSequencePlaying;
    c.fConnectScale = over ? 0.0f : ScaleComboMoveByAnimToConnect(NeedComboFallCheck(), move.pMove->fConnectOffset, 0.0f);
    // Remembers where the move began and marks the position as held.
    c.vStoredPosition = LoopPos(mhSelf);
    c.bHoldPosition = true;
    // Turns the hero toward the target at once instead of waiting for the first update, using the
    // unscaled frame time.
    UpdateCombatLookAt(gpAPIEngine != nullptr ? gpAPIEngine->GetDeltaTime(kDelta_Unscaled) : 0.0f);
}

float BaseHeroVK::ScaleComboMoveByAnimToConnect(bool fallCheck, float offset, float current) {
    const ComboData& move = maComboData[kComboSlot_Current];
    if (move.pMove == nullptr) return current;
    // The blow reaches the target: the root motion is scaled to end `offset` short of it, never
    // past the longer of the animation's step and the optimal range, and (with the fall check)
    // kept short of a ledge. Without a target the step is only kept short of a ledge.
    const float anim = FirstComboStepLength(*move.pMove);
    // Lets a short animation be stretched up to the move's optimal range, while a longer animation
    // keeps its full length as the bound.
    const float reach = std::fmax(anim, move.pMove->fOptimalRange);
    float wanted = 100.0f;
    if (mhCombatTarget != kInvalidGameObjHandle) {
        const float d = GetDistanceToOptimalTarget(mhCombatTarget, false, true);
        // With a distance of 5, an offset of 1 and a reach of 3.5 the step is 3.5; at a distance
        // of 2 it is 1; closer than the offset it is 0, so the hero does not slide into or through
        // the target.
        wanted = d >= offset ? std::fmin(d - offset, reach) : 0.0f;
    }
    if (current > wanted) return current;
    const float limit = fallCheck ? ClampMoveDistanceToAvoidFalling(reach, nullptr) : reach;
    const float s = combatflow::MoveByAnimScale(true, wanted, limit, anim);
    SetComboMoveByAnimScale(s);
    return s;
}

float BaseHeroVK::FirstComboStepLength(const CombatMoveArgs& move) const {
    // The first animation the move's sequence plays (its first phase that has one).
    for (uint32_t p = 0; p < 4; ++p) {
        const uint32_t crc = move.auiSequenceCRC[p];
        if (crc == 0xFFFFFFFFu) continue;
        if (gpAPIResource == nullptr) return 0.0f;
        const ResourceHandle cue = gpAPIResource->FindResourceFromCRC(StateAnimTreeHelper::kAnimationType, crc);
        if (cue == 0xFFFFFFFFu) continue;
        BXVector3 step;
        if (AnimUtil::GetFirstMoveByAnimDisplacement(cue, &step, nullptr) == 0) return 0.0f;
        // Only the horizontal part counts, because the result is compared with horizontal
        // distances.
        step.y = 0.0f;
        const float length = step.Length();
        // A damaged displacement that is not a finite number is treated as no step, so it cannot
        // spread into the root motion scale.
        return std::isfinite(length) ? length : 0.0f;
    }
    return 0.0f;
}

void BaseHeroVK::UpdateCombo(float) {
    // A state change is already on its way, and a request from here could replace it.
    if (GetPendingState() != kLoopNoState) return;
    const uint32_t phase = mStateAnimHelper.GetCurrentPhase();
    if (phase == kStateAnimPhase_3) {
        RequestState(kHeroState_ComboOutro);
    } else if (phase == kStateAnimPhase_None && mCombatFlow.bSequencePlaying) {
        // A sequence without an outro phase ends the move where its last animation ends.
        mCombatFlow.bSequencePlaying = false;
        RequestState(kHeroState_Idle);
        ResetComboNodesData(true);
    }
}

void BaseHeroVK::ExitCombo(uint32_t next) {
    if (next == kHeroState_Idle) InitMove();
    LoopPost(mhSelf, kMsg_ComboMoveEnded);
    EnableMoveByAnimYVel(true);
    if (mhCombatTarget != kInvalidGameObjHandle) TryFlushCombatTarget();
    // On the way to ComboOutro this call is left out; DoGenericComboEndStuff makes the same call
    // when the attack ends.
    if (next != kHeroState_ComboOutro) TargetManager::Pause(false, 5);
    if (gpAPI3dObj != nullptr) gpAPI3dObj->SetAccurateBSphereComputation(mhSelf, nullptr, false);
}

void BaseHeroVK::EnterComboOutro(uint32_t) {
    // The outro starts with the stored velocity, so the hero's motion carries on from the move.
    ResetMoveByAnimVelocity(mvComboOutroVelocity);
    PhysicUtil::SetGravity(0.0f, -GetGravityTuning(), 0.0f);
    ResetCombatCollisions(false);
}

void BaseHeroVK::UpdateComboOutro(float) {
    const uint32_t phase = mStateAnimHelper.GetCurrentPhase();
    // Leaves when the sequence has run out. DefaultComboAnimEndCallback also acts at the end of
    // phase 3, where it may choose a fall instead.
    if (phase == kStateAnimPhase_None) RequestState(kHeroState_Idle);
}

void BaseHeroVK::ExitComboOutro(uint32_t) {}

void BaseHeroVK::PlayCombatCurrentMoveAnimSequence(uint8_t transition, float blend) {
    // Starts the current move's animations, up to four phases, with the transition and blend
    // given.
    const ComboData& move = maComboData[kComboSlot_Current];
    if (move.pMove == nullptr) return;
    ActivateCurrentMovePairedObjects();
    AnimationSequenceArgs args;
    for (uint32_t p = 0; p < 4; ++p) args.auiPhaseCRC[p] = move.pMove->auiSequenceCRC[p];
    // Set before the sequence starts, so the end of its first animation already reaches the
    // callback.
    mStateAnimHelper.SetCallback(this, &BaseHeroVK::DefaultComboAnimEndCallback);
    mCombatFlow.bSequencePlaying = mStateAnimHelper.PlaySequence(kHeroMoveSequenceNode, args, transition, blend);
    if (!mCombatFlow.bSequencePlaying) {
        // A move without animations ends at once: back to Idle, the combo reset.
        VK_LOG("combat", "F%u %s move node %u has no animation", camlog::Frame(), LogName(), move.uiNode);
        RequestState(kHeroState_Idle);
        ResetComboNodesData(true);
    }
}

void BaseHeroVK::ActivateCurrentMovePairedObjects() {
    const ComboData& move = maComboData[kComboSlot_Current];
    if (move.pMove == nullptr) return;
    const bool keep = move.pMove->uiKeep != 0;
    // Entries beyond the number of helpers are ignored.
    const size_t count = std::min<size_t>(move.pMove->paired.size(), std::size(maPairedHelpers));
    for (size_t i = 0; i < count; ++i) {
        const CombatPairedEntry& entry = move.pMove->paired[i];
        // An incomplete entry is skipped but keeps its index, so entry 2 still goes to helper 2
        // after entry 1 was refused.
        if (!entry.bWhole) {
            VK_LOG("combat", "F%u %s move node %u paired entry %zu refused: %u bytes", camlog::Frame(), LogName(), move.uiNode, i,
                   entry.uiBytes);
            continue;
        }
        const bool held = maPairedHelpers[i].Activate(entry.args, keep);
        VK_LOG("combat", "F%u %s move node %u paired %zu %s", camlog::Frame(), LogName(), move.uiNode, i,
               held ? "active" : "missing");
    }
}

bool BaseHeroVK::DefaultComboAnimEndCallback(void* owner, AnimCueEnd_MsgData*, uint32_t phase) {
    auto* hero = static_cast<BaseHeroVK*>(owner);
    if (hero == nullptr) return false;
    // The root motion scale was fitted to the animation that just ended. It is worked out again
    // for the next phase, and turning toward the target stops.
    if (phase == kStateAnimPhase_0) {
        hero->ResetComboMoveByAnimScaleToAvoidFalling(kStateAnimPhase_1);
        hero->mCombatFlow.bLookAtTarget = false;
    }
    if (phase == kStateAnimPhase_1) hero->ResetComboMoveByAnimScaleToAvoidFalling(kStateAnimPhase_3);
    if (phase == kStateAnimPhase_3) {
        // The ground is measured again first, so that StartComboFall decides on the hero's present
        // height. If no fall starts, the hero returns to Idle.
        hero->UpdateGroundDetection();
        if (!hero->StartComboFall()) hero->RequestState(kHeroState_Idle);
        hero->ResetComboNodesData(true);
    }
    return true;
}

int32_t BaseHeroVK::HandleCombatAnimEnd(void* data) {
    if (data == nullptr) return 0;
    // A refused follow-up in the ready window resets the nodes before the move's last animation
    // ends; the sequence of the attack state the hero is in still ends (else a special's state such as
    // the launcher never leaves, its camera with it).
    const bool ownSequence = mCombatFlow.bSequencePlaying && ParentOf(GetCurrentState(0)) == kHeroState_Attack;
    if (maComboData[kComboSlot_Current].uiNode == 0 && !ownSequence) return 0;
    return mStateAnimHelper.OnAnimEnd(static_cast<AnimCueEnd_MsgData*>(data)) ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// The move's animation events

void BaseHeroVK::ActivateCombatCollisions(uint32_t switches) {
    for (uint32_t i = 0; i < 5; ++i) {
        // Bit i stands for primitive i + 1: switches of 0x5 turn on primitives 1 and 3. Primitive
        // 0 cannot be reached from here, and a negative entry is an unused slot.
        const int32_t prim = maiPrimitives[i + 1];
        if ((switches & (1u << i)) == 0 || prim < 0 || gpAPIPhysic == nullptr) continue;
        gpAPIPhysic->ColPrimFlagsAdd(kGameObjHandle_Self, nullptr, uint32_t(prim), 1);
        gpAPIPhysic->ColPrimNoCRFlagsObjAdd(kGameObjHandle_Self, nullptr, uint32_t(prim), 1);
        gpAPIPhysic->ColPrimNoCRFlagsEnvAdd(kGameObjHandle_Self, nullptr, uint32_t(prim), 0x2000001);
    }
    mCombatFlow.bComboCollisions = true;
    TryPlayGrunt(49, 0);
    VK_LOG("combat", "F%u %s window open 0x%x", camlog::Frame(), LogName(), switches);
}

int32_t BaseHeroVK::HandleCombatFlowAnimEvent(const AnimEvent_MsgData& event) {
    // Returns 1 for an event handled here. The three window events leave the switch to be logged
    // at the end; the other cases return directly.
    CombatFlowState& c = mCombatFlow;
    const char* window = nullptr;
    switch (event.uiEventId) {
        case 0x5980E5ACu:
            // The window AllowMovementAndCombat reads (a leave through it closed it before).
            c.bReadyWindow = true;
            mbAllowMovementAndCombat = true;
            window = "ready";
            break;
        case 0x30C61F3Bu:
            c.bNextMoveWindow = true;
            window = "next";
            break;
        case 0xC0323521u:
            c.bComboAllowed = true;
            mComboHelper.ClearMnemonics(false, false);
            mbComboOpened = true;
            return 1;
        case 0x546AE4A7u:
            c.bCancelWindow = true;
            window = "cancel";
            break;
        case 0x341978F1u:
            ResetGOHitList();
            if (event.uiData != 0) ++c.uiHitVariant;
            return 1;
        case 0xB3E1B6DDu:
            c.uiWantedHitDir = event.uiData;
            return 1;
        case 0x237ED6C9u:
            c.uiHitTypeOverride = 1;
            return 1;
        case 0x37E0DA80u:
            c.uiHitTypeOverride = event.uiData;
            return 1;
        case 0x2F7AB380u:
            mComboHelper.ClearMnemonics(false, false);
            return 1;
        case 0x2DEA9F42u:
            c.bLookAtTarget = false;
            return 1;
        case 0x08DA6572u:
            c.uiSpecificPrimCount = 0;
            return 1;
        case 0xCEA925E2u:
            // The move's extra primitives, named by the parameter block of the event's CRC.
            if (SetSpecificCombatCollisions(event.uiData)) LoopPost(mhSelf, kMsg_InitSpecificCombatCols);
            return 1;
        case 0xA00CAEC6u: {
            // The kick's (or the throw on a target's) release: the held object flies at the
            // target and is let go.
            const uint32_t state = GetCurrentState(0);
            // mbThrowReleased makes a repeated event harmless: the object is thrown once. In other
            // states the event is taken without effect.
            if ((state != kHeroState_WebThrowKickObject && state != kHeroState_WebThrowOnTarget) || mbThrowReleased) return 1;
            ThrowHeldObject();
            PostWebGrabbed(0);
            return 1;
        }
        case 0xB724A341u:
            // A direct hit on the target, without a contact.
            if (mhCombatTarget == kInvalidGameObjHandle) return 1;
            mHit.hAttacker = mHit.hSource = mhSelf;
            ApplyDamage(mhCombatTarget, nullptr, &mHit);
            if (const CombatMoveArgs* move = maComboData[kComboSlot_Current].pMove) TriggerControllerAndCameraShake(move->uiShakeIndex);
            return 1;
        case 0xA47910F7u:
            // For moves whose cooldown starts at a point of the animation instead of at the start
            // of the move.
            CheckCooldownTrigger(3, maComboData[kComboSlot_Current]);
            return 1;
        case 0x38E34F22u:
        case 0x61044B7Du:
        case 0x61163D60u:
        case 0x5A7C38E0u:
        case 0x63362D99u:
        case 0x1203500Bu:
        case 0xBDDEA39Bu:
            // Markers of the animations the hero takes and leaves without effect.
            return 1;
        case 0x2E00EAC1u:
        case 0x38F943AFu:
        case 0x60C2C3CDu:
        case 0xBEA23B86u: {
            // The first two events switch the collisions on, the other two switch them off; all
            // four share one message.
            const uint8_t on = event.uiEventId == 0x2E00EAC1u || event.uiEventId == 0x38F943AFu ? 1 : 0;
            LoopPost(mhSelf, kMsg_ActivateAllWeaponCols, &on, sizeof on);
            return 1;
        }
        case 0xC28B53B9u:
            LoopPost(mhSelf, kMsg_ActivateSpecificCombatCols);
            return 1;
        case 0xDEAF17A5u: {
            // The move's projectile: the event's 28-byte record (bone CRC, angle, aim flag from
            // byte 16) goes to the hero's own handler; a shorter record fires nothing.
            uint32_t record[7] = {28, 0, 0, event.uiData, 0, 0, 0};
            if (HeroEventWords(&event, &record[4], 3) < 3) {
                VK_LOG("combat", "F%u %s projectile event without its record", camlog::Frame(), LogName());
                return 1;
            }
            LoopPost(mhSelf, kMsg_ShootComboProjectile, record, sizeof record);
            return 1;
        }
        case 0x01228241u:
            ScaleMoveByAnimToReachFloor(event.hAnim);
            return 1;
        case 0x03BA312Au: {
            // The blow changes on the way: type (+12), second word (+16), force (+20), third word
            // (+24) and damage (+28) of the event's record; a shorter record changes nothing.
            uint32_t words[4] = {};
            // Checked before mHit is touched, so a short record cannot leave a blow that is half
            // old and half new.
            if (HeroEventWords(&event, words, 4) < 4) {
                VK_LOG("combat", "F%u %s hit change event without its record", camlog::Frame(), LogName());
                return 1;
            }
            float force = 0.0f;
            std::memcpy(&force, &words[1], 4);
            // The changed blow lasts until the next move start, which builds mHit anew.
            mHit.uiType = event.uiData;
            mHit.uiEffect = words[0];
            mHit.fForce = force;
            mHit.uiWord = words[2];
            mHit.iDamage = int32_t(words[3]);
            return 1;
        }
        case 0x8327CCA2u:
            SetComboMoveByAnimScale(1.0f);
            return 1;
        case 0xBC95F3D2u: {
            // The step stretched (or shrunk) toward the target, as far as the move's optimal range.
            const CombatMoveArgs* move = maComboData[kComboSlot_Current].pMove;
            // Without a target the distance is 100, so the optimal range is what bounds the step.
            // A missing move record gives a limit of 0.
            SetComboMoveByAnimScale(false, GetDistanceToOptimalTarget(mhCombatTarget, false, false),
                                    move != nullptr ? move->fOptimalRange : 0.0f, 0.5f, false);
            return 1;
        }
        case 0x99F835BCu:
            // The hold on the target starts, ends (the target let go of) or breaks.
            if (mhCombatTarget != kInvalidGameObjHandle && gpAPILogic != nullptr) {
                gpAPILogic->SendMessage(mhCombatTarget, nullptr, kMsg_DropIfHighAboveGround, nullptr);
            }
            return 1;
        case 0x91F69CAFu:
            if (mhCombatTarget != kInvalidGameObjHandle && gpAPILogic != nullptr) {
                // Both messages are sent at once rather than posted, so the target is detached
                // from the hero before it is told that it is thrown.
                gpAPILogic->SendMessage(mhSelf, nullptr, kMsg_DetachTarget, nullptr);
                gpAPILogic->SendMessage(mhCombatTarget, nullptr, kMsg_GrabbedThrowFromCombo, nullptr);
            }
            return 1;
        case 0x470E629Du:
            LoopPost(mhCombatTarget, kMsg_ForceBlock);
            return 1;
        case 0x3E51F91Cu:
            // The target's answer is not used.
            (void)LoopAsk<uint8_t>(mhCombatTarget, kMsg_QueryTargetTooHigh, 0);
            return 1;
        case 0x3486EAEEu:
            ComboScoreManager::ParseComboList();
            ComboScoreManager::ResetCurrentCombo();
            return 1;
        case 0x1F65244Au:
            // The flag stays on the blow until event 0xD7565697 clears it or the next move start
            // resets mHit.
            mHit.uiFlags |= 0x400;
            return 1;
        case 0x040540D6u:
            CheckWebStrikeSlamEnemyLandingPos();
            return 1;
        case 0x9F41AB89u:
            ResetWebStrikeSlamWebRopes();
            return 1;
        case 0xDC19BBD5u:
            // A blocked landing: the slammed target is told to follow up on its own.
            if (mbSlamLandingBlocked && mhCombatTarget != kInvalidGameObjHandle && gpAPILogic != nullptr) {
                gpAPILogic->SendMessage(mhCombatTarget, nullptr, kMsg_GrabbedThrowAlt, nullptr);
            }
            return 1;
        case 0x05E8FCB0u:
            if (GetCurrentState(0) == kHeroState_ComboVelkarRush) HitVelkarRushTarget(event.uiData);
            return 1;
        case 0x966A9F4Au: {
            // Ground within 10 m under the target: the strike's end pulls harder.
            if (mhCombatTarget == kInvalidGameObjHandle || gpAPIGameObj == nullptr) return 1;
            BXVector3 p;
            gpAPIGameObj->GetPos(mhCombatTarget, nullptr, nullptr, nullptr, nullptr, &p);
            PSRayIntersectionOut out;
            // The ray starts 1 m above the target's position, so that a floor level with its feet
            // is not missed.
            if (PhysicUtil::Raycast(p + BXVector3(0.0f, 1.0f, 0.0f), BXVector3(0.0f, -10.0f, 0.0f), 0.0f, 1, 0x2000001, mhSelf,
                                    out) != 0) {
                // Only ever raised here; a ray that finds nothing leaves the flag as it was.
                mbTargetGrounded = true;
            }
            return 1;
        }
        case 0x3679CD36u:
            HandleStrikeHitEvent();
            return 1;
        case 0x6102774Eu:
            LoopPost(mhSelf, kMsg_TriggerAOE);
            return 1;
        case 0xC481AD60u:
            // The flag lets this run once for each time the ropes are armed. It is cleared before
            // the reset, so a repeated event does nothing.
            if (!mbSlamRopesArmed) return 1;
            mbSlamRopesArmed = false;
            ResetWebStrikeSlamWebRopes();
            CheckWebStrikeLine();
            return 1;
        case 0x63F98678u:
            CheckWebStrikeLine();
            return 1;
        case 0xD7565697u:
            mHit.uiFlags &= ~0x400u;
            return 1;
        default:
            // Events unknown here go to the target animation handler, whose answer becomes this
            // method's result.
            return HandleCombatTargetAnimEvent(event);
    }
    VK_LOG("combat", "F%u %s window %s", camlog::Frame(), LogName(), window);
    return 1;
}
