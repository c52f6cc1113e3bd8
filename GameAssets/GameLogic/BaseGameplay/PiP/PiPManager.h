// The picture-in-picture manager: one per level, it picks the view that plays (one at a time;
// starting one stops the others), waits for a streamed section when the view of an index is not
// loaded yet (showing the loading object meanwhile), forwards the views' actions and holds the
// state the views share (the camera info, the interrupted view's record, the TV data, the render
// texture). Writes `pip` lines "F<frame> manager play <index>|pending <index>|stop others <n>".
// Main thread.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/BaseGameplay/PiP/PiPControl.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class PiPManager : public BaseLogic {
public:
    // Group identifier of the picture-in-picture views.
    static constexpr uint32_t kControlGroupId = PiPControl::kGroupId;
    // PiPStatus_e.
    static constexpr uint8_t kStatus_UnPrepared = 0;
    static constexpr uint8_t kStatus_Playing = 2;
    static constexpr uint8_t kStatus_Stopped = 3;
    enum State_e : uint32_t { kState_Active = 0, kState_WaitingToPlay = 1, kStateCount = 2 };
    static constexpr uint32_t kLoadingObjectCRC = 0x1734562Fu;
    static constexpr uint32_t kPiPCameraCRC = 0xB332E78Cu;
    static constexpr uint32_t kFrameCRC = 0x9C3E3CE6u;
    static constexpr uint32_t kRenderTextureDelay = 10;

    explicit PiPManager(void* paramData);
    // Shows the loading object no more when an index was still pending.
    ~PiPManager() override;
    void Init() override;
    // kMsg_PiPPlay {index}: HandlePlay.
    int32_t HandleMessage(uint32_t message, void* data) override;
    // Play-if-section, TV, stop-TV, stop-index and the forwarded actions of the views.
    int32_t HandleAction(DoActionData* data) override;

    void HandlePlay(uint32_t index);
    void UpdateWaitingToPlay(float dt);

    // Sends kMsg_PiPSetWantedStatus {status} to the first view of that index; -1 when none
    // has it, else 0.
    static int32_t PiPSetWantedStatus(uint32_t index, uint8_t status);
    // The first view of that index; -1 when none.
    static GameObjHandle FindControl(uint32_t index);
    // The single render texture is free: no owner and more than 10 frames since its release.
    static bool IsRenderTextureAvailble();

    static GameObjHandle smhPiPManagerHandle;
    static uint32_t smuiPendingPiPIndex;
    // The TV data resource the TV view shows (-1 none).
    static uint32_t smhPiPTVType;
    static bool smbCameraUsed;
    static bool smbStayVisible;
    static bool smbIsTransitionActive;
    static GameObjHandle smhRenderTextureOwner;
    static uint32_t smuiRenderTextureReleaseFrame;
    static uint32_t smPiPCameraInfo[8];
    static PiPViewInfo smPIPGenericInfo;
};
