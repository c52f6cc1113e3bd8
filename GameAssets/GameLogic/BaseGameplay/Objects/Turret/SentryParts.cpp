// The sentry stands' shared parts.
#include "GameAssets/GameLogic/BaseGameplay/Objects/Turret/SentryParts.h"

#include <cmath>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/Resources/RZGeometry.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/ChunkHelper.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Tentacle/TentacleUtil.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Turret/TurretMath.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Helper/PositionHelper.h"
#include "GameAssets/GameLogic/Main/Math/BXMatrix3.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"

namespace sentry {

namespace {
// Works out small, mostly stateless steps for a stand that aims, gets hit, is blinded and
// explodes, acting on the object whose logic is running. Missing things travel as sentinels:
// kNoBone for bones, kNone for resource and sound handles, -1 for materials; the helpers test for
// them and do nothing, so callers can chain lookups without checks of their own. Aiming reads a
// pose, turns it and writes it back on each call. The one lasting state is in WebCocoon, where
// Init must find the template and bones before Create, Follow and Kill have anything to work on.
constexpr uint32_t kCueType = 12, kGeometryType = 3;
constexpr uint32_t kTargetPriority = 3;
constexpr float kDegToRad = 0.017453292f;

// Resolves the self alias to the object's own handle, for calls that hand the stand to something
// else, such as a sound event, an emitter parent or an animation's notify target.
GameObjHandle Self() { return gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle; }
}  // namespace

trigger::Block VisualData() {
    if (gpAPI3dObj == nullptr) return trigger::Block(nullptr);
    // The word at offset 4 of the block is its type; a block of another type is dropped here, so
    // callers need only test Present().
    const trigger::Block b(tentacle::BlockOf(gpAPI3dObj->GeometryGet(kGameObjHandle_Self, nullptr)));
    return b.U32(4) == kVisualBlockType ? b : trigger::Block(nullptr);
}

// Reads the pose, measures the angle from its forward axis to the aim, limits that angle through
// TurnStep and writes the turned axes back at the same position. Returns the size of the turn, or
// 0 when nothing was written, which a caller can use to tell whether the stand is moving. At 90
// degrees a second and a dt of 0.1 the turn is at most 9 degrees, about 0.157 radians.
float TurnToward(uint32_t bone, const BUVector3& aim, float speedDegrees, float dt, bool pitch) {
    if (gpAPIGameObj == nullptr) return 0.0f;
    BUVector3 side(1.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 1.0f), pos(0.0f, 0.0f, 0.0f);
    // Without the bone, or without the 3D interface, the object's own pose is read and written
    // instead; the same flag must pick both the read and the write.
    const bool useBone = bone != kNoBone && gpAPI3dObj != nullptr;
    if (useBone) gpAPI3dObj->BoneGetWorldPos(kGameObjHandle_Self, nullptr, bone, &side, &up, &at, &pos);
    else gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &side, &up, &at, &pos);
    BXVector3 dir(aim - pos);
    // An aim point exactly on the pivot gives no direction to measure, so the pose is left alone.
    if (dir.SquaredLength() == 0.0f) return 0.0f;
    float error = 0.0f;
    BXVector3 axis(up);
    if (!pitch) {
        // A whole object turning left-right turns about the world's up axis.
        if (!useBone) axis = BXVector3(0.0f, 1.0f, 0.0f);
        error = MathUtil::Get2DVectorAngle(BXVector3(at), dir, axis);
    } else {
        // A whole object tilting keeps the world's up axis as its stand's.
        BUVector3 standUp(0.0f, 1.0f, 0.0f);
        // The vertical for a pitch bone comes from the object, not from the bone, whose own up
        // axis leans as soon as it is tilted.
        if (useBone) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, &standUp, nullptr, nullptr);
        const BXVector3 stand(standUp);
        // Into the bone's vertical plane first, then the angle about its side axis.
        dir.Rotate(stand, -MathUtil::Get2DVectorAngle(BXVector3(at), dir, stand));
        // With the sideways part of the direction taken out above, the angle left about the side
        // axis is pure tilt.
        axis = BXVector3(side);
        error = MathUtil::Get2DVectorAngle(BXVector3(at), dir, axis);
    }
    const float step = turret::TurnStep(error, speedDegrees, dt);
    if (step == 0.0f) return 0.0f;
    BXMatrix3 frame;
    // Rows 0, 1 and 2 hold side, up and forward. Turning all three together keeps them
    // perpendicular; just up and forward are written back.
    frame.row[0] = BXVector3(side), frame.row[1] = BXVector3(up), frame.row[2] = BXVector3(at);
    frame.Rotate(axis, -step);
    const BUVector3 newUp(frame.row[1].x, frame.row[1].y, frame.row[1].z), newAt(frame.row[2].x, frame.row[2].y, frame.row[2].z);
    if (useBone) gpAPI3dObj->BoneSetWorldPos(kGameObjHandle_Self, nullptr, bone, &newUp, &newAt, &pos);
    else gpAPIGameObj->SetPosAt(kGameObjHandle_Self, nullptr, &newUp, &newAt, &pos);
    return std::fabs(step);
}

