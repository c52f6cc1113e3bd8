// The Dravex boss: hits taken (the 5 % floor, guard, absorbing states, staggers by side), the
// answers to its own hits, its physics contacts, hits forwarded by its redirection objects and
// the two hit filters of its attacks.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLPostedMessage.h"
#include "Engine/Physic/NarrowPhase/PSManifold.h"
#include "GameAssets/GameLogic/BossDravex/Boss/BaseDravex.h"
#include "GameAssets/GameLogic/Common/Objects/RedirectionObj.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "GameAssets/GameLogic/Main/Util/LogNames.h"
#include "Platform/Os/Log.h"

namespace {

// An impact point of the object's block: a position helper record (its object's name CRC, bone
// CRC, offset) of which the boss reads the bone and the offset, and the impact-point word.
constexpr uint32_t kImpactPointBytes = 32;
// Byte offsets inside one 32-byte record: the word at 12, the bone at 16 and the offset's three
// floats at 20, which end exactly at 32.
constexpr uint32_t kImpactOffBone = 16, kImpactOffOffset = 20, kImpactOffWord = 12;
constexpr uint32_t kMaxImpactPoints = 16;

// An exact test: one component of any other value makes the vector count as given. HandleHit uses
// it to tell a missing origin or direction from a real one.
bool IsZero(const float* v) { return v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f; }

}  // namespace

// The subtraction stops at 0 instead of wrapping, then the floor is applied. With a maximum of
// 1000 the floor is 50, so 60 hit points less 30 damage gives 50, not 30. A current value already
// under the floor is raised to it.
uint32_t BaseDravex::HitPointsAfter(uint32_t current, uint32_t maximum, uint32_t damage) {
    uint32_t hp = damage >= current ? 0 : current - damage;
    // The cast truncates, so a maximum below 20 gives a floor of 0 and the hit points can then
    // reach 0.
    const uint32_t floor = uint32_t(float(maximum) * 0.05f);
    return hp < floor ? floor : hp;
}

// Both arguments are dot products with the unit direction to the attacker, so 0.5 marks 60 degrees
// off the forward axis. Front 1 gives set 3, front 0 with side 1 gives set 2, and a zero direction
// (0, 0) ends in set 1.
uint32_t BaseDravex::FullHurtSet(float front, float side) {
    // Kept as stated: exactly 0.5 counts as from behind.
    if (front > 0.5f) return 3;
    if (front <= -0.5f || front == 0.5f) return 4;
    return side > 0.0f ? 2 : 1;
}

// Compares squared distances, which order the same way without a root. An empty list gives -1, and
// the strict comparison keeps the first of two equally near points.
int32_t BaseDravex::NearestPoint(const BXVector3* points, uint32_t count, const BXVector3& at) {
    int32_t best = -1;
    float bestSq = 3.0e37f;
    for (uint32_t i = 0; i < count; ++i) {
        const float sq = (points[i] - at).SquaredLength();
        if (sq < bestSq) bestSq = sq, best = int32_t(i);
    }
    return best;
}

// Type 13 adds to its own counter and carries over at five: with light at 4, one more raises schmu
// by 1 and puts light back to 0. Other types add a full count and leave light as it is.
void BaseDravex::CountTowardSchmu(uint32_t type, uint32_t& light, uint32_t& schmu) {
    if (type != 13) {
        ++schmu;
        return;
    }
    if (++light >= 5) ++schmu, light = 0;
}

// The cut clip is remembered only when set 9 is not already playing. Otherwise a second hit during
// the reaction would store the reaction's own clip and lose the one that was really cut.
void BaseDravex::LightReaction() {
    // The reaction replaces the clip that plays: the state waiting for that clip's end is told
    // by the reaction's end instead (SetCompleted).
    if (!SetPlaying(9) && gpAPIAnimation != nullptr) {
        // Tree handle 0: the object's own tree (a handle, not the tree's name).
        AnimCueGetParams main;
        main.hTree = 0;
        main.uiId = kMainNodeCRC;
        muiCutAnim = gpAPIAnimation->AnimCueGetPlayingAnim(kGameObjHandle_Self, nullptr, main);
    }
    // Held at its end and reporting it, as every set played once (SetCompleted(9) ends a cut state).
    BaseAI::PlayAnimSet(9, kPlayHoldNotify, 1.0f, 0, 3, 1.0f, 0.0f, false, nullptr);
}

