// The hero's web swing: the swing and zip inputs, the anchor the swing takes, the states
// JumpToWebSwing (10), WebSwingIn (45), WebSwing (46), WebSwingOut (47) and CrawlToSwing (83), the
// pendulum step of the physics pre-update, the swing animation blend, the ropes the animation
// events make and the collision prediction of the swing arc.
//
// Two rope ratios are used and named apart: RopeLengthRatio grows with the rope's length (0 at
// tuning 0x30, 1 at 0x54; it blends the steering), RopeShortness (GetRopeRatio) grows as the rope
// gets shorter than the ideal web length.
//
// The swing hangs from the web-zip node the anchor indicator holds when it holds one (state 1),
// else from the free swing point the planner places in the air: the level's nodes are where the
// player sees the indicator, so the swing takes what it shows.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "BaseUtils/BUCrc.h"
#include "Engine/Animation/TreeStruct/ANAnimCue.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIInput.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/Physic/Modules/PSCharacterModules.h"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVK.h"
#include "GameAssets/GameLogic/BaseGameplay/WebNode/WebRope.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/InputManager.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "GameAssets/GameLogic/Main/Util/LogNames.h"
#include "GameAssets/GameLogic/Main/Util/PhysicUtil.h"
#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "Platform/Os/Log.h"

