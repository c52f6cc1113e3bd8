// The base of every level's control object: it begins the level when the level manager activates
// the level's package, and respawns the hero (and what goes with it) at the current checkpoint.
// Not a level-data class of its own: the level controls derive from it. Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

struct RespawnInfo;

class BaseLevelControl : public BaseLogic {
public:
    static constexpr uint32_t kGroupId = 12;
    static constexpr uint32_t kLevelRespawnedMask = 0x2000;

    BaseLevelControl(uint32_t stateCount, void* paramData, uint32_t layerCount = 1);
    ~BaseLevelControl() override;
    void Init() override;
    // kMsg_Respawn, kMsg_LevelActivated and kMsg_RespawnRequest; then BaseLogic's.
    int32_t HandleMessage(uint32_t message, void* data) override;

    virtual void BeginLevel();
    virtual void Respawn(RespawnInfo* info);
    virtual void Unused() {}
    virtual void SetRichPresence() {}
};
