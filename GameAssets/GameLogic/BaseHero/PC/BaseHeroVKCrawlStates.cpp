// The crawl states: TransitToCrawl (84), CrawlIdle (78), CrawlMove (79), the ways off the
// surface CrawlToRoof (80), CrawlToFloor (81), CrawlToJump (82), CrawlToSwing (83), the crawl
// animations and the hands on a wall while pushing into it.
//
// An animation the hero's data lacks still ends: the transitions run on their own timers
// (kMissingTransitTime, kMissingRoofTime). CrawlToRoof moves the hero from the wall's top up and
// in onto the roof over the climb's length.
#include <cmath>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIInput.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/Animation/TreeStruct/ANAnimCue.h"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVK.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "GameAssets/GameLogic/Main/Util/PhysicUtil.h"
#include "Platform/Os/Log.h"

namespace {

// Marks "no state to go to" in muiCrawlAfterTransit: HandleCrawlAnimEnd requests nothing when a
// transit clip ends and finds this value there.
constexpr uint32_t kStatesNoState = 0xFFFF;
constexpr float kStatesPi = 3.1415927f;
constexpr float kMissingTransitTime = 0.4f;
constexpr float kMissingRoofTime = 0.8f;
constexpr uint32_t kNode_Speed = 0x601283E9, kNode_Turn = 0xDCEA5FBD;

// Any vector too short to have a direction gives the fallback. A NaN length fails the comparison
// and an infinite one fails isfinite, so neither gets into a matrix built from the result.
BXVector3 StatesUnit(const BXVector3& v, const BXVector3& fallback) {
    const float l = v.Length();
    return l > 1e-6f && std::isfinite(l) ? v * (1.0f / l) : fallback;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TransitToCrawl (84)

void BaseHeroVK::EnterTransitToCrawl(uint32_t) {
    // Undone by kMsg_DeinitCrawlCollision. Most exits post that when the next state is not a
    // crawling one; CrawlToJump posts it on entry instead.
    if (gpAPILogic != nullptr) gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_InitCrawlCollision, nullptr, 0, kPostQueue_Auto);
    if (gpAPIPhysic != nullptr) gpAPIPhysic->AddFlags(kGameObjHandle_Self, nullptr, 0x100);
    // With gravity left on, the hero would be pulled off the surface. It stays zero through the
    // crawl until EnterCrawlToJump sets kStateGravity again.
    PhysicUtil::SetGravity(0.0f, 0.0f, 0.0f);
    SetSafeLinearVelocity(BXVector3());
    const BXVector3 n = StatesUnit(mvCrawlNormal, BXVector3(0.0f, 1.0f, 0.0f));
    mCrawlVisual.FromUpAndWantedAt(n, mvCrawlForward);
    mucCrawlFlags = uint8_t(mucCrawlFlags | kCrawlFlag_Crawling);
    mucCrawlObstacle = 0;
    mfCrawlTransitTimer = 0.0f;
    // Steering starts out equal to the forward direction, so the angle the idle and move
    // animations take between the two is zero and no turn clip starts from an old direction.
    mvCrawlSteerDir = mvCrawlWantedDir = mvCrawlForward;
    mvCrawlArmsTarget = mvCrawlLegsTarget = mvCrawlArmsNormal = mvCrawlLegsNormal = n;
    mvCrawlCamRefNormal = n;
    PlayMainAnim(muiCrawlTransitAnim, 24, 2, 0.1f);
    // Read after PlayMainAnim, because the duration asked for is that of the clip now on the body
    // node. A clip of 0.9 seconds gives 0.9; a missing clip, or a zero or non-finite length, gives
    // 0.4.
    const float d = GetAnim(muiCrawlTransitAnim) != kNoAnim ? maAnimTrees[0].GetDuration(kNode_Body) : 0.0f;
    mfCrawlTransitDuration = d > 0.0f && std::isfinite(d) ? d : kMissingTransitTime;
    UpdateNormalCrawlCamera(false, false);
}

void BaseHeroVK::UpdateTransitToCrawl(float dt) {
    mfCrawlTransitTimer += dt;
    // The second test keeps a request already made for another state from being replaced by
    // CrawlIdle.
    if (mfCrawlTransitTimer >= mfCrawlTransitDuration && GetNextState(0) == kHeroState_TransitToCrawl) {
        RequestState(kHeroState_CrawlIdle);
    }
}

void BaseHeroVK::ExitTransitToCrawl(uint32_t next) {
    // Moving on to another crawling state keeps the crawl and its collision set-up. Both are taken
    // down just when the next state lacks the crawling flag.
    if ((GetPlayerStateFlags(next) & kPlayerStateFlag_Crawling) != 0) {
        mvCrawlSteerDir = mvCrawlForward;
        return;
    }
    GenericExitCrawl();
    // The payload is the id of the next state, passed as four bytes.
    if (gpAPILogic != nullptr) gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_DeinitCrawlCollision, &next, 4, kPostQueue_Auto);
}

