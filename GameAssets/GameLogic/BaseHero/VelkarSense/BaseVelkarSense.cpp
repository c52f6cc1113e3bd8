// The sense ability.
#include "GameAssets/GameLogic/BaseHero/VelkarSense/BaseVelkarSense.h"

#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPICamera.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIInput.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLAPIZone.h"
#include "Engine/GameLogic/GLParamBlock.h"
#include "GameAssets/GameLogic/BaseGameplay/Challenge/ChallengeWaypoint.h"
#include "GameAssets/GameLogic/BaseGameplay/HUD/HUDVelkarSense.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "GameAssets/GameLogic/Common/Misc/PostFXManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "Engine/Physic/PSQueryRecords.h"
#include "GameAssets/GameLogic/Main/Util/PhysicUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "Platform/Os/Log.h"

namespace {

constexpr uint32_t kBlockType = 21;
constexpr uint32_t kSenseGroups = 0x44000;
constexpr uint32_t kSenseZoneType = 262;
constexpr uint32_t kSenseAnyType = 264;
// These are byte offsets into the object's parameter block, one four-byte value each, running
// without gaps from 12 to 48.
constexpr uint32_t kParam_HaloOpacity = 12, kParam_HaloBlur = 16;
constexpr uint32_t kParam_Fade = 20, kParam_Range = 24, kParam_Reveal = 28;
constexpr uint32_t kParam_WaveBone = 32, kParam_WaveObject = 36, kParam_ScaleFactor = 40;
constexpr uint32_t kParam_GroundFX = 44, kParam_OnHeroFX = 48;
constexpr uint32_t kEmitterType = 259;
constexpr uint32_t kGroundMask = 0x02000001;
// Bone indices below this are usable; PlaceWaveObject takes this value or more as "no such bone".
constexpr uint32_t kNoBone = 255;
constexpr float kRayLift = 0.5f, kRayLength = 20.0f;
constexpr uint32_t kHaloPriority = 3;
constexpr float kHaloBlend = 0.5f;
// A colour table is a 12-byte header and then 20-byte entries: three colour floats, the alpha
// scale at byte 12 and the hold time at byte 16. Entry 2 therefore starts at 12 + 2 * 20 = 52.
constexpr uint32_t kColourHeader = 12, kColourEntry = 20;
constexpr uint32_t kSpawnerGroup = 23;
constexpr uint32_t kSenseHudElement = 2;

}  // namespace

// An alias and not a copy: writing it here changes the post effect manager's own field.
// StopVelkarSense puts this object's handle in; starting, clearing and destroying take it out, but
// only while it is still this object's, so another object's entry survives.
GameObjHandle& BaseVelkarSense::smhNotifiedObj = PostFXManager::smhNotifiedObj;

// Two states: Idle waits for a trigger, Active runs the wave. Only Active has an exit function,
// because ending a sense needs cleaning up. The object's own handle is kept for the comparisons
// with the notified handle and for the log lines.
BaseVelkarSense::BaseVelkarSense(void* paramData) : BaseLogic(kStateCount, paramData) {
    SetStateFn(kState_Idle, UpdateFn(&BaseVelkarSense::UpdateIdle), StateFn(&BaseVelkarSense::EnterIdle), nullptr);
    SetStateFn(kState_Active, UpdateFn(&BaseVelkarSense::UpdateActive), StateFn(&BaseVelkarSense::EnterActive),
               StateFn(&BaseVelkarSense::ExitActive));
    for (uint32_t& h : mauiCurrent) h = velkarsense::kNone;
    if (gpAPIGameObj != nullptr) mhSelf = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
}

// Halos and HUD marks live outside this object and would outlast it, so they are withdrawn here,
// together with its handle in the post effect manager.
BaseVelkarSense::~BaseVelkarSense() {
    UnregisterAllObjects();
    if (smhNotifiedObj == mhSelf) smhNotifiedObj = kInvalidGameObjHandle;
}

const char* BaseVelkarSense::ClassName() const { return "VelkarSense"; }