// Covers four cases: with both bones each turns; with the yaw bone alone there is no tilt; with
// the pitch bone alone the whole object yaws and the bone tilts; with neither the whole object
// does both.
void TurnStand(uint32_t yawBone, uint32_t pitchBone, const BUVector3& aim, float yawSpeed, float pitchSpeed, float dt,
               float& yawStep, float& pitchStep) {
    // Yaw is written before the pitch call reads its pose, so an object without bones tilts from
    // its new facing instead of overwriting it.
    yawStep = TurnToward(yawBone, aim, yawSpeed, dt, false);
    // A stand with only its yaw bone has nothing to tilt.
    pitchStep = pitchBone != kNoBone || yawBone == kNoBone ? TurnToward(pitchBone, aim, pitchSpeed, dt, true) : 0.0f;
}

void Impact(const trigger::Block& visual, const BUVector3& origin) {
    if (!visual.Present()) return;
    const GameObjHandle fx = tentacle::Find(tentacle::kEmitterType, visual.U32(kOffImpactFX, kNone));
    // A zero vector stands for a hit without a position. That skips the effect alone; the cue
    // below still plays.
    const bool placed = origin.x != 0.0f || origin.y != 0.0f || origin.z != 0.0f;
    if (fx != kInvalidGameObjHandle && placed) FXUtil::StartFxEventPosInWorld(fx, &origin, nullptr, nullptr, false, false);
    PlayCue(visual.U32(kOffImpactCue, kNone));
}

void Explode(uint32_t yawBone, uint32_t explosionFXCRC, const trigger::Block& visual) {
    const GameObjHandle self = Self();
    const bool lightGrid = gpAPI3dObj != nullptr && gpAPI3dObj->GetObjectLightGridEnable(kGameObjHandle_Self, nullptr);
    // The debris is made while the object still has its intact geometry, because the loop below
    // replaces it.
    ChunkHelper::CreateSubModelChunk(nullptr, kDebrisSpeed, lightGrid, nullptr);
    if (gpAPI3dObj != nullptr && gpAPIResource != nullptr) {
        // The handle is taken once, so the loop goes on listing the intact model's sub-models
        // after SetGeometry has changed what the object shows.
        const ResourceHandle geometry = gpAPI3dObj->GeometryGet(kGameObjHandle_Self, nullptr);
        const uint32_t n = gpAPI3dObj->GetNbSubModel(geometry);
        for (uint32_t j = 0; j < n; ++j) {
            SubModelInfo info;
            // Bit 0 of the flags marks a sub-model whose geometry becomes the broken look. If
            // several carry it, the last one stays; if none does, the geometry is unchanged.
            if (!gpAPI3dObj->GetSubModelInfo(geometry, j, info) || (info.uiFlags & 1u) == 0) continue;
            gpAPI3dObj->SetGeometry(kGameObjHandle_Self, nullptr, gpAPIResource->FindResourceFromCRC(kGeometryType, info.uiGeometryCRC));
        }
    }
    // The emitters need a real bone index, so a stand without its yaw bone uses bone 0 instead of
    // the 255 sentinel.
    const uint32_t bone = yawBone == kNoBone ? 0 : yawBone;
    const GameObjHandle first = tentacle::Find(tentacle::kEmitterType, explosionFXCRC);
    if (first != kInvalidGameObjHandle) FXUtil::StartFxEventParentAtBone(self, nullptr, first, bone, nullptr, nullptr, nullptr, false, false);
    if (visual.Present()) {
        const GameObjHandle second = tentacle::Find(tentacle::kEmitterType, visual.U32(kOffSecondExplosion, kNone));
        if (second != kInvalidGameObjHandle) {
            FXUtil::StartFxEventParentAtBone(self, nullptr, second, bone, nullptr, nullptr, nullptr, false, false);
        }
    }
}