// ---------------------------------------------------------------------------------------------
// CrawlIdle (78) and CrawlMove (79)

void BaseHeroVK::EnterCrawlIdle(uint32_t) {
    PhysicUtil::SetGravity(0.0f, 0.0f, 0.0f);
    SetSafeLinearVelocity(BXVector3());
    CheckCrawlCanDetach();
    mvCrawlCamRefNormal = mvCrawlNormal;
    UpdateNormalCrawlCamera(false, true);
    if (gpAPILogic != nullptr && mhCrawlCamera != kInvalidGameObjHandle) {
        // The first byte tells the crawl camera whether the hero is idle: 1 here, 0 from
        // EnterCrawlMove.
        uint8_t idle[16] = {1};
        gpAPILogic->PostMessage(mhCrawlCamera, nullptr, kMsg_CrawlCamIdle, idle, sizeof idle, kPostQueue_Auto);
    }
    PlayCrawlIdleAnim(nullptr);
    // The sign of the second confined input picks the spline direction; zero counts as positive.
    if ((mucCrawlFlags & kCrawlFlag_Confined) != 0) UpdateConfinedCrawlSpline(mafConfinedInput[1] >= 0.0f);
}

void BaseHeroVK::UpdateCrawlIdle(float dt) {
    // Called every frame. It leaves the body alone while the wanted clip is already playing.
    PlayCrawlIdleAnim(nullptr);
    // Jump is tested before walk, and when either succeeds the swing and move checks are skipped
    // for this frame, so they cannot put another request on top. The limbs are still updated.
    if (CheckCrawlToJump(dt) || CheckCrawlToWalk(dt)) {
        UpdateCrawlIK(dt);
        return;
    }
    // In a confined crawl the first test succeeds, so CheckWebSwing is not called at all and the
    // hero can just crawl on.
    if ((mucCrawlFlags & kCrawlFlag_Confined) != 0 || !CheckWebSwing(dt, !mbCrawlExitAllowed)) {
        CheckCrawlMove(dt);
    } else {
        // Saved before the request below, so muiCrawlSavedState holds the state that was pending
        // before CrawlToSwing was asked for.
        muiCrawlSavedState = GetPendingState();
        RequestState(kHeroState_CrawlToSwing);
    }
    UpdateCrawlIK(dt);
}

void BaseHeroVK::ExitCrawlIdle(uint32_t next) {
    if ((GetPlayerStateFlags(next) & kPlayerStateFlag_Crawling) != 0) return;
    GenericExitCrawl();
    if (gpAPILogic != nullptr) gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_DeinitCrawlCollision, &next, 4, kPostQueue_Auto);
}