// Order matters: the fade, the reveal time and the colour table must be read before the active
// duration, which is built from all three, and the wave must be set up before its speed is used
// for the wave object's scale.
void BaseVelkarSense::Init() {
    BaseLogic::Init();
    if (gpAPIGameObj != nullptr) gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kSenseGroups);
    const camparams::Reader r(GetParamData());
    mfFade = fxlogic::Seconds(r, kParam_Fade);
    // A block too short to hold the fade, under 24 bytes, gets half a second instead.
    if (!r.Valid() || r.Size() < kParam_Fade + 4) mfFade = 0.5f;
    mfRange = r.F32(kParam_Range, 20.0f);
    // Written as a negated test so that a NaN range also becomes 0; a plain "less than 0" would
    // let it through.
    if (!(mfRange >= 0.0f)) mfRange = 0.0f;
    mfReveal = r.F32(kParam_Reveal, 1.0f);
    // The colour table.
    muiColourCount = 0;
    const GLParamBlock* block =
        gpAPIResource != nullptr ? gpAPIResource->GetParamBlock(gpAPIResource->FindResourceFromCRC(kBlockType, kColourTableBlock))
                                 : nullptr;
    const camparams::Reader c(block != nullptr ? block->GetData() : nullptr);
    float longest = 0.0f;
    for (uint32_t i = 0; i < kMaxColours && c.Valid(); ++i) {
        const uint32_t at = kColourHeader + i * kColourEntry;
        // Stops at the first entry that does not fit whole: a table of 72 bytes gives three
        // entries, as the fourth would need 92. The sum is made in 64 bits so it cannot wrap.
        if (uint64_t(at) + kColourEntry > c.Size()) break;
        Colour& col = maColours[i];
        for (uint32_t k = 0; k < 3; ++k) col.afRGB[k] = c.F32(at + 4 * k, 1.0f);
        col.fAlphaScale = c.F32(at + 12, 1.0f);
        // A negative or NaN hold becomes 0, which keeps the longest hold, and with it the active
        // duration, a usable number.
        col.fHold = std::fmax(c.F32(at + 16, 1.0f), 0.0f);
        longest = std::fmax(longest, col.fHold);
        ++muiColourCount;
    }
    if (muiColourCount == 0) longest = 1.0f;  // no table: colours 0 and 1 hold 1 s
    // Long enough for an object reached at the very end of the reveal to fade in, hold and fade
    // out. With the defaults and no table: 1 s reveal + 1 s hold + 2 * 0.5 s fade = 3 s.
    mfActiveDuration = std::fmax(mfReveal, 0.0f) + longest + 2.0f * mfFade;
    mWave.Setup(mfRange, mfReveal);
    // Looked up once and kept as a handle; a block that names no wave object leaves it invalid,
    // and the placing and scaling are then skipped.
    const uint32_t wave = r.U32(kParam_WaveObject, velkarsense::kNone);
    mhWaveObject = wave != velkarsense::kNone && gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(kSenseAnyType, wave)
                                                                          : kInvalidGameObjHandle;
    // Ties the object's growth to the wave's speed. If the product is not finite it becomes 0; the
    // scale then stays at 0, and UpdateAffectOnObjects leaves the object's size alone.
    mfEffectScaleSpeed = mWave.fSpeed * r.F32(kParam_ScaleFactor, 1.0f);
    if (!std::isfinite(mfEffectScaleSpeed)) mfEffectScaleSpeed = 0.0f;
    SetNextState(kState_Idle);
}

// Table colours are numbered from kFirstTableColour, so that index reads entry 0 and the next one
// entry 1. An index below or past the table takes the first entry's hold, or 1 s when no table was
// read.
float BaseVelkarSense::HoldOf(uint32_t colourIndex) const {
    if (colourIndex >= velkarsense::kFirstTableColour && colourIndex - velkarsense::kFirstTableColour < muiColourCount) {
        return maColours[colourIndex - velkarsense::kFirstTableColour].fHold;
    }
    return muiColourCount > 0 ? maColours[0].fHold : 1.0f;
}

// ---------------------------------------------------------------------------------------------
// States

void BaseVelkarSense::EnterIdle(uint32_t) {}

// The button counts only while one of the two rewards is owned; a request by message needs
// neither. A request that arrives during an active sense stays set until Idle runs again, and then
// starts another one.
void BaseVelkarSense::UpdateIdle(float) {
    const bool rewarded = ChallengeManager::IsRewardOwned(kRewardA) || ChallengeManager::IsRewardOwned(kRewardB);
    const bool pressed = rewarded && gpAPIInput != nullptr && gpAPIInput->IsInputDown(kSenseInput, 0xFFFFFFFFu);
    if (!pressed && !mbRequest) return;
    mbRequest = false;
    SetNextState(kState_Active);
}

// Prepares one activation. The wave is set up before StartVelkarSense logs its radius, and the
// reference point is taken before the object list, which measures distances from it.
void BaseVelkarSense::EnterActive(uint32_t) {
    mfActiveTimer = 0.0f;
    mWave.Setup(mfRange, mfReveal);
    StartVelkarSense();
    BUVector3 pos(0.0f, 0.0f, 0.0f);
    const GameObjHandle hero = PlayerData::GetObjControlled();
    // The hero's position is taken once: the wave stays centred where the sense began, even if the
    // hero moves on. Without a controlled object the centre is the world origin.
    if (gpAPIGameObj != nullptr && hero != kInvalidGameObjHandle) gpAPIGameObj->GetPos(hero, nullptr, nullptr, nullptr, nullptr, &pos);
    mafReference[0] = pos.x, mafReference[1] = pos.y, mafReference[2] = pos.z;
    BuildCurrentObjList();
    // The wave object starts from nothing; UpdateAffectOnObjects adds to this scale step by step.
    mfEffectScale = 0.0f;
    SpawnVelkarSenseFX();
    PlaceWaveObject();
}

// Puts the wave object on the block's chosen bone of the controlled hero, or at the hero's
// position when no bone is named or found.
void BaseVelkarSense::PlaceWaveObject() {
    const GameObjHandle hero = PlayerData::GetObjControlled();
    if (mhWaveObject == kInvalidGameObjHandle || hero == kInvalidGameObjHandle || gpAPIGameObj == nullptr || gpAPI3dObj == nullptr ||
        gpAPILogic == nullptr) {
        return;
    }
    const camparams::Reader r(GetParamData());
    const uint32_t boneCRC = r.U32(kParam_WaveBone, velkarsense::kNone);
    const uint32_t bone = boneCRC != velkarsense::kNone ? gpAPI3dObj->FindBoneIndexFromCRC(hero, nullptr, boneCRC) : kNoBone;
    BUVector3 at(0.0f, 0.0f, 0.0f);
    if (bone < kNoBone) {
        gpAPI3dObj->BoneGetWorldPos(hero, nullptr, bone, nullptr, nullptr, nullptr, &at);
    } else {
        gpAPIGameObj->GetPos(hero, nullptr, nullptr, nullptr, nullptr, &at);
    }
    // Fixed world axes keep the wave upright whatever way the hero is turned or leaning.
    const BUVector3 up(0.0f, 1.0f, 0.0f), front(0.0f, 0.0f, 1.0f);
    gpAPIGameObj->SetPos(mhWaveObject, nullptr, &up, &front, &at);
    // Sent after the placement, so the object is already at the hero when it reacts to the
    // activation.
    gpAPILogic->SendMessage(mhWaveObject, nullptr, kMsg_Activate, nullptr);
}

