// The free-fall level objects.
#include "GameAssets/GameLogic/Base3150/Trigger/FreefallObjects.h"

#include <cmath>
#include <cstring>
#include <new>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIBSpline.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "Engine/GameObj/GODeactivableDistances.h"
#include "GameAssets/GameLogic/Base3150/Misc/FreefallRules.h"
#include "GameAssets/GameLogic/Base3150/Objects/VK3150.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/Main/Util/TriggerUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

// Starts and ends a free fall, leads a camera target along the fall's spline, and keeps a stream
// of cars moving on another. StartFreefall gathers its block into one start record for the hero
// and, when the end message comes back, either sends its actions or respawns the hero.
// FlyingCarSpawner does its setup in Init, then samples spline positions at intervals and blends
// between them, so that distant cars cost little. The classes share the helpers for the hero, the
// busy test and the random draw, and meet otherwise only through messages and parameter blocks.
constexpr uint32_t kFfNone = 0xFFFFFFFFu;
constexpr uint32_t kFfModelType = 258;
constexpr uint32_t kFfCarGroup = 21;
constexpr float kFfTiny = 0.000001f;
constexpr float kFfNear = 75.0f;

// Turns the self alias into a real handle, which can be passed to other objects and to the log.
GameObjHandle FfSelf() {
    return gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
}
// The controlled hero, -1 when none or killed.
GameObjHandle FfHero() {
    const GameObjHandle h = PlayerData::GetObjControlled();
    if (h == kInvalidGameObjHandle || gpAPIGameObj == nullptr || gpAPIGameObj->IsKilled(h, nullptr)) return kInvalidGameObjHandle;
    return h;
}
// True while at least one of the three flags has a count above zero; FallEnded then holds back its
// actions or its respawn.
bool FfBusy() {
    return GameStateManager::GetBusyFlagCount(BusyFlag_e(13)) != 0 || GameStateManager::GetBusyFlagCount(BusyFlag_e(9)) != 0 ||
           GameStateManager::GetBusyFlagCount(BusyFlag_e(17)) != 0;
}
BXVector3 FfX(const BUVector3& v) { return BXVector3(v.x, v.y, v.z); }
BUVector3 FfU(const BXVector3& v) { return BUVector3(v.x, v.y, v.z); }
// Masked to 0 to 32767, which matches the divisor used for the side offset in SpawnCar. Without
// the utility API each draw is 0, so the results are fixed but still in range.
int32_t FfDraw() { return gpAPIUtil != nullptr ? int32_t(gpAPIUtil->Rand() & 0x7FFF) : 0; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// StartFreefall

StartFreefall::StartFreefall(void* paramData) : BaseLogic(0, paramData) {}

void StartFreefall::Init() {
    BaseLogic::Init();
    if (gpAPIGameObj != nullptr) gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, 0x8000);
    mbStarted = false;
}

// Mode 3 joins the bits of modes 1 and 2: 0x04 and 0x20 give 0x24. A mode of 4 or more gives 0 and
// does not read past the table.
uint32_t StartFreefall::ModeFlags(uint32_t mode) {
    static constexpr uint32_t kFlags[4] = {0x00, 0x04, 0x20, 0x24};
    return mode < 4 ? kFlags[mode] : 0;
}

int32_t StartFreefall::HandleAction(DoActionData* data) {
    const uint32_t action = fxlogic::ActionOf(data);
    if (action == kAction_StartFreefall) {
        Begin();
        return 1;
    }
    return BaseLogic::HandleAction(data);
}

// Both messages arm the trigger again. The respawn message still goes on to BaseLogic, while the
// end of a fall is used up here.
int32_t StartFreefall::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_Respawned) {  // kMsg_ResetTrigger
        mbStarted = false;
    } else if (message == kMsg_FreefallEnded) {
        FallEnded();
        mbStarted = false;
        return 1;
    }
    return BaseLogic::HandleMessage(message, data);
}

