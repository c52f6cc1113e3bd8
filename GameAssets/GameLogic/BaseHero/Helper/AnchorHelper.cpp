// The hero's anchor search.
#include "GameAssets/GameLogic/BaseHero/Helper/AnchorHelper.h"

#include <cmath>

#include "Engine/GameLogic/GLAPICamera.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIZone.h"
#include "GameAssets/GameLogic/BaseGameplay/WebNode/WebSwingHelper.h"
#include "GameAssets/GameLogic/BaseGameplay/WebNode/WebZipNode.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/InputManager.h"
#include "GameAssets/GameLogic/Main/Math/BXVector2.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"

namespace {

constexpr uint32_t kAhStickXInput = 35;

}  // namespace

// --- The engine's world -----------------------------------------------------------------------

GameObjHandle EngineAnchorWorld::Resolve(GameObjHandle h) {
    // An invalid handle, or any handle while the object facade is absent, comes back unchanged.
    if (h == kInvalidGameObjHandle || gpAPIGameObj == nullptr) return h;
    return gpAPIGameObj->GetGameObj(h, nullptr);
}

// When this returns false, neither `pos` nor `up` has been written. A killed object counts as gone
// even though its handle still has a value.
bool EngineAnchorWorld::GetPos(GameObjHandle h, BXVector3& pos, BXVector3* up) {
    if (h == kInvalidGameObjHandle || gpAPIGameObj == nullptr || gpAPIGameObj->IsKilled(h, nullptr)) return false;
    BUVector3 p{}, y{};
    gpAPIGameObj->GetPos(h, nullptr, nullptr, &y, nullptr, &p);
    pos = p;
    if (up != nullptr) *up = y;
    return true;
}

// The matrix rows must stay in the order right, up, front: CheckPosRequirements reads row 0 as the
// side axis, row 1 as up and row 2 as the view direction.
bool EngineAnchorWorld::GetCamera(BXVector3& pos, BXMatrix3& axes) {
    const GameObjHandle holder = PlayerData::GetCameraHolderID(muiPlayer);
    if (holder == kInvalidGameObjHandle || gpAPIGameObj == nullptr || gpAPIGameObj->IsKilled(holder, nullptr)) return false;
    BUVector3 x{}, y{}, z{}, p{};
    gpAPIGameObj->GetPos(holder, nullptr, &x, &y, &z, &p);
    pos = p;
    axes = BXMatrix3(BXVector3(x), BXVector3(y), BXVector3(z));
    return true;
}

// Without a camera facade or lens the result is -1. CheckPosRequirements accepts only values above
// zero, so a missing lens makes the point unavailable; GetAspectRatio follows the same rule.
float EngineAnchorWorld::GetFieldOfView() {
    const GameObjHandle lens = PlayerData::GetCameraLenseID(muiPlayer);
    return gpAPICamera != nullptr && lens != kInvalidGameObjHandle ? gpAPICamera->GetFOVAngle(lens, nullptr) : -1.0f;
}

float EngineAnchorWorld::GetAspectRatio() {
    const GameObjHandle lens = PlayerData::GetCameraLenseID(muiPlayer);
    return gpAPICamera != nullptr && lens != kInvalidGameObjHandle ? gpAPICamera->GetAspectRatio(lens, nullptr) : -1.0f;
}

// The first argument is a mask with one bit per player: player 0 gives 1, player 1 gives 2.
float EngineAnchorWorld::GetStickX() { return InputManager::GetInput(1u << muiPlayer, kAhStickXInput); }

// 0 means no hit, so without a physics facade IsReachable finds every way free.
uint32_t EngineAnchorWorld::RayIntersect(const PSRayIntersectionIn& in, PSRayIntersectionOut& out) {
    return gpAPIPhysic != nullptr ? gpAPIPhysic->RayIntersect(in, out) : 0u;
}