// Plays at most one of two effects: the ground one where a downward ray hits, or the one on the
// hero when nothing is below. A hit without a ground effect plays nothing; it does not fall back
// to the hero's effect. EnterActive calls this, and so does kMsg_SpawnVelkarSenseFX.
void BaseVelkarSense::SpawnVelkarSenseFX() {
    const GameObjHandle hero = PlayerData::GetObjControlled();
    if (hero == kInvalidGameObjHandle || gpAPIGameObj == nullptr || gpAPI3dObj == nullptr) return;
    const camparams::Reader r(GetParamData());
    auto emitter = [&r](uint32_t offset) {
        const uint32_t crc = r.U32(offset, velkarsense::kNone);
        // Both the "none" value and 0 mean that the block names no emitter.
        return crc != velkarsense::kNone && crc != 0 ? gpAPIGameObj->FindGameObjFromCRC(kEmitterType, crc) : kInvalidGameObjHandle;
    };
    const GameObjHandle ground = emitter(kParam_GroundFX), onHero = emitter(kParam_OnHeroFX);
    if (ground == kInvalidGameObjHandle && onHero == kInvalidGameObjHandle) return;
    // A ray down from just above the root bone, the controlled object left out.
    BUVector3 side(1.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f), forward(0.0f, 0.0f, 1.0f), root(0.0f, 0.0f, 0.0f);
    gpAPI3dObj->BoneGetWorldPos(hero, nullptr, 0, &side, &up, &forward, &root);
    const BXVector3 u(up.x, up.y, up.z);
    // The lift keeps a root bone lying level with the ground from starting the ray on or under the
    // surface. Both lift and ray follow the bone's own up axis, so for a leaning hero "down" leans
    // too.
    const BXVector3 from = BXVector3(root.x, root.y, root.z) + u * kRayLift;
    PSRayIntersectionOut hit;
    // A hit whose point is not finite counts as a miss, so no effect is placed at a meaningless
    // position.
    const bool hitGround = gpAPIPhysic != nullptr && PhysicUtil::Raycast(from, u * -kRayLength, 0.0f, kGroundMask, kGroundMask, hero, hit) != 0 &&
                           std::isfinite(hit.vPoint.x) && std::isfinite(hit.vPoint.y) && std::isfinite(hit.vPoint.z);
    if (hitGround) {
        if (ground == kInvalidGameObjHandle) return;
        const BUVector3 point(hit.vPoint.x, hit.vPoint.y, hit.vPoint.z), normal(hit.vNormal.x, hit.vNormal.y, hit.vNormal.z);
        FXUtil::StartFxEventPosInWorldThreadSafe(ground, &point, &normal, &forward, false, false, nullptr);
        return;
    }
    if (onHero == kInvalidGameObjHandle) return;
    // No effect bone is kept for the player: the object's own frame.
    FXUtil::StartFxEventParentAtBoneThreadSafe(hero, nullptr, onHero, kNoBone, nullptr, nullptr, nullptr, false, false, nullptr);
}

// Advances the timer and the halos together. A negative or non-finite step counts as 0, so neither
// can run backwards or turn into NaN.
void BaseVelkarSense::UpdateActive(float dt) {
    if (!std::isfinite(dt) || dt < 0.0f) dt = 0.0f;
    mfActiveTimer += dt;
    // This only asks for the change; the halos still get this step below, so they do not miss the
    // last slice of time.
    if (mfActiveTimer >= mfActiveDuration) SetNextState(kState_Idle);
    UpdateAffectOnObjects(dt);
}

// Leaves the cleaning up to the message it posts to itself. When that is handled, flagged objects
// are removed, the current list is emptied and StopVelkarSense runs, outside the state change.
void BaseVelkarSense::ExitActive(uint32_t) {
    if (gpAPILogic != nullptr) gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_VelkarSenseEnded, nullptr, 0, kPostQueue_Auto);
}

void BaseVelkarSense::ActivateHaloPostFX() {
    // The halo post effect on the upper screen's rendering camera: the block's two values,
    // priority 3, blended in over 0.5 s.
    const camparams::Reader r(GetParamData());
    const GameObjHandle lens = gpAPICamera != nullptr ? gpAPICamera->GetRenderCam(0) : kInvalidGameObjHandle;
    PostFx_Halo halo;
    halo.fOpacity = r.F32(kParam_HaloOpacity, 1.0f);
    halo.fBlurStrength = r.F32(kParam_HaloBlur, 1.0f);
    halo.ucUnused = 1;
    if (lens != kInvalidGameObjHandle) PostFXManager::SetupHalo(lens, halo, kHaloPriority, kHaloBlend);
    // Takes back the handle that an earlier StopVelkarSense may have left, since this object is
    // starting a sense again.
    if (smhNotifiedObj == mhSelf) smhNotifiedObj = kInvalidGameObjHandle;
}

