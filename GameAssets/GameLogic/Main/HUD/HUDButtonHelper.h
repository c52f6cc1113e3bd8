// The button help bar, HUD element 1: a bar on the lower screen listing what the buttons do at
// the moment, as a centred row of localised labels, each of the first ones with an animated
// frame behind it, plus two optional text lines. Screens describe what they want as a 32-bit
// mask of labels on one of two layers; the bar shows the first layer (0 before 1) that has
// something to show. Appears and disappears instantly.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Main/HUD/BaseHUDElement.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"

enum HUDButtonHelperLayer_e : uint8_t { kButtonHelpLayer_First = 0, kButtonHelpLayer_Second = 1 };

// Payloads of kMsg_SetButtonHelpMask and kMsg_SetButtonHelpTexts.
struct ButtonHelpMaskData {
    uint8_t uiLayer;
    uint32_t uiMask;
};
struct ButtonHelpTextsData {
    uint8_t uiLayer;
    StringHandle hTextA;  // -1: none
    StringHandle hTextB;
};

class HUDButtonHelper : public BaseHUDElement {
public:
    static constexpr uint32_t kElementId = 1;
    // The label of every mask bit.
    static void VisitStrings(HUD::StringVisitor visit, void* user);
    static constexpr uint32_t kLayerCount = 2;
    static constexpr uint32_t kFrameSlots = 4;
    static constexpr uint32_t kLineChars = 1024;
    // Bits 29 to 31 have a label but no frame.
    static constexpr uint32_t kFramedBits = 29;
    static constexpr uint32_t kBaseWindowCRC = 0x14967AFEu;
    static constexpr uint32_t kContainerCRC = 0x202DA2BEu;
    static constexpr uint32_t kLabelLineCRC = 0x650EF7E4u;
    static constexpr uint32_t kTextACRC = 0xB53E4B36u;
    static constexpr uint32_t kTextBCRC = 0x0BD3E004u;
    static constexpr uint32_t kFrameCRC = 0xF6B33FABu;
    // The string that formats its one argument (the built line).
    static constexpr uint32_t kLineFormatCRC = 0x546532E0u;
    static constexpr uint32_t kPriorityLayer0 = 2510;
    static constexpr uint32_t kPriorityLayer1 = 1990;

    static uint32_t kuiBtnHelpstringsCRCs[32];

    explicit HUDButtonHelper(void* params);
    ~HUDButtonHelper() override;
    void Init() override;
    void PostInit() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    // The name CRC of the frame effect template of a label bit (0 for bits without a frame).
    static uint32_t FrameEffectTemplate(uint32_t bit);

    // Read by tests and the sandbox.
    uint32_t GetMask(uint32_t layer) const { return layer < kLayerCount ? mauiMask[layer] : 0; }
    uint32_t GetShownLayer() const { return muiShownLayer; }
    uint32_t GetFrameCount() const;
    uint32_t GetLayoutCount() const { return muiLayouts; }
    const HUD& GetFrame(uint32_t slot) const { return maFrames[slot < kFrameSlots ? slot : 0]; }

private:
    void UpdateBar();
    void LayoutLayer(uint32_t layer);
    void ClearFrames();

    HUD mContainer;
    HUD mLabelLine;
    HUD mTextA;
    HUD mTextB;
    uint32_t mauiMask[kLayerCount];
    uint32_t mauiPriority[kLayerCount];
    StringHandle mahTextA[kLayerCount];
    StringHandle mahTextB[kLayerCount];
    HUD maFrames[kFrameSlots];
    GameObjHandle mahEffects[kFrameSlots];
    // The layer laid out last (kLayerCount: the bar is hidden) and how many layouts ran.
    uint32_t muiShownLayer;
    uint32_t muiLayouts;
};
