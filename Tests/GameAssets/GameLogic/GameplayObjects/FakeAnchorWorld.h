// A scripted world for the anchor search and the swing planning: objects at fixed places, a camera
// pose, scripted ray and arc answers, zones as functions and the nodes' own parameter records.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "GameAssets/GameLogic/BaseHero/Helper/AnchorHelper.h"
#include "GameAssets/GameLogic/BaseGameplay/WebNode/WebZipNode.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"

namespace anchortest {

// The defaults let a test write {pos} for an object that stands upright and has a valid name. A
// nameless one needs its uiCRC set to 0xFFFFFFFF.
struct FakeObject {
    BXVector3 vPos;
    BXVector3 vUp{0.0f, 1.0f, 0.0f};
    uint32_t uiCRC = 0x12345678u;
};

// The search asks its questions through the overrides and the tests write the answers straight
// into the public members, before or between searches. Nothing moves by itself: even the frame
// count stays until a test raises it.
class FakeAnchorWorld : public AnchorWorld {
public:
    std::map<GameObjHandle, FakeObject> objects;
    // Behind and above a hero at the origin, looking along +z, so points with z below -5 are
    // behind the camera.
    BXVector3 vCamPos{0.0f, 1.5f, -5.0f};
    BXMatrix3 camAxes{BXVector3(1.0f, 0.0f, 0.0f), BXVector3(0.0f, 1.0f, 0.0f), BXVector3(0.0f, 0.0f, 1.0f)};
    // In radians and for the vertical extent, which is how the expected scores use it.
    float fFov = 1.0f;
    float fAspect = 4.0f / 3.0f;
    float fStickX = 0.0f;
    uint32_t uiFrame = 100;
    bool bReward = true;
    GameObjHandle hCurrent = kInvalidGameObjHandle;
    // Rays and arcs answer through these (none: no hit).
    std::function<uint32_t(const PSRayIntersectionIn&, PSRayIntersectionOut&)> ray;
    std::function<bool(const TestArcCircleCollisionInputData&, float&, BXVector3&)> arc;
    std::function<bool(GameObjHandle, const BXVector3&)> inZone;
    std::function<bool(const BXVector3&)> swingPoint;
    // Each node's answer to kMsg_GetNodeParamData.
    std::map<GameObjHandle, AnchorParams> nodeParams;
    std::map<GameObjHandle, int> refreshes;  // kMsg_SetNearestToPos received
    // Each ray asked for, in order, whether it hit or not. The list is not emptied between
    // searches.
    std::vector<PSRayIntersectionIn> rays;

    GameObjHandle Resolve(GameObjHandle h) override { return h; }
    bool GetPos(GameObjHandle h, BXVector3& pos, BXVector3* up) override {
        // An unknown handle gives false and leaves pos and up as they were.
        const auto it = objects.find(h);
        if (it == objects.end()) return false;
        pos = it->second.vPos;
        if (up != nullptr) *up = it->second.vUp;
        return true;
    }
    bool GetCamera(BXVector3& pos, BXMatrix3& axes) override {
        pos = vCamPos;
        axes = camAxes;
        return true;
    }
    float GetFieldOfView() override { return fFov; }
    float GetAspectRatio() override { return fAspect; }
    float GetStickX() override { return fStickX; }
    uint32_t RayIntersect(const PSRayIntersectionIn& in, PSRayIntersectionOut& out) override {
        rays.push_back(in);
        // With no script the out record is not written, so the caller may rely on it only after a
        // nonzero answer.
        return ray ? ray(in, out) : 0u;
    }
    bool TestArcCircleCollision(const TestArcCircleCollisionInputData& in, float& distance, BXVector3& hit) override {
        return arc ? arc(in, distance, hit) : false;
    }
    bool IsPointInZone(GameObjHandle zone, const BXVector3& point) override {
        // Without a script no point is in a zone, while IsWebSwingPoint below accepts every point,
        // so by default neither zones nor swing rules get in the way of a test.
        return inZone ? inZone(zone, point) : false;
    }
    uint32_t GetFrameCount() override { return uiFrame; }
    bool IsRewardUnlocked(uint32_t) override { return bReward; }
    int32_t SendMessage(GameObjHandle h, uint32_t message, void* data) override {
        // The type behind data depends on the message: a handle here, an AnchorParams for the
        // node's parameters. Unknown messages return 0 and leave data alone.
        if (message == kMsg_GetCurrentAnchor) {
            *static_cast<GameObjHandle*>(data) = hCurrent;
            return 1;
        }
        if (message == kMsg_GetNodeParamData) {
            const auto it = nodeParams.find(h);
            // A node without a record does not answer, and the caller's parameters stay as they
            // were.
            if (it == nodeParams.end()) return 0;
            *static_cast<AnchorParams*>(data) = it->second;
            return 1;
        }
        if (message == AnchorHelper::kMsg_SetNearestToPos) {
            // Counted per node, so a test can check how often a node was refreshed, and not just
            // whether it was.
            ++refreshes[h];
            return 1;
        }
        return 0;
    }
    uint32_t GetGameObjCRC(GameObjHandle h) override {
        const auto it = objects.find(h);
        // An unknown object answers the same value as a nameless one.
        return it == objects.end() ? 0xFFFFFFFFu : it->second.uiCRC;
    }
    bool IsWebSwingPoint(const BXVector3& point) override { return swingPoint ? swingPoint(point) : true; }
};

}  // namespace anchortest