// Fills the answer first, then goes through the cases in order and returns at the first that
// settles the hit. The outcome code is 3 for blocked, 2 for absorbed and 1 for taken.
void BaseDravex::HandleHit(const HitData& hit, HitDataResult& result) {
    // 1.
    mLastHit = hit;
    result.uiWord = hit.uiTagValue;
    const BXVector3 hitPos(hit.afOrigin[0], hit.afOrigin[1], hit.afOrigin[2]);
    // 2. The impact point nearest the hit (none listed: the hit's position or the aim bone).
    const camparams::Reader obj(mpAIParams, "BaseDravex");
    uint32_t count = 0;
    obj.ArrayElement(kObjOffImpactPoints, 0, 0, &count);
    BXVector3 points[kMaxImpactPoints];
    uint32_t words[kMaxImpactPoints];
    uint32_t n = 0;
    // Records past the sixteenth are ignored, because points and words are fixed arrays of that
    // size.
    for (uint32_t i = 0; i < count && n < kMaxImpactPoints; ++i) {
        const uint32_t at = obj.ArrayElement(kObjOffImpactPoints, i, kImpactPointBytes, nullptr);
        if (at == 0) {
            VK_LOG("boss", "F%u %s impact point %u outside its block: none", camlog::Frame(), LogName(), i);
            // Drops the points already gathered too, so a bad block is handled exactly like one
            // that lists none.
            n = 0;
            break;
        }
        // The bone is the model's (the offset is taken from the object's position here).
        (void)kImpactOffBone;
        points[n] = OwnPos() + obj.Vec(at + kImpactOffOffset, BXVector3(0.0f, 0.0f, 0.0f));
        words[n] = obj.U32(at + kImpactOffWord, 0);
        ++n;
    }
    BXVector3 impact = hitPos;
    // The aim bone is asked for only when there are no points and the hit carries no origin; a hit
    // with an origin keeps that position.
    if (n == 0 && IsZero(hit.afOrigin) && gpAPI3dObj != nullptr) {
        BUVector3 bonePos(0.0f, 0.0f, 0.0f);
        gpAPI3dObj->BoneGetWorldPos(kGameObjHandle_Self, nullptr, muiAimBone, nullptr, nullptr, nullptr, &bonePos);
        impact = BXVector3(bonePos.x, bonePos.y, bonePos.z);
    }
    // With no points this is -1, and the answer's afOffset and uiBone stay as the caller passed
    // them.
    const int32_t nearest = NearestPoint(points, n, hitPos);
    if (nearest >= 0) {
        impact = points[nearest];
        std::memcpy(result.afOffset, &points[nearest], 12);
        result.uiBone = words[nearest];
    }
    std::memcpy(result.afPosition, &impact, 12);
    // 3.
    if (!IsZero(hit.afDirection)) {
        std::memcpy(result.afDirection, hit.afDirection, 12);
    } else {
        const BXVector3 f = Forward();
        std::memcpy(result.afDirection, &f, 12);
    }
    // 4, 5. Blocking.
    result.ucCode = 2;
    // Read once, so the tests below all judge the state the hit arrived in, even after a
    // SetNextState further down.
    const uint32_t state = GetCurrentState(kMainLayer);
    const uint32_t before = HitPoints();
    // Captures by reference, so the line shows the outcome code and hit points as they are when it
    // is called, after any damage. A set of 0xFFFFFFFF means that the text is logged instead of a
    // set number.
    auto logHit = [&](const char* react, uint32_t set) {
        char reaction[24];
        if (set != 0xFFFFFFFFu) {
            std::snprintf(reaction, sizeof reaction, "hurt %u", set);
        } else {
            std::snprintf(reaction, sizeof reaction, "%s", react);
        }
        VK_LOG("boss", "F%u %s hit type %u kind %u dmg %d hp %u/%u outcome %u react %s", camlog::Frame(), LogName(), hit.uiType,
               hit.uiTagValue, hit.iDamage, HitPoints(), MaxHitPoints(), unsigned(result.ucCode), reaction);
    };
    (void)before;
    // The guard returns before the damage step: a blocked hit costs no health, adds nothing to the
    // damage total and does not count toward a launch.
    if (state == kState_Blocking) {
        // The blocked blow's reaction reports its end, so the guard goes back to its loop after it.
        if (!SetPlaying(42)) BaseAI::PlayAnimSet(43, kPlayHoldNotify, 1.0f, 0, 3, 1.0f, 0.0f, false, nullptr);
        ++muiBlockHitCount;
        result.ucCode = 3;
        result.uiEffect = obj.U32(kObjOffBlockValue, 0);
        logHit("block", 0xFFFFFFFFu);
        return;
    }
    // 6. Damage and the floor.
    const uint32_t damage = hit.iDamage > 0 ? uint32_t(hit.iDamage) : 0u;
    const uint32_t current = HitPoints();
    // Capped by the health left but taken before the floor. With 60 of 1000 and 30 damage it is
    // 30, although health only drops by 10 to 50.
    const uint32_t dealt = damage >= current ? current : damage;
    if (damage < current) mKnowledgeBank.mfRegenTime = 0.0f;
    mKnowledgeBank.muiHealth = HitPointsAfter(current, MaxHitPoints(), damage);
    result.uiAttachment = dealt;
    muiTotalDamage += dealt;
    UpdateBossBar();
    // 7. Absorbed.
    const bool invincible = (mucFlags & kFlag_Invincible) != 0;
    // Health has already been lowered here. These states and the invincible flag hold back the
    // stagger and the counters, not the loss of health.
    if (state == kState_Blocking || state == kState_Regen || state == kState_Repel || state == kState_Fall ||
        state == kState_Possessed || state == kState_WeakPossessed || invincible) {
        // The result is ignored on purpose of this branch: a special type still has its effect,
        // and the light reaction follows either way.
        CheckSpecialHitType(&hit);
        if (hit.uiEffect != 1) {
            mKnowledgeBank.muiLastHitWord1 = hit.uiEffect;
            mKnowledgeBank.muiLastHitWord2 = hit.uiWord;
            CheckSpecialHitEffect(&hit);
        }
        // 0xFFFFFFFF means no effect is set. The effect is placed at the hit's own origin, not at
        // the impact point chosen above.
        const uint32_t fx = obj.U32(kObjOffHitFX, 0xFFFFFFFFu);
        if (fx != 0xFFFFFFFFu && gpAPIGameObj != nullptr) {
            const GameObjHandle emitter = gpAPIGameObj->FindGameObjFromCRC(259, fx);
            const BUVector3 at(hitPos.x, hitPos.y, hitPos.z);
            if (emitter != kInvalidGameObjHandle) FXUtil::StartFxEventPosInWorldThreadSafe(emitter, &at, nullptr, nullptr, false, false, nullptr);
        }
        // Marked before LightReaction replaces the clip that is playing.
        if (state == kState_Repel) mbRepelCut = 1;
        LightReaction();
        logHit("light", 0xFFFFFFFFu);
        return;
    }
    // 8. Taken.
    result.ucCode = 1;
    TriggerGlow();
    // Unlike in the absorbed branch, a true result ends the hit here, so no launch count, hit
    // window or further reaction follows the state change.
    if (hit.uiEffect != 1) {
        mKnowledgeBank.muiLastHitWord1 = hit.uiEffect;
        mKnowledgeBank.muiLastHitWord2 = hit.uiWord;
        if (CheckSpecialHitEffect(&hit)) {
            logHit("effect", 0xFFFFFFFFu);
            return;
        }
    }
    // 9.
    if (hit.uiTagValue == 42 && state >= kState_Idle && state <= kState_Charge) {
        // The range test above relies on the order of the state values: moving a state into or out
        // of Idle to Charge changes which ones can be blinded.
        SetNextState(kState_WebBlinded);
        logHit("blinded", 0xFFFFFFFFu);
        return;
    }
    // 10.
    if (hit.uiType != 2) {
        if (CheckSpecialHitType(&hit)) {
            logHit("special", 0xFFFFFFFFu);
            return;
        }
    }
    // Asked after the health was updated, so it judges the value this hit left behind.
    if (CheckForRegen()) {
        logHit("regen", 0xFFFFFFFFu);
        return;
    }
    // 11. Toward the Schmu launch: five light hits count one.
    CountTowardSchmu(hit.uiType, muiLightHitCount, muiSchmuHitCount);
    // The count is cleared only when the check passes; until then the hits keep adding up.
    if (CheckSchmuLaunch()) {
        muiSchmuHitCount = 0;
        LaunchSchmu();
    }
    // 12.
    StartInvincibilityTimer(kHitWindow);
    TryPlayGrunt(mParams.uiFightKind == 2 ? kGrunt_HitTakenKind2 : kGrunt_HitTaken);
    // 13. The reaction.
    if (state == kState_Hurt) {
        // Counted before the tests below, so the current hit is included in the comparison with
        // the limit.
        ++muiHurtHitCount;
        if (SetPlaying(7)) {
            LightReaction();
            logHit("light", 0xFFFFFFFFu);
        } else if (muiHurtHitCount >= mParams.uiHurtHitsToBlock || SetPlaying(14)) {
            // With uiHurtHitsToBlock at 3 and two hits counted, the next one makes 3 and raises
            // the guard instead of another stagger. Clearing the count lets the next series start
            // from zero.
            muiHurtHitCount = 0;
            SetNextState(kState_Blocking);
            logHit("block", 0xFFFFFFFFu);
        } else {
            // Must come before the log call, which reads the set number this method stores.
            PlayFullHurt(&hit);
            logHit("", muiLastHurtSet);
        }
        return;
    }
    // Outside the hurt state only these two flags let a hit stagger the boss. Hurt is requested
    // before PlayFullHurt, since that method may itself request kState_WebBlinded.
    if (mbVulnerable || mbForcedRunningStart) {
        SetNextState(kState_Hurt);
        PlayFullHurt(&hit);
        logHit("", muiLastHurtSet);
    } else {
        LightReaction();
        logHit("light", 0xFFFFFFFFu);
    }
}