void BaseVelkarSense::StartVelkarSense() {
    mbSenseOn = true;
    HUDManager::ShowHUDElement(kSenseHudElement, true);
    ActivateHaloPostFX();
    VK_LOG("heroobj", "F%u %s %s sense on radius %.2f", fxlogic::Frame(), ClassName(), fxlogic::NameOf(mhSelf).sz,
           double(mWave.fMaxRadius));
    if (smhNotifiedObj == mhSelf) smhNotifiedObj = kInvalidGameObjHandle;
}

// The flag makes a second stop harmless: the end message and a deactivation can both arrive for
// one sense, and the HUD element, log line and notified handle are then handled once. The argument
// is unused.
void BaseVelkarSense::StopVelkarSense(bool) {
    if (!mbSenseOn) return;
    mbSenseOn = false;
    HUDManager::ShowHUDElement(kSenseHudElement, false);
    VK_LOG("heroobj", "F%u %s %s sense off radius %.2f", fxlogic::Frame(), ClassName(), fxlogic::NameOf(mhSelf).sz,
           double(mWave.fRadius));
    // The halos are not switched off here. That is done by DisableHalos, when
    // kMsg_PostFXBlendsDone arrives.
    smhNotifiedObj = mhSelf;
}

void BaseVelkarSense::Clear() {
    UnregisterAllObjects();
    if (smhNotifiedObj == mhSelf) smhNotifiedObj = kInvalidGameObjHandle;
}

// ---------------------------------------------------------------------------------------------
// The wave and the halos

void BaseVelkarSense::BuildCurrentObjList() {
    // Runs once per activation. The list keeps object handles and not table indices, because
    // entries can be removed from the table while the sense runs and the indices would then point
    // elsewhere.
    muiCurrentCount = 0;
    // 1. A watched zone holding the reference position lists all its objects.
    const BUVector3 reference(mafReference[0], mafReference[1], mafReference[2]);
    for (uint32_t z = 0; z < mTable.ZoneCount() && gpAPIZone != nullptr; ++z) {
        const velkarsense::ZoneToWatch& w = mTable.Zone(z);
        if (!gpAPIZone->IsPointInZone(w.hZone, nullptr, reference)) continue;
        for (uint32_t k = 0; k < w.uiCount; ++k) {
            // Zones store positions in the object table; one past the table's current end is
            // skipped.
            if (w.aucObjects[k] < mTable.Count()) {
                mTable.At(w.aucObjects[k]).ucFlags = uint8_t(mTable.At(w.aucObjects[k]).ucFlags | velkarsense::kFlag_InList);
            }
        }
    }
    const float range2 = mfRange * mfRange;  // the whole range: objects beyond the wave appear once it stops
    for (uint32_t i = 0; i < mTable.Count();) {
        velkarsense::AffectedObj& o = mTable.At(i);
        if (gpAPIGameObj != nullptr && gpAPIGameObj->IsKilled(o.hObject, nullptr)) {
            // The index stays put after a removal, because another entry now sits at this
            // position; stepping on would skip it.
            mTable.RemoveAt(i);  // a killed object leaves the list
            continue;
        }
        BUVector3 p(0.0f, 0.0f, 0.0f);
        if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(o.hObject, nullptr, nullptr, nullptr, nullptr, &p);
        const float dx = p.x - mafReference[0], dy = p.y - mafReference[1], dz = p.z - mafReference[2];
        const float d2 = dx * dx + dy * dy + dz * dz;
        bool listed = d2 <= range2;
        // An object's own range can only shrink the reach. With a sense range of 20, an own range
        // of 5 drops an object at distance 10 (100 > 25), but an own range of 50 does not bring in
        // one at 30. Zero or less is ignored.
        if (listed && (o.ucFlags & velkarsense::kFlag_UseOwnRange) != 0 && o.fOwnRange > 0.0f && d2 > o.fOwnRange * o.fOwnRange) {
            listed = false;
        }
        // Lying in a watched zone that holds the reference point overrides both distance tests.
        listed = listed || (o.ucFlags & velkarsense::kFlag_InList) != 0;
        if (listed) mauiCurrent[muiCurrentCount++] = o.hObject;
        // The mark belongs to this activation alone; left set, it would list the object next time
        // even with the hero outside the zone.
        o.ucFlags = uint8_t(o.ucFlags & ~velkarsense::kFlag_InList);
        // A timer of 0 means the halo has not started yet; UpdateAffectOnObjects relies on that.
        o.fTimer = 0.0f;
        ++i;
    }
}

// One step of the wave: grow the visible object, grow the radius, then advance the halo of each
// listed object that the wave has reached.
void BaseVelkarSense::UpdateAffectOnObjects(float dt) {
    mfEffectScale += dt * mfEffectScaleSpeed;
    if (mhWaveObject != kInvalidGameObjHandle && gpAPIGameObj != nullptr && mfEffectScale > 0.0f && std::isfinite(mfEffectScale)) {
        gpAPIGameObj->Scale(mhWaveObject, nullptr, BUVector3(mfEffectScale, mfEffectScale, mfEffectScale));
    }
    const bool grew = mWave.Grow(dt);
    for (uint32_t c = 0; c < muiCurrentCount; ++c) {
        const int32_t index = mTable.Find(mauiCurrent[c]);
        // The object may have been unregistered since the list was built, so it is looked up again
        // each step.
        if (index < 0) continue;
        const velkarsense::AffectedObj& o = mTable.At(uint32_t(index));
        if (gpAPIGameObj != nullptr && gpAPIGameObj->IsKilled(o.hObject, nullptr)) continue;
        BUVector3 p(0.0f, 0.0f, 0.0f);
        if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(o.hObject, nullptr, nullptr, nullptr, nullptr, &p);
        const float dx = p.x - mafReference[0], dy = p.y - mafReference[1], dz = p.z - mafReference[2];
        const bool inside = dx * dx + dy * dy + dz * dz <= mWave.fRadius * mWave.fRadius;
        // Once a halo has started it runs to its end, even if the object moves out of the radius.
        // When the wave no longer grows, every listed object still registered and alive advances,
        // which is how zone objects beyond the range get their halo.
        if (!grew || inside || o.fTimer > 0.0f) UpdateObjAlphaHaloParams(uint32_t(index), dt);
    }
}

