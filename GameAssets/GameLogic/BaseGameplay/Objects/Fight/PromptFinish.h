// The floating marker over a weakened boss that says a finishing move is in reach. The level's
// named instance is the master (group 62); a boss asks for a marker with CreatePrompt, which
// copies the master (group 61) and hands the copy a position to follow; KillPrompt removes it.
// While it lives a finisher marker (type 0) tells the controlled hero every frame whether it
// stands within 4 units of the boss (kMsg_FinisherInRange, named kMsg_RegisterCombatObject by
// the hero that owns it). A marker whose boss is killed removes itself. Writes `fight` lines
// "F<n> <marker> range <0|1>" when the answer changes. Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Helper/PositionHelper.h"

class PromptFinish : public BaseLogic {
public:
    enum PromptFinishType_e : uint8_t { kType_Finisher = 0, kType_Second = 1 };
    enum State_e : uint32_t { kState_Active = 0, kStateCount = 1 };
    static constexpr uint32_t kGroup_Copy = 61;
    static constexpr uint32_t kGroup_Master = 62;
    static constexpr uint32_t kGeoFinisher = 0xC45FF3A4u;
    static constexpr uint32_t kGeoSecond = 0x6158BC05u;
    static constexpr uint32_t kResType_Geometry = 3;
    static constexpr float kScale = 3.0f;
    static constexpr float kRangeSq = 16.0f;

    // kMsg_PromptFinishSetup's payload. The caller's position helper travels as a full host
    // pointer (the record is 16 bytes on a 64-bit build) and is copied at once by the receiver,
    // so the caller's helper may be a temporary.
    struct SetupData {
        const PositionHelper* pPosition = nullptr;
        uint8_t ucType = kType_Finisher;
        uint8_t aucPad[3] = {0, 0, 0};
        GameObjHandle hCreator = kInvalidGameObjHandle;
    };
    static_assert(sizeof(SetupData) == 16, "the set-up record holds a 64-bit pointer");

    // kMsg_FinisherInRange's payload (8 bytes).
    struct InRangeData {
        GameObjHandle hCreator = kInvalidGameObjHandle;
        uint8_t ucInRange = 0;
        uint8_t aucPad[3] = {0, 0, 0};
    };
    static_assert(sizeof(InRangeData) == 8, "the range record is 8 bytes");

    static inline GameObjHandle smhMasterHandle = kInvalidGameObjHandle;

    explicit PromptFinish(void* paramData);
    ~PromptFinish() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    // Copies the master, sets the copy up at once with `position`, `type` and the calling
    // object as creator; the copy's handle, -1 without a master or when the copy fails. Main
    // thread, from a logic object's code.
    static GameObjHandle CreatePrompt(const PositionHelper& position, PromptFinishType_e type);
    // Posts kMsg_PromptFinishKill to a live marker; nothing for -1 or a killed object.
    static void KillPrompt(GameObjHandle prompt);

    GameObjHandle Creator() const { return mhCreator; }
    uint8_t Type() const { return mucType; }

private:
    void Activate();
    void UpdateActive(float dt);

    GameObjHandle mhSelf = kInvalidGameObjHandle;
    GameObjHandle mhCreator = kInvalidGameObjHandle;
    PositionHelper mPosition;
    uint8_t mucType = kType_Finisher;
    uint8_t mucLastRange = 0xFF;
};