// Runs once until a respawn or the end of the fall clears mbStarted. Object references in the
// block are name CRCs; the value with all bits set stands for none and spares the search.
void StartFreefall::Begin() {
    if (mbStarted || gpAPIGameObj == nullptr || gpAPILogic == nullptr) return;
    const camparams::Reader r(GetParamData(), "StartFreefall");
    VK3150::FreefallStartData start;
    start.hTrigger = FfSelf();
    const uint32_t splineCRC = r.U32(0x0C, kFfNone);
    start.hSpline = splineCRC != kFfNone ? gpAPIGameObj->FindGameObjFromCRC(kSplineType, splineCRC) : kInvalidGameObjHandle;
    const BXVector3 ref = r.Vec(0x30, BXVector3(0.0f, 0.0f, 1.0f));
    start.afReference[0] = ref.x, start.afReference[1] = ref.y, start.afReference[2] = ref.z;
    // Mode 2 with a zero word at 0x4C gives 0x20 | 0x40 = 0x60; a nonzero word there leaves 0x20.
    start.uiStartFlags = ModeFlags(r.U32(0x10, 0)) | (r.U32(0x4C, 0) == 0 ? 0x40u : 0u);
    const uint32_t cam = r.U32(0x18, kFfNone), intro = r.U32(0x48, kFfNone);
    start.hCamera = cam != kFfNone ? gpAPIGameObj->FindGameObjFromCRC(kCameraType, cam) : kInvalidGameObjHandle;
    start.hIntroCamera = intro != kFfNone ? gpAPIGameObj->FindGameObjFromCRC(kCameraType, intro) : kInvalidGameObjHandle;
    start.aucGridOverride[0] = r.U32(0x1C, 0) != 0 ? 1 : 0;
    start.afSpacing[0] = r.F32(0x20, 0.0f);
    start.afSpacing[1] = r.F32(0x24, 0.0f);
    start.auiCounts[0] = r.U32(0x28, 0);
    start.auiCounts[1] = r.U32(0x2C, 0);
    start.afPassThrough[0] = r.F32(0x3C, 0.0f);
    start.afPassThrough[1] = r.F32(0x40, 0.0f);
    const GameObjHandle hero = FfHero();
    // Leaves before mbStarted is set, so a later action can try again.
    if (start.hSpline == kInvalidGameObjHandle) {
        VK_LOG("heroobj", "F%u StartFreefall %s no spline", fxlogic::Frame(), fxlogic::NameOf(FfSelf()).sz);
        return;
    }
    // Set before the hero is told, so a start action raised while that message is handled cannot
    // begin a second fall.
    mbStarted = true;
    VK_LOG("heroobj", "F%u StartFreefall %s start", fxlogic::Frame(), fxlogic::NameOf(FfSelf()).sz);
    if (hero != kInvalidGameObjHandle) gpAPILogic->SendMessage(hero, nullptr, kMsg_StartFreefall, &start);
}

// The block chooses between two endings: without a respawn CRC the action list is sent, otherwise
// the hero's respawn place is moved to the named object and a respawn is asked for. A named object
// that cannot be found ends the call with nothing changed.
void StartFreefall::FallEnded() {
    const camparams::Reader r(GetParamData(), "StartFreefall");
    const uint32_t respawnCRC = r.U32(0x14, kFfNone);
    const bool busy = FfBusy();
    if (respawnCRC == kFfNone) {
        VK_LOG("heroobj", "F%u StartFreefall %s ended%s", fxlogic::Frame(), fxlogic::NameOf(FfSelf()).sz, busy ? " busy" : "");
        // The array head takes the four bytes at 0x44, so the block needs at least 72 bytes before
        // it may be read. The end of the block is passed along below as the limit for the actions.
        if (busy || !r.Valid() || uint64_t(0x44) + 4 > r.Size()) return;
        const uint8_t* block = static_cast<const uint8_t*>(GetParamData());
        const auto* actions = reinterpret_cast<const GLArgBlockArray<GLActionArgs>*>(block + 0x44);
        if (actions->GetCount() != 0) TriggerUtil::SendActions(*actions, nullptr, block, block + r.Size());
        return;
    }
    const GameObjHandle respawn = gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(fxlogic::kAnyType, respawnCRC) : kInvalidGameObjHandle;
    if (respawn == kInvalidGameObjHandle) return;
    BUVector3 x(1, 0, 0), y(0, 1, 0), z(0, 0, 1), pos(0, 0, 0);
    gpAPIGameObj->GetPos(respawn, nullptr, &x, &y, &z, &pos);
    // Twelve floats in the order x axis, y axis, z axis, position; the copy below depends on this
    // layout.
    const float t[12] = {x.x, x.y, x.z, y.x, y.y, y.z, z.x, z.y, z.z, pos.x, pos.y, pos.z};
    // Stored even while busy; only the respawn call is held back. It has to come before that call
    // so the new place is already set.
    std::memcpy(PlayerData::smPlayerSpecificData[0].afRespawnTransform, t, sizeof t);
    VK_LOG("heroobj", "F%u StartFreefall %s respawn at %s%s", fxlogic::Frame(), fxlogic::NameOf(FfSelf()).sz,
           fxlogic::NameOf(respawn).sz, busy ? " busy" : "");
    if (!busy) GameManager::Respawn(nullptr, false);
}

