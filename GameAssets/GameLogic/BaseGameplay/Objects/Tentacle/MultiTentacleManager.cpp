// The multi-tentacle manager.
#include "GameAssets/GameLogic/BaseGameplay/Objects/Tentacle/MultiTentacleManager.h"

#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "Engine/Physic/PSQueryRecords.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Tentacle/TentacleUtil.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {
using tentacle::Find;
using tentacle::k3dObjType;
using tentacle::kObjType;
// Keeps pools of tentacles copied from templates and places them on request: floor attacks around
// a point, loop tentacles at a given place, and header spikes that keep coming at listed spots.
// PostInit makes the copies, so it has to run before an attack can raise anything. Loop tentacles
// also need their animation sets first, because the number of sets limits which ones are raised.
// Starting the headers enters a state whose timers bring up further spikes and post the ticks that
// turn them. mahSpots records which spike holds which spot, and floor attacks and headers share
// the cursor muiIndex.
constexpr float kHalfPi = 1.57079633f;
constexpr float kFloorReach = 30.0f;

// Gives the origin when the handle is invalid or the object interface is absent, so callers need
// no test of their own.
BXVector3 PosOf(GameObjHandle h) {
    BUVector3 pos(0.0f, 0.0f, 0.0f);
    if (gpAPIGameObj != nullptr && h != kInvalidGameObjHandle) gpAPIGameObj->GetPos(h, nullptr, nullptr, nullptr, nullptr, &pos);
    return pos;
}

bool Finite(const BUVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

int32_t Send(GameObjHandle h, uint32_t message, void* data = nullptr) {
    if (gpAPILogic == nullptr || h == kInvalidGameObjHandle) return 0;
    return gpAPILogic->SendMessage(h, nullptr, message, data);
}

// Returns the random number unscaled; DoFloorAttack does the division.
float RandUnit() { return gpAPIUtil != nullptr ? float(gpAPIUtil->Rand()) : 0.0f; }
}  // namespace

// Set by the constructor and cleared by the destructor, so it names the manager constructed last.
GameObjHandle MultiTentacleManager::smhMyID = kInvalidGameObjHandle;

// Bytes 0 to 11 hold the first vector, 12 to 23 the second and 24 to 27 the count. out may already
// be filled when false comes back for a non-finite vector, so it must not be used then.
bool MultiTentacleAttackData::Read(const void* data, uint32_t size, MultiTentacleAttackData& out) {
    if (data == nullptr || size < kSize) return false;
    float f[6];
    std::memcpy(f, data, sizeof f);
    out.vFirst = BXVector3(f[0], f[1], f[2]);
    out.vSecond = BXVector3(f[3], f[4], f[5]);
    std::memcpy(&out.uiCount, static_cast<const uint8_t*>(data) + 24, 4);
    return Finite(out.vFirst) && Finite(out.vSecond);
}

MultiTentacleManager::MultiTentacleManager(void* paramData) : BaseLogic(2, paramData), mBlock(paramData) {
    for (uint32_t i = 0; i < kCopies; ++i) {
        mahLoop[i] = mahLow[i] = mahHigh[i] = mahHeader[i] = kInvalidGameObjHandle;
        mahSpots[i] = kInvalidGameObjHandle;
    }
    if (gpAPIGameObj != nullptr) {
        smhMyID = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
        gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, 0x4000);
    }
}

MultiTentacleManager::~MultiTentacleManager() { smhMyID = kInvalidGameObjHandle; }

void MultiTentacleManager::Init() {
    SetStateFn(kState_Idle, nullptr, nullptr, nullptr);
    SetStateFn(kState_HeaderActive, UpdateFn(&MultiTentacleManager::UpdateHeaderActive),
               StateFn(&MultiTentacleManager::EnterHeaderActive), nullptr);
}