void ForwardHitResult(HitDataResult& result, const HitData& hit, GameObjHandle self) {
    if (gpAPILogic == nullptr) return;
    // Written into the caller's record, so both receivers see the stand as the victim.
    result.hObject = self;
    if (hit.hAttacker != kInvalidGameObjHandle) gpAPILogic->SendMessage(hit.hAttacker, nullptr, kMsg_HitResult, &result);
    // When the source and the attacker are the same object it has already been told, and a second
    // message would report the hit twice.
    if (hit.hSource != hit.hAttacker && tentacle::Alive(hit.hSource)) {
        gpAPILogic->SendMessage(hit.hSource, nullptr, kMsg_HitResult, &result);
    }
}

// Returns kNone for a CRC of 0 or all ones, a missing resource interface or an unknown cue.
// Callers ignore the handle for one-shot cues and keep it for cues they stop later.
uint32_t PlayCue(uint32_t crc) {
    if (crc == kNone || crc == 0 || gpAPIResource == nullptr) return kNone;
    const uint32_t cue = gpAPIResource->FindResourceFromCRC(kCueType, crc);
    if (cue == kNone) return kNone;
    return FXUtil::StartSoundEvent(Self(), nullptr, cue, 2, kNone, false, kNone, false, BUVector3(0.0f, 0.0f, 0.0f));
}

int32_t Material(uint32_t crc) {
    if (crc == kNone || gpAPI3dObj == nullptr) return -1;
    return gpAPI3dObj->FindMaterialIndexFromCRC(kGameObjHandle_Self, nullptr, crc);
}

// A material of -1 from Material gives kNone here, and PlayMatAnim ignores both, so a stand whose
// model lacks the material simply shows no animation.
uint32_t MatAnim(int32_t material, uint32_t crc) {
    if (material < 0 || crc == kNone || gpAPI3dObj == nullptr) return kNone;
    return gpAPI3dObj->FindMaterialAnimHandleFromCRC(kGameObjHandle_Self, nullptr, uint32_t(material), crc);
}

void PlayMatAnim(int32_t material, uint32_t anim, uint32_t mode, bool notify, float seconds) {
    if (material < 0 || anim == kNone || gpAPI3dObj == nullptr) return;
    const uint32_t m = uint32_t(material);
    gpAPI3dObj->MaterialAnimPlay(kGameObjHandle_Self, nullptr, m, anim, mode, notify ? Self() : kInvalidGameObjHandle, nullptr);
    // The default of -1 keeps the animation at its own speed.
    if (seconds < 0.0f) return;
    const float duration = gpAPI3dObj->MaterialAnimGetDuration(kGameObjHandle_Self, nullptr, m);
    // The scale stretches or squeezes the animation to the wanted time: 2 s of animation in 4 s
    // needs half speed. Without a positive scale the time is set to the end, or to 0 if the
    // duration is not finite. It must follow MaterialAnimPlay, as the duration is read from the
    // material's current animation.
    const float scale = turret::SpeedScaleToLast(duration, seconds);
    if (scale > 0.0f) gpAPI3dObj->MaterialAnimSetSpeedScale(kGameObjHandle_Self, nullptr, m, scale);
    else gpAPI3dObj->MaterialAnimSetTime(kGameObjHandle_Self, nullptr, m, std::isfinite(duration) ? duration : 0.0f);
}

void InitStandAnims(uint32_t (&handles)[kAnimCount]) {
    // The order is the index order callers use when they play an animation or react to its end;
    // swapping two entries would send a stand to the wrong state.
    static constexpr uint32_t kAnimCRCs[kAnimCount] = {0xB753EEC0u, 0x575CCE90u, 0x9ED1B77Cu, 0x2D607848u, 0x95A2B36Eu};
    // The handles are left as the caller set them in this case, so they need kNone as their
    // starting value.
    if (gpAPIResource == nullptr) return;
    if (gpAPIAnimation != nullptr) {
        gpAPIAnimation->TreeInitializeFromResourceID(kGameObjHandle_Self, nullptr,
                                                     gpAPIResource->FindResourceFromCRC(tentacle::kTreeType, 0xAC0AE35Eu));
    }
    for (uint32_t i = 0; i < kAnimCount; ++i) handles[i] = gpAPIResource->FindResourceFromCRC(tentacle::kAnimType, kAnimCRCs[i]);
}