// ---------------------------------------------------------------------------------------------
// FreefallCamTarget

FreefallCamTarget::FreefallCamTarget(void* paramData) : BaseLogic(0, paramData) {
    // The spline is looked up once at construction, and kMsg_SetSpline can replace it later.
    if (gpAPIGameObj == nullptr) return;
    gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, 0x2000);
    const camparams::Reader r(GetParamData(), "FreefallCamTarget");
    const uint32_t crc = r.U32(0x0C, kFfNone);
    mhSpline = crc != kFfNone ? gpAPIGameObj->FindGameObjFromCRC(StartFreefall::kSplineType, crc) : kInvalidGameObjHandle;
}

// The update messages and a new spline both place the target at once, and all messages still go on
// to BaseLogic afterwards.
int32_t FreefallCamTarget::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_CameraTargetUpdate || message == kMsg_HUDValueUpdate) {
        Place();
    } else if (message == kMsg_SetSpline) {  // kMsg_ConfinedCrawlCameraData
        if (data != nullptr && (gpAPILogic == nullptr || gpAPILogic->GetMessageSize() >= 4)) std::memcpy(&mhSpline, data, 4);
        Place();
    }
    return BaseLogic::HandleMessage(message, data);
}

// Puts the target a set distance ahead of the hero along the spline, with the orientation of the
// hero's bone 0. Without a spline it sits on the bone itself.
void FreefallCamTarget::Place() {
    const GameObjHandle hero = FfHero();
    if (hero == kInvalidGameObjHandle || gpAPI3dObj == nullptr || gpAPIGameObj == nullptr) return;
    BUVector3 side(1, 0, 0), up(0, 1, 0), at(0, 0, 1), bone(0, 0, 0);
    gpAPI3dObj->BoneGetWorldPos(hero, nullptr, 0, &side, &up, &at, &bone);
    BUVector3 pos = bone;
    if (mhSpline != kInvalidGameObjHandle && gpAPIBSpline != nullptr) {
        const camparams::Reader r(GetParamData(), "FreefallCamTarget");
        const float L = gpAPIBSpline->GetLength(mhSpline, nullptr);
        const float t = gpAPIBSpline->GetNearestPoint(mhSpline, nullptr, 0, bone, nullptr, nullptr);
        // Nearest progress times length gives the hero's distance, and the block adds the lead. On
        // a spline of 200, progress 0.5 and a lead of 30 give 130.
        const float d = r.F32(0x10, 0.0f) + t * L;
        if (d <= L) {
            gpAPIBSpline->GetPosAtDistance(mhSpline, nullptr, d, &pos, nullptr, nullptr);
        } else {
            BUVector3 end(0, 0, 0), tangent(0, 0, 1);
            gpAPIBSpline->GetPos(mhSpline, nullptr, freefall3150::kProgressMax, &end, &tangent, nullptr);
            // Past the end the path goes on straight along the last tangent: on that spline of
            // 200, a distance of 220 lies 20 beyond the end point. Clamping would stop the target
            // while the hero still falls toward it.
            pos = end + tangent * (d - L);
        }
        // Optionally keeps the hero's height and takes only the horizontal place from the spline.
        if (r.U32(0x14, 0) != 0) pos.y = bone.y;
    }
    gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &up, &at, &pos);
}