// Moves one halo along its fade in, hold and fade out. The state before the step is worked out
// again from the old timer, so nothing extra has to be stored to notice a change.
void BaseVelkarSense::UpdateObjAlphaHaloParams(uint32_t index, float dt) {
    velkarsense::AffectedObj& o = mTable.At(index);
    const bool wasOn = o.fTimer > 0.0f && velkarsense::HaloAlpha(o.fTimer, mfFade, HoldOf(o.uiColourIndex)) > 0.0f;
    o.fTimer += dt;
    const float a = velkarsense::HaloAlpha(o.fTimer, mfFade, HoldOf(o.uiColourIndex));
    // The second test keeps the halo on during the fade in, where the alpha can still be 0. With a
    // fade of 0.5 s and a hold of 1 s, the fade out begins at 1.5 s, and from there the alpha
    // alone decides.
    const bool on = a > 0.0f || (o.fTimer <= mfFade && mfFade > 0.0f);
    float colour[3] = {1.0f, 1.0f, 1.0f};
    // Colours outside the table are shown in white.
    if (o.uiColourIndex >= velkarsense::kFirstTableColour && o.uiColourIndex - velkarsense::kFirstTableColour < muiColourCount) {
        std::memcpy(colour, maColours[o.uiColourIndex - velkarsense::kFirstTableColour].afRGB, sizeof colour);
    }
    SetHaloParams(o.hObject, on, o.fAlphaScale * a, colour, (o.ucFlags & velkarsense::kFlag_SeeThrough) != 0);
    // Logs when the halo switches, not at every step of the fade.
    if (on != wasOn || (on && o.fTimer == dt)) {
        VK_LOG("heroobj", "F%u %s %s halo %s %s alpha %.2f", fxlogic::Frame(), ClassName(), fxlogic::NameOf(mhSelf).sz,
               fxlogic::NameOf(o.hObject).sz, on ? "on" : "off", double(o.fAlphaScale * a));
    }
}

// Changes a few fields of the object's halo and keeps the rest as read. A null colour leaves the
// present colour, which lets callers switch a halo off without knowing it. With prepare set, only
// the halo parameters are touched and the object's activation is left alone.
void BaseVelkarSense::SetHaloParams(uint32_t object, bool on, float alpha, const float* colour, bool seeThrough, bool prepare) {
    if (gpAPI3dObj == nullptr || object == velkarsense::kNone) return;
    HaloParams p;
    gpAPI3dObj->HaloParamsGet(object, nullptr, p);
    p.aucFlags[1] = on ? 1 : 0;
    p.aucFlags[2] = 0;
    p.aucFlags[0] = seeThrough ? 1 : 0;
    if (colour != nullptr) std::memcpy(p.afColour, colour, sizeof p.afColour);
    p.fValue = std::isfinite(alpha) ? alpha : 0.0f;
    gpAPI3dObj->HaloParamsSet(object, nullptr, p);
    // An object shown with its halo: activated as its halo comes on, deactivated as it goes.
    const int32_t index = mTable.Find(object);
    // Needs the object's entry in the table for its flags, so code that unregisters an object must
    // call this before removing the entry.
    if (prepare || index < 0 || (mTable.At(uint32_t(index)).ucFlags & velkarsense::kFlag_ActivateWithHalo) == 0 || gpAPIGameObj == nullptr ||
        gpAPILogic == nullptr) {
        return;
    }
    const bool active = gpAPIGameObj->IsActive(object, nullptr);
    // This method runs at each step of a halo; acting only on a difference sends the messages once
    // per switch.
    if (on == active) return;
    gpAPIGameObj->Activate(object, nullptr, on ? 1u : 0u);
    // kMsg_SenseRevealOn and kMsg_SenseRevealOff, also named kMsg_VelkarSenseRevealed and
    // kMsg_VelkarSenseHidden.
    gpAPILogic->SendMessage(object, nullptr, on ? kMsg_SenseRevealOn : kMsg_SenseRevealOff, nullptr);
    gpAPILogic->SendMessage(object, nullptr, on ? kMsg_Activate : kMsg_Deactivate, nullptr);
}

GameObjHandle BaseVelkarSense::ResolveSpawned(GameObjHandle object) const {
    // A spawner stands for the object it spawned (-1: none).
    if (object == kInvalidGameObjHandle || gpAPIGameObj == nullptr || gpAPILogic == nullptr ||
        gpAPIGameObj->GetGroupId(object, nullptr) != kSpawnerGroup) {
        return object;
    }
    // Stays invalid if the spawner fills nothing in, and registration then refuses the object.
    GameObjHandle spawned = kInvalidGameObjHandle;
    gpAPILogic->SendMessage(object, nullptr, kMsg_GetRedirectObject, &spawned);  // also named kMsg_SpawnerGetSpawned
    return spawned;
}

