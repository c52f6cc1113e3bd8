// The zone spawner: short effects started at random points around it.
#include "GameAssets/GameLogic/Common/FX/FXSimpleInZoneSpawner.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Engine/GameLogic/GLAPIBSpline.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameObj/GameObjectTypes.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

// Starts effects at random points around the object, one each time a random countdown runs out.
// Entering Active reads the emitter list and posts the object a step message; UpdateActive posts
// another at each expiry, and HandleMessage turns each step into a SpawnEmitter call. SpawnEmitter
// picks a point and an emitter and keeps the new handle in the mahLive ring, so that older effects
// can be retired. An optional activation object moves the logic between Active and Waiting by
// distance. The emitter lists exist only while Active: InitArgs must fill them before a step is
// handled, and ExitActive frees them.
constexpr uint32_t kSpawnerMsgKillCopy = 0xC48EE08Eu;
// Below this length a random direction is not normalised, which keeps the division in
// GetNewEmitSpawnPos away from zero.
constexpr float kSpawnerTinyLength = 1e-6f;

// Gives the world origin when the handle is invalid or the object API is missing, so callers
// always get a defined point.
BXVector3 SpawnerPosOf(GameObjHandle h) {
    BUVector3 p(0.0f, 0.0f, 0.0f);
    if (h != kInvalidGameObjHandle && gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(h, nullptr, nullptr, nullptr, nullptr, &p);
    return p;
}

// Replaces NaN and infinity by 0, so a bad block value collapses an extent, an offset or the
// activation distance instead of spreading into positions.
float SpawnerFinite(float f) { return std::isfinite(f) ? f : 0.0f; }

}  // namespace

FXSimpleInZoneSpawner::FXSimpleInZoneSpawner(void* paramData)
    : BaseLogic(2, paramData),
      mpBlock(paramData),
      mhActivation(kInvalidGameObjHandle),
      mfActivationDistance(0.0f),
      mahLive{},
      muiNext(0),
      mhSpline(kInvalidGameObjHandle),
      muiSpawnCount(0),
      mfCountdown(0.0f),
      mbActiveAtInit(false) {
    // Only these two states get functions. The value 0xFFFF, used further down to stop the
    // spawner, has none set here.
    SetStateFn(kState_Active, UpdateFn(&FXSimpleInZoneSpawner::UpdateActive), StateFn(&FXSimpleInZoneSpawner::EnterActive),
               StateFn(&FXSimpleInZoneSpawner::ExitActive));
    SetStateFn(kState_Waiting, UpdateFn(&FXSimpleInZoneSpawner::UpdateWaiting), nullptr, nullptr);
    for (GameObjHandle& h : mahLive) h = kInvalidGameObjHandle;
    const camparams::Reader block(mpBlock);
    const uint32_t activation = block.U32(kOffActivation, fxlogic::kNone);
    // Without an activation name the handle stays invalid, and TooFar then lets the spawner run at
    // any distance.
    if (activation != fxlogic::kNone && gpAPIGameObj != nullptr) mhActivation = gpAPIGameObj->FindGameObjFromCRC(fxlogic::kAnyType, activation);
    mfActivationDistance = SpawnerFinite(block.F32(kOffActivationDistance, 0.0f));
}

FXSimpleInZoneSpawner::~FXSimpleInZoneSpawner() {
    DeactivateLive();
    FreeArgs();
}

void FXSimpleInZoneSpawner::Log(const char* what) const {
    VK_LOG("fx", "F%u spawner %s %s", fxlogic::Frame(), fxlogic::NameOf(kGameObjHandle_Self).sz, what);
}

// Uses a strict greater-than while UpdateWaiting uses a strict less-than. With a distance of 10,
// an object exactly 10 away changes nothing: an active spawner stays active and a waiting one
// keeps waiting.
bool FXSimpleInZoneSpawner::TooFar() const {
    if (mhActivation == kInvalidGameObjHandle) return false;
    return (SpawnerPosOf(mhActivation) - SpawnerPosOf(kGameObjHandle_Self)).Length() > mfActivationDistance;
}

