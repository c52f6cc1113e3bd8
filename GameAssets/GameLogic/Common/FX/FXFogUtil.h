// A level object that requests a fog look on the camera lens of its universe while started
// and withdraws it when stopped (trigger actions, activation, game reset). A spawned copy
// (no name) kills itself when stopped. Main thread.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class FXFogUtil : public BaseLogic {
public:
    static constexpr uint32_t kMsg_FogStart = 0x1EB6B017u;
    static constexpr uint32_t kMsg_FogStop = 0xAFB17CA4u;
    static constexpr uint32_t kAction_StartFog = 0x8163EB89u;
    static constexpr uint32_t kAction_StopFog = 0x6850E36Fu;
    static constexpr uint32_t kGroupMask = 0x4000;
    static constexpr uint32_t kGroupId = 11;

    explicit FXFogUtil(void* paramData);
    ~FXFogUtil() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    void StartFog();
    void StopFog();
    bool IsStarted() const { return muiStarted != 0; }

private:
    // The lens of the object's universe (the controlled one for universe 2); -1 when none.
    GameObjHandle Lens() const;
    // Stops, then a nameless copy kills itself.
    void StopAndMaybeKill();

    uint32_t muiStarted;
};