// Switches halos off but keeps the registrations, so the objects are there for the next sense.
// Objects that are shown with their halo are deactivated by this too.
void BaseVelkarSense::DisableHalos() {
    for (uint32_t i = 0; i < mTable.Count(); ++i) {
        const GameObjHandle o = mTable.At(i).hObject;
        if (gpAPIGameObj != nullptr && !gpAPIGameObj->IsKilled(o, nullptr)) SetHaloParams(o, false, 0.0f, nullptr, false);
    }
}

// ---------------------------------------------------------------------------------------------
// Registration

void BaseVelkarSense::RegisterVelkarSenseObject(const void* data, uint32_t size) {
    // The record is copied into a local one, so its full size must have arrived; a longer message
    // is accepted and the rest ignored.
    if (data == nullptr || size < sizeof(RegisterVelkarSenseData)) {
        VK_LOG("heroobj", "F%u %s %s register - refused short", fxlogic::Frame(), ClassName(), fxlogic::NameOf(mhSelf).sz);
        return;
    }
    RegisterVelkarSenseData rec;
    std::memcpy(&rec, data, sizeof rec);
    velkarsense::Registration r;
    r.hObject = rec.hObject;
    std::memcpy(r.afColour, rec.afColour, sizeof r.afColour);
    r.fOwnRange = rec.fOwnRange;
    r.ucSeeThrough = rec.ucSeeThrough;
    r.ucUseOwnRange = rec.ucUseOwnRange;
    r.ucObjective = rec.ucHUDObjective;
    r.ucActivateWithHalo = rec.ucActivateWithHalo;
    r.ucObjectiveFlag = rec.ucHUDObjectiveFlag;
    r.uiColourIndex = rec.uiType;
    // Must come before the tests below, so that it is the spawned object, and not its spawner,
    // that is checked, named in the log and stored.
    r.hObject = ResolveSpawned(r.hObject);
    const auto name = fxlogic::NameOf(r.hObject);
    if (r.hObject == kInvalidGameObjHandle || gpAPIGameObj == nullptr || gpAPIGameObj->IsKilled(r.hObject, nullptr)) {
        VK_LOG("heroobj", "F%u %s %s register %s refused no object", fxlogic::Frame(), ClassName(), fxlogic::NameOf(mhSelf).sz,
               name.sz);
        return;
    }
    uint32_t index = 0;
    bool clamped = false;
    // The colour index is judged against the number of colours that Init read from the table.
    switch (mTable.Register(r, muiColourCount, &index, &clamped)) {
        case velkarsense::kRegistered: {
            if (clamped) {
                VK_LOG("heroobj", "F%u %s %s register %s colour %u beyond the table: 0", fxlogic::Frame(), ClassName(),
                       fxlogic::NameOf(mhSelf).sz, name.sz, r.uiColourIndex);
            }
            BUVector3 p(0.0f, 0.0f, 0.0f);
            if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(r.hObject, nullptr, nullptr, nullptr, nullptr, &p);
            const velkarsense::AffectedObj& o = mTable.At(index);
            if (o.uiColourIndex >= velkarsense::kFirstTableColour) {
                // Copied into the entry, where UpdateObjAlphaHaloParams multiplies it with the
                // fade: a scale of 0.5 gives a halo that peaks at half strength.
                mTable.At(index).fAlphaScale = maColours[o.uiColourIndex - velkarsense::kFirstTableColour].fAlphaScale;
            }
            // The last argument matters for an object shown with its halo: without it, this "off"
            // would deactivate the object and send it the hide messages just for registering.
            SetHaloParams(r.hObject, false, 0.0f, nullptr, (o.ucFlags & velkarsense::kFlag_SeeThrough) != 0, true);
            // Its mark on the HUD: an icon for colour index 6, else an arrow at the screen's edge.
            if ((o.ucFlags & velkarsense::kFlag_Objective) != 0) {
                HUDVelkarSense::RegisterObjective(r.hObject, r.uiColourIndex == 6 ? kObjective_Icon : kObjective_Edge, 255,
                                                  BXVector3(0.0f, 0.0f, 0.0f), r.ucObjectiveFlag != 0);
            }
            VK_LOG("heroobj", "F%u %s %s register %s at %.2f %.2f %.2f colour %u", fxlogic::Frame(), ClassName(),
                   fxlogic::NameOf(mhSelf).sz, name.sz, double(p.x), double(p.y), double(p.z), o.uiColourIndex);
            break;
        }
        case velkarsense::kAlreadyRegistered:
            // A repeated registration adds no second HUD mark and logs nothing.
            break;
        case velkarsense::kRefusedFull:
            VK_LOG("heroobj", "F%u %s %s register %s refused full", fxlogic::Frame(), ClassName(), fxlogic::NameOf(mhSelf).sz, name.sz);
            break;
        case velkarsense::kRefusedColour:
            VK_LOG("heroobj", "F%u %s %s register %s refused colour %u", fxlogic::Frame(), ClassName(), fxlogic::NameOf(mhSelf).sz,
                   name.sz, r.uiColourIndex);
            break;
    }
}