void BaseDravex::PlayFullHurt(const HitData* hit) {
    if (muiHurtHitCount == 3) TryPlayGrunt(kGrunt_ThirdHurt);
    // Starting from the boss's own position makes a missing attacker give a zero direction, which
    // ends in set 1.
    BXVector3 attacker = OwnPos();
    if (hit != nullptr && hit->hAttacker != kInvalidGameObjHandle && gpAPIGameObj != nullptr) {
        gpAPIGameObj->GetPos(hit->hAttacker, nullptr, nullptr, nullptr, nullptr, &attacker);
    }
    BXVector3 dir = attacker - OwnPos();
    // Skips normalizing when the two positions practically coincide, which would divide by almost
    // zero.
    if (dir.SquaredLength() > 1e-12f) dir.Normalize();
    if (hit != nullptr && hit->uiTagValue == 42) {
        SetNextState(kState_WebBlinded);
        return;
    }
    // These tag values skip the choice by side. While set 7 plays, HandleHit answers further hits
    // in the hurt state with the light reaction only.
    if (hit != nullptr && hit->uiTagValue >= 22 && hit->uiTagValue <= 24) {
        muiLastHurtSet = 7;
        PlaySet(7, 24);
        return;
    }
    BXVector3 side(1.0f, 0.0f, 0.0f);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &side, nullptr, nullptr, nullptr);
    const uint32_t set = FullHurtSet(dir * Forward(), dir * side);
    // The set played is kept for the hit's log line.
    muiLastHurtSet = set;
    mKnowledgeBank.mhLastEndedAnim[0] = 0xFFFFFFFFu;
    BaseAI::PlayAnimSet(set, 16, 0.2f, 0, 2, 1.0f, 0.0f, false, nullptr);
}