void MultiTentacleManager::PostInit() {
    muiCount = kCopies;
    const uint32_t n = tentacle::CrcCount(mBlock, kOffTentacles);
    GameObjHandle found[4] = {kInvalidGameObjHandle, kInvalidGameObjHandle, kInvalidGameObjHandle, kInvalidGameObjHandle};
    for (uint32_t t = 0; t < 4 && t < n; ++t) {
        // The order of the template list matters: low, high, loop, then the optional header.
        found[t] = Find(k3dObjType, tentacle::CrcAt(mBlock, kOffTentacles, t));
    }
    if (n > 0 && n < 3) VK_LOG("tentacle", "F%u %s templates %u: 3 or 4 expected", camlog::Frame(), camlog::Name(smhMyID).szText, n);
    const auto copy = [](GameObjHandle templ) {
        if (templ == kInvalidGameObjHandle || gpAPIGameObj == nullptr) return kInvalidGameObjHandle;
        const GameObjHandle h = gpAPIGameObj->Copy(templ, nullptr, nullptr, 0);
        // A zero byte makes BaseTentacle clear its fix-on-init flag. The address of a local will
        // do because the message is sent, not posted.
        uint8_t fix = 0;
        Send(h, kMsg_VortexFixPosition, &fix);
        Send(h, kMsg_VortexAdjustClip);
        return h;
    };
    mhHeaderTemplate = found[3];
    for (uint32_t i = 0; i < muiCount; ++i) {
        mahLow[i] = copy(found[0]);
        mahHigh[i] = copy(found[1]);
        mahLoop[i] = copy(found[2]);
        // Without a fourth template the header handles stay -1 (never object 0).
        if (n > 3) mahHeader[i] = copy(found[3]);
    }
    muiIndex = 0;
    for (GameObjHandle& s : mahSpots) s = kInvalidGameObjHandle;
    SetNextState(kState_Idle);
}

uint32_t MultiTentacleManager::SpotCount() const {
    const uint32_t n = tentacle::CrcCount(mBlock, kOffSpots);
    // The list may name more spots than mahSpots can hold, so the count is capped at the array's
    // size.
    return n < kCopies ? n : kCopies;
}

BXVector3 MultiTentacleManager::GetFloorCentralPos(BXVector3 pos, bool averageWithCaller) {
    if (averageWithCaller) {
        const BXVector3 own = PosOf(gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr)
                                                            : kInvalidGameObjHandle);
        pos = BXVector3(0.5f * (pos.x + own.x), 0.5f * (pos.y + own.y), 0.5f * (pos.z + own.z));
    }
    PSRayIntersectionIn in;
    // The ray starts 1 above the point, so a point lying on the floor or slightly under it can
    // still find it. With pos.y 5 and a fraction of 0.1 the result is 5 + 1 - 30 * 0.1 = 3.
    in.vOrigin = BXVector3(pos.x, pos.y + 1.0f, pos.z);
    in.vDelta = BXVector3(0.0f, -kFloorReach, 0.0f);
    in.uiEnvMask = kFloorMask;
    GameObjHandle me = smhMyID;
    if (me == kGameObjHandle_Self && gpAPIGameObj != nullptr) me = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
    in.hIgnored = me;
    in.hRequester = me;
    PSRayIntersectionOut out;
    // Preset so that the height is defined as pos.y + 1 when there is no physics interface to cast
    // the ray.
    out.fFraction = 0.0f;
    if (gpAPIPhysic != nullptr) gpAPIPhysic->RayIntersect(in, out);
    return BXVector3(pos.x, pos.y + 1.0f - kFloorReach * out.fFraction, pos.z);
}

void MultiTentacleManager::Raise(GameObjHandle h, const BXVector3& front, const BXVector3& pos, bool at) {
    if (h == kInvalidGameObjHandle || gpAPIGameObj == nullptr) return;
    const BUVector3 up(0.0f, 1.0f, 0.0f);
    // The order is activate, place, emerge: the request goes last so that the tentacle begins its
    // anticipation at the new position.
    gpAPIGameObj->Activate(h, nullptr, 1);
    if (at) {
        gpAPIGameObj->SetPosAt(h, nullptr, &up, &front, &pos);
    } else {
        gpAPIGameObj->SetPos(h, nullptr, &up, &front, &pos);
    }
    Send(h, kMsg_TentacleEmerge);
}

