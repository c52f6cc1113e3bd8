// The sentry stand-in.
#include "GameAssets/GameLogic/BaseEnemies/Misc/DemoSentry.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "BaseUtils/BUCrc.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLPostedMessage.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

// The fist primitive of the enemy model.
uint32_t FistCRC() {
    static const uint32_t crc = BUCRCGenerate("EnemyFist");
    return crc;
}

// The stand-in list's clips by entry (animation cues by name CRC; entries not listed play
// nothing).
struct ListEntry {
    uint32_t uiEntry;
    const char* szCue;
};
constexpr ListEntry kListEntries[] = {
    {DemoSentry::kAnimIdle, "EnemyIdle"},
    {DemoSentry::kAnimSwing, "EnemySwing"},
    {DemoSentry::kAnimFlinch, "EnemyFlinch"},
    {DemoSentry::kAnimStop, "EnemyStop"},
};


}  // namespace

// The body capsule of the enemy model.
const BaseAIParams DemoSentry::skParams = {BUCRCGenerate("EnemyCapsule")};

DemoSentry::DemoSentry(void* paramData) : BaseAI(&skParams, kSentryStateCount, paramData, kLayerCount) {
    // The demo's sentry object, named in the log by its name.
    camlog::AddKnownName("Sentry");
    const camlog::Name name(mhOwnObject);
    std::snprintf(mszLogName, sizeof mszLogName, "%s", name.szText);
    mSwing.uiType = kSwingType;
    mSwing.uiDamage = kSwingDamage;
    for (uint32_t& a : mauiAnimList) a = 0xFFFFFFFFu;
    SetStateFn(kState_Watch, UpdateFn(&DemoSentry::UpdateWatch), StateFn(&DemoSentry::EnterWatch),
               StateFn(&DemoSentry::ExitWatch), nullptr, nullptr, nullptr, kState_Active);
}

void DemoSentry::PostInit() {
    BaseAI::PostInit();
    SetNextState(kState_Watch, kMainLayer);
}

void DemoSentry::FillStandInAnimList(uint32_t* list, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) list[i] = 0xFFFFFFFFu;
    for (const ListEntry& e : kListEntries) {
        if (e.uiEntry >= count) continue;
        list[e.uiEntry] = gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(23, BUCRCGenerate(e.szCue)) : 0xFFFFFFFFu;
    }
}

void DemoSentry::InitAnimList() {
    FillStandInAnimList(mauiAnimList, kAnimListCount);
    mphAnimList = mauiAnimList;
    muiAnimCount = kAnimListCount;
}

void DemoSentry::EnterWatch(uint32_t) {
    mfSwingTime = -1.0f;
    // A watchful turn: at the helper's default speeds (5 degrees a second under 20 degrees off)
    // it would keep looking past a hero who steps out a little aside.
    mMove.SetLookZone(kLookZoneMin, kLookZoneMax);
    mMove.SetLookMaxSpeed(kLookSpeedMin, kLookSpeedMax);
    PlayAnimSet(kAnimIdle, 1, 0.2f, 0, 0, 1.0f, 0.0f, true, nullptr);
}

void DemoSentry::ExitWatch(uint32_t) {
    if (mfSwingTime >= 0.0f && mfSwingTime < kSwingOnSeconds) ActivateAttackCol(false, FistCRC());
    mHitHelper.mpCurrentDef = nullptr;
    mfSwingTime = -1.0f;
}

void DemoSentry::UpdateWatch(float dt) { Watch(dt); }

void DemoSentry::Watch(float dt) {
    const AITargetRecord* target = mKnowledgeBank.mpTarget;
    const bool hasTarget = target != nullptr && target->hTarget != kInvalidGameObjHandle;
    if (hasTarget && mKnowledgeBank.mbTargetVisible != 0) UpdateLookAt(dt, 1.0f);
    // The swing: the fist's attack collision on for its first 0.3 s.
    if (mfSwingTime >= 0.0f) {
        const float before = mfSwingTime;
        mfSwingTime += dt;
        if (before < kSwingOnSeconds && mfSwingTime >= kSwingOnSeconds) {
            ActivateAttackCol(false, FistCRC());
            mHitHelper.mpCurrentDef = nullptr;
        }
        if (mfSwingTime < kSwingSeconds) return;
        mfSwingTime = -1.0f;
        PlayAnimSet(kAnimIdle, 1, 0.2f, 0, 0, 1.0f, 0.0f, false, nullptr);
    }
    if (!hasTarget || !(mKnowledgeBank.mfTargetDistance <= kReach)) return;
    mHitHelper.Reset();
    mHitHelper.mhOwner = mhOwnObject;
    mHitHelper.mpCurrentDef = &mSwing;
    mfSwingTime = 0.0f;
    PlayAnimSet(kAnimSwing, 0, 0.1f, 0, 0, 1.0f, 0.0f, false, nullptr);
    ActivateAttackCol(true, FistCRC());
}

