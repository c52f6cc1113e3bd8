// The sentry stand-in: an AI character with one class state, Watch. While it sees its target it
// turns toward it; with the target within reach (1.5 m) it swings: its fist primitive's attack
// collision is on for 0.3 s with the hit definition {type 2, damage 10}, and each swing starts
// with the hit helper reset, so each swing hits each victim once. Its animation list is a small
// stand-in list of walker clips by entry (0 idle, 33 flinch, 46 stop, the swing at 11).
//
// kMsg_DemoAIProbe reports on the enemy channel as the demo enemy's kinds 0 to 3 do.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/BaseEnemies/NPC/BaseAI.h"

class DemoSentry : public BaseAI {
public:
    enum SentryStates : uint32_t { kState_Watch = BaseAI::kState_Count, kSentryStateCount };
    static constexpr uint32_t kLayerCount = 5;
    static constexpr float kReach = 1.5f;
    static constexpr float kSwingOnSeconds = 0.3f;
    static constexpr float kSwingSeconds = 1.0f;
    // Its turn toward the target: barely (1 degree a second) while the target stands within 8
    // degrees of its facing, up to 720 degrees a second from 12 degrees off; so it keeps its way
    // while a hero slips out of sight close to its line and turns to one who steps well aside.
    static constexpr float kLookZoneMin = 0.1396263f, kLookZoneMax = 0.2094395f;
    static constexpr float kLookSpeedMin = 0.0174533f, kLookSpeedMax = 12.566371f;
    static constexpr uint32_t kSwingType = 2;
    static constexpr uint32_t kSwingDamage = 10;
    static constexpr uint32_t kAnimIdle = 0;
    static constexpr uint32_t kAnimSwing = 11;
    static constexpr uint32_t kAnimFlinch = 33;
    static constexpr uint32_t kAnimStop = 46;
    static constexpr uint32_t kAnimListCount = 47;

    explicit DemoSentry(void* paramData);

    void PostInit() override;
    void InitAnimList() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    void EnterWatch(uint32_t from);
    void UpdateWatch(float dt);
    void ExitWatch(uint32_t to);

    // One frame of the watch (also what the benchmark steps).
    void Watch(float dt);

    static const BaseAIParams skParams;
    HitDefinition mSwing;
    float mfSwingTime = -1.0f;  // seconds into the current swing; negative: none
    uint32_t mauiAnimList[kAnimListCount];

private:
    void Probe(const void* data);
};
