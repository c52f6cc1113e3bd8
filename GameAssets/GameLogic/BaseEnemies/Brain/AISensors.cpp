// The AI sensors.
#include "GameAssets/GameLogic/BaseEnemies/Brain/AISensors.h"

#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "Engine/Physic/PSQueryRecords.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "GameAssets/GameLogic/BaseEnemies/Brain/AIKnowledgeBank.h"
#include "GameAssets/GameLogic/BaseGameplay/EnemyGroupManager.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"

namespace {

// A bone index of 255 means no bone: feet without a bone hold it, and UpdateFootSound compares the
// root bone lookup with it.
constexpr uint32_t kNoBone = 255;

bool SensorFinite(const BXVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

BXVector3 OwnerPos(GameObjHandle owner) {
    BXVector3 pos(0.0f, 0.0f, 0.0f);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(owner, nullptr, nullptr, nullptr, nullptr, &pos);
    return pos;
}

// The world position of a bone of the owner; the owner's position for no bone.
BXVector3 BonePos(GameObjHandle owner, uint32_t bone) {
    BXVector3 pos = OwnerPos(owner);
    if (bone != kNoBone && gpAPI3dObj != nullptr) gpAPI3dObj->BoneGetWorldPos(owner, nullptr, bone, nullptr, nullptr, nullptr, &pos);
    return pos;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// AIDefaultSensor

AIDefaultSensor::AIDefaultSensor(AIKnowledgeBank* bank) : mpBank(bank), muiVisibilityCountdown(smuiUpdateTargetDesyncCount) {
    // The countdown took the counter's value before this step, so the first ten sensors start at 0
    // to 9 and the eleventh at 0 again.
    smuiUpdateTargetDesyncCount = (smuiUpdateTargetDesyncCount + 1) % 10;
    if (mpBank != nullptr) mpBank->mbGroundSnap = 0;
}

// Ground detection runs even without a target. Distance has to come before visibility, which reads
// mfTargetDistance to choose its interval and mvTargetAimPos as the end of its ray.
void AIDefaultSensor::Update(float dt) {
    UpdateGroundDetection(true, dt);
    if (mpBank->mpTarget == nullptr || mpBank->mpTarget->hTarget == kInvalidGameObjHandle) return;
    UpdateDistanceToTarget();
    UpdateTargetVisible(dt);
}

// Casts a thick ray down and turns the result into the bank's ground distance, ground info,
// mbOnGround and the two character flags; AIFXSensor reads mbOnGround and the ground info to pick
// footsteps. With regular false the ray uses other flags, and the zero dt from
// DoSpecialGroundDetection keeps the still timer from advancing.
void AIDefaultSensor::UpdateGroundDetection(bool regular, float dt) {
    AIKnowledgeBank& bank = *mpBank;
    const GameObjHandle owner = bank.mhOwner;
    // 1.-2. The position; a snapping character never rises.
    const BXVector3 pos = OwnerPos(owner);
    if (bank.mbGroundSnap != 0 && gpAPIPhysic != nullptr) {
        BUVector3 v(0.0f, 0.0f, 0.0f);
        gpAPIPhysic->GetLinearVelocity(owner, nullptr, v);
        if (v.y > 0.0f) {
            v.y = -9.81f;
            gpAPIPhysic->SetLinearVelocity(owner, nullptr, v);
        }
    }
    // 3. A grounded character that stayed within its radius keeps its answer.
    const float r = bank.mfRadius;
    // Returning here keeps the distance, info and flags of the last full check. The stored
    // position starts at 3.0e37 per axis, whose square is beyond the float range, so the first
    // call goes on to the ray. A position that is not a number fails the comparison too and also
    // goes on.
    if (bank.mbOnGround != 0 && (pos - mvLastGroundCheckPos).SquaredLength() < r * r) return;
    // 4. The sphere ray from 1 above, 2.5 down.
    mvLastGroundCheckPos = pos;
    PSRayIntersectionIn in;
    in.vOrigin = BUVector3(pos.x, pos.y + kGroundRayUp, pos.z);
    in.vDelta = BUVector3(0.0f, -kGroundRayLength, 0.0f);
    in.fRadius = r * 0.5f;
    in.uiObjMask = 0x2041021u;
    in.uiEnvMask = 512;
    in.uiDisableMask = 128;
    in.uiFlags = regular ? (4u | 0x200u) : (in.uiFlags | 0x200u);
    in.hIgnored = owner;
    in.hRequester = owner;
    PSRayIntersectionOut out;
    // A position that is not a number, or a missing physics interface, counts as no hit, so the
    // else branch below writes its values.
    const bool hit = SensorFinite(pos) && gpAPIPhysic != nullptr && gpAPIPhysic->RayIntersect(in, out) != 0;
    bool onGround = false;
    // 5. The answer.
    if (hit) {
        // The ray starts 1 above the position, so that height is taken off again: a fraction of
        // 0.44 gives 0.44 * 2.5 - 1 = 0.1, and 0.5 gives 0.25, which is no longer below
        // kOnGroundDistance. Hits above the position come out negative and become 0.
        const float d = out.fFraction * kGroundRayLength - kGroundRayUp;
        bank.mfGroundDistance = d > 0.0f ? d : 0.0f;
        if (bank.mbGroundSnap != 0) {
            BUVector3 at = out.vPoint;
            if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPos(owner, nullptr, nullptr, nullptr, &at);
            bank.mfGroundDistance = 0.0f;
            onGround = true;
        } else {
            onGround = bank.mfGroundDistance < kOnGroundDistance && out.vNormal.y > kFloorNormalY;
        }
        bank.muiGroundInfo0 = uint32_t(out.iMaterial);
        bank.muiGroundInfo1 = out.hEnvironment;
    } else {
        // A hit can give at most 2.5 - 1 = 1.5, so the full ray length of 2.5 differs from every
        // measured distance.
        bank.mfGroundDistance = kGroundRayLength;
        bank.muiGroundInfo0 = 0xFFFFFFFFu;
        bank.muiGroundInfo1 = 0xFFFFFFFFu;
    }
    // 6. Not detected but standing still under gravity for half a second counts as grounded.
    if (!onGround) {
        PSPhysicParams params;
        // The start value is a nonzero speed, so without the physics interface the character does
        // not count as standing still.
        BUVector3 v(1.0f, 0.0f, 0.0f);
        if (gpAPIPhysic != nullptr) {
            gpAPIPhysic->GetPhysicParams(owner, nullptr, params);
            gpAPIPhysic->GetLinearVelocity(owner, nullptr, v);
        }
        if (params.vGravity.y < 0.0f && v.x * v.x + v.y * v.y + v.z * v.z < 1e-6f) {
            // The time adds up over unbroken still calls: at a dt of 0.25 the second call reaches
            // 0.5, which is not yet above the limit, and the third makes the character grounded.
            // The early return above then holds that answer until it moves by its radius.
            mfStillTime += dt;
            if (mfStillTime > kStillTimeGrounded) onGround = true;
        } else {
            mfStillTime = 0.0f;
        }
    } else {
        mfStillTime = 0.0f;
    }
    // 7. The flags.
    bank.mbOnGround = onGround ? 1 : 0;
    if (onGround) {
        bank.muiCharacterFlags = (bank.muiCharacterFlags | AIKnowledgeBank::kCharFlag_OnGround) & ~AIKnowledgeBank::kCharFlag_InAir;
    } else {
        bank.muiCharacterFlags = (bank.muiCharacterFlags | AIKnowledgeBank::kCharFlag_InAir) & ~AIKnowledgeBank::kCharFlag_OnGround;
    }
}

void AIDefaultSensor::UpdateDistanceToTarget() {
    AIKnowledgeBank& bank = *mpBank;
    const AITargetRecord* target = bank.mpTarget;
    if (target == nullptr || target->hTarget == kInvalidGameObjHandle) return;
    const BXVector3 pos = OwnerPos(bank.mhOwner);
    if (bank.mbFreezeTargetPos == 0) {
        bank.mvTargetPos = target->vPos;
        bank.mvTargetAimPos = target->vAimPos;
    }
    const BXVector3 dir = bank.mvTargetPos - pos;
    // Positions that are not numbers never become directions.
    if (!SensorFinite(dir)) return;
    // Reached only with a finite difference; otherwise direction, reachability and both distances
    // keep their previous values together.
    bank.mvTargetDir = dir;
    bank.mbTargetReachable = (target->uiFlags & AITargetRecord::kFlag_NotReachable) == 0 ? 1 : 0;
    bank.mfTargetFlatDistance = std::sqrt(dir.x * dir.x + dir.z * dir.z);
    // Straight above: the direction stays as it is, but the distance is the true one.
    if (bank.mfTargetFlatDistance <= 1e-6f) {
        bank.mfTargetDistance = dir.Length();
        return;
    }
    bank.mfTargetDistance = bank.mvTargetDir.Normalize();
}

uint32_t AIDefaultSensor::VisibilityFrames(float distance) {
    if (distance < 10.0f) return 10;
    if (distance < 30.0f) return 20;
    return 30;
}

// Casts from the sight bone to the aim point once the countdown has run out, and leaves
// mbTargetVisible unchanged in between. A countdown of 10 is used up by ten calls, and the
// eleventh casts the next ray.
void AIDefaultSensor::UpdateTargetVisible(float) {
    AIKnowledgeBank& bank = *mpBank;
    if (muiVisibilityCountdown != 0) {
        --muiVisibilityCountdown;
        return;
    }
    const float d = bank.mfTargetDistance;
    muiVisibilityCountdown = VisibilityFrames(d);
    // Written with a negation so that a distance that is not a number also stops here. The
    // countdown is already set again, and the last visibility answer stays.
    if (!(d <= kVisibilityMaxDistance)) return;
    const BXVector3 eye = BonePos(bank.mhOwner, bank.muiSightBone);
    const BXVector3 delta = bank.mvTargetAimPos - eye;
    if (!SensorFinite(eye) || !SensorFinite(delta)) return;
    PSRayIntersectionIn in;
    in.vOrigin = eye;
    in.vDelta = delta;
    in.uiObjMask = 0x2000001u;
    in.uiEnvMask = 288;
    in.uiFlags = 0x40000000u;
    // The ray leaves from the owner's eye, which may sit inside its own primitives (a fist whose
    // attack collision is on): the owner is the object skipped, and a ray stopped by the
    // target itself has reached it.
    const GameObjHandle target = bank.mpTarget != nullptr ? bank.mpTarget->hTarget : kInvalidGameObjHandle;
    in.hIgnored = bank.mhOwner;
    in.hRequester = bank.mhOwner;
    PSRayIntersectionOut out;
    const bool hit = gpAPIPhysic != nullptr && gpAPIPhysic->RayIntersect(in, out) != 0;
    bank.mbTargetVisible = !hit || (out.hObject == target && target != kInvalidGameObjHandle) ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// AIThreatSensor

bool AIThreatSensor::CheckLineOfSightAggressor(float, float) {
    // A first cut of the enemy utilities' line-of-sight test: the default sensor's last
    // visibility answer within the detection range (50 m).
    const AITargetRecord* target = mpBank->mpTarget;
    if (target == nullptr || target->hTarget == kInvalidGameObjHandle) return false;
    // The squared limit is 50 * 50, and the negation also turns away a distance that is not a
    // number. The range is tested here because mbTargetVisible is not refreshed beyond it.
    if (mpBank->mbTargetVisible == 0 || !(mpBank->mfTargetDistance * mpBank->mfTargetDistance <= 2500.0f)) return false;
    mvLastAggressorPos = mpBank->mvTargetAimPos;
    return true;
}

// The CannotDetect flag blocks only the enemy's own sight: an alert from others still produces an
// order. The alerted flag is not cleared here, so it takes effect at each call until mbInCombat is
// set.
bool AIThreatSensor::DetectPossibleAggressor(float) {
    AIKnowledgeBank& bank = *mpBank;
    if (bank.mbInCombat != 0) return false;
    bool seen = false;
    if ((mucThreatFlags & kThreat_CannotDetect) == 0) seen = CheckLineOfSightAggressor(0.0f, 0.0f);
    if (!seen && (mucThreatFlags & kThreat_AlertedByOthers) == 0) return false;
    AIKnowledgeOrder order;
    order.ucType = kOrder_Aggressor;
    const bool pushed = bank.PushOrder(order);
    mvLastAggressorPos = bank.mvTargetPos;
    // At zero, the first WarnPassiveEnemies call in combat alerts the others without waiting.
    mfAlertTimer = 0.0f;
    return pushed;
}

void AIThreatSensor::WarnPassiveEnemies(float dt) {
    if (mpBank->mbInCombat == 0) return;
    mfAlertTimer -= dt;
    if (mfAlertTimer > 0.0f) return;
    const float r = gpAPIUtil != nullptr ? float(gpAPIUtil->Rand()) / 32767.0f : 0.0f;
    // For random values from 0 to 32767 the next alert is 1.5 to 3 seconds away: 0 gives 1.5 and
    // about half gives 2.25. Without the utility interface it is 1.5.
    mfAlertTimer = 1.5f + 1.5f * r;
    AlertCloseEnemies(kAlertRadius);
}

// The message for the enemies travels inside another: the group manager gets a header with the
// sender, the point, the radius and the inner message, followed by the owner's handle as a payload
// of 4 bytes.
void AIThreatSensor::AlertCloseEnemies(float radius) {
    if (EnemyGroupManager::smhMyHandle == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    const BXVector3 eye = BonePos(mpBank->mhOwner, mpBank->muiSightBone);
    EnemyGroupManager::BroadcastData data;
    data.uiSelection = kAlertSelection;
    data.hSender = mpBank->mhOwner;
    data.fRadius = radius;
    data.afPoint[0] = eye.x, data.afPoint[1] = eye.y, data.afPoint[2] = eye.z;
    data.uiMessage = kMsg_AlertedByOthers;
    data.uiPayloadSize = 4;
    std::memcpy(data.aucPayload, &mpBank->mhOwner, 4);
    gpAPILogic->PostMessage(EnemyGroupManager::smhMyHandle, nullptr, kMsg_SendToEnemies, &data,
                            EnemyGroupManager::BroadcastData::kHeaderSize + 4, kPostQueue_Auto);
}

GameObjHandle AIThreatSensor::DefaultTarget() {
    const uint32_t universe = UniverseManager::smuiControlledUniverse;
    if (universe > 1) return kInvalidGameObjHandle;
    const GameObjHandle hero = PlayerData::GetPlayerGameObj(universe);
    if (hero == kInvalidGameObjHandle || gpAPIGameObj == nullptr || gpAPIGameObj->IsKilled(hero, nullptr)) {
        return kInvalidGameObjHandle;
    }
    return hero;
}

void AIThreatSensor::SetDefaultTarget() {
    const GameObjHandle hero = DefaultTarget();
    // Out of combat the enemy's own record stands in for the combat manager's: entering combat
    // hands the choice to the manager (FindNewBestTarget).
    if (mpBank->mpTarget != nullptr) mpBank->mpTarget->hTarget = hero;
}

// ---------------------------------------------------------------------------------------------
// AIFXSensor

AIFXSensor::AIFXSensor(AIKnowledgeBank* bank) : mpBank(bank) {
    for (uint32_t i = 0; i < kSurfaceKinds; ++i) {
        mhStepFX[i] = kInvalidGameObjHandle;
        mhStepSound[i] = 0xFFFFFFFFu;
    }
    // UpdateFootSound passes over feet without a bone, so the full foot count a new sensor starts
    // with causes no steps before SetFootBones.
    for (uint32_t i = 0; i < kMaxFeet; ++i) {
        muiFootBone[i] = kNoBone;
        mvFootPrevRel[i] = BXVector3(0.0f, 0.0f, 0.0f);
    }
}

// An unusable call leaves the earlier feet untouched. A count of 0, even with a null array, is
// accepted and turns footsteps off.
void AIFXSensor::SetFootBones(const uint32_t* bones, uint32_t count) {
    if (count > kMaxFeet || (bones == nullptr && count > 0)) return;
    for (uint32_t i = 0; i < count; ++i) muiFootBone[i] = bones[i];
    muiFootCount = count;
}

// Kind 20 reads entry 0, and so does kind 5 when its entry is unset. Entry 0 may itself be unset,
// so callers test the result.
uint32_t AIFXSensor::SurfaceEntry(const uint32_t* table, uint32_t kind) {
    if (kind >= kSurfaceKinds) kind = 0;
    return table[kind] != 0xFFFFFFFFu ? table[kind] : table[0];
}

// A step starts when a foot's height along the root's up axis falls below kFootDownHeight while
// mbFootDown still says it was up; a foot that stays down starts nothing more.
void AIFXSensor::UpdateFootSound(float dt) {
    const GameObjHandle owner = mpBank->mhOwner;
    if (muiFootCount == 0 || gpAPI3dObj == nullptr) return;
    // The up axis of the root bone.
    BXVector3 up(0.0f, 1.0f, 0.0f);
    const uint32_t root = gpAPI3dObj->FindBoneIndexFromCRC(owner, nullptr, kRootBoneCRC);
    if (root != kNoBone) gpAPI3dObj->BoneGetWorldPos(owner, nullptr, root, nullptr, &up, nullptr, nullptr);
    const BXVector3 pos = OwnerPos(owner);
    for (uint32_t i = 0; i < muiFootCount && i < kMaxFeet; ++i) {
        if (muiFootBone[i] == kNoBone) continue;
        const BXVector3 foot = BonePos(owner, muiFootBone[i]);
        const BXVector3 rel = foot - pos;
        if (!SensorFinite(rel)) continue;
        // Measured relative to the owner's position, so the body's own travel does not add to it;
        // a dt of 0 gives 0 instead of a division.
        mfFootSpeed[i] = dt > 0.0f ? (mvFootPrevRel[i] - rel).Length() / dt : 0.0f;
        const bool down = rel * up < kFootDownHeight;
        if (down && mbFootDown[i] == 0) {
            StartFootFX(foot, i);
            if (mhLastSound != 0xFFFFFFFFu && gpAPIAudio != nullptr) {
                // The variable runs from 0 to 100: a foot speed of 3.75 gives 50, and 7.5 or more
                // gives 100.
                const float s = mfFootSpeed[i] / 7.5f;
                gpAPIAudio->SetVariableAtHandle(mhLastSound, muiSoundVariable, 100.0f * (s < 1.0f ? s : 1.0f));
            }
        }
        mbFootDown[i] = down ? 1 : 0;
        mvFootPrevRel[i] = rel;
    }
}

void AIFXSensor::StartFootFX(const BXVector3& position, uint32_t foot) {
    if (mpBank->mbOnGround == 0) return;
    uint32_t kind = 0;
    if (mpBank->muiGroundInfo1 != 0xFFFFFFFFu && mpBank->muiGroundInfo0 != 0xFFFFFFFFu && gpAPIPhysic != nullptr) {
        PSColMaterialParams params;
        gpAPIPhysic->ColMaterialGetParams(mpBank->muiGroundInfo1, mpBank->muiGroundInfo0, params);
        kind = params.uiSurfaceId;
    }
    const GameObjHandle fx = SurfaceEntry(mhStepFX, kind);
    if (fx != kInvalidGameObjHandle) FXUtil::StartFxEventPosInWorldThreadSafe(fx, &position, nullptr, nullptr, false, true, nullptr);
    const uint32_t sound = SurfaceEntry(mhStepSound, kind);
    // Cleared before the return below, so that a step without a cue does not pass its speed to the
    // previous sound.
    mhLastSound = 0xFFFFFFFFu;
    if (sound == 0 || sound == 0xFFFFFFFFu || gpAPIAudio == nullptr) return;
    PlayCueExParams cue;
    cue.hObject = FXUtil::mshAudioManager != kInvalidGameObjHandle ? FXUtil::mshAudioManager : mpBank->mhOwner;
    cue.hCue = sound;
    const uint32_t bone = foot < kMaxFeet ? muiFootBone[foot] : kNoBone;
    if (bone != kNoBone) {
        cue.uiBone = bone;
        cue.uiFlags |= PlayCueExParams::kFlag_Bone;
    }
    cue.fVolume = 1.0f;
    cue.fPitch = 1.0f;
    mhLastSound = gpAPIAudio->PlayCueEx(cue);
}
