// A text window shown on a trigger, for a limited time or until hidden, that fires an action
// list when it hides. The text is a localised string, or the block's own inline text when the
// string is not found. Main thread.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class DebugGameText : public BaseLogic {
public:
    static constexpr uint32_t kDefaultWindow = 0x1E0D80BDu;
    static constexpr uint32_t kTimerId = 0xFEFEFEFEu;
    static constexpr uint32_t kGroupMask = 0xC000;
    static constexpr uint32_t kState_Shown = 0;
    static constexpr uint32_t kNoState = 0xFFFF;

    explicit DebugGameText(void* paramData);
    ~DebugGameText() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    // The block's inline text, or null when there is none or it has no terminator in the block.
    const char* GetInlineText() const { return mpInline; }
    uint32_t GetTimer() const { return muiTimer; }

private:
    void EnterShown(uint32_t previous);
    void RequestHide();
    void Hide();

    uint32_t muiString;
    const char* mpInline;
    uint32_t muiTimer;
    uint32_t muiWindow;
    float mfDisplayTime;
};