void BaseHeroVK::EnterCrawlMove(uint32_t) {
    mfCrawlMoveTime = 0.0f;
    // Clears the released bit and bit 0x08 and leaves the other crawl flags, such as crawling and
    // confined, as they are.
    mucCrawlFlags = uint8_t(mucCrawlFlags & ~(kCrawlFlag_Released | 0x08));
    PhysicUtil::SetGravity(0.0f, 0.0f, 0.0f);
    SetSafeLinearVelocity(BXVector3());
    if (gpAPIPhysic != nullptr) gpAPIPhysic->CollidableFlagsAdd(kGameObjHandle_Self, nullptr, 0x800);
    mvCrawlCamRefNormal = mvCrawlNormal;
    UpdateNormalCrawlCamera(true, false);
    if (gpAPILogic != nullptr && mhCrawlCamera != kInvalidGameObjHandle) {
        uint8_t moving[16] = {0};
        gpAPILogic->PostMessage(mhCrawlCamera, nullptr, kMsg_CrawlCamIdle, moving, sizeof moving, kPostQueue_Auto);
    }
}

void BaseHeroVK::UpdateCrawlMove(float dt) {
    mfCrawlMoveTime += dt;
    UpdateRunningStartStatus(dt);
    UpdateCrawlMoveAnim(dt);
    // In phase 2 of the running start the hero cannot jump, walk off, swing or steer; the
    // animation and the limbs go on.
    if (mucRunStartPhase == 2) {
        UpdateCrawlIK(dt);
        return;
    }
    // The same order as in UpdateCrawlIdle: jump, walk, swing, then plain movement, with each
    // later check made just when the earlier ones did not take over.
    if (!CheckCrawlToJump(dt) && !CheckCrawlToWalk(dt)) {
        if ((mucCrawlFlags & kCrawlFlag_Confined) != 0 || !CheckWebSwing(dt, !mbCrawlExitAllowed)) {
            CheckCrawlMove(dt);
        } else {
            muiCrawlSavedState = GetPendingState();
            RequestState(kHeroState_CrawlToSwing);
        }
    }
    // In phase 3 the player takes control back by pushing the stick past 0.1; a smaller deflection
    // leaves the running start active.
    if (mucRunStartPhase == 3 && GetAnalogInput(nullptr, nullptr, kInputMoveX, kInputMoveY) > 0.1f) EndRunningStart();
    UpdateCrawlIK(dt);
}

void BaseHeroVK::ExitCrawlMove(uint32_t next) {
    if ((GetPlayerStateFlags(next) & kPlayerStateFlag_Crawling) != 0) return;
    GenericExitCrawl();
    if (gpAPILogic != nullptr) gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_DeinitCrawlCollision, &next, 4, kPostQueue_Auto);
    EndRunningStart();
    if (gpAPIPhysic != nullptr) gpAPIPhysic->CollidableFlagsRemove(kGameObjHandle_Self, nullptr, 0x800);
}

// ---------------------------------------------------------------------------------------------
// CrawlToRoof (80), CrawlToFloor (81)

void BaseHeroVK::EnterCrawlToRoof(uint32_t) {
    if (gpAPIPhysic != nullptr) gpAPIPhysic->AddFlags(kGameObjHandle_Self, nullptr, 0x100);
    mfWallPushTime = 0.0f;
    PlayMainAnim(183, 0x18, 2, 0.25f);
    const float d = GetAnim(183) != kNoAnim ? maAnimTrees[0].GetDuration(kNode_Body) : 0.0f;
    // Both times are equal here, and the update uses the duration alone. CrawlToFloor is where the
    // two can differ.
    mfCrawlTransitDuration = mfCrawlTransitEnd = d > 0.0f && std::isfinite(d) ? d : kMissingRoofTime;
    mfCrawlTransitTimer = 0.0f;
    // The walking direction on the roof: away from the wall's face.
    BXVector3 at = -mvCrawlNormal;
    // Dropping the height keeps the hero upright even on a leaning wall. A normal of (0, 0, -1)
    // gives the direction (0, 0, 1); a purely vertical normal leaves nothing, and the fallback +Z
    // is used.
    at.y = 0.0f;
    at = StatesUnit(at, BXVector3(0.0f, 0.0f, 1.0f));
    // The first row is up crossed with the walking direction, so the three rows stay at right
    // angles and of unit length. For a direction of (0, 0, 1) it is (1, 0, 0).
    mCrawlTransitMatrix = BXMatrix3(BXVector3(at.z, 0.0f, -at.x), BXVector3(0.0f, 1.0f, 0.0f), at);
    // Upright at once: the ground camera this state registers takes the hero's heading.
    const BXVector3 up = mCrawlTransitMatrix.row[1];
    // mvCrawlTransitStart and mvCrawlTransitTarget must be filled in before this state is entered;
    // this method sets neither.
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &up, &at, &mvCrawlTransitStart);
}