// ---------------------------------------------------------------------------------------------
// FlyingCarSpawner

FlyingCarSpawner::FlyingCarSpawner(void* paramData) : BaseLogic(1, paramData) {
    // The single state is requested at the end of Init, so a spawner that was refused there does
    // not ask for its update.
    SetStateFn(0, UpdateFn(&FlyingCarSpawner::UpdateActive), nullptr, nullptr);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetGroupId(kGameObjHandle_Self, nullptr, kFfCarGroup);
}

// Releases the timer and the car records, both made in Init. If Init left early there is no timer
// and the array pointer is null, which delete[] accepts.
FlyingCarSpawner::~FlyingCarSpawner() {
    if (muiTimer != 0 && gpAPIGameObj != nullptr) gpAPIGameObj->TimerKill(muiTimer);
    muiTimer = 0;
    delete[] mpCars;
    mpCars = nullptr;
    muiCarCount = muiCarCapacity = 0;
}

// The order is fixed by what each step needs: the spline gives the length, the length and the gaps
// give the distances, and the distances and templates give the cars. mbReady is set last, so the
// early exits leave the spawner deaf to activation.
void FlyingCarSpawner::Init() {
    BaseLogic::Init();
    if (gpAPIGameObj == nullptr || gpAPIBSpline == nullptr) return;
    const camparams::Reader r(GetParamData(), "FlyingCarSpawner");
    const auto selfName = fxlogic::NameOf(FfSelf());
    const char* name = selfName.sz;
    // 1. Without its spline the spawner removes itself.
    const uint32_t splineCRC = r.U32(0x10, kFfNone);
    mhSpline = splineCRC != kFfNone ? gpAPIGameObj->FindGameObjFromCRC(StartFreefall::kSplineType, splineCRC) : kInvalidGameObjHandle;
    if (mhSpline == kInvalidGameObjHandle) {
        VK_LOG("heroobj", "F%u FlyingCarSpawner %s no spline", fxlogic::Frame(), name);
        gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
        return;
    }
    // The gaps: a smaller gap that is not positive would never end the spread.
    const float g1 = r.F32(0x24, 0.0f), g2 = r.F32(0x28, 0.0f);
    // The two gaps may stand in the block in either order.
    mfMinGap = std::fmin(g1, g2), mfMaxGap = std::fmax(g1, g2);
    // Written as a negated comparison so that NaN is refused as well as zero and negative gaps.
    if (!(mfMinGap > 0.0f)) {
        VK_LOG("heroobj", "F%u FlyingCarSpawner %s refused: gap %g", fxlogic::Frame(), name, double(mfMinGap));
        gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
        return;
    }
    // 2. The templates and their blocks.
    const uint32_t offsets[kMaxTemplates] = {0x0C, 0x14, 0x18};
    for (uint32_t off : offsets) {
        const uint32_t crc = r.U32(off, kFfNone);
        const GameObjHandle t = crc != kFfNone ? gpAPIGameObj->FindGameObjFromCRC(kFfModelType, crc) : kInvalidGameObjHandle;
        // Missing templates are skipped and the found ones packed together, so each index below
        // muiTemplateCount is valid and matches its argument block.
        if (t == kInvalidGameObjHandle) continue;
        mahTemplates[muiTemplateCount] = t;
        mapTemplateArgs[muiTemplateCount] = gpAPILogic != nullptr ? gpAPILogic->GetLogicInitArgs(t, nullptr) : nullptr;
        ++muiTemplateCount;
    }
    // 3.
    mfLength = gpAPIBSpline->GetLength(mhSpline, nullptr);
    BUVector3 end(0, 0, 0), tangent(0, 0, 1);
    gpAPIBSpline->GetPosAtDistance(mhSpline, nullptr, std::fmax(mfLength - 0.01f, 0.0f), &end, &tangent, nullptr);
    // Kept for InterpolatePos, which steers a car here while its next sample is already back at
    // the start.
    mvEndPoint = FfX(end), mvEndTangent = FfX(tangent);
    // 4.–5. The cars along the spline.
    const uint32_t capacity = freefall3150::SpreadCapacity(mfLength, mfMinGap);
    // The distances go into a fixed array of kMaxCars, so the count has to be cut to that size
    // first.
    const uint32_t cap = capacity < kMaxCars ? capacity : kMaxCars;
    float distances[kMaxCars];
    // With no template the count is 0, which also keeps the modulo in the loop below from dividing
    // by zero.
    const uint32_t n = muiTemplateCount != 0 ? freefall3150::SpreadCars(mfLength, mfMinGap, mfMaxGap, FfDraw, distances, cap) : 0;
    // A failed allocation leaves a capacity of 0, and the spawner then runs without cars.
    mpCars = n != 0 ? new (std::nothrow) FlyingCarData[n] : nullptr;
    muiCarCapacity = mpCars != nullptr ? n : 0;
    mbActive = true;
    for (uint32_t i = 0; i < muiCarCapacity; ++i) {
        const uint32_t k = uint32_t(FfDraw()) % muiTemplateCount;
        SpawnCar(mahTemplates[k], distances[i], mpCars[i], mapTemplateArgs[k], mbActive);
    }
    muiCarCount = muiCarCapacity;
    // 6.
    muiTimer = gpAPIGameObj->TimerCreate(kGameObjHandle_Self, nullptr, 0);
    if (muiTimer != 0) {
        // The car clock does not follow the timer's scale.
        gpAPIGameObj->TimerUseScale(muiTimer, false);
        gpAPIGameObj->TimerStart(muiTimer);
    }
    mbReady = true;
    VK_LOG("heroobj", "F%u FlyingCarSpawner %s cars %u", fxlogic::Frame(), name, muiCarCount);
    SetNextState(0);
}

