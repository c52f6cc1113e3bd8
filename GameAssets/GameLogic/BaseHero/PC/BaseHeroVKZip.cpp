// The web zip: taking an anchor, the two-point path to the node and its re-fit each frame, the
// motion along it by the zip motion's clock, the rope, the arrival (land, let go, leap, wall
// crawl), the leap off a zip (WebZipLeap 41) and the enter and exit of WebZip (40).
//
// The motion's clock is the hero's own (mfZipMotionTime, advanced at the long animation's
// speed), so the path is travelled the same whether or not the data gives the second animation
// tree; an arrival animation missing from the data ends at once.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIBSpline.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIInput.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/Physic/PSQueryRecords.h"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVK.h"
#include "GameAssets/GameLogic/BaseGameplay/WebNode/WebRope.h"
#include "GameAssets/GameLogic/BaseGameplay/WebNode/WebZipNode.h"
#include "GameAssets/GameLogic/Common/Misc/PostFXManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraManager.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "GameAssets/GameLogic/Main/Util/PhysicUtil.h"
#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "Platform/Os/Log.h"

namespace {

// Carries the hero along a two-point spline to a web node and hands over to landing, perching,
// falling, crawling or a leap. TakeAnchor copies the chosen node's data first, because EnterWebZip
// reads it to build the path, start the motion and claim the node. Each frame UpdateWebZip re-fits
// the path, moves the hero by the motion clock and runs the rope until the arrival flag is set,
// then lets the zip's kind decide the ending. muiZipKind and muiZipFlags are the state these steps
// share, and ExitWebZip releases the node, rope, path and sound.
uint32_t ZipFrame() { return camlog::Frame(); }

constexpr uint32_t kInput_Zip = 59;
constexpr uint32_t kSlotZipBody = 2, kSlotZipMotion = 70, kSlotZipArm = 71, kSlotZipKick = 76;
constexpr uint32_t kSlotLand0 = 78, kSlotLand1 = 79, kSlotRelease = 80, kSlotLeap = 81;
constexpr uint32_t kNode_ZipMotion = 0x2192B69E, kNode_ZipArm = 0x1D9F89C7;
constexpr uint32_t kZipBlenders[3] = {0x0D970DAF, 0x20331837, 0xF99788AD};
constexpr uint32_t kZipAnimDataType = 5;
constexpr uint32_t kZipMotionLengthCRC = 0x5A17D070u;
// The leap waits 0.22 seconds, then leaves at 20 forward and 11 up, about 22.8 in all. The last
// value is how many seconds of flight pass before perch help is switched on.
constexpr float kLeapLaunchTime = 0.22f, kLeapForward = 20.0f, kLeapUp = 11.0f, kLeapPerchHelp = 1.3f;
constexpr uint32_t kZipSoundRecord = 2;
constexpr float kZipRopeTension = 70.0f;
constexpr uint32_t kZipBlurPriority = 1;
constexpr float kZipBlurFade = 0.2f;

// The stand-in anchor search: the nearest registered node ahead of the hero within this range.
constexpr float kStandInZipRange = 25.0f;

bool Alive(GameObjHandle h) { return BaseHeroVK::ZipObjAlive(h); }

BXVector3 ObjPos(GameObjHandle h, BXVector3* up = nullptr, BXVector3* at = nullptr, BXVector3* right = nullptr) {
    return BaseHeroVK::ZipObjPos(h, up, at, right);
}

// The zip path as the adaptation sees it.
class EngineZipPath : public zipperch::ZipPathWorld {
public:
    // Keeps the two handles without owning them: the spline is still killed by KillZipPath, and
    // the hero's handle is there so sweeps can ignore it.
    explicit EngineZipPath(GameObjHandle path, GameObjHandle self) : mhPath(path), mhSelf(self) {}
    float Length() override { return gpAPIBSpline != nullptr ? gpAPIBSpline->GetLength(mhPath, nullptr) : 0.0f; }
    BXVector3 PosAtDistance(float d) override {
        BUVector3 p(0.0f, 0.0f, 0.0f);
        if (gpAPIBSpline != nullptr) gpAPIBSpline->GetPosAtDistance(mhPath, nullptr, d, &p, nullptr, nullptr);
        return p;
    }
    void GetNode(uint32_t i, BXVector3& pos, BXVector3& in, BXVector3& out) override {
        BUVector3 p(0, 0, 0), a(0, 0, 0), b(0, 0, 0);
        if (gpAPIBSpline != nullptr) gpAPIBSpline->GetNodePosition(mhPath, nullptr, i, p, &a, &b);
        pos = p, in = a, out = b;
    }
    void SetNode(uint32_t i, const BXVector3& pos, const BXVector3& in, const BXVector3& out) override {
        if (gpAPIBSpline != nullptr) gpAPIBSpline->SetNodePosition(mhPath, nullptr, i, pos, in, out, true, true);
    }
    // Sweeps a sphere from one point to the other and reports the first hit as a fraction of that
    // segment, so 0.25 on a 10 unit sweep is 2.5 units along. On a miss the three outputs are left
    // untouched and may be read only after a true result.
    bool Sweep(const BXVector3& from, const BXVector3& to, float& fraction, BXVector3& point,
               BXVector3& normal) override {
        if (gpAPIPhysic == nullptr) return false;
        PSRayIntersectionIn in;
        in.vOrigin = from;
        in.vDelta = to - from;
        in.fRadius = zipperch::kSweepRadius;
        in.uiFlags = 1;
        // The hero starts on the path, so without this the sweep could hit the hero's own body.
        in.uiEnvMask = 0x2000101;
        in.uiObjMask = 0x2000101;
        in.hIgnored = mhSelf;
        PSRayIntersectionOut out;
        if (gpAPIPhysic->RayIntersect(in, out) == 0) return false;
        fraction = std::clamp(out.fFraction, 0.0f, 1.0f);
        point = out.vPoint;
        normal = out.vNormal;
        return true;
    }

private:
    GameObjHandle mhPath;
    GameObjHandle mhSelf;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Objects, tuning and node data

bool BaseHeroVK::ZipObjAlive(GameObjHandle h) {
    return h != kInvalidGameObjHandle && gpAPIGameObj != nullptr && !gpAPIGameObj->IsKilled(h, nullptr);
}

// Gives position and axes, with any axis pointer allowed to be null. Without the object interface
// the answer is the origin with the world axes. The handle is not checked here; callers that may
// hold a dead one test Alive first.
BXVector3 BaseHeroVK::ZipObjPos(GameObjHandle h, BXVector3* up, BXVector3* at, BXVector3* right) {
    BUVector3 pos(0.0f, 0.0f, 0.0f), u(0.0f, 1.0f, 0.0f), a(0.0f, 0.0f, 1.0f), r(1.0f, 0.0f, 0.0f);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(h, nullptr, &r, &u, &a, &pos);
    if (up != nullptr) *up = u;
    if (at != nullptr) *at = a;
    if (right != nullptr) *right = r;
    return pos;
}

// Makes a world-space spline from exactly two points, or returns the invalid handle when the
// spline interface is missing. The caller keeps the handle and has to kill the object.
GameObjHandle BaseHeroVK::CreateZipSpline(const BSplinePoint (&points)[2]) {
    if (gpAPIBSpline == nullptr) return kInvalidGameObjHandle;
    BSplineDefinition def;
    def.pPoints = points;
    def.uiPointCount = 2;
    def.uiSubdivisions = 30;
    def.uiFlags = BSplineDefinition::kFlag_WorldSpace;
    return gpAPIBSpline->Create(def);
}

// Looks for the surface under a perch by casting from h above the point to h below it. With p.y 10
// and h 1 the ray runs from 11 to 9; a hit gives the surface point, and a miss gives 11 - miss. A
// height of 0 or one that is not a number returns p unchanged.
BXVector3 BaseHeroVK::SnappedPerchPoint(const BXVector3& p, float h, float miss) const {
    if (!(h > 1e-6f)) return p;
    const BXVector3 top(p.x, p.y + h, p.z);
    PSRayIntersectionOut out;
    if (PhysicUtil::Raycast(top, BXVector3(0.0f, -2.0f * h, 0.0f), 0.0f, 0x200, 0x2000101, mhSelf, out) != 0) {
        return out.vPoint;
    }
    return BXVector3(top.x, top.y - miss, top.z);
}

// Returns the fallback both when the offset lies outside the parameter block and when the stored
// value is not finite, so path maths never receives an infinity or NaN from the data.
float BaseHeroVK::ZipTuningF(uint32_t offset, float fallback) const {
    const float v = ParamFits(offset) ? ParamF32(offset, fallback) : fallback;
    return std::isfinite(v) ? v : fallback;
}

// Starts from the structure's defaults and overwrites each with the hero's parameter. It is read
// afresh by each caller instead of being cached, so a changed parameter takes effect at the next
// call.
zipperch::ZipTuning BaseHeroVK::ReadZipTuning() const {
    using T = zipperch::ZipTuning;
    T t;
    t.fShortLength = ZipTuningF(T::kOffShortLength, t.fShortLength);
    t.fLongLength = ZipTuningF(T::kOffLongLength, t.fLongLength);
    t.fMinRise = ZipTuningF(T::kOffMinRise, t.fMinRise);
    t.fApproachLead = ZipTuningF(T::kOffApproachLead, t.fApproachLead);
    t.fPathStart = ZipTuningF(T::kOffPathStart, t.fPathStart);
    t.fPathEnd = ZipTuningF(T::kOffPathEnd, t.fPathEnd);
    t.fStraightB = ZipTuningF(T::kOffStraightB, t.fStraightB);
    t.fStraightA = ZipTuningF(T::kOffStraightA, t.fStraightA);
    // The down and up values fall back to the straight pair just read, so the straight ones have
    // to come first.
    t.fDownB = ZipTuningF(T::kOffDownB, t.fStraightB);
    t.fDownA = ZipTuningF(T::kOffDownA, t.fStraightA);
    t.fUpB = ZipTuningF(T::kOffUpB, t.fStraightB);
    t.fUpA = ZipTuningF(T::kOffUpA, t.fStraightA);
    t.fRopeShow = ZipTuningF(T::kOffRopeShow, t.fRopeShow);
    t.fRopeHide = ZipTuningF(T::kOffRopeHide, t.fRopeHide);
    t.fLookAhead = ZipTuningF(T::kOffLookAhead, t.fLookAhead);
    return t;
}

// Asks a node for its parameters and copies them cleaned. The answer goes into a local first, so
// when the node is invalid or does not respond, out keeps its former contents. Reach margin and
// third tuning may be negative; the first two tunings may not.
bool BaseHeroVK::ReadNodeParams(GameObjHandle node, AnchorParams& out) {
    if (node == kInvalidGameObjHandle || gpAPILogic == nullptr) return false;
    AnchorParams answer;
    if (gpAPILogic->SendMessage(node, nullptr, kMsg_GetNodeParamData, &answer) == 0) return false;
    // Field by field: a perch height or catch radius below 0 (or not finite) counts as 0.
    out.ucKind = answer.ucKind;
    out.uiFirstMode = answer.uiFirstMode;
    out.uiSecondMode = answer.uiSecondMode;
    out.fReachMargin = std::isfinite(answer.fReachMargin) ? answer.fReachMargin : 0.0f;
    out.fFirstTuning = std::isfinite(answer.fFirstTuning) ? std::max(0.0f, answer.fFirstTuning) : 0.0f;
    out.fSecondTuning = std::isfinite(answer.fSecondTuning) ? std::max(0.0f, answer.fSecondTuning) : 0.0f;
    out.fThirdTuning = std::isfinite(answer.fThirdTuning) ? answer.fThirdTuning : 0.0f;
    out.hZone = answer.hZone;
    out.hLinkedObj = answer.hLinkedObj;
    out.hPath = answer.hPath;
    out.vVector = answer.vVector;
    out.bFlag0 = answer.bFlag0;
    out.bFlag1 = answer.bFlag1;
    return true;
}

// The point to zip to is the linked object while it is alive, otherwise the node itself. used,
// when given, receives the handle that was chosen.
BXVector3 BaseHeroVK::NodePoint(GameObjHandle node, const AnchorParams& params, GameObjHandle* used) const {
    const GameObjHandle h = Alive(params.hLinkedObj) ? params.hLinkedObj : node;
    if (used != nullptr) *used = h;
    return ObjPos(h);
}

// May be called with no path. The handle is dropped even if the kill could not be sent, so later
// calls treat the path as gone.
void BaseHeroVK::KillZipPath() {
    if (mhZipPath != kInvalidGameObjHandle && gpAPIGameObj != nullptr) gpAPIGameObj->Kill(mhZipPath, nullptr);
    mhZipPath = kInvalidGameObjHandle;
    mfZipTravelled = 0.0f;
}

void BaseHeroVK::KillZipRope() {
    if (mhZipRope != kInvalidGameObjHandle) WebRope::KillRope(mhZipRope);
    mhZipRope = kInvalidGameObjHandle;
}

void BaseHeroVK::StartZipSound() {
    const AudioVariable& sound = maAudioVariables[kZipSoundRecord];
    // A record without a sound event returns here, leaving a sound already playing untouched.
    // Otherwise the old one is stopped first, since its handle is about to be overwritten.
    if (sound.uiSoundEvent == 0xFFFFFFFFu) return;
    StopZipSound();
    muiZipSound = FXUtil::StartSoundEvent(kGameObjHandle_Self, nullptr, sound.uiSoundEvent, 2, sound.uiCompanion, false,
                                          kNoBone, false, BUVector3(0.0f, 0.0f, 0.0f));
}

void BaseHeroVK::StopZipSound() {
    if (muiZipSound != 0xFFFFFFFFu) FXUtil::StopSoundEvent(&muiZipSound, 3);
    muiZipSound = 0xFFFFFFFFu;
}

// Turns the hero camera part of the way toward mvZipCameraLead, which has to be set before the
// call. With the lead 90 degrees off the camera's flat forward axis the turn is 60 degrees. If
// either flat vector is close to zero no turn is made, but the camera still gets its reset.
void BaseHeroVK::TurnZipCamera() {
    const GameObjHandle manager = PlayerData::GetCameraManager(muiUniverse);
    GameObjHandle camera = kInvalidGameObjHandle;
    if (manager != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        gpAPILogic->SendMessage(manager, nullptr, kMsg_CameraGetCurrent, &camera);
    }
    if (camera == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    // Two thirds of the flat angle from the camera's forward axis to the lead (at most pi), as
    // the turn's amount toward the lead.
    BXVector3 at;
    ObjPos(camera, nullptr, &at);
    BXVector3 forward(at.x, 0.0f, at.z), lead(mvZipCameraLead.x, 0.0f, mvZipCameraLead.z);
    if (forward.SquaredLength() > 1e-6f && lead.SquaredLength() > 1e-6f) {
        forward.Normalize();
        lead.Normalize();
        // The angle's sign is dropped because the side is already given by the lead direction
        // passed to ReOrientHeroCam; only the amount is wanted.
        const float angle = std::min(std::fabs(MathUtil::Get2DVectorAngle(forward, lead, BXVector3(0.0f, 1.0f, 0.0f))),
                                     float(M_PI));
        const float turn = angle * (2.0f / 3.0f);
        if (turn > 0.0f) {
            const BUVector3 yaw = lead;
            ReOrientHeroCam(nullptr, &yaw, turn, Enums::kCamContext_HeroState);
            VK_LOG("hero", "F%u %s zip camera turn %.2f", ZipFrame(), LogName(), double(turn));
        }
    }
    gpAPILogic->SendMessage(camera, nullptr, kMsg_Reset, nullptr);
}

void BaseHeroVK::SendFreezeFrame(float fourth) {
    // Three leading words 0, -1, 0, then the values 0.1, 0, 0 and `fourth`; the receiver fills
    // the rest. Sent to the hero's own dispatch.
    struct {
        uint32_t auiWords[3] = {0, 0xFFFFFFFFu, 0};
        float afValues[4] = {0.1f, 0.0f, 0.0f, 0.0f};
    } request;
    request.afValues[3] = fourth;
    if (gpAPILogic != nullptr) gpAPILogic->SendMessage(kGameObjHandle_Self, nullptr, kMsg_FreezeFrameOnHit, &request);
}

// Stores how the hero is turned relative to the perch point, using the second target while it is
// alive and the node otherwise. Row i, column j is the dot product of hero axis i with target axis
// j, in the order right, up, at. Equal orientations therefore give the identity.
void BaseHeroVK::StoreRelativePerchOri() {
    BXVector3 r, u, a;
    ObjPos(kGameObjHandle_Self, &u, &a, &r);
    BXVector3 tr, tu, ta;
    GameObjHandle point = mhZipNode;
    if (Alive(mhZipSecondTarget)) point = mhZipSecondTarget;
    ObjPos(point, &tu, &ta, &tr);
    const BXMatrix3 hero{r.x, r.y, r.z, u.x, u.y, u.z, a.x, a.y, a.z};
    const BXMatrix3 target{tr.x, tr.y, tr.z, tu.x, tu.y, tu.z, ta.x, ta.y, ta.z};
    // The hero's axes in the target's frame (rows dotted with the target's rows).
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const BXVector3 row = hero.row[i];
            const BXVector3 axis = target.row[j];
            (&mZipRelOri.row[i].x)[j] = row * axis;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Taking a zip

void BaseHeroVK::TakeAnchor(const GetAnchorData& anchor) {
    mhZipNode = anchor.hAnchor;
    muiZipKind = anchor.Params.uiFirstMode;
    mfZipHeight = std::isfinite(anchor.Params.fFirstTuning) ? std::max(0.0f, anchor.Params.fFirstTuning) : 0.0f;
    mhZipSecondTarget = anchor.Params.hLinkedObj;
}

bool BaseHeroVK::CheckWebZipInput(float) {
    if (gpAPIInput == nullptr || !gpAPIInput->IsInputDown(kInput_Zip, muiInputChannel)) return false;
    return TryWebZipAhead();
}

bool BaseHeroVK::TryWebZipAhead() {
    // The nearest free node ahead within range that a ray reaches.
    const BXVector3 pos = ObjPos(kGameObjHandle_Self);
    BXVector3 at;
    ObjPos(kGameObjHandle_Self, nullptr, &at);
    at.y = 0.0f;
    // If the hero faces almost straight up or down the heading stays near zero, every node then
    // fails the heading test below, and no zip starts.
    if (at.SquaredLength() > 1e-6f) at.Normalize();
    MinimalNode* nodes = WebZipNode::GetRegisterWebZipNode();
    const uint32_t count = std::min(WebZipNode::GetRegisterWebZipNodeCount(), WebZipNode::kMaxNodes);
    // The best distance starts at the range limit, so one comparison serves both tests. A node at
    // exactly 25 is refused, and of two equally near nodes the earlier one stays.
    float best = kStandInZipRange;
    GetAnchorData found;
    bool any = false;
    for (uint32_t i = 0; i < count; ++i) {
        const GameObjHandle node = nodes[i].hNode;
        // Keeps a hero perched on a node from picking the same node again.
        if (node == mhZipNode && GetCurrentState(0) == kHeroState_WebZipPerch) continue;
        // Moving ledge nodes are run onto, never zipped to.
        if (nodes[i].uiGroupId == kLedgeNodeGroup) continue;
        AnchorParams params;
        if (!ReadNodeParams(node, params)) continue;
        const BXVector3 p = NodePoint(node, params);
        BXVector3 d = p - pos;
        const float distance = d.Length();
        BXVector3 flat(d.x, 0.0f, d.z);
        if (flat.SquaredLength() > 1e-6f) flat.Normalize();
        // The heading test is on flat directions and needs a cosine of at least 0.5, so nodes up
        // to 60 degrees to either side pass. One 45 degrees off has 0.71 and passes; one straight
        // overhead has a flat part near zero and is refused.
        if (distance >= best || flat * at < 0.5f) continue;
        // The reach test comes last, so it runs only for nodes nearer than the best so far and
        // within the heading limit. The node's own margin widens the 0.5 tolerance.
        if (!mAnchorHelper.IsReachable(kGameObjHandle_Self, p, 0.5f + params.fReachMargin)) continue;
        best = distance;
        found.Params = params;
        found.vPoint = p;
        found.hAnchor = node;
        any = true;
    }
    if (!any) return false;
    maAnchorResults[0] = found;
    // Marks entry 0 as usable; TryDoWebZip refuses any other value.
    mucZipAnchorState = 1;
    return TryDoWebZip();
}

// Starts or redirects a zip to the anchor in maAnchorResults[0]. From another state it takes the
// anchor and requests WebZip; from WebZip itself it swaps the anchor in place. Returning true
// means the anchor was accepted, also when the hero is already zipping to that node and nothing is
// restarted.
bool BaseHeroVK::TryDoWebZip() {
    const GetAnchorData& anchor = maAnchorResults[0];
    if (anchor.hAnchor == kInvalidGameObjHandle || mucZipAnchorState != 1) return false;
    mbZipInterruptible = true;
    uint32_t word = 0;
    if (gpAPILogic != nullptr) gpAPILogic->SendMessage(anchor.hAnchor, nullptr, kMsg_SwingAnchorTaken, &word);
    const uint32_t state = GetCurrentState(0);
    if (state == kHeroState_WebZip) {
        if (mhZipNode == kInvalidGameObjHandle || mhZipNode != anchor.hAnchor) {
            // No state change happens here, so exit and enter are called by hand. The exit has to
            // come before TakeAnchor because it releases the old node through mhZipNode, and the
            // enter after it because it builds the path to the new one.
            ExitWebZip(kHeroState_WebZip);
            TakeAnchor(anchor);
            EnterWebZip(kHeroState_WebZip);
        }
    } else {
        if (state == kHeroState_WebZipPerch && (muiZipFlags & kZip_Perched) != 0) ExitWebZipPerch(kHeroState_WebZip);
        // The fields are filled before the request, since EnterWebZip reads the node, kind and
        // height from them.
        TakeAnchor(anchor);
        RequestState(kHeroState_WebZip);
    }
    if (muiZipKind == 4 && mhZipNode != kInvalidGameObjHandle) {
        BXVector3 up;
        const BXVector3 t = ObjPos(mhZipNode, &up);
        PSRayIntersectionOut out;
        // The ray runs from 0.5 above the node to 2.5 below it along the node's own up axis. A hit
        // makes the zip uninterruptible, which in UpdateWebZip shuts off both the double jump and
        // the web swing.
        if (PhysicUtil::Raycast(t + up * 0.5f, up * -3.0f, 0.0f, 0x200000, 0x2000101, mhSelf, out) != 0) {
            mbZipInterruptible = false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// The path

void BaseHeroVK::CreateWebZipPath(GameObjHandle target) {
    KillZipPath();
    if (target == kInvalidGameObjHandle) {
        RequestState(kHeroState_Fall);
        return;
    }
    BXVector3 t;
    if (Alive(mhZipSecondTarget)) {
        t = ObjPos(mhZipSecondTarget);
    } else if (!Alive(target)) {
        RequestState(kHeroState_Fall);
        return;
    } else {
        t = ObjPos(target);
    }
    float h = mfZipHeight;
    if (muiZipKind == 4) {
        BUVector3 centre(0.0f, 0.0f, 0.0f);
        float radius = 1.0f;
        if (gpAPI3dObj != nullptr) gpAPI3dObj->GetBSphere(kGameObjHandle_Self, nullptr, &centre, &radius);
        // A wall zip ignores the node's height and passes the hero's bounding radius as a negative
        // one, -1 if the radius cannot be read.
        h = -radius;
    }
    BXVector3 up;
    BXVector3 s = ObjPos(kGameObjHandle_Self, &up);
    mvZipStartUp = up;
    zipperch::ZipPathShape shape = zipperch::BuildZipPath(s, t, h, ReadZipTuning());
    if ((muiZipFlags & kZip_FromWall) != 0) {
        // From a wall the start is pushed 0.9 along the hero's up axis and lowered by 0.7. A hero
        // at (0, 10, 0) with up (1, 0, 0) starts at (0.9, 9.3, 0), and the first control point
        // lies further out from the wall along the same axis.
        shape.vStart = s + up * 0.9f + BXVector3(0.0f, -0.7f, 0.0f);
        shape.vStartOut = shape.vStart + up * ReadZipTuning().fMinRise;
    }
    // Each end's outer control point sits on the end itself; only the inner two shape the curve.
    mhZipPath = CreateZipSpline({{shape.vStart, shape.vStart, shape.vStartOut}, {shape.vEnd, shape.vEndIn, shape.vEnd}});
    if (mhZipPath == kInvalidGameObjHandle) return;
    AdaptZipPathToEnvironment(mhZipPath, 0, 1, 3);
    // Holds 80 percent of the way from the end back to the start, so a start 20 units off gives a
    // 16 unit offset.
    mvZipStartOffset = (shape.vStart - shape.vEnd) * 0.8f;
    VK_LOG("hero", "F%u %s zip to 0x%08X kind %u end %.2f %.2f %.2f", ZipFrame(), LogName(), target, muiZipKind,
           double(shape.vEnd.x), double(shape.vEnd.y), double(shape.vEnd.z));
}

// Runs the environment sweep and records its outcome in the zip flags. A result that is neither
// blocked nor clear leaves kZip_PathBlocked as it was. kZip_PathChanged is only ever set here, so
// a caller wanting a fresh answer clears it first. Returns true only for a clear path.
bool BaseHeroVK::AdaptZipPathToEnvironment(GameObjHandle path, uint32_t first, uint32_t second, uint32_t attempts) {
    if ((muiZipFlags & kZip_NoAdapt) != 0 || muiZipKind == 2 || path == kInvalidGameObjHandle) return false;
    EngineZipPath world(path, mhSelf);
    struct Hit {
        BaseHeroVK* hero;
    } hit{this};
    const zipperch::AdaptResult r = zipperch::AdaptZipPath(
        world, first, second, attempts, 0.0f, mvZipStartUp,
        [](void* user, uint32_t n) {
            auto* h = static_cast<Hit*>(user)->hero;
            VK_LOG("hero", "F%u %s zip sweep %u", ZipFrame(), h->LogName(), n);
        },
        &hit);
    if (r.bBlocked) {
        muiZipFlags |= kZip_PathBlocked;
        VK_LOG("hero", "F%u %s path restored blocked", ZipFrame(), LogName());
    } else if (r.bClear) {
        muiZipFlags &= ~uint32_t(kZip_PathBlocked);
    }
    if (r.bChanged) muiZipFlags |= kZip_PathChanged;
    return r.bClear;
}

// Re-fits the spline to where the target is now, so a moving node is still met. It may also
// request WebZipLeap and return, which is why UpdateWebZip looks at the pending state before
// moving the hero.
void BaseHeroVK::UpdateWebZipPath(GameObjHandle target, bool adaptSpeed, BXVector3* extra) {
    if (!Alive(target) || mhZipPath == kInvalidGameObjHandle || gpAPIBSpline == nullptr) return;
    // Once the sweep has bent the path, a re-fit would overwrite the bent control points. The bent
    // path is therefore kept unless the node is one to follow or the kind is 2 or 3.
    if ((muiZipFlags & kZip_PathChanged) != 0 && (muiZipFlags & kZip_FollowTarget) == 0 && muiZipKind != 2 &&
        muiZipKind != 3) {
        return;
    }
    const BXVector3 t = Alive(mhZipSecondTarget) ? ObjPos(mhZipSecondTarget) : ObjPos(target);
    BUVector3 p0(0, 0, 0), in0(0, 0, 0), out0(0, 0, 0);
    gpAPIBSpline->GetNodePosition(mhZipPath, nullptr, 0, p0, &in0, &out0);
    BXVector3 start = p0;
    if ((muiZipFlags & kZip_FollowTarget) != 0) {
        // For a followed node the start is tied to the object last zipped to, so it moves along
        // with it. If that is gone, the start is the target less the lead stored at entry, and so
        // shifts with the target.
        if (Alive(miLastZipTarget)) {
            start = ObjPos(miLastZipTarget);
        } else {
            miLastZipTarget = -1;
            start = t - mvZipCameraLead;
        }
    }
    BXVector3 delta = start - t;
    delta.y = 0.0f;
    if (muiZipKind == 3 && delta.Length() < 5.0f) {
        BXVector3 at;
        ObjPos(kGameObjHandle_Self, nullptr, &at);
        // delta points from the target back to the start, so a result of 0 or more means the hero
        // no longer faces the target. With a start that near, a leap zip goes straight into the
        // leap.
        if (at * delta >= 0.0f) {
            RequestState(kHeroState_WebZipLeap);
            return;
        }
    }
    const float h = mfZipHeight;
    const float dl = delta.Length();
    // Shortens the flat offset to at most three quarters of the perch height: with h 2 a 10 unit
    // offset becomes 1.5, and with h 0 it vanishes. The length test keeps the division away from
    // zero.
    if (dl > 0.001f) delta *= std::min(dl, 0.75f * h) / dl;
    BXVector3 a, b;
    zipperch::RefitZipControls(start, t, delta, h, ReadZipTuning(), a, b);
    const BXVector3 end = SnappedPerchPoint(t, h, 2.0f * h);
    // extra is treated as a velocity, and one frame's worth of it shifts the start.
    if (extra != nullptr) start += *extra * mfLastFrameTime;
    if ((muiZipFlags & kZip_FromWall) == 0) {
        gpAPIBSpline->SetNodePosition(mhZipPath, nullptr, 0, start, start, a, true, true);
    } else {
        // From a wall the first point and its incoming control stay as they are, so the start
        // pushed off the wall by CreateWebZipPath is not pulled back; only the outgoing control is
        // re-fitted.
        gpAPIBSpline->SetNodePosition(mhZipPath, nullptr, 0, p0, in0, a, true, true);
    }
    gpAPIBSpline->SetNodePosition(mhZipPath, nullptr, 1, end, b, end, true, true);
    const uint32_t before = muiZipFlags;
    // Cleared before the sweep so that the flag speaks of this re-fit alone. Left set, it would
    // stop the re-fit at the top of the next call for an ordinary node.
    muiZipFlags &= ~uint32_t(kZip_PathChanged);
    AdaptZipPathToEnvironment(mhZipPath, 0, 1, 3);
    (void)before;
    // Comes last because the sweep may just have changed the path.
    if (adaptSpeed) SetWebZipAnimSpeed();
}

// ---------------------------------------------------------------------------------------------
// The motion

void BaseHeroVK::UpdateWebZipMove(float dt) {
    const zipperch::ZipTuning tuning = ReadZipTuning();
    // 1-2. The motion clock (the arm animation follows it, phase-locked by SetWebZipAnimSpeed).
    mfZipMotionTime += dt * mZipSpeeds.fSpeedX;
    const float p = zipperch::ZipProgress(mfZipMotionTime, mfZipMotionDuration);
    const float u0 = zipperch::ZipPathParam(p, tuning.fPathStart, tuning.fPathEnd);
    // 3-4.
    const bool kicking = maAnimTrees[0].GetPlaying(kNode_Body) == GetAnim(kSlotZipKick) && GetAnim(kSlotZipKick) != kNoAnim;
    float b = 0.0f, a = 0.0f;
    zipperch::ZipSmoothing(mfZipAnimAngle, kicking, tuning, b, a);
    const float u = zipperch::SmoothZipParam(u0, b, a);
    if (kicking) UpdateWebZipKick();
    // 5.
    if (gpAPIBSpline == nullptr || mhZipPath == kInvalidGameObjHandle) return;
    BUVector3 pos(0, 0, 0), tangent(0, 0, 1);
    gpAPIBSpline->GetPos(mhZipPath, nullptr, u, &pos, &tangent, nullptr);
    const float length = gpAPIBSpline->GetLength(mhZipPath, nullptr);
    // The distance still to go: a path of 40 at u 0.9 leaves 4, which is inside the 5 unit window
    // for turning a landing into a leap.
    const float remaining = length - u * length;
    // 6.
    if (muiZipKind == 0 || muiZipKind == 1) {
        // Called with false, so it only tests. The kind is changed to 3 instead, which lets the
        // zip run to its end and leap from there. Setting kZip_LeapFreeze now keeps both the
        // branch below and EnterWebZipLeap from sending a freeze frame.
        if (remaining < 5.0f && CheckWebzipLeap(false)) {
            muiZipKind = 3;
            muiZipFlags |= kZip_LeapFreeze | kZip_KeepCamera;
        }
    } else if (muiZipKind == 3 && (muiZipFlags & kZip_LeapFreeze) == 0) {
        if (remaining < 15.0f) {
            // The flag makes this happen once per zip, and EnterWebZipLeap then skips its own
            // freeze frame.
            muiZipFlags |= kZip_LeapFreeze;
            SendFreezeFrame(0.6f);
        }
    } else if (muiZipKind == 4 && remaining < 1.5f) {
        muiZipFlags |= kZip_Arrived;
    }
    // The motion's end is the arrival (the end of entry 70 when the data gives it).
    if (p >= 1.0f && muiZipKind != 4) muiZipFlags |= kZip_Arrived | kZip_ArrivalAnimDone;
    // 7.
    BXVector3 flat(tangent.x, 0.0f, tangent.z);
    // Where the path runs straight up or down there is no flat heading, so the hero keeps the
    // present facing.
    if (flat.SquaredLength() > 1e-6f && gpAPIGameObj != nullptr) {
        flat.Normalize();
        BXVector3 up(0.0f, 1.0f, 0.0f);
        if (muiZipKind == 4) {
            BXVector3 targetUp;
            ObjPos(mhZipNode, &targetUp);
            const float f = zipperch::WallUpBlend(u, length);
            // Leans the hero from world up toward the wall's up axis as the blend grows: at f 0.25
            // the sum is a quarter wall and three quarters world. The heading then loses its part
            // along the new up axis, so the two stay perpendicular.
            up = targetUp * f + BXVector3(0.0f, 1.0f - f, 0.0f);
            up.Normalize();
            flat = flat - up * (flat * up);
            if (flat.SquaredLength() > 1e-6f) flat.Normalize();
        }
        // The look helper gets the same axes as the object, so the two agree on the facing.
        mLookHelper.SetLookAt(flat, up);
        gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &up, &flat, nullptr);
    }
    // 8.
    const BXVector3 place = pos;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &place);
    // The path alone moves the hero; a velocity left over would let physics carry the body off it.
    SetSafeLinearVelocity(BXVector3());
}

// Shows the rope between two points of the motion's progress. With show 0.1 and hide 0.8 it
// appears just after 0.1 and goes just after 0.8. The hide test comes first and returns, so a rope
// taken away is not made again in the same zip.
void BaseHeroVK::UpdateWebZipRope(float) {
    const zipperch::ZipTuning tuning = ReadZipTuning();
    const float p = zipperch::ZipProgress(mfZipMotionTime, mfZipMotionDuration);
    const GameObjHandle point = Alive(mhZipSecondTarget) ? mhZipSecondTarget : mhZipNode;
    if (p > tuning.fRopeHide) {
        mvZipStartOffset = ObjPos(point) - ObjPos(kGameObjHandle_Self);
        if (mhZipRope != kInvalidGameObjHandle) VK_LOG("hero", "F%u %s zip rope off", ZipFrame(), LogName());
        KillZipRope();
        return;
    }
    if (p > tuning.fRopeShow && mhZipRope == kInvalidGameObjHandle) {
        // The web line from the hand to the point.
        WebRopeData rope;
        const uint32_t bone = GetBone(uiBoneIndex[0]);
        // A hero without that bone gets a rope starting at the object itself; the two kNoBone
        // constants belong to different types, hence the translation.
        rope.Start.SetObjHandle(mhSelf, bone == kNoBone ? PositionHelper::kNoBone : bone);
        rope.End.SetObjHandle(point, PositionHelper::kNoBone);
        rope.fBezierTension = kZipRopeTension;
        mhZipRope = WebRope::CreateRope(&rope, false);
        if (mhZipRope != kInvalidGameObjHandle) VK_LOG("hero", "F%u %s zip rope on", ZipFrame(), LogName());
    }
    if (p > tuning.fRopeShow && mbZipRopePull && gpAPIPhysic != nullptr && gpAPIGameObj != nullptr) {
        // Once per zip: a light parent of the point is pulled toward the hero.
        mbZipRopePull = false;
        GameObjHandle top = point, parent = gpAPIGameObj->GetParent(point, nullptr);
        // At most 16 steps up (a parent chain that loops ends there).
        for (int depth = 0; depth < 16 && parent != kInvalidGameObjHandle && parent != top; ++depth) {
            top = parent;
            parent = gpAPIGameObj->GetParent(parent, nullptr);
        }
        if (top != point) {
            const float mass = gpAPIPhysic->GetMass(top, nullptr), own = gpAPIPhysic->GetMass(mhSelf, nullptr);
            // A mass of 0 is left out along with anything as heavy as the hero or heavier, so only
            // a lighter parent moves.
            if (mass != 0.0f && mass < own && mass != own) {
                BXVector3 up;
                const BXVector3 hero = ObjPos(kGameObjHandle_Self, &up);
                // As the rule gives it: a position difference written as the parent's velocity.
                gpAPIPhysic->SetLinearVelocity(top, nullptr, hero - (ObjPos(point) - up * mfZipHeight));
            }
        }
    }
}

void BaseHeroVK::UpdateWebZipKick() {
    // The kick hurts the node's linked object through the combo data (with combat).
    GameObjHandle linked = kInvalidGameObjHandle;
    if (gpAPILogic != nullptr) gpAPILogic->SendMessage(mhZipNode, nullptr, kMsg_GetWebZipNodeUser, &linked);
    (void)linked;
}

// Starts the ending that belongs to the zip's kind. UpdateWebZip calls it once, guarded by
// kZip_LandingStarted. A kind 4 zip falls through to the default, because its wall is looked for
// in UpdateWebZip.
void BaseHeroVK::StartWebZipLand() {
    StopZipSound();
    switch (muiZipKind) {
    case 0:
        StoreRelativePerchOri();
        PlayMainAnim(kSlotLand0, 0x18, 0, 0.0f);
        // A landing the data does not give ends at once.
        if (GetAnim(kSlotLand0) == kNoAnim) mfZipLandAnimLeft = 0.0f;
        break;
    case 1:
        // A perchable node: the landing (entry 79) plays as WebZipPerch starts, which goes on
        // with the perch.
        StoreRelativePerchOri();
        RequestState(kHeroState_WebZipPerch);
        break;
    case 2:
        PlayMainAnim(kSlotRelease, 0x10, 0, 0.0f);
        // Drops the hero at 25 units per second, replacing the zero velocity the path motion left.
        SetSafeLinearVelocity(BXVector3(0.0f, -25.0f, 0.0f));
        break;
    case 3:
        RequestState(kHeroState_WebZipLeap);
        break;
    default:
        break;
    }
}

// Needs the zip leap reward, no perch lock, the jump button held down and the stick pushed beyond
// 0.7. With switchState it also requests the leap; without it the caller only learns that one is
// possible.
bool BaseHeroVK::CheckWebzipLeap(bool switchState) {
    if (!ChallengeManager::IsRewardOwned(ChallengeManager::kReward_ZipLeap) || mbPerchLock) return false;
    if (gpAPIInput == nullptr || !gpAPIInput->IsInputDown(kInput_Jump, muiInputChannel)) return false;
    float m = 0.0f;
    GetInputDirectionRelativeToCam(&m);
    if (!(m > 0.7f)) return false;
    if (switchState) {
        muiZipFlags |= kZip_KeepCamera | kZip_LeapFreeze;
        RequestState(kHeroState_WebZipLeap);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// WebZip (40)

void BaseHeroVK::EnterWebZip(uint32_t previous) {
    // 1.
    StartZipSound();
    mbZipJump = false;
    muiZipFlags &= ~uint32_t(kZip_CrouchLook);
    uint32_t word = 0;
    if (gpAPILogic != nullptr && mhZipNode != kInvalidGameObjHandle) {
        gpAPILogic->SendMessage(mhZipNode, nullptr, kMsg_SwingAnchorTaken, &word);
    }
    // 2-3.
    const bool crawling = previous == kHeroState_CrawlIdle || previous == kHeroState_CrawlMove;
    BXVector3 up;
    ObjPos(kGameObjHandle_Self, &up);
    // Counts as leaving a wall only when the hero's up axis leans more than 60 degrees from
    // vertical; crawling on a floor does not.
    if (crawling && up.y < 0.5f) muiZipFlags |= kZip_FromWall; else muiZipFlags &= ~uint32_t(kZip_FromWall);
    mvZipEntryVelocity = GetSafeLinearVelocity();
    muiZipFlags |= kZip_PerchReady;
    muiZipFlags &= ~uint32_t(kZip_LeapFreeze | kZip_KeepCamera | kZip_PathChanged | kZip_PathBlocked);
    mbZipLand = true;
    mbZipWebReady = false;
    mbDoubleJumpAvailable = true;
    // Set after the line above it has cleared the flag. It also keeps the hero from double jumping
    // out of this zip, as UpdateWebZip tests it.
    if (crawling) muiZipFlags |= kZip_KeepCamera;
    // 4.
    const uint32_t oldSlot = GetStateCameraSlot(kHeroState_WebZip);
    if (muiStateTableCount > kHeroState_WebZip) mpuiStateCameraSlots[kHeroState_WebZip] = muiZipKind == 3 ? 9 : 8;
    // Zip to zip involves no state change, so the cameras are exchanged by hand. The new one is
    // registered before the old one is removed, so the manager is not left without either in
    // between.
    if (previous == kHeroState_WebZip && oldSlot != GetStateCameraSlot(kHeroState_WebZip)) {
        const GameObjHandle manager = PlayerData::GetCameraManager(muiUniverse);
        if (manager != kInvalidGameObjHandle) {
            CameraManager::RegisterCamera(manager, maCameras[GetStateCameraSlot(kHeroState_WebZip)]);
            CameraManager::UnregisterCamera(manager, maCameras[oldSlot < kCameraSlotCount ? oldSlot : 0]);
        }
    }
    // 5.
    KillZipRope();
    mbZipRopePull = true;
    // 6.
    mfZipMotionTime = 0.0f;
    mfZipMotionDuration = 0.0f;
    if (mhZipNode != kInvalidGameObjHandle) {
        // The path carries the hero, so gravity is off until ExitWebZip or the leap sets it back.
        SetGravityY(0.0f);
        if (gpAPIPhysic != nullptr) gpAPIPhysic->SetContext(kGameObjHandle_Self, nullptr, 0);
        CreateWebZipPath(mhZipNode);
        PlayMainAnim(kSlotZipBody, 8, 2, 0.05f);
        const uint32_t motion = GetAnim(kSlotZipMotion);
        // The motion's length from the animation resource the data names for it (0: none, and
        // the zip ends at once).
        if (gpAPIResource != nullptr && gpAPIAnimation != nullptr) {
            const uint32_t length = gpAPIResource->FindResourceFromCRC(kZipAnimDataType, kZipMotionLengthCRC);
            if (length != kNoAnim) mfZipMotionDuration = gpAPIAnimation->AnimationGetDuration(length);
        }
        if (maAnimTrees[1].GetObject() != kInvalidGameObjHandle) {
            for (const uint32_t blender : kZipBlenders) {
                BlenderGetParams sel = maAnimTrees[1].GetBlenderQuery();
                sel.uiId = blender;
                if (gpAPIAnimation != nullptr) gpAPIAnimation->BlenderSetBlendMode(maAnimTrees[1].GetObject(), nullptr, sel, 0x400000);
            }
            maAnimTrees[1].Play(kNode_ZipMotion, motion, 0x10, 0, 0.0f, 0.0f, 1.0f, 1.0f, 3);
            maAnimTrees[1].Play(kNode_ZipArm, GetAnim(kSlotZipArm), 8, 0, 0.0f, 0.0f, 1.0f, 1.0f, 3);
        }
        ResetComboNodesData(false);
    }
    // 7.
    if (mhZipPath != kInvalidGameObjHandle) {
        SetWebZipAnimSpeed();
        // Has to be tested before the flags are cleared just below. Going on from a node the hero
        // had landed on keeps that node as the last target, which UpdateWebZipPath uses as a
        // moving start.
        if (!(previous == kHeroState_WebZip && (muiZipFlags & kZip_LandingStarted) != 0)) miLastZipTarget = -1;
        mfZipTime = 0.0f;
        muiZipFlags &= ~uint32_t(kZip_LandingStarted | kZip_Arrived | kZip_Perched | kZip_ArrivalAnimDone |
                                 kZip_FollowTarget);
        if (muiZipKind != 2) muiZipFlags |= kZip_LandOnTarget; else muiZipFlags &= ~uint32_t(kZip_LandOnTarget);
        mbPerched = false;
    }
    // 8.
    if (mhZipNode != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        GameObjHandle linked = kInvalidGameObjHandle;
        gpAPILogic->SendMessage(mhZipNode, nullptr, kMsg_GetWebZipNodeUser, &linked);
        // A node with another user is not taken over: that user is sent a message and stays
        // registered. Otherwise the hero registers, and ExitWebZip later releases the node only if
        // it still names this hero.
        if (linked != kInvalidGameObjHandle && linked != mhSelf) {
            struct {
                uint32_t uiId = 0x60612029u, uiA = 1, uiB = 13, uiC = 0;
                float fValue = 1.0f;
                uint32_t uiPad = 0;
            } note;
            gpAPILogic->PostMessage(linked, nullptr, note.uiId, &note, sizeof note, kPostQueue_Auto);
        } else {
            GameObjHandle self = mhSelf;
            gpAPILogic->SendMessage(mhZipNode, nullptr, kMsg_SetWebZipNodeUser, &self);
        }
        AnchorParams params;
        if (ReadNodeParams(mhZipNode, params)) {
            // A node with bFlag1 at 0 sets the perch lock, and with it CheckWebzipLeap refuses.
            // The follow flag has to be set here, after the clearing above, to survive.
            mbPerchLock = params.bFlag1 == 0;
            if (params.bFlag0 != 0) muiZipFlags |= kZip_FollowTarget;
        }
        const BXVector3 pos = ObjPos(kGameObjHandle_Self);
        // The vector from the hero to the point mfZipHeight above the node. It steers the camera
        // turn and serves UpdateWebZipPath as the stored offset for a followed node.
        mvZipCameraLead = ObjPos(mhZipNode) + BXVector3(0.0f, mfZipHeight, 0.0f) - pos;
        TurnZipCamera();
    }
    // 9.
    mfStateTime = 0.0f;
}

// Runs the zip in one of three phases: perched, arrived or still travelling. Only the travelling
// phase moves the hero and handles the rope. Many checks return at once after requesting a state,
// so that a second request does not follow in the same frame.
void BaseHeroVK::UpdateWebZip(float dt) {
    // 1.
    CallPostUpdate<&BaseHeroVK::UpdateWebZipPostPhysic>(kEngineState_Physics);
    if (mhZipNode == kInvalidGameObjHandle || mhZipPath == kInvalidGameObjHandle) return;
    const uint32_t state = GetCurrentState(0);
    bool zipping = false;
    if ((muiZipFlags & kZip_Perched) != 0) {
        // 2.
        if (UpdatePerched(dt)) return;
    } else if ((muiZipFlags & kZip_Arrived) != 0) {
        // 3.
        if ((muiZipFlags & kZip_LandingStarted) == 0) {
            muiZipFlags |= kZip_LandingStarted;
            VK_LOG("hero", "F%u %s zip arrived", ZipFrame(), LogName());
            StartWebZipLand();
            miLastZipTarget = Alive(mhZipSecondTarget) ? mhZipSecondTarget : mhZipNode;
        }
        if (mfZipLandAnimLeft >= 0.0f) {
            mfZipLandAnimLeft -= dt;
            if (mfZipLandAnimLeft < 0.0f) {
                // The landing's end as the animation's would give it.
                mfZipLandAnimLeft = -1.0f;
                RequestState(kHeroState_Idle);
                return;
            }
        }
        switch (muiZipKind) {
        case 4: {
            BXVector3 up;
            const BXVector3 t = ObjPos(mhZipNode, &up);
            PSRayIntersectionOut out;
            // The wall has to be found within the same 3 unit ray along the node's up axis as in
            // TryDoWebZip, though with a different mask. If it is not, the zip turns into a
            // release, and the next frame takes the landing or fall check below.
            if (PhysicUtil::Raycast(t + up * 0.5f, up * -3.0f, 0.0f, 0x280000, 0x2000101, mhSelf, out) != 0) {
                RequestState(kHeroState_TransitToCrawl);
                return;
            }
            muiZipKind = 2;
            break;
        }
        case 0:
        case 1:
            // The checks run in order and stop at the first that succeeds. Ordinary movement may
            // only break off a kind 0 landing, as kind 1 goes on into the perch.
            if (CheckWebzipLeap(true) || CheckJump() || CheckLedgeRunning(dt) || (muiZipKind == 0 && CheckMoveTypeChange(dt))) return;
            break;
        case 2:
            if (!CheckLand(0.04f)) RequestState(kHeroState_Fall);
            break;
        default:
            break;
        }
    } else {
        // 4.
        zipping = true;
        if (muiZipKind != 2 && muiZipKind != 4) UpdateWebZipPath(mhZipNode, true, nullptr);
        // The re-fit above may have requested the leap. Moving on regardless would place the hero
        // on the path again and could raise arrival flags for a zip that is ending.
        if (GetPendingState() != kBaseObjectNoState && GetPendingState() != state) return;
        UpdateWebZipMove(dt);
        UpdateWebZipRope(dt);
    }
    // 5.
    if (zipping && mbZipInterruptible && (muiZipFlags & (kZip_PathBlocked | kZip_KeepCamera)) == 0) {
        // A jump pressed early is remembered at once in mbZipJump, while the double jump itself is
        // tried only after 0.25 seconds of zipping.
        if (gpAPIInput != nullptr && gpAPIInput->IsInputDown(kInput_Jump, muiInputChannel)) mbZipJump = true;
        if (mfZipTime > 0.25f && CheckDoubleJump()) return;
    }
    // 6.
    if (mbZipInterruptible) {
        // This clock runs only in an interruptible zip, and it goes on after the arrival. From 0.5
        // seconds on the hero may swing away.
        mfZipTime += dt;
        if (mfZipTime >= 0.5f) {
            if (CheckWebSwing(dt, false)) return;
        }
    }
}

// Undoes what EnterWebZip set up. Going into the perch keeps the node's registration and the
// perched flag, since the hero stays on that node.
void BaseHeroVK::ExitWebZip(uint32_t next) {
    mbPerchLock = false;
    mbZipJump = false;
    if (next != kHeroState_WebZipPerch) {
        GameObjHandle linked = kInvalidGameObjHandle;
        if (gpAPILogic != nullptr && mhZipNode != kInvalidGameObjHandle) {
            gpAPILogic->SendMessage(mhZipNode, nullptr, kMsg_GetWebZipNodeUser, &linked);
            if (linked == mhSelf) gpAPILogic->SendMessage(mhZipNode, nullptr, kMsg_ZipReleaseRider, nullptr);
        }
        // The node is remembered for perch states, for the leap, which still messages it on entry,
        // and for a new zip, where TakeAnchor overwrites it next.
        if (!CheckSpecificPerchStates(next) && next != kHeroState_WebZipLeap && next != kHeroState_WebZip) {
            mhZipNode = kInvalidGameObjHandle;
        }
    }
    StopZipSound();
    KillZipRope();
    KillZipPath();
    mbZipLand = false;
    mfZipLandAnimLeft = -1.0f;
    if (next != kHeroState_WebZipPerch) mbPerched = false;
    SetGravityY(kStateGravity);
}

// ---------------------------------------------------------------------------------------------
// WebZipLeap (41)

void BaseHeroVK::EnterWebZipLeap(uint32_t previous) {
    StartZipSound();
    uint32_t word = 0;
    if (gpAPILogic != nullptr && mhZipNode != kInvalidGameObjHandle) {
        gpAPILogic->SendMessage(mhZipNode, nullptr, kMsg_SwingAnchorTaken, &word);
    }
    if ((muiZipFlags & kZip_LeapFreeze) == 0) SendFreezeFrame(0.8f);
    // The parameter is in degrees per second and the helper takes radians: the default 360 becomes
    // about 6.28.
    mLookHelper.SetLookMaxSpeed(ZipTuningF(kParam_AirTurnSpeed, 360.0f) * 0.0174533f,
                                ZipTuningF(kParam_AirTurnSpeed, 360.0f) * 0.0174533f);
    SetGravityY(kStateGravity);
    PlayMainAnim(kSlotLeap, 0x18, 1, 0.1f);
    mbDoubleJumpAvailable = true;
    mbJumpSteered = false;
    mucLandingKind = 0;
    ResetComboNodesData(false);
    if (muiStateTableCount > kHeroState_WebZipLeap) {
        // With the camera to be kept, the leap borrows the previous state's slot, provided that
        // state lies inside the table; otherwise it uses slot 9.
        mpuiStateCameraSlots[kHeroState_WebZipLeap] =
            (muiZipFlags & kZip_KeepCamera) != 0 && previous < muiStateTableCount ? mpuiStateCameraSlots[previous] : 9;
    }
    // The old target is saved before being cleared, so the leap starts with no perch chosen while
    // the one it left is still known.
    miPreviousPerchTarget = miPerchTarget;
    mPreviousPerchInfo = mPerchTargetInfo;
    miPerchTarget = -1;
    mPerchTargetInfo = PerchAutoLockTargetInfo();
    mfStateTime = 0.0f;
    mPerchHelpStates.ClearBit(kHeroState_WebZipLeap);
    SetSafeLinearVelocity(BXVector3());
    mbPerchLeap = false;
}

// mfStateTime is both clock and phase mark. From 0 up it times the launch; at -1 and below it
// counts the flight downward; -0.5 fits neither test and so stops the clock. With frames of 0.1 it
// runs 0.1, 0.2, 0.3, launches past 0.22 and jumps to -1, then falls past -2.3, where perch help
// comes on.
void BaseHeroVK::UpdateWebZipLeap(float dt) {
    const float ground = UpdateGroundDetection();
    if (mfStateTime >= 0.0f) {
        // Launch phase.
        mfStateTime += dt;
        float m = 0.0f;
        const BXVector3 d = GetInputDirectionRelativeToCam(&m);
        // Before the launch the stick turns the hero at once, and that facing sets the leap's
        // direction below. A resting stick keeps the direction the hero had.
        if ((muiZipFlags & kZip_LeapNoSteer) == 0 && m > 1e-6f && d.SquaredLength() > 1e-6f && gpAPIGameObj != nullptr) {
            const BXVector3 up(0.0f, 1.0f, 0.0f);
            mLookHelper.SetLookAt(d, up);
            gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &up, &d, nullptr);
        }
        mLookHelper.UpdateLook(dt, kGameObjHandle_Self, false, false);
        if (mfStateTime > kLeapLaunchTime) {
            BXVector3 at;
            ObjPos(kGameObjHandle_Self, nullptr, &at);
            at.y = 0.0f;
            // A hero with no flat facing leaps along the world's z axis, since a zero vector
            // cannot be normalised.
            if (at.SquaredLength() < 1e-6f) at = BXVector3(0.0f, 0.0f, 1.0f);
            at.Normalize();
            const BXVector3 v = at * kLeapForward + BXVector3(0.0f, kLeapUp, 0.0f);
            SetSafeLinearVelocity(v);
            VK_LOG("hero", "F%u %s leap v %.2f %.2f %.2f", ZipFrame(), LogName(), double(v.x), double(v.y), double(v.z));
            if (gpAPILogic != nullptr && maCameras[8].hCamera != kInvalidGameObjHandle) {
                gpAPILogic->SendMessage(maCameras[8].hCamera, nullptr, kMsg_Reset, nullptr);
            }
            mfStateTime = -1.0f;
        }
        return;
    }
    // Flight phase.
    if (mfStateTime <= -1.0f) {
        mfStateTime -= dt;
        if (mfStateTime < -1.0f - kLeapPerchHelp) {
            mPerchHelpStates.SetBit(kHeroState_WebZipLeap);
            mfStateTime = -0.5f;
        }
    }
    // The grab and combo check runs only from this height above the ground; lower down the landing
    // checks take over.
    if (ground >= ZipTuningF(kParam_DoubleJumpActionHeight, 1.0f) && CheckWebGrabAndCombo(dt)) return;
    if (CheckLandToPerch(-1.0f)) return;
    // Landing is tried only if no swing began. With kZip_LeapNoSteer set it is not tried at all,
    // though the perch check above still is.
    if (!CheckWebSwing(dt, false) && (muiZipFlags & kZip_LeapNoSteer) == 0) CheckLand(0.04f);
    const BXVector3 v = GetSafeLinearVelocity();
    // A near-zero velocity is not stored, so the last real direction of flight outlives a sudden
    // stop.
    if (v.SquaredLength() > 1e-6f) mvRememberedVelocity = v;
    UpdateOrientationFromVel(dt, false);
}

void BaseHeroVK::ExitWebZipLeap(uint32_t next) {
    muiZipFlags &= ~uint32_t(kZip_LeapNoSteer);
    // These next states carry the motion on, so InitMove is left out for them and called for all
    // others.
    if (next != kHeroState_DoubleJump && next != kHeroState_JumpOut && next != kHeroState_Fall &&
        next != kHeroState_Land && next != kHeroState_WebSwingOut) {
        InitMove();
    }
    // Clears the help bit whether or not the flight lasted long enough to set it.
    mPerchHelpStates.ClearBit(kHeroState_WebZipLeap);
    StopZipSound();
    const GameObjHandle lens = PlayerData::GetCameraLenseID(PlayerData::kControlledHero);
    if (lens != kInvalidGameObjHandle) PostFXManager::ClearRadialBlur(lens, kZipBlurPriority, false, kZipBlurFade);
}
