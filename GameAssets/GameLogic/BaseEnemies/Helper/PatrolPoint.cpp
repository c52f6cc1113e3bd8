// The patrol point.
#include "GameAssets/GameLogic/BaseEnemies/Helper/PatrolPoint.h"

#include <cstring>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "Engine/GameObj/GameObjectTypes.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/BaseAI.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/BaseEnemy.h"
#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Common/Pathfinding/PathfindingManager.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

// Answers messages about one patrol point by reading its parameter block on demand. Init folds the
// flag list into muiFlags, and PostInit then posts a message to the object itself, whose handler
// gives the object's position to the pathfinding manager. From then on HandleMessage fills a data
// record, draws a weighted next point or sends the action list, and passes the message on to
// BaseLogic as well. List elements read here are checked against the end of the block, so a short
// block yields fewer entries instead of stray memory.
constexpr uint32_t kPatrolAnimType = 23;

// Element i of the list at `offset`: its two words; false when it does not fit in the block.
bool PatrolElement(const trigger::Block& block, uint32_t offset, uint32_t i, uint32_t* first, uint32_t* second) {
    const GLArgBlockArray<uint8_t>* list = block.Array<uint8_t>(offset);
    if (list == nullptr || i >= list->GetCount()) return false;
    const uint8_t* e = list->GetElementData(i);
    // The whole 20-byte element has to lie inside the block before either word is copied. A
    // failure leaves both outputs as the caller set them.
    if (e == nullptr || e < block.Begin() || e + PatrolPoint::kElementBytes > block.End()) return false;
    std::memcpy(first, e + PatrolPoint::kElementFirst, 4);
    std::memcpy(second, e + PatrolPoint::kElementSecond, 4);
    return true;
}

uint32_t PatrolCount(const trigger::Block& block, uint32_t offset) {
    const GLArgBlockArray<uint8_t>* list = block.Array<uint8_t>(offset);
    return list != nullptr ? list->GetCount() : 0;
}

}  // namespace

// Weights 1 and 3 with a draw of 5 give a total of 4 and r = 1 + 5 mod 4 = 2; the running sums 1
// and 4 then pick index 1. A weight of 0 does not move the running sum, so its index cannot be
// chosen.
int32_t PatrolPoint::ChooseWeighted(const uint32_t* weights, uint32_t count, uint32_t draw) {
    uint64_t sum = 0;
    for (uint32_t i = 0; i < count; ++i) sum += weights[i];
    if (sum == 0) return -1;
    // Scaled so that the sum fits the generator's range; every weight keeps its share.
    uint32_t scaled[kMaxNextPoints];
    const uint32_t n = count < kMaxNextPoints ? count : kMaxNextPoints;
    uint32_t total = 0;
    for (uint32_t i = 0; i < n; ++i) {
        uint64_t w = weights[i];
        if (sum > kRandMax && w != 0) {
            // The 64-bit product keeps large weights from overflowing. Weights 65534 and 32767 sum
            // to 98301 and become 21844 and 10922, still two to one.
            w = w * kRandMax / sum;
            if (w == 0) w = 1;
        }
        scaled[i] = uint32_t(w);
        total += scaled[i];
    }
    if (total == 0) return -1;
    const uint32_t r = 1 + draw % total;
    uint32_t running = 0;
    for (uint32_t i = 0; i < n; ++i) {
        running += scaled[i];
        if (running >= r) return int32_t(i);
    }
    return -1;
}

uint32_t PatrolPoint::MaskOfBits(const uint32_t* bits, uint32_t count) {
    uint32_t mask = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // Shifting a 32-bit value by 32 or more is undefined, hence the test. Bits 0 and 3 give 1
        // + 8 = 9, and a repeated bit changes nothing.
        if (bits[i] < 32) mask |= 1u << bits[i];
    }
    return mask;
}

PatrolPoint::PatrolPoint(void* paramData) : BaseLogic(0, paramData, 1), mpParams(paramData) {
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
}

void PatrolPoint::Init() {
    BaseLogic::Init();
    const trigger::Block block(mpParams);
    const uint32_t count = PatrolCount(block, kOffFlagBits);
    muiFlags = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const GLArgBlockArray<uint8_t>* list = block.Array<uint8_t>(kOffFlagBits);
        const uint8_t* e = list != nullptr ? list->GetElementData(i) : nullptr;
        // Just the first word is read here, so the bound is shorter than the one in PatrolElement.
        // The first element that does not fit ends the loop and the bits gathered so far are kept.
        if (e == nullptr || e + kElementFirst + 4 > block.End()) break;
        uint32_t bit = 0;
        std::memcpy(&bit, e + kElementFirst, 4);
        muiFlags |= MaskOfBits(&bit, 1);
    }
    muiTriIdx = 0xFFFFFFFFu;
}