// Fills one record and sets up its copied object. The record is written even when the copy fails,
// so the index still belongs to its distance; later loops skip it by its invalid handle.
void FlyingCarSpawner::SpawnCar(GameObjHandle tmpl, float distance, FlyingCarData& car, const void* args, bool active) {
    car = FlyingCarData();
    car.pArgs = args;
    car.hCar = gpAPIGameObj->Copy(tmpl, nullptr, nullptr, 0);
    car.fBaseDistance = distance;
    const camparams::Reader r(GetParamData(), "FlyingCarSpawner");
    const float o1 = r.F32(0x1C, 0.0f), o2 = r.F32(0x20, 0.0f);
    // A draw of 0 gives the first offset and 32767 the second, with even steps between: for -2 and
    // 2, a draw of 16383 lands close to 0.
    car.fSideOffset = o1 + float(FfDraw()) / 32767.0f * (o2 - o1);
    const camparams::Reader a(args, "FlyingCar");
    car.fArgsValue = a.F32(0x2C, 0.0f);
    if (a.U32(0x18, 0) != 0) car.uiFlags |= 0x01;
    if (car.hCar == kInvalidGameObjHandle) return;
    if (a.U32(0x0C, 0) != 0 && gpAPI3dObj != nullptr) {
        // Marks that the pair of materials below was looked up; the light message passes over cars
        // without this bit.
        car.uiFlags |= 0x08;
        car.uiMaterials[0] = uint32_t(gpAPI3dObj->FindMaterialIndexFromCRC(car.hCar, nullptr, a.U32(0x10, kFfNone)));
        car.uiMaterials[1] = uint32_t(gpAPI3dObj->FindMaterialIndexFromCRC(car.hCar, nullptr, a.U32(0x14, kFfNone)));
    }
    const uint32_t prim = a.U32(0x20, kFfNone);
    if (prim != kFfNone && gpAPIPhysic != nullptr) {
        const int32_t index = gpAPIPhysic->ColPrimFindIndexFromCRC(car.hCar, nullptr, prim);
        if (index >= 0) {
            gpAPIPhysic->SetMass(car.hCar, nullptr, 0.0f);
            gpAPIPhysic->ColPrimCollisionFlagsObjAdd(car.hCar, nullptr, uint32_t(index), 0x100);
            gpAPIPhysic->ColPrimNoCRFlagsObjAdd(car.hCar, nullptr, uint32_t(index), 0x100);
            gpAPIPhysic->ColPrimFlagsAdd(car.hCar, nullptr, uint32_t(index), 0x01);
            gpAPIPhysic->SetBodyActivationState(car.hCar, nullptr, PSActivationState_e(1));
        }
    }
    gpAPIGameObj->SetGroupId(car.hCar, nullptr, kFfCarGroup);
    gpAPIGameObj->Activate(car.hCar, nullptr, active ? 1 : 0);
    BUVector3 pos(0, 0, 0), tangent(0, 0, 1);
    gpAPIBSpline->GetPosAtDistance(mhSpline, nullptr, distance, &pos, &tangent, nullptr);
    // Previous and current sample start out equal, so a blend made before the first full update
    // stays in place.
    car.fDistance = car.fPrevDistance = car.fShownDistance = distance;
    car.vPos = car.vPrevPos = FfX(pos);
    car.vTangent = car.vPrevTangent = FfX(tangent);
    PlaceCar(car, car.vPos, car.vTangent);
}

