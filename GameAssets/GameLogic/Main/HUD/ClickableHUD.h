// Touch buttons: a ClickableHUD owns one HUD window; while it is active the window is
// registered with the single ClickableHUDManager, which hit-tests every new touch of the lower
// screen and tells the touched buttons. A touched button fires the trigger actions of its
// parameter block; its own actions force console inputs or give click feedback. Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"

class ClickableHUD : public BaseLogic {
public:
    // Parameter block: u32 size, two header words, u32 window name CRC (-1 none), then the
    // action list sent when touched.
    static constexpr uint32_t kOffWindow = 12;
    static constexpr uint32_t kOffActions = 16;
    static constexpr uint32_t kBlockSize = 20;

    explicit ClickableHUD(void* paramData);
    ~ClickableHUD() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    // Registers with the manager, on `window` or (null) its own window moved under the lower
    // screen's root and shown.
    void Activate(HUD* window);
    bool FeedbackRunning() const { return muiTimer != 0; }

private:
    const HUD& HitWindow() const { return mpHitWindow != nullptr ? *mpHitWindow : mWindow; }
    void PostToManager(uint32_t message, GameObjHandle object, HUDWndHandle window);
    bool IsActive() const;

    const uint8_t* mpBlock = nullptr;
    uint32_t muiBlockSize = 0;
    HUD mWindow;
    HUD* mpHitWindow = nullptr;
    uint32_t muiTimer = 0;
    ResourceHandle mhRestore = 0xFFFFFFFFu;
};

class ClickableHUDManager : public BaseObject {
public:
    static constexpr uint32_t kMaxRegistered = 32;
    static constexpr uint32_t kNameCRC = 0x664660D6u;
    struct RegisterHUDMsg {
        GameObjHandle hObject;
        HUDWndHandle hWindow;
    };

    explicit ClickableHUDManager(void* paramData);
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    static void UnregisterHUD(const RegisterHUDMsg* record);

    ~ClickableHUDManager() override;
    // The manager's own handle (found so when no object carries its name).
    static inline GameObjHandle smhMyHandle = kInvalidGameObjHandle;
    static RegisterHUDMsg smhRegisteredHUD[kMaxRegistered];
    static uint32_t smuiRegisteredHUD;

private:
    void UpdateTouch(float dt);
};
