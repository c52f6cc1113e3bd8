// The redirection objects.
#include "GameAssets/GameLogic/Common/Objects/RedirectionObj.h"

#include <cstring>

#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/EngineMessages.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLArgBlockArray.h"
#include "Engine/GameObj/GOTimer.h"
#include "GameAssets/GameLogic/BaseGameplay/CostumeManager.h"
#include "GameAssets/GameLogic/Common/Misc/CommonFXUtil.h"
#include "GameAssets/GameLogic/Main/Util/DataUtil.h"
#include "GameAssets/GameLogic/Main/Util/TriggerUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"

namespace {
// Hands each message an object does not handle itself to the first live one of its targets,
// wrapped together with the sender's handle. The clone puts its own steps in front of that path:
// trail events, timers and costume changes stop there. A trail event switches motion trails on,
// records them in two bit masks and starts timers, and the timers later pause and disable the
// trails recorded. The masks are the state that event and timer handling share.
constexpr uint32_t kRoAnyObject = 264;
constexpr uint32_t kRoTarget0Offset = 12;
constexpr uint32_t kRoTarget1Offset = 16;
constexpr uint32_t kRoTarget2Offset = 20;
// The trail event's record: pause delay, disable delay and the trail numbers from byte 12.
constexpr uint32_t kRoPauseOffset = 12;
constexpr uint32_t kRoDisableOffset = 16;
constexpr uint32_t kRoTrailsOffset = 20;
constexpr uint32_t kRoMaxTrails = 16;
constexpr uint8_t kRoCostumeType = CostumeManager::kType_Main;

// One element of the trail list: the element header, then the trail number counted from 1.
struct RoTrailElement {
    uint32_t auiHeader[3];
    uint32_t uiTrail;
};

GameObjHandle RoFind(uint32_t crc) {
    if (gpAPIGameObj == nullptr || crc == 0xFFFFFFFFu || crc == 0) return kInvalidGameObjHandle;
    return gpAPIGameObj->FindGameObjFromCRC(kRoAnyObject, crc);
}

float RoReadF32(const uint8_t* p) {
    float v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
}  // namespace

RedirectionObj::RedirectionObj(void* paramData) : BaseLogic(0, paramData, 1) {
    const ParamFields block(paramData);
    mhTarget0 = RoFind(block.U32(kRoTarget0Offset, 0xFFFFFFFFu));
    mhTarget1 = RoFind(block.U32(kRoTarget1Offset, 0xFFFFFFFFu));
    if (gpAPIGameObj != nullptr) mhSelf = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
    // The third target is read as a ready handle and stored as it is, while the first two are
    // looked up by CRC.
    mhTarget2 = block.U32(kRoTarget2Offset, kInvalidGameObjHandle);
}

int32_t RedirectionObj::HandleMessage(uint32_t message, void* data) {
    // The new target replaces the first one, which is tried before the other two, so it takes over
    // as long as it is a live object.
    if (message == kMsg_SetRedirectionTarget && data != nullptr) {
        std::memcpy(&mhTarget0, data, sizeof mhTarget0);
        return 1;
    }
    if (CommonFXUtil::CheckAnimEventForFxAndSound(kGameObjHandle_Self, nullptr, message, data) != 0) return 1;
    if (gpAPIGameObj != nullptr && gpAPILogic != nullptr) {
        for (const GameObjHandle target : {mhTarget0, mhTarget1, mhTarget2}) {
            if (target == kInvalidGameObjHandle || gpAPIGameObj->IsKilled(target, nullptr)) continue;
            // The record lives on the stack and carries the original data pointer, so the receiver
            // can use it only during this call. The first live target ends the loop and its answer
            // becomes the result, without BaseLogic seeing the message.
            ForwardAnimEventData forward{mhSelf, message, data};
            return gpAPILogic->SendMessage(target, nullptr, kMsg_ForwardAnimEvent, &forward);
        }
    }
    return BaseLogic::HandleMessage(message, data);
}

VKCloneRedirectionObj::VKCloneRedirectionObj(void* paramData) : RedirectionObj(paramData) {
    if (gpAPIGameObj != nullptr) gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kCloneGroupMask);
}

void VKCloneRedirectionObj::Init() {
    // The costume manager gives the clone its universe's main geometry.
    CostumeManager::ApplyCurrentCostume(muiUniverse, kGameObjHandle_Self, kRoCostumeType);
}