// Draws a new delay between the block's minimum and maximum on every call, so successive spawns
// are unevenly spaced.
float FXSimpleInZoneSpawner::Countdown() const {
    const camparams::Reader block(mpBlock);
    return MathUtil::RandNbrf(fxlogic::Seconds(block, kOffIntervalMin), fxlogic::Seconds(block, kOffIntervalMax));
}

// Chooses the first state and remembers whether the object began active, which the respawn message
// later restores. An object that begins inactive goes to Waiting, and without an activation object
// it stays there until an action or message starts it.
void FXSimpleInZoneSpawner::Init() {
    BaseLogic::Init();
    muiNext = 0;
    muiSpawnCount = 0;
    for (GameObjHandle& h : mahLive) h = kInvalidGameObjHandle;
    if (gpAPIGameObj == nullptr) return;
    if (gpAPIGameObj->IsActive(kGameObjHandle_Self, nullptr)) {
        mbActiveAtInit = true;
        SetNextState(TooFar() ? kState_Waiting : kState_Active);
    } else {
        mbActiveAtInit = false;
        SetNextState(kState_Waiting);
    }
    gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, 0x2000u);
    if (camparams::Reader(mpBlock).U32(kOffGroupKind, 0) == 2) gpAPIGameObj->SetGroupId(kGameObjHandle_Self, nullptr, 40);
}

void FXSimpleInZoneSpawner::FreeArgs() {
    mEmitters.clear();
    mEmitters.shrink_to_fit();
    mWeights.clear();
    mWeights.shrink_to_fit();
}

// Looks the spline and emitters up again on every entry to Active. The old lists are freed first,
// since otherwise a second entry would append the same emitters twice.
void FXSimpleInZoneSpawner::InitArgs() {
    const camparams::Reader block(mpBlock);
    mhSpline = gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(kGOType_Spline, block.U32(kOffSpline, fxlogic::kNone))
                                       : kInvalidGameObjHandle;
    FreeArgs();
    uint32_t count = 0;
    block.ArrayElement(kOffEmitters, 0, kEntryBytes, &count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = block.ArrayElement(kOffEmitters, i, kEntryBytes, nullptr);
        if (at == 0) break;  // the list ends where the block ends
        const GameObjHandle emitter =
            gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(kGOType_Emitter, block.U32(at + 12, fxlogic::kNone))
                                    : kInvalidGameObjHandle;
        const float weight = block.F32(at + 16, 0.0f);
        mEmitters.push_back(emitter);
        // Both lists grow together because SpawnEmitter uses one index for the two. An emitter
        // that was not found, or whose weight is negative or not finite, keeps its place with
        // weight 0 and so takes no share of the roll.
        mWeights.push_back(emitter != kInvalidGameObjHandle && std::isfinite(weight) && weight > 0.0f ? weight : 0.0f);
    }
}

// The first effect does not wait for the countdown: a step is posted at once, after InitArgs has
// filled the lists it will read.
void FXSimpleInZoneSpawner::EnterActive(uint32_t) {
    mfCountdown = Countdown();
    InitArgs();
    if (gpAPILogic != nullptr) gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_BoneToBoneStep, nullptr, 0, kPostQueue_Auto);
}

void FXSimpleInZoneSpawner::UpdateActive(float dt) {
    mfCountdown -= dt;
    if (mfCountdown > 0.0f) return;
    // Counts expiries, not effects. With a limit of 3, the step from EnterActive is not counted,
    // expiries 1 to 3 may each post one, and the fourth switches the object off. An expiry that
    // finds the activation object too far away is counted as well.
    ++muiSpawnCount;
    const uint32_t limit = camparams::Reader(mpBlock).U32(kOffLimit, 0);
    if (limit != 0 && muiSpawnCount > limit) {
        Log("off");
        if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
        SetNextState(0xFFFF);
        return;
    }
    // Distance is tested only when the countdown runs out, so a spawner left behind goes on until
    // its next expiry. The countdown needs no new value here because EnterActive draws one on
    // return.
    if (TooFar()) {
        SetNextState(kState_Waiting);
        return;
    }
    mfCountdown = Countdown();
    if (gpAPILogic != nullptr) gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_BoneToBoneStep, nullptr, 0, kPostQueue_Auto);
}