void MultiTentacleManager::DoFloorAttack(BXVector3 centre, BXVector3 target) {
    // With the centre at height 1, a target at 2.5 brings low tentacles and one at 3 or more
    // brings high ones.
    const bool low = target.y < centre.y + 2.0f;
    for (uint32_t i = 0; i < muiCount; ++i) {
        // The step grows by one each round. With four copies and a start at 0 the indices run 0,
        // 1, 3, 2, so each side is used once.
        muiIndex = (muiIndex + i) % kCopies;
        // Maps a random number from 0 to 32767 onto -1 to 1, so 0 gives -1 and 32767 gives 1. It
        // shifts the tentacle along its side of the centre.
        const float j = -1.0f + 2.0f * RandUnit() / 32767.0f;
        BXVector3 pos = centre;
        switch (muiIndex) {
        case 0: pos.x -= 1.5f, pos.z += j; break;
        case 1: pos.x += 1.5f, pos.z += j; break;
        case 2: pos.x += j, pos.z -= 1.5f; break;
        default: pos.x += j, pos.z += 1.5f; break;
        }
        // Points outwards from the centre to the tentacle and is left unnormalised. High tentacles
        // also get a downward part of -0.4.
        BXVector3 front(pos.x - centre.x, 0.0f, pos.z - centre.z);
        VK_LOG("tentacle", "F%u %s floor attack %u index %u %s", camlog::Frame(), camlog::Name(smhMyID).szText, muiCount,
               muiIndex, low ? "low" : "high");
        if (low) {
            Raise(mahLow[muiIndex], front, pos, false);
        } else {
            front.y = -0.4f;
            Raise(mahHigh[muiIndex], front, pos, true);
        }
    }
    // Moves the cursor on, so the next attack starts from another copy.
    muiIndex = (muiIndex + 1) % kCopies;
}

void MultiTentacleManager::StartHeader() {
    // Starts as 1, so a first header that leaves the byte alone is taken as hidden.
    uint8_t hidden = 1;
    GameObjHandle spike = kInvalidGameObjHandle;
    for (uint32_t k = 0; k < kCopies; ++k) {
        // The cursor is deliberately left on the spike that was found, because SpawnHeader takes
        // its header from muiIndex.
        muiIndex = (muiIndex + k) % kCopies;
        const GameObjHandle h = mahHeader[muiIndex];
        if (h == kInvalidGameObjHandle) continue;
        Send(h, kMsg_TentacleIsHidden, &hidden);
        if (hidden == 1) {
            spike = h;
            break;
        }
    }
    // Each usable header is still out, so this round brings up nothing.
    if (spike == kInvalidGameObjHandle) return;
    const uint32_t count = SpotCount();
    // The test for zero keeps the modulus from dividing by zero when no spots are listed.
    uint32_t spot = count != 0 ? (gpAPIUtil != nullptr ? gpAPIUtil->Rand() : 0) % count : 0;
    // A spike that has gone back into hiding may still be listed under its old spot; freeing that
    // first keeps it from holding two.
    for (GameObjHandle& s : mahSpots) {
        if (s == spike) {
            s = kInvalidGameObjHandle;
            break;
        }
    }
    for (uint32_t tries = 0; tries < kCopies && mahSpots[spot] != kInvalidGameObjHandle; ++tries) spot = (spot + 1) % kCopies;
    mahSpots[spot] = spike;
    const uint32_t spotCRC = tentacle::CrcAt(mBlock, kOffSpots, spot);
    const BXVector3 spotPos = PosOf(Find(kObjType, spotCRC));
    const BXVector3 floor = GetFloorCentralPos(spotPos, false);
    const BXVector3 centre = PosOf(Find(k3dObjType, mBlock.U32(kOffCentre, 0xFFFFFFFFu)));
    VK_LOG("tentacle", "F%u %s header spawn %s#%u spot %u", camlog::Frame(), camlog::Name(smhMyID).szText,
           camlog::Name(mhHeaderTemplate).szText, muiIndex, spot);
    SpawnHeader(floor, BXVector3(spotPos.x - centre.x, 0.0f, spotPos.z - centre.z));
}

void MultiTentacleManager::SpawnHeader(BXVector3 pos, BXVector3 dir) {
    // Sinks the header below the floor height it was given, so callers pass the floor itself.
    pos.y -= kHeaderDepth;
    dir.RotateY(kHalfPi);
    const GameObjHandle h = mahHeader[muiIndex];
    if (h != kInvalidGameObjHandle && gpAPIGameObj != nullptr) {
        const BUVector3 up(0.0f, 1.0f, 0.0f);
        gpAPIGameObj->SetPos(h, nullptr, &up, &dir, &pos);
        // The reset goes first so that it cannot cancel the emerge request that follows.
        Send(h, kMsg_RespawnReset);
        Send(h, kMsg_TentacleEmerge);
        Send(h, kMsg_TentacleOneHitLeft);
    }
    // Advances even if this slot had no header, so an empty slot cannot hold up later spawns.
    muiIndex = (muiIndex + 1) % kCopies;
}

