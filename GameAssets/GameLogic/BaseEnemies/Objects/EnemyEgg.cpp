// The creature mother's egg: tumble, landing, hatching toward the hero and the hatch spawner.
#include "GameAssets/GameLogic/BaseEnemies/Objects/EnemyEgg.h"

#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "Engine/GameLogic/PSPhysicParams.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/EnemyCreature.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Tentacle/TentacleUtil.h"
#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace enemyegg {

constexpr uint32_t kMsgHatchCueEnd = 0;
// NaN and infinity become 0, so a damaged parameter record cannot carry them into the physics
// parameters that Reset writes.
float Finite(float v) { return std::isfinite(v) ? v : 0.0f; }

}  // namespace enemyegg

// Without a block the defaults of EnemyEggParams stand. A CRC word falls back to 0xFFFFFFFF, the
// value the later steps test for "none" before they look up the landing effect, spawner, hatch cue
// or material.
EnemyEggParams EnemyEggParams::Read(const void* data) {
    EnemyEggParams p;
    const trigger::Block b(data);
    if (!b.Present()) return p;
    p.fAngularDamping = enemyegg::Finite(b.F32(kOffAngularDamping));
    p.fRestitution = enemyegg::Finite(b.F32(kOffRestitution));
    p.fFriction = enemyegg::Finite(b.F32(kOffFriction));
    p.fLinearDamping = enemyegg::Finite(b.F32(kOffLinearDamping));
    p.uiLandingFXCRC = b.U32(kOffLandingFX, 0xFFFFFFFFu);
    p.uiSpawnerCRC = b.U32(kOffSpawner, 0xFFFFFFFFu);
    p.uiHatchAnimCRC = b.U32(kOffHatchAnim, 0xFFFFFFFFu);
    p.uiMaterialAnimCRC = b.U32(kOffMaterialAnim, 0xFFFFFFFFu);
    p.uiMaterialCRC = b.U32(kOffMaterial, 0xFFFFFFFFu);
    return p;
}

EnemyEgg::EnemyEgg(void* paramData)
    : SimpleProjectile(kStateCount, paramData), mEggParams(EnemyEggParams::Read(paramData)), mAnimTree(0xFFFFFFFFu, kGameObjHandle_Self) {}

EnemyEgg::~EnemyEgg() {
    StopLandingFX();
}

// Maps three random numbers to an angular velocity: x runs from 0 to 2, y and z from 1 to 2, so
// the egg is never launched without spin. Inputs above 32767 are clamped. For example (0, 0, 0)
// gives (0, 1, 1), and (32767, 0, 40000) gives (2, 1, 2).
BUVector3 EnemyEgg::LaunchSpin(uint32_t a, uint32_t b, uint32_t c) {
    auto unit = [](uint32_t r) { return float(r > 32767u ? 32767u : r) / 32767.0f; };
    return BUVector3(2.0f * unit(a), 1.0f + unit(b), 1.0f + unit(c));
}

// Builds the payload of kMsg_ActivateSpawner byte by byte: two words of 0xFFFFFFFF, the patrol
// zone at 8, the combat zone at 12, the generation at 16. The memset also zeroes the trailing
// bytes 18 and 19, so no stack garbage is sent.
void EnemyEgg::ActivationRecord(uint32_t patrolZone, uint32_t combatZone, uint8_t generation, uint8_t (&out)[20]) {
    std::memset(out, 0, sizeof out);
    const uint32_t none = 0xFFFFFFFFu;
    std::memcpy(out + 0, &none, 4);
    std::memcpy(out + 4, &none, 4);
    std::memcpy(out + 8, &patrolZone, 4);
    std::memcpy(out + 12, &combatZone, 4);
    out[16] = generation;
    out[17] = 0;  // spawn now
}

// Zones and generation are reset here, so the messages that set them must arrive after Init to
// have an effect.
void EnemyEgg::Init() {
    SimpleProjectile::Init();
    mLandingFX.Forget();
    mTrailFX.Forget();
    mhHatchSpawner = kInvalidGameObjHandle;
    muiPatrolZoneCRC = muiCombatZoneCRC = 0xFFFFFFFFu;
    mucGeneration = 0;
    // Only an egg with mbCopy set that names a spawner makes one; otherwise the handle stays
    // invalid and the egg later dies without spawning anything.
    if (!mbCopy || mEggParams.uiSpawnerCRC == 0xFFFFFFFFu || gpAPIGameObj == nullptr || gpAPILogic == nullptr) return;
    const GameObjHandle spawner = EnemyCreature::FindTyped(kSpawnerObjectType, mEggParams.uiSpawnerCRC);
    if (spawner == kInvalidGameObjHandle) return;
    // The egg works on its own copy of the spawner, made with the source's init arguments, so
    // moving and activating it at the hatch leaves the source object where it is.
    void* init = gpAPILogic->GetLogicInitArgs(spawner, nullptr);
    mhHatchSpawner = gpAPIGameObj->Copy(spawner, nullptr, init, 0);
}

