// RainChunkSpawnerManager: chunks copied at random points of its box, one per 0.1 s.
#include "GameAssets/GameLogic/BaseGameplay/Manager/RainChunkSpawnerManager.h"

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/ChunkHelper.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/DestructibleChunkManager.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Spawns copies of a few template objects, one at a time, at random points of a box, and hands
// each to the chunk code to fall. Init reads the box and templates once; the active state's update
// does the spawning from them. That state is entered by the activate message or the start action
// and left by the stop action. Entering it clears the timer, while the turn among the templates
// carries on from where it was.
GL_LOGIC_FACTORY(RainChunkSpawnerManager)

RainChunkSpawnerManager::RainChunkSpawnerManager(void* paramData)
    : BaseLogic(2, paramData), mafRange{0.0f, 0.0f, 0.0f}, mfTimer(0.0f), muiNext(0), muiTemplateCount(0),
      mahTrack{kInvalidGameObjHandle, kInvalidGameObjHandle},
      mahTemplates{kInvalidGameObjHandle, kInvalidGameObjHandle, kInvalidGameObjHandle, kInvalidGameObjHandle} {
    if (gpAPIGameObj != nullptr) gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, DestructibleChunkManager::kGroup_LevelRespawn);
}

void RainChunkSpawnerManager::Init() {
    BaseLogic::Init();
    SetStateFn(kState_Active, UpdateFn(&RainChunkSpawnerManager::UpdateActive), StateFn(&RainChunkSpawnerManager::EnterActive), nullptr);
    if (gpAPIGameObj == nullptr) return;
    BUVector3 pos(0.0f, 0.0f, 0.0f);
    gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &pos);
    mvCentre = pos;
    const camparams::Reader block(GetParamData());
    mafRange[0] = fxlogic::Finite(block, kOffRangeX, 0.0f, "debris", "range");
    mafRange[1] = fxlogic::Finite(block, kOffRangeY, 0.0f, "debris", "range");
    mafRange[2] = fxlogic::Finite(block, kOffRangeZ, 0.0f, "debris", "range");
    mahTrack[0] = gpAPIGameObj->FindGameObjFromCRC(ChunkHelper::k3dObjType, block.U32(kOffTrack1, 0xFFFFFFFFu));
    mahTrack[1] = gpAPIGameObj->FindGameObjFromCRC(ChunkHelper::k3dObjType, block.U32(kOffTrack2, 0xFFFFFFFFu));
    uint32_t crcs[kMaxTemplates];
    const uint32_t listed = fxlogic::CrcList(block, GetParamData(), kOffTemplates, kMaxTemplates, crcs);
    // Found handles are packed to the front: with three names listed and the second not found,
    // slots 0 and 1 hold the first and third and the count is 2. UpdateActive indexes by this
    // count, so there must be no gaps.
    muiTemplateCount = 0;
    for (uint32_t i = 0; i < listed; ++i) {
        // A name that finds no object is skipped rather than copied as an invalid handle.
        const GameObjHandle t = gpAPIGameObj->FindGameObjFromCRC(ChunkHelper::k3dObjType, crcs[i]);
        if (t == kInvalidGameObjHandle) {
            VK_LOG("debris", "F%u rain template 0x%08X not found: skipped", fxlogic::Frame(), crcs[i]);
            continue;
        }
        mahTemplates[muiTemplateCount++] = t;
    }
    if (muiTemplateCount == 0) {
        VK_LOG("debris", "F%u rain %s has no template: removed", fxlogic::Frame(), fxlogic::NameOf(kGameObjHandle_Self).sz);
        gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
    }
}

void RainChunkSpawnerManager::EnterActive(uint32_t) { mfTimer = 0.0f; }

void RainChunkSpawnerManager::UpdateActive(float dt) {
    mfTimer += dt;
    // The count test also protects the modulo at the end, which would divide by zero without a
    // template.
    if (!(mfTimer > kInterval) || muiTemplateCount == 0 || gpAPIGameObj == nullptr) return;
    // The excess over the interval is dropped, so an update spawns at most one chunk. With updates
    // of 0.04 s the third one spawns at 0.12 s, and the next wait starts from 0.
    mfTimer = 0.0f;
    const GameObjHandle chunk = gpAPIGameObj->Copy(mahTemplates[muiNext], nullptr, nullptr, 0);
    BUVector3 p = mvCentre;
    float* axis[3] = {&p.x, &p.y, &p.z};
    for (uint32_t k = 0; k < 3; ++k) {
        const float r = mafRange[k];
        // Maps 0..32767 onto -r..+r: with a half size of 5, a draw of 0 gives -5 and 32767 gives
        // +5. Without the utility API the draw is 0, which puts the chunk at the box's lowest
        // corner.
        const float rand = gpAPIUtil != nullptr ? float(gpAPIUtil->Rand()) : 0.0f;
        *axis[k] += -r + rand * (1.0f / 32767.0f) * 2.0f * r;
    }
    VK_LOG("debris", "F%u rain %s at %.2f %.2f %.2f", fxlogic::Frame(), fxlogic::NameOf(mahTemplates[muiNext]).sz, p.x, p.y, p.z);
    // The chunk is placed before it is started and thrown, so its fall begins from the random
    // point. If the copy fails, this block is skipped but the turn still passes to the next
    // template.
    if (chunk != kInvalidGameObjHandle) {
        gpAPIGameObj->SetPos(chunk, nullptr, nullptr, nullptr, &p);
        if (gpAPILogic != nullptr) {
            ThrowDestrutibleChunkData fall;
            gpAPILogic->SendMessage(chunk, nullptr, kMsg_ChunkStart, nullptr);
            gpAPILogic->SendMessage(chunk, nullptr, kMsg_ThrowChunk, &fall);
        }
        DestructibleChunkManager::AddChunkToAnyList(chunk, true);
    }
    muiNext = (muiNext + 1) % muiTemplateCount;
}

int32_t RainChunkSpawnerManager::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_Activate) {
        if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
        SetNextState(kState_Active);
        return 1;
    }
    return BaseLogic::HandleMessage(message, data);
}

int32_t RainChunkSpawnerManager::HandleAction(DoActionData* data) {
    switch (fxlogic::ActionOf(data)) {
    case kAction_RainChunksStart:
        SetNextState(kState_Active);
        return 1;
    case kAction_RainChunksStop:
        SetNextState(kNoState);
        return 1;
    default:
        return BaseLogic::HandleAction(data);
    }
}
