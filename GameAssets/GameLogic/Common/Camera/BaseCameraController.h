// The base of every gameplay camera: a logic object whose own object's pose is the view it
// proposes. A camera manager drives it by messages (enter and exit the active role, updates
// while active or outgoing, the transition from the previous view); the base gives the anchor
// with its loose position helper, the point of interest, the linear and angular transitions,
// collision against the level by a sphere cast, the stereo parallax, the transition sound and
// the self-unregistration timer. BaseCameraControllerVK3380 adds looseness from parameters and
// messages, a camera animation on the holder while active, the transition sound's progress,
// trigger actions that register and unregister the camera, stick inversion and a universe.
// Main thread.
#pragma once

#include <cstdint>

#include "Engine/Audio/ADCue.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/Helper/LoosePositionHelper.h"

class BaseCameraController : public BaseObject {
public:
    static constexpr uint32_t kGroupId = 22;
    static constexpr uint32_t kUnregisterTimerName = 0x15B7AA48u;
    static constexpr uint32_t kParallaxBlockType = 0xC3614233u;
    static bool smbManualControlActivated;

    explicit BaseCameraController(void* paramData);
    ~BaseCameraController() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    // Virtual operations in slot order.
    virtual void UpdateInfo();
    virtual void AnchorToObj();
    virtual void Adjust3DSParallax();
    virtual void EnterActive();
    virtual void UpdateActive(float dt);
    virtual void UpdateActiveOut(float dt);
    virtual void ExitActive();
    virtual void OnUnregistered();
    virtual void EnterTransition(CamTransition* t);
    virtual int32_t UpdateTransition(float dt, CamTransition* t);
    virtual void ExitTransition();
    virtual void GetPointOfInterestPos(BXVector3& out) const;
    virtual void GetAnchorPosOri(BXVector3& pos, BXMatrix3& ori) const;
    virtual void HandleTransitionPhysicCollision(float dt, const BXVector3& from, BXVector3& pos, float& ratio);
    virtual bool HandlePhysicCollisionNEW(float a, float b, const BXVector3& from, BXVector3& pos, float& ratio);
    virtual void HandlePhysicCollision(float dt, float rate, const BXVector3& from, BXVector3& pos, float& ratio);
    virtual void NegociateTransitionType(uint32_t& type, float& time);
    virtual float GetCollisionRadius() const;
    virtual void StartTransitionSound();
    virtual void StopTransitionSound();

    // ratio += 2 (1 - ratio) rate dt, then at most `max`.
    static void InterpolateCollisionDistanceRatio(float max, float dt, float rate, float& ratio);
    // The camera stick (inputs 37, 38, mask 0x40); true when either is nonzero.
    static bool GetCameraAnalogInput(float& x, float& y);
    // Input 39 pressed this frame (mask 0x40).
    static bool GetCameraResetInput();

    // Read access for tests and tools.
    const CameraActivityData* GetActivity() const { return mpActivity; }
    bool IsActive() const { return mpActivity != nullptr; }
    bool IsOutgoing() const { return mucOutgoing != 0; }
    bool IsInTransition() const { return mucInTransition != 0; }
    float GetTransitionTime() const { return mfTransitionTime; }
    float GetTransitionElapsed() const { return mfTransitionElapsed; }
    uint32_t GetUnregisterTimer() const { return muiUnregisterTimer; }
    bool IsCollisionEnabled() const;

protected:
    bool IsCameraInAnchorBSphere() const;
    GameObjHandle Self() const { return mhSelf; }
    // The controller object's axes and position.
    void ReadTargetPose(BXMatrix3& ori, BXVector3& pos) const;
    float Progress(const CamTransition& t) const;
    // A sphere cast against the level (both filter words 4, owner the camera) ignoring one
    // object; true with the hit fraction on a hit.
    static bool CastSphere(const BXVector3& from, const BXVector3& v, float radius, GameObjHandle ignored, float& fraction);

    CameraActivityData* mpActivity;
    GameObjHandle mhAnchor;
    BXVector3 mvPoiOffset;
    BXVector3 mvAnchorPos;
    uint32_t muiAnchorBone;
    float mfUnknown;
    uint32_t muiDefaultTransitionType;
    uint32_t muiTransitionTypeOut;
    float mfTransitionTime;
    float mfTransitionElapsed;
    float mfAngularDistance;
    float mfAngularYaw;
    float mfAngularPitch;
    uint32_t muiTransitionCurve;
    uint32_t muiUnregisterTimer;
    uint8_t mucStickKeepsTimer;
    uint8_t mucOutgoing;
    uint8_t mucInTransition;
    LoosePositionHelper mAnchorHelper;
    AudioHandle mhTransitionSound;
    uint32_t muiSoundVariable;
    GameObjHandle mhSelf;
    GameObjHandle mhManager;  // the manager of the activity, kept for the destructor
};

class BaseCameraControllerVK3380 : public BaseCameraController {
public:
    static constexpr uint32_t kCameraSettingsCRC = 0x79E5B07Du;

    explicit BaseCameraControllerVK3380(void* paramData);
    ~BaseCameraControllerVK3380() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    void UpdateInfo() override;
    void AnchorToObj() override;
    void EnterActive() override;
    void UpdateActive(float dt) override;
    void ExitActive() override;
    void OnUnregistered() override;
    void StartTransitionSound() override;
    // Slots added here, in order.
    virtual int32_t HandleAction(DoActionData* data);
    virtual void AdjustForCamLoosness(float dt);
    virtual void ResetLoosenessInfo();
    virtual void SetAnchorLoosenessData();

    // The stick with the game's axis inversion.
    static bool GetCameraAnalogInputVK(float& x, float& y);
    // The camera manager of a universe (2: the controlled one); -1 when none.
    static GameObjHandle ManagerOfUniverse(uint32_t universe);
    uint32_t GetUniverseIndex() const { return muiUniverse; }

protected:
    void TryPlayHolderAnimation();
    void StopHolderAnimation();

    const uint8_t* mpCameraSettings;
    BXVector3 mvLooseFirst;
    BXVector3 mvLooseSecond;
    BXVector3 mvLooseAllowed;
    float mfLooseFloat;
    float mfLoosenessTimer;
    uint8_t mucLoosenessEnabled;
    uint32_t muiHolderAnimation;
    uint8_t mucHolderAnimationLoops;
    uint32_t muiUniverse;
};
