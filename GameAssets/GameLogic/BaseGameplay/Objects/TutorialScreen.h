// A modal tutorial screen (TutorialScreenWindowComponent) with a title, a text and a picture,
// opened by a level action; its actions are sent when it closes. A screen still open when the
// object goes is closed first. Log channel `prompt`. Main thread.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "Engine/Resources/RZResource.h"
#include "GameAssets/GameLogic/BaseGameplay/HUD/TutorialScreenWindowComponent.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class TutorialScreen : public BaseLogic {
public:
    static constexpr uint32_t kOffActions = 12;
    static constexpr uint32_t kOffTitle = 16;
    static constexpr uint32_t kOffText = 20;
    static constexpr uint32_t kOffPicture = 24;
    static constexpr uint32_t kOffCloseButton = 28;
    static constexpr uint32_t kBlockSize = 32;
    static constexpr uint32_t kPictureType = 4;
    static constexpr float kComponentDelay = 0.5f;

    explicit TutorialScreen(void* paramData);
    ~TutorialScreen() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    bool IsOpen() const { return mbOpen != 0; }
    uint32_t WindowId() const { return muiWindowId; }

private:
    void Open();
    void LookUpStrings();

    GameObjHandle mhSelf;
    StringHandle mhTitle;
    StringHandle mhText;
    ResourceHandle mhPicture;
    uint8_t mbOpen;
    TutorialScreenWindowComponent mComponent;
    uint32_t muiWindowId;
};
