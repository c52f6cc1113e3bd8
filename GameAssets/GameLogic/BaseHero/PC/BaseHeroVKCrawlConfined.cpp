// The confined crawl: the crawling hero held to a spline (a duct's axis), the stick moving it
// only along the spline, node by node, until the spline's first or last node ends it with the
// exit the data names.
#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPIBSpline.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIInput.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVK.h"
#include "GameAssets/GameLogic/Main/Camera/CameraManager.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Util/PhysicUtil.h"
#include "Platform/Os/Log.h"

namespace {

// Marks that no node has been passed since the crawl began. Node indices share the field with this
// value, so index 255 could not be told apart from it.
constexpr uint32_t kConfinedNoNode = 0xFF;
constexpr float kConfinedLookAhead = 1.5f;
constexpr uint32_t kSplineObjType = 263;

// Messages to the confined crawl's camera: sent at once, or posted when logic is not in a
// single-threaded phase.
void ConfinedToCamera(GameObjHandle camera, uint32_t message, const void* data, uint32_t size) {
    if (camera != kInvalidGameObjHandle) CameraManager::SendOrPost(camera, message, data, size);
}

// The checks run from cheapest to most specific: the handle and the API pointer are tested first,
// and the type is asked only of an object that is not killed.
bool ConfinedIsSpline(GameObjHandle h) {
    return h != kInvalidGameObjHandle && gpAPIGameObj != nullptr && !gpAPIGameObj->IsKilled(h, nullptr) &&
           gpAPIGameObj->GetType(h, nullptr) == kSplineObjType;
}

}  // namespace

// Copies the record, then sets up the camera, the place on the spline and the transit onto a
// surface. A null record changes nothing, and neither does a repeat for the spline already being
// crawled.
void BaseHeroVK::StartConfinedCrawl(const void* record) {
    if (record == nullptr) return;
    ConfinedCrawlData data;
    // The bytes are copied, so the record needs no particular alignment, but it must hold at least
    // sizeof(ConfinedCrawlData) bytes.
    std::memcpy(&data, record, sizeof data);
    // 1.
    if (data.hSpline == mConfined.hSpline && mConfined.hSpline != kInvalidGameObjHandle) return;
    // The flag and the record are set before the spline is checked. StopConfinedCrawl returns
    // early when both are clear, so the failure paths below rely on them to reach the record's
    // exit.
    mucCrawlFlags = uint8_t(mucCrawlFlags | kCrawlFlag_Confined);
    mConfined = data;
    mucCrawlObstFlags = uint8_t(mucCrawlObstFlags & ~kObstFlag_Redirected);
    mucCrawlObstacle = 0;
    // Zero, negative, infinite and NaN speeds all fall back to a factor of 1.
    mfConfinedSpeed = std::isfinite(data.fSpeed) && data.fSpeed > 0.0f ? data.fSpeed : 1.0f;
    VK_LOG("hero", "F%u %s confined start 0x%08X exit %u", camlog::Frame(), LogName(), data.hSpline, data.uiExitKind);
    // An answer naming no spline ends at once.
    if (!ConfinedIsSpline(data.hSpline) || gpAPIBSpline == nullptr) {
        StopConfinedCrawl(false);
        return;
    }
    // 2. The confined crawl's own camera: told the record (its first word the spline) and its
    // follow speed (the hero's crawl speed times the record's), and offered to the camera
    // manager (kMsg_CameraCanRegister, then kMsg_RegisterCamera).
    if (data.hCamera != kInvalidGameObjHandle) {
        ConfinedToCamera(data.hCamera, kMsg_SetSpline, &data, sizeof data);
        const float speed = ParamF32(kParam_MaxGroundSpeed, 2.0f) * 0.25f * mfConfinedSpeed;
        ConfinedToCamera(data.hCamera, kMsg_CrawlCameraSetSpeed, &speed, sizeof speed);
        RegisterCamData cam;
        cam.uiPriority = 17;
        cam.uiLayer = 2;
        cam.hCamera = data.hCamera;
        const GameObjHandle manager = PlayerData::GetCameraManager(muiUniverse);
        if (manager != kInvalidGameObjHandle) CameraManager::RegisterCamera(manager, cam);
        // The node messages of UpdateConfinedCrawlSpline go to this handle; StopConfinedCrawl puts
        // the usual crawl camera back.
        mhCrawlCamera = data.hCamera;
    }
    // 3.
    BXVector3 pos;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &pos);
    const BXVector3 bone = IKBonePos(1, pos + BXVector3(0.0f, 1.0f, 0.0f));
    BUVector3 nearest = bone;
    const float t = gpAPIBSpline->GetNearestPoint(data.hSpline, nullptr, 0, bone, &nearest, nullptr);
    mvConfinedNearest = nearest;
    const float L = gpAPIBSpline->GetLength(data.hSpline, nullptr);
    // The nearest point comes back as a fraction of the spline, which the length turns into a
    // distance: t = 0.75 on a length of 8 gives 6, and the start then counts as the far end.
    mfConfinedDist = t * L;
    mbConfinedFarEnd = t >= 0.5f;
    // With no node held, the first update scans all nodes, and finding an end node there does not
    // end the crawl.
    muiConfinedNode = kConfinedNoNode;
    // 4. Onto the duct's floor unless already crawling.
    if ((muiStateFlags & kPlayerStateFlag_Crawling) == 0) {
        PSRayIntersectionOut hit;
        // The ray starts 0.5 above the bone and spans 3 units, so it reaches 2.5 below it.
        uint32_t hits = PhysicUtil::Raycast(bone + BXVector3(0.0f, 0.5f, 0.0f), BXVector3(0.0f, -3.0f, 0.0f), 0.0f, 0,
                                            0x00280000, kGameObjHandle_Self, hit);
        if (hits == 0) {
            // With nothing below, a second ray goes toward the spline and 20 percent past its
            // nearest point.
            hits = PhysicUtil::Raycast(bone, (mvConfinedNearest - bone) * 1.2f, 0.0f, 0, 0x00280000, kGameObjHandle_Self, hit);
        }
        if (hits == 0) {
            StopConfinedCrawl(false);
            return;
        }
        StartTransitToCrawl(hit.vPoint, hit.vNormal, GetCrawlType(hit.uiMask, hit.vNormal));
    }
    // 5.
    if (gpAPILogic != nullptr) gpAPILogic->SendMessage(data.hSpline, nullptr, kMsg_ConfinedCrawlStarted, nullptr);
    UpdateNormalCrawlCamera(false, false);
}

