// The level object that turns trigger actions into effects: a fixed table of 31 action CRCs
// (spawned copies, emitters started on objects, sound cues and the looping ones it remembers,
// material swaps and animations, activation and kills, voice-over lines, camera shakes, slow
// motion, a web break and three relay triggers). It works while inactive. Unknown actions answer
// 0 and go nowhere else. Log (`fx`): "F<frame> fxmanager <action or message> -> <result>".
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

using AudioHandle = uint32_t;

class FXManager : public BaseLogic {
public:
    static constexpr uint32_t kMaxLoopingSounds = 10;
    static constexpr uint32_t kHeroCRC = 0x9457717Au;
    static constexpr uint32_t kRelayA = 0x2F41D701u;
    static constexpr uint32_t kRelayB = 0x0BC38637u;
    static constexpr uint32_t kRelayC = 0x6645756Du;
    // The action CRCs without a name of their own.
    static constexpr uint32_t kActionRadialBlurA = 0x48467D83u;
    static constexpr uint32_t kActionRadialBlurB = 0x9C5EA330u;
    static constexpr uint32_t kActionLookUp = 0x0FC194E1u;
    static constexpr uint32_t kActionNoEffectA = 0xA0F409F5u;
    static constexpr uint32_t kActionNoEffectB = 0x74ECD746u;
    static constexpr uint32_t kActionNoEffectC = 0x7CF4A6A1u;
    // Bytes of an action record read when the record does not lie in its sender's parameter
    // block (records the game builds itself).
    static constexpr uint32_t kTrustedRecordBytes = 128;
    // Remembered per action record: the speaker of kAction_QueueVO and the copy of
    // kAction_ReplaceWithCopy (level data is never written).
    static constexpr uint32_t kRememberedRecords = 32;

    explicit FXManager(void* paramData);
    ~FXManager() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;
    int32_t HandleSpawnObjFXAction(DoActionData* data);
    int32_t HandleActivateEmitterOnObjFXAction(DoActionData* data);

    // The 31 action CRCs in table order.
    static const uint32_t kActions[31];

    static AudioHandle mhLoopingSounds[kMaxLoopingSounds];
    static uint32_t muiSoundsCount;

    // The value remembered for an action record (-1 when none); tests and the log.
    static uint32_t Remembered(const void* record, uint32_t kind);
    // Forgets every remembered value (a level's records go with it).
    static void ForgetRecords();
    // Forgets the looping sounds (all handles -1, count 0) without stopping them: a level reload
    // unloads them with their level.
    static void ForgetLoopingSounds();

private:
    static void PurgeLoopingSounds();
};