// `hit` is written even when nothing was touched, so it has a meaning only together with a true
// result. Without a physics facade both outputs keep the caller's values.
bool EngineAnchorWorld::TestArcCircleCollision(const TestArcCircleCollisionInputData& in, float& distance,
                                               BXVector3& hit) {
    if (gpAPIPhysic == nullptr) return false;
    BUVector3 point{};
    const bool touched = gpAPIPhysic->TestArcCircleCollision(in, distance, point);
    hit = point;
    return touched;
}

bool EngineAnchorWorld::IsPointInZone(GameObjHandle zone, const BXVector3& point) {
    return gpAPIZone != nullptr && gpAPIZone->IsPointInZone(zone, nullptr, point);
}

uint32_t EngineAnchorWorld::GetFrameCount() { return gpAPIEngine != nullptr ? gpAPIEngine->GetFrameCount() : 0u; }

bool EngineAnchorWorld::IsRewardUnlocked(uint32_t reward) { return ChallengeManager::IsRewardOwned(reward); }

// A message that cannot be sent returns 0 and leaves `data` as the caller filled it. GetAnchor
// relies on this: its `current` handle starts invalid and stays so.
int32_t EngineAnchorWorld::SendMessage(GameObjHandle h, uint32_t message, void* data) {
    if (h == kInvalidGameObjHandle || gpAPILogic == nullptr) return 0;
    return gpAPILogic->SendMessage(h, nullptr, message, data);
}

uint32_t EngineAnchorWorld::GetGameObjCRC(GameObjHandle h) {
    return gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObjCRC(h, nullptr) : 0xFFFFFFFFu;
}

bool EngineAnchorWorld::IsWebSwingPoint(const BXVector3& point) { return WebSwingHelper::IsWebSwingPoint(point); }

// The static is built on first use, so a helper constructed during program start still gets a
// finished world. Helpers without a world of their own share this one object.
EngineAnchorWorld& EngineAnchorWorld::Default() {
    static EngineAnchorWorld world(0);
    return world;
}

// --- The search -------------------------------------------------------------------------------

AnchorHelper::AnchorHelper(AnchorWorld* world) : mpWorld(world != nullptr ? world : &EngineAnchorWorld::Default()) {}

// The owner handle is not resolved again here. It stays as the previous world resolved it until
// SetAnchoringParams is called.
void AnchorHelper::SetWorld(AnchorWorld* world) { mpWorld = world != nullptr ? world : &EngineAnchorWorld::Default(); }

// The owner is resolved once, through the world set at this moment, and the later checks use the
// stored handle. Both the world and the owner must therefore be set before a search.
void AnchorHelper::SetAnchoringParams(GameObjHandle owner, const HeroAnchorParams& params) {
    mhOwner = mpWorld->Resolve(owner);
    mParams = params;
}

