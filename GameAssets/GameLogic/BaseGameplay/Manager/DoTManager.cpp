// The damage-over-time manager.
#include "GameAssets/GameLogic/BaseGameplay/Manager/DoTManager.h"

#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Applies repeating hits from a dense array: entries 0 to muiCount - 1 are live and a removal
// moves the last one into the gap, so their order is not kept. Messages change the array through
// Add, RemoveOwner, RemoveTarget and Clear; UpdateActive then advances both clocks of an entry,
// posts its hit when one is due and drops the entry once it ends. Init publishes the object's
// handle in smhMyHandle and the destructor withdraws it, so GetHandle gives the invalid handle
// outside that span.
GameObjHandle DoTManager::smhMyHandle = kInvalidGameObjHandle;

namespace {
constexpr uint32_t kDoTHittableGroup = 0x20;
}  // namespace

DoTManager::DoTManager(void* paramData) : BaseLogic(kStateCount, paramData) {
    SetStateFn(kState_Active, UpdateFn(&DoTManager::UpdateActive), nullptr, nullptr);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kManagerGroup);
}

DoTManager::~DoTManager() { smhMyHandle = kInvalidGameObjHandle; }

void DoTManager::Init() {
    BaseLogic::Init();
    if (gpAPIGameObj != nullptr) {
        smhMyHandle = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
        gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
    }
    SetNextState(kState_Active);
    muiCount = 0;
}

// Only x and z turn; the offset keeps its height and length. At an angle of 90 degrees (c = 0, s =
// 1) an offset of (1, 2, 0) becomes (0, 2, -1) before the target's position is added.
BUVector3 DoTManager::RotatedOrigin(const BUVector3& targetPos, const BUVector3& offset, const BUVector3& ownerForward) {
    const BXVector3 back(-ownerForward.x, -ownerForward.y, -ownerForward.z);
    const float angle = MathUtil::Get2DVectorAngle(BXVector3(offset), back, BXVector3(0.0f, 1.0f, 0.0f));
    const float c = std::cos(angle), s = std::sin(angle);
    // About the unit Y axis: v cos + (Y x v) sin + Y (Y . v)(1 - cos).
    const BUVector3 turned(offset.x * c + offset.z * s, offset.y, offset.z * c - offset.x * s);
    return targetPos + turned;
}

bool DoTManager::Add(const DoTDataIn& request) {
    if (muiCount >= kMaxEntries) return false;
    if (request.hTarget == kInvalidGameObjHandle) return false;
    // The negated test also catches a NaN interval. An infinite one would leave the tick timer at
    // inf - inf = NaN after the first tick, and a NaN fRemaining would never compare <= 0, so the
    // entry could not run out. An infinite fRemaining passes: that entry lasts until it is removed
    // or its target is killed.
    if (!(request.fTickInterval > 0.0f) || !std::isfinite(request.fTickInterval) || std::isnan(request.fRemaining)) {
        return false;
    }
    DoTData& e = maEntries[muiCount++];
    // Copies the request part only. fTickTimer still holds what the slot's former entry left, so
    // it must be set here; a full interval makes the next update tick.
    static_cast<DoTDataIn&>(e) = request;
    e.fTickTimer = request.fTickInterval;
    return true;
}

void DoTManager::RemoveAt(uint32_t i) {
    if (i >= muiCount) return;
    maEntries[i] = maEntries[muiCount - 1];
    --muiCount;
}

void DoTManager::RemoveOwner(GameObjHandle owner) {
    for (uint32_t i = 0; i < muiCount;) {
        if (maEntries[i].hOwner == owner) {
            RemoveAt(i);  // the entry moved here is examined too
        } else {
            ++i;
        }
    }
}

void DoTManager::RemoveTarget(GameObjHandle target, GameObjHandle owner) {
    for (uint32_t i = 0; i < muiCount;) {
        if (maEntries[i].hOwner == owner && maEntries[i].hTarget == target) {
            RemoveAt(i);
        } else {
            ++i;
        }
    }
}

