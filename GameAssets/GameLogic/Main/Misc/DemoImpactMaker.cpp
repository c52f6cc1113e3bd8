// The wall-marking stand-in.
#include "GameAssets/GameLogic/Main/Misc/DemoImpactMaker.h"

#include <cmath>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/Physic/PSQueryRecords.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "GameAssets/GameLogic/Common/FX/FXDecalManager.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

// Fires a timed series of rays from the object towards a row of aim points and requests a decal
// where each one hits. kMsg_Activate resets counter and clock and fires the first shot, Update
// calls Fire for the shots that have fallen due, and Fire works out the aim from the shot's
// number, casts the ray and sends the request. The parameter block is kept by address and read
// again for each shot, so it must stay valid as long as the object runs. Its float fields count as
// 0 when not finite.
float ImpactField(const camparams::Reader& block, uint32_t offset) {
    const float v = block.F32(offset, 0.0f);
    return std::isfinite(v) ? v : 0.0f;
}

}  // namespace

DemoImpactMaker::DemoImpactMaker(void* paramData)
    : BaseLogic(1, paramData), mpBlock(paramData), muiSent(0), muiCount(0), mfClock(0.0f), mbRunning(false) {
    SetStateFn(0, UpdateFn(&DemoImpactMaker::Update), nullptr, nullptr);
    SetNextState(0);
    const camparams::Reader block(mpBlock);
    // A block too short for the maker's own fields gives a count of 0, and activation then starts
    // nothing. A count of 100 is cut to 64.
    const uint32_t count = block.Size() >= kBlockSize ? block.U32(kOffCount, 0) : 0;
    muiCount = count < kMaxCount ? count : kMaxCount;
}

int32_t DemoImpactMaker::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_Activate) {
        mbRunning = muiCount > 0;
        muiSent = 0;
        mfClock = 0.0f;
        // Leaves muiSent at 1, so Update waits one interval before the next shot.
        if (mbRunning) Fire();
        return 1;
    }
    if (message == kMsg_Deactivate) {
        mbRunning = false;
        return 1;
    }
    return BaseLogic::HandleMessage(message, data);
}

void DemoImpactMaker::Update(float dt) {
    if (!mbRunning) return;
    const float interval = ImpactField(camparams::Reader(mpBlock), kOffInterval);
    // The clock runs on from activation, so a long frame catches up: with an interval of 0.5 s and
    // a first step of 1.2 s, shots 1 and 2 both fire in this call. With an interval of 0 the rest
    // fire at once, and the loop ends when Fire clears mbRunning.
    mfClock += dt;
    // Each request at its own moment: i x interval after the first.
    while (mbRunning && mfClock + 0.0001f >= interval * float(muiSent)) Fire();
}

void DemoImpactMaker::Fire() {
    if (muiSent >= muiCount) {
        mbRunning = false;
        return;
    }
    const camparams::Reader block(mpBlock);
    // Counted before the checks below, so a shot that misses or cannot be sent is used up and not
    // tried again.
    const uint32_t i = muiSent++;
    // Five shots give 0, 0.25, 0.5, 0.75 and 1. A lone shot aims at the middle, which also avoids
    // dividing by zero.
    const float t = muiCount > 1 ? float(i) / float(muiCount - 1) : 0.5f;
    const float rise = (i & 1) != 0 ? ImpactField(block, kOffRise) : 0.0f;
    float aim[3];
    for (uint32_t k = 0; k < 3; ++k) {
        const float a = ImpactField(block, kOffAimFirst + 4 * k), b = ImpactField(block, kOffAimLast + 4 * k);
        // The rise goes into y alone: from y 1 to 3 over five shots with a rise of 0.5, shot 1
        // aims at 1.5 + 0.5 = 2.
        aim[k] = a + (b - a) * t + (k == 1 ? rise : 0.0f);
    }
    if (FXDecalManager::smhFXDecalManager == kInvalidGameObjHandle || gpAPILogic == nullptr || gpAPIGameObj == nullptr ||
        gpAPIPhysic == nullptr) {
        return;
    }
    BUVector3 side, up, at, from;
    gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &side, &up, &at, &from);
    // The shot: against the environment only (what stands before a wall does not stop it), with
    // the decal manager's own filter: a surface only the cameras meet takes no mark, so the shot
    // goes through it.
    PSRayIntersectionIn in;
    in.vOrigin = from;
    // The ray goes on past the aim point, so that point may lie short of the wall: 4 m away gives
    // a 12 m ray.
    in.vDelta = BUVector3((aim[0] - from.x) * kReach, (aim[1] - from.y) * kReach, (aim[2] - from.z) * kReach);
    in.uiObjMask = 0;
    in.uiEnvMask = 0x2000001u;
    in.hIgnored = kInvalidGameObjHandle;
    in.hRequester = kGameObjHandle_Self;
    PSRayIntersectionOut out;
    if (gpAPIPhysic->RayIntersect(in, out) == 0) {
        VK_LOG("fx", "F%u impact %u missed", fxlogic::Frame(), i);
        return;
    }
    BXMatrix4 m = BXMatrix4::sIdentity;
    // The normal becomes the third axis and the hit point the position; the first two axes stay
    // those of the identity.
    m.af[8] = out.vNormal.x, m.af[9] = out.vNormal.y, m.af[10] = out.vNormal.z;
    m.af[12] = out.vPoint.x, m.af[13] = out.vPoint.y, m.af[14] = out.vPoint.z;
    // Sent, never posted: the request carries the addresses of the block and the matrix.
    FXDecalRequestData request{mpBlock, &m};
    gpAPILogic->SendMessage(FXDecalManager::smhFXDecalManager, nullptr, kMsg_RequestDecal, &request);
}

GL_LOGIC_FACTORY(DemoImpactMaker)