// The handle is forgotten whether or not the effect was still alive, so repeated calls from a
// bounce, the landing, the kill and the destructor do no harm.
void EnemyEgg::StopLandingFX() {
    const GameObjHandle fx = mLandingFX.Get();
    if (tentacle::Alive(fx) && gpAPILogic != nullptr) gpAPILogic->PostMessage(fx, nullptr, kMsg_Deactivate, nullptr, 0, kPostQueue_Auto);
    mLandingFX.Forget();
}

void EnemyEgg::StopFlightFX() {
    const GameObjHandle fx = mTrailFX.Get();
    if (tentacle::Alive(fx) && gpAPILogic != nullptr) gpAPILogic->PostMessage(fx, nullptr, kMsg_Deactivate, nullptr, 0, kPostQueue_Auto);
    mTrailFX.Forget();
}

void EnemyEgg::Reset() {
    SimpleProjectile::Reset();
    mLandingFX.Forget();
    mucEggFlags &= uint8_t(~kFlag_ReadyToHatch);
    // Cleared after the base Reset, so that whatever the base leaves in this flag does not hold
    // for the egg.
    mucFlags &= uint8_t(~kFlag_StopOnImpact);
    if (!HasBody()) return;
    PSPhysicParams params;
    // Read, change, write back: parameters not named here keep the body's current values.
    gpAPIPhysic->GetPhysicParams(kGameObjHandle_Self, nullptr, params);
    params.fRestitution = mEggParams.fRestitution;
    params.fFriction = mEggParams.fFriction;
    params.fLinearDamping = mEggParams.fLinearDamping;
    params.fAngularDamping = mEggParams.fAngularDamping;
    params.vGravity = BUVector3(0.0f, kGravity, 0.0f);
    gpAPIPhysic->SetPhysicParams(kGameObjHandle_Self, nullptr, params);
}

void EnemyEgg::EnterShotImp() {
    // Primitive 0 is the key collision primitive for the flight; EnterDelayBeforeEffect takes it
    // back with 0xFFFFFFFF.
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetKeyColPrimID(kGameObjHandle_Self, nullptr, 0);
    SimpleProjectile::EnterShotImp();
    // Without the utility API all three numbers are 0 and the spin is the fixed (0, 1, 1).
    const uint32_t a = gpAPIUtil != nullptr ? gpAPIUtil->Rand() : 0u;
    const uint32_t b = gpAPIUtil != nullptr ? gpAPIUtil->Rand() : 0u;
    const uint32_t c = gpAPIUtil != nullptr ? gpAPIUtil->Rand() : 0u;
    if (HasBody()) gpAPIPhysic->SetAngularVelocity(kGameObjHandle_Self, nullptr, LaunchSpin(a, b, c));
}

void EnemyEgg::ManageCollisionCommon(GameObjHandle object, const BUVector3* direction) {
    SimpleProjectile::ManageCollisionCommon(object, direction);
    // The state is read after the base has handled the impact, since that call may change it. A
    // contact that leaves the egg in another state starts no landing effect.
    if (GetCurrentState() != kState_DelayBeforeEffect || mEggParams.uiLandingFXCRC == 0xFFFFFFFFu) return;
    StopFlightFX();
    // A bounce while landed restarts the landing effect: the running one is stopped first, so
    // none is left running out of reach.
    StopLandingFX();
    const GameObjHandle fx = tentacle::Find(tentacle::kAnyType, mEggParams.uiLandingFXCRC);
    if (fx == kInvalidGameObjHandle) return;
    FXUtil::StartFxEventParentAtBoneThreadSafe(mhSelf, nullptr, fx, 0, nullptr, nullptr, nullptr, false, false, &mLandingFX);
    ++muiLandingFXStarted;
}