void BaseHeroVK::UpdateCrawlToRoof(float dt) {
    mfCrawlTransitTimer += dt;
    // A duration of zero counts as finished, which also avoids dividing by zero.
    const float t = mfCrawlTransitDuration > 0.0f ? std::fmin(1.0f, mfCrawlTransitTimer / mfCrawlTransitDuration) : 1.0f;
    const BXVector3 from = mvCrawlTransitStart, to = mvCrawlTransitTarget;
    BXVector3 pos = from;
    if (t >= 1.0f) {
        // The last frame takes the target itself, so no rounding or overshoot of the timer is left
        // in the final position.
        pos = to;
    } else {
        // Up the last of the wall first, then in over the edge, over the climb's length: the body
        // goes the way the clip shows (the object is placed every frame, so no root motion would
        // carry it), and zones and hits see it pass rather than jump at the end.
        const float rise = std::fmin(1.0f, t * 2.0f), in = std::fmax(0.0f, t * 2.0f - 1.0f);
        // Height follows the first half of the climb and the horizontal part the second. At t =
        // 0.25 the hero is halfway up and not yet in; at t = 0.75 it is fully up and halfway in.
        pos = BXVector3(from.x + (to.x - from.x) * in, from.y + (to.y - from.y) * rise, from.z + (to.z - from.z) * in);
    }
    const BXVector3 up = mCrawlTransitMatrix.row[1], at = mCrawlTransitMatrix.row[2];
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &up, &at, &pos);
    // The position is set by hand each frame, so any velocity left in the body would add movement
    // of its own.
    SetSafeLinearVelocity(BXVector3());
    if (mfCrawlTransitTimer < mfCrawlTransitDuration) return;
    // Any non-zero deflection counts, with no dead zone. Without an input interface the hero ends
    // in Idle.
    const bool stick = gpAPIInput != nullptr && (gpAPIInput->GetInput(kInputMoveX, muiInputChannel) != 0.0f ||
                                                 gpAPIInput->GetInput(kInputMoveY, muiInputChannel) != 0.0f);
    RequestState(stick ? kHeroState_Run : kHeroState_Idle);
}

void BaseHeroVK::ExitCrawlToRoof(uint32_t next) {
    if ((GetPlayerStateFlags(next) & kPlayerStateFlag_Crawling) != 0) return;
    GenericExitCrawl();
    if (gpAPILogic != nullptr) gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_DeinitCrawlCollision, &next, 4, kPostQueue_Auto);
}