void PatrolPoint::PostInit() {
    if (gpAPILogic != nullptr) gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_PlacePatrolPoint, nullptr, 0, kPostQueue_Auto);
    BaseLogic::PostInit();
}

GameObjHandle PatrolPoint::GetNextPatrolPoint() const {
    const trigger::Block block(mpParams);
    const uint32_t count = PatrolCount(block, kOffNextPoints);
    uint32_t crcs[kMaxNextPoints], weights[kMaxNextPoints];
    uint32_t n = 0;
    for (uint32_t i = 0; i < count && n < kMaxNextPoints; ++i) {
        // Both words go to the same index, so the index drawn from the weights also finds the CRC.
        if (!PatrolElement(block, kOffNextPoints, i, &crcs[n], &weights[n])) break;
        ++n;
    }
    // Without the utility interface the draw is 0, which makes r equal to 1 and picks the first
    // nonzero weight.
    const uint32_t draw = gpAPIUtil != nullptr ? gpAPIUtil->Rand() : 0;
    const int32_t pick = ChooseWeighted(weights, n, draw);
    // An empty list or a sum of 0 comes back as -1 and must leave here, before crcs is indexed.
    if (pick < 0 || gpAPIGameObj == nullptr) return kInvalidGameObjHandle;
    return gpAPIGameObj->FindGameObjFromCRC(kGOType_Any, crcs[pick]);
}

void PatrolPoint::FillData(void* out) const {
    PatrolPointData d;
    const trigger::Block block(mpParams);
    d.eEventType = block.U32(kOffEventType, 0);
    d.fEventDuration = block.F32(kOffEventDuration, 0.0f);
    // A NaN is the one value that differs from itself; it becomes 0 so that no receiver has to
    // handle it.
    if (!(d.fEventDuration == d.fEventDuration)) d.fEventDuration = 0.0f;
    for (uint32_t i = 0; i < 3; ++i) {
        uint32_t flag = 0, crc = 0xFFFFFFFFu;
        // A missing element ends the loop and leaves the remaining animation slots at the defaults
        // of PatrolPointData.
        if (!PatrolElement(block, kOffEventAnims, i, &flag, &crc)) break;
        d.abEventAnimFlags[i] = flag != 0 ? 1 : 0;
        d.ahEventAnims[i] = gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(kPatrolAnimType, crc) : 0xFFFFFFFFu;
    }
    d.bHasActions = PatrolCount(block, kOffActions) != 0 ? 1 : 0;
    d.bLookAtFacing = block.U32(kOffLookAtFacing, 0) != 0 ? 1 : 0;
    uint32_t objectCRC = 0xFFFFFFFFu, unused = 0;
    // The object's CRC is the first word of the first element; the second word is read but not
    // used.
    if (PatrolElement(block, kOffEventObjects, 0, &objectCRC, &unused) && objectCRC != 0xFFFFFFFFu && gpAPIGameObj != nullptr) {
        d.hEventObject = gpAPIGameObj->FindGameObjFromCRC(kGOType_Any, objectCRC);
    }
    d.eMoveMode = block.U32(kOffMoveMode, 2);
    d.uiFlags = muiFlags;
    // The receiver's buffer must hold a whole PatrolPointData, since the record is copied without
    // a size check.
    std::memcpy(out, &d, sizeof d);
}

int32_t PatrolPoint::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case kMsg_GetPatrolPointData:
            if (data != nullptr) FillData(data);
            break;
        case kMsg_GetNextPatrolPoint:
            if (data != nullptr) {
                const GameObjHandle next = GetNextPatrolPoint();
                std::memcpy(data, &next, 4);
            }
            break;
        case kMsg_PatrolPointReached: {
            const trigger::Block block(mpParams);
            block.SendList(kOffActions);
            break;
        }
        case kMsg_HasNextPatrolPoint:
            if (data != nullptr) {
                const trigger::Block block(mpParams);
                *static_cast<uint8_t*>(data) = PatrolCount(block, kOffNextPoints) != 0 ? 1 : 0;
            }
            break;
        case kMsg_PlacePatrolPoint:
            if (gpAPIGameObj != nullptr) {
                BUVector3 x, y, z, pos(0.0f, 0.0f, 0.0f);
                gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &x, &y, &z, &pos);
                BXVector3 p(pos.x, pos.y, pos.z);
                PathfindingManager::ValidateNavMeshTriIdx(p, mNavMesh, muiTriIdx, 20.0f, 2.0f, 5.0f);
            }
            break;
        default:
            break;
    }
    return BaseLogic::HandleMessage(message, data);
}

GL_LOGIC_FACTORY(PatrolPoint)
