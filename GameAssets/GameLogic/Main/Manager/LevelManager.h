// The level manager: one record per package the game asked to load or activate, each driven
// towards its wanted state (unloaded, loaded, activated) through the package facade. A package
// is activated only after every package it depends on, over two passes; listeners hear
// kMsg_LevelLoaded and kMsg_LevelActivated (payload: the record), and the world is paused while
// the player waits for a level that is not ready. Placed once in the permanent package; its
// operations are static. Main thread.
#pragma once

#include <cstdint>

#include "API/BaseObject.h"
#include "Engine/GameObj/GOGameObjHandle.h"

struct GetObjParams;

struct LevelActivationData {
    GameObjHandle hListener = kInvalidGameObjHandle;
    GetObjParams* pListenerParams = nullptr;
    uint32_t uiFlags = 3;
    float fUnused = 0.0f;
    float fWaitTime = 0.0f;
    GameObjHandle hWaitObject = kInvalidGameObjHandle;
    GameObjHandle hWaitZone = kInvalidGameObjHandle;
    uint8_t ucPriority = 2;
};

class LevelManager : public BaseObject {
public:
    // Activation request flags.
    static constexpr uint32_t kFlag_LoadingScreen = 0x1;
    static constexpr uint32_t kFlag_WaitTimer = 0x4;
    static constexpr uint32_t kFlag_WaitZone = 0x8;
    static constexpr uint32_t kFlag_Hidden = 0x10;
    static constexpr uint32_t kFlag_KeepRenderMask = 0x40;
    // Record states.
    enum LevelState_e : uint32_t {
        kState_NotLoaded = 0,
        kState_Loading = 1,
        kState_Loaded = 2,
        kState_Activated = 4,
        kState_Refused = 5,
    };
    static constexpr uint32_t kMaxLevelCount = 300;
    static constexpr uint32_t kMaxListeners = 5;

    struct Level {
        uint32_t uiPackage;
        uint32_t uiLoadArg;
        uint32_t uiFlags;
        uint32_t uiState;
        uint32_t uiWantedState;
        GameObjHandle hListener;
        GetObjParams* pListenerParams;
        uint32_t uiFrameStamp;
        float fWaitTime;
        GameObjHandle hWaitObject;
        GameObjHandle hWaitZone;
        uint8_t ucPriority;
        // Activation passes done (0..2). Kept apart from uiFrameStamp: a pass count equal to
        // the frame count would read as "unloaded this frame" and unload the package.
        uint32_t uiActivationPass;
        Level() : uiPackage(0xFFFFFFFFu) {}
    };

    explicit LevelManager(void* paramData);
    ~LevelManager() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    static Level* FindLevel(uint32_t package, bool create);
    static bool LoadLevel(uint32_t package, LevelActivationData* data);
    static bool LoadLevelNoLoadingScreen(uint32_t package, LevelActivationData* data);
    static bool ActiveLevel(uint32_t package, LevelActivationData* data);
    static bool ActivateLevelInternal(uint32_t package, LevelActivationData* data, bool load);
    static void KillLevel(uint32_t package);
    static void ForceUnload(uint32_t package);
    static bool IsWorldLoaded(uint32_t package);
    static bool IsWorldActivated(uint32_t package);
    static bool HasParent(uint32_t package, uint32_t ancestor);
    // The package's dependencies, as its package information gives them (at most
    // kMaxDependencies; none when the information cannot be read).
    static constexpr uint32_t kMaxDependencies = 8;
    static uint32_t GetDependencies(uint32_t package, uint16_t (&out)[kMaxDependencies]);
    // Forgets every record and the world pause, as at program start (tests and tools).
    static void ResetForTest();

    static Level smpAllLevels[kMaxLevelCount];
    static uint32_t smuiCurrentLevelCount;
    static bool smbPauseWorld;

private:
    void UpdateLoad(float dt);
    void CheckLoaded(Level& level);
    void CheckActivated(Level& level);
    void SendPauseWorld(uint8_t on);

    uint32_t muiListenerCount;
    GameObjHandle mahListeners[kMaxListeners];
    uint32_t muiBusyFlag;
};
