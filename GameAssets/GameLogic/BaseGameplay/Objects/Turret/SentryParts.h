// What the patrol and tracking stands share: turning their two aiming bones, the optional visual
// block of their geometry (impact and second explosion effects), the explosion with debris and
// the broken geometry, the web cocoon that follows two stand bones while blinded, their target
// registration, cues and speed-scaled material animations. All act on the calling object. Main
// thread.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUVector3.h"
#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/HitData.h"
#include "GameAssets/GameLogic/BaseGameplay/Targeting/TargetingModule.h"
#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"

namespace sentry {

constexpr uint32_t kNoBone = 255;
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kVisualBlockType = 0x983DB7F5u;
constexpr uint32_t kOffSecondExplosion = 12, kOffImpactFX = 16, kOffImpactCue = 20;
constexpr uint32_t kWebShotType = 13;
constexpr float kDebrisSpeed = 10.0f;

// The geometry's StandVisualData block (absent when it has none or another type).
trigger::Block VisualData();

// Turns the bone (the object itself without the bone) towards `aim` by at most speed x dt
// (degrees per second): about its up axis, or, with `pitch`, about its side axis once the
// direction is turned into its vertical plane. The size of the turn in radians. A stand model
// without its bones turns and tilts as a whole.
float TurnToward(uint32_t bone, const BUVector3& aim, float speedDegrees, float dt, bool pitch);
// The yaw and pitch turns of a stand (the pitch bone turns unless both bones are missing, when
// the object tilts); the sizes of both turns.
void TurnStand(uint32_t yawBone, uint32_t pitchBone, const BUVector3& aim, float yawSpeed, float pitchSpeed, float dt,
               float& yawStep, float& pitchStep);

// The impact effect at `origin` (none at the zero vector) and the impact cue at the stand (only
// with a visual block).
void Impact(const trigger::Block& visual, const BUVector3& origin);
// Debris of the sub-models (speed 10), the broken geometry, the explosion emitters at the yaw
// bone.
void Explode(uint32_t yawBone, uint32_t explosionFXCRC, const trigger::Block& visual);
// The result (its victim set to the stand) to the hit's attacker and, when another valid
// object, its source.
void ForwardHitResult(HitDataResult& result, const HitData& hit, GameObjHandle self);

// A cue (resource type 12) by CRC at the stand in 3D mode 2; -1 when none.
uint32_t PlayCue(uint32_t crc);
// The material animation of `animCRC` on the material of `materialCRC`, notifying the stand
// with `notify`, with its speed scaled to last `seconds` when they are positive (its end at
// once for 0.001 s or less).
void PlayMatAnim(int32_t material, uint32_t anim, uint32_t mode, bool notify, float seconds = -1.0f);
// The material index and an animation handle by CRC (-1 when missing).
int32_t Material(uint32_t crc);
uint32_t MatAnim(int32_t material, uint32_t crc);

// The animation tree and the five stand animations (pop in, pop out, blind in, blind loop,
// blind out) as resource handles (-1 when missing).
constexpr uint32_t kAnimCount = 5;
void InitStandAnims(uint32_t (&handles)[kAnimCount]);

// Registers (or unregisters) the stand's yaw bone for the given target types at priority 3.
void RegisterTargets(TargetingModule& targeting, uint32_t yawBone, const uint32_t* types, uint32_t count);
void UnregisterTargets(TargetingModule& targeting, const uint32_t* types, uint32_t count);

// The web cocoon of a blinded stand: a copy of the cocoon template at the stand's pose whose two
// bones follow two stand bones.
struct WebCocoon {
    static constexpr uint32_t kTemplateCRC = 0xF30191B3u, kBoneA = 0x9D330A9Cu, kBoneB = 0xE73F0A85u;
    static constexpr uint32_t kTemplateType = 0x102;
    GameObjHandle hTemplate = kInvalidGameObjHandle;
    GameObjHandle hCopy = kInvalidGameObjHandle;
    uint32_t auiCocoonBones[2] = {kNoBone, kNoBone};
    uint32_t auiStandBones[2] = {kNoBone, kNoBone};
    void Init(uint32_t standBoneA, uint32_t standBoneB);
    void Create();
    void Follow();
    void Kill();
};

// A stand's web blindness begins: its actions sent, the cocoon made and the loop cue started
// (its handle returned). It ends: the cocoon gone, the loop stopped and the closing cue played.
uint32_t BeginWebBlind(const trigger::Block& params, uint32_t actionsOffset, uint32_t cueOffset, WebCocoon& cocoon);
void EndWebBlind(const trigger::Block& params, uint32_t outCueOffset, WebCocoon& cocoon, uint32_t* loopSound);

}  // namespace sentry