void RegisterTargets(TargetingModule& targeting, uint32_t yawBone, const uint32_t* types, uint32_t count) {
    // One position on the yaw bone serves all the types; unregistering needs just the types, so
    // the order of the two lists need not match.
    const PositionHelper position(Self(), yawBone, nullptr, Enums::kPositionOffset_Bone, nullptr);
    for (uint32_t i = 0; i < count; ++i) targeting.RegisterTarget(position, types[i], kTargetPriority);
}

void UnregisterTargets(TargetingModule& targeting, const uint32_t* types, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) targeting.UnregisterTarget(types[i]);
}

// Finds the template and both pairs of bones. Without a template the cocoon's bones stay kNoBone
// and Create does nothing.
void WebCocoon::Init(uint32_t standBoneA, uint32_t standBoneB) {
    hTemplate = gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(kTemplateType, kTemplateCRC) : kInvalidGameObjHandle;
    if (gpAPI3dObj == nullptr) return;
    if (hTemplate != kInvalidGameObjHandle) {
        auiCocoonBones[0] = gpAPI3dObj->FindBoneIndexFromCRC(hTemplate, nullptr, kBoneA);
        auiCocoonBones[1] = gpAPI3dObj->FindBoneIndexFromCRC(hTemplate, nullptr, kBoneB);
    }
    auiStandBones[0] = gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, standBoneA);
    auiStandBones[1] = gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, standBoneB);
}

void WebCocoon::Create() {
    // An existing copy is kept, so calling Create again while blinded neither makes a second
    // cocoon nor loses the first one's handle.
    if (hCopy != kInvalidGameObjHandle || hTemplate == kInvalidGameObjHandle || gpAPIGameObj == nullptr) return;
    hCopy = gpAPIGameObj->Copy(hTemplate, nullptr, nullptr, 0);
    if (hCopy == kInvalidGameObjHandle) return;
    BUVector3 up(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 1.0f), pos(0.0f, 0.0f, 0.0f);
    gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, &up, &at, &pos);
    // The copy is moved to the stand before it is activated, so it does not become active at the
    // template's place.
    gpAPIGameObj->SetPos(hCopy, nullptr, &up, &at, &pos);
    gpAPIGameObj->Activate(hCopy, nullptr, 1);
}

void WebCocoon::Follow() {
    if (hCopy == kInvalidGameObjHandle || gpAPI3dObj == nullptr) return;
    for (uint32_t i = 0; i < 2; ++i) {
        // A pair with either bone missing is skipped; the other pair still follows.
        if (auiStandBones[i] == kNoBone || auiCocoonBones[i] == kNoBone) continue;
        BUVector3 up(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 1.0f), pos(0.0f, 0.0f, 0.0f);
        gpAPI3dObj->BoneGetWorldPos(kGameObjHandle_Self, nullptr, auiStandBones[i], nullptr, &up, &at, &pos);
        gpAPI3dObj->BoneSetWorldPos(hCopy, nullptr, auiCocoonBones[i], &up, &at, &pos);
    }
}

void WebCocoon::Kill() {
    if (hCopy != kInvalidGameObjHandle && gpAPIGameObj != nullptr) gpAPIGameObj->Kill(hCopy, nullptr);
    // Clearing the handle makes a repeated Kill harmless and lets Create make a new copy for the
    // next blindness.
    hCopy = kInvalidGameObjHandle;
}

// The returned handle belongs to the caller, who must keep it and pass its address to EndWebBlind
// to stop the loop.
uint32_t BeginWebBlind(const trigger::Block& params, uint32_t actionsOffset, uint32_t cueOffset, WebCocoon& cocoon) {
    params.SendList(actionsOffset);
    cocoon.Create();
    return PlayCue(params.U32(cueOffset, kNone));
}

void EndWebBlind(const trigger::Block& params, uint32_t outCueOffset, WebCocoon& cocoon, uint32_t* loopSound) {
    cocoon.Kill();
    FXUtil::StopSoundEvent(loopSound, 3);
    PlayCue(params.U32(outCueOffset, kNone));
}

}  // namespace sentry