// Returns true when the type was dealt with here, which for a taken hit ends HandleHit.
bool BaseDravex::CheckSpecialHitType(const HitData* hit) {
    const uint32_t state = GetCurrentState(kMainLayer);
    if (hit->uiType == 16) {
        // The source and factor are stored, and the object and its physics get the same factor so
        // that both slow down together.
        mhTimeScaleSource = hit->hAttacker;
        mfTimeScale = mParams.fSlowHitScale;
        if (gpAPIGameObj != nullptr) gpAPIGameObj->SetTimeScale(kGameObjHandle_Self, nullptr, mfTimeScale);
        if (gpAPIPhysic != nullptr) gpAPIPhysic->SetPhysicTimeScale(kGameObjHandle_Self, nullptr, mfTimeScale);
        return true;
    }
    if (hit->uiType == 13) {
        if (SetPlaying(28) || SetPlaying(29)) {
            ++muiWebHitCount;
            // The equality requests the state once, on the hit that reaches the limit; hits
            // counted beyond it do not request it again.
            if (muiWebHitCount == muiWebHitLimit) SetNextState(kState_WebBlinded);
        } else if (state != kState_BlindedRun && state != kState_Regen) {
            PlayAdditiveWebShotHit(hit);
        }
        TryPlayGrunt(kGrunt_WebHit);
        return true;
    }
    return false;
}

// Returns true only when it has requested a new state. Each effect works in its own states, so the
// same effect at another moment leaves the hit to the normal reactions.
bool BaseDravex::CheckSpecialHitEffect(const HitData* hit) {
    const uint32_t state = GetCurrentState(kMainLayer);
    if (hit->uiEffect == 2 && state == kState_LeapAttack) {
        SetNextState(kState_AerialHurt);
        return true;
    }
    if (hit->uiEffect == 3 && hit->uiTagValue >= 85 && hit->uiTagValue <= 87 && state >= kState_Idle && state <= kState_Charge) {
        SetNextState(kState_WebBlinded);
        return true;
    }
    if (hit->uiEffect == 10 && state == kState_Charge) {
        SetNextState(kState_BlindedRun);
        return true;
    }
    return false;
}

