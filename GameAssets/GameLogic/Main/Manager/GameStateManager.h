// The game state manager: the static busy, pause and disable-render sets, the input-mask stack
// and the camera-lens table, usable from any class before the manager object exists; and the
// base logic object that receives their transitions (the game's subclass gives them effects).
//
// Contracts shared by the game's code:
// - Objects keep each flag handle they take in a member that is -1 while they hold none, take
//   a flag only while it is -1, and give it back (resetting it to -1) when they go.
// - Flag handles start at 0xF00000; 0 is a refused entry (full set) and names nothing. Every
//   PriorityHelper handle (input masks, HUD forced actions, audio statuses) is 100,000 or more;
//   0 always means "none".
#pragma once

#include <cstdint>

#include "API/BaseObject.h"
#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateFlags.h"

// A camera lens whose render-camera mask the manager switches off while rendering is disabled.
struct CameraLenseWantedMask {
    GameObjHandle hCamera;
    uint32_t uiWantedMask;
};

class GameStateManager : public BaseObject {
public:
    static constexpr uint32_t kCameraLenseCount = 8;

    GameStateManager(uint32_t stateCount, void* paramData);
    // smuiMyId = -1.
    ~GameStateManager() override;

    // Never paused; publishes its handle in smuiMyId and becomes the target of every set.
    // Entries raised before produce no messages.
    void Init() override;
    // kMsg_SetGameBusy, kMsg_SetPause, kMsg_SetPauseSpecificFlag, kMsg_SetBusySpecificFlag,
    // kMsg_DisableRender and kMsg_SetInputMask; every message then goes to
    // BaseObject::HandleMessage, whose answer (0) is returned.
    int32_t HandleMessage(uint32_t message, void* data) override;

    // The transitions; empty here.
    virtual void SetGameBusy(bool busy);
    virtual void SetPause(bool pause);
    virtual void SetPauseSpecificFlag(uint32_t flag, bool on);
    virtual void SetBusySpecificFlag(uint32_t flag, bool on);

    static uint32_t AddBusyFlag(BusyFlag_e kind) { return smBusyFlag.AddFlag(kind); }
    static void RemoveBusyFlag(uint32_t handle) { smBusyFlag.RemoveFlag(handle); }
    static uint32_t GetBusyFlagCount(BusyFlag_e kind) { return smBusyFlag.GetFlagCount(kind); }
    static uint32_t GetTotalBusyFlagCount();
    static bool IsBusy() { return smBusyFlag.IsAnySet(); }
    static uint32_t AddPauseFlag(PauseFlag_e kind) { return smPauseFlag.AddFlag(kind); }
    static void RemovePauseFlag(uint32_t handle) { smPauseFlag.RemoveFlag(handle); }
    static uint32_t GetPauseFlagCount(PauseFlag_e kind) { return smPauseFlag.GetFlagCount(kind); }
    // The sum over the 8 kinds except `excluded` (8 counts all).
    static uint32_t GetTotalPauseFlagCount(uint32_t excluded);
    static bool IsPaused() { return smPauseFlag.IsAnySet(); }

    // Takes (or updates) the lens entry of `camera`, else the first free one (camera -1 or
    // killed), and applies it: the wanted mask, or 0 while rendering is disabled. False (and
    // a debug halt) when all 8 are taken.
    static bool SetCameraLense(GameObjHandle camera, uint32_t wantedMask);

    static GameObjHandle smuiMyId;
    static uint32_t smuiCurrentInputMask;
    static GameObjHandle smuiLoadingScreenId;
    static InputMask smInputMask;
    static BusyFlag smBusyFlag;
    static PauseFlag smPauseFlag;
    static DisableRenderFlag smDisableRenderFlag;
    static CameraLenseWantedMask smCameraLenseWantedMaskList[kCameraLenseCount];
};
