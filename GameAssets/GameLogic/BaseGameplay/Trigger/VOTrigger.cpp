// The voice-over trigger.
#include "GameAssets/GameLogic/BaseGameplay/Trigger/VOTrigger.h"

#include "Engine/EngineMessages.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "GameAssets/GameLogic/Common/Manager/Audio/VOManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {
// Turns a play action into one voice-over request, then holds further requests back for a random
// cooldown. HandleAction lets a request through only while the object is active and mbReady is
// set; Play resolves speaker, bone and cue and hands them to VOManager. The timer made in PostInit
// carries the cooldown: Play starts it and clears mbReady, and either the timer message or a level
// respawn sets mbReady again.
constexpr uint32_t kVOResourceType = 12;
constexpr uint32_t kVOPriorityType = 6;
constexpr uint32_t kVOPriorityClass = 4;
}  // namespace

VOTrigger::VOTrigger(void* paramData) : BaseLogic(0, paramData), mBlock(paramData), muiTimer(0), mbReady(true) {
    trigger::AddGroups(0x2000u);
}

VOTrigger::~VOTrigger() {
    // A handle of 0 means PostInit made no timer, so there is nothing to kill.
    if (muiTimer != 0 && gpAPIGameObj != nullptr) gpAPIGameObj->TimerKill(muiTimer);
}

void VOTrigger::PostInit() {
    BaseLogic::PostInit();
    // With a maximum cooldown of practically zero muiTimer stays 0, so Play never clears mbReady
    // and the trigger is never held back.
    if (mBlock.F32(kOffMaxCooldown) > 0.000001f && gpAPIGameObj != nullptr) {
        muiTimer = gpAPIGameObj->TimerCreate(kGameObjHandle_Self, nullptr, 0);
    }
}

void VOTrigger::Play() {
    const uint32_t speakerCRC = mBlock.U32(kOffSpeakerCRC, 0xFFFFFFFFu);
    const uint32_t boneCRC = mBlock.U32(kOffBoneCRC, 0xFFFFFFFFu);
    // 0xFFFFFFFF marks a name that is not set. Without a speaker the bone is not looked up and
    // stays 0, yet the request still goes out.
    const GameObjHandle speaker = speakerCRC != 0xFFFFFFFFu && gpAPIGameObj != nullptr
                                      ? gpAPIGameObj->FindGameObjFromCRC(trigger::kAnyObjType, speakerCRC)
                                      : kInvalidGameObjHandle;
    uint32_t bone = 0;
    if (speaker != kInvalidGameObjHandle && boneCRC != 0xFFFFFFFFu && gpAPI3dObj != nullptr) {
        bone = gpAPI3dObj->FindBoneIndexFromCRC(speaker, nullptr, boneCRC);
    }
    const uint32_t vo = mBlock.U32(kOffVOCRC, 0xFFFFFFFFu);
    const uint32_t cue = gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(kVOResourceType, vo) : 0xFFFFFFFFu;
    VK_LOG("trigger", "F%u trigger %s vo %s", trigger::Frame(), trigger::SelfName().sz, LogNames::Of(vo).sz);
    VOManager::AddVO(cue, kVOPriorityType, speaker, bone, trigger::Self(), mBlock.F32(kOffChance), true, kVOPriorityClass);
    const float lo = mBlock.F32(kOffMinCooldown), hi = mBlock.F32(kOffMaxCooldown);
    if (hi > 0.0f && muiTimer != 0 && gpAPIGameObj != nullptr) {
        const float r = gpAPIUtil != nullptr ? float(gpAPIUtil->Rand()) : 0.0f;
        // The factor is about 1/32767, so a draw of 0 gives lo and one of 32767 gives hi. With lo
        // 2, hi 6 and a draw of 16384 the interval is 2 + 0.5 * 4 = 4.
        gpAPIGameObj->TimerSetInterval(muiTimer, lo + r * 0.0000305185f * (hi - lo));
        gpAPIGameObj->TimerStart(muiTimer);
        // Cleared only where the timer was started; without a running timer only a respawn would
        // set it again.
        mbReady = false;
    }
}

int32_t VOTrigger::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_Timer) {
        mbReady = true;
        // Stopped here so that one Play gives one cooldown.
        if (muiTimer != 0 && gpAPIGameObj != nullptr) gpAPIGameObj->TimerStop(muiTimer);
        return 2;
    }
    // Unlike the timer message, this one also goes on to the base class.
    if (message == kMsg_LevelRespawned) {
        if (muiTimer != 0 && gpAPIGameObj != nullptr) {
            gpAPIGameObj->TimerReset(muiTimer);
            gpAPIGameObj->TimerStop(muiTimer);
        }
        mbReady = true;
    }
    return BaseLogic::HandleMessage(message, data);
}

int32_t VOTrigger::HandleAction(DoActionData* data) {
    trigger::Action a;
    if (!trigger::ReadAction(data, a)) return 0;
    if (a.uiAction == kAction_VOTriggerPlay) {
        const bool active = gpAPIGameObj != nullptr && gpAPIGameObj->IsActive(kGameObjHandle_Self, nullptr);
        // A refused request is dropped, not kept for the end of the cooldown.
        if (!active || !mbReady) {
            VK_LOG("trigger", "F%u trigger %s vo refused", trigger::Frame(), trigger::SelfName().sz);
            return 0;
        }
        Play();
        return 1;
    }
    if (a.uiAction == kAction_VOTriggerIdle) return 1;
    return BaseLogic::HandleAction(data);
}

GL_LOGIC_FACTORY(VOTrigger)