void FlyingCarSpawner::PostInit() {
    BaseLogic::PostInit();
    if (gpAPIGameObj == nullptr) return;
    GODeactivableDistances d;
    // The largest finite float keeps distance alone from switching a car off, while the physics
    // distance stays at 50. This has to wait until Init has made the cars.
    d.fDeactivation = 3.402823466e38f;
    d.fPhysic = 50.0f;
    for (uint32_t i = 0; i < muiCarCount; ++i) {
        if (mpCars[i].hCar != kInvalidGameObjHandle) gpAPIGameObj->AutoDeactivationAddDeactivableObjects(mpCars[i].hCar, nullptr, d);
    }
}

int32_t FlyingCarSpawner::HandleAction(DoActionData* data) {
    const uint32_t action = fxlogic::ActionOf(data);
    if (action == kAction_Activate || action == kAction_Deactivate) {
        HandleActivation(action == kAction_Activate);
        return 1;
    }
    return BaseLogic::HandleAction(data);
}

int32_t FlyingCarSpawner::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_Activate || message == kMsg_Deactivate) {
        HandleActivation(message == kMsg_Activate);
        return 1;
    }
    // Turning the lights on swaps the first material for the second; turning them off swaps the
    // first for itself, which brings it back. A missing payload counts as off.
    if (message == kMsg_FlyingCarLights) {
        const uint8_t on = data != nullptr ? *static_cast<const uint8_t*>(data) : 0;
        for (uint32_t i = 0; i < muiCarCount && gpAPI3dObj != nullptr; ++i) {
            const FlyingCarData& c = mpCars[i];
            if ((c.uiFlags & 0x08) == 0 || c.hCar == kInvalidGameObjHandle) continue;
            if (on != 0) gpAPI3dObj->MaterialSwap(c.hCar, nullptr, c.uiMaterials[0], c.uiMaterials[1]);
            else gpAPI3dObj->MaterialSwap(c.hCar, nullptr, c.uiMaterials[0], c.uiMaterials[0]);
        }
        return 1;
    }
    return BaseLogic::HandleMessage(message, data);
}

// Deals fresh distances to the cars that already exist and creates none. The loop runs over the
// capacity and not the count, so cars hidden by a sparser spread can return. With 12 cars and 9
// distances, cars 9 to 11 are switched off and the count becomes 9.
void FlyingCarSpawner::Spread(bool place) {
    float distances[kMaxCars];
    const uint32_t n = freefall3150::SpreadCars(mfLength, mfMinGap, mfMaxGap, FfDraw, distances, muiCarCapacity);
    for (uint32_t i = 0; i < muiCarCapacity; ++i) {
        FlyingCarData& c = mpCars[i];
        if (c.hCar == kInvalidGameObjHandle) continue;
        if (i >= n) {
            gpAPIGameObj->Activate(c.hCar, nullptr, 0);
            continue;
        }
        c.fBaseDistance = c.fDistance = c.fPrevDistance = c.fShownDistance = distances[i];
        // All three times start from now, so no interval from before the pause carries over.
        c.fLastSample = c.fLastInterpolation = c.fNextSample = Time();
        BUVector3 pos(0, 0, 0), tangent(0, 0, 1);
        gpAPIBSpline->GetPosAtDistance(mhSpline, nullptr, distances[i], &pos, &tangent, nullptr);
        c.vPos = c.vPrevPos = FfX(pos);
        c.vTangent = c.vPrevTangent = FfX(tangent);
        if (place) PlaceCar(c, c.vPos, c.vTangent);
        gpAPIGameObj->Activate(c.hCar, nullptr, 1);
    }
    muiCarCount = n < muiCarCapacity ? n : muiCarCapacity;
}

