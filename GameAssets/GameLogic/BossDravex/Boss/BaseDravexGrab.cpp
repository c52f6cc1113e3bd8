// The Dravex boss: its grabs and its control of the hero. The boss seizes the hero (after a
// charge, on the grab's connect event, or at once when it regenerates), drives the hero's
// animation through the hero's external-control state, places him at its carry bone while it
// carries, smashes or rams him, and releases him on the state's exit. Thrown and ThrowsVK are the
// scripted throws. Log ("boss"): "control <target> on|off", "control anim <crc> flags <f>",
// "carry x y z", "grab connect <target>|miss", "align self v <speed> turn <rate>".
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLPostedMessage.h"
#include "Engine/Physic/PSQueryRecords.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "GameAssets/GameLogic/BaseGameplay/SpecialAbilitySystem/SpecialAbilityManager.h"
#include "GameAssets/GameLogic/BossDravex/Boss/BaseDravex.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/ControllerUpdateMsgData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Math/BXVector4.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "GameAssets/GameLogic/Main/Util/AnimUtil.h"
#include "GameAssets/GameLogic/Main/Util/LogNames.h"
#include "GameAssets/GameLogic/Main/Util/PhysicUtil.h"
#include "Platform/Os/Log.h"

namespace {

// kMsg_ExternalControl's record as the boss sends it (24 bytes).
struct DravexControlRecord {
    // SwitchTargetExternalControl fills in hController and ucStart; the remaining fields go out
    // with the defaults given here.
    GameObjHandle hController = kInvalidGameObjHandle;
    uint8_t ucStart = 0;
    uint8_t ucMode = 1;
    uint8_t ucMode2 = 3;
    uint8_t ucPad = 0;
    uint32_t uiParam = 5;
    uint32_t uiExitState = 0xFFFFFFFFu;
    uint32_t auiZero[2] = {0, 0};
};
// The record is posted with its sizeof. The 4-byte handle, four single bytes, two 4-byte words and
// the 8-byte array add up to 24 without padding, so a field added or widened stops the build here.
static_assert(sizeof(DravexControlRecord) == 24, "the external control record is 24 bytes");

// The hero clips the boss drives, by table entry, with their name CRCs.
struct GrabHeroClip {
    uint32_t uiEntry, uiCRC;
};
// Read in both directions: InitGrabMeleeAnims resolves the CRCs into maAnims, and
// UpdateTargetExternalControl goes back from a resource handle to its CRC for the log. The first
// use writes maAnims[uiEntry] without a bounds test, so an entry added here must be below
// kAnimCount.
constexpr GrabHeroClip kHeroClips[] = {{115, 0x2973D269u}, {116, 0x4FA2D510u}, {117, 0x8CA40101u}, {118, 0x024D8D99u},
                                   {120, 0x0A043AFEu}, {121, 0xD4879044u}, {128, 0x1BB804FFu}, {129, 0xC2593FAAu},
                                   {130, 0xB9DDF189u}, {131, 0xDD0E6D1Eu}};
// The smash of fight kind 0 from phase 3: the hero's clip and the boss's replacement of set 62.
constexpr uint32_t kLateSmashHeroCRC = 0x26DBD240u, kLateSmashBossCRC = 0xD0DBA45Eu;
// Offset at which GrabFX reads the CRC of the hit effect object from the AI parameters.
constexpr uint32_t kGrabFXOffset = 0x44;

// The defaults are the world axes at the origin, which GrabAxesOf hands back for an invalid
// handle. A caller that must tell a missing object from one at the origin has to test the handle
// itself.
struct GrabAxes {
    BXVector3 side{1.0f, 0.0f, 0.0f}, up{0.0f, 1.0f, 0.0f}, front{0.0f, 0.0f, 1.0f}, pos{0.0f, 0.0f, 0.0f};
};
GrabAxes GrabAxesOf(GameObjHandle h) {
    GrabAxes a;
    if (gpAPIGameObj == nullptr || h == kInvalidGameObjHandle) return a;
    BUVector3 s(1.0f, 0.0f, 0.0f), u(0.0f, 1.0f, 0.0f), f(0.0f, 0.0f, 1.0f), p(0.0f, 0.0f, 0.0f);
    gpAPIGameObj->GetPos(h, nullptr, &s, &u, &f, &p);
    a.side = BXVector3(s), a.up = BXVector3(u), a.front = BXVector3(f), a.pos = BXVector3(p);
    return a;
}
// A null `pos` is passed on as a null position, for callers that only want to turn the object. An
// invalid handle is ignored, so callers pass a possibly missing target without testing it.
void GrabSetAxes(GameObjHandle h, const BXVector3& up, const BXVector3& front, const BXVector3* pos) {
    if (gpAPIGameObj == nullptr || h == kInvalidGameObjHandle) return;
    const BUVector3 u = up, f = front;
    if (pos != nullptr) {
        const BUVector3 p = *pos;
        gpAPIGameObj->SetPos(h, nullptr, &u, &f, &p);
    } else {
        gpAPIGameObj->SetPos(h, nullptr, &u, &f, nullptr);
    }
}
// Rotates `front` about `up` by `angle` radians.
BXVector3 GrabRotated(const BXVector3& front, const BXVector3& up, float angle) {
    // Rodrigues' rotation, which needs `up` at unit length. With up (0,1,0), front (0,0,1) and a
    // quarter turn, cross is (1,0,0), c is 0 and s is 1, so the result is (1,0,0): a positive
    // angle turns +Z towards +X.
    const float c = std::cos(angle), s = std::sin(angle);
    const BXVector3 cross(up.y * front.z - up.z * front.y, up.z * front.x - up.x * front.z, up.x * front.y - up.y * front.x);
    // The part of `front` along `up` is unchanged by the turn; this term puts back what the cosine
    // takes from it. It is zero when the two are perpendicular.
    const float d = up * front;
    return front * c + cross * s + up * (d * (1.0f - c));
}
// A 1-byte query to `to`, preset 0.
bool GrabAsk(GameObjHandle to, uint32_t message) {
    // The preset makes silence a "no": an invalid handle, an absent logic API or a receiver that
    // writes nothing gives false.
    uint8_t answer = 0;
    if (to != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(to, nullptr, message, &answer);
    return answer != 0;
}
// `data` is handed over as it is, and some receivers answer through it, as with the cue selectors
// and the spot handles, so it must point to storage of the type that message expects.
void GrabSend(GameObjHandle to, uint32_t message, void* data = nullptr) {
    if (to != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(to, nullptr, message, data);
}
void GrabZeroVelocity(GameObjHandle h) {
    if (gpAPIPhysic != nullptr && h != kInvalidGameObjHandle) gpAPIPhysic->SetLinearVelocity(h, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
}
// Returns the caller's own buffer, which lets the call stand directly as a log argument.
const char* GrabNameOf(GameObjHandle h, char* buffer, size_t size) {
    if (h == kInvalidGameObjHandle) {
        std::snprintf(buffer, size, "none");
    } else {
        BaseAI::MakeLogName(h, buffer, size);
    }
    return buffer;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Control of the hero

GameObjHandle BaseDravex::GetExternalControlTarget() {
    // The answer depends on the state current at the call, so starting and stopping control reach
    // the same object only if both calls resolve to it. GrabWall and GrabRam are not listed and
    // take the default, the knowledge bank's target, while PlaceHeroAtCarryBone works on
    // mhGrabbedTarget.
    switch (GetCurrentState(kMainLayer)) {
        case kState_GrabIntro: case kState_GrabRun: case kState_GrabSmash:
            return mhGrabbedTarget;
        case kState_Possessed: case kState_Thrown: case kState_ThrowsVK:
            return PlayerData::GetObjControlled();
        default: {
            const AITargetRecord* target = mKnowledgeBank.mpTarget;
            return target != nullptr ? target->hTarget : kInvalidGameObjHandle;
        }
    }
}

// Control has to be switched on before UpdateTargetExternalControl is used, because the start
// fetches the cue selector that every later clip request carries. The stop posts the same record
// with ucStart 0 and then tells the boss itself to release the target.
void BaseDravex::SwitchTargetExternalControl(bool start) {
    const GameObjHandle target = GetExternalControlTarget();
    // True only after a start with a valid target. UpdateGrabIntro reads it when the clip ends to
    // tell a seized hero from a miss.
    mbGrabControlled = start && target != kInvalidGameObjHandle;
    if (start) {
        // The hero writes three cue selectors; the first is the one driven.
        mTargetCueParams = AnimCueGetParams();
        // The three 16-byte slots, at offsets 0, 16 and 32, are preset with the default cue
        // parameters, so a slot the target does not write still holds usable values. This also
        // covers the case of no target, where the message is not sent.
        for (uint32_t i = 0; i < 3; ++i) std::memcpy(maTargetCue + 16 * i, &mTargetCueParams, 16);
        GrabSend(target, kMsg_GetAnimTreeNodes, maTargetCue);
        std::memcpy(&mTargetCueParams, maTargetCue, sizeof mTargetCueParams);
        // A slow motion put on the boss never lasts into a grab.
        if (mfTimeScale != 1.0f) {
            // The object and the physics keep separate time scales; both go back to 1 together
            // with the cached value.
            mfTimeScale = 1.0f;
            if (gpAPIGameObj != nullptr) gpAPIGameObj->SetTimeScale(kGameObjHandle_Self, nullptr, 1.0f);
            if (gpAPIPhysic != nullptr) gpAPIPhysic->SetPhysicTimeScale(kGameObjHandle_Self, nullptr, 1.0f);
        }
    }
    // A stop without a target ends here, so neither the control record nor the release message to
    // self goes out. A start without a target goes on, but posts nothing and is logged with the
    // name "none".
    if (target == kInvalidGameObjHandle && !start) return;
    DravexControlRecord record;
    record.hController = mhSelf;
    record.ucStart = start ? 1 : 0;
    if (gpAPILogic != nullptr && target != kInvalidGameObjHandle) {
        gpAPILogic->PostMessage(target, nullptr, kMsg_ExternalControl, &record, sizeof record, kPostQueue_Auto);
    }
    char name[40];
    VK_LOG("boss", "F%u %s control %s %s", camlog::Frame(), LogName(), GrabNameOf(target, name, sizeof name), start ? "on" : "off");
    if (!start) PostSelf(kMsg_DravexReleaseControlledTarget, nullptr, 0);
}

void BaseDravex::UpdateTargetExternalControl(uint32_t anim, uint32_t playFlags, uint8_t transition, float blendTime, uint32_t flags) {
    ControllerUpdateMsgData update;
    // The play bit is always added, so `flags` carries only what a caller wants on top of it, such
    // as the 0x20 of the seizing and smashing clips.
    update.uiFlags = flags | ControllerUpdateMsgData::kFlag_Play;
    update.mPlay.hCueRes = anim;
    update.mPlay.uiFlags = playFlags;
    update.mPlay.uiTransKind = transition;
    update.mPlay.fTransTime = blendTime;
    update.mPlay.fFactor = 1.0f;
    update.mPlay.fSpeed = 1.0f;
    update.mPlay.uiTransFlags = 3;
    update.mPlay.uiEndMsgVersion = 5;
    update.mPlayNode = mTargetCueParams;
    const GameObjHandle target = GetExternalControlTarget();
    if (target != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        gpAPILogic->PostMessage(target, nullptr, kMsg_ControllerUpdate, &update, sizeof update, kPostQueue_Auto);
    }
    // The clip's name for the log: the hero clips by their CRCs.
    uint32_t crc = anim;
    // The search runs over resource handles, and an invalid one is left out because it would match
    // any entry that also holds 0xFFFFFFFF. A clip outside the table, such as the hero's late
    // smash, is logged by its handle instead of its CRC.
    for (const GrabHeroClip& c : kHeroClips) {
        if (c.uiEntry < kAnimCount && maAnims[c.uiEntry] == anim && anim != 0xFFFFFFFFu) crc = c.uiCRC;
    }
    VK_LOG("boss", "F%u %s control anim 0x%08X flags 0x%X", camlog::Frame(), LogName(), crc, update.uiFlags);
}

// The position comes from the carry bone but the axes from the boss: the hero shares the boss's up
// and looks against its front. The bone's own axes are read and dropped, so he does not tilt with
// the hand.
void BaseDravex::PlaceHeroAtCarryBone() {
    if (mhGrabbedTarget == kInvalidGameObjHandle || gpAPI3dObj == nullptr) return;
    const GrabAxes boss = GrabAxesOf(kGameObjHandle_Self);
    BUVector3 s, u, f, p(0.0f, 0.0f, 0.0f);
    gpAPI3dObj->BoneGetWorldPos(kGameObjHandle_Self, nullptr, maBones[2], &s, &u, &f, &p);
    const BXVector3 at(p);
    GrabSetAxes(mhGrabbedTarget, boss.up, BXVector3(0.0f, 0.0f, 0.0f) - boss.front, &at);
    VK_LOG("boss", "F%u %s carry %.3f %.3f %.3f", camlog::Frame(), LogName(), at.x, at.y, at.z);
}

// A negative index means the model has no such primitive, and nothing is changed. Switching off
// removes flag 1 alone; the two 0x20 object masks stay on the primitive.
void BaseDravex::EnableChargeColPrim(bool on) {
    if (gpAPIPhysic == nullptr) return;
    const int32_t prim = gpAPIPhysic->ColPrimFindIndexFromCRC(kGameObjHandle_Self, nullptr, kChargePrimCRC);
    if (prim < 0) return;
    if (on) {
        gpAPIPhysic->ColPrimCollisionFlagsObjAdd(kGameObjHandle_Self, nullptr, uint32_t(prim), 0x20);
        gpAPIPhysic->ColPrimFlagsAdd(kGameObjHandle_Self, nullptr, uint32_t(prim), 1);
        gpAPIPhysic->ColPrimNoCRFlagsObjAdd(kGameObjHandle_Self, nullptr, uint32_t(prim), 0x20);
    } else {
        gpAPIPhysic->ColPrimFlagsRemove(kGameObjHandle_Self, nullptr, uint32_t(prim), 1);
    }
}

namespace {
// Acts on the primitive given by the caller, here the boss's body. The flag is added when the hero
// is seized or a throw begins, and has to outlast the intro; the exits of GrabWall, GrabSmash and
// GrabRam and the end of ThrowsVK take it off again.
void BodyDisableFlag2(uint32_t prim, bool add) {
    if (gpAPIPhysic == nullptr || prim == 0xFFFFFFFFu) return;
    if (add) {
        gpAPIPhysic->ColPrimDisableCollisionFlagsAdd(kGameObjHandle_Self, nullptr, prim, 2);
    } else {
        gpAPIPhysic->ColPrimDisableCollisionFlagsRemove(kGameObjHandle_Self, nullptr, prim, 2);
    }
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Range, connect, alignment

bool BaseDravex::CheckVKIsInRangeForGrab() {
    // These cases succeed without any test of distance or angle, and without writing
    // mhGrabbedTarget: the target stored by EnterGrabIntro stays in force.
    if (mbRegenPending || (mParams.uiFightKind == 0 && muiPhase == kPhase_StandStill)) return true;
    const AITargetRecord* record = mKnowledgeBank.mpTarget;
    const GameObjHandle target = record != nullptr ? record->hTarget : kInvalidGameObjHandle;
    if (GrabAsk(target, kMsg_QueryDamperBlock)) return false;
    // Both comparisons are negated, so a distance or height that is not a number counts as out of
    // range. A target at exactly kGrabRange is out too.
    if (!(mKnowledgeBank.mfTargetFlatDistance < kGrabRange) || !(mKnowledgeBank.mvTargetDir.y < kGrabMaxVertical)) return false;
    const BXVector3 to = TargetPos() - OwnPos();
    // The angle is taken about the vertical axis, so height does not matter here, and its sign is
    // dropped below: left and right are treated alike.
    const float angle = MathUtil::Get2DVectorAngle(Forward(), to, BXVector3(0.0f, 1.0f, 0.0f));
    // Exactly a quarter turn off is in range (the measured angle may round past it).
    if (!(std::fabs(angle) <= kGrabMaxAngle + 1e-6f)) return false;
    // Written only on success. After a failed check the handle still names the target the intro
    // began with.
    mhGrabbedTarget = target;
    return true;
}

// The connect event has two meanings, told apart by the state. During GrabSmash the hero is
// already held and the event starts the wall probe; otherwise it is the moment the intro tries to
// seize him.
void BaseDravex::HandleGrabConnect() {
    if (GetCurrentState(kMainLayer) == kState_GrabSmash) {
        // The wall probe: an obstacle along the grab line makes the boss back off with the hero.
        const GrabAxes boss = GrabAxesOf(kGameObjHandle_Self);
        PSRayIntersectionOut out;
        // The ray starts one `up` above the boss's position and runs ten times the direction saved
        // by EnterGrabIntro. That saved direction is needed because the target is carried by now
        // and his current direction no longer describes the grab line.
        const uint32_t hit = PhysicUtil::Raycast(boss.pos + boss.up, mvGrabStartVector * 10.0f, 0.0f, 1, 0x2000001u,
                                                 kGameObjHandle_Self, out, 0, 256, 0);
        if (hit != 0) {
            // UpdateGrabSmash counts mfStateTimer down and clears mbAlignSelf below zero, while
            // UpdateDudeAlign moves the boss. The way back is therefore about speed times time,
            // against the grab line, and the zero turn rate keeps the facing.
            mbAlignSelf = 1;
            mfStateTimer = kGrabBackOffTime;
            mfSelfAlignSpeed = kGrabBackOffSpeed;
            mvSelfAlignDir = BXVector3(0.0f, 0.0f, 0.0f) - mvGrabStartVector;
            mfSelfAlignTurnRate = 0.0f;
        } else {
            mbAlignSelf = 0;
            mfStateTimer = 0.0f;
        }
        VK_LOG("boss", "F%u %s grab probe %s", camlog::Frame(), LogName(), hit != 0 ? "wall" : "free");
        return;
    }
    char name[40];
    if (CheckVKIsInRangeForGrab()) {
        VK_LOG("boss", "F%u %s grab connect %s", camlog::Frame(), LogName(), GrabNameOf(mhGrabbedTarget, name, sizeof name));
        // This order matters: the start fills mTargetCueParams, which the clip request in the next
        // call sends along.
        SwitchTargetExternalControl(true);
        UpdateTargetExternalControl(maAnims[kHeroAnim_SeizedByGrab], 0, 0, 0.0f, 0x20);
        // The timer has been counting down since the intro began, so it holds what is left of the
        // clip, and the speeds are worked out for that remainder instead of the full length.
        CalcDudeAlignSettings(mfStateTimer, 0.0f);
        BodyDisableFlag2(muiBodyColPrim, true);
    } else {
        VK_LOG("boss", "F%u %s grab connect miss", camlog::Frame(), LogName());
        // The timer restarts with the length of the miss clip, so the overdue test in
        // UpdateGrabIntro measures set 65 and not the rest of the grab clip.
        PlaySet(65, 24);
        mfStateTimer = gpAPIAnimation != nullptr ? gpAPIAnimation->AnimationGetDuration(ResolveAnimSet(65)) : 0.0f;
    }
}

// True means the way is free. The ray is as long as the displacement of the first clip of set 61
// plus a tenth: a clip that moves 4 units is tested over 4.4. If the displacement cannot be read
// the length is zero, and without a physics API the way counts as free.
bool BaseDravex::CheckForGrabSmash() {
    BXVector3 move(0.0f, 0.0f, 0.0f);
    BXVector4 rotation;
    const uint32_t first = ResolveAnimSet(61);
    if (AnimUtil::GetFirstMoveByAnimDisplacement(first, &move, &rotation) == 0) move = BXVector3(0.0f, 0.0f, 0.0f);
    const float length = move.Length() * 1.1f;
    const GrabAxes boss = GrabAxesOf(kGameObjHandle_Self);
    PSRayIntersectionIn in;
    // At 1.5 above the boss's position with radius 0.5, the cast covers heights from 1 to 2, so
    // lower obstacles do not stop the smash.
    in.vOrigin = boss.pos + BXVector3(0.0f, 1.5f, 0.0f);
    in.vDelta = boss.front * length;
    in.fRadius = 0.5f;
    in.uiObjMask = 1;
    in.uiEnvMask = 0x2000001u;
    in.uiExcludedMask = 256;
    in.hIgnored = mhSelf;
    in.hRequester = mhSelf;
    PSRayIntersectionOut out;
    return gpAPIPhysic == nullptr || gpAPIPhysic->RayIntersect(in, out) == 0;
}

// Looks ahead along the boss's front. In GrabRam any obstacle found counts; in other states it
// counts only if it is nearer than the target, so a wall behind him does not stop the boss. Fight
// kind 0 never reports a wall in phase 1.
bool BaseDravex::CheckWallCollision() {
    if (mParams.uiFightKind == 0 && muiPhase == 1) return false;
    const uint32_t state = GetCurrentState(kMainLayer);
    const AITargetRecord* record = mKnowledgeBank.mpTarget;
    const GameObjHandle target = record != nullptr ? record->hTarget : kInvalidGameObjHandle;
    GrabAsk(target, kMsg_IsDecoy);
    const GrabAxes boss = GrabAxesOf(kGameObjHandle_Self);
    const BXVector3 origin = boss.pos + BXVector3(0.0f, 1.0f, 0.0f);
    // This is the object mask of the cast. In phase 2 of fight kind 2 it is 0, which leaves the
    // environment alone from the start.
    const uint32_t first = mParams.uiFightKind == 2 && muiPhase == 2 ? 0u : 1u;
    PSRayIntersectionOut out;
    const BXVector3 ray = boss.front * (state == kState_GrabRam ? 8.0f : 10.0f);
    uint32_t hit = PhysicUtil::Raycast(origin, ray, 0.5f, first, 0x2000021u, kGameObjHandle_Self, out);
    // The target's own body is no wall (the charge runs into it, the ram carries it): the ray
    // is cast again against the environment alone.
    if (hit != 0 && target != kInvalidGameObjHandle && out.hObject == target) {
        // The record is emptied first so that nothing of the hit on the target is left when the
        // second cast finds no wall.
        out = PSRayIntersectionOut();
        hit = PhysicUtil::Raycast(origin, ray, 0.5f, 0, 0x2000021u, kGameObjHandle_Self, out);
    }
    if (state == kState_GrabRam || hit == 0) return hit != 0;
    // Squared lengths are enough to compare. A wall 4 away with the target at 6 gives 16 < 36, a
    // collision; a wall at 9 gives 81 < 36, none.
    const BXVector3 toHit = BXVector3(out.vPoint) - boss.pos, toTarget = TargetPos() - boss.pos;
    return toHit.SquaredLength() < toTarget.SquaredLength();
}

// Turns a wanted move and a wanted facing into constant speeds and turn rates, which
// UpdateDudeAlign then applies step by step. The moves are worked out anew only in GrabIntro; in
// another state the stored mvSelfMove and mvTargetMove are used as they are.
void BaseDravex::CalcDudeAlignSettings(float selfDuration, float targetDuration) {
    const AITargetRecord* record = mKnowledgeBank.mpTarget;
    const GameObjHandle target = record != nullptr ? record->hTarget : kInvalidGameObjHandle;
    const GrabAxes boss = GrabAxesOf(kGameObjHandle_Self), hero = GrabAxesOf(target);
    const BXVector3 up(0.0f, 1.0f, 0.0f);
    BXVector3 wanted = hero.pos - boss.pos;
    // If both stand on the same point the vector stays zero, which avoids a division by zero.
    if (wanted.SquaredLength() > 0.0f) wanted.Normalize();
    if (GetCurrentState(kMainLayer) == kState_GrabIntro) {
        PSRayIntersectionOut out;
        // Looks for ground within one unit below the target. With a hit at 0.3 the meeting point
        // lies 0.3 under his position; with no ground found it is the position itself.
        const uint32_t hit = PhysicUtil::Raycast(TargetPos(), BXVector3(0.0f, -1.0f, 0.0f), 0.0f, 0, 0x2000001u, target, out,
                                                 0, 256, 0);
        // The hit distance along the unit ray is its fraction.
        const BXVector3 meet = hit == 1 ? TargetPos() - BXVector3(0.0f, out.fFraction, 0.0f) : TargetPos();
        // The boss covers the whole distance and the target stays where he is; only his facing is
        // still corrected.
        mvSelfMove = meet - boss.pos;
        mvTargetMove = BXVector3(0.0f, 0.0f, 0.0f);
    }
    // A target duration of zero means "the same as the boss's".
    if (targetDuration == 0.0f) targetDuration = selfDuration;
    // Splits a move into direction and speed: 3 units in 1.5 s give speed 2. With no move or no
    // time the speed is 0 and the old direction stays, which does no harm because UpdateDudeAlign
    // skips the move at speed 0.
    auto split = [](const BXVector3& move, float duration, BXVector3* dir, float* speed) {
        const float sq = move.SquaredLength();
        if (sq > 0.0f && duration > 0.0f) {
            const float length = std::sqrt(sq);
            *dir = move * (1.0f / length);
            *speed = length / duration;
        } else {
            *speed = 0.0f;
        }
    };
    split(mvSelfMove, selfDuration, &mvSelfAlignDir, &mfSelfAlignSpeed);
    split(mvTargetMove, targetDuration, &mvTargetAlignDir, &mfTargetAlignSpeed);
    // The boss turns towards the target and the target towards the boss, hence the reversed
    // direction in the second call. The angles are signed, so each takes its side of the turn from
    // the sign.
    const float selfAngle = MathUtil::Get2DVectorAngle(boss.front, wanted, up);
    const float targetAngle = MathUtil::Get2DVectorAngle(hero.front, BXVector3(0.0f, 0.0f, 0.0f) - wanted, up);
    // Radians per second: an angle of 1.0 over 0.5 s gives a rate of 2. Without a duration there
    // is no turn, and no division by zero.
    mfSelfAlignTurnRate = selfDuration > 0.0f ? selfAngle / selfDuration : 0.0f;
    mfTargetAlignTurnRate = targetDuration > 0.0f ? targetAngle / targetDuration : 0.0f;
    VK_LOG("boss", "F%u %s align self v %.3f turn %.3f", camlog::Frame(), LogName(), mfSelfAlignSpeed, mfSelfAlignTurnRate);
}

// Moves and turns by this frame's share of the speeds from CalcDudeAlignSettings. A side whose
// flag is clear is left alone, even if speeds have been computed for it.
void BaseDravex::UpdateDudeAlign(float dt) {
    auto align = [dt](GameObjHandle h, float speed, const BXVector3& dir, float rate) {
        if (h == kInvalidGameObjHandle) return;
        GrabAxes a = GrabAxesOf(h);
        if (speed > 0.0f) {
            const BXVector3 pos = a.pos + dir * (speed * dt);
            GrabSetAxes(h, a.up, a.front, &pos);
        }
        // The turn passes no position, because `a` was read before the move and its position would
        // put the object back. The rate is tested by size since a negative one is a turn the other
        // way.
        if (std::fabs(rate) > 0.0f) GrabSetAxes(h, a.up, GrabRotated(a.front, a.up, rate * dt), nullptr);
    };
    if (mbAlignSelf) align(kGameObjHandle_Self, mfSelfAlignSpeed, mvSelfAlignDir, mfSelfAlignTurnRate);
    if (mbAlignTarget) {
        const AITargetRecord* record = mKnowledgeBank.mpTarget;
        align(record != nullptr ? record->hTarget : kInvalidGameObjHandle, mfTargetAlignSpeed, mvTargetAlignDir,
              mfTargetAlignTurnRate);
    }
}

// Gives PlaceHeroAtCarryBone the float parameter of the other post-update callbacks. The smash and
// the ram queue it after physics, so the hero follows where the boss ended up in this frame.
void BaseDravex::UpdateGrabSmashPostPhysic(float) { PlaceHeroAtCarryBone(); }

// Keeps the target facing against mvSelfAlignDir during both throws. Only his axes are set, so his
// clip remains free to move him.
void BaseDravex::UpdateThrownPostPhysic(float) {
    if (!mbAlignSelf) return;
    BXVector3 d(mvSelfAlignDir.x, 0.0f, mvSelfAlignDir.z);
    // A direction with no horizontal part gives no facing, so the target keeps the one he has.
    if (!FlatDirection(BXVector3(0.0f, 0.0f, 0.0f), mvSelfAlignDir, &d)) return;
    const AITargetRecord* record = mKnowledgeBank.mpTarget;
    GrabSetAxes(record != nullptr ? record->hTarget : kInvalidGameObjHandle, BXVector3(0.0f, 1.0f, 0.0f),
            BXVector3(0.0f, 0.0f, 0.0f) - d, nullptr);
}

// On failure `*out` is left untouched, so a caller can preset a fallback or must test the result.
// From (0,0,0) to (3,5,4) the height is dropped and the result is (0.6, 0, 0.8).
bool BaseDravex::FlatDirection(const BXVector3& from, const BXVector3& to, BXVector3* out) {
    const BXVector3 flat(to.x - from.x, 0.0f, to.z - from.z);
    const float sq = flat.SquaredLength();
    // The limit is on the squared length, so points closer than about 1e-6 give no direction. The
    // negated comparison also catches a value that is not a number, and isfinite an overflowed
    // one.
    if (!(sq > 1e-12f) || !std::isfinite(sq)) return false;
    *out = flat * (1.0f / std::sqrt(sq));
    return true;
}

// ---------------------------------------------------------------------------------------------
// States

void BaseDravex::RegisterGrabMeleeStates() {
// Builds the three method names by pasting, so a state registered here needs an Enter, an Update
// and an Exit method of exactly that name, even if one of them is empty.
#define VK_DRAVEX_STATE(id, Name)                                                                                     \
    SetStateFn(id, UpdateFn(&BaseDravex::Update##Name), StateFn(&BaseDravex::Enter##Name), StateFn(&BaseDravex::Exit##Name), \
               nullptr, nullptr, nullptr, kState_Active)
    VK_DRAVEX_STATE(kState_GrabIntro, GrabIntro);
    VK_DRAVEX_STATE(kState_GrabRun, GrabRun);
    VK_DRAVEX_STATE(kState_GrabWall, GrabWall);
    VK_DRAVEX_STATE(kState_GrabSmash, GrabSmash);
    VK_DRAVEX_STATE(kState_GrabRam, GrabRam);
    VK_DRAVEX_STATE(kState_Thrown, Thrown);
    VK_DRAVEX_STATE(kState_ThrowsVK, ThrowsVK);
    VK_DRAVEX_STATE(kState_FistCombo, FistCombo);
    VK_DRAVEX_STATE(kState_FistStomp, FistStomp);
    VK_DRAVEX_STATE(kState_FistUppercut, FistUppercut);
    VK_DRAVEX_STATE(kState_FistAntiAir, FistAntiAir);
    VK_DRAVEX_STATE(kState_ScisorBlade, ScisorBlade);
    VK_DRAVEX_STATE(kState_BladesOfFury, BladesOfFury);
    VK_DRAVEX_STATE(kState_ClawAttack, ClawAttack);
    VK_DRAVEX_STATE(kState_SonicSlash, SonicSlash);
    VK_DRAVEX_STATE(kState_LeapAttack, LeapAttack);
    VK_DRAVEX_STATE(kState_MassiveStomp, MassiveStomp);
    VK_DRAVEX_STATE(kState_Charge, Charge);
    VK_DRAVEX_STATE(kState_FinalIdle, FinalIdle);
    VK_DRAVEX_STATE(kState_FinalMove, FinalMove);
    // Registered, but nothing requests them: GrabMassiveStomp and FinalAttack.
    VK_DRAVEX_STATE(kState_GrabMassiveStomp, Unrequested);
    VK_DRAVEX_STATE(kState_FinalAttack, Unrequested);
#undef VK_DRAVEX_STATE
}

void BaseDravex::InitGrabMeleeAnims() {
    static constexpr uint32_t kBladeClips[kBladeCount] = {0xFFE42DBFu, 0xD8FDA587u, 0x41F4F43Du, 0x36F3C4ABu,
                                                          0xA8975108u, 0xDF90619Eu, 0x46993024u, 0x319E00B2u};
    // Without a resource API the table keeps its present contents.
    if (gpAPIResource == nullptr) return;
    for (const GrabHeroClip& c : kHeroClips) maAnims[c.uiEntry] = gpAPIResource->FindResourceFromCRC(23, c.uiCRC);
    // The blade clips fill consecutive entries from kBladeAnimEntry on, so the order of
    // kBladeClips decides which blade gets which clip.
    for (uint32_t i = 0; i < kBladeCount; ++i) maAnims[kBladeAnimEntry + i] = gpAPIResource->FindResourceFromCRC(23, kBladeClips[i]);
}

// Puts the same question that sets mbLethalGrab in the smash and the ram, but asks it afresh
// instead of reading the stored answer.
bool BaseDravex::AskGrabLethal() { return GrabAsk(mhGrabbedTarget, kMsg_IsDecoy); }

// Empty bodies that give the two unrequested states the functions the registration needs.
void BaseDravex::EnterUnrequested(uint32_t) {}
void BaseDravex::UpdateUnrequested(float) {}
void BaseDravex::ExitUnrequested(uint32_t) {}

// The grab begins in one of two ways. After decision 8, the charge, the hero is seized at once
// with set 57 and both sides are aligned over that clip. Otherwise set 58 plays and its connect
// event calls for HandleGrabConnect, unless a pending regeneration takes control right here.
void BaseDravex::EnterGrabIntro(uint32_t) {
    const AITargetRecord* record = mKnowledgeBank.mpTarget;
    mhGrabbedTarget = record != nullptr ? record->hTarget : kInvalidGameObjHandle;
    EnableGravity(false);
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetContext(kGameObjHandle_Self, nullptr, 0);
    if (mbHeroTrapped) {
        GrabSend(mhTrapSpot, kMsg_SchmuSpotRemove);
        mbHeroTrapped = 0;
    }
    // Cleared before the branches, since SwitchTargetExternalControl may set it in either of them;
    // clearing it later would make a successful seizure look like a miss.
    mbGrabControlled = 0;
    uint32_t set = 58;
    if (muiLastDecision == 8) {
        set = 57;
        BodyDisableFlag2(muiBodyColPrim, true);
        SwitchTargetExternalControl(true);
        UpdateTargetExternalControl(maAnims[kHeroAnim_SeizedByCharge], 0, 0, 0.0f, 0x20);
        PlaySet(57, 24);
        mbAlignSelf = mbAlignTarget = 1;
        CalcDudeAlignSettings(gpAPIAnimation != nullptr ? gpAPIAnimation->AnimationGetDuration(ResolveAnimSet(57)) : 0.0f, 0.0f);
        // A target that reports the damper block is being held all the same after a charge, so the
        // special ability manager is told to stop the ability.
        if (GrabAsk(mhGrabbedTarget, kMsg_QueryDamperBlock) && SpecialAbilityManager::smhMe != kInvalidGameObjHandle) {
            uint32_t type = 0;
            GrabSend(SpecialAbilityManager::smhMe, kMsg_StopSpecialAbility, &type);
        }
    } else {
        // Only control is taken here; the hero's clip follows when the connect event arrives.
        if (mbRegenPending) SwitchTargetExternalControl(true);
        PlaySet(58, 24);
        mbAlignSelf = mbAlignTarget = 0;
    }
    if (mParams.uiFightKind == 0 && muiPhase >= 3) SendToController(kMsg_DravexGrabSmashCue, nullptr);
    // Starts the countdown with the length of the set chosen above, which the overdue test and
    // HandleGrabConnect both rely on.
    mfStateTimer = gpAPIAnimation != nullptr ? gpAPIAnimation->AnimationGetDuration(ResolveAnimSet(set)) : 0.0f;
    // Neither body may carry its old speed into the grab: gravity is off and the alignment sets
    // positions directly.
    GrabZeroVelocity(mhGrabbedTarget);
    GrabZeroVelocity(kGameObjHandle_Self);
    if (mhGrabbedTarget != kInvalidGameObjHandle) UpdateInstantLookAt(mhGrabbedTarget);
    // Kept for the wall probe of the smash, which needs the direction from before the hero was
    // carried.
    mvGrabStartVector = mKnowledgeBank.mvTargetDir;
    if ((mParams.uiFightKind == 0 && muiPhase == 1) || (mParams.uiFightKind == 2 && muiPhase == 2)) {
        SendToController(kMsg_DravexGrabStarted, nullptr);
    }
}
// Alignment is queued every frame; the state then ends through the miss clip, through the end of
// the grab clip, or by the overdue limit. The miss clip is tested first because it replaces the
// grab clip within this same state.
void BaseDravex::UpdateGrabIntro(float dt) {
    mfStateTimer -= dt;
    CallPostUpdate<&BaseDravex::UpdateDudeAlign>(kPostQueue_Auto);
    // A clip that never reports its end (looping, or cut by a reaction) ends a second past its
    // length: the boss never waits in the intro for good.
    const bool overdue = mfStateTimer < -1.0f;
    if (SetPlaying(65) || SetCompleted(65)) {
        if (SetCompleted(65) || overdue) Decide();
        return;
    }
    if (SetCompleted(57) || SetCompleted(58) || overdue) {
        if (!mbGrabControlled) {
            // The intro ended without seizing anyone (no connect event in its clip): nobody to
            // carry, so as after a miss.
            VK_LOG("boss", "F%u %s grab connect miss (no connect)", camlog::Frame(), LogName());
            Decide();
            return;
        }
        if (mParams.uiFightKind == 2) {
            // In fight kind 2 the way in decides the way on: a grab after the charge becomes a
            // ram, one from close range a smash.
            SetNextState(muiLastDecision == 8 ? kState_GrabRam : kState_GrabSmash);
        } else if (mParams.uiFightKind == 0 && muiPhase >= 3) {
            // The controller takes it from here.
            EnableStagedCam(false, kCam_Finish);
            // The state is not changed here, so the boss stays in the intro. For that reason the
            // last ended clip is forgotten and the timer is set anew right after the message.
            SendToController(kMsg_DravexGrabIntroDone, nullptr);
            mKnowledgeBank.mhLastEndedAnim[0] = 0xFFFFFFFFu;
            mfStateTimer = kNoRange;
        } else {
            SetNextState(kState_GrabSmash);
        }
        return;
    }
    // Only the charge's grab can be escaped this way: while set 57 plays, a target that starts to
    // block makes the boss post the escape message to itself.
    if (SetPlaying(57) && GrabAsk(mhGrabbedTarget, kMsg_QueryDamperBlock)) PostSelf(kMsg_DravexGrabEscaped, nullptr, 0);
}
// Nothing is undone here. When the intro leads to a smash or a ram, the control of the hero and
// the body flag must last, and the exit of that state gives them up.
void BaseDravex::ExitGrabIntro(uint32_t) {}

// The hero was seized before this state, so only his clip changes. The run carries him at the bone
// every frame and passes him on to GrabWall when set 59 ends.
void BaseDravex::EnterGrabRun(uint32_t) {
    UpdateTargetExternalControl(maAnims[kHeroAnim_Carried], 0, 0, 0.0f, 0);
    PlaySet(59, 24);
}
void BaseDravex::UpdateGrabRun(float) {
    PlaceHeroAtCarryBone();
    if (SetCompleted(59)) SetNextState(kState_GrabWall);
}
// Control is held on purpose: GrabWall still carries the hero and releases him on its own exit.
void BaseDravex::ExitGrabRun(uint32_t) {}

void BaseDravex::EnterGrabWall(uint32_t) {
    UpdateTargetExternalControl(maAnims[kHeroAnim_WallImpact], 0, 0, 0.0f, 0);
    PlaySet(60, 24);
}
void BaseDravex::UpdateGrabWall(float) {
    PlaceHeroAtCarryBone();
    if (SetCompleted(60)) Decide();
}
void BaseDravex::ExitGrabWall(uint32_t) {
    // Ends what the intro set up: control of the hero, the missing gravity and the body's
    // collision flag.
    SwitchTargetExternalControl(false);
    EnableGravity(true);
    BodyDisableFlag2(muiBodyColPrim, false);
}

namespace {
// 0xFFFFFFFF stands both for a parameter that is absent and for "no effect"; either way the hit
// helper gets an invalid handle.
GameObjHandle GrabFX(const void* aiParams) {
    const camparams::Reader obj(aiParams, "BaseDravex");
    const uint32_t crc = obj.U32(kGrabFXOffset, 0xFFFFFFFFu);
    return crc != 0xFFFFFFFFu && gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(259, crc) : kInvalidGameObjHandle;
}
}  // namespace

void BaseDravex::EnterGrabSmash(uint32_t) {
    // The hero is put at the bone before his clip is requested, so the smash starts with him in
    // the hand and not only after the first update.
    PlaceHeroAtCarryBone();
    // The answer is stored because ExitGrabSmash still needs it to choose its grunt. It also picks
    // the first of three variants: the lethal smash, the late smash of fight kind 0, and the
    // ordinary one.
    mbLethalGrab = GrabAsk(mhGrabbedTarget, kMsg_IsDecoy);
    GrabSend(mhGrabbedTarget, kMsg_StopStunnedMode);
    if (mbLethalGrab) {
        UpdateTargetExternalControl(maAnims[kHeroAnim_LethalSmash], 0, 0, 0.0f, 0x20);
        PlaySet(63, 24);
        TryPlayVKGrunt(2);
    } else if (mParams.uiFightKind == 0 && muiPhase >= 3) {
        // The late smash replaces set 62 for the rest of the boss's life (kept as the fight has it).
        const uint32_t hero = gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(23, kLateSmashHeroCRC) : 0xFFFFFFFFu;
        maAnims[62] = gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(23, kLateSmashBossCRC) : 0xFFFFFFFFu;
        UpdateTargetExternalControl(hero, 0, 0, 0.0f, 0x20);
        PlaySet(62, 24);
        SendToController(kMsg_DravexGrabSmashCue, nullptr);
        EnableStagedCam(true, kCam_Finish);
    } else {
        UpdateTargetExternalControl(maAnims[kHeroAnim_Smash], 0, 0, 0.0f, 0x20);
        PlaySet(62, 24);
        EnableStagedCam(true, kCam_Finish);
    }
    mHitHelper.mhOwner = mhSelf;
    muiAttackBone = gpAPI3dObj != nullptr ? gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, kSmashBoneCRC) : kNoBone;
    // The hit area is centred on the smashing bone, so it moves with the animation.
    mHitHelper.muiAreaCentreBone = muiAttackBone;
    mHitHelper.mpCurrentDef = GetAttackDefinition(7);
    muiAttackFlags = 8;
    mHitHelper.mhDefaultHitFX = GrabFX(mpAIParams);
    mHitHelper.ClearList();
    SetHitCallBackFunction();
    mbSmashHitDone = 0;
    TryPlayGrunt(5);
    // Alignment stays off until the connect event's probe finds a wall; HandleGrabConnect then
    // sets the flag and the timer for the step back.
    mbAlignSelf = mbAlignTarget = 0;
    mfStateTimer = 0.0f;
}
void BaseDravex::UpdateGrabSmash(float dt) {
    // The timer belongs to the step back alone. The end of the state depends on the clips, not on
    // it.
    if (mbAlignSelf) {
        mfStateTimer -= dt;
        if (mfStateTimer < 0.0f) mbAlignSelf = 0;
    }
    // The boss's step back is queued ahead of the hero's placement, so the hero is put at the bone
    // of a boss that has already moved.
    CallPostUpdate<&BaseDravex::UpdateDudeAlign>(kPostPhysicsQueue);
    CallPostUpdate<&BaseDravex::UpdateGrabSmashPostPhysic>(kPostPhysicsQueue);
    // Set 63 is the lethal smash, set 62 the other two; whichever was started brings the state to
    // its end.
    if (SetCompleted(62) || SetCompleted(63)) {
        // From phase 3 of fight kind 0 the fight goes on as a scripted scene, and the hero is sent
        // a reaction with the value 1. In the other cases the boss screams.
        if (mParams.uiFightKind == 0 && muiPhase >= 3) {
            SetNextState(kState_Scripted);
            uint32_t on = 1;
            GrabSend(PlayerData::GetObjControlled(), kMsg_HeroReaction, &on);
        } else {
            SetNextState(kState_Screaming);
        }
    }
}
// Runs however the state ends, so an interrupted smash also frees the hero and brings back
// gravity, the body flag and the camera. The camera is switched off even after the lethal variant,
// which does not switch it on.
void BaseDravex::ExitGrabSmash(uint32_t) {
    SwitchTargetExternalControl(false);
    EnableGravity(true);
    EnableStagedCam(false, kCam_Finish);
    BodyDisableFlag2(muiBodyColPrim, false);
    mbSmashHitDone = 0;
    EnableMoveByAnimXZVel(true);
    if (mParams.uiFightKind == 0) SendToController(kMsg_DravexGrabSmashDone, nullptr);
    if (mbLethalGrab) TryPlayGrunt(24);
}

void BaseDravex::EnterGrabRam(uint32_t) {
    PlaceHeroAtCarryBone();
    mbLethalGrab = GrabAsk(mhGrabbedTarget, kMsg_IsDecoy);
    // A target that answers as a decoy gets neither the end of its stunned mode nor the staged
    // camera; ExitGrabRam uses the same answer to choose between a grunt and the message to the
    // controller.
    if (!mbLethalGrab) {
        GrabSend(mhGrabbedTarget, kMsg_StopStunnedMode);
        EnableStagedCam(true, kCam_Finish);
    }
    UpdateTargetExternalControl(maAnims[kHeroAnim_RamRun], 0, 1, 0.0f, 0);
    PlaySet(67, 1);
    // The charge primitive is on for the run only, together with attack definition 18.
    // UpdateGrabRam switches it off and changes to definition 17 at the impact.
    EnableChargeColPrim(true);
    mHitHelper.mhOwner = mhSelf;
    mHitHelper.mpCurrentDef = GetAttackDefinition(18);
    muiAttackFlags = 0;
    mHitHelper.mhDefaultHitFX = GrabFX(mpAIParams);
    mHitHelper.ClearList();
    SetHitCallBackFunction();
    TryPlayGrunt(5);
    // 0xFFFFFFFF means that no flag is held, so a second one is never added over the first. The
    // object named in the parameters is notified in this branch only.
    if (mhBusyFlag == 0xFFFFFFFFu && mParams.uiFightKind == 2 && muiPhase == 2) {
        mhBusyFlag = GameStateManager::AddBusyFlag(kBusyFlag_Cinematic);
        const camparams::Reader obj(mpAIParams, "BaseDravex");
        const uint32_t named = obj.U32(kObjOffNotifyCRC, 0xFFFFFFFFu);
        if (named != 0xFFFFFFFFu && gpAPIGameObj != nullptr) {
            GrabSend(gpAPIGameObj->FindGameObjFromCRC(258, named), kMsg_DestructibleVulnerable);
        }
    }
}
void BaseDravex::UpdateGrabRam(float) {
    CallPostUpdate<&BaseDravex::UpdateGrabSmashPostPhysic>(kPostPhysicsQueue);
    // The test for set 67 makes the impact happen once: after PlaySet(68) the run clip is no
    // longer the one playing. Either a wall ahead or mbSearchNext ends the run.
    if (SetPlaying(67) && (mbSearchNext || CheckWallCollision())) {
        EnableChargeColPrim(false);
        mHitHelper.mhOwner = mhSelf;
        mHitHelper.mpCurrentDef = GetAttackDefinition(17);
        muiAttackFlags = 0;
        // The run's definition needed no bone here; the impact centres its hit area on the ram
        // bone.
        muiAttackBone = gpAPI3dObj != nullptr ? gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, kRamBoneCRC) : kNoBone;
        mHitHelper.muiAreaCentreBone = muiAttackBone;
        SetHitCallBackFunction();
        UpdateTargetExternalControl(maAnims[kHeroAnim_RamImpact], 0, 0, 0.0f, 0);
        PlaySet(68, 24);
    }
    if (SetCompleted(68)) SetNextState(kState_Screaming);
}
void BaseDravex::ExitGrabRam(uint32_t) {
    SwitchTargetExternalControl(false);
    EnableGravity(true);
    EnableStagedCam(false, kCam_Finish);
    BodyDisableFlag2(muiBodyColPrim, false);
    if (mbLethalGrab) {
        TryPlayGrunt(24);
    } else {
        SendToController(kMsg_DravexGrabRamDone, nullptr);
    }
    // The handle is reset after the removal, so the flag is not removed twice and the next ram or
    // throw can take a new one.
    if (mhBusyFlag != 0xFFFFFFFFu) {
        GameStateManager::RemoveBusyFlag(mhBusyFlag);
        mhBusyFlag = 0xFFFFFFFFu;
    }
}

namespace {
// A spot the controller answers: its position; the origin when nobody answers.
BXVector3 GrabSpotPos(GameObjHandle controller, uint32_t message) {
    // The controller writes the handle of the spot here. Left invalid, it makes GrabAxesOf return
    // its default position.
    GameObjHandle spot = kInvalidGameObjHandle;
    GrabSend(controller, message, &spot);
    return GrabAxesOf(spot).pos;
}
}  // namespace

// The hero throws the boss from the grab spot `a` towards the landing spot `b`. Both are placed
// for the start of the paired clips, so their positions and axes have to fit each other exactly.
void BaseDravex::EnterThrown(uint32_t) {
    SwitchTargetExternalControl(true);
    UpdateTargetExternalControl(maAnims[kHeroAnim_ThrowsBoss], 0x10, 0, 0.2f, 0x20);
    PlaySet(73, 24);
    const BXVector3 a = GrabSpotPos(mhController, kMsg_GetNearestGrabPos);
    const BXVector3 b = GrabSpotPos(mhController, kMsg_GetThrownLandingSpot);
    mvRunAim = b;
    // Kept at full length and with its height; UpdateThrownPostPhysic flattens and normalizes it
    // when it turns the hero.
    mvSelfAlignDir = b - a;
    // Spots that meet (or differ only in height) give no direction: the boss keeps its axes.
    BXVector3 d;
    const BXVector3 up(0.0f, 1.0f, 0.0f);
    const GameObjHandle hero = PlayerData::GetObjControlled();
    // With a at (0,0,0) and b at (0,0,10), d is (0,0,1): the boss stands at a looking along
    // (0,0,-1), and the hero at (0,0,2.3) looks the same way, at the boss's back.
    if (FlatDirection(a, b, &d)) {
        GrabSetAxes(kGameObjHandle_Self, up, BXVector3(0.0f, 0.0f, 0.0f) - d, &a);
        const BXVector3 heroPos = a + d * 2.3f;
        GrabSetAxes(hero, up, BXVector3(0.0f, 0.0f, 0.0f) - d, &heroPos);
    } else {
        // The hero is placed 2.3 in front of the boss along its present front, looking at it. The
        // boss is still moved to `a`.
        const GrabAxes boss = GrabAxesOf(kGameObjHandle_Self);
        GrabSetAxes(kGameObjHandle_Self, boss.up, boss.front, &a);
        const BXVector3 heroPos = a + boss.front * 2.3f;
        GrabSetAxes(hero, boss.up, BXVector3(0.0f, 0.0f, 0.0f) - boss.front, &heroPos);
        VK_LOG("boss", "F%u %s throw spots meet: axes kept", camlog::Frame(), LogName());
    }
    // Here the flag does not start UpdateDudeAlign; it lets UpdateThrownPostPhysic hold the hero's
    // facing.
    mbAlignSelf = 1;
    EnableStagedCam(true, kCam_Finish);
    BodyDisableFlag2(muiBodyColPrim, true);
    if (gpAPIPhysic != nullptr && muiBodyColPrim != 0xFFFFFFFFu) {
        // The mask is the one CheckWallCollision casts against, so the body no longer collides
        // with those parts of the environment while it is thrown through them.
        gpAPIPhysic->ColPrimCollisionFlagsEnvRemove(kGameObjHandle_Self, nullptr, muiBodyColPrim, 0x2000021u);
    }
    if (mParams.uiFightKind == 1) {
        HUDManager::ShowHUDElement(kBossBarElement, false);
        PostSelf(kMsg_DravexClearSpawnedFX, nullptr, 0);
    }
    EnableGravity(false);
    muiDizzyCount = 0;
    if (mhBusyFlag == 0xFFFFFFFFu) mhBusyFlag = GameStateManager::AddBusyFlag(kBusyFlag_Cinematic);
}
void BaseDravex::UpdateThrown(float) {
    CallPostUpdate<&BaseDravex::UpdateThrownPostPhysic>(kPostQueue_Auto);
    if (SetCompleted(73)) HandleGrabEnd();
}
// Control of the hero is not released here. The busy flag is tested first because EnterThrown may
// have found one already held, and the handle is shared with the ram.
void BaseDravex::ExitThrown(uint32_t) {
    if (mhBusyFlag != 0xFFFFFFFFu) {
        GameStateManager::RemoveBusyFlag(mhBusyFlag);
        mhBusyFlag = 0xFFFFFFFFu;
    }
    EnableStagedCam(false, kCam_Finish);
}

void BaseDravex::EnterThrowsVK(uint32_t) {
    SwitchTargetExternalControl(true);
    UpdateTargetExternalControl(maAnims[kHeroAnim_ThrownByBoss], 0x10, 0, 0.2f, 0x20);
    PlaySet(74, 24);
    const BXVector3 c = GrabSpotPos(mhController, kMsg_GetThrowSpot);
    const GrabAxes boss = GrabAxesOf(kGameObjHandle_Self);
    BXVector3 d = boss.front;
    // When the throw spot is straight above, below or at the boss, its own front without the
    // height serves as the direction.
    if (!FlatDirection(boss.pos, c, &d)) d = BXVector3(boss.front.x, 0.0f, boss.front.z);
    mvSelfAlignDir = d;
    const BXVector3 up(0.0f, 1.0f, 0.0f), back = BXVector3(0.0f, 0.0f, 0.0f) - d;
    // The boss turns its back to the throw spot and keeps its position. With the boss at (0,0,0)
    // and the spot at (0,0,8), the hero goes to (0,0,2.3), and both look along (0,0,-1).
    GrabSetAxes(kGameObjHandle_Self, up, back, nullptr);
    const AITargetRecord* record = mKnowledgeBank.mpTarget;
    const BXVector3 heroPos = boss.pos + d * 2.3f;
    GrabSetAxes(record != nullptr ? record->hTarget : kInvalidGameObjHandle, up, back, &heroPos);
    mbAlignSelf = 1;
    EnableStagedCam(true, kCam_Finish);
    BodyDisableFlag2(muiBodyColPrim, true);
    TryPlayVKGrunt(4);
    EnableGravity(false);
    muiDizzyCount = 0;
}
void BaseDravex::UpdateThrowsVK(float) {
    // Called directly and not queued, so here the hero is turned during the state's update.
    if (mbAlignSelf) UpdateThrownPostPhysic(0.0f);
    if (SetCompleted(74)) {
        // The release is done when the clip ends, while the state is still current: ThrowsVK then
        // resolves to the controlled hero, the same rule as at the start. The last ended clip is
        // forgotten afterwards because the state itself is not changed here.
        SwitchTargetExternalControl(false);
        BodyDisableFlag2(muiBodyColPrim, false);
        EnableStagedCam(false, kCam_Finish);
        SendToController(kMsg_DravexThrowDone, nullptr);
        mKnowledgeBank.mhLastEndedAnim[0] = 0xFFFFFFFFu;
    }
}
// Empty because UpdateThrowsVK has already released the hero and the camera at the end of the
// clip.
void BaseDravex::ExitThrowsVK(uint32_t) {}