void FXSimpleInZoneSpawner::UpdateWaiting(float) {
    // With nothing to measure against, Waiting ends only through a start action, an activating
    // message or a respawn.
    if (mhActivation == kInvalidGameObjHandle) return;
    if ((SpawnerPosOf(mhActivation) - SpawnerPosOf(kGameObjHandle_Self)).Length() < mfActivationDistance) SetNextState(kState_Active);
}

// Asks each effect still alive to deactivate and empties the whole ring, so no stale handle is
// messaged later.
void FXSimpleInZoneSpawner::DeactivateLive() {
    for (GameObjHandle& h : mahLive) {
        if (h != kInvalidGameObjHandle && gpAPIGameObj != nullptr && !gpAPIGameObj->IsKilled(h, nullptr) && gpAPILogic != nullptr) {
            gpAPILogic->PostMessage(h, nullptr, kMsg_Deactivate, nullptr, 0, kPostQueue_Auto);
        }
        h = kInvalidGameObjHandle;
    }
}

void FXSimpleInZoneSpawner::ExitActive(uint32_t) {
    DeactivateLive();
    FreeArgs();
}

// Tests the shapes in the order box, sphere, spline, and the first one enabled wins; with none
// enabled the centre itself is returned. The box follows the object's own axes, while the sphere
// offsets are added along the world axes.
BXVector3 FXSimpleInZoneSpawner::GetNewEmitSpawnPos(const BXVector3& side, const BXVector3& up, const BXVector3& at,
                                                    const BXVector3& centre) const {
    const camparams::Reader block(mpBlock);
    BXVector3 p = centre;
    if (block.U32(kOffBoxShape, 0) != 0) {
        // Halved because the offset runs both ways from the centre: a width of 4 gives -2 to 2
        // along side.
        const float w = SpawnerFinite(block.F32(kOffBoxWidth, 0.0f)) * 0.5f;
        const float h = SpawnerFinite(block.F32(kOffBoxHeight, 0.0f)) * 0.5f;
        const float d = SpawnerFinite(block.F32(kOffBoxDepth, 0.0f)) * 0.5f;
        p += side * MathUtil::RandNbrf(-w, w);
        p += up * MathUtil::RandNbrf(-h, h);
        p += at * MathUtil::RandNbrf(-d, d);
    } else if (block.U32(kOffSphereShape, 0) != 0) {
        BXVector3 dir(MathUtil::RandNbrf(-1.0f, 1.0f), MathUtil::RandNbrf(-1.0f, 1.0f), MathUtil::RandNbrf(-1.0f, 1.0f));
        const float length = dir.Length();
        if (length <= kSpawnerTinyLength) {
            dir = BXVector3(0.0f, 0.0f, 1.0f);
        } else {
            dir *= 1.0f / length;
        }
        // The radius is drawn evenly, not by volume, so points gather towards the centre. The flat
        // option leaves out the height part without lengthening the rest, so a steep direction
        // lands closer to the centre.
        const float r = MathUtil::RandNbrf(0.0f, SpawnerFinite(block.F32(kOffSphereRadius, 0.0f)));
        p.x += dir.x * r;
        p.z += dir.z * r;
        if (block.U32(kOffSphereFlat, 0) == 0) p.y += dir.y * r;
    } else if (block.U32(kOffSplineShape, 0) != 0 && gpAPIBSpline != nullptr) {
        BUVector3 q(p.x, p.y, p.z);
        gpAPIBSpline->GetPos(mhSpline, nullptr, MathUtil::RandNbrf(0.0f, 1.0f), &q, nullptr, nullptr);
        p = q;
    }
    return p;
}