uint32_t VKCloneRedirectionObj::IsMotionTrailHandled(uint32_t message, void* data) {
    if (message != kMsg_AnimEvent || data == nullptr) return 0;
    AnimEvent_MsgData event;
    std::memcpy(&event, data, sizeof event);
    if (event.uiEventId != kTrailEventCRC) return 0;
    uint8_t record[CommonFXUtil::kMaxEventBlock] = {};
    uint32_t size = 0;
    if (gpAPIAnimation != nullptr) {
        size = gpAPIAnimation->AnimationGetEventParams(event.hAnim, event.uiEventId, event.fTime, record, sizeof record);
        // A reported size above the buffer is cut, so the checks in HandleTrailRecord stay within
        // the bytes held here.
        if (size > sizeof record) size = sizeof record;
    }
    // The event counts as taken even when its record turns out too short, so it is not forwarded
    // to a target.
    HandleTrailRecord(record, size);
    return 1;
}

uint32_t VKCloneRedirectionObj::HandleTrailRecord(const uint8_t* record, uint32_t size) {
    if (record == nullptr || size < kRoTrailsOffset + 4) return 0;
    const float pauseDelay = RoReadF32(record + kRoPauseOffset);
    const float disableDelay = RoReadF32(record + kRoDisableOffset);
    const auto* trails = reinterpret_cast<const GLArgBlockArray<RoTrailElement>*>(record + kRoTrailsOffset);
    if (trails->IsInside(record, record + size)) {
        for (uint32_t i = 0; i < trails->GetCount(); ++i) {
            RoTrailElement e{};
            // Trail numbers run from 1 to 16 because each mask has 16 bits: number 3 becomes trail
            // index 2 and bit 0x4. Other numbers are skipped.
            if (!trails->GetElement(i, e) || e.uiTrail == 0 || e.uiTrail > kRoMaxTrails) continue;
            const uint32_t n = e.uiTrail;
            const uint32_t trail = n - 1;
            muiPauseMask = uint16_t(muiPauseMask | (1u << trail));
            muiDisableMask = uint16_t(muiDisableMask | (1u << trail));
            if (gpAPI3dObj != nullptr) {
                gpAPI3dObj->MotionTrailSetEnable(mhSelf, nullptr, true, trail);
                gpAPI3dObj->MotionTrailSetPause(mhSelf, nullptr, false, trail);
            }
        }
    }
    if (gpAPIGameObj != nullptr) {
        // Without a positive pause delay no pause timer starts and the trails run on until the
        // disable timer, which is started for every accepted record.
        if (pauseDelay > 0.0f) gpAPIGameObj->TimerSingleShot(mhSelf, nullptr, kPauseTimerId, pauseDelay, false);
        gpAPIGameObj->TimerSingleShot(mhSelf, nullptr, kDisableTimerId, disableDelay, false);
    }
    return 1;
}

void VKCloneRedirectionObj::HandleTimer(const void* data) {
    if (data == nullptr) return;
    Timer_MsgData timer;
    std::memcpy(&timer, data, sizeof timer);
    // The count is 0 without the 3D API, so the loops below make no call through a null pointer,
    // but the masks are still cleared.
    const uint32_t count = gpAPI3dObj != nullptr ? gpAPI3dObj->MotionTrailGetCount(mhSelf, nullptr) : 0u;
    if (timer.uiId == kPauseTimerId) {
        for (uint32_t t = 0; t < count && t < kRoMaxTrails; ++t) {
            if ((muiPauseMask & (1u << t)) != 0) gpAPI3dObj->MotionTrailSetPause(mhSelf, nullptr, true, t);
        }
        muiPauseMask = 0;
    } else if (timer.uiId == kDisableTimerId) {
        for (uint32_t t = 0; t < count && t < kRoMaxTrails; ++t) {
            if ((muiDisableMask & (1u << t)) != 0) gpAPI3dObj->MotionTrailSetEnable(mhSelf, nullptr, false, t);
        }
        // The pause bits go as well: those recorded without a pause timer would otherwise stay and
        // let a later event's timer pause trails it did not name.
        muiPauseMask = 0;
        muiDisableMask = 0;
    }
}

int32_t VKCloneRedirectionObj::HandleMessage(uint32_t message, void* data) {
    if (IsMotionTrailHandled(message, data) != 0) return 1;
    if (message == kMsg_Timer) {
        HandleTimer(data);
        return 2;
    }
    if (message == kMsg_CostumeChanged) {
        uint32_t universe = 0xFFFFFFFFu;
        if (data != nullptr) std::memcpy(&universe, data, sizeof universe);
        // Only a change in the clone's own universe matters, and missing data reads as universe
        // -1. Either way the message ends here and is not forwarded.
        if (universe == muiUniverse && gpAPILogic != nullptr && CostumeManager::smhCostumeManager != kInvalidGameObjHandle) {
            CostumeManager::ApplyCurrentCostume(muiUniverse, mhSelf, kRoCostumeType);
        }
        return 1;
    }
    return RedirectionObj::HandleMessage(message, data);
}

GL_LOGIC_FACTORY(RedirectionObj)
GL_LOGIC_FACTORY(VKCloneRedirectionObj)
