// The hittable post stand-in.
#include "GameAssets/GameLogic/Main/Misc/DemoHitPost.h"

#include <cstring>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/HitData.h"
#include "GameAssets/GameLogic/Common/Manager/GlowManager.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Counts and logs hits, reports each one back as taken and makes the struck object glow. Init puts
// the object into the hittable group; HandleMessage then decodes kMsg_HitData, builds one result
// from it, sends that to those behind the hit and starts the glow through GlowManager. No health
// is kept, so earlier hits do not change the answer.
DemoHitPost::DemoHitPost(void* paramData) : BaseLogic(0, paramData), muiHits(0) {}

void DemoHitPost::Init() {
    BaseLogic::Init();
    if (gpAPIGameObj != nullptr) gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kHittableGroup);
}

int32_t DemoHitPost::HandleMessage(uint32_t message, void* data) {
    if (message != kMsg_HitData) return BaseLogic::HandleMessage(message, data);
    // A hit without data is still answered with 1, but neither counted nor logged.
    if (data == nullptr || gpAPIGameObj == nullptr) return 1;
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : HitData::kWireSize;
    // The size is capped both ways: a shorter message is not read past its end, and a longer one
    // is cut at kWireSize.
    const HitData hit = HitData::FromBytes(data, size < HitData::kWireSize ? size : HitData::kWireSize);
    const GameObjHandle self = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
    ++muiHits;
    VK_LOG("hits", "F%u %s hit type %u dmg %d", camlog::Frame(), camlog::Name(self).szText, hit.uiType, hit.iDamage);
    // Taken: told to the attacker, then to the source.
    HitDataResult result;
    result.uiWord = hit.uiTagValue;
    result.ucCode = HitDataResult::kCode_Taken;
    result.hObject = self;
    std::memcpy(result.afPosition, hit.afOrigin, sizeof result.afPosition);
    std::memcpy(result.afOffset, hit.afOrigin, sizeof result.afOffset);
    std::memcpy(result.afDirection, hit.afDirection, sizeof result.afDirection);
    if (gpAPILogic != nullptr) {
        // The result is a local passed by address, so it has to be sent, not posted.
        if (hit.hAttacker != kInvalidGameObjHandle) gpAPILogic->SendMessage(hit.hAttacker, nullptr, kMsg_HitResult, &result);
        // When one object is both attacker and source it gets a single answer.
        if (hit.hSource != kInvalidGameObjHandle && hit.hSource != hit.hAttacker) {
            gpAPILogic->SendMessage(hit.hSource, nullptr, kMsg_HitResult, &result);
        }
    }
    // Red for 0.3 s.
    GlowManagerData glow;
    glow.hObject = self;
    // Rise and fall are zero, so the whole time lies in fDuration.
    glow.fRise = 0.0f;
    glow.fDuration = kRedSeconds;
    glow.fFall = 0.0f;
    glow.aucColour[0] = 255, glow.aucColour[1] = 0, glow.aucColour[2] = 0, glow.aucColour[3] = 255;
    GlowManager::StartGlow(self, nullptr, &glow);
    return 1;
}

GL_LOGIC_FACTORY(DemoHitPost)