void BaseHeroVK::EnterCrawlToFloor(uint32_t) {
    if (gpAPIPhysic != nullptr) gpAPIPhysic->AddFlags(kGameObjHandle_Self, nullptr, 0x100);
    // Steep means the crawling body points down by more than about 49 degrees (sine 0.75), so a
    // hero coming head first gets its own clip.
    const bool steep = mCrawlVisual.row[2].y < -0.75f;
    const uint32_t slot = steep ? 180 : 179;
    PlayMainAnim(slot, 24, 2, 0.25f);
    const float d = GetAnim(slot) != kNoAnim ? maAnimTrees[0].GetDuration(kNode_Body) : 0.0f;
    mfCrawlTransitEnd = d > 0.0f && std::isfinite(d) ? d : kMissingTransitTime;
    // The duration is the earliest moment the stick may break off the clip, and the end is when it
    // finishes by itself. A steep clip of 1.2 seconds can be left from 0.9; in the other case both
    // times are the same.
    mfCrawlTransitDuration = (steep ? 0.75f : 1.0f) * mfCrawlTransitEnd;
    mfCrawlTransitTimer = 0.0f;
    const BXVector3 up = mCrawlTransitMatrix.row[1], at = mCrawlTransitMatrix.row[2], pos = mvCrawlTransitTarget;
    // A proper up row has a squared length of 1. The test skips the placement when the matrix
    // holds no usable orientation.
    if (gpAPIGameObj != nullptr && up.SquaredLength() > 0.5f) gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &up, &at, &pos);
}

void BaseHeroVK::UpdateCrawlToFloor(float dt) {
    mfCrawlTransitTimer += dt;
    const bool stick = gpAPIInput != nullptr && (gpAPIInput->GetInput(kInputMoveX, muiInputChannel) != 0.0f ||
                                                 gpAPIInput->GetInput(kInputMoveY, muiInputChannel) != 0.0f);
    // Tested before the plain end below, so on a frame where both times have passed a pushed stick
    // goes straight into movement and not through the idle state.
    if (mfCrawlTransitTimer >= mfCrawlTransitDuration && stick) {
        RequestState(muiGroundIdleState == kHeroState_Idle ? kHeroState_Run : kHeroState_ForceWalkMove);
        return;
    }
    if (mfCrawlTransitTimer >= mfCrawlTransitEnd) RequestState(muiGroundIdleState);
}

// Shares the roof's exit, so a change to ExitCrawlToRoof also applies here.
void BaseHeroVK::ExitCrawlToFloor(uint32_t next) { ExitCrawlToRoof(next); }

// ---------------------------------------------------------------------------------------------
// CrawlToJump (82), CrawlToSwing (83)

