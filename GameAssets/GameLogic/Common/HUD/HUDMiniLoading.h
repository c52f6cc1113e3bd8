// The small loading indicator shown while the next level loads behind the outro movie: a panel
// with a text and a 3D object spinning about its own up axis. Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"

struct DoActionData;

class HUDMiniLoading : public BaseLogic {
public:
    enum State : uint32_t { kOff = 0, kEnabled = 1, kStateCount = 2 };
    static constexpr uint32_t kPanelCRC = 0x8C821C88u;
    static constexpr uint32_t kTextCRC = 0x2880F8D8u;
    static constexpr uint32_t k3DWindowCRC = 0x3C1A70B8u;
    static constexpr uint32_t kTextStringCRC = 0x4256E80Du;
    static constexpr uint32_t kObjectCRC = 0x1734562Fu;  // how the game state manager finds it

    explicit HUDMiniLoading(void* paramData);
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;
    void UpdateEmblem();

    float GetAngle() const { return mfAngle; }
    float GetSpeed() const { return mfSpeed; }
    uint32_t GetPauseHandle() const { return muiPause; }

private:
    void EnterEnabled(uint32_t);
    void UpdateEnabled(float dt);
    void ExitEnabled(uint32_t);

    HUD mPanel;
    HUD mText;
    HUD m3DWindow;
    StringHandle mhText = kInvalidStringHandle;
    GameObjHandle mhObject = kInvalidGameObjHandle;
    BXVector3 mvSide, mvUp, mvAt;
    float mfAngle = 0.0f;
    float mfSpeed = 0.0f;
    uint32_t muiPause = 0xFFFFFFFFu;
};
