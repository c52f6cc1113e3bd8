// A zone where no web-swing point may lie: placed on a zone object, it enters its own zone in
// the web-swing helper's no-swing list once its posted registration is delivered (main thread)
// and leaves the list when destroyed. It stands in for a section's list of no-swing zones.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class NoSwingZone : public BaseLogic {
public:
    // Posted to itself by Init.
    static constexpr uint32_t kMsg_RegisterNoSwingZone = 0x4E535A31u;

    explicit NoSwingZone(void* paramData);
    ~NoSwingZone() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    bool IsListed() const { return mbListed; }

private:
    GameObjHandle mhSelf = kInvalidGameObjHandle;
    bool mbListed = false;
};