// Switches the spawner and its cars together; before Init has finished it does nothing. Switching
// off covers the whole capacity, including cars outside the present count.
void FlyingCarSpawner::HandleActivation(bool on) {
    if (!mbReady || gpAPIGameObj == nullptr) return;
    mbActive = on;
    gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, on ? 1 : 0);
    if (!on) {
        for (uint32_t i = 0; i < muiCarCapacity; ++i) {
            if (mpCars[i].hCar != kInvalidGameObjHandle) gpAPIGameObj->Activate(mpCars[i].hCar, nullptr, 0);
        }
        return;
    }
    SetNextState(0);
    // Cleared before the spread because a car's place is its base distance plus the scroll.
    mfScroll = 0.0f;
    Spread(true);
}

float FlyingCarSpawner::Time() const {
    return muiTimer != 0 && gpAPIGameObj != nullptr ? gpAPIGameObj->TimerGetTime(muiTimer) : 0.0f;
}

// Moves the whole stream by one shared scroll value, then decides for each car whether it needs a
// new spline sample, a blend, or neither in this frame. A spline of almost no length is left
// alone.
void FlyingCarSpawner::UpdateActive(float dt) {
    if (!mbReady || mfLength <= kFfTiny) return;
    const camparams::Reader r(GetParamData(), "FlyingCarSpawner");
    mfScroll += r.F32(0x2C, 0.0f) * dt;
    // On a length of 100, a scroll of 99.5 moved on by 1 becomes 0.5.
    if (mfScroll > mfLength) mfScroll -= mfLength;
    const float t = Time();
    for (uint32_t i = 0; i < muiCarCount; ++i) {
        FlyingCarData& c = mpCars[i];
        if (c.hCar == kInvalidGameObjHandle) continue;
        const float camDistance = gpAPI3dObj != nullptr ? gpAPI3dObj->GetCamDistance(c.hCar, nullptr) : 0.0f;
        const bool visible = gpAPI3dObj != nullptr && gpAPI3dObj->IsVisible(c.hCar, nullptr);
        float sample = 0.0f, interpolate = 0.0f;
        // A car nearer than 75 is treated as visible even when it is off screen, so it does not
        // jump when the camera turns to it.
        freefall3150::CarIntervals(camDistance, visible || camDistance < kFfNear, &sample, &interpolate);
        // A last sample time of 0 means not sampled yet and forces one. The blend below uses >=,
        // so an interval of 0 moves the car every frame.
        if (t - c.fLastSample > sample || c.fLastSample == 0.0f) FullUpdatePos(c, t, t + sample);
        if (t - c.fLastInterpolation >= interpolate) InterpolatePos(c, t);
    }
}

// Takes the next sample and moves the current one into the previous slot. The car is shown between
// these two, so it runs behind the newest sample until the next one is due.
void FlyingCarSpawner::FullUpdatePos(FlyingCarData& c, float t, float next) {
    const camparams::Reader r(GetParamData(), "FlyingCarSpawner");
    c.fLastSample = t;
    c.fNextSample = next;
    const float s = c.fBaseDistance + mfScroll;
    // The sway depends on the distance itself, so cars at different places are shifted
    // differently. It is added before the wrap, which brings the sum back onto the spline.
    const float d = freefall3150::WrapDistance(s + freefall3150::Sway(r.F32(0x30, 0.0f), r.F32(0x34, 0.0f), s), mfLength);
    // The old values have to be saved before the new ones overwrite them.
    c.fPrevDistance = c.fDistance;
    c.vPrevPos = c.vPos;
    c.vPrevTangent = c.vTangent;
    c.fDistance = d;
    BUVector3 pos(0, 0, 0), tangent(0, 0, 1);
    gpAPIBSpline->GetPosAtDistance(mhSpline, nullptr, d, &pos, &tangent, nullptr);
    c.vPos = FfX(pos);
    c.vTangent = FfX(tangent);
    // Shifts the car sideways in the horizontal plane: with an offset of 2, a tangent along z
    // moves it by +2 in x, and a tangent along x by -2 in z.
    if (std::fabs(c.fSideOffset) > kFfTiny) c.vPos = c.vPos + BXVector3(tangent.z * c.fSideOffset, 0.0f, -tangent.x * c.fSideOffset);
    VK_LOG("heroobj", "F%u FlyingCar %s at %.2f %.2f %.2f", fxlogic::Frame(), fxlogic::NameOf(c.hCar).sz, double(c.vPos.x),
           double(c.vPos.y), double(c.vPos.z));
}