// Runs the tests from cheap to costly and returns at the first failure. `out` is cleared at the
// start, so each early return leaves state 0 and score 0. State and score are filled together at
// the end, and the score never decides whether the point is available.
void AnchorHelper::CheckPosRequirements(const BXVector3& point, uint32_t flags, AnchorAvailability& out,
                                        const BXVector3* camPos, const BXMatrix3* camAxes) {
    out = AnchorAvailability{};
    BXVector3 owner;
    if (!mpWorld->GetPos(mhOwner, owner, nullptr)) return;
    const HeroAnchorParams& p = mParams;
    if ((flags & kFlag_SkipHeight) == 0 && (point.y < owner.y + p.fMinHeight || point.y > owner.y + p.fMaxHeight)) return;
    VirtualCamData cam;
    BXMatrix3 axes;
    // The live camera is read even when a position is passed in, because a caller may give
    // `camPos` without `camAxes`; the axes then come from the live camera.
    const bool haveCamera = mpWorld->GetCamera(cam.vPos, axes);
    if (camPos != nullptr) {
        cam.vPos = *camPos;
        if (camAxes != nullptr) axes = *camAxes;
    } else if (!haveCamera) {
        return;
    }
    cam.vSide = axes.row[0];
    cam.vUp = axes.row[1];
    cam.vAt = axes.row[2];
    // The product is a dot product along the view direction. Points behind the camera must go
    // before the projection, which could otherwise place them on the screen. Writing the test as a
    // negated comparison also rejects NaN.
    if (!((point - cam.vPos) * cam.vAt > 0.0f)) return;
    cam.fFov = mpWorld->GetFieldOfView();
    cam.fAspectRatio = mpWorld->GetAspectRatio();
    if (!(cam.fFov > 0.0f) || !(cam.fAspectRatio > 0.0f) || !std::isfinite(cam.fFov) || !std::isfinite(cam.fAspectRatio)) {
        return;
    }
    BXVector2 screen;
    MathUtil::WorldToVirtualScreen(cam, point, screen, nullptr);
    float stick = mpWorld->GetStickX();
    if (!std::isfinite(stick)) stick = 0.0f;
    // The stick moves the centre used for scoring by up to half of the half width, so nodes on the
    // side the player pushes toward score better. With a centre of 0.5, a half width of 0.2 and
    // the stick at 1, it becomes 0.6. The window limits below do not move.
    const float cx = p.fWindowX + 0.5f * stick * p.fHalfWidth;
    const float h = std::fabs(screen.x - cx);
    const float v = std::fabs(p.fWindowY - screen.y);
    const bool above = screen.y < p.fWindowY;
    const float halfHeight = above ? p.fHalfHeightAbove : p.fHalfHeightBelow;
    const float w = above ? p.fWeightAbove : p.fWeightBelow;
    // The unshifted window sideways; below the centre line only its own half height.
    if (screen.x >= p.fWindowX + p.fHalfWidth || screen.x <= p.fWindowX - p.fHalfWidth) return;
    if (screen.y >= p.fWindowY + halfHeight) return;
    // A window without width or height scores nothing (rather than dividing by zero).
    if (!(p.fHalfWidth > 0.0f) || !(halfHeight > 0.0f)) return;
    // Each offset is a fraction of its half size, and `w` shares the weight between sideways and
    // vertical. With h 0.1 of 0.5, v 0.1 of 0.4 and w 0.5, the score is 1 - (0.1 + 0.125) = 0.775.
    // Points above the centre line have no vertical limit, so their score can fall below zero
    // while they stay available.
    const float score = 1.0f - (h / p.fHalfWidth * w + v / halfHeight * (1.0f - w));
    if (!std::isfinite(score)) return;
    uint8_t state = 0;
    if ((flags & kFlag_SkipDistance) != 0) {
        state = 1;
    } else {
        // The two maxima have different units: fMaxDistSq is already squared, fExtendedDist is
        // not. With 4, 400 and 30, a point 20 m away gives state 1, one 25 m away gives state 2,
        // and one exactly 30 m away is rejected because that limit is exclusive.
        const float d2 = (point - owner).SquaredLength();
        if (p.fMinDistSq <= d2 && d2 <= p.fMaxDistSq) {
            state = 1;
        } else if (p.fMinDistSq <= d2 && d2 < p.fExtendedDist * p.fExtendedDist) {
            state = 2;
        } else {
            return;
        }
    }
    out.ucState = state;
    out.fScore = score;
}

