// The gallery's action-figure page (object 0x00AAD4E0): browses the unlockable figures with
// the arrows, shows the selected one's name and description, has the figure viewer show it and
// opens the viewing mode on confirm. Log channel gallery.
//
// States: 0 none, 1 Intro, 2 Idle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"

struct InputEvent;

// One figure descriptor of the page's parameter block.
struct FigureDescriptor {
    uint32_t uiName = 0xFFFFFFFFu;
    uint32_t uiIndex = 0;
    uint32_t uiDescription = 0xFFFFFFFFu;
    uint32_t uiTemplate = 0xFFFFFFFFu;
    float fZMin = 0, fViewYaw = 0, fViewY = 0, fViewZ = 0;
    uint32_t uiAnim = 0xFFFFFFFFu;
    uint32_t auiAttach[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    uint32_t auiBone[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    float fYMinOffset = 0, fYMaxOffset = 0, fZMax = 0;
};

struct FiguresBlock {
    std::vector<FigureDescriptor> figures;
    uint32_t uiLockedName = 0xFFFFFFFFu;
    uint32_t uiLockedDescription = 0xFFFFFFFFu;
};

class HUDActionsFiguresOp : public BaseLogic {
public:
    enum State_e : uint32_t { kState_None = 0, kState_Intro = 1, kState_Idle = 2, kStateCount = 3 };
    static constexpr uint32_t kObjectCRC = 0x00AAD4E0u;
    static constexpr uint32_t kMaxFigures = 60;
    static constexpr uint32_t kPromptUnlocked = 0x420100u;
    static constexpr uint32_t kPromptLocked = 0x420000u;
    static constexpr uint16_t kNewMenuFigures = 0x200;
    static constexpr float kFlashTime = 0.2f;
    static constexpr float kFadeTime = 0.2f;

    explicit HUDActionsFiguresOp(void* paramData);
    ~HUDActionsFiguresOp() override;
    void Init() override;
    void PostInit() override {}
    int32_t HandleMessage(uint32_t message, void* data) override;

    // Reads a parameter block (first word its size); false when the descriptors do not fit.
    static bool ParseBlock(const uint8_t* block, size_t size, FiguresBlock& out);
    static bool IsViewed(uint32_t index);

    // Read access for tests.
    int32_t GetSelected() const { return miSelected; }
    uint32_t GetCount() const { return uint32_t(mBlock.figures.size()); }
    bool IsBusy() const { return mucBusy != 0; }
    bool IsModelReady() const { return mucReady != 0; }
    uint32_t GetLastPrompt() const { return muiLastPrompt; }
    bool IsUnlocked(uint32_t figure) const;

private:
    void EnterIntro(uint32_t previous);
    void UpdateIntro(float dt);
    void EnterIdle(uint32_t previous);
    void UpdateIdle(float dt);
    void ExitIdle(uint32_t next);
    void HandleInputEvent_Idle(InputEvent* event);
    void UpdateSelection();
    void UpdateTexts() const;
    void UpdateButtonHelper();
    void ShowArrows(bool left, bool right) const;
    void Flash(uint32_t arrow);
    void SendToMenu(uint32_t message, void* data) const;

    FiguresBlock mBlock;
    int32_t miSelected;
    int32_t miPrevious;
    HUD mLeft, mRight, mContent, mTitle, mText, mNew;
    int32_t miFlashing;
    float mfFade;
    uint32_t muiInputMask;
    bool mbInputRegistered;
    uint8_t mucBusy;
    uint8_t mucReady;
    uint32_t muiLastPrompt;
};