bool DemoSentry::ReadProbe(const void* data, uint32_t* kind, uint32_t (&words)[kProbeWords], uint32_t* count) {
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : GLPostedMessage::kUnknownSize;
    if (data == nullptr || (size != GLPostedMessage::kUnknownSize && size < 8)) return false;
    uint32_t header[2];
    std::memcpy(header, data, sizeof header);
    uint32_t n = header[1] < kProbeWords ? header[1] : kProbeWords;
    if (size != GLPostedMessage::kUnknownSize && (size - 8) / 4 < n) n = (size - 8) / 4;
    for (uint32_t& w : words) w = 0;
    std::memcpy(words, static_cast<const uint8_t*>(data) + 8, n * 4);
    *kind = header[0];
    *count = n;
    return true;
}

void DemoSentry::Probe(const void* data) {
    uint32_t kind = 0, count = 0;
    uint32_t words[kProbeWords];
    if (!ReadProbe(data, &kind, words, &count)) return;
    switch (kind) {
        case 0: {
            char line[256];
            int at = 0;
            for (uint32_t i = 0; i < count && at < int(sizeof line) - 24; ++i) {
                at += std::snprintf(line + at, sizeof line - size_t(at), " %u %u", words[i], AIKnowledgeBank::MetaClassOf(words[i]));
            }
            line[at] = '\0';
            VK_LOG("enemy", "F%u %s meta%s", camlog::Frame(), LogName(), line);
            break;
        }
        case 1:
            for (uint32_t i = 0; i < count; ++i) {
                AIKnowledgeOrder order;
                order.ucType = uint8_t(words[i]);
                if (mKnowledgeBank.PushOrder(order)) {
                    VK_LOG("enemy", "F%u %s order push %u", camlog::Frame(), LogName(), words[i] & 0xFFu);
                } else {
                    VK_LOG("enemy", "F%u %s order push refused", camlog::Frame(), LogName());
                }
            }
            break;
        case 2:
            for (uint32_t i = 0; i < (count > 0 ? count : 1u); ++i) {
                if (mKnowledgeBank.TakeOrder()) {
                    VK_LOG("enemy", "F%u %s order take %u", camlog::Frame(), LogName(), mKnowledgeBank.mCurrentOrder.ucType);
                } else {
                    VK_LOG("enemy", "F%u %s order take none", camlog::Frame(), LogName());
                }
            }
            break;
        case 3:
            for (uint32_t i = 0; i < count; ++i) {
                float r = 0.0f;
                std::memcpy(&r, &words[i], 4);
                if (!(r > 0.0f)) {
                    VK_LOG("enemy", "F%u %s halo %g off", camlog::Frame(), LogName(), double(r));
                    continue;
                }
                const BXVector3 c = HaloColour(r);
                VK_LOG("enemy", "F%u %s halo %g %.4f %.4f %.4f", camlog::Frame(), LogName(), double(r), double(c.x), double(c.y),
                       double(c.z));
            }
            break;
        default:
            break;
    }
}

int32_t DemoSentry::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_DemoAIProbe) {
        Probe(data);
        return 1;
    }
    if (message == kMsg_QueryEyeBone || message == kMsg_GetTargetBone) {
        // The model's head bone serves as both (255 when the model has none).
        if (data != nullptr && gpAPI3dObj != nullptr) {
            const uint32_t bone = gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr,
                                                                   BUCRCGenerate(message == kMsg_QueryEyeBone ? "EnemyEye" : "Head"));
            std::memcpy(data, &bone, 4);
        }
        return 1;
    }
    return BaseAI::HandleMessage(message, data);
}

GL_LOGIC_FACTORY(DemoSentry)
