// The camera manager of one universe: keeps the camera controllers that asked to be seen in a
// table of 24 priorities by 3 layers, shows the highest one, runs the transition from the
// previous view when the winner changes, and each frame after the physics step publishes the
// view to the camera holder and to its listeners. Controllers are driven by messages only
// (CameraMessages.h). CameraManagerVK3380 binds the manager to a universe of the player data and
// relays trigger actions to the active controller. Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"

class CameraManager : public BaseObject {
public:
    static constexpr uint32_t kSlotCount = uint32_t(Enums::kCameraPriority_Count) * uint32_t(Enums::kCameraLayer_Count);
    static constexpr uint32_t kHiddenCapacity = 100;
    static constexpr uint32_t kListenerCapacity = 8;
    static constexpr uint32_t kLensEntries = 8;
    static constexpr uint32_t kStateActive = 0;

    // Flag bits.
    static constexpr uint8_t kFlag_CutNext = 0x01;
    static constexpr uint8_t kFlag_ReportedCleared = 0x02;
    static constexpr uint8_t kFlag_Option = 0x04;
    static constexpr uint8_t kFlag_Recenter = 0x08;

    // Stereo parallax defaults a level object may overwrite.
    static float smfBaseParallaxLimit;
    static float smfBaseParallaxBasePlane;

    struct DifferedCamera {
        GameObjHandle hCamera;
        uint8_t ucKind;
        float fTimer;
        float fResetDelay;
        void Clear();
    };

    struct HiddenObjData {
        float fA;
        float fB;
        float fC;
        GameObjHandle hObject;
        void Clear();
    };

    explicit CameraManager(void* paramData);
    ~CameraManager() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    virtual void UpdateCameraHolderPos();

    // Caller side of the registration protocol: asks the camera, then sends or posts.
    static bool RegisterCamera(GameObjHandle manager, const RegisterCamData& data);
    static bool RegisterCamera(GameObjHandle manager, GameObjHandle camera, uint32_t priority, uint32_t layer,
                               uint32_t type, float time);
    static void UnregisterCamera(GameObjHandle manager, const RegisterCamData& data);
    static void UnregisterCamera(GameObjHandle manager, uint32_t priority, uint32_t layer);
    static void UnregisterCamera(GameObjHandle manager, GameObjHandle camera);
    // Sends when the caller may (no constructor, no initialisation, single-threaded), else posts
    // a copy on the current queue.
    static void SendOrPost(GameObjHandle target, uint32_t message, const void* data, uint32_t size);

    GameObjHandle GetHighestPriorityController(CameraPriorityData* out) const;

    // Read access for tests and tools.
    GameObjHandle GetCurrentCamera() const { return mhCurrentCamera; }
    GameObjHandle GetSlot(uint32_t priority, uint32_t layer) const;
    const DifferedCamera& GetDiffered(uint32_t priority, uint32_t layer) const;
    uint8_t GetFlags() const { return mucFlags; }
    const CamTransition& GetTransition() const { return mTransition; }
    const CameraActivityData& GetActivity() const { return mActivity; }
    uint32_t GetListenerCount() const { return muiListenerCount; }
    const BXMatrix3& GetViewOrientation() const { return mViewOri; }
    const BXVector3& GetViewPosition() const { return mvViewPos; }

protected:
    void HandleRegisterCamera(const RegisterCamData& data);
    void HandleUnregisterCamera(const RegisterCamData& data);
    void HandleUnregisterDifferedCamera(const RegisterCamData& data);
    void HandleCameraSwitch(uint32_t type, uint32_t blend, float time);
    void HandleBreakCurrentTransition();
    void UpdateActiveAfterPhysic(float dt);
    void UpdateTransition(float dt);
    void UpdateDifferedCamera(float dt);
    void RemoveHiddenObjInList(uint32_t index);
    void TakeoverGameRenderControl();
    void HandleReset();
    void SetToTransitionFromCamera(GameObjHandle camera);
    void SetToTransitionFromCurrentPosition();
    void ClearFirstSlotOf(GameObjHandle camera);
    void LogView(const BXVector3& poi) const;
    // The universe the log lines name (0 for the plain manager).
    virtual uint32_t LogUniverse() const { return 0; }

    void EnterActive(uint32_t);
    void UpdateActive(float dt);
    void ExitActive(uint32_t);

    BXMatrix3 mViewOri;
    BXVector3 mvViewPos;
    float mfReportedValue;
    float mfDefaultValue;
    DifferedCamera maDiffered[kSlotCount];
    GameObjHandle mahTable[kSlotCount];
    GameObjHandle mhCurrentCamera;
    CameraActivityData mActivity;
    CamTransition mTransition;
    HiddenObjData maHidden[kHiddenCapacity];
    uint32_t muiHiddenCount;
    float mfFocusRadius;
    BXVector3 mvFocusCentre;
    GameObjHandle mahListeners[kListenerCapacity];
    uint32_t muiListenerCount;
    uint8_t mucFlags;
    bool mbLensHaltLogged;
    bool mbBadViewLogged;
    bool mbTransitionLogged;
};

class CameraManagerVK3380 : public CameraManager {
public:
    explicit CameraManagerVK3380(void* paramData);
    ~CameraManagerVK3380() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    void UpdateCameraHolderPos() override;
    int32_t HandleAction(DoActionData* data);

    uint32_t GetUniverseIndex() const { return muiUniverseIndex; }
    float GetMinDistance() const { return mfMinDistance; }

protected:
    uint32_t LogUniverse() const override { return muiUniverseIndex; }

private:
    uint32_t muiUniverseIndex;
    float mfMinDistance;
    float mfPiPValue;
    uint8_t mucPiPFlag;
};
