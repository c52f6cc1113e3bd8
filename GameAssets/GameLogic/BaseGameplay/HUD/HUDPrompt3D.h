// HUD element 42: the 3D button prompt the hero and the enemies show while a button is to be
// mashed. The one prompt type (0) lives on the 3D object 0x32B47878: that object copies window
// 0x851FB1D4 under the upper screen root, draws itself in the copy and registers the element;
// HUDPrompt3D::Activate shows or hides it from anywhere by a posted message. One state, Idle,
// while shown; no state while hidden. Writes `gamehud` lines "prompt 3d show|hide".
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"

enum HUDPrompt3DType_e : uint32_t { kHUDPrompt3D_Button = 0, kHUDPrompt3D_Count = 1 };

class HUDPrompt3D : public BaseLogic {
public:
    static constexpr uint32_t kObjectCRC = 0x32B47878u;
    static constexpr uint32_t kElementId = 42;
    static constexpr uint32_t kNoElementId = 43;  // before the prompt is created
    static constexpr uint32_t kWindowCRC = 0x851FB1D4u;
    static constexpr uint32_t kAnimTreeCRC = 0xAC0AE35Eu;
    static constexpr uint32_t kAnimCRC = 0x5FB18F9Eu;
    static constexpr uint32_t kMaterialCRC = 0xCAFE6BBBu;
    enum State : uint32_t { kState_Idle = 0 };

    explicit HUDPrompt3D(void* params);
    ~HUDPrompt3D() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    // Shows or hides the prompt of `type` by posting kMsg_Activate to its object; showing first
    // hides the contextual action, even when no prompt of that type exists.
    static void Activate(HUDPrompt3DType_e type, bool show);

    static GameObjHandle smPromptTypeObj[kHUDPrompt3D_Count];
    static uint32_t smuiNbRefObj;

private:
    void CreatePrompt();
    void InitHUD3D();
    void HackObj3DPosition();
    void ActivatePrompt(bool on);
    void DestroyPrompt();

    HUD mWnd;
    uint32_t muiType;
    uint32_t muiElementId;
    uint32_t muiWindowCRC;
    ResourceHandle mhAnim;
    int32_t miMaterial;
};