void MultiTentacleManager::EnterHeaderActive(uint32_t) {
    // Entering the state restarts the interval, and the first header comes from HandleAction
    // rather than from this timer.
    mfHeaderTimer = mfTickTimer = 0.0f;
    mfLineTimer = 0.0f;
    muiTicksSinceLine = 0;
}

void MultiTentacleManager::UpdateHeaderActive(float dt) {
    mfHeaderTimer += dt;
    mfTickTimer += dt;
    mfLineTimer += dt;
    if (mfLineTimer >= 1.0f) {
        VK_LOG("tentacle", "F%u %s header tick %u", camlog::Frame(), camlog::Name(smhMyID).szText, muiTicksSinceLine);
        // Subtracting keeps the remainder, so 1.02 carries 0.02 into the next second. The two
        // timers below restart from zero and drop their overshoot.
        mfLineTimer -= 1.0f;
        muiTicksSinceLine = 0;
    }
    if (mfHeaderTimer > kHeaderInterval) {
        mfHeaderTimer = 0.0f;
        StartHeader();
    }
    if (mfTickTimer >= kTickInterval) {
        mfTickTimer = 0.0f;
        if (gpAPILogic != nullptr) {
            // The turning is done in HeaderTick when the posted message comes back through
            // HandleMessage.
            gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_MultiTentacleHeaderTick, nullptr, 0,
                                    kPostQueue_Auto);
        }
    }
}

void MultiTentacleManager::HeaderTick() {
    const GameObjHandle hero = trigger::ControlledHero();
    const BXVector3 heroPos = PosOf(hero);
    for (GameObjHandle spike : mahSpots) {
        if (spike == kInvalidGameObjHandle || gpAPIGameObj == nullptr) continue;
        const BXVector3 p = PosOf(spike);
        BXVector3 front(p.x - heroPos.x, 0.0f, p.z - heroPos.z);
        // Turning the hero-to-spike vector by minus a quarter equals turning the spike-to-hero
        // vector by plus a quarter, so this matches how HeaderDone faces a spike to the centre.
        front.RotateY(-kHalfPi);
        const BUVector3 up(0.0f, 1.0f, 0.0f);
        // The null position leaves the spike where it stands and changes only its facing.
        gpAPIGameObj->SetPos(spike, nullptr, &up, &front, nullptr);
    }
    ++muiTicksSinceLine;
}

// Turns the finished spike to the centre, keeping its own up axis and position, then frees its
// spot for another. A sender that holds no spot is still turned.
void MultiTentacleManager::HeaderDone(GameObjHandle sender) {
    if (sender == kInvalidGameObjHandle || gpAPIGameObj == nullptr) return;
    BUVector3 x, up, z, pos;
    gpAPIGameObj->GetPos(sender, nullptr, &x, &up, &z, &pos);
    const BXVector3 centre = PosOf(Find(k3dObjType, mBlock.U32(kOffCentre, 0xFFFFFFFFu)));
    BXVector3 front(centre.x - pos.x, centre.y - pos.y, centre.z - pos.z);
    front.RotateY(kHalfPi);
    gpAPIGameObj->SetPos(sender, nullptr, &up, &front, &pos);
    for (GameObjHandle& s : mahSpots) {
        if (s == sender) {
            s = kInvalidGameObjHandle;
            break;
        }
    }
}