void BaseHeroVK::StartCrawlTransitToJump() {
    mucLandingKind = 2;
    // A zero duration tells UpdateCrawlToJump to look for the ground itself. The wall case below
    // may set a positive one, which makes the drop end on a timer.
    mfCrawlTransitDuration = mfCrawlTransitTimer = 0.0f;
    const BXVector3 N = StatesUnit(mvCrawlNormal, BXVector3(0.0f, 1.0f, 0.0f));
    BXVector3 pos;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &pos);
    PSRayIntersectionOut hit;
    // The surface's normal picks the way off: at or below -0.77 it is a ceiling, below 0.6 a wall,
    // and from 0.6 up something close to a floor.
    if (N.y <= -0.77f) {
        muiCrawlTransitAnim = 178;
        mvExitVelocity = BXVector3(0.0f, -10.0f, 0.0f);
    } else if (N.y < 0.6f) {
        mvExitVelocity = BXVector3(0.0f, -15.0f, 0.0f);
        mvCrawlTransitTarget = pos;
        // The ray starts one normal length off the wall, so it runs down beside the surface, and
        // covers 3 units.
        if (PhysicUtil::Raycast(pos + N, BXVector3(0.0f, -3.0f, 0.0f), 0.0f, 0, 0x02400101, kGameObjHandle_Self, hit) != 0) {
            // Ground within 2.7 units (0.9 of 3) is near enough to step down to, so the hero goes
            // to CrawlToFloor, facing away from the wall at the hit point, and the jump set-up
            // below is skipped.
            if (hit.fFraction < 0.9f) {
                mvCrawlTransitTarget = hit.vPoint;
                mCrawlTransitMatrix.FromAtAndWantedUp(N, hit.vNormal);
                RequestState(kHeroState_CrawlToFloor);
                return;
            }
            const float d = GetAnim(177) != kNoAnim ? 1.0f : kMissingTransitTime;
            // Here the fraction is 0.9 or more. At 0.95 the landing comes after 1.0 * 0.85 * 0.95
            // = about 0.81 seconds with the clip, or 0.32 without it.
            mfCrawlTransitDuration = d * 0.85f * hit.fFraction;
        }
        mvCrawlTransitTarget += BXVector3(N.x, -3.0f, N.z);
        mCrawlTransitMatrix.FromAtAndWantedUp(StatesUnit(BXVector3(N.x, 0.0f, N.z), BXVector3(0.0f, 0.0f, 1.0f)), BXVector3(0.0f, 1.0f, 0.0f));
        muiCrawlTransitAnim = 177;
    } else {
        mvCrawlTransitTarget = mvCrawlPos;
        if (PhysicUtil::Raycast(mvCrawlPos, BXVector3(0.0f, -1.5f, 0.0f), 0.0f, 0, 0x02400101, kGameObjHandle_Self, hit) != 0)
            mvCrawlTransitTarget = hit.vPoint;
        // The hero keeps its crawling direction, flattened to the ground. If that points straight
        // up or down, +Z is used.
        mCrawlTransitMatrix.FromAtAndWantedUp(StatesUnit(BXVector3(mCrawlVisual.row[2].x, 0.0f, mCrawlVisual.row[2].z), BXVector3(0.0f, 0.0f, 1.0f)),
                                              BXVector3(0.0f, 1.0f, 0.0f));
        muiCrawlTransitAnim = 182;
    }
    // Read when the transit clip ends, and by UpdateCrawlToJump when there is no clip to end.
    muiCrawlAfterTransit = kHeroState_Fall;
    RequestState(kHeroState_CrawlToJump);
}

void BaseHeroVK::EnterCrawlToJump(uint32_t) {
    if (gpAPIPhysic != nullptr) gpAPIPhysic->AddFlags(kGameObjHandle_Self, nullptr, 0x100);
    // Of the three jump clips, 182 alone turns the hero here, to the flattened heading prepared in
    // StartCrawlTransitToJump.
    if (muiCrawlTransitAnim == 182 && gpAPIGameObj != nullptr) {
        const BXVector3 up = mCrawlTransitMatrix.row[1], at = mCrawlTransitMatrix.row[2];
        gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &up, &at, nullptr);
    }
    PlayMainAnim(muiCrawlTransitAnim, 0x10, muiCrawlTransitAnim == 177 ? 2 : 0, 0.1f);
    // The crawl's collision is taken down on entry, as the hero is already leaving the surface, so
    // ExitCrawlToJump does not post this message. Fall is sent as the next state whichever one
    // follows.
    uint32_t next = kHeroState_Fall;
    if (gpAPILogic != nullptr) gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_DeinitCrawlCollision, &next, 4, kPostQueue_Auto);
    PhysicUtil::SetGravity(0.0f, kStateGravity, 0.0f);
    // Pushed off the surface.
    SetSafeLinearVelocity(mvCrawlNormal * 3.0f);
}

void BaseHeroVK::UpdateCrawlToJump(float dt) {
    // A timed drop goes to Land when its time is up and makes no ground test of its own.
    if (mfCrawlTransitDuration > 0.0f) {
        mfCrawlTransitTimer += dt;
        if (mfCrawlTransitTimer >= mfCrawlTransitDuration) {
            mfCrawlTransitTimer = 0.0f;
            RequestState(kHeroState_Land);
        }
        return;
    }
    // Refreshes the ground data before CheckLand looks for a landing.
    UpdateGroundDetection();
    // With a clip, its end message leads on through HandleCrawlAnimEnd. With none, that message
    // would not come, so the next state is requested here.
    if (!CheckLand(0.04f) && GetAnim(muiCrawlTransitAnim) == kNoAnim) RequestState(muiCrawlAfterTransit);
}

