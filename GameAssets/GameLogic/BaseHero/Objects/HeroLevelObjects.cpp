// The hero's level objects.
#include "GameAssets/GameLogic/BaseHero/Objects/HeroLevelObjects.h"

#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPackage.h"
#include "Engine/GameLogic/GLAPIZone.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/TriggerUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

constexpr uint32_t kZoneType = 262;
constexpr uint32_t kCameraType = 257;
// Pi over 180: 90 degrees times this is about 1.5708 radians.
constexpr float kDegToRad = 0.017453292f;

// The hero's confined crawl record.
struct CrawlQuery {
    GameObjHandle hSpline;
    // ConfinedCrawl writes this only when its block names a camera. Otherwise the asker gets back
    // the value it sent, so it has to set a sensible one first.
    GameObjHandle hCamera;
    uint32_t uiBothDirections;
    uint32_t uiExitKind;
    float fSpeed;
};
// The query handler copies sizeof(CrawlQuery) bytes out of the asker's memory and back again, so
// both sides must agree on this size and field order.
static_assert(sizeof(CrawlQuery) == 20, "the confined crawl record is 20 bytes");

GameObjHandle Controlled() { return PlayerData::GetObjControlled(); }
// Gives the real handle behind kGameObjHandle_Self, which is what another object needs when it is
// told about this one. Without the game object API the answer is the invalid handle.
GameObjHandle Self() { return gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// TeleportZone

TeleportZone::TeleportZone(void* paramData) : BaseLogic(1, paramData) {
    SetStateFn(0, UpdateFn(&TeleportZone::UpdateActive), nullptr, nullptr);
    // The class gives this array no initial values, so it is filled before the early return below
    // can end the constructor.
    for (GameObjHandle& z : mahZones) z = kInvalidGameObjHandle;
    if (gpAPIGameObj == nullptr) return;
    gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kGroupMask);
    // The identity transform is the starting value, so mafTransform is built from defined numbers
    // whichever of them GetPos writes.
    BUVector3 x(1, 0, 0), y(0, 1, 0), z(0, 0, 1), pos(0, 0, 0);
    gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &x, &y, &z, &pos);
    const float t[12] = {x.x, x.y, x.z, y.x, y.y, y.z, z.x, z.y, z.z, pos.x, pos.y, pos.z};
    // The copy is made once, here. Moving the object later does not move the respawn point.
    std::memcpy(mafTransform, t, sizeof t);
    const camparams::Reader r(GetParamData());
    for (uint32_t i = 0; i < kMaxZones; ++i) {
        // The names sit at 12, 16, 20, 24 and 28, and one past the end of the block reads as
        // kNone. If the names at 12 and 16 are found and the one at 20 is not, the count stays 2,
        // even with a good name at 24.
        const uint32_t crc = r.U32(12 + 4 * i, fxlogic::kNone);
        const GameObjHandle zone = crc != fxlogic::kNone ? gpAPIGameObj->FindGameObjFromCRC(kZoneType, crc) : kInvalidGameObjHandle;
        if (zone == kInvalidGameObjHandle) break;  // the zones counted are the leading ones found
        mahZones[muiZoneCount++] = zone;
    }
    SetNextState(0);
}

// Runs while state 0 is current. It tests the zones in block order and returns at the first that
// holds the hero, so overlapping zones cause one respawn.
void TeleportZone::UpdateActive(float) {
    if (muiZoneCount == 0 || gpAPIZone == nullptr) return;
    const GameObjHandle hero = Controlled();
    if (hero == kInvalidGameObjHandle) return;
    for (uint32_t i = 0; i < muiZoneCount; ++i) {
        if (!gpAPIZone->IsObjInZone(mahZones[i], nullptr, hero, nullptr)) continue;
        // Universe 0's respawn point, whichever universe's hero came in.
        std::memcpy(PlayerData::smPlayerSpecificData[0].afRespawnTransform, mafTransform, sizeof mafTransform);
        VK_LOG("heroobj", "F%u TeleportZone %s teleport %s", fxlogic::Frame(), fxlogic::NameOf(Self()).sz,
               fxlogic::NameOf(mahZones[i]).sz);
        // The transform has to be in the player record before this call, because the respawn
        // places the hero from that record.
        GameManager::Respawn(nullptr, false);
        // Leaving state 0 stops this update, so a hero still standing in the zone is not respawned
        // again on the next one. HandleMessage brings the state back.
        SetNextState(0xFFFF);
        return;
    }
}

// Only listens to the respawn notice: the base class still receives the message and supplies the
// return value.
int32_t TeleportZone::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_Respawned) SetNextState(0);  // kMsg_ResetTrigger: armed again
    return BaseLogic::HandleMessage(message, data);
}

// ---------------------------------------------------------------------------------------------
// ConfinedCrawl

