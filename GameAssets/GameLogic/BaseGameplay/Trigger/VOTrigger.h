// Requests a voice-over line from the voice-over manager when told to play, then waits a random
// cooldown before it plays again; a level respawn makes it ready at once. Writes
// "F<frame> trigger <name> vo <line>" for each request and "... vo refused" while it waits.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class VOTrigger : public BaseLogic {
public:
    static constexpr uint32_t kOffVOCRC = 12;
    static constexpr uint32_t kOffBoneCRC = 16;
    static constexpr uint32_t kOffChance = 28;
    static constexpr uint32_t kOffSpeakerCRC = 32;
    static constexpr uint32_t kOffMinCooldown = 40;
    static constexpr uint32_t kOffMaxCooldown = 44;

    explicit VOTrigger(void* paramData);
    ~VOTrigger() override;
    void PostInit() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

private:
    void Play();

    trigger::Block mBlock;
    uint32_t muiTimer;
    bool mbReady;
};
