// A modal tutorial page: a text and an optional picture, closed by one button (logic input 14
// for close button 1, input 9 otherwise; only the frame it went down). Closing plays the confirm
// cue; close button 1 also asks the pause control (object 0xD84632E3) to open its tutorial page.
// Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Main/HUD/HUDWindowManager.h"

namespace Enums {
enum TutorialScreenCloseButton_e : uint32_t {
    kTutorialClose_Select = 0,
    kTutorialClose_PauseMenu = 1,
};
}  // namespace Enums

class TutorialScreenWindowComponent : public BaseWindowComponent {
public:
    static constexpr uint32_t kContentCRC = 0x4938B2F9u;
    static constexpr uint32_t kTextWindowCRC = 0xB537C66Bu;
    static constexpr uint32_t kPictureWindowCRC = 0x69FED7B6u;
    static constexpr uint32_t kPauseControlCRC = 0xD84632E3u;
    static constexpr uint32_t kCloseCueCRC = 0x226397BBu;
    static constexpr uint32_t kInputPauseMenu = 14;
    static constexpr uint32_t kInputSelect = 9;

    void Initialize(bool callerOwned, Enums::TutorialScreenCloseButton_e button);
    void NotifyActive(bool active) override;
    void NotifyVisible(bool visible) override;
    bool Update(float dt) override;
    void Free() override;
    void SendResult(uint32_t windowId, GameObjHandle requester) override;

    uint32_t muiCloseButton = Enums::kTutorialClose_Select;
    StringHandle mhText = 0xFFFFFFFFu;       // -1: none; set by the owner
    ResourceHandle mhPicture = 0xFFFFFFFFu;  // -1: none; set by the owner
    HUD mText;
    HUD mPicture;
    bool mbClosed = false;
};