// Reads zone CRCs from the tail of an action record until the "none" value, the record's end or
// kMaxZones found zones. From byte 48 of a 60-byte record it reads up to three. A zone that cannot
// be found is passed over and takes no slot.
uint32_t BaseVelkarSense::ZonesFromRecord(const uint8_t* record, uint32_t size, uint32_t at, uint32_t* zones) const {
    uint32_t count = 0;
    for (; at + 4 <= size && count < velkarsense::kMaxZones; at += 4) {
        uint32_t crc = 0;
        std::memcpy(&crc, record + at, 4);
        if (crc == velkarsense::kNone) break;
        const GameObjHandle zone = gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(kSenseZoneType, crc) : kInvalidGameObjHandle;
        if (zone != kInvalidGameObjHandle) zones[count++] = zone;
    }
    return count;
}

// Turns a level action's record into a RegisterVelkarSenseData and takes the same path as a direct
// registration, then adds the object to the zones named after the fixed part.
void BaseVelkarSense::RegisterFromAction(const uint8_t* record, uint32_t size) {
    uint32_t crc = velkarsense::kNone;
    // Read before the length test so that the refusal below can still name the object; that needs
    // just the first 16 bytes.
    if (size >= 16) std::memcpy(&crc, record + 12, 4);
    const GameObjHandle object =
        crc != velkarsense::kNone && gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(kSenseAnyType, crc) : kInvalidGameObjHandle;
    if (size < kRegisterActionSize) {
        VK_LOG("heroobj", "F%u %s %s register %s refused short", fxlogic::Frame(), ClassName(), fxlogic::NameOf(mhSelf).sz,
               fxlogic::NameOf(object).sz);
        return;
    }
    RegisterVelkarSenseData rec;
    rec.hObject = object;
    std::memcpy(rec.afColour, record + 16, sizeof rec.afColour);
    std::memcpy(&rec.fOwnRange, record + 32, 4);
    rec.ucSeeThrough = record[36];
    rec.ucUseOwnRange = record[37];
    rec.ucHUDObjective = record[38];
    rec.ucActivateWithHalo = record[39];
    rec.ucHUDObjectiveFlag = record[40];
    std::memcpy(&rec.uiType, record + 44, 4);
    RegisterVelkarSenseObject(&rec, sizeof rec);
    // Looks the object up instead of relying on the registration having been new: for one already
    // in the table, a further action can still add zones. The spawner is resolved again because
    // the table holds the spawned object.
    const int32_t index = mTable.Find(ResolveSpawned(object));
    if (index < 0) return;
    uint32_t zones[velkarsense::kMaxZones];
    const uint32_t count = ZonesFromRecord(record, size, kRegisterActionSize, zones);
    for (uint32_t z = 0; z < count; ++z) {
        if (mTable.AddToZone(zones[z], uint32_t(index)) == velkarsense::kZoneFull) break;
    }
}

// Undoes an action's registration, wholly or for the zones it names. With no zones named, or none
// holding the object afterwards, it goes on to the full unregistration.
void BaseVelkarSense::UnregisterFromAction(const uint8_t* record, uint32_t size) {
    if (size < kUnregisterActionSize) {
        VK_LOG("heroobj", "F%u %s %s unregister - refused short", fxlogic::Frame(), ClassName(), fxlogic::NameOf(mhSelf).sz);
        return;
    }
    uint32_t crc = velkarsense::kNone;
    std::memcpy(&crc, record + 12, 4);
    const GameObjHandle object =
        crc != velkarsense::kNone && gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(kSenseAnyType, crc) : kInvalidGameObjHandle;
    const int32_t index = mTable.Find(ResolveSpawned(object));
    if (index < 0) return;
    uint32_t zones[velkarsense::kMaxZones];
    const uint32_t count = ZonesFromRecord(record, size, kUnregisterActionSize, zones);
    // Named zones: the object leaves those only, and stays registered while any zone holds it.
    if (count > 0 && mTable.RemoveFromZones(uint32_t(index), zones, count)) return;
    UnregisterVelkarSenseObject(object);
}

// Turns the two sense actions into messages to itself, so that an action and a message sent by
// another object run through the same code. Other actions go to the base class.
int32_t BaseVelkarSense::HandleAction(DoActionData* data) {
    const uint32_t action = fxlogic::ActionOf(data);
    if (action != kAction_RegisterVelkarSenseObject && action != kAction_UnregisterVelkarSenseObject) {
        return BaseLogic::HandleAction(data);
    }
    const uint32_t message =
        action == kAction_RegisterVelkarSenseObject ? kMsg_RegisterVelkarSenseFromAction : kMsg_UnregisterVelkarSenseObject;
    if (gpAPILogic != nullptr) gpAPILogic->SendMessage(kGameObjHandle_Self, nullptr, message, data);
    return 1;
}

void BaseVelkarSense::ActionArguments(uint32_t message, const void* data) {
    DoActionData action;
    // The message carries a small structure that points to the action's record; without a record
    // there is nothing to do.
    std::memcpy(&action, data, sizeof action);
    if (action.pAction == nullptr) return;
    // The record's first word is its size (the level data writes sized records).
    const uint8_t* record = static_cast<const uint8_t*>(action.pAction);
    uint32_t size = 0;
    std::memcpy(&size, record, 4);
    const uint32_t longest = kRegisterActionSize + 4 * velkarsense::kMaxZones;
    // Caps the size the record claims at the longest form the readers use: the fixed part and
    // kMaxZones zone CRCs of four bytes each.
    if (size > longest) size = longest;
    if (message == kMsg_RegisterVelkarSenseFromAction) {
        RegisterFromAction(record, size);
    } else {
        UnregisterFromAction(record, size);
    }
}