ConfinedCrawl::ConfinedCrawl(void* paramData) : BaseLogic(0, paramData) {
    if (gpAPIGameObj == nullptr) return;
    if (gpAPIGameObj->GetType(kGameObjHandle_Self, nullptr) != kSplineType) {
        gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
        return;
    }
    gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);  // deactivated: it only answers
}

// Starts from the defaults of Fields and replaces what the block really holds, so a short block
// still gives usable values. The camera name is in the fixed part, the other three values in a
// sub-block that is found through an offset.
ConfinedCrawl::Fields ConfinedCrawl::Read(const void* block) {
    Fields f;
    const camparams::Reader r(block);
    f.uiCameraCRC = r.U32(12, f.uiCameraCRC);
    // The offset is a u16 at 16, so 18 bytes are the least that hold it.
    if (!r.Valid() || r.Size() < 18) return f;
    uint16_t rel = 0;
    std::memcpy(&rel, static_cast<const uint8_t*>(block) + 16, 2);
    // The offset counts from its own position. With 8 stored there, the sub-block starts at 24,
    // the speed is at 36, the flag at 40, the exit kind at 44, and the block must have at least 48
    // bytes.
    const uint32_t sub = 16u + rel;
    if (rel == 0 || uint64_t(sub) + 24 > r.Size()) return f;
    f.fSpeed = r.F32(sub + 12, f.fSpeed);
    f.uiBothDirections = r.U32(sub + 16, 0) != 0 ? 1 : 0;
    f.uiExitKind = r.U32(sub + 20, f.uiExitKind);
    // The negated comparison also catches NaN, which fails every ordered comparison; isfinite is
    // there for infinity.
    if (!(f.fSpeed > 0.0f) || !std::isfinite(f.fSpeed)) f.fSpeed = 1.0f;
    return f;
}

// Reads the list in place inside the block and passes the block's start and end along with it. An
// empty list sends nothing.
void ConfinedCrawl::SendActions(uint32_t offset) {
    const camparams::Reader r(GetParamData());
    // The sum is made in 64 bits so that a large offset cannot wrap round and pass the test.
    if (!r.Valid() || uint64_t(offset) + 4 > r.Size()) return;
    const uint8_t* block = static_cast<const uint8_t*>(GetParamData());
    const auto* actions = reinterpret_cast<const GLArgBlockArray<GLActionArgs>*>(block + offset);
    if (actions->GetCount() != 0) TriggerUtil::SendActions(*actions, nullptr, block, block + r.Size());
}

// The three crawl messages end here with 1 and do not reach the base class; the others are passed
// on to it.
int32_t ConfinedCrawl::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case kMsg_ConfinedCrawlStarted:
            SendActions(20);
            return 1;
        case kMsg_ConfinedCrawlStopped:
            SendActions(24);
            return 1;
        case kMsg_ConfinedCrawlQuery: {
            if (data == nullptr) return 1;
            const Fields f = Read(GetParamData());
            CrawlQuery q;
            // The record is copied in, changed and copied back, so the camera handle the asker
            // sent survives when the block names none. The copy also avoids relying on the
            // alignment of the untyped pointer.
            std::memcpy(&q, data, sizeof q);
            q.hSpline = Self();
            if (f.uiCameraCRC != fxlogic::kNone && gpAPIGameObj != nullptr) {
                q.hCamera = gpAPIGameObj->FindGameObjFromCRC(kCameraType, f.uiCameraCRC);
            }
            q.uiBothDirections = f.uiBothDirections;
            q.uiExitKind = f.uiExitKind;
            q.fSpeed = f.fSpeed;
            std::memcpy(data, &q, sizeof q);
            return 1;
        }
        default:
            break;
    }
    return BaseLogic::HandleMessage(message, data);
}

GL_LOGIC_FACTORY(ConfinedCrawl)

// ---------------------------------------------------------------------------------------------
// CrawlCamOverrideZone

CrawlCamOverrideZone::CrawlCamOverrideZone(void* paramData) : BaseLogic(1, paramData) {
    SetStateFn(0, UpdateFn(&CrawlCamOverrideZone::UpdateActive), nullptr, nullptr);
    mbZone = gpAPIGameObj != nullptr && gpAPIGameObj->GetType(kGameObjHandle_Self, nullptr) == kZoneType;
    if (!mbZone) {
        if (gpAPIGameObj != nullptr) gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
        return;
    }
    // Reached only on a zone, which UpdateActive needs because it passes its own object to
    // IsObjInZone as the zone.
    SetNextState(0);
}