// An entry ticks at most once a frame. With an interval of 0.5, 1.0 remaining and dt 0.25, it
// ticks on frames 1, 2 and 4 and is removed on frame 4, as the tick comes before the end test.
void DoTManager::UpdateActive(float dt) {
    for (uint32_t i = 0; i < muiCount; ++i) {
        DoTData& e = maEntries[i];
        e.fTickTimer += dt;
        e.fRemaining -= dt;
        // Without the object API this is true, which keeps the calls below from being reached and
        // drops the entry.
        const bool killed = gpAPIGameObj == nullptr || gpAPIGameObj->IsKilled(e.hTarget, nullptr);
        if (e.fTickTimer >= e.fTickInterval) {
            if (!killed && (gpAPIGameObj->GetGroupMask(e.hTarget, nullptr) & kDoTHittableGroup) != 0 &&
                gpAPIGameObj->IsActive(e.hTarget, nullptr)) {
                // A copy, so the recomputed origin does not overwrite the stored hit and each tick
                // starts from the request's own values.
                HitData hit = e.hit;
                if ((e.uiFlags & DoTDataIn::kFlag_RecomputeOrigin) != 0) {
                    BUVector3 pos(0.0f, 0.0f, 0.0f), forward(0.0f, 0.0f, 1.0f);
                    gpAPIGameObj->GetPos(e.hTarget, nullptr, nullptr, nullptr, nullptr, &pos);
                    gpAPIGameObj->GetPos(e.hOwner, nullptr, nullptr, nullptr, &forward, nullptr);
                    const BUVector3 origin =
                        RotatedOrigin(pos, BUVector3(e.afOffset[0], e.afOffset[1], e.afOffset[2]), forward);
                    hit.afOrigin[0] = origin.x, hit.afOrigin[1] = origin.y, hit.afOrigin[2] = origin.z;
                }
                VK_LOG("dot", "F%u tick %s dmg %d", camlog::Frame(), camlog::Name(e.hTarget).szText, hit.iDamage);
                if (gpAPILogic != nullptr) {
                    uint8_t wire[HitData::kWireSize];
                    hit.ToBytes(wire);
                    gpAPILogic->PostMessage(e.hTarget, nullptr, kMsg_HitData, wire, sizeof wire, kPostQueue_Auto);
                }
            }
            // Outside the target test: a tick that falls due while the target is inactive or not
            // hittable is spent, not saved up. Subtracting the interval instead of zeroing the
            // timer carries the surplus over.
            e.fTickTimer -= e.fTickInterval;
        }
        // Ended or killed: the last entry takes this place and is examined next frame.
        if (e.fRemaining <= 0.0f || killed) RemoveAt(i);
    }
}

int32_t DoTManager::HandleMessage(uint32_t message, void* data) {
    // All ones when the logic API is absent, which passes each length test below. A short or null
    // payload is dropped but still answered with 1.
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : 0xFFFFFFFFu;
    switch (message) {
        case kMsg_ApplyDoT: {
            if (data == nullptr || size < DoTDataIn::kWireSize) return 1;
            DoTDataIn request;
            std::memcpy(&request, data, sizeof request);
            Add(request);
            return 1;
        }
        case kMsg_RemoveTargetDoT: {
            if (data == nullptr || size < 8) return 1;
            // The payload order is target, then owner.
            GameObjHandle words[2];
            std::memcpy(words, data, sizeof words);
            RemoveTarget(words[0], words[1]);
            return 1;
        }
        case kMsg_RemoveOwnerDoT: {
            if (data == nullptr || size < 4) return 1;
            GameObjHandle owner;
            std::memcpy(&owner, data, sizeof owner);
            RemoveOwner(owner);
            return 1;
        }
        case kMsg_RespawnReset:
            Clear();
            return 1;
        default:
            break;
    }
    return BaseLogic::HandleMessage(message, data);
}

GL_LOGIC_FACTORY(DoTManager)