// Safe to call twice: the first call clears both the flag and the spline handle, so the second
// returns at once. With keepState true everything is torn down but no hero state is requested.
void BaseHeroVK::StopConfinedCrawl(bool keepState) {
    if ((mucCrawlFlags & kCrawlFlag_Confined) == 0 && mConfined.hSpline == kInvalidGameObjHandle) return;
    VK_LOG("hero", "F%u %s confined stop 0x%08X exit %u", camlog::Frame(), LogName(), mConfined.hSpline,
           mConfined.uiExitKind);
    // The spline may already be gone, since its loss is one of the reasons for stopping, so it is
    // checked again before being messaged.
    if (gpAPILogic != nullptr && ConfinedIsSpline(mConfined.hSpline)) {
        gpAPILogic->SendMessage(mConfined.hSpline, nullptr, kMsg_ConfinedCrawlStopped, nullptr);
    }
    mucCrawlFlags = uint8_t(mucCrawlFlags & ~kCrawlFlag_Confined);
    const uint32_t exitKind = mConfined.uiExitKind;
    const GameObjHandle camera = mConfined.hCamera;
    // Must come before the camera message below, which sends the whole record and signals the end
    // by its invalid spline. It also lets a later start on the same spline pass the repeat check.
    mConfined.hSpline = kInvalidGameObjHandle;
    // A camera answers no "is dead" question: alive is not killed.
    if (camera != kInvalidGameObjHandle && gpAPIGameObj != nullptr && !gpAPIGameObj->IsKilled(camera, nullptr)) {
        // The camera learns the crawl is over (no spline), then is withdrawn.
        ConfinedToCamera(camera, kMsg_SetSpline, &mConfined, sizeof mConfined);
        RegisterCamData cam;
        cam.uiPriority = 24;
        cam.uiLayer = 3;
        cam.hCamera = camera;
        const GameObjHandle manager = PlayerData::GetCameraManager(muiUniverse);
        if (manager != kInvalidGameObjHandle) CameraManager::UnregisterCamera(manager, cam);
    }
    mConfined.hCamera = kInvalidGameObjHandle;
    mhCrawlCamera = maCameras[11].hCamera;
    mfConfinedSpeed = 1.0f;
    // Stays set until GetConfinedCrawlInput next sees the stick pushed.
    mucCrawlFlags = uint8_t(mucCrawlFlags | kCrawlFlag_Released);
    if (keepState) return;
    // Exit kinds other than 1, 2 and 3 leave the hero's state as it is.
    if (exitKind == 1) {
        RequestState(kHeroState_Idle);
    } else if (exitKind == 2) {
        mbZipJump = true;
        RequestState(kHeroState_WebZipLeap);
    } else if (exitKind == 3) {
        RequestState(kHeroState_Fall);
    }
}

