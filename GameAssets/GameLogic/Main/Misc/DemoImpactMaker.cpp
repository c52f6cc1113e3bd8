// The wall-marking stand-in.
#include "GameAssets/GameLogic/Main/Misc/DemoImpactMaker.h"

#include <cmath>

#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/Common/FX/FXDecalManager.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"

namespace {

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
    const uint32_t count = block.Size() >= kBlockSize ? block.U32(kOffCount, 0) : 0;
    muiCount = count < kMaxCount ? count : kMaxCount;
}

int32_t DemoImpactMaker::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_Activate) {
        mbRunning = muiCount > 0;
        muiSent = 0;
        mfClock = 0.0f;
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
    const uint32_t i = muiSent++;
    const float t = muiCount > 1 ? float(i) / float(muiCount - 1) : 0.5f;
    const float gap = std::fabs(ImpactField(block, kOffGap));
    const float x0 = ImpactField(block, kOffX0), x1 = ImpactField(block, kOffX1);
    float x = x0 + (x1 - x0 - 2.0f * gap) * t;
    if (x > -gap) x += 2.0f * gap;
    const float y = (i & 1) != 0 ? ImpactField(block, kOffY1) : ImpactField(block, kOffY0);
    const float facing = ImpactField(block, kOffFacing) < 0.0f ? -1.0f : 1.0f;
    BXMatrix4 m = BXMatrix4::sIdentity;
    m.af[8] = 0.0f, m.af[9] = 0.0f, m.af[10] = facing;
    m.af[12] = x, m.af[13] = y, m.af[14] = ImpactField(block, kOffWall);
    if (FXDecalManager::smhFXDecalManager == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    // Sent, never posted: the request carries the addresses of the block and the matrix.
    FXDecalRequestData request{mpBlock, &m};
    gpAPILogic->SendMessage(FXDecalManager::smhFXDecalManager, nullptr, kMsg_RequestDecal, &request);
}

GL_LOGIC_FACTORY(DemoImpactMaker)
