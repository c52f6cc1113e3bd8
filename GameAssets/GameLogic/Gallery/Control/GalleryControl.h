// The gallery level's control (package 50): registers the level, waits until the costumes
// page has prepared its list, then opens the gallery menu, shows the gallery's 3D objects
// through the gallery camera, and shows the one-time notice about the costumes given for the
// earlier game's save; when the gallery is left it returns to the front end's main menu. Log
// channel gallery.
//
// States: 0 none, 1 BeforeActive (waits for the costumes page), 2 Active.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/HUD/DialogWindowComponents.h"

class GalleryControl : public BaseLogic {
public:
    enum State_e : uint32_t { kState_None = 0, kState_BeforeActive = 1, kState_Active = 2, kStateCount = 3 };
    static constexpr uint32_t kObjectCRC = 0x9B63907Fu;
    static constexpr uint32_t kMenuCRC = 0x694483CFu;
    static constexpr uint32_t kCostumesPageCRC = 0x43E1C1B3u;
    static constexpr uint32_t kCameraCRC = 0x1448A5ECu;
    static constexpr uint32_t kBackdropWindowCRC = 0x84208F83u;
    static constexpr uint32_t kNoticeCaptionCRC = 0xE32154A5u;
    static constexpr uint32_t kNoticeTextCRC = 0x3AB5AEE7u;
    static constexpr uint32_t kGalleryPackage = 50;
    static constexpr uint32_t kRenderMask = 15;
    static constexpr uint32_t kGroupId = 12;
    static constexpr uint32_t kNoticeTutorialBit = 0x08;
    static constexpr uint8_t kFlag_LevelActivated = 0x01;
    static constexpr uint8_t kFlag_ReturnToFront = 0x02;

    explicit GalleryControl(void* paramData);
    ~GalleryControl() override;
    void Init() override;
    void PostInit() override {}
    int32_t HandleMessage(uint32_t message, void* data) override;

    // The notice about the earlier game's costumes, once per save.
    void ShowQuorvaneCostumesMessage();
    // Enters the gallery camera in the lens list (its own entry, else a free one); false and
    // one line when all eight hold other live cameras.
    static bool EnterCameraLense(GameObjHandle camera);

    uint8_t GetFlags() const { return mucFlags; }
    uint32_t GetNoticeId() const { return muiNoticeId; }

private:
    void UpdateBeforeActive(float dt);
    void EnterActive(uint32_t previous);
    void ExitActive(uint32_t next);
    void ReleaseActions();
    void ReleaseCamera();

    TextWindowComponent mNotice;
    uint32_t muiNoticeId;
    uint8_t mucFlags;
    uint32_t mauiForcedActions[2];
};