// Turns the stick into a direction along the spline, with the strength returned separately through
// magnitude, which may be null. It relies on the guide that UpdateConfinedCrawlSpline stored.
BXVector3 BaseHeroVK::GetConfinedCrawlInput(float* magnitude) {
    float x = 0.0f, y = 0.0f;
    float m = GetAnalogInput(&x, &y, kInputMoveX, kInputMoveY);
    if (!std::isfinite(m)) m = 0.0f;
    // Only the sign of y picks the way, and y = 0 counts as forward, so a purely sideways push
    // crawls forward.
    float dir = y >= 0.0f ? 1.0f : -1.0f;
    if (!(m > 0.0f)) {
        mafConfinedInput[0] = 0.0f;
        mafConfinedInput[1] = dir;
        if (magnitude != nullptr) *magnitude = 0.0f;
        return BXVector3();
    }
    m = std::fmin(m, mfMaxStickMagnitude);
    // On a one-way crawl, pulling the stick back also moves the hero forward.
    if (mConfined.uiBothDirections == 0) dir = 1.0f;
    mucCrawlFlags = uint8_t(mucCrawlFlags & ~kCrawlFlag_Released);
    mafConfinedInput[0] = m;
    mafConfinedInput[1] = dir;
    if (magnitude != nullptr) *magnitude = m;
    BXMatrix3 frame;
    frame.FromUpAndWantedAt(mvCrawlNormal, mvConfinedGuide);
    mCrawlInputFrame = frame;
    return frame.row[2] * dir;
}