namespace {

// Carries a web swing from the button press to the release. CheckWebSwing reads the inputs,
// TryDoWebSwing finds an anchor and CommitSwingAnchor fixes it in mWebSwing before the first swing
// state is requested, because the Enter methods read it from there. While mbSwinging is set,
// PreUpdateWebSwing steps the pendulum and sets the body's velocity, and the state updates supply
// steering, orientation and animation. mStoredAnchor follows the running search, while
// mCommittedAnchor and mvCommittedSwingAnchor belong to the swing in progress. State changes
// mostly come from animation ends, with the time-outs as a fall-back.
constexpr float kSwDegToRad = 0.017453292f;
constexpr float kSwHoldThreshold = 0.4f;
constexpr float kSwHoldTime = 0.2f;
constexpr float kSwTapTime = 0.65f;
// Compared with squared speeds, so a speed of 0.1 or less counts as standing still.
constexpr float kSwSlowSquared = 0.01f;
constexpr float kSwHangSpeed = 15.0f;
// The height of a unit forward axis at about 45 degrees. During a running start, UpdateWebSwing
// ignores the swing input until the hero points more steeply upwards than this, and steers
// straight ahead at full magnitude meanwhile.
constexpr float kSwRunStartUp = 0.71f;
// About 35 degrees in radians: how far past the lowest point the swing blend still runs before the
// loop takes over.
constexpr float kSwBlendExtraSpan = 0.610865f;
constexpr float kSwSlackRope = 2.0f;
constexpr float kSwOffsetRate = 0.6f;
constexpr float kSwPredictionPeriod = 0.1f;
constexpr float kSwPredictionRopeBand = 0.1f;
constexpr float kSwPredictionReach = 2.0f;
constexpr float kSwNodeRopeDeduction = 2.0f;
constexpr float kSwPerchHelpTime = 0.4f;
constexpr float kSwPerchHelpSpeed = 2.0f;
// A surface normal below this is within about 40 degrees of straight down, which EnterCrawlToSwing
// treats as a ceiling instead of a wall.
constexpr float kSwCeilingNormalY = -0.77f;
constexpr uint32_t kSwSlotJumpToSwing = 40;
constexpr uint32_t kSwSlotSwingInLeft = 41;
constexpr uint32_t kSwSlotSwingInRight = 42;
constexpr uint32_t kSwSlotBlendLeft = 44;
constexpr uint32_t kSwSlotLoopLeft = 45;
constexpr uint32_t kSwSlotEndLeft = 46;
constexpr uint32_t kSwSlotBlendRight = 47;
constexpr uint32_t kSwSlotLoopRight = 48;
constexpr uint32_t kSwSlotEndRight = 49;
constexpr uint32_t kSwSlotHang = 50;
constexpr uint32_t kSwSlotHangLoop = 51;
constexpr uint32_t kSwSlotRunStartSwing = 52;
constexpr uint32_t kSwSlotSlack = 53;
constexpr uint32_t kSwSlotSlackWallA = 54;
constexpr uint32_t kSwSlotSlackWallB = 55;
constexpr uint32_t kSwSlotOutSet = 56;
constexpr uint32_t kSwSlotOutClear = 57;
constexpr uint32_t kSwSlotOutFollow = 58;
constexpr uint32_t kSwSlotCrawlCeiling = 178;
constexpr uint32_t kSwSlotCrawlWall = 181;

bool SwFinite(const BXVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Normalises v, or returns the fallback when v is too short or not finite; the negated comparison
// also catches NaN. The fallback comes back as given, so callers who need a unit vector must pass
// one.
BXVector3 SwUnit(const BXVector3& v, const BXVector3& fallback) {
    const float l = v.Length();
    if (!(l > 1e-6f) || !std::isfinite(l)) return fallback;
    return v * (1.0f / l);
}

// A missing input API or a non-finite value reads as 0, which the swing update takes as the button
// being let go.
float SwInput(uint32_t input, uint32_t channel) {
    if (gpAPIInput == nullptr) return 0.0f;
    const float v = gpAPIInput->GetInput(input, channel);
    return std::isfinite(v) ? v : 0.0f;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Pure rules

bool BaseHeroVK::SameButtonStep(SwingButtonTimers& t, float a, float dt, bool& swing, bool& zip) {
    // Splits one button into two actions by time: held for 0.2 s it swings, let go earlier it
    // zips. With steps of 0.1 s at full press, the second step reaches a hold of 0.2 and sets
    // swing; a release after the first step finds fPrevious 1 above 0 and sets zip. The return
    // value tells whether the button is in use, which includes a press still too short to decide.
    swing = false, zip = false;
    if (!std::isfinite(a)) a = 0.0f;
    if (!std::isfinite(dt) || dt < 0.0f) dt = 0.0f;
    if (a != 0.0f) t.fHeld += dt;
    bool decided = false;
    if (a > kSwHoldThreshold && t.fPrevious <= a) {
        t.fHold += dt, t.fTap += dt;
        swing = t.fHold >= kSwHoldTime;
        decided = true;
    } else if (t.fPrevious > a && t.fTap <= kSwTapTime) {
        // A value that drops (even while still above the threshold) is a release: a tap zips.
        zip = true;
        decided = true;
    } else {
        t.fHeld = 0.0f, t.fHold = 0.0f;
    }
    // Forgetting the value after a decision keeps the release of a swing from looking like a drop,
    // which would add an unwanted zip.
    t.fPrevious = swing || zip ? 0.0f : a;
    // The tap time runs since the value last reached 0, so wavering above 0 doesn't start a new
    // tap.
    if (a == 0.0f) t.fTap = 0.0f;
    return decided;
}

// Maps the length onto 0..1 between the two bounds: with 10 and 30, a length of 15 gives 0.25.
// Equal bounds give 0, which is what UpdateWebSwing gets when both tuning values are absent, and
// the steering then uses its short-rope values.
float BaseHeroVK::RopeLengthRatio(float length, float shortLength, float longLength) {
    const float span = longLength - shortLength;
    if (!(std::fabs(span) > 0.0f) || !std::isfinite(span) || !std::isfinite(length)) return 0.0f;
    const float r = (length - shortLength) / span;
    return std::isfinite(r) ? std::clamp(r, 0.0f, 1.0f) : 0.0f;
}

// Gives 0 at skfIdealWebLength or longer and 1 at skfMinimumRopeLength or shorter, linear in
// between; a non-finite length counts as 0.
float BaseHeroVK::RopeShortness(float length) {
    if (!std::isfinite(length)) return 0.0f;
    const float r = std::max(skfIdealWebLength - length, 0.0f) / (skfIdealWebLength - skfMinimumRopeLength);
    return std::min(r, 1.0f);
}

// Splits the stick into a part along the hero's forward axis and a sideways rest, and gives each
// its own push, blended between the short and long rope tuning. `forward` must be a unit vector,
// or the split gives wrong lengths. A non-finite result becomes no steering, so it can't get into
// the pendulum.
BXVector3 BaseHeroVK::WebSwingSteering(const BXVector3& ropeDir, const BXVector3& velocity, const BXVector3& forward,
                                       const BXVector3& stick, float magnitude, float lengthRatio,
                                       const SwingSteerTuning& t) {
    BXVector3 steering;
    // No steering while the anchor is not above the hero.
    if (!(ropeDir.y > 0.0f)) return steering;
    const float sq = velocity.SquaredLength();
    const float speed = sq > kSwSlowSquared && std::isfinite(sq) ? std::sqrt(sq) : 0.0f;
    // The reference is the hero's unit forward axis: the push is p - speed along it, never a
    // push that grows as the speed falls.
    const BXVector3 g = forward;
    const BXVector3 along = g * (stick * g);
    const BXVector3 side = stick - along;
    const float r = std::isfinite(lengthRatio) ? std::clamp(lengthRatio, 0.0f, 1.0f) : 0.0f;
    const float m = std::isfinite(magnitude) ? magnitude : 0.0f;
    // The forward push works just while the hero is falling or nearly level and the push itself
    // doesn't point upwards, so it can't be used to pump the upswing.
    if (velocity.y < 0.2f && along.y < 0.2f) {
        const float p = t.fForwardShort * (1.0f - r) + t.fForwardLong * r;
        // Clamp(p, 0, p - speed): the upper bound when above it, else the value when at least the
        // lower bound, else the lower bound.
        const float hi = p - speed;
        // In effect a speed limit at p: with p 12, a speed of 5 leaves a push of 7, while a speed
        // of 20 gives -8, which acts against the stick's forward part. At speed 0 the push is p
        // itself, or 0 when p is negative.
        const float q = p > hi ? hi : (p >= 0.0f ? p : 0.0f);
        steering += along * (q * m);
    }
    // Scaled by how upright the rope is: full when the hero hangs straight below the anchor,
    // fading to nothing as the rope nears the horizontal.
    steering += side * (ropeDir.y * (t.fSideShort * (1.0f - r) + t.fSideLong * r) * m);
    return SwFinite(steering) ? steering : BXVector3();
}

// ---------------------------------------------------------------------------------------------
// Small services

SwingHeroState BaseHeroVK::MakeSwingHeroState() {
    SwingHeroState s;
    s.hHero = mhSelf;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &s.vPos);
    s.uiState = GetCurrentState(0);
    // The range check comes first, so that a state number past the table isn't used as a bit
    // index.
    s.bAdjustWithCam = s.uiState < kHeroState_Count && herostates::kAdjustAnchorWithCamStates.TestBit(s.uiState);
    s.bLeftHand = (mucSwingHandFlags & kSwingLeftHand) != 0;
    if ((muiStateFlags & kPlayerStateFlag_Crawling) != 0) {
        s.bContact = true;
        s.vContactNormal = SwingCrawlNormal();
    }
    float m = 0.0f;
    s.vStickDir = GetInputDirectionRelativeToCam(&m);
    s.fStickMagnitude = std::isfinite(m) ? m : 0.0f;
    return s;
}

BXVector3 BaseHeroVK::SwingCrawlNormal() const { return mvGroundNormal; }

bool BaseHeroVK::SwingTryWebZip() {
    // The zip input: the nearest reachable node ahead (TryDoWebZip on it).
    return TryWebZipAhead();
}

// The higher upgrade is asked for first, so a hero who owns both gets 77; with neither it is 75. A
// later request replaces the pending one.
void BaseHeroVK::RequestSwingWebShot() {
    // The web-shot module takes the request once it exists; the combat node is kept for it.
    if (ChallengeManager::IsRewardOwned(ChallengeManager::kReward_WebShotUpgrade2)) {
        muiPendingWebShotNode = 77;
    } else if (ChallengeManager::IsRewardOwned(ChallengeManager::kReward_WebShotUpgrade1)) {
        muiPendingWebShotNode = 76;
    } else {
        muiPendingWebShotNode = 75;
    }
}

void BaseHeroVK::SwingWebShotInput() {
    if (gpAPIInput != nullptr && gpAPIInput->IsInputDown(kInput_WebShot, muiInputChannel)) RequestSwingWebShot();
}

GameObjHandle BaseHeroVK::SwingCamera() const { return maCameras[kSwingCameraSlot].hCamera; }

// Tells the swing camera which hand holds the rope: EnterWebSwingIn sends -1 for the left and 1
// for the right, and EnterWebSwingOut sends 0.
void BaseHeroVK::SendSwingCamSide(int32_t side) {
    const GameObjHandle camera = SwingCamera();
    if (camera == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    gpAPILogic->SendMessage(camera, nullptr, kMsg_WebSwingCamSide, &side);
}

// Returns false when the slot has no animation. Callers which wait for the animation's end must
// check this and move on by themselves, as EnterJumpToWebSwing and EnterWebSwingIn do.
bool BaseHeroVK::PlaySwingAnim(uint32_t slot, uint32_t flags, uint8_t transition, float blend, float w0) {
    const uint32_t anim = GetAnim(slot);
    if (anim == kNoAnim) return false;
    maAnimTrees[0].Play(kNode_Body, anim, flags, transition, blend, w0, 1.0f, 1.0f, 3);
    return true;
}

// An unassigned slot never counts as playing, whatever the tree reports for an empty body node.
bool BaseHeroVK::SwingAnimPlaying(uint32_t slot) {
    const uint32_t anim = GetAnim(slot);
    return anim != kNoAnim && maAnimTrees[0].GetPlaying(kNode_Body) == anim;
}

// Names the anchor in the log by its object name, or by the known name of its CRC when the object
// has none; "free" stands for a point without an object.
void BaseHeroVK::LogSwingAnchor(const GetAnchorData& data, float rope) {
    char name[64] = "free";
    if (data.hAnchor != kInvalidGameObjHandle && gpAPIGameObj != nullptr) {
        const char* n = gpAPIGameObj->GetObjName(data.hAnchor, nullptr);
        if (n != nullptr && n[0] != '\0') {
            std::snprintf(name, sizeof name, "%s", n);
        } else {
            std::snprintf(name, sizeof name, "%s", LogNames::Of(gpAPIGameObj->GetGameObjCRC(data.hAnchor, nullptr)).sz);
        }
    }
    VK_LOG("hero", "F%u %s anchor %s at %.2f %.2f %.2f rope %.2f state %u", camlog::Frame(), LogName(), name,
           double(data.vPoint.x), double(data.vPoint.y), double(data.vPoint.z), double(rope), GetCurrentState(0));
}

// ---------------------------------------------------------------------------------------------
// The inputs and the anchor

bool BaseHeroVK::CheckWebSwingFromSameInput(bool& swing, bool& zip, float dt) {
    return SameButtonStep(mSwingButton, SwInput(kInput_Swing, muiInputChannel), dt, swing, zip);
}

// Returns true when a state change has been asked for, and the caller should then end its update,
// as UpdateWebSwingOut does. zipOnly holds back the swing but not the zip. Call it at most once
// per update, since the shared-button timers add dt on each call.
bool BaseHeroVK::CheckWebSwing(float dt, bool zipOnly) {
    // 1.
    if (mbPerchLock) return false;
    // 2. Are the swing and zip inputs on one button (the first binding of each)?
    bool shared = false;
    if (const InputManager_LogicInput* a = InputManager::Record(0, kInput_Swing)) {
        if (const InputManager_LogicInput* b = InputManager::Record(0, kInput_Zip)) {
            if (a->tableCount > 0 && b->tableCount > 0 && a->tables[0].pData != nullptr && b->tables[0].pData != nullptr &&
                a->tables[0].count > 0 && b->tables[0].count > 0) {
                // Compares the device type and the index of the first binding, so two different
                // devices that use the same index don't count as one button.
                shared = a->tables[0].pData[0].type == b->tables[0].pData[0].type &&
                         a->tables[0].pData[0].index == b->tables[0].pData[0].index;
            }
        }
    }
    // 3.
    bool swing = false, zip = false;
    // On separate buttons no timing is needed: any non-zero swing value swings at once, and the
    // zip reacts to its own press. On a shared button SameButtonStep has to tell the two apart.
    if (shared) {
        CheckWebSwingFromSameInput(swing, zip, dt);
    } else {
        swing = SwInput(kInput_Swing, muiInputChannel) != 0.0f;
        zip = gpAPIInput != nullptr && gpAPIInput->IsInputDown(kInput_Zip, muiInputChannel);
    }
    // 4. A stun that forbids web actions.
    if (IsInStunnedMode() && mStunArgs.uiAllowSwing == 0) {
        // During such a stun, an attempt on the ground shows the failed jump, while one in the air
        // is ignored. Either way the method returns before the anchor search.
        if ((swing || zip) && (muiStateFlags & kPlayerStateFlag_OnGround) != 0) {
            RequestState(kHeroState_FailJump);
            return true;
        }
        return false;
    }
    // 5.
    if (!swing && !zip) UpdateAnchorData();
    if (muiSmoothPauseMask == 0) mbAnchorRefreshed = true;
    // 6.
    if (GetCurrentState(0) != kHeroState_ForceWalkIdle && mbSwingZipReleased) {
        // Zip goes before swing, so a pending zip request wins even while the swing button is
        // held. mbSwingZipReleased stays false until the button is let go in a swing, which keeps
        // one long press from starting swing after swing.
        if (zip || mbZipRequest) return SwingTryWebZip();
        // The anchor isn't searched again on updates with an input, so the swing gets the anchor
        // that was stored while the player was still aiming.
        if (swing && !zipOnly) return TryDoWebSwing();
    }
    return false;
}

// Refreshes mStoredAnchor for the indicator and the next swing. It searches from the helper's own
// position, rechecks the stored anchor when that finds nothing, and searches again from bone 20
// unless the result is already 1. Result 1 marks a usable anchor, 2 a lesser find and 0 none.
void BaseHeroVK::UpdateAnchorData() {
    GetAnchorData data = mStoredAnchor;
    uint8_t result = 0;
    bool found = false;
    // 1.
    if (!mbAnchorSearchBlocked) {
        result = mAnchorHelper.GetAnchor(data, 1);
        found = result != 0;
    }
    // 2.
    if (!found) result = mbAnchorValid ? mAnchorHelper.CheckAnchorState(mStoredAnchor, 1) : 0;
    // 3.–4.
    if (result == 1) {
        mbAnchorValid = true;
    } else {
        // Again from the controlled universe's reference bone with the hero's orientation.
        BXVector3 side(1.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 1.0f), pos;
        if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &side, &up, &at, &pos);
        const uint32_t bone = GetBone(20);
        if (bone != kNoBone && gpAPI3dObj != nullptr) {
            // Begins as the hero's position, so a bone query that writes nothing still leaves a
            // sensible search origin.
            BUVector3 b(pos);
            gpAPI3dObj->BoneGetWorldPos(kGameObjHandle_Self, nullptr, bone, nullptr, nullptr, nullptr, &b);
            pos = b;
        }
        const BXMatrix3 axes(side, up, at);
        // The second search works on a copy, so when it does no better the data of the first one
        // is still intact.
        GetAnchorData second = data;
        const uint8_t again = mAnchorHelper.GetAnchor(second, 1, &pos, &axes);
        // A second result replaces the first just when it ranks higher: 1 beats 2 and 2 beats 0,
        // but a second 2 doesn't displace a first 2.
        if (again == 1 || (again == 2 && result == 0)) {
            data = second;
            result = again;
        }
        mbAnchorValid = result == 1;
    }
    // 5.
    if (result != 0 || !found) mStoredAnchor = data;
    // Kept beside mbAnchorValid because TakeIndicatedNode asks for both, and UpdateJumpToWebSwing
    // sets it to 1 when it goes back to the committed anchor.
    mucAnchorResult = result;
}

// Fixes everything the swing needs: rope length, both anchor points and the anchor data. `point`
// is passed separately because the planner's swing point is fetched apart from its anchor data. An
// anchor object is told that it has been taken; a free point has nobody to tell.
void BaseHeroVK::CommitSwingAnchor(const GetAnchorData& data, float rope, const BXVector3& point) {
    mWebSwing.fRopeLength = rope;
    mWebSwing.vAnchor = point;
    mWebSwing.vSecondAnchor = point;
    // `data` may be mStoredAnchor itself, as TakeIndicatedNode passes it; the self-assignment then
    // changes nothing and the next line still copies the right values.
    mStoredAnchor = data;
    mCommittedAnchor = data;
    mvCommittedSwingAnchor = point;
    uint32_t surface = 0;
    if (data.hAnchor != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        gpAPILogic->SendMessage(data.hAnchor, nullptr, kMsg_SwingAnchorTaken, &surface);
    }
    LogSwingAnchor(data, rope);
}

// Uses the node under the indicator, if the last search ended with result 1 and the anchor has an
// object. Members are written after the last check, so a false return leaves the plane and the
// committed anchor untouched and TryDoWebSwing can go on to the planner.
bool BaseHeroVK::TakeIndicatedNode(const SwingHeroState& hero) {
    if (!mbAnchorValid || mucAnchorResult != 1 || mStoredAnchor.hAnchor == kInvalidGameObjHandle) return false;
    // The rope starts at the swinging hand (or the hero's origin without one).
    BXVector3 start = hero.vPos;
    mWebSwing.GetRopeStart(start);
    const BXVector3 point = mStoredAnchor.vPoint;
    // The rope is made 2 shorter than the distance: a node 20 away gives 18 before the planner's
    // tuning and the minimum length are applied.
    float rope = (point - start).Length() - kSwNodeRopeDeduction;
    if (!std::isfinite(rope)) return false;
    WebSwingPlanner::FineTunePredictedPathRope(hero, rope, point.y);
    rope = std::max(rope, skfMinimumRopeLength);
    // The anchor must hang above the rope start by at least the shortest rope.
    if (point.y - start.y < skfMinimumRopeLength) return false;
    const BXVector3 d = BXVector3(point.x - hero.vPos.x, 0.0f, point.z - hero.vPos.z);
    // The swing heads horizontally towards the node. Straight below it there is no such direction,
    // and world +Z stands in.
    mvSwingInDirection = SwUnit(d, BXVector3(0.0f, 0.0f, 1.0f));
    // The plane holds the rope and the vertical. With the hero at the origin and the node at (0,
    // 20, 10), the cross product is (10, 0, 0), so the normal is the X axis and the swing runs
    // along Z. Directly below the node the former normal stays.
    mvSwingPlaneNormal = SwUnit(BXVector3(hero.vPos - point).Cross(BXVector3(0.0f, 1.0f, 0.0f)), mvSwingPlaneNormal);
    CommitSwingAnchor(mStoredAnchor, rope, point);
    return true;
}

// Tries three sources in turn: the indicated node, the planner's predicted swing, and a free point
// measured from the camera. The first that works is committed and then the state is requested, in
// that order, because the Enter methods read the anchor from mWebSwing. False means that nothing
// was committed.
bool BaseHeroVK::TryDoWebSwing() {
    // 1.
    if (!ChallengeManager::IsRewardOwned(kReward_WebSwing)) return false;
    // 2.
    const uint32_t state = GetCurrentState(0);
    // A hero who is still rising in an airborne state can't swing yet; the swing becomes possible
    // once the vertical speed is 0 or less.
    if ((GetPlayerStateFlags(state) & kPlayerStateFlag_InAir) != 0 && GetSafeLinearVelocity().y > 0.0f) return false;
    // 3.
    if ((muiStateFlags & kPlayerStateFlag_Crawling) != 0 && PhysicUtil::IsFloor(SwingCrawlNormal())) return false;
    const SwingHeroState hero = MakeSwingHeroState();
    bool taken = TakeIndicatedNode(hero);
    // 4. The predicted swing.
    if (!taken && mSwingPlanner.DetermineSwingParams(hero, 2)) {
        mvSwingPlaneNormal = mSwingPlanner.GetSwingPlaneNormal();
        mvSwingInDirection = mSwingPlanner.GetSwingSide();
        // The rope length is taken from mWebSwing and handed back to it, so here the commit sets
        // the anchor but leaves the length as it stands.
        CommitSwingAnchor(mSwingPlanner.GetCurrentAnchor(), mWebSwing.fRopeLength, mSwingPlanner.GetSwingAnchor());
        taken = true;
    }
    // 5. A free point with the rope measured from the camera's height.
    if (!taken) {
        GetAnchorData anchor;
        BXVector3 direction, point2;
        if (!mSwingPlanner.GetFreeWebSwingPt(hero, anchor, &direction, &point2)) return false;
        BXVector3 camera;
        const GameObjHandle holder = PlayerData::GetCameraHolderID(0);
        if (holder == kInvalidGameObjHandle || gpAPIGameObj == nullptr) return false;
        gpAPIGameObj->GetPos(holder, nullptr, nullptr, nullptr, nullptr, &camera);
        // An anchor at height 30 with the camera at 12 gives a rope of 18. The check below is
        // written so that NaN fails it as well as a rope shorter than the minimum.
        const float rope = anchor.vPoint.y - camera.y;
        if (!(rope >= skfMinimumRopeLength)) return false;
        mvSwingInDirection = direction;
        CommitSwingAnchor(anchor, rope, anchor.vPoint);
    }
    // Uses up this press: CheckWebSwing starts nothing more until the release sets the flag again.
    mbSwingZipReleased = false;
    // 6.
    const bool needsJump = (state < kHeroState_Count && herostates::kJumpNeededBeforeWebSwingStates.TestBit(state)) ||
                           (state == kHeroState_WebZip && mbPerched);
    // States that first need to leave their surface go through JumpToWebSwing, and so does WebZip
    // when the hero is perched; the others go straight to WebSwingIn.
    RequestState(needsJump ? kHeroState_JumpToWebSwing : kHeroState_WebSwingIn);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Attachment, collisions, ropes

void BaseHeroVK::StartWebSwingAttached() {
    // From here on PreUpdateWebSwing steers the body. This runs on entering WebSwingIn and again
    // when the rope is made, so it must stay harmless to repeat. The hand flag has to be final
    // before the call, as it picks the bone the rope hangs from.
    mbSwinging = true;
    const bool left = (mucSwingHandFlags & kSwingLeftHand) != 0;
    mWebSwing.uiOwnerBone = GetBone(left ? uiBoneIndex[1] : uiBoneIndex[0]);
    // The hero and the swing helper each have their own "no bone" constant, so the value is
    // translated instead of passed through.
    if (mWebSwing.uiOwnerBone == kNoBone) mWebSwing.uiOwnerBone = WebSwingHelper::kNoBone;
    mWebSwing.vRopeCorrection = BXVector3();
    mWebSwing.vExtraAccel = BXVector3();
    mWebSwing.bNearRest = 0;
    const float look = ParamF32(kParam_SwingLookSpeed, 360.0f) * kSwDegToRad;
    mLookHelper.SetLookMaxSpeed(look, 4.0f * look);
    // Gravity is switched off because the pendulum step sets the velocity itself; EnterWebSwingOut
    // turns it on again.
    PhysicUtil::SetGravity(0.0f, 0.0f, 0.0f);
}

// Adds or removes the kSwingColEnvFlag bit on primitive 1. It is taken away on entering each swing
// state from WebSwingIn to WebSwingOut and must come back on whichever exit leaves the chain, so a
// new exit path has to restore it as well.
void BaseHeroVK::EnableSwingCollisions(bool on) {
    const int32_t prim = GetPrimitive(1);
    if (gpAPIPhysic == nullptr || prim < 0) return;
    if (on) {
        gpAPIPhysic->ColPrimCollisionFlagsEnvAdd(kGameObjHandle_Self, nullptr, uint32_t(prim), kSwingColEnvFlag);
    } else {
        gpAPIPhysic->ColPrimCollisionFlagsEnvRemove(kGameObjHandle_Self, nullptr, uint32_t(prim), kSwingColEnvFlag);
    }
}

void BaseHeroVK::CreateWebSwingInRope(WebRopeData& data) {
    data.uiFlags = uint8_t(data.uiFlags | 2);
    const bool left = (mucSwingHandFlags & kSwingLeftHand) != 0;
    const uint32_t bone = GetBone(left ? uiBoneIndex[1] : uiBoneIndex[0]);
    data.Start.SetObjHandle(mhSelf, bone == kNoBone ? PositionHelper::kNoBone : bone);
    data.End.Init(mWebSwing.vSecondAnchor);
    data.fBezierTension = 3.0f;
    // The former rope is killed first, since mhSwingRope holds a single handle and overwriting it
    // would leave the old rope without an owner.
    WebRope::KillRope(mhSwingRope);
    mhSwingRope = WebRope::CreateRope(&data, false);
    StartWebSwingAttached();
}

void BaseHeroVK::CreateWebClimbRope(WebRopeData& data) {
    BXVector3 side(1.0f, 0.0f, 0.0f), pos;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &side, nullptr, nullptr, &pos);
    side.y = 0.0f;
    // Spreads the two climb ropes: with the hero at the origin and his side axis on +X, they end
    // at (16, 25, 0) and (-16, 25, 0). The axis was flattened first, so a tilted hero still gets
    // both ends at the same height.
    side = SwUnit(side, BXVector3(1.0f, 0.0f, 0.0f)) * 16.0f;
    const BXVector3 ends[2] = {pos + side + BXVector3(0.0f, 25.0f, 0.0f), pos - side + BXVector3(0.0f, 25.0f, 0.0f)};
    for (uint32_t i = 0; i < 2; ++i) {
        // Each hand gets its own copy, so the start bone and end point of the first rope don't
        // carry over to the second.
        WebRopeData rope = data;
        const uint32_t bone = GetBone(uiBoneIndex[i]);
        rope.Start.SetObjHandle(mhSelf, bone == kNoBone ? PositionHelper::kNoBone : bone);
        rope.End.Init(ends[i]);
        rope.fBezierTension = 3.0f;
        WebRope::KillRope(mahClimbRopes[i]);
        mahClimbRopes[i] = WebRope::CreateRope(&rope, false);
    }
}

// Makes the rope that suits the current state from an animation event's argument block. Returns
// false when the block is refused, when the state has no rope or its conditions fail, and in the
// branches that check their result, when no rope came out.
bool BaseHeroVK::HandleWebRopeAnimEvent(const void* block, uint32_t size) {
    ParamDescBlocks::StartWebRopeArgs args;
    if (!ParamDescBlocks::StartWebRopeArgs::Read(block, size, args)) {
        VK_LOG("hero", "F%u %s rope event of %u bytes refused", camlog::Frame(), LogName(), size);
        return false;
    }
    // The hero is the start and there is no end unless the block names objects by CRC. The state
    // branches below may still replace either one.
    GameObjHandle start = mhSelf, end = kInvalidGameObjHandle;
    if (gpAPIGameObj != nullptr) {
        if (args.uiStartObjCRC != ParamDescBlocks::StartWebRopeArgs::kNoCRC) {
            start = gpAPIGameObj->FindGameObjFromCRC(264, args.uiStartObjCRC);
        }
        if (args.uiEndObjCRC != ParamDescBlocks::StartWebRopeArgs::kNoCRC) {
            end = gpAPIGameObj->FindGameObjFromCRC(264, args.uiEndObjCRC);
        }
    }
    WebRopeData data;
    WebRope::PrepareData(start, end, &args, data);
    switch (GetCurrentState(0)) {
        case kHeroState_WebSwingIn:
            CreateWebSwingInRope(data);
            return true;
        case kHeroState_WebClimb:
            CreateWebClimbRope(data);
            return true;
        case kHeroState_WebGrab:
        case kHeroState_AerialWebGrab:
            CreateWebGrabRope(data);
            // CreateWebGrabRope returns nothing here, so its success is read from the flag.
            return mbGrabRopesMade;
        case kHeroState_WebStrike:
        case 24: {
            if (mhCombatTarget == kInvalidGameObjHandle || mhWebStrikeRope != kInvalidGameObjHandle || gpAPILogic == nullptr) {
                return false;
            }
            struct {
                GameObjHandle hObject;
                uint32_t uiBone;
            } attach = {kInvalidGameObjHandle, PositionHelper::kNoBone};
            // Sent and not posted, because the reply in `attach` is read just below. Without an
            // answer the end keeps the invalid handle and the "no bone" value it was set up with.
            gpAPILogic->SendMessage(mhCombatTarget, nullptr, kMsg_GetWebAttachPoint, &attach);
            data.uiFlags = uint8_t(data.uiFlags | 0x10);
            data.End.SetObjHandle(attach.hObject, attach.uiBone);
            data.fBezierTension = 2.0f;
            mhWebStrikeRope = WebRope::CreateRope(&data, false);
            return mhWebStrikeRope != kInvalidGameObjHandle;
        }
        case kHeroState_ExternalControl: {
            // 3 stands for "no free slot": the loop ends at the first empty handle of the three,
            // and with none empty no rope is made.
            uint32_t slot = 3;
            for (uint32_t i = 0; i < 3 && slot == 3; ++i) {
                if (mahExternalRopes[i] == kInvalidGameObjHandle) slot = i;
            }
            if (slot == 3 || gpAPILogic == nullptr) return false;
            gpAPILogic->SendMessage(mhController, nullptr, kMsg_GetExternalRopeData, &data);
            // The controller first fills in its end of the rope; the data is then prepared again
            // with that end object, so the event's arguments also apply to the pair of objects
            // really used.
            WebRope::PrepareData(start, data.End.GetObjHandle(), &args, data);
            mahExternalRopes[slot] = WebRope::CreateRope(&data, false);
            return mahExternalRopes[slot] != kInvalidGameObjHandle;
        }
        default:
            // The slam ropes come with their moves.
            return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Animation blend and ends

void BaseHeroVK::InitWebSwingAnimBlend() {
    // Measures the blend by angle instead of time. The arc cosine of the rope's upward part is the
    // angle from the vertical: a rope at 45 degrees starts at 0.785, which makes the span 0.785 +
    // 0.611 = 1.396. Swinging down uses up the first 0.785 and rising 35 degrees on the far side
    // completes it.
    BXVector3 dir;
    const float distance = mWebSwing.GetRopeDirection(dir, true);
    mfSwingStartAngle = std::acos(std::clamp(dir.y, -1.0f, 1.0f));
    mfSwingSpan = mfSwingStartAngle + kSwBlendExtraSpan;
    mfSwingProgress = 0.0f;
    mfSwingLastAngle = mfSwingStartAngle;
    // A rope at least 2 longer than the distance to the anchor hangs loose, so the slack animation
    // plays and the angle blend is put off.
    if (mWebSwing.fRopeLength - distance >= kSwSlackRope) {
        PlaySwingAnim(kSwSlotSlack, 1, 16, 0.0f, 0.1f);
        return;
    }
    const bool left = (mucSwingHandFlags & kSwingLeftHand) != 0;
    if (PlaySwingAnim(left ? kSwSlotBlendLeft : kSwSlotBlendRight, 0, 0, 0.0f) && gpAPIAnimation != nullptr) {
        AnimCueGetParams query = maAnimTrees[0].GetCueQuery();
        query.uiId = kNode_Body;
        // Paused because UpdateWebSwingAnimBlend sets the cue's time from the angle; left running,
        // the cue would move on by itself.
        gpAPIAnimation->AnimCuePause(maAnimTrees[0].GetObject(), nullptr, query, true);
    }
}

void BaseHeroVK::UpdateWebSwingAnimBlend(float angle, float) {
    if (!std::isfinite(angle)) return;
    // 1. A slack rope plays its own animation.
    if (SwingAnimPlaying(kSwSlotSlack) || SwingAnimPlaying(kSwSlotSlackWallA) || SwingAnimPlaying(kSwSlotSlackWallB)) return;
    const bool left = (mucSwingHandFlags & kSwingLeftHand) != 0;
    // 2. The paused blend follows the angle.
    if (SwingAnimPlaying(kSwSlotBlendLeft) || SwingAnimPlaying(kSwSlotBlendRight)) {
        // The angle has no sign, so it falls to 0 at the bottom and then grows again. Adding up
        // the absolute changes turns both halves into steady progress.
        if (mfSwingSpan > 0.0f) mfSwingProgress += std::fabs(angle - mfSwingLastAngle) / mfSwingSpan;
        if (mfSwingProgress < 1.0f) {
            const float duration = maAnimTrees[0].GetDuration(kNode_Body);
            if (gpAPIAnimation != nullptr && std::isfinite(duration) && duration > 0.0f) {
                AnimCueGetParams query = maAnimTrees[0].GetCueQuery();
                query.uiId = kNode_Body;
                gpAPIAnimation->AnimCueSetTime(maAnimTrees[0].GetObject(), nullptr, query,
                                               std::max(mfSwingProgress, 0.0f) * duration);
            }
        } else {
            PlaySwingAnim(left ? kSwSlotLoopLeft : kSwSlotLoopRight, 0, 8, 0.0f);
        }
        mfSwingLastAngle = angle;
        return;
    }
    // 3. The loop ends when the hero falls back or slows down.
    if (SwingAnimPlaying(kSwSlotLoopLeft) || SwingAnimPlaying(kSwSlotLoopRight)) {
        const BXVector3 v = GetSafeLinearVelocity();
        // 25 is a squared speed, so the loop gives way to the end animation below a speed of 5 or
        // as soon as the hero starts to sink.
        if (v.y < 0.0f || v.SquaredLength() < 25.0f) PlaySwingAnim(left ? kSwSlotEndLeft : kSwSlotEndRight, 2, 24, 0.0f, 0.2f);
    }
}

// Acts when wall A and the left hand are both set or both clear, and then changes hands. The live
// rope is moved to the new hand's bone by a message, so it doesn't have to be made again.
void BaseHeroVK::SwapWebSwingHandIfOnWallSide() {
    const bool wallA = (mucSwingHandFlags & kSwingWallA) != 0;
    const bool left = (mucSwingHandFlags & kSwingLeftHand) != 0;
    if (wallA != left) return;
    mucSwingHandFlags = uint8_t(mucSwingHandFlags ^ kSwingLeftHand);
    // `left` is the hand before the change, hence the negation: a former left hand now takes
    // uiBoneIndex[0], and a former right hand takes uiBoneIndex[1].
    uint32_t bone = GetBone(!left ? uiBoneIndex[1] : uiBoneIndex[0]);
    mWebSwing.uiOwnerBone = bone == kNoBone ? WebSwingHelper::kNoBone : bone;
    if (mhSwingRope != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        gpAPILogic->PostMessage(mhSwingRope, nullptr, WebRope::kMsg_SetWebRopeStartBone, &bone, sizeof bone,
                                kPostQueue_Auto);
    }
}

// Moves the swing on when one of its animations ends, by asking for the next state or playing the
// next cue. Returns 1 when the end belonged to the swing and 0 so that others may handle it. The
// ended resource is compared with the hero's slots, so one animation shared by two slots goes to
// whichever is tested first.
int32_t BaseHeroVK::HandleWebswingAnimEnd(void* data) {
    if (data == nullptr) return 0;
    auto* end = static_cast<AnimCueEnd_MsgData*>(data);
    const uint32_t ended = end->hResource;
    if (ended == kNoAnim) return 0;
    auto is = [this, ended](uint32_t slot) { return GetAnim(slot) != kNoAnim && GetAnim(slot) == ended; };
    const uint32_t state = GetCurrentState(0);
    const bool left = (mucSwingHandFlags & kSwingLeftHand) != 0;
    // Slots 56 and 57 come first: the demo data shares them with other uses.
    if (state == kHeroState_WebSwingOut && (is(kSwSlotOutSet) || is(kSwSlotOutClear))) {
        // Without a kick target the release simply turns into a fall; with one, the follow-up
        // animation plays and the state stays.
        if (mhSwingKickTarget == kInvalidGameObjHandle) {
            RequestState(kHeroState_Fall);
        } else {
            AnimTreeHelper::Play(end, GetAnim(kSwSlotOutFollow), 0x18, 1, 0.0f, 0.0f, 1.0f, 1.0f, 3);
        }
        return 1;
    }
    if (is(kSwSlotJumpToSwing)) {
        if (state != kHeroState_JumpToWebSwing) return 0;
        RequestState(kHeroState_WebSwingIn);
        return 1;
    }
    if (state != kHeroState_WebSwingIn && state != kHeroState_WebSwing) return 0;
    if (is(kSwSlotHang)) {
        AnimTreeHelper::Play(end, GetAnim(kSwSlotHangLoop), 0x10, 1, 0.0f, 0.0f, 1.0f, 1.0f, 3);
        return 1;
    }
    if (is(kSwSlotRunStartSwing)) {
        PlaySwingAnim(left ? kSwSlotEndLeft : kSwSlotEndRight, 2, 24, 0.0f, 0.25f);
        if (IsRunningStartActive()) EndRunningStart();
        return 1;
    }
    if (is(kSwSlotSwingInLeft) || is(kSwSlotSwingInRight)) {
        // The swing may already be in WebSwing, for instance through the time-out, and then a
        // second request would enter the state afresh.
        if (state == kHeroState_WebSwingIn) RequestState(kHeroState_WebSwing);
        return 1;
    }
    if (is(kSwSlotEndLeft) || is(kSwSlotEndRight)) {
        if (gpAPILogic != nullptr) gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_InitWebSwingBlend, nullptr, 0, kPostQueue_Auto);
        return 1;
    }
    if (is(kSwSlotSlack) || is(kSwSlotSlackWallA) || is(kSwSlotSlackWallB)) {
        // The wall flags go before the hand, and wall A before wall B; with neither set, the loop
        // of the current hand follows the slack animation.
        const uint32_t next = (mucSwingHandFlags & kSwingWallA) != 0   ? kSwSlotSlackWallA
                              : (mucSwingHandFlags & kSwingWallB) != 0 ? kSwSlotSlackWallB
                              : left                                   ? kSwSlotLoopLeft
                                                                       : kSwSlotLoopRight;
        PlaySwingAnim(next, 2, 24, 0.0f, 0.1f);
        SwapWebSwingHandIfOnWallSide();
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// The physics pre-update's part

void BaseHeroVK::UpdateSwingOffset(float dt) {
    if (std::isfinite(dt)) mfSwingOffsetRatio = std::min(mfSwingOffsetRatio + kSwOffsetRate * dt, 1.0f);
    // Both anchor points are restored from the committed point on each step, so the searches that
    // keep changing mStoredAnchor can't move a swing in progress.
    mWebSwing.vAnchor = mvCommittedSwingAnchor;
    mWebSwing.vSecondAnchor = mvCommittedSwingAnchor;
}

// Looks along the coming arc for obstacles and shortens the rope to pass above them. It is skipped
// when the rope is within 0.1 of its minimum, as nothing is left to shorten, and while the hero is
// near rest. The test runs roughly every 0.1 s to limit the number of world queries.
void BaseHeroVK::UpdateWebSwingCollisionPrediction(float dt) {
    // 1.
    if (std::fabs(mWebSwing.fRopeLength - skfMinimumRopeLength) <= kSwPredictionRopeBand || mWebSwing.bNearRest != 0) return;
    // 2.
    if (std::isfinite(dt)) mfPredictionTimer += dt;
    if (!(mfPredictionTimer > kSwPredictionPeriod)) return;
    mfPredictionTimer = 0.0f;
    // 3.
    BXVector3 v = GetSafeLinearVelocity();
    // With almost no speed of his own, the hero's velocity from the last swing exit stands in; if
    // that is tiny too, there is no arc to predict.
    if (v.SquaredLength() < 1e-6f) v = mvRememberedVelocity;
    if (v.SquaredLength() < 1e-6f) return;
    // 4.
    BXVector3 pos;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &pos);
    const BXVector3 anchor = mWebSwing.vAnchor;
    const BXVector3 n = SwUnit((anchor - pos).Cross(v), mvSwingPlaneNormal);
    // Tests again just when the swing plane has turned far enough. The absolute value makes
    // forward and backward swings in one plane count as the same, since their normals are
    // opposite. The stored normal is left alone on this return, so small turns add up until they
    // pass the threshold.
    if (std::fabs(n * mvSwingPlaneNormal) >= skfSwingColPredictionAngleThreshold) return;
    // 5.
    if (skfPreCalcTanInv == 0.0f) skfPreCalcTanInv = -1.0f / std::tan(1.309f);
    BXVector3 d = SwUnit(BXVector3(v.x, 0.0f, v.z), BXVector3(0.0f, 0.0f, 1.0f));
    // 1.309 radians are 75 degrees, so the cached value is about -0.268. Beside a horizontal
    // length of 1, that tilts the direction 15 degrees below the horizontal.
    d.y = skfPreCalcTanInv;
    // 6.
    TestArcCircleCollisionInputData arc;
    arc.vCentre = anchor;
    // The arc runs from 15 degrees below the horizontal ahead of the hero to the mirrored
    // direction behind him. Both points lie about 1 from the anchor; the real reach is given by
    // fRadius.
    arc.vStart = anchor + d;
    arc.vEnd = anchor + BXVector3(-d.x, d.y, -d.z);
    arc.fRadius = mWebSwing.fRopeLength + kSwPredictionReach;
    arc.uiEnvMask = WebSwingPlanner::kArcMask;
    arc.uiEnvExcludedMask = WebSwingPlanner::kArcMode;
    float distance = 0.0f;
    BXVector3 hit;
    AnchorWorld& world = mAnchorHelper.World();
    const bool hitArc = world.TestArcCircleCollision(arc, distance, hit);
    // The arc was tested 2 further out than the rope, and this takes those 2 off again. With a
    // rope of 18, a hit at 17 gives 15, so the shortened rope passes the obstacle with 2 to spare.
    const float D = distance - kSwPredictionReach;
    // 7.
    if (hitArc && std::isfinite(D) && D < mWebSwing.fRopeLength) {
        // 8.
        const BXVector3 lower = hit + BXVector3(0.0f, -3.1f, 0.0f);
        PSRayIntersectionIn ray;
        ray.vOrigin = lower;
        ray.vDelta = BXVector3(0.0f, 3.0f, 0.0f);
        ray.fRadius = 0.0f;
        ray.uiEnvMask = WebSwingPlanner::kFloorRayMask;
        ray.hIgnored = mhSelf;
        PSRayIntersectionOut out;
        // Two rays decide whether the hit matters. The first goes up from 3.1 to 0.1 below the
        // hit, and a result of 0 shortens the rope at once. Otherwise a second one runs from the
        // hero to that lower point, and the rope is shortened when it returns non-zero.
        bool shorten = world.RayIntersect(ray, out) == 0;
        if (!shorten) {
            ray.vOrigin = pos;
            ray.vDelta = lower - pos;
            ray.uiEnvMask = WebSwingPlanner::kPathRayMask;
            shorten = world.RayIntersect(ray, out) != 0;
        }
        if (shorten) mWebSwing.fRopeLength = std::max(D, skfMinimumRopeLength);
    }
    // 9.
    mvSwingPlaneNormal = n;
}

// The order matters: the anchor is restored first because the prediction measures from it, and the
// prediction may shorten the rope that the pendulum then uses. When the pendulum reports no step,
// the body keeps its velocity.
void BaseHeroVK::PreUpdateWebSwing(float dt) {
    if (!mbSwinging) return;
    UpdateSwingOffset(dt);
    UpdateWebSwingCollisionPrediction(dt);
    BXVector3 v;
    if (!mWebSwing.UpdatePendulum(dt, &v, 1.0f)) return;
    SetSafeLinearVelocity(v);
    BXVector3 start;
    if (mWebSwing.GetRopeStart(start)) {
        VK_LOG("heroframe", "F%u %s swing rope %.3f dist %.3f", camlog::Frame(), LogName(), double(mWebSwing.fRopeLength),
               double((mWebSwing.vAnchor - start).Length()));
    }
}

void BaseHeroVK::ApplySwingOutImpulse() {
    // Cleared on release, so HandleWebswingAnimEnd leads to a fall unless a target is set while
    // the release animation plays.
    mhSwingKickTarget = kInvalidGameObjHandle;
    // The zip path's travelled distance is the zip's (reset with it); the body keeps its velocity.
}

// ---------------------------------------------------------------------------------------------
// JumpToWebSwing (10)

void BaseHeroVK::EnterJumpToWebSwing(uint32_t) {
    mfSwingOffsetRatio = 0.0f;
    const float turn = ParamF32(kParam_AirTurnSpeed, 360.0f) * kSwDegToRad;
    mLookHelper.SetLookMaxSpeed(turn, turn);
    PhysicUtil::SetGravity(0.0f, 0.0f, 0.0f);
    BUVector3 dir(0.0f, 0.0f, 0.0f);
    UpdateLookAt(BUVector3(mWebSwing.vSecondAnchor), 0.0f, &dir);
    // Falls back to a zero vector, so a missing direction to the anchor gives no push instead of
    // an arbitrary one.
    BXVector3 d = SwUnit(BXVector3(dir), BXVector3());
    const BXVector3 velocity = d * (ParamF32(kParam_MaxGroundSpeed, 7.0f) * ParamF32(kParam_JumpSpeedFactor, 1.0f));
    if (gpAPIPhysic != nullptr && maPhysicModules[0] != 0) {
        PSMoveByAnimationParams params;
        gpAPIPhysic->ModuleGetParams(maPhysicModules[0], &params);
        // The jump is driven through the move-by-animation module as a constant offset towards the
        // anchor, 7 with the default parameters. ExitJumpToWebSwing has to clear it again, or the
        // hero would go on drifting.
        params.vLinearOffset = velocity;
        params.vLinearScale = BUVector3(1.0f, 1.0f, 1.0f);
        gpAPIPhysic->ModuleSetParams(maPhysicModules[0], &params);
    }
    // Without its animation the jump has no end to wait for.
    if (!PlaySwingAnim(kSwSlotJumpToSwing, 0, 24, 0.0f)) {
        RequestState(kHeroState_WebSwingIn);
        return;
    }
    // Should the end of the jump animation never arrive, the time-out leads to the same state as
    // the animation would.
    ArmStateTimeout(kHeroState_WebSwingIn, GetAnim(kSwSlotJumpToSwing));
}

// While the button is held the hero keeps turning towards the anchor. Once it is let go, the
// search runs again, but the jump isn't cancelled here; it still leads into the swing.
void BaseHeroVK::UpdateJumpToWebSwing(float dt) {
    if (!mbAnchorUpdateSuspended) UpdateAnchorData();
    if (SwInput(kInput_Swing, muiInputChannel) > 0.1f) {
        UpdateLookAt(BUVector3(mWebSwing.vSecondAnchor), dt, nullptr);
        SwingWebShotInput();
        return;
    }
    UpdateAnchorData();
    if (mucAnchorResult != 1) {
        // When the search finds nothing usable, the anchor committed at the start of the jump is
        // put back, so WebSwingIn doesn't meet an empty one.
        mStoredAnchor = mCommittedAnchor;
        mucAnchorResult = 1;
    }
}

void BaseHeroVK::ExitJumpToWebSwing(uint32_t next) {
    // These two states follow on in the air and keep the jump's linear offset; for the others it
    // is cleared.
    if (next == kHeroState_DoubleJump || next == kHeroState_JumpOut) return;
    if (gpAPIPhysic != nullptr && maPhysicModules[0] != 0) {
        PSMoveByAnimationParams params;
        gpAPIPhysic->ModuleGetParams(maPhysicModules[0], &params);
        params.vLinearOffset = BUVector3(0.0f, 0.0f, 0.0f);
        gpAPIPhysic->ModuleSetParams(maPhysicModules[0], &params);
    }
}

// ---------------------------------------------------------------------------------------------
// WebSwingIn (45)

void BaseHeroVK::EnterWebSwingIn(uint32_t previous) {
    // 1.
    mbPerchLeap = false;
    mucLandingKind = 2;
    // 3. (before the attachment, which takes the hand of the side)
    mbSwingZipReleased = false;
    uint32_t entry;
    // The swing after a jump begins with the right hand. Any other entry switches hands, so swings
    // that follow each other alternate between left and right.
    if (previous == kHeroState_JumpToWebSwing) {
        mucSwingHandFlags = uint8_t(mucSwingHandFlags & ~kSwingLeftHand);
        entry = kSwSlotSwingInRight;
    } else {
        mucSwingHandFlags = uint8_t(mucSwingHandFlags ^ kSwingLeftHand);
        entry = (mucSwingHandFlags & kSwingLeftHand) != 0 ? kSwSlotSwingInLeft : kSwSlotSwingInRight;
    }
    // 2.
    StartWebSwingAttached();
    // 4.
    const bool played = PlaySwingAnim(entry, 0x18, 1, 0.2f);
    // 5.
    if (mhWebLine != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        // A web line left over is attached to the anchor in mStoredAnchor, whose handle is invalid
        // for a free point.
        const GameObjHandle anchor = mStoredAnchor.hAnchor;
        gpAPILogic->PostMessage(mhWebLine, nullptr, kMsg_RopeAttachTo, &anchor, sizeof anchor, kPostQueue_Auto);
    }
    // 6.
    SendSwingCamSide((mucSwingHandFlags & kSwingLeftHand) != 0 ? -1 : 1);
    // 7.
    EnableSwingCollisions(false);
    // The phase number follows the states: 1 here, 2 in WebSwing and 3 in WebSwingOut.
    mucSwingPhase = 1;
    mfSwingInBlend = 0.0f;
    PhysicUtil::SetGravity(0.0f, 0.0f, 0.0f);
    // Without the swing-in animation neither its rope event nor its end comes: the rope is made
    // and the swing starts at once.
    if (!played) {
        WebRopeData data;
        CreateWebSwingInRope(data);
        RequestState(kHeroState_WebSwing);
        return;
    }
    // The rope event and the state change both hang on this animation, so its end is guarded by a
    // time-out to WebSwing.
    ArmStateTimeout(kHeroState_WebSwing, GetAnim(entry));
}

// ---------------------------------------------------------------------------------------------
// Time-outs of the states that end on their animation's end

namespace {

// The states that end on their animation's end (or a chain of cues on it), and where each goes
// when that end never comes. kHeroState_None: the ground idle state. The hurt and death states
// have their own fall-backs (the hurt update and the death timer); the transitions of the crawl
// run on their own timers. (WebThrowOut has no update, so no post-update to count its time.)
struct StateTimeoutRow {
    uint32_t uiState;
    uint32_t uiNext;
};
// The first row that matches is used, so a state should appear once. JumpToWebSwing and WebSwingIn
// arm themselves on entry with their own clip, and their rows serve when they didn't.
constexpr StateTimeoutRow kStateTimeoutRows[] = {
    {kHeroState_Jump, kHeroState_JumpOut},
    {kHeroState_JumpOut, kHeroState_Fall},
    {kHeroState_JumpToWebSwing, kHeroState_WebSwingIn},
    {kHeroState_DoubleJump, kHeroState_Fall},
    {kHeroState_FailJump, kHeroState_None},
    {kHeroState_OffLimitPushBack, kHeroState_Fall},
    {kHeroState_Land, kHeroState_None},
    {kHeroState_WebZipLeap, kHeroState_Fall},
    {kHeroState_GetOffPerch, kHeroState_Fall},
    {kHeroState_WebClimb, kHeroState_Fall},
    {kHeroState_WebSwingIn, kHeroState_WebSwing},
    {kHeroState_WebSwingOut, kHeroState_Fall},
    {kHeroState_GrabNothing, kHeroState_None},
    {kHeroState_AerialWebGrab, kHeroState_AerialWebThrow},
    {kHeroState_AerialWebThrow, kHeroState_AerialWebThrowOut},
    {kHeroState_AerialWebThrowOut, kHeroState_Fall},
    {kHeroState_WebThrowKickObjectIn, kHeroState_WebThrowKickObject},
    {kHeroState_WebThrowKickObject, kHeroState_Fall},
    {kHeroState_WebThrowOnTarget, kHeroState_None},
    {kHeroState_PickUpObj, kHeroState_None},
};

}  // namespace

// Starts a watch on the current state: the clip's length plus kStateTimeoutMargin, after which
// CheckStateTimeout asks for `next`. The length comes from the given animation, else from what the
// body plays, else from kStateTimeoutUnknownClip. Call it when GetCurrentState(0) already gives
// the state to be timed and its animation has been started.
void BaseHeroVK::ArmStateTimeout(uint32_t next, uint32_t anim) {
    float clip = anim != kNoAnim && gpAPIAnimation != nullptr ? gpAPIAnimation->AnimationGetDuration(anim) : 0.0f;
    if (!(clip > 0.0f)) clip = maAnimTrees[0].GetDuration(kNode_Body);
    muiTimedState = GetCurrentState(0);
    muiTimeoutNext = next;
    muiTimedAnim = maAnimTrees[0].GetPlaying(kNode_Body);
    mfStateTimer = 0.0f;
    mfStateTimeout = (std::isfinite(clip) && clip > 0.0f ? clip : kStateTimeoutUnknownClip) + kStateTimeoutMargin;
    mbTimeoutArmedOnEntry = true;
}

// Gives a newly entered state its time-out from the table, unless its own Enter method has just
// armed one. The state number is compared too, so a leftover flag from another state doesn't
// count.
void BaseHeroVK::ArmStateTimeoutOnEntry(uint32_t state) {
    const bool armed = mbTimeoutArmedOnEntry && muiTimedState == state;
    mbTimeoutArmedOnEntry = false;
    if (armed) return;
    muiTimedState = kHeroState_None;
    for (const StateTimeoutRow& row : kStateTimeoutRows) {
        if (row.uiState != state) continue;
        ArmStateTimeout(row.uiNext == kHeroState_None ? muiGroundIdleState : row.uiNext, kNoAnim);
        // ArmStateTimeout has just set this flag for the sake of Enter methods; it is cleared so
        // that the next state's entry doesn't take it for its own.
        mbTimeoutArmedOnEntry = false;
        return;
    }
}

// Returns true on the update in which the time-out fires. A state that has moved on disarms the
// watch without a request, so an old time-out can't disturb a later state.
bool BaseHeroVK::CheckStateTimeout(float dt) {
    if (muiTimedState == kHeroState_None) return false;
    const uint32_t state = GetCurrentState(0);
    if (state != muiTimedState) {
        muiTimedState = kHeroState_None;
        return false;
    }
    const uint32_t playing = maAnimTrees[0].GetPlaying(kNode_Body);
    if (playing != muiTimedAnim) {
        // The next cue of a chain: its own length from now.
        muiTimedAnim = playing;
        const float clip = maAnimTrees[0].GetDuration(kNode_Body);
        // Without a usable length for the new cue, the running time and limit stay as they were,
        // so the watch still ends.
        if (std::isfinite(clip) && clip > 0.0f) {
            mfStateTimer = 0.0f;
            mfStateTimeout = clip + kStateTimeoutMargin;
        }
    }
    if (std::isfinite(dt) && dt > 0.0f) mfStateTimer += dt;
    // A request that is already waiting goes first; the timer has kept counting and fires later if
    // that request leads nowhere.
    if (mfStateTimer <= mfStateTimeout || GetPendingState() != kHeroState_None) return false;
    VK_LOG("hero", "F%u %s state %u timed out after %.2f s (its animation, %.2f s, did not end): -> %u",
           camlog::Frame(), LogName(), state, double(mfStateTimer), double(mfStateTimeout - kStateTimeoutMargin),
           muiTimeoutNext);
    // Disarmed before the request, so that the time-out fires once.
    muiTimedState = kHeroState_None;
    RequestState(muiTimeoutNext);
    return true;
}

void BaseHeroVK::UpdateWebSwingIn(float dt) {
    // 1.
    if (muiSmoothPauseMask == 0) {
        mbAnchorRefreshed = true;
        UpdateAnchorData();
    }
    // 2.–4.
    BXVector3 pos, at(0.0f, 0.0f, 1.0f);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &at, &pos);
    const BXVector3 rope = SwUnit(mWebSwing.vAnchor - pos, BXVector3(0.0f, 1.0f, 0.0f));
    const BXVector3 v = GetSafeLinearVelocity();
    // A hero without noticeable speed has no direction of travel, so his forward axis takes its
    // place.
    const BXVector3 travel = v.SquaredLength() > 0.000001f ? SwUnit(v, at) : at;
    const BXVector3 right = rope.Cross(travel);
    // Builds an orientation with the rope as the up axis. For a rope of (0, 1, 0) and travel along
    // +Z, right becomes +X and forward +Z again. When the travel runs along the rope the cross
    // product vanishes, and the orientation stays as it is.
    if (right.SquaredLength() > 1e-8f) {
        const BXVector3 forward = right.Cross(rope);
        mLookHelper.SetLookOri(BXMatrix3(SwUnit(right, BXVector3(1.0f, 0.0f, 0.0f)), rope,
                                         SwUnit(forward, BXVector3(0.0f, 0.0f, 1.0f))));
        mLookHelper.UpdateLook(dt, kGameObjHandle_Self, false, false);
    }
    // 5.
    SwingWebShotInput();
}

void BaseHeroVK::ExitWebSwingIn(uint32_t next) {
    // The rope and the pendulum pass on to WebSwing untouched; any other next state ends the swing
    // here, or the rope would stay behind.
    if (mbSwinging && next != kHeroState_WebSwing) {
        WebRope::KillRope(mhSwingRope);
        mhSwingRope = kInvalidGameObjHandle;
        mbSwinging = false;
    }
    // Done for WebSwing as well, whose Enter method takes the flag away again.
    EnableSwingCollisions(true);
}

// ---------------------------------------------------------------------------------------------
// WebSwing (46)

void BaseHeroVK::EnterWebSwing(uint32_t) {
    // 1.
    mbPerchLeap = false;
    InitWebSwingAnimBlend();
    // 2. The swing sound (when the hero's data has one).
    const AudioVariable& sound = maAudioVariables[1];
    if (sound.uiSoundEvent != 0xFFFFFFFFu && muiSwingSound == 0xFFFFFFFFu) {
        // Started just when no handle is held. ExitWebSwingOut leaves the sound running into the
        // next swing or a zip, so a chain of swings doesn't pile up sounds.
        muiSwingSound = FXUtil::StartSoundEvent(kGameObjHandle_Self, nullptr, sound.uiSoundEvent, 2, sound.uiCompanion,
                                                false, kNoBone, false, BUVector3(0.0f, 0.0f, 0.0f));
    }
    SetAudioVariable(1, 0.0f);
    // 3.
    mfSwingHitListTimer = 0.0f;
    TryPlayGrunt(26, 0);
    EnableSwingCollisions(false);
    mbZipJump = false;
    if (gpAPIPhysic != nullptr) gpAPIPhysic->AddFlags(kGameObjHandle_Self, nullptr, kSwingBodyFlag);
    // 4.
    mucSwingPhase = 2;
    mfSwingStateTime = 0.0f;
    PhysicUtil::SetGravity(0.0f, 0.0f, 0.0f);
    mfSmallOscTime = 0.0f;
    mbSmallOsc = false;
    // 5.
    mWebSwing.fGravityB = kSwingPullAtFullRatio;
    mWebSwing.fMaxSpeedB = kSwingLimitAtFullRatio;
    // 6.
    const GameObjHandle camera = SwingCamera();
    if (camera != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        uint32_t zero = 0;
        gpAPILogic->SendMessage(camera, nullptr, kMsg_WebSwingCamReset, &zero);
    }
}

void BaseHeroVK::UpdateWebSwing(float dt) {
    if (!std::isfinite(dt)) dt = 0.0f;
    // 1.
    mfSwingStateTime += dt;
    if (muiSmoothPauseMask == 0) {
        mbAnchorRefreshed = true;
        UpdateAnchorData();
    }
    // 2.
    BXVector3 side(1.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 1.0f);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &side, &up, &at, nullptr);
    // 3.
    const bool inputDriven = !(IsRunningStartActive() && at.y <= kSwRunStartUp);
    // 4. The release.
    if (inputDriven) {
        // Any value other than exactly 0 keeps the swing, so an analogue trigger may be eased
        // without letting go. The release returns at once, before steering or orientation are
        // updated for a swing that is over.
        const float swing = std::clamp(SwInput(kInput_Swing, muiInputChannel), -1.0f, 1.0f);
        if (swing == 0.0f) {
            const BXVector3 v = GetSafeLinearVelocity();
            VK_LOG("hero", "F%u %s swing release v %.2f %.2f %.2f", camlog::Frame(), LogName(), double(v.x), double(v.y),
                   double(v.z));
            mbSwingZipReleased = true;
            RequestState(kHeroState_WebSwingOut);
            return;
        }
    }
    // 5. (The hit list comes with combat.)
    if (mfSwingHitListTimer > 0.0f) mfSwingHitListTimer -= dt;
    // 6.
    const BXVector3 v = GetSafeLinearVelocity();
    const float sq = v.SquaredLength();
    const float speed = sq > kSwSlowSquared ? std::sqrt(sq) : 0.0f;
    // 7.
    BXVector3 rope;
    const float length = mWebSwing.GetRopeDirection(rope, false);
    const float r = RopeLengthRatio(length, ParamF32(kParam_RopeRatioShort, 0.0f), ParamF32(kParam_RopeRatioLong, 0.0f));
    // 8.
    BXVector3 stick = at;
    float m = 1.0f;
    // During the locked part of a running start the stick is replaced by the forward axis at
    // magnitude 1; otherwise the rope's direction goes into the camera-relative input.
    if (inputDriven) stick = GetInputDirectionRelativeToCam(&m, &rope);
    // 9.–11.
    SwingSteerTuning tuning;
    tuning.fSideShort = ParamF32(kParam_SwingSideAtShort, 0.0f);
    tuning.fForwardShort = ParamF32(kParam_SwingForwardAtShort, 0.0f);
    tuning.fSideLong = ParamF32(kParam_SwingSideAtLong, 0.0f);
    tuning.fForwardLong = ParamF32(kParam_SwingForwardAtLong, 0.0f);
    // Stored in mWebSwing for the pendulum step instead of being applied to the body here.
    // ExitWebSwing clears it so that the next swing starts without a push.
    mWebSwing.vExtraAccel = WebSwingSteering(rope, v, at, stick, m, r, tuning);
    // 12.
    mfSmallOscTime += mWebSwing.bNearRest != 0 ? dt : -dt;
    // Grows near rest and shrinks otherwise. Hanging begins when it reaches the threshold and ends
    // when it is back at 0 with a speed above 15, so brief slow moments don't make the pose
    // flicker.
    mfSmallOscTime = std::clamp(mfSmallOscTime, 0.0f, skfSmallOscillationTimeThreshold);
    BXVector3 right = side, forward = at;
    if (!mbSmallOsc) {
        // 13.
        if (SwingAnimPlaying(kSwSlotHangLoop) && mfSmallOscTime == 0.0f) {
            // The hang has just ended and its loop still plays, so this animation leads back into
            // the swing; HandleWebswingAnimEnd continues from there.
            PlaySwingAnim(kSwSlotRunStartSwing, 0x18, 0, 0.0f);
        } else if (!SwingAnimPlaying(kSwSlotRunStartSwing)) {
            UpdateWebSwingAnimBlend(std::acos(std::clamp(rope.y, -1.0f, 1.0f)), dt);
        }
        // The hero faces along his travel with the rope as up. At low speed or with velocity along
        // the rope, the present side axis is used.
        if (speed > 0.000001f) right = SwUnit(rope.Cross(v), side);
        forward = right.Cross(rope);
        if (mfSmallOscTime >= skfSmallOscillationTimeThreshold) mbSmallOsc = true;
    } else {
        // 14. Hanging.
        if (!SwingAnimPlaying(kSwSlotHang) && !SwingAnimPlaying(kSwSlotHangLoop)) {
            PlaySwingAnim(kSwSlotHang, 0x10, 2, 0.15f);
            mucSwingHandFlags = uint8_t(mucSwingHandFlags & ~(kSwingWallA | kSwingWallB));
        }
        // In the hang the velocity is too small to give a direction, so the orientation follows
        // the present forward axis, squared to the rope.
        right = SwUnit(rope.Cross(forward), side);
        forward = right.Cross(rope);
        if (mfSmallOscTime == 0.0f && speed > kSwHangSpeed) mbSmallOsc = false;
    }
    // 15.
    if (SwFinite(right) && SwFinite(forward) && forward.SquaredLength() > 1e-8f) {
        mLookHelper.SetLookOri(BXMatrix3(right, rope, SwUnit(forward, at)));
        mLookHelper.UpdateLook(dt, kGameObjHandle_Self, false, false);
    }
    // 16.–17.
    SwingWebShotInput();
    SetAudioVariable(1, 0.0f);
}

// Ends the swing for any next state. Two things are left to ExitWebSwingOut when the release
// follows: the running start goes on, and the environment collision flag stays off.
void BaseHeroVK::ExitWebSwing(uint32_t next) {
    // 1.
    if (next != kHeroState_WebSwingOut && IsRunningStartActive()) EndRunningStart();
    // 2.
    mbSmallOsc = false;
    const GameObjHandle camera = SwingCamera();
    if (camera != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        uint32_t zero = 0;
        gpAPILogic->SendMessage(camera, nullptr, kMsg_WebSwingCamReset, &zero);
    }
    // 3.
    if (next == kHeroState_WebSwingOut) ResetComboNodesData(true);
    // 4.
    mvRememberedVelocity = GetSafeLinearVelocity();
    // The velocity was saved just above, before the rope goes and the pendulum stops, so the
    // prediction can fall back on it later.
    WebRope::KillRope(mhSwingRope);
    mhSwingRope = kInvalidGameObjHandle;
    mbSwinging = false;
    mWebSwing.vExtraAccel = BXVector3();
    if (gpAPIPhysic != nullptr) gpAPIPhysic->RemoveFlags(kGameObjHandle_Self, nullptr, kSwingBodyFlag);
    // 5.
    if (next != kHeroState_WebSwingOut) EnableSwingCollisions(true);
}

// ---------------------------------------------------------------------------------------------
// WebSwingOut (47)

void BaseHeroVK::EnterWebSwingOut(uint32_t) {
    // 1.
    mbPerchLeap = false;
    const float look = ParamF32(kParam_AirTurnSpeed, 360.0f) * kSwDegToRad;
    mLookHelper.SetLookMaxSpeed(look, 2.0f * look);
    // 2.
    PlaySwingAnim((mucSwingHandFlags & kSwingLeftHand) != 0 ? kSwSlotOutSet : kSwSlotOutClear, 0x18, 2, 0.2f);
    // 3.
    PhysicUtil::SetGravity(0.0f, -35.0f, 0.0f);
    ApplySwingOutImpulse();
    FixeLookUpToWorldUp();
    // 4.
    if (mhTempAnchor == kInvalidGameObjHandle) mvCarriedMotion = BXVector3();
    // 5.
    SendSwingCamSide(0);
    mbDoubleJumpAvailable = true;
    mfCarriedSpeed = 0.0f;
    mfSwingInBlend = 0.0f;
    // 6.
    EnableSwingCollisions(false);
    mucSwingPhase = 3;
    mucLandingKind = 3;
    mbZipJump = false;
    // Perch help is off at the moment of release, so a hero leaving at speed isn't caught by a
    // nearby perch; UpdateWebSwingOut turns it on again.
    mPerchHelpStates.ClearBit(kHeroState_WebSwingOut);
    mfSwingOutTimer = 0.0f;
}

// Handles the flight after the release. For the first 0.2 s CheckWebSwing is told to accept a zip
// alone, so a fresh swing has to wait. Perch help returns after 0.4 s, or sooner once the vertical
// speed is below 2.
void BaseHeroVK::UpdateWebSwingOut(float dt) {
    if (!std::isfinite(dt)) dt = 0.0f;
    // 1.
    mfSwingOutTimer += dt;
    if (mfSwingOutTimer > kSwPerchHelpTime || GetSafeLinearVelocity().y < kSwPerchHelpSpeed) {
        mPerchHelpStates.SetBit(kHeroState_WebSwingOut);
    }
    // 2.
    UpdateGroundDetection();
    // 3.
    if (CheckWebSwing(dt, mfSwingOutTimer < 0.2f)) return;
    // 4.
    if (!mbAnchorUpdateSuspended) UpdateAnchorData();
    UpdateOrientationFromInput(dt, false, false);
    // 5.
    if (CheckLandToPerch(-1.0f) || CheckLand(0.25f) || CheckWebGrabAndCombo(dt) || CheckDoubleJump()) return;
    // Reached just when perch, landing, grab and double jump were all refused, tested in that
    // order; the first that succeeds ends the update.
    CheckAirToCrawl(dt);
}

void BaseHeroVK::ExitWebSwingOut(uint32_t next) {
    // 1.
    if (IsRunningStartActive()) EndRunningStart();
    // 2.
    const bool toSwingOrZip = next == kHeroState_WebSwingIn || (next >= kHeroState_WebZip && next <= kHeroState_WebZipPerch);
    // The sound goes on into a new swing or a zip state and stops for the rest. The test for zip
    // states is a range, so it relies on them staying next to each other in the enumeration.
    if (!toSwingOrZip && muiSwingSound != 0xFFFFFFFFu) {
        FXUtil::StopSoundEvent(&muiSwingSound, 3);
        muiSwingSound = 0xFFFFFFFFu;
    }
    // 3.
    mbZipJump = false;
    if (mhTempAnchor != kInvalidGameObjHandle && gpAPIGameObj != nullptr) gpAPIGameObj->Kill(mhTempAnchor, nullptr);
    mhTempAnchor = kInvalidGameObjHandle;
    // 4.
    if (next != kHeroState_WebSwingIn) {
        // Skipped when the next swing begins at once: WebSwingIn sets up its own motion and wants
        // the collision flag off.
        mvRememberedVelocity = GetSafeLinearVelocity();
        InitMove();
        EnableSwingCollisions(true);
    }
}

// ---------------------------------------------------------------------------------------------
// CrawlToSwing (83)

bool BaseHeroVK::CheckCrawlToSwing(float dt) {
    if (mbPerchLock) return false;
    return CheckWebSwing(dt, mbZipRequest);
}

void BaseHeroVK::EnterCrawlToSwing(uint32_t) {
    // Bit 0x100 is set for this state alone and taken off again in ExitCrawlToSwing, so the two
    // must stay paired.
    if (gpAPIPhysic != nullptr) gpAPIPhysic->AddFlags(kGameObjHandle_Self, nullptr, 0x100);
    const BXVector3 n = SwingCrawlNormal();
    if (n.y < kSwCeilingNormalY) {
        // On a ceiling the hero needs no turn away from the surface, so any leftover linear offset
        // is removed and the animation's own motion applies at full scale.
        if (gpAPIPhysic != nullptr && maPhysicModules[0] != 0) {
            PSMoveByAnimationParams params;
            gpAPIPhysic->ModuleGetParams(maPhysicModules[0], &params);
            params.vLinearOffset = BUVector3(0.0f, 0.0f, 0.0f);
            params.vLinearScale = BUVector3(1.0f, 1.0f, 1.0f);
            gpAPIPhysic->ModuleSetParams(maPhysicModules[0], &params);
        }
        PlaySwingAnim(kSwSlotCrawlCeiling, 0, 16, 0.0f);
        return;
    }
    // On a wall: turn away from it and move 2 m out while the animation plays.
    const BXVector3 front = SwUnit(BXVector3(n.x, 0.0f, n.z), BXVector3(0.0f, 0.0f, 1.0f));
    const BXVector3 up(0.0f, 1.0f, 0.0f);
    BXVector3 pos;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &pos);
    // An upright frame that faces away from the wall: for a wall normal of +X, front is +X and the
    // side axis is up x front = -Z.
    const BXMatrix3 frame(up.Cross(front), up, front);
    const uint32_t anim = GetAnim(kSwSlotCrawlWall);
    if (anim == kNoAnim) return;
    AnimCuePlayParams params;
    params.hCueRes = anim;
    params.uiTransKind = 16;
    params.fTransTime = 0.1f;
    // The target is fixed when the animation starts: a hero at (5, 10, 0) on a wall with normal +X
    // ends at (7, 10, 0), with his height unchanged.
    maAnimTrees[0].PlayAndMove(kNode_Body, params, pos + front * 2.0f, frame, 0xFFFFFFFFu);
}

void BaseHeroVK::ExitCrawlToSwing(uint32_t next) {
    if (gpAPIPhysic != nullptr) gpAPIPhysic->RemoveFlags(kGameObjHandle_Self, nullptr, 0x100);
    ExitCrawlForSwing(next);
}

// ---------------------------------------------------------------------------------------------
// Set-up

void BaseHeroVK::InitWebSwingParams() {
    // Clears the button timers and the handles left from an earlier run before the planner
    // receives the tuning data and the hero's handle.
    mSwingButton = SwingButtonTimers();
    mhZipNode = kInvalidGameObjHandle;
    mhLedgeObject = kInvalidGameObjHandle;
    mbAnchorSearchBlocked = false;
    mSwingPlanner.InitWebSwingParams(GetParamData(), mhSelf);
}

uint32_t BaseHeroVK::RopeEventId() {
    // Worked out on the first call and kept, since the event name doesn't change.
    static const uint32_t id = BUCRCGenerate("StartWebRope");
    return id;
}

bool BaseHeroVK::HandleSwingRopeEvent() {
    // The event message carries only the event's first data word: the rope takes the block's
    // defaults (from the hero's hand to the swing's anchor point).
    uint8_t block[ParamDescBlocks::StartWebRopeArgs::kSize] = {};
    const uint32_t none = ParamDescBlocks::StartWebRopeArgs::kNoCRC;
    const float floats[5] = {80.0f, 1.0f, 0.0f, 1.5f, 3.0f};
    // The block begins with its own size, like the blocks that animation events carry, so that
    // Read accepts it.
    std::memcpy(block, &ParamDescBlocks::StartWebRopeArgs::kSize, 4);
    // These words take kNoCRC, the value HandleWebRopeAnimEvent tests before it looks up an
    // object; the rest of the block stays zero.
    for (const uint32_t at : {0x0Cu, 0x10u, 0x20u, 0x24u}) std::memcpy(block + at, &none, 4);
    // Five floats from 0x34 reach up to 0x48, so kSize must be at least that large for the copy to
    // stay inside the block.
    std::memcpy(block + 0x34, floats, sizeof floats);
    return HandleWebRopeAnimEvent(block, sizeof block);
}