// Outside a sense the object goes at once; during one it is flagged, fades out and is removed when
// the sense ends.
void BaseVelkarSense::UnregisterVelkarSenseObject(GameObjHandle object) {
    object = ResolveSpawned(object);
    const int32_t index = mTable.Find(object);
    if (index < 0) return;
    // A true answer keeps the object in the table, with its halo and HUD mark untouched.
    if (mTable.RemoveFromZones(uint32_t(index), nullptr, 0)) return;
    velkarsense::AffectedObj& o = mTable.At(uint32_t(index));
    // The pending state is tested as well, because a sense that was just asked for becomes active
    // before the next chance to remove the object.
    if (GetCurrentState(0) == kState_Active || GetNextState() == kState_Active) {
        // Fades out: flagged, its timer at the start of the fade.
        o.ucFlags = uint8_t(o.ucFlags | velkarsense::kFlag_Delete);
        // With a hold of 1 s and a fade of 0.5 s the timer jumps to 1.5 s, so the halo goes
        // straight into its fade out. The entry has to stay until then, as the fade reads its
        // colour and timer from it.
        o.fTimer = HoldOf(o.uiColourIndex) + mfFade;
        return;
    }
    // Halo and HUD mark come first: both still need the entry, and the reference to it must not be
    // used after the removal.
    SetHaloParams(o.hObject, false, 0.0f, nullptr, false);
    if ((o.ucFlags & velkarsense::kFlag_Objective) != 0) HUDVelkarSense::UnregisterObjective(o.hObject);
    mTable.RemoveAt(uint32_t(index));
}

// Finishes the removals put off by UnregisterVelkarSenseObject. The callback captures nothing and
// gets this object through the context pointer.
void BaseVelkarSense::RemoveFlaggedForDeletionObjects() {
    mTable.RemoveFlagged(
        [](uint32_t object, void* context) {
            BaseVelkarSense* self = static_cast<BaseVelkarSense*>(context);
            self->SetHaloParams(object, false, 0.0f, nullptr, false);
            const int32_t index = self->mTable.Find(object);
            if (index >= 0 && (self->mTable.At(uint32_t(index)).ucFlags & velkarsense::kFlag_Objective) != 0) {
                HUDVelkarSense::UnregisterObjective(object);
            }
        },
        this);
}

// Empties the table in one go after the loop, so indices stay valid while it runs. A killed object
// still loses its HUD mark, but its halo is not touched.
void BaseVelkarSense::UnregisterAllObjects() {
    for (uint32_t i = 0; i < mTable.Count(); ++i) {
        if ((mTable.At(i).ucFlags & velkarsense::kFlag_Objective) != 0) HUDVelkarSense::UnregisterObjective(mTable.At(i).hObject);
        if (gpAPIGameObj != nullptr && !gpAPIGameObj->IsKilled(mTable.At(i).hObject, nullptr)) {
            SetHaloParams(mTable.At(i).hObject, false, 0.0f, nullptr, false);
        }
    }
    mTable.Clear();
    // The current list names objects that are no longer registered; emptying it leaves a running
    // sense nothing to update.
    muiCurrentCount = 0;
}

// Cases that break also pass the message on to the base class, while those that return 1 end here.
// Without the logic interface the size is 0, so messages that need data are not acted on.
int32_t BaseVelkarSense::HandleMessage(uint32_t message, void* data) {
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : 0;
    switch (message) {
        case kMsg_RegisterVelkarSenseObject:
            RegisterVelkarSenseObject(data, size);
            break;
        case kMsg_UnregisterVelkarSenseHandle:
            if (data != nullptr && size >= 4) {
                GameObjHandle object = kInvalidGameObjHandle;
                std::memcpy(&object, data, 4);
                UnregisterVelkarSenseObject(object);
            }
            break;
        case kMsg_RegisterVelkarSenseFromAction:
        case kMsg_UnregisterVelkarSenseObject:
            if (data != nullptr && size >= sizeof(DoActionData)) ActionArguments(message, data);
            return 1;
        case kMsg_RequestVelkarSense:
            // Just a note for UpdateIdle, which starts the sense on its next run.
            mbRequest = true;
            break;
        case kMsg_SpawnVelkarSenseFX:
            SpawnVelkarSenseFX();
            break;
        case kMsg_PostFXBlendsDone:  // kMsg_DisableVelkarSenseHalos
            DisableHalos();
            break;
        case kMsg_VelkarSenseEnded:
            // Closes the sense that ExitActive ended. Flagged objects go only now, so that they
            // could fade out with the others.
            RemoveFlaggedForDeletionObjects();
            muiCurrentCount = 0;
            StopVelkarSense(false);
            return 1;
        case kMsg_RespawnReset:  // kMsg_ObjectReset
            // A reset drops the registrations too, so objects must register again afterwards. The
            // request flag is cleared as well, or a request from before the reset would start a
            // sense right after it.
            Clear();
            SetNextState(kState_Idle);
            mbRequest = false;
            break;
        case kMsg_Deactivate:
            // Stops at once and does not wait for the end message; should that still arrive,
            // StopVelkarSense finds the sense already off and returns.
            StopVelkarSense(true);
            SetNextState(0xFFFF);
            break;
        case kMsg_Activate:
            // Only an object put to rest by kMsg_Deactivate goes back to Idle; an activation
            // during a sense must not cut it short.
            if (GetCurrentState(0) == 0xFFFF) SetNextState(kState_Idle);
            break;
        default:
            break;
    }
    return BaseLogic::HandleMessage(message, data);
}

GL_LOGIC_FACTORY(VelkarSense3150)
GL_LOGIC_FACTORY(VelkarSenseOstral)