// Casts a single thin ray and judges only the hit it reports. `outPoint` is written only on
// success. A given `start` replaces the owner's position, but the owner is still ignored by the
// ray so that it cannot block itself.
bool AnchorHelper::IsReachable(GameObjHandle owner, const BXVector3& point, float margin, BXVector3* outPoint,
                               const BXVector3* start) {
    BXVector3 from;
    if (start != nullptr) {
        from = *start;
    } else {
        BXVector3 up;
        if (!mpWorld->GetPos(owner, from, &up)) return false;
        from += up * kReachStartHeight;
    }
    PSRayIntersectionIn in;
    in.vOrigin = from;
    in.vDelta = point - from;
    in.fRadius = 0.0f;
    in.uiObjMask = kReachObjMask;
    in.uiEnvMask = kReachEnvMask | kFenceSurface;
    in.hIgnored = mpWorld->Resolve(owner);
    PSRayIntersectionOut hit;
    if (mpWorld->RayIntersect(in, hit) == 0) {
        if (outPoint != nullptr) *outPoint = point;
        return true;
    }
    // A surface the ray met through the fence word alone is a fence.
    const bool fence = (hit.uiMask & kReachEnvMask) == 0 && (hit.uiMask & kFenceSurface) != 0;
    if ((hit.uiMask & kBlockingSurface) != 0 || fence) return false;
    // The hit fraction runs along vDelta, so the margin is turned into a fraction of the ray's
    // length. With a margin of 0.5 and a length of 10, hits from 0.95 onward count. A margin as
    // long as the ray accepts a hit anywhere on it, unless the surface blocks.
    const float length = BXVector3(in.vDelta).Length();
    // A ray of no length starts at the point: the hit is the point.
    const bool near = !(length > 0.0f) || hit.fFraction >= 1.0f - margin / length;
    if (!near) return false;
    if (outPoint != nullptr) *outPoint = hit.vPoint;
    return true;
}

// Tests a stored anchor again with the live camera, since no camera override is passed on. The ray
// comes last, so a point that already failed the screen or distance test costs none.
uint8_t AnchorHelper::CheckAnchorState(const GetAnchorData& data, uint32_t flags) {
    if (data.hAnchor == kInvalidGameObjHandle) return 0;
    AnchorAvailability availability;
    CheckPosRequirements(data.vPoint, flags, availability);
    if (availability.ucState == 0) return 0;
    return IsReachable(mhOwner, data.vPoint, data.Params.fReachMargin) ? availability.ucState : 0;
}