// Here f is the share of the previous sample. With f 0.25, a previous distance of 40 and a current
// one of 44, the car is shown at 43.
void FlyingCarSpawner::InterpolatePos(FlyingCarData& c, float t) {
    c.fLastInterpolation = t;
    const float f = freefall3150::SampleWeight(t, c.fLastSample, c.fNextSample);
    BXVector3 cur = c.vPos, curTangent = c.vTangent;
    float curDistance = c.fDistance;
    // On a length of 100, going from 98 to 2 would blend backwards across the whole spline; aiming
    // at 100 keeps the car moving forward until the next sample.
    if (c.fPrevDistance > c.fDistance) {
        // Wrapped: run toward the spline's end meanwhile.
        cur = mvEndPoint, curTangent = mvEndTangent, curDistance = mfLength;
    }
    const BXVector3 pos = c.vPrevPos * f + cur * (1.0f - f);
    const BXVector3 tangent = c.vPrevTangent * f + curTangent * (1.0f - f);
    c.fShownDistance = c.fPrevDistance * f + curDistance * (1.0f - f);
    PlaceCar(c, pos, tangent);
}

// Changes only the engine object; the record is read and not written. A tangent too short to
// normalize is replaced by the z axis.
void FlyingCarSpawner::PlaceCar(const FlyingCarData& c, const BXVector3& pos, const BXVector3& tangent) {
    if (c.hCar == kInvalidGameObjHandle || gpAPIGameObj == nullptr) return;
    BXVector3 front = tangent;
    if (front.SquaredLength() > kFfTiny) front.Normalize();
    else front = BXVector3(0.0f, 0.0f, 1.0f);
    BUVector3 up(0.0f, 1.0f, 0.0f);
    // For an almost vertical front the usual up vector would be nearly parallel to it and could
    // not fix an orientation, so the z axis takes its place.
    if (std::fabs(front.y) > 0.999f) up = BUVector3(0.0f, 0.0f, 1.0f);
    const BUVector3 f = FfU(front), p = FfU(pos);
    gpAPIGameObj->SetPos(c.hCar, nullptr, &up, &f, &p);
}

// ---------------------------------------------------------------------------------------------
// FlyingCar

FlyingCar::FlyingCar(void* paramData) : BaseLogic(0, paramData) {
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetGroupId(kGameObjHandle_Self, nullptr, kFfCarGroup);
}

// Answers with the word at 0x30 of the car's own block, copied only if the sender's buffer holds
// four bytes. The message counts as handled even when nothing was written.
int32_t FlyingCar::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_SwingAnchorTaken) {  // kMsg_GetSurfaceInfo
        if (data != nullptr && (gpAPILogic == nullptr || gpAPILogic->GetMessageSize() >= 4)) {
            const camparams::Reader r(GetParamData(), "FlyingCar");
            const uint32_t v = r.U32(0x30, 0);
            std::memcpy(data, &v, 4);
        }
        return 1;
    }
    return BaseLogic::HandleMessage(message, data);
}

GL_LOGIC_FACTORY(StartFreefall)
GL_LOGIC_FACTORY(FreefallCamTarget)
GL_LOGIC_FACTORY(FlyingCarSpawner)
GL_LOGIC_FACTORY(FlyingCar)