// Projects the hero onto the spline, refreshes the guide, then works out which node was passed
// last. A newly passed node either ends the crawl or supplies new speed, direction and exit
// settings.
void BaseHeroVK::UpdateConfinedCrawlSpline(bool forward) {
    if ((mucCrawlFlags & kCrawlFlag_Confined) == 0 || gpAPIBSpline == nullptr) return;
    const GameObjHandle s = mConfined.hSpline;
    if (!ConfinedIsSpline(s)) {
        StopConfinedCrawl(false);
        return;
    }
    // 1.
    const float L = gpAPIBSpline->GetLength(s, nullptr);
    // Written as a negated comparison so that a NaN length is caught too; the second test catches
    // infinity.
    if (!(L > 1e-4f) || !std::isfinite(L)) {
        // A spline without length has nowhere to lead: the crawl ends with its exit.
        StopConfinedCrawl(false);
        return;
    }
    BUVector3 nearest = mvCrawlPos, tangent(1.0f, 0.0f, 0.0f);
    const float t = gpAPIBSpline->GetNearestPoint(s, nullptr, 0, mvCrawlPos, &nearest, &tangent);
    mvConfinedNearest = nearest;
    const float dist = std::fmax(0.0f, std::fmin(L, t * L));
    // 2. The guidance: toward the spline point 1.5 m ahead in the crawl direction.
    const bool increasing = forward != mbConfinedFarEnd;
    const float ahead = increasing ? kConfinedLookAhead : -kConfinedLookAhead;
    BUVector3 aheadPoint = nearest;
    // Clamped to the spline: at distance 9.2 of 10, the point 1.5 ahead would be 10.7 and becomes
    // 10.
    gpAPIBSpline->GetPosAtDistance(s, nullptr, std::fmax(0.0f, std::fmin(L, dist + ahead)), &aheadPoint, nullptr, nullptr);
    // For backward travel the guide points away from the ahead point; the -1 that
    // GetConfinedCrawlInput multiplies in turns it back toward it.
    BXVector3 guide = forward ? BXVector3(aheadPoint) - mvCrawlPos : mvCrawlPos - BXVector3(aheadPoint);
    // When the hero is practically on the ahead point, the difference has no usable direction to
    // normalize, so the tangent stands in.
    if (guide.SquaredLength() < 1e-12f) {
        guide = BXVector3(tangent) * (forward ? 1.0f : -1.0f);
    } else {
        guide.Normalize();
    }
    mvConfinedGuide = guide;
    // 3. The last node passed in the crawl direction.
    const uint32_t count = gpAPIBSpline->GetNodeCount(s, nullptr);
    uint32_t found = muiConfinedNode;
    if (count > 0) {
        if (increasing) {
            // The scan starts at the held node and the last match wins. With nodes at 0, 4 and 10
            // and a distance of 4.5, it finds node 1. The small tolerance keeps rounding from
            // leaving an end node just out of reach.
            for (uint32_t i = muiConfinedNode == kConfinedNoNode ? 0 : muiConfinedNode; i < count; ++i) {
                if (gpAPIBSpline->GetNodePosInSpline(s, nullptr, i) * L <= dist + 1e-3f) found = i;
            }
        } else {
            // The mirror case: the lowest node at or beyond the distance wins, so 4.5 finds node 2
            // and 4.0 finds node 1. The index is signed so that the loop can finish below zero.
            for (int32_t i = muiConfinedNode == kConfinedNoNode ? int32_t(count) - 1 : int32_t(muiConfinedNode); i >= 0; --i) {
                if (gpAPIBSpline->GetNodePosInSpline(s, nullptr, uint32_t(i)) * L >= dist - 1e-3f) found = uint32_t(i);
            }
        }
    }
    // 4.
    if (found == muiConfinedNode) {
        // Catches an end that brings no change of node: a spline without nodes, or turning back to
        // the end node the crawl started from.
        if ((increasing && dist >= L - 1e-3f) || (!increasing && dist <= 1e-3f)) {
            StopConfinedCrawl(false);
            return;
        }
    } else if (found != kConfinedNoNode) {
        const bool end = found == 0 || found + 1 >= count;
        // An end node ends the crawl only if another node was held before; otherwise a crawl
        // starting at an end would stop immediately.
        if (muiConfinedNode != kConfinedNoNode && end) {
            muiConfinedNode = found;
            StopConfinedCrawl(false);
            return;
        }
        // The node's crawl data (kind 28), read through the bounds-checked reader. The camera
        // follows from this node to the next one in the crawl direction.
        const camparams::Reader node(gpAPIBSpline->GetNodeData(s, nullptr, found));
        if (node.Valid() && node.U32(8, 0) == kConfinedNodeKind) {
            // At the last node in the direction of travel there is no next one, so the node itself
            // is the target.
            const uint32_t next = increasing ? (found + 1 < count ? found + 1 : found) : (found > 0 ? found - 1 : 0);
            if (gpAPILogic != nullptr && mhCrawlCamera != kInvalidGameObjHandle) {
                gpAPILogic->PostMessage(mhCrawlCamera, nullptr, kMsg_CrawlCameraStartNode, &found, sizeof found, kPostQueue_Auto);
                gpAPILogic->PostMessage(mhCrawlCamera, nullptr, kMsg_CrawlCameraTargetNode, &next, sizeof next, kPostQueue_Auto);
            }
            const float speed = node.F32(12, 1.0f);
            mfConfinedSpeed = speed > 0.0f && std::isfinite(speed) ? speed : 1.0f;
            // A field the node lacks keeps its current value. An end node that stops the crawl
            // returns before this point, so the exit used is the one set by the record or an
            // earlier node.
            mConfined.uiBothDirections = node.U32(16, mConfined.uiBothDirections);
            mConfined.uiExitKind = node.U32(20, mConfined.uiExitKind);
        }
    }
    // 5.
    muiConfinedNode = found;
    mfConfinedDist = dist;
}
