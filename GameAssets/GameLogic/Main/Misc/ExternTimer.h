// A disposable timer object: a sender copies the template timer, sends the copy its set-up
// (message, delay, target, payload) and the copy delivers the message once, or at every
// interval with the repeat flag, then removes itself. Main thread.
#pragma once

#include <cstdint>

#include "API/BaseObject.h"
#include "Engine/GameObj/GOGameObjHandle.h"

// kMsg_ExternTimerSetup's payload: the timer's six members. pPayload points 8 bytes into a
// DataUtil::MemAlloc block (or is null); the sender keeps owning that block.
struct ExternTimerSetupData {
    uint32_t uiFlags = 0;
    uint32_t uiMessage = 0;
    float fDelay = 0.0f;
    GameObjHandle hTarget = kInvalidGameObjHandle;
    void* pPayload = nullptr;
    uint32_t uiPayloadSize = 0;
};

class ExternTimer : public BaseObject {
public:
    static constexpr uint32_t kFlag_Repeat = 1;
    static constexpr uint32_t kFlag_NotPausable = 2;
    static constexpr uint32_t kFlag_RespawnGroup = 4;
    static constexpr uint32_t kFlag_Post = 8;
    static constexpr uint32_t kTemplateCRC = 0xA07728F0u;
    static constexpr uint32_t kRespawnGroupMask = 0x4000;
    static constexpr uint32_t kMaxPayload = 0x10000;

    explicit ExternTimer(void* paramData);
    ~ExternTimer() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    // Copies the template timer and sets the copy up; the copy's handle (-1 when there is no
    // template or the copy failed).
    static GameObjHandle Start(const ExternTimerSetupData& setup);

    uint32_t GetFlags() const { return muiFlags; }
    const void* GetPayload() const { return mpPayload; }
    uint32_t GetPayloadSize() const { return muiPayloadSize; }

    static GameObjHandle smhTimerSource;

private:
    void Setup(ExternTimerSetupData& setup);
    void FreePayload();

    uint32_t muiFlags = 0;
    uint32_t muiMessage = 0;
    float mfDelay = 0.0f;
    GameObjHandle mhTarget = kInvalidGameObjHandle;
    void* mpPayload = nullptr;
    uint32_t muiPayloadSize = 0;
    uint32_t muiTimer = 0;
};