void EnemyEgg::EnterDelayBeforeEffect(uint32_t) {
    StopFlightFX();
    StopLandingFX();
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetKeyColPrimID(kGameObjHandle_Self, nullptr, 0xFFFFFFFFu);
    const ResourceHandle anim =
        mEggParams.uiHatchAnimCRC != 0xFFFFFFFFu && gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(kAnimCueType, mEggParams.uiHatchAnimCRC)
                                                                             : 0xFFFFFFFFu;
    // Set first and withdrawn below only if a hatch cue is played. An egg without a cue therefore
    // hatches at its next update, while one with a cue waits for kMsgHatchCueEnd.
    mucEggFlags |= kFlag_ReadyToHatch;
    if (anim != 0xFFFFFFFFu && gpAPIAnimation != nullptr) {
        mAnimTree.mCueQuery.uiId = kHatchNodeCRC;
        AnimCuePlayParams play;
        play.uiFlags = 24;
        play.hCueRes = anim;
        gpAPIAnimation->AnimCuePlay(mAnimTree.mhObject, nullptr, mAnimTree.mCueQuery, &play);
        mucEggFlags &= uint8_t(~kFlag_ReadyToHatch);
    }
    if (mEggParams.uiMaterialCRC != 0xFFFFFFFFu && gpAPI3dObj != nullptr) {
        const int32_t material = gpAPI3dObj->FindMaterialIndexFromCRC(kGameObjHandle_Self, nullptr, mEggParams.uiMaterialCRC);
        if (material >= 0) {
            const MaterialAnimHandle h =
                gpAPI3dObj->FindMaterialAnimHandleFromCRC(kGameObjHandle_Self, nullptr, uint32_t(material), mEggParams.uiMaterialAnimCRC);
            if (h != 0xFFFFFFFFu) gpAPI3dObj->MaterialAnimPlay(kGameObjHandle_Self, nullptr, uint32_t(material), h, 0, kInvalidGameObjHandle, nullptr);
        }
    }
    // The hero's position is sampled once, on landing. UpdateDelayBeforeEffect turns the egg
    // toward that point and does not follow the hero afterwards.
    const GameObjHandle hero = PlayerData::GetObjControlled();
    if (hero != kInvalidGameObjHandle && gpAPIGameObj != nullptr) {
        BUVector3 s, u, a, p(0.0f, 0.0f, 0.0f);
        gpAPIGameObj->GetPos(hero, nullptr, &s, &u, &a, &p);
        mMove.SetLookPos(BXVector3(p.x, p.y, p.z), BXVector3(0.0f, 1.0f, 0.0f));
    }
    VK_LOG("projectile", "F%u %s egg landed", camlog::Frame(), mszName);
}

// Turns the egg by a step scaled with the frame time (10 * dt, about 0.33 at 30 frames per second)
// until the ready flag is set, then hatches and kills the egg in the same update.
void EnemyEgg::UpdateDelayBeforeEffect(float dt) {
    mMove.UpdateLook(10.0f * dt, kGameObjHandle_Self, false, false);
    if ((mucEggFlags & kFlag_ReadyToHatch) == 0) return;
    if (mhHatchSpawner != kInvalidGameObjHandle && gpAPIGameObj != nullptr && gpAPILogic != nullptr) {
        BUVector3 side, up, front(0.0f, 0.0f, 1.0f), pos(0.0f, 0.0f, 0.0f);
        Frame(&side, &up, &front, &pos);
        // The spawner takes the egg's position and front but the world's up, because the egg may
        // have come to rest tilted after its tumble.
        const BUVector3 worldUp(0.0f, 1.0f, 0.0f);
        gpAPIGameObj->SetPos(mhHatchSpawner, nullptr, &worldUp, &front, &pos);
        uint8_t record[20];
        ActivationRecord(muiPatrolZoneCRC, muiCombatZoneCRC, mucGeneration, record);
        gpAPILogic->PostMessage(mhHatchSpawner, nullptr, kMsg_ActivateSpawner, record, sizeof record, kPostQueue_Auto);
        VK_LOG("projectile", "F%u %s hatch gen %u", camlog::Frame(), mszName, mucGeneration);
    } else {
        VK_LOG("projectile", "F%u %s hatch none", camlog::Frame(), mszName);
    }
    // Cleared before the kill, so a further update in this state cannot activate the spawner a
    // second time.
    mucEggFlags &= uint8_t(~kFlag_ReadyToHatch);
    KillProjectile();
}

void EnemyEgg::KillProjectile() {
    StopLandingFX();
    SimpleProjectile::KillProjectile();
}

int32_t EnemyEgg::HandleMessage(uint32_t message, void* data) {
    constexpr uint32_t kUnknownSize = 0xFFFFFFFFu;
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : kUnknownSize;
    // A payload counts as a word if it is non-null and at least 4 bytes, or of unknown size when
    // there is no logic API. The setters below consume a message that fails this test but keep
    // their old value.
    const bool word = data != nullptr && (size == kUnknownSize || size >= 4);
    switch (message) {
        case kMsg_EggPatrolZone:
            if (word) std::memcpy(&muiPatrolZoneCRC, data, 4);
            return 1;
        case kMsg_EggCombatZone:
            if (word) std::memcpy(&muiCombatZoneCRC, data, 4);
            return 1;
        case kMsg_EggGeneration:
            if (word) {
                uint32_t g = 0;
                std::memcpy(&g, data, 4);
                // Only the low byte is kept, as the activation record has one byte for it: 0x102
                // becomes 2.
                mucGeneration = uint8_t(g & 0xFF);
            }
            return 1;
        case enemyegg::kMsgHatchCueEnd:
            // The hatching cue's end: the egg hatches at its next update.
            mucEggFlags |= kFlag_ReadyToHatch;
            // Leaves the switch instead of returning, so the base class receives this message too.
            // A flag set during flight does not cause an early hatch, because
            // EnterDelayBeforeEffect decides it anew.
            break;
        default:
            break;
    }
    return SimpleProjectile::HandleMessage(message, data);
}

GL_LOGIC_FACTORY(EnemyEgg)