int32_t MultiTentacleManager::HandleMessage(uint32_t message, void* data) {
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : 0;
    // Kept as a named object because name points into its text for the rest of the function.
    const camlog::Name self(smhMyID);
    const char* name = self.szText;
    switch (message) {
    case kMsg_MultiTentacleFloorAttack:
    case kMsg_MultiTentacleSpawnHeader: {
        MultiTentacleAttackData d;
        if (!MultiTentacleAttackData::Read(data, size, d)) {
            VK_LOG("tentacle", "F%u %s attack record refused", camlog::Frame(), name);
            // Refused records still answer 1, so the message counts as handled and does not go on
            // to the base class.
            return 1;
        }
        // The record's count is capped at the pool size, which keeps DoFloorAttack from going
        // round the copies more than once.
        muiCount = d.uiCount < kCopies ? d.uiCount : kCopies;
        if (message == kMsg_MultiTentacleFloorAttack) {
            DoFloorAttack(d.vFirst, d.vSecond);
        } else {
            SpawnHeader(d.vFirst, d.vSecond);
        }
        return 1;
    }
    case kMsg_MultiTentacleSetLoopAnims: {
        if (data == nullptr || size < MultiTentacleAnimSetData::kSize) {
            VK_LOG("tentacle", "F%u %s anim sets refused", camlog::Frame(), name);
            return 1;
        }
        MultiTentacleAnimSetData sets;
        std::memcpy(sets.aahSets, data, sizeof sets.aahSets);
        std::memcpy(&sets.uiCount, static_cast<const uint8_t*>(data) + 48, 4);
        // Names each set beyond the limit, but stops at index 64 so that a huge count cannot flood
        // the log.
        for (uint32_t i = MultiTentacleAnimSetData::kMaxSets; i < sets.uiCount && i < 64; ++i) {
            VK_LOG("tentacle", "F%u %s anim set %u dropped", camlog::Frame(), name, i);
        }
        muiLoopCount = sets.uiCount < MultiTentacleAnimSetData::kMaxSets ? sets.uiCount : MultiTentacleAnimSetData::kMaxSets;
        // Each set goes to the loop tentacle of the same index, which copies 12 bytes of it as its
        // in, loop and out animations.
        for (uint32_t i = 0; i < muiLoopCount; ++i) Send(mahLoop[i], kMsg_TentacleSetAnims, sets.aahSets[i]);
        return 1;
    }
    case kMsg_MultiTentacleLoopEmerge: {
        MultiTentacleAttackData d;
        if (!MultiTentacleAttackData::Read(data, size, d)) {
            VK_LOG("tentacle", "F%u %s loop emerge refused", camlog::Frame(), name);
            return 1;
        }
        // Here the count field serves as an index, and 0xFFFFFFFF raises all loop tentacles that
        // have sets. The first vector is the position and the second the facing.
        if (d.uiCount == 0xFFFFFFFFu) {
            for (uint32_t i = 0; i < muiLoopCount; ++i) Raise(mahLoop[i], d.vSecond, d.vFirst, false);
        } else if (d.uiCount < muiLoopCount) {
            Raise(mahLoop[d.uiCount], d.vSecond, d.vFirst, false);
        } else {
            VK_LOG("tentacle", "F%u %s loop index %u ignored", camlog::Frame(), name, d.uiCount);
        }
        return 1;
    }
    case kMsg_MultiTentacleLoopOut:
        for (uint32_t i = 0; i < muiLoopCount; ++i) Send(mahLoop[i], kMsg_TentacleLoopOut);
        return 1;
    case kMsg_RespawnReset:
        // Only the record of spots is emptied; the spikes themselves get no message from here.
        for (GameObjHandle& s : mahSpots) s = kInvalidGameObjHandle;
        SetNextState(kState_Idle);
        return 1;
    case kMsg_MultiTentacleHeaderTick:
        HeaderTick();
        return 1;
    default:
        return BaseLogic::HandleMessage(message, data);
    }
}

int32_t MultiTentacleManager::HandleAction(DoActionData* data) {
    trigger::Action a;
    if (!trigger::ReadAction(data, a)) return 0;
    switch (a.uiAction) {
    case kAction_MultiTentacleStartHeaders:
        // PostInit makes the headers from one template, so the first slot stands for them all.
        if (mahHeader[0] == kInvalidGameObjHandle) {
            VK_LOG("tentacle", "F%u %s start headers refused: no header spikes", camlog::Frame(),
                   camlog::Name(smhMyID).szText);
            return 1;
        }
        SetNextState(kState_HeaderActive);
        // Brings up the first spike at once, as the state's timer would give one only after a
        // whole interval.
        StartHeader();
        return 1;
    case kAction_MultiTentacleHeaderDone: {
        // The spike to be released is the sender of the action, so a header must send it itself.
        HeaderDone(data != nullptr ? data->hSender : kInvalidGameObjHandle);
        return 1;
    }
    default:
        return BaseLogic::HandleAction(data);
    }
}

GL_LOGIC_FACTORY(MultiTentacleManager)