// Builds the record, asks the controlled universe's camera manager for its current camera and
// posts the record to that camera. With no manager or no camera nothing is sent.
void CrawlCamOverrideZone::Tell(bool entering) {
    uint8_t record[12] = {};
    if (entering) {
        const camparams::Reader r(GetParamData());
        // An angle of 45 in the block becomes about -0.785 here.
        const float a = -r.F32(12, 0.0f) * kDegToRad, b = -r.F32(16, 0.0f) * kDegToRad;
        std::memcpy(record, &a, 4);
        std::memcpy(record + 4, &b, 4);
        // Bytes 0 to 7 hold the two angles, 8 and 9 the flags as 0 or 1, and 10 and 11 stay zero.
        record[8] = r.U32(20, 0) != 0 ? 1 : 0;
        record[9] = r.U32(24, 0) != 0 ? 1 : 0;
    }
    VK_LOG("heroobj", "F%u CrawlCamOverrideZone %s crawlcam %s %s", fxlogic::Frame(), fxlogic::NameOf(Self()).sz,
           fxlogic::NameOf(Self()).sz, entering ? "in" : "out");
    const uint32_t universe = UniverseManager::smuiControlledUniverse;
    const GameObjHandle manager = PlayerData::GetCameraManager(universe);
    if (manager == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    GameObjHandle camera = kInvalidGameObjHandle;
    // Sent rather than posted, because the answer must be in the local variable when the next line
    // reads it.
    gpAPILogic->SendMessage(manager, nullptr, kMsg_CameraGetCurrent, &camera);
    if (camera == kInvalidGameObjHandle) return;
    gpAPILogic->PostMessage(camera, nullptr, kMsg_CrawlPitchLimits, record, sizeof record, kPostQueue_Auto);
}

void CrawlCamOverrideZone::UpdateActive(float dt) {
    // A negative or non-finite step adds nothing, so it can neither delay a check nor force one.
    mfSinceCheck += std::isfinite(dt) && dt > 0.0f ? dt : 0.0f;
    if (mfSinceCheck < kPeriod) return;
    // The surplus is dropped, not carried over: steps of 0.03 reach 0.12 on the fourth update, and
    // the next count starts at 0.
    mfSinceCheck = 0.0f;
    const GameObjHandle hero = Controlled();
    // Having no controlled hero counts as outside, so losing the hero within the zone also sends
    // the leaving record.
    const bool in = hero != kInvalidGameObjHandle && gpAPIZone != nullptr &&
                    gpAPIZone->IsObjInZone(kGameObjHandle_Self, nullptr, hero, nullptr);
    // Only a change of side goes further, which is what makes each crossing tell the camera once.
    if (in == mbInside) return;
    mbInside = in;
    Tell(in);
}

// ---------------------------------------------------------------------------------------------
// RunningStartTrigger

RunningStartTrigger::RunningStartTrigger(void* paramData) : BaseLogic(0, paramData) {}

// The record holds the block's words in reverse order: 20 goes to the front, 16 to the middle and
// 12 to the end.
void RunningStartTrigger::Trigger() {
    const camparams::Reader r(GetParamData());
    uint8_t record[12];
    const uint32_t word = r.U32(20, 0);
    const float b = r.F32(16, 0.0f), c = r.F32(12, 0.0f);
    std::memcpy(record, &word, 4);
    std::memcpy(record + 4, &b, 4);
    std::memcpy(record + 8, &c, 4);
    const GameObjHandle hero = Controlled();
    if (hero == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    gpAPILogic->SendMessage(hero, nullptr, kMsg_RunningStart, record);
}

// The base class sees kMsg_Activate as well, whereas HandleAction keeps its matching action to
// itself and returns 1.
int32_t RunningStartTrigger::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_Activate) Trigger();
    return BaseLogic::HandleMessage(message, data);
}

int32_t RunningStartTrigger::HandleAction(DoActionData* data) {
    if (fxlogic::ActionOf(data) == kAction_TriggerRunningStart) {
        Trigger();
        return 1;
    }
    return BaseLogic::HandleAction(data);
}

// ---------------------------------------------------------------------------------------------
// BaseHeroInitializer

BaseHeroInitializer::BaseHeroInitializer(void* paramData) : BaseLogic(0, paramData) {}

// All the work is done once at set-up, after which the object has no further use and is killed.
// Nothing in this class unlocks the pool again.
void BaseHeroInitializer::Init() {
    BaseLogic::Init();
    if (gpAPIPackage != nullptr) gpAPIPackage->LockRSOMemory(kLockedPool);
    VK_LOG("heroobj", "F%u BaseHeroInitializer %s initializer lock %u", fxlogic::Frame(), fxlogic::NameOf(Self()).sz,
           kLockedPool);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
}

GL_LOGIC_FACTORY(TeleportZone)
GL_LOGIC_FACTORY(CrawlCamOverrideZone)
GL_LOGIC_FACTORY(RunningStartTrigger)
GL_LOGIC_FACTORY(BaseHeroInitializer)
