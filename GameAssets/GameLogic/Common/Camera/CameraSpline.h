// A key-framed level camera along a spline: the hero's nearest point on the spline, as a distance
// along it, selects camera keys (an offset from that point and an orientation) and strafe keys
// (a frame and limits within which the reference point follows the hero sideways and up), both
// loaded from a binary resource and blended with a smoothing profile. Main thread.
#pragma once

#include <cstdint>

#include "Engine/Resources/RZResource.h"
#include "GameAssets/GameLogic/Common/Camera/BaseCameraController.h"
#include "GameAssets/GameLogic/Main/Math/BXVector2.h"

// One camera key: the distance along the spline, the offset from the spline point, the rows.
struct CameraSplineKey {
    static constexpr uint32_t kBytes = 52;
    float fDistance;
    BXVector3 vOffset;
    BXMatrix3 Ori;
};

// One strafe key: the distance along the spline, the up vector, the limits.
struct CameraSplineStrafeKey {
    static constexpr uint32_t kBytes = 32;
    float fDistance;
    BXVector3 vUp;
    float fMinX, fMinY, fMaxX, fMaxY;
};

class CameraSpline : public BaseCameraControllerVK3380 {
public:
    static constexpr uint32_t kKeyResourceType = 6;

    explicit CameraSpline(void* paramData);
    ~CameraSpline() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    void UpdateInfo() override;
    void EnterActive() override;
    void UpdateActive(float dt) override;
    void ExitActive() override;
    void OnUnregistered() override;

    // Reads the keys of a binary resource (counts and sizes checked, distances finite and not
    // descending); logs "<name> keys <N> <M>".
    void LoadBin(ResourceHandle resource);
    // The keys of raw resource bytes (allocated by the object manager for the running logic).
    void LoadKeys(const uint8_t* data, uint32_t size);
    // The camera and strafe key counts kept from raw resource bytes (0 for a short or unordered
    // array).
    static void KeptCounts(const uint8_t* data, uint32_t size, uint32_t& cameraKeys, uint32_t& strafeKeys);
    void UnloadBin();
    void UpdateWantedPosAndOriCam();
    void GetWantedCamPos(const BXVector3& reference, float s, BXVector3& position, BXMatrix3& ori) const;
    void GetWantedStrafe(float s, BXMatrix3& axes, BXVector2& minimum, BXVector2& maximum) const;

    uint32_t GetCameraKeyCount() const { return muiCameraKeyCount; }
    uint32_t GetStrafeKeyCount() const { return muiStrafeKeyCount; }
    const BXVector3& GetWantedPos() const { return mvWantedPos; }
    const BXMatrix3& GetWantedOri() const { return mWantedOri; }
    float GetLastDistance() const { return mfLastDistance; }

private:
    // The first key whose distance is not below s (count when none), and the blend weight u
    // toward it from the key before.
    template <class Key>
    uint32_t KeyAt(const Key* keys, uint32_t count, float s, float& u) const;
    void StrafeAxes(const CameraSplineStrafeKey& key, float distance, BXMatrix3& axes) const;
    void SendReported(uint32_t message);

    GameObjHandle mhSpline;
    float mfSmoothing;
    BXVector3 mvWantedPos;
    BXMatrix3 mWantedOri;
    CameraSplineKey* mpCameraKeys;
    uint32_t muiCameraKeyCount;
    CameraSplineStrafeKey* mpStrafeKeys;
    uint32_t muiStrafeKeyCount;
    float mfLastDistance;
    int32_t miLastKey;  // the last key the reference distance reached (logged once each)
};