void BaseDravex::HandleHitResultMsg(const HitDataResult& result) {
    if (result.ucCode == 4) mbAttackConnected = 1;
    BaseAI::HandleHitResultMsg(result);
}

// Returns true only when the contact was passed on as a hit. The message is copied into a local
// after the size check, so its alignment does not matter.
bool BaseDravex::HandlePhysicPrimCol(const void* data, uint32_t size) {
    if (data == nullptr || (size != GLPostedMessage::kUnknownSize && size < sizeof(PhysicPrimCollision_MsgData))) return false;
    PhysicPrimCollision_MsgData col;
    std::memcpy(&col, data, sizeof col);
    const uint32_t state = GetCurrentState(kMainLayer);
    // Contacts of primitives other than the body go straight to the hit helper. The other object
    // must be in a hittable group and not yet hit, so lasting contact does not hit it repeatedly.
    if (col.uiOwnPrimitiveId != muiBodyColPrim) {
        const uint32_t mask = gpAPIGameObj != nullptr ? gpAPIGameObj->GetGroupMask(col.hOther, nullptr) : 0;
        if ((mask & kHittableGroup) == 0 || mHitHelper.WasHit(col.hOther)) return false;
        mbAttackTouched = 1;
        mHitHelper.OnCollisionHit(&col);
        return true;
    }
    uint32_t attack = 0xFFFFFFFFu;
    // Tested before the player check, so a blinded run also hits the controlled object, while a
    // body contact with it in Run, Charge or GrabRam is refused.
    if (state == kState_BlindedRun) {
        attack = 9;
    } else if (col.hOther == PlayerData::GetObjControlled()) {
        return false;
    } else if (state == kState_Run || state == kState_Charge) {
        attack = 9;
    } else if (state == kState_GrabRam) {
        attack = 18;
    } else {
        return false;
    }
    // The attack and its definition are set before OnCollisionHit so that the contact is handled
    // as this attack; the helper is reset only afterwards.
    InstallAttack(attack);
    mHitHelper.mpCurrentDef = GetAttackDefinition(attack);
    mHitHelper.OnCollisionHit(&col);
    mHitHelper.Reset();
    return true;
}

void BaseDravex::HandleRedirectionMessage(const void* data, uint32_t size) {
    if (data == nullptr || (size != GLPostedMessage::kUnknownSize && size < sizeof(RedirectionMessageData))) return;
    RedirectionMessageData forward;
    std::memcpy(&forward, data, sizeof forward);
    if (forward.uiMessage == kMsg_HitData && forward.pData != nullptr) {
        // A hit on the redirection object (the shield) is a hit on the boss.
        HandleHitData(forward.pData, uint32_t(HitData::kWireSize));
        return;
    }
    if (forward.uiMessage == 0) {
        // The test for an invalid handle keeps an invalid sender from matching when no target is
        // held.
        if (forward.hFrom == mhGrabbedTarget && mhGrabbedTarget != kInvalidGameObjHandle) SwitchTargetExternalControl(false);
        return;
    }
    if (forward.uiMessage == 7 && forward.pData != nullptr && GetCurrentState(kMainLayer) == kState_BladesOfFury) {
        PhysicPrimCollision_MsgData col;
        std::memcpy(&col, forward.pData, sizeof col);
        const AITargetRecord* target = mKnowledgeBank.mpTarget;
        // Contacts with anything but the current target are dropped.
        if (target != nullptr && col.hOther == target->hTarget) {
            mHitHelper.OnCollisionHit(&col);
            mHitHelper.Reset();
        }
    }
}

// Refuses groups 2 and 18 and accepts the rest. Without data or the object API it accepts.
bool BaseDravex::CheckNoDestructibleHit(HitHelper_CallBackData* data, HitData&) {
    if (data == nullptr || gpAPIGameObj == nullptr) return true;
    const uint32_t group = gpAPIGameObj->GetGroupId(data->hHitObject, nullptr);
    return group != 2 && group != 18;
}

// The exact opposite of the filter above: any hit passes one of the two and never both, and
// missing data is refused here.
bool BaseDravex::CheckDestructibleHitOnly(HitHelper_CallBackData* data, HitData& hit) { return !CheckNoDestructibleHit(data, hit); }