void FXSimpleInZoneSpawner::SpawnEmitter() {
    // A step may still be queued when the object is switched off; this check drops it.
    if (gpAPIGameObj == nullptr || !gpAPIGameObj->IsActive(kGameObjHandle_Self, nullptr)) return;
    const camparams::Reader block(mpBlock);
    BUVector3 side(1.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 1.0f), pos(0.0f, 0.0f, 0.0f);
    gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &side, &up, &at, &pos);
    BXVector3 centre = pos;
    centre += BXVector3(side) * SpawnerFinite(block.F32(kOffOffsetSide, 0.0f));
    centre += BXVector3(up) * SpawnerFinite(block.F32(kOffOffsetUp, 0.0f));
    centre += BXVector3(at) * SpawnerFinite(block.F32(kOffOffsetAt, 0.0f));
    mvLastPoint = GetNewEmitSpawnPos(side, up, at, centre);
    // Each weight is taken off the roll until it reaches zero or less. With weights 30 and 50, a
    // roll of 60 becomes 30, then -20, and picks the second; a roll of 90 becomes 60, then 10, and
    // picks nothing.
    float roll = MathUtil::RandNbrf(0.0f, 100.0f);
    GameObjHandle& slot = mahLive[muiNext];
    // The slot is emptied before the pick, so the effect it held is retired even when this roll
    // spawns nothing.
    if (slot != kInvalidGameObjHandle && !gpAPIGameObj->IsKilled(slot, nullptr) && gpAPILogic != nullptr) {
        gpAPILogic->PostMessage(slot, nullptr, kMsg_Deactivate, nullptr, 0, kPostQueue_Auto);
    }
    slot = kInvalidGameObjHandle;
    char text[48];
    std::snprintf(text, sizeof text, "spawn nothing");
    // After ExitActive freed the lists, a spawn still queued finds none and spawns nothing.
    for (size_t i = 0; i < mEmitters.size(); ++i) {
        roll -= mWeights[i];
        if (roll > 0.0f) continue;
        const BUVector3 point(mvLastPoint.x, mvLastPoint.y, mvLastPoint.z);
        slot = FXUtil::StartFxEventPosInWorld(mEmitters[i], &point, &up, &at, false, false);
        std::snprintf(text, sizeof text, "spawn %s", fxlogic::NameOf(mEmitters[i]).sz);
        break;
    }
    Log(text);
    // Advances after empty spawns too, wrapping from 15 to 0.
    muiNext = (muiNext + 1) % kRing;
}

int32_t FXSimpleInZoneSpawner::HandleAction(DoActionData* data) {
    switch (fxlogic::ActionOf(data)) {
    case kAction_ZoneSpawnerStart:
        if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
        SetNextState(kState_Active);
        return 1;
    case kAction_ZoneSpawnerStop:
        if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
        // Stopping also switches the object off, so SpawnEmitter ignores a step that is still
        // queued.
        SetNextState(0xFFFF);
        return 1;
    default:
        return BaseLogic::HandleAction(data);
    }
}

int32_t FXSimpleInZoneSpawner::HandleMessage(uint32_t message, void* data) {
    switch (message) {
    case kMsg_LevelRespawned:
        for (GameObjHandle& h : mahLive) {
            // A respawn kills the effects outright, where DeactivateLive only asks them to
            // deactivate.
            if (h != kInvalidGameObjHandle && gpAPIGameObj != nullptr && !gpAPIGameObj->IsKilled(h, nullptr)) gpAPIGameObj->Kill(h, nullptr);
            h = kInvalidGameObjHandle;
        }
        if (fxlogic::IsCopy(kGameObjHandle_Self) && gpAPIGameObj != nullptr) gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
        muiSpawnCount = 0;
        if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, mbActiveAtInit ? 1u : 0u);
        // Goes straight to Active without the distance test made in Init; the first expiry makes
        // it instead.
        SetNextState(mbActiveAtInit ? kState_Active : 0xFFFFu);
        break;
    case kMsg_Activate:
    case kMsg_FXStart:
        if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
        SetNextState(kState_Active);
        break;
    case kMsg_BoneToBoneStep:
        SpawnEmitter();
        break;
    case kSpawnerMsgKillCopy:
        if (fxlogic::IsCopy(kGameObjHandle_Self) && gpAPIGameObj != nullptr) gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
        break;
    case kMsg_Deactivate:
        // Unlike the stop action, this message kills the spawner itself, so it cannot be started
        // again.
        if (gpAPIGameObj != nullptr) gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
        break;
    default:
        break;
    }
    // Every message also reaches the base class, including those handled above.
    return BaseLogic::HandleMessage(message, data);
}

GL_LOGIC_FACTORY(FXSimpleInZoneSpawner)
