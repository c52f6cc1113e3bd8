// The demo enemy stand-in.
#include "GameAssets/GameLogic/BaseEnemies/Misc/DemoEnemy.h"

#include <cstring>

#include "BaseUtils/BUCrc.h"
#include "GameAssets/GameLogic/BaseEnemies/Misc/DemoSentry.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

BaseEnemyParams MakeParams() {
    BaseEnemyParams p;
    p.uiBodyPrimCRC = BUCRCGenerate("EnemyCapsule");
    return p;
}

}  // namespace

// The body capsule of the enemy model.
const BaseEnemyParams DemoEnemy::skParams = MakeParams();

const BaseEnemyParams* DemoEnemy::NamedParams() {
    // The demo's template, named in the log (and its copies after it) from its construction on.
    camlog::AddKnownName("DemoEnemy");
    return &skParams;
}

DemoEnemy::DemoEnemy(void* paramData) : BaseEnemy(NamedParams(), kEnemyStateCount, paramData) {
    for (uint32_t& a : mauiAnimList) a = 0xFFFFFFFFu;
}

void DemoEnemy::PostInit() {
    BaseEnemy::PostInit();
    if (IsTemplate()) return;
    PlayAnimSet(kAnimIdle, 1, 0.2f, 0, 0, 1.0f, 0.0f, true, nullptr);
}

void DemoEnemy::InitAnimList() {
    DemoSentry::FillStandInAnimList(mauiAnimList, kAnimListCount);
    mphAnimList = mauiAnimList;
    muiAnimCount = kAnimListCount;
}

int32_t DemoEnemy::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_DemoAIProbe) {
        Probe(data);
        return 1;
    }
    return BaseEnemy::HandleMessage(message, data);
}

void DemoEnemy::Probe(const void* data) {
    uint32_t kind = 0, count = 0;
    uint32_t words[DemoSentry::kProbeWords];
    if (!DemoSentry::ReadProbe(data, &kind, words, &count)) return;
    switch (kind) {
        case 10:
            VK_LOG("enemy", "F%u %s states %u", camlog::Frame(), LogName(), HeldStateCount());
            break;
        case 11: {
            // As for a dead enemy (health 0).
            const uint32_t health = mKnowledgeBank.muiHealth;
            mKnowledgeBank.muiHealth = 0;
            for (uint32_t i = 0; i < count; ++i) {
                VK_LOG("enemy", "F%u %s %s in Dead %s", camlog::Frame(), LogName(), StateName(words[i]),
                       AcceptedWhileDead(words[i]) ? "accepted" : "refused");
            }
            mKnowledgeBank.muiHealth = health;
            break;
        }
        case 12:
            for (uint32_t i = 0; i < count; ++i) {
                float h = 0.0f;
                std::memcpy(&h, &words[i], 4);
                mKnowledgeBank.mfGroundDistance = 0.0f;
                mKnowledgeBank.mvTargetPos = BXVector3(0.0f, OwnPos().y + h, 0.0f);
                VK_LOG("enemy", "F%u %s target too high %g %d", camlog::Frame(), LogName(), double(h), CheckTargetTooHigh() ? 1 : 0);
            }
            break;
        default:
            break;
    }
}

GL_LOGIC_FACTORY(DemoEnemy)
