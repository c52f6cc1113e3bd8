// A sound cue that triggers prepare in advance (loaded and held ready), then start, restart
// and stop. One sound at a time: it is forgotten when it ends on its own or is stopped.
// Main thread.
#pragma once

#include <cstdint>

#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class PreparedCue : public BaseLogic {
public:
    static constexpr uint32_t kOffCue = 12;
    static constexpr uint32_t kOffEmitter = 16;
    static constexpr uint32_t kBlockSize = 20;
    static constexpr uint32_t kGroupMask = 0x4000;
    // The engine's message when a sound it was told about ends (payload word 1: the sound).
    static constexpr uint32_t kMsg_SoundEnded = 12;

    explicit PreparedCue(void* paramData);
    ~PreparedCue() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    AudioHandle Sound() const { return mhSound; }

private:
    void Prepare();
    void Play();
    void Stop();

    GameObjHandle mhEmitter;
    ResourceHandle mhCue;
    AudioHandle mhSound;
};