// Goes once through the registered nodes and keeps the best score. Extended nodes first receive a
// message carrying the hero's position and camera, and their position is read only after it. `out`
// is written only when a node wins, while the last score is reset at once, so a failed search
// reports 0.
uint8_t AnchorHelper::GetAnchor(GetAnchorData& out, uint32_t flags, const BXVector3* camPos, const BXMatrix3* camAxes) {
    BXVector3 owner;
    mfLastScore = 0.0f;
    if (!mpWorld->GetPos(mhOwner, owner, nullptr)) return 0;
    const HeroAnchorParams& p = mParams;
    BXVector3 cameraPos;
    BXMatrix3 axes;
    const bool haveCamera = mpWorld->GetCamera(cameraPos, axes);
    if (camPos != nullptr) {
        cameraPos = *camPos;
        if (camAxes != nullptr) axes = *camAxes;
    } else if (!haveCamera) {
        return 0;
    }
    GameObjHandle current = kInvalidGameObjHandle;
    mpWorld->SendMessage(mhOwner, kMsg_GetCurrentAnchor, &current);
    const float fov = mpWorld->GetFieldOfView();
    const float aspect = mpWorld->GetAspectRatio();
    // This record points at locals of this call and at mParams, so a node that receives it must
    // not keep the pointers.
    SetNearestToPosData nearest;
    nearest.fTanHalfFovX = std::tan(fov * aspect * 0.5f);
    nearest.fTanHalfFovY = std::tan(fov * 0.5f);
    nearest.pParams = &mParams;
    nearest.pPos = &owner;
    nearest.pCamAxes = &axes.row[0];
    nearest.hCurrent = current;

    const uint32_t frame = mpWorld->GetFrameCount();
    const bool enabled = mpWorld->IsRewardUnlocked(kAnchorReward);
    const float extendedSq = p.fExtendedDist * p.fExtendedDist;
    const float band = p.fMaxDistSq - p.fMinDistSq;

    bool found = false;
    GameObjHandle bestHandle = kInvalidGameObjHandle;
    uint8_t bestState = 0;
    float bestScore = 0.0f;
    AnchorParams bestParams;
    BXVector3 bestPoint;

    MinimalNode* nodes = WebZipNode::GetRegisterWebZipNode();
    const uint32_t count = WebZipNode::GetRegisterWebZipNodeCount();
    for (uint32_t i = 0; i < count && i < WebZipNode::kMaxNodes; ++i) {
        MinimalNode& node = nodes[i];
        if (node.pArgs == nullptr) continue;
        const bool extended = node.IsExtended();
        // The anchor the hero already holds is never chosen again. If it is an extended node it
        // still gets its update for this frame before being skipped.
        if (current != kInvalidGameObjHandle && node.hNode == current) {
            if (extended && node.uiNearestFrame != frame) {
                node.uiNearestFrame = frame;
                mpWorld->SendMessage(node.hNode, kMsg_SetNearestToPos, &nearest);
            }
            continue;
        }
        BXVector3 candidate;
        if (extended) {
            // An extended node's own position is not yet current, so its bounding sphere is tested
            // instead. With an extended distance of 30 and a radius of 5, centres more than 35 m
            // away are skipped.
            const float reach = p.fExtendedDist + node.fSphereRadius;
            if ((node.vSphereCenter - owner).SquaredLength() > reach * reach) continue;
        } else {
            if (!mpWorld->GetPos(node.hNode, candidate, nullptr)) continue;
            const float d2 = (candidate - owner).SquaredLength();
            if (d2 < p.fMinDistSq || d2 > extendedSq) continue;
        }
        // The owner's position is tested, not the node's. With bOutsideZone 0 the hero must be
        // inside the zone; with any other value he must be outside it.
        if (node.hZone != kInvalidGameObjHandle &&
            mpWorld->IsPointInZone(node.hZone, owner) == (node.pArgs->bOutsideZone != 0)) {
            continue;
        }
        if (extended) {
            // The frame stamp limits the message to one per node and frame, even when several
            // searches run in the same frame.
            if (node.uiNearestFrame != frame) {
                node.uiNearestFrame = frame;
                mpWorld->SendMessage(node.hNode, kMsg_SetNearestToPos, &nearest);
            }
            if (node.uiGroupId == kLedgeRunGroup && mpWorld->GetGameObjCRC(node.hNode) == 0xFFFFFFFFu) continue;
            if (!mpWorld->GetPos(node.hNode, candidate, nullptr)) continue;
            // The sphere test was only a rough one, so the distance band is applied to the real
            // position here. This holds even with kFlag_SkipDistance, which affects only
            // CheckPosRequirements.
            const float d2 = (candidate - owner).SquaredLength();
            if (d2 < p.fMinDistSq || d2 > extendedSq) continue;
        }
        // The reward is checked only here so that extended nodes are still updated while it is
        // locked; no node can win then.
        if (!enabled) continue;
        AnchorAvailability availability;
        CheckPosRequirements(candidate, flags, availability, &cameraPos, &axes);
        if (availability.ucState == 0) continue;
        BXVector3 reached;
        if (!IsReachable(mhOwner, candidate, node.pArgs->fAnchorValue1, &reached)) continue;
        const float d2 = (candidate - owner).SquaredLength();
        // A distance band of no width adds no distance term.
        const float nearness = band > 0.0f ? 1.0f - (d2 - p.fMinDistSq) / band : 0.0f;
        const float score = availability.fScore * (1.0f - p.fDistanceWeight) + nearness * p.fDistanceWeight;
        // On equal scores the node registered earlier stays. The state is not compared, so a node
        // in state 2 can beat one in state 1.
        if (found && !(score > bestScore)) continue;
        found = true;
        bestHandle = mpWorld->Resolve(node.hNode);
        bestState = availability.ucState;
        bestScore = score;
        // The parameters are reset before the node fills them, so that values of an earlier best
        // node cannot remain in fields this node leaves alone.
        bestParams = AnchorParams{};
        mpWorld->SendMessage(node.hNode, kMsg_GetNodeParamData, &bestParams);
        bestPoint = reached;
    }
    if (!found) return 0;
    mfLastScore = bestScore;
    out.Params = bestParams;
    out.vPoint = bestPoint;
    out.hAnchor = bestHandle;
    return bestState;
}