void BaseHeroVK::ExitCrawlToJump(uint32_t) {
    GenericExitCrawl();
    const BXVector3 v = mvExitVelocity;
    // The -10 and -15 drops set in StartCrawlTransitToJump pass this test; a velocity of length 1
    // or less leaves the remembered one unchanged.
    if (v.Length() > 1.0f) mvRememberedVelocity = v;
}

// CrawlToSwing's entry and exit live with the swing states; the exit calls this for the crawl's
// side (the crawl left, its collision set-up undone).
void BaseHeroVK::ExitCrawlForSwing(uint32_t next) {
    GenericExitCrawl();
    if (gpAPILogic != nullptr) gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_DeinitCrawlCollision, &next, 4, kPostQueue_Auto);
}

// ---------------------------------------------------------------------------------------------
// Animations

void BaseHeroVK::UpdateCrawlMoveAnim(float dt) {
    const uint32_t loop = GetAnim(4);
    // The loop is started when the body plays something else; starting it every frame would hold
    // it at its beginning. A running start switches without a blend, otherwise it takes 0.25
    // seconds.
    if (loop != kNoAnim && maAnimTrees[0].GetPlaying(kNode_Body) != loop) {
        if (IsRunningStartActive()) PlayMainAnim(4, 1, 0, 0.0f);
        else PlayMainAnim(4, 1, 1, 0.25f);
    }
    // Just the part of the velocity along the forward direction counts. At 2 units per second the
    // rate is about 1.08, and the cap of 1.57 is reached near 2.9. Moving backwards gives a
    // negative value, raised to 0 below.
    const float speed = std::fmin((mvVelSnapshot * mvCrawlForward) * 0.5420054f, 1.57f);
    if (GetAnim(171) != kNoAnim) {
        maAnimTrees[0].Play(kNode_Speed, GetAnim(171), 1, 0, 0.0f, 0.0f, 1.0f, 1.0f, 3);
        maAnimTrees[0].SetSpeed(kNode_Speed, std::fmax(0.0f, speed));
    }
    const BXVector3 n = StatesUnit(mvCrawlNormal, BXVector3(0.0f, 1.0f, 0.0f));
    float target = 0.0f;
    // Turns the angle into a turn rate and scales it so that 4 pi radians per second is a full
    // turn. An angle of 0.1 in 1/60 second is 6 radians per second, which gives about 0.48.
    if (dt > 0.0f) target = MathUtil::Get2DVectorAngle(mvCrawlForward, mvCrawlSteerDir, n) / dt / kStatesPi * 0.25f;
    // The finite test comes before the clamp, so a NaN becomes 0 and cannot stay in
    // mfCrawlTurnBlend over later frames.
    target = std::fmax(-1.0f, std::fmin(1.0f, std::isfinite(target) ? target : 0.0f));
    mfCrawlTurnBlend = MathUtil::DoLinearInterpolation(4.0f, mfCrawlTurnBlend, target, dt);
    // The sign of the blend picks the turn clip and its size becomes the weight, so crossing from
    // one side to the other passes through weight 0.
    const uint32_t turn = GetAnim(mfCrawlTurnBlend > 0.0f ? 170 : 169);
    if (turn != kNoAnim) maAnimTrees[0].Play(kNode_Turn, turn, 1, 0, 0.0f, 0.0f, 1.0f, std::fabs(mfCrawlTurnBlend), 3);
}

