// A level camera for the hero chasing (or falling toward) a moving object: it stands at an offset
// from the hero and looks at a point offset from the chased object, both offsets along the
// chased object's own axes. The offsets come from a table of depth slices (the hero's depth
// along the chased object's forward axis), each a set of nested rectangles with values at their
// corners (the hero's sideways and vertical offset from the chased object). Without a chased
// object the hero's own axes and a point 30 below the hero stand in. Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Camera/BaseCameraController.h"
#include "GameAssets/GameLogic/Main/Helper/MoveHelper.h"

class CameraChase : public BaseCameraControllerVK3380 {
public:
    static constexpr uint32_t kGroupMask = 0x4000;
    static constexpr uint32_t kSliceBytes = 20;   // header, depth key, rectangle array
    static constexpr uint32_t kRectBytes = 116;   // header, eight corner values, half height and width
    static constexpr float kFallbackDrop = 30.0f;

    // The camera offset and the look offset, along the chased object's axes.
    struct CameraParams {
        BXVector3 vCamOffset;
        BXVector3 vLookOffset;
    };

    explicit CameraChase(void* paramData);
    ~CameraChase() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    void UpdateInfo() override;
    void EnterActive() override;
    void UpdateActive(float dt) override;
    void ExitActive() override;
    void EnterTransition(CamTransition* t) override;
    int32_t UpdateTransition(float dt, CamTransition* t) override;
    void ExitTransition() override;

    // The offsets for the hero's offset o from the chased object (x sideways, y up, z depth);
    // `params` stays as it is with an empty table.
    void GetParamsByOffset(const BXVector3& o, CameraParams& params) const;
    // The offsets of one slice for the sideways and vertical offset (o.x, o.y).
    void GetCornersByOffset(const BXVector3& o, uint32_t slice, CameraParams& params) const;
    // Pulls the wanted position P toward the hero when the level is in the way; only the part
    // of the offset across the chased object's forward axis is shortened.
    void HandleChaseCollision(BXVector3& pos, const BXMatrix3& axes, float dt);
    // The collision distance ratio moves toward `target` by dt × 10 × the gap, never past it.
    void InterpolateDistanceRatio(float target, float dt);

    uint32_t GetSliceCount() const { return muiSliceCount; }
    bool IsTableRefused() const { return mbTableRefused; }
    float GetDistanceRatio() const { return mfDistanceRatio; }
    void SetDistanceRatio(float ratio) { mfDistanceRatio = ratio; }
    GameObjHandle GetChased() const { return mhChased; }
    GameObjHandle GetSecondary() const { return mhSecondary; }
    GameObjHandle GetPoiObject() const { return mhPoi; }

private:
    // The byte offset of slice i's element and of rectangle j of the slice at `slice` (0 when it
    // does not fit).
    uint32_t SliceAt(uint32_t i) const;
    uint32_t RectAt(uint32_t slice, uint32_t j, uint32_t* count) const;
    // Checks the table once: every slice and rectangle inside the block, every value finite,
    // depth keys ascending. A table that fails counts as empty.
    uint32_t CheckTable(bool& refused) const;
    // The chased object's axes and position, or the stand-ins without one.
    void ChasedFrame(BXMatrix3& axes, BXVector3& pos) const;
    void SendToChased(uint32_t message) const;
    void SendReported(uint32_t message) const;

    MoveHelper mLookMover;
    GameObjHandle mhChased;
    GameObjHandle mhSecondary;
    GameObjHandle mhPoi;
    BXVector3 mvStartOffset;
    float mafStartLocal[3];
    BXMatrix3 mStartOri;
    float mfDistanceRatio;
    uint32_t muiSliceCount;
    bool mbTableRefused;
};
