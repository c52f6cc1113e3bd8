// The waiting room between two levels: told by the game state manager which packages go, it
// waits until level streaming is back in its state 0 and every listed package is unloaded, then
// posts kMsg_SwitchToNextLevel once to the game state manager. Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

// Payload of kMsg_EndLevelUnload.
struct EndLevelUnloadMsg {
    uint32_t auiPackages[32];
    uint32_t uiCount;
};

class EndLevelManager : public BaseLogic {
public:
    static constexpr uint32_t kMaxPackages = 32;
    static constexpr uint32_t kNameCRC = 0x66D0A025u;

    explicit EndLevelManager(void* paramData);
    int32_t HandleMessage(uint32_t message, void* data) override;

private:
    void UpdateActive(float dt);

    uint32_t mauiPackages[kMaxPackages] = {};
    uint32_t muiPackageCount = 0;
};
