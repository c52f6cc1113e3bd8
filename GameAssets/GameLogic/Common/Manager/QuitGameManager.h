// Two development keyboard shortcuts: quitting the game (at once or after a yes/no question)
// and taking a screenshot. On this console the object removes itself when it is initialised,
// so only an object that survives Init (the logic sandbox's) runs them. Main thread.
#pragma once

#include <cstdint>

#include "API/BaseObject.h"
#include "GameAssets/GameLogic/Main/HUD/DialogWindowComponents.h"

class QuitGameManager : public BaseObject {
public:
    enum State : uint32_t { kCheck = 0, kAsking = 1 };
    static constexpr uint32_t kTitleCRC = 0xDC2ECFB6u;
    static constexpr uint32_t kTextCRC = 0xC07E2742u;

    explicit QuitGameManager(void* paramData);
    ~QuitGameManager() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    static inline bool smbInstantQuit = false;
    // Runs the shortcut check once (what state 0 does each frame).
    void UpdateCheck(float dt);

private:
    YesNoWindowComponent mQuestion;
    uint32_t muiWindow = 0xFFFFFFFFu;
};
