// Zip splines: a web-zip node that slides along a spline. The node object sits at the spline's
// bounding-sphere centre until the hero's anchor search asks (kMsg_SetNearestToPos, at most
// once a frame): it then moves to the point of the spline nearest the upper middle of the
// hero's view, so the hero zips to where he looks. Log channel web (the chosen point).
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/BaseGameplay/WebNode/WebZipNode.h"

struct SetNearestToPosData;

class WebZipSpline : public WebZipNode {
public:
    static constexpr uint32_t kGroupId = 15;
    static constexpr uint32_t kOffSpline = 0x48;
    // View depths a segment must reach into to be considered.
    static constexpr float kMinDepth = 1.0f;
    static constexpr float kMaxDepth = 40.0f;
    // Points this close to the view plane have no screen position and are never scored.
    static constexpr float kViewPlaneEpsilon = 1.0e-4f;
    static constexpr float kNoScore = 3.4028235e38f;
    // The engine's message that a spline was rebuilt: the spline is looked up again.
    static constexpr uint32_t kMsg_SplineRebuilt = 18;

    explicit WebZipSpline(void* paramData);
    ~WebZipSpline() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    void HandleGetNodeParamData(AnchorParams* out) const override;

    // The spline's bounding sphere becomes the node's; the node object moves to its centre.
    virtual void InitSpline();
    // Moves the node object to the spline point nearest the upper middle of the requester's view.
    void SetNearest(const SetNearestToPosData* p);

    // False when the segment lies wholly nearer than zMin or wholly beyond zMax in view depth.
    static bool CutSegmentMinMax(const BXVector3& a, const BXVector3& b, float zMin, float zMax);
    // The point of segment a-b (view space) nearest the view axis, with its parameter t in [0, 1];
    // false when the depth cut rejects the segment.
    static bool GetBestPoint(const BXVector3& a, const BXVector3& b, float zMin, float zMax, BXVector3& point,
                             float& t);
    // Squared distance of a view-space point from the screen point (0, 0.5); kNoScore for a
    // point on the view plane.
    static float ScorePoint(const BXVector3& point, float fTanHalfFovX, float fTanHalfFovY);
    // The winning segment of view-space nodes (the closing segment counts as n - 1) and its t;
    // false when no segment gave a point.
    static bool ChooseSegment(const BXVector3* nodes, uint32_t n, bool bClosed, float fTanHalfFovX,
                              float fTanHalfFovY, uint32_t& segment, float& t);

    GameObjHandle GetSpline() const { return mhSpline; }
    const BXVector3& GetSphereCenter() const { return mvSphereCenter; }
    float GetSphereRadius() const { return mfSphereRadius; }
    uint32_t GetSplineCRC() const { return muiSplineCRC; }

protected:
    bool HasSpline() const override { return muiSplineCRC != ParamDescBlocks::WebZipNodeArgs::kNoCRC; }
    void SetSpline(GameObjHandle hSpline) { mhSpline = hSpline; }

    GameObjHandle mhSpline = kInvalidGameObjHandle;
    BXVector3 mvSphereCenter{0.0f, 0.0f, 0.0f};
    float mfSphereRadius = 0.0f;

private:
    void FindSpline();

    uint32_t muiSplineCRC = ParamDescBlocks::WebZipNodeArgs::kNoCRC;
};
