// Level objects that pass the messages they do not handle to the object owning the
// behaviour: the first live of up to three targets gets them wrapped in kMsg_ForwardAnimEvent.
// The clone of the hero also wears the hero's costume and switches its motion trails as its
// animations ask. Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

// kMsg_ForwardAnimEvent's payload.
struct ForwardAnimEventData {
    GameObjHandle hFrom;
    uint32_t uiMessage;
    void* pData;
};
// The same record as a forwarded message's receiver names it.
using RedirectionMessageData = ForwardAnimEventData;

class RedirectionObj : public BaseLogic {
public:
    static constexpr uint32_t kTargetCount = 3;

    explicit RedirectionObj(void* paramData);
    void Init() override {}
    int32_t HandleMessage(uint32_t message, void* data) override;

    GameObjHandle GetTarget(uint32_t i) const { return i == 0 ? mhTarget0 : i == 1 ? mhTarget1 : i == 2 ? mhTarget2 : kInvalidGameObjHandle; }

protected:
    GameObjHandle mhTarget0 = kInvalidGameObjHandle;
    GameObjHandle mhTarget1 = kInvalidGameObjHandle;
    GameObjHandle mhSelf = kInvalidGameObjHandle;
    GameObjHandle mhTarget2 = kInvalidGameObjHandle;
};

class VKCloneRedirectionObj : public RedirectionObj {
public:
    static constexpr uint32_t kTrailEventCRC = 0x2850CD6Cu;
    static constexpr uint32_t kCloneGroupMask = 0x40;
    static constexpr uint32_t kPauseTimerId = 0;
    static constexpr uint32_t kDisableTimerId = 1;

    explicit VKCloneRedirectionObj(void* paramData);
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    // Takes the motion-trail event (an animation event of the trail CRC); 1 when taken.
    uint32_t IsMotionTrailHandled(uint32_t message, void* data);
    // The same on an event's argument record already fetched (tests and callers with a block).
    uint32_t HandleTrailRecord(const uint8_t* record, uint32_t size);
    void HandleTimer(const void* timer);

    uint16_t PauseMask() const { return muiPauseMask; }
    uint16_t DisableMask() const { return muiDisableMask; }

private:
    uint16_t muiPauseMask = 0;
    uint16_t muiDisableMask = 0;
};