// Works in two ways. With null it is the per-frame call and plays on the body node; with an ended
// cue it picks the follow-up to a turn clip and plays it through that cue. Returns whether it
// started a clip.
bool BaseHeroVK::PlayCrawlIdleAnim(AnimCueEnd_MsgData* end) {
    if (end != nullptr) {
        bool turning = false;
        // An ended cue is taken just when it belongs to one of the clips 173 to 176; others are
        // left for somebody else to handle.
        for (uint32_t slot = 173; slot <= 176; ++slot) turning = turning || (GetAnim(slot) != kNoAnim && end->hResource == GetAnim(slot));
        if (!turning) return false;
    }
    const BXVector3 n = StatesUnit(mvCrawlNormal, BXVector3(0.0f, 1.0f, 0.0f));
    const float a = MathUtil::Get2DVectorAngle(mvCrawlForward, mvCrawlSteerDir, n);
    uint32_t mode = 1;
    float blend = 0.25f;
    const uint32_t slot = CrawlIdleAnimFor(a, &mode, &blend);
    if (GetAnim(slot) == kNoAnim) return false;
    if (end != nullptr) {
        AnimTreeHelper::Play(end, GetAnim(slot), mode, uint8_t(mode == 1 ? 1 : 0), blend, 0.0f, 1.0f, 1.0f, 3);
        return true;
    }
    const uint32_t playing = maAnimTrees[0].GetPlaying(kNode_Body);
    // A clip already running is not restarted, and 173 and 174 are left to finish, with their end
    // message choosing what follows. The kNoAnim test keeps an empty node from matching a clip the
    // hero lacks.
    if (playing == GetAnim(slot) || (playing != kNoAnim && (playing == GetAnim(173) || playing == GetAnim(174)))) return false;
    PlayMainAnim(slot, mode, 1, blend);
    return true;
}

// Returns 1 when the ended clip was dealt with here and 0 when it was not.
int32_t BaseHeroVK::HandleCrawlAnimEnd(void* data) {
    if (data == nullptr) return 0;
    auto* end = static_cast<AnimCueEnd_MsgData*>(data);
    const uint32_t res = end->hResource;
    // A clip the hero lacks reads as kNoAnim, so it must not match a cue that carries the same
    // value.
    auto is = [this, res](uint32_t slot) { return GetAnim(slot) != kNoAnim && res == GetAnim(slot); };
    if (is(177) || is(178) || is(181) || is(182)) {
        if (muiCrawlAfterTransit != kStatesNoState) RequestState(muiCrawlAfterTransit);
        return 1;
    }
    if (is(166) || is(167) || is(168) || is(114)) {
        // Goes back to CrawlIdle just when the hero is still to be in a crawling state, so a late
        // end message cannot pull it back after it has left the surface.
        if ((GetPlayerStateFlags(GetNextState(0)) & kPlayerStateFlag_Crawling) != 0) RequestState(kHeroState_CrawlIdle);
        return 1;
    }
    if (is(164) && GetAnim(165) != kNoAnim) {
        AnimTreeHelper::Play(end, GetAnim(165), 1, 1, 0.1f, 0.0f, 1.0f, 1.0f, 3);
        return 1;
    }
    return PlayCrawlIdleAnim(end) ? 1 : 0;
}

void BaseHeroVK::UpdateHandsOnWallIK(float dt, const BUVector3& wallNormal) {
    // The blend moves towards 1 while this is called, so the torso turns to the wall gradually.
    mfHandsOnWallBlend = MathUtil::DoLinearInterpolation(1.0f, mfHandsOnWallBlend, 1.0f, dt);
    BXVector3 at(0.0f, 0.0f, 1.0f), pos;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &at, &pos);
    const BXVector3 into = -BXVector3(wallNormal);
    // The angle, about the vertical axis, from the hero's facing to the direction into the wall.
    // At 0.6 radians and a blend of 0.5 the torso turns by 0.3.
    const float angle = MathUtil::Get2DVectorAngle(at, into, BXVector3(0.0f, 1.0f, 0.0f));
    UpdateTorsoPosOri(pos, mfHandsOnWallBlend * (std::isfinite(angle) ? angle : 0.0f));
}
