// The hero on ledges: the ways onto a ledge (a zip target's ledge, a moving ledge node met while
// running), the motion along the ledge path and its junctions, the choice between LedgeIdle (76),
// LedgeRun (77), Run at an open end and the drop-off, the walk/run blend on the ledge, the legs'
// and pelvis' IK targets, the two ledge states, and the hook probe the crawl exits use.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIBSpline.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIInput.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GetObjParams.h"
#include "Engine/Physic/PSQueryRecords.h"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVK.h"
#include "GameAssets/GameLogic/BaseGameplay/WebNode/LedgeRunSpline.h"
#include "GameAssets/GameLogic/BaseGameplay/WebNode/WebZipNode.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "GameAssets/GameLogic/Main/Util/LogNames.h"
#include "GameAssets/GameLogic/Main/Util/PhysicUtil.h"
#include "Platform/Os/Log.h"

namespace {

// Moves the hero along a ledge spline and picks its state, look, blend and IK targets from there.
// A ledge is held as a node, a path and a distance along that path: the entry tests fill these
// through TakeLedge, which also requests LedgeRun. Each ledge update turns the stick into a new
// clamped distance, hands the path point to the follow-position physics module and lets
// ledgerun::ChooseLedgeMove pick the next state. The IK methods read the same distance and
// direction, so they belong after the move. Leaving for a state without the on-ledge flag drops
// the ledge. The hook probe at the end shares none of this.
constexpr float kLedgePi = 3.14159265f;
// The ledge locomotion tree: walk and run nodes and their blender.
constexpr uint32_t kLedgeWalkNode = 0xBCC3D60Du;
constexpr uint32_t kLedgeRunNode = 0x6C54134Eu;
constexpr uint32_t kLedgeBlender = 0xF2BFA448u;
// These are animation table slots, not animation ids: GetAnim turns them into ids and may answer
// kNoAnim, which the turn slots are checked for.
constexpr uint32_t kLedgeSlotRun = 5, kLedgeSlotIdle = 155, kLedgeSlotIdleTurn = 158, kLedgeSlotRunTurn = 159;
constexpr uint32_t kLedgePelvisEntry = 35;
// Passed with the frame time to the interpolation of mfLedgeBlend, so the walk/run weight eases
// toward its target instead of jumping when the stick moves.
constexpr float kLedgeBlendRate = 4.0f;
// A look speed for a turn animation of no length: the look is set at once.
constexpr float kLedgeInstantLook = 1.0e30f;

// Answers the position and, through at, the forward axis. Without the game object API the result
// is the origin facing +Z, so callers still get a usable direction.
BXVector3 LedgeObjPos(GameObjHandle h, BXVector3* at = nullptr) {
    BUVector3 pos(0.0f, 0.0f, 0.0f), a(0.0f, 0.0f, 1.0f);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(h, nullptr, nullptr, nullptr, &a, &pos);
    if (at != nullptr) *at = a;
    return pos;
}

// The negated comparison also catches a NaN length, and the finite test an infinite one. The
// fallback comes back as given, so a caller may pass a zero vector to mean no direction.
BXVector3 LedgeUnit(BXVector3 v, const BXVector3& fallback) {
    const float l = v.Length();
    if (!(l > 1e-6f) || !std::isfinite(l)) return fallback;
    return v * (1.0f / l);
}

// A true answer promises at least one spline node, which lets CheckRunToLedgeRunning subtract one
// from the node count without wrapping.
bool LedgeIsPath(GameObjHandle path) {
    return path != kInvalidGameObjHandle && gpAPIBSpline != nullptr && gpAPIBSpline->GetNodeCount(path, nullptr) > 0;
}

// A missing path and a NaN, infinite or negative length become 0. Callers that multiply a 0-1
// parameter by the length then land on distance 0.
float LedgeLength(GameObjHandle path) {
    if (gpAPIBSpline == nullptr || path == kInvalidGameObjHandle) return 0.0f;
    const float L = gpAPIBSpline->GetLength(path, nullptr);
    return std::isfinite(L) && L > 0.0f ? L : 0.0f;
}

// Answers the point and unit tangent at a distance. Without a path the point is the origin, which
// is no place to send the hero; SetLedgeFollowTarget tests the handle for that reason.
void LedgePathPos(GameObjHandle path, float distance, BXVector3& pos, BXVector3& tangent) {
    BUVector3 p(0.0f, 0.0f, 0.0f), t(0.0f, 0.0f, 1.0f);
    if (gpAPIBSpline != nullptr && path != kInvalidGameObjHandle) {
        BSplineCursor cursor;
        gpAPIBSpline->GetPosAtDistance(path, nullptr, distance, &p, &t, &cursor);
    }
    pos = p;
    tangent = LedgeUnit(t, BXVector3(0.0f, 0.0f, 1.0f));
}

// The parameter (0-1) a ledge node answers, clamped; 0 when it does not answer.
float LedgeNodePosition(GameObjHandle node) {
    float r = 0.0f;
    if (gpAPILogic == nullptr || gpAPILogic->SendMessage(node, nullptr, kMsg_GetLedgePosition, &r) == 0) return 0.0f;
    if (!std::isfinite(r)) return 0.0f;
    return std::clamp(r, 0.0f, 1.0f);
}

// A name for the log: the node's, else (a moving node has none) its level object's.
void LedgeNodeName(GameObjHandle node, char* out, size_t size) {
    uint32_t crc = gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObjCRC(node, nullptr) : 0xFFFFFFFFu;
    if (crc == 0xFFFFFFFFu && gpAPILogic != nullptr && gpAPIGameObj != nullptr) {
        // Starts invalid so that a node that does not answer keeps the CRC 0xFFFFFFFF instead of
        // looking up a stray handle.
        uint32_t source = kInvalidGameObjHandle;
        gpAPILogic->SendMessage(node, nullptr, kMsg_GetLedgeRunSource, &source);
        if (source != kInvalidGameObjHandle) crc = gpAPIGameObj->GetGameObjCRC(source, nullptr);
    }
    // The name is passed as an argument, not as the format, and a longer one is cut to the buffer.
    std::snprintf(out, size, "%s", LogNames::Of(crc).sz);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Reading the ledge

void BaseHeroVK::LedgePosAt(float distance, BXVector3& pos, BXVector3& tangent) const {
    // The distance is used as given; callers that step along the path clamp it with
    // GetClampedLedgePos first.
    LedgePathPos(mhLedgePath, distance, pos, tangent);
}

// The closed flag goes along with the length because a loop has no ends to stop at. The callers
// here pass a margin of 0.01.
float BaseHeroVK::GetClampedLedgePos(GameObjHandle path, float distance, float margin) {
    const float L = LedgeLength(path);
    const bool closed = gpAPIBSpline != nullptr && path != kInvalidGameObjHandle && gpAPIBSpline->GetCircular(path, nullptr);
    return ledgerun::ClampLedgePos(distance, L, margin, closed);
}

// A node without a readable block yields the default flags. CheckLedgeMoveTypeChange calls this on
// each ledge update, so the notice is held to one per hero by mbLedgeBlockLogged.
ledgerun::LedgeFlags BaseHeroVK::ReadLedgeFlags(GameObjHandle node) {
    ledgerun::LedgeFlags flags;
    const void* block = gpAPILogic != nullptr && node != kInvalidGameObjHandle ? gpAPILogic->GetLogicInitArgs(node, nullptr) : nullptr;
    ParamDescBlocks::LedgeRunSplineArgs args;
    if (!ParamDescBlocks::LedgeRunSplineArgs::Read(block, args)) {
        if (!mbLedgeBlockLogged) {
            mbLedgeBlockLogged = true;
            VK_LOG("hero", "F%u %s ledge node 0x%08X has no parameter block: no leaving, no drop-off", camlog::Frame(),
                   LogName(), node);
        }
        return flags;
    }
    // Lets the choosers tell a ledge whose data forbids leaving from one that has no data at all.
    flags.bHasBlock = true;
    flags.bLeaveAtStart = args.bLeaveAtStart != 0;
    flags.bLeaveAtEnd = args.bLeaveAtEnd != 0;
    flags.bDropOff = args.bDropOff != 0;
    return flags;
}

// Stores the ledge before asking for the state, since EnterLedgeRun reads the path. The distance
// is provisional: with the spline API present, EnterLedgeRun replaces it by the hero's own nearest
// point on the path.
void BaseHeroVK::TakeLedge(GameObjHandle node, GameObjHandle path, float distance) {
    mhLedgeObject = node;
    mhLedgePath = path;
    mfLedgeDistance = distance;
    RequestState(kHeroState_LedgeRun);
}

// ---------------------------------------------------------------------------------------------
// Onto a ledge

bool BaseHeroVK::CheckLedgeRunning(float dt) {
    // 1.
    GameObjHandle node = mhZipNode;
    // The test starts from the node the hero has zipped to; without one there is no ledge to step
    // onto from here.
    if (node == kInvalidGameObjHandle || gpAPILogic == nullptr || gpAPIGameObj == nullptr) return false;
    // 2.
    if (gpAPIGameObj->GetGameObjCRC(node, nullptr) != 0xFFFFFFFFu) {
        // Starting from the node itself keeps it in place if kMsg_GetLedgeNode is not answered.
        GameObjHandle moving = node;
        gpAPILogic->SendMessage(node, nullptr, kMsg_GetLedgeNode, &moving);
        node = moving;
    }
    // 3.
    AnchorParams params;
    if (!ReadNodeParams(node, params)) return false;
    const float x = gpAPIInput != nullptr ? gpAPIInput->GetInput(kInputMoveX, muiInputChannel) : 0.0f;
    const float y = gpAPIInput != nullptr ? gpAPIInput->GetInput(kInputMoveY, muiInputChannel) : 0.0f;
    if (LedgeIsPath(params.hPath)) {
        // The ledge is stored before the stick is tested, so with the stick at rest the handles
        // are set although the answer is false and no state is requested.
        mhLedgeObject = node;
        mhLedgePath = params.hPath;
        // The dead zone is per axis, not on the stick's length: (0.08, 0.08) is about 0.11 long
        // and is still refused. Written as a negation, the test also refuses NaN.
        if (!(std::fabs(x) > 0.1f || std::fabs(y) > 0.1f)) return false;
        TakeLedge(node, params.hPath, LedgeNodePosition(node));
        return true;
    }
    // 4. A node without a path: a ledge met from it as from running. (The ledge taken there
    // ends the caller's tests as a success does.)
    if (x != 0.0f || y != 0.0f) return CheckRunToLedgeRunning(dt);
    return false;
}

// Walks the registered nodes and takes the first one that ledgerun::ChooseLedgeEntry accepts, in
// register order and not by distance. It expects a running hero, whose facing decides whether an
// end of the path may be entered.
bool BaseHeroVK::CheckRunToLedgeRunning(float dt) {
    // 1.
    if (mfLedgeReentry > 0.0f) {
        // The delay set by a drop-off runs down here, so it passes only while this test is being
        // called. The call that brings it to zero still answers false.
        mfLedgeReentry -= dt;
        return false;
    }
    if (gpAPIGameObj == nullptr || gpAPIBSpline == nullptr) return false;
    // 2.
    BXVector3 F;
    const BXVector3 H = LedgeObjPos(kGameObjHandle_Self, &F);
    const MinimalNode* nodes = WebZipNode::GetRegisterWebZipNode();
    // The registered count is capped at the size the register is declared with, so the loop stays
    // inside the array.
    const uint32_t count = std::min(WebZipNode::GetRegisterWebZipNodeCount(), WebZipNode::kMaxNodes);
    for (uint32_t i = 0; i < count; ++i) {
        const GameObjHandle node = nodes[i].hNode;
        // A node with a CRC is skipped: this way onto a ledge is for the nameless moving nodes of
        // the ledge group.
        if (nodes[i].uiGroupId != kLedgeNodeGroup || gpAPIGameObj->GetGameObjCRC(node, nullptr) != 0xFFFFFFFFu) continue;
        // Squared distances spare a root: 0.16 is a reach of 0.4.
        if ((LedgeObjPos(node) - H).SquaredLength() > 0.16f) continue;
        AnchorParams params;
        if (!ReadNodeParams(node, params) || !LedgeIsPath(params.hPath)) continue;
        const GameObjHandle path = params.hPath;
        const float L = LedgeLength(path);
        const float r = LedgeNodePosition(node);
        const ledgerun::LedgeFlags flags = ReadLedgeFlags(node);
        const uint32_t last = gpAPIBSpline->GetNodeCount(path, nullptr) - 1;
        BUVector3 first(0.0f, 0.0f, 0.0f), end(0.0f, 0.0f, 0.0f);
        gpAPIBSpline->GetNodePosition(path, nullptr, 0, first, nullptr, nullptr);
        gpAPIBSpline->GetNodePosition(path, nullptr, last, end, nullptr, nullptr);
        // 2.25 is 1.5 squared. On a short path both ends can be near at once, so both results are
        // handed on.
        const bool nearStart = (BXVector3(first) - H).SquaredLength() < 2.25f;
        const bool nearEnd = (BXVector3(end) - H).SquaredLength() < 2.25f;
        BXVector3 p, t0, t1;
        // The end tangents are sampled 0.01 inside the path rather than on its very ends.
        LedgePathPos(path, 0.01f, p, t0);
        LedgePathPos(path, L - 0.01f, p, t1);
        float distance = 0.0f;
        // Both dot products are positive when the hero faces into the ledge. At the start that is
        // the path's own direction; at the end the tangent is reversed, so a hero facing back
        // along the path gives 1 there, not -1.
        if (ledgerun::ChooseLedgeEntry(r, L, nearStart, nearEnd, t0 * F, (t1 * -1.0f) * F, flags, &distance)) {
            TakeLedge(node, path, distance);
            return true;
        }
    }
    return false;
}

// At a junction, moves the hero to the crossing ledge that fits the stick best. With the stick 60
// degrees off the current path the fit is 0.5; a crossing at right angles, 30 degrees off, has
// 0.87 and wins. At 30 degrees off the current path the figures are reversed and the hero stays.
void BaseHeroVK::CheckLedgeNodeSwap(const BXVector3& dir) {
    if (gpAPIGameObj == nullptr || gpAPIBSpline == nullptr || mhLedgePath == kInvalidGameObjHandle) return;
    // 1.
    BXVector3 P, T;
    LedgePosAt(mfLedgeDistance, P, T);
    // The sign is dropped because a ledge can be run both ways. The current ledge sets the mark to
    // beat, and the strict comparison below keeps it on a tie, so the hero does not flip between
    // equal paths.
    float best = std::fabs(T * dir);
    // 2.
    GetObjParams query;
    query.muiFlags = kGetObj_InsideRadius | kGetObj_Identifier | 0x1u;
    query.muiIdentifier = kLedgeNodeGroup;
    query.mvPoint = P;
    query.mfRadius = 0.4f;
    for (GameObjHandle h = gpAPIGameObj->GetGameObj(kGameObjHandle_First, &query); h != kInvalidGameObjHandle;
         h = gpAPIGameObj->GetGameObj(kGameObjHandle_Next, &query)) {
        AnchorParams params;
        // The comparison follows mhLedgePath, which changes as the loop finds better ledges, while
        // the search point P stays the one on the starting ledge.
        if (!ReadNodeParams(h, params) || !LedgeIsPath(params.hPath) || params.hPath == mhLedgePath) continue;
        BUVector3 nearest(0.0f, 0.0f, 0.0f), tangent(0.0f, 0.0f, 0.0f);
        float t = gpAPIBSpline->GetNearestPoint(params.hPath, nullptr, 0, P, &nearest, &tangent);
        if (!std::isfinite(t)) continue;
        t = std::clamp(t, 0.0f, 1.0f);
        // A tangent of no length becomes a zero vector and a match of 0, which cannot beat best.
        const float match = std::fabs(LedgeUnit(tangent, BXVector3(0.0f, 0.0f, 0.0f)) * dir);
        if (!(match > best)) continue;
        // The ledge is exchanged in place without a state request, so the hero goes on in the
        // state it is in.
        mhLedgeObject = h;
        mhLedgePath = params.hPath;
        // The nearest point comes as a 0-1 parameter and is scaled to a distance: 0.25 on a path
        // of length 8 is 2.
        mfLedgeDistance = t * LedgeLength(params.hPath);
        best = match;
    }
}

// ---------------------------------------------------------------------------------------------
// Along the ledge

bool BaseHeroVK::UpdateLedgeMove(float dt) {
    const BXVector3 up(0.0f, 1.0f, 0.0f);
    // 1.
    float m = 0.0f;
    BXVector3 d = GetInputDirectionRelativeToCam(&m);
    if (!std::isfinite(m)) m = 0.0f;
    // The swap comes before the tangent is read, so the direction and the step below already
    // belong to the new ledge.
    if (m >= 0.1f) CheckLedgeNodeSwap(d);
    // 2.
    BXVector3 F;
    LedgeObjPos(kGameObjHandle_Self, &F);
    BXVector3 P0, T0;
    LedgePosAt(mfLedgeDistance, P0, T0);
    // 3.
    const BXVector3 reference = m > 0.1f ? d : F;
    // The old direction is kept for the return value: a true answer tells the state updates to
    // play a turn.
    const bool old = mbLedgeDirection;
    // True means growing distance. A pushed stick decides; at rest the hero's facing does, so
    // letting go does not turn the hero around.
    mbLedgeDirection = reference * T0 > 0.0f;
    // 4.-5.
    const float speed = ledgerun::LedgeSpeed(m, GroundSpeedParam(kParam_MinGroundSpeed, 0.0f),
                                             GroundSpeedParam(kParam_MaxGroundSpeed, 0.0f)) * dt;
    // The stick must lie within 60 degrees of the path's line, since cos 60 is 0.5. A push more
    // sideways than that can still change the direction but does not move the hero. speed already
    // contains dt and is a length.
    if (std::fabs(d * T0) > 0.5f && m > 0.1f) mfLedgeDistance += mbLedgeDirection ? speed : -speed;
    // 6.
    mfLedgeDistance = GetClampedLedgePos(mhLedgePath, mfLedgeDistance, 0.01f);
    // 7.
    BXVector3 P, T;
    LedgePosAt(mfLedgeDistance, P, T);
    // Both tangents are taken in the path's own direction, before the reversal below, so the angle
    // is the bend covered by this step and not a turn of the hero.
    mfLedgeTurnAngle = MathUtil::Get2DVectorAngle(T0, T, up);
    mfPendingLedgeYaw = mfLedgeTurnAngle;
    // 8.
    if (!mbLedgeDirection) T = T * -1.0f;
    BXMatrix3 look;
    // This sets the wanted look; the body turns toward it when the state's update calls
    // UpdateLook.
    look.FromUpAndWantedAt(up, T);
    mLookHelper.SetLookOri(look);
    // 9. Physics moves the hero onto P.
    if (maPhysicModules[3] != 0) PhysicUtil::SetFollowPositionParams(maPhysicModules[3], P, nullptr);
    // 10.
    return old != mbLedgeDirection;
}

// Gathers the inputs for ledgerun::ChooseLedgeMove and carries out its choice. True means a new
// state was requested, and UpdateLedgeRun then skips its blending for the frame.
bool BaseHeroVK::CheckLedgeMoveTypeChange(float dt) {
    // 1.
    BXVector3 P, T;
    LedgePosAt(mfLedgeDistance, P, T);
    float m = 0.0f;
    const BXVector3 up(0.0f, 1.0f, 0.0f);
    const BXVector3 d = GetInputDirectionRelativeToCam(&m, &up);
    if (!std::isfinite(m)) m = 0.0f;
    const float a = std::fabs(d * T);
    const ledgerun::LedgeFlags flags = ReadLedgeFlags(mhLedgeObject);
    const float x = gpAPIInput != nullptr ? gpAPIInput->GetInput(kInputMoveX, muiInputChannel) : 0.0f;
    const float y = gpAPIInput != nullptr ? gpAPIInput->GetInput(kInputMoveY, muiInputChannel) : 0.0f;
    const bool pushed = std::fabs(x) > 0.1f || std::fabs(y) > 0.1f;
    // 2.-4.
    const ledgerun::LedgeMoveChoice choice =
        ledgerun::ChooseLedgeMove(mfLedgeDistance, LedgeLength(mhLedgePath), a, m, pushed, flags, mfLedgeDropTimer, dt);
    // The chooser takes the drop timer and hands it back, so the time counted toward a drop lives
    // in this member between frames.
    mfLedgeDropTimer = choice.fDropTimer;
    // Without this delay CheckRunToLedgeRunning could take the ledge just left again, as the hero
    // is still close to its node.
    if (choice.bDropped) mfLedgeReentry = kLedgeReentryDelay;
    // 5.
    if (choice.uiNext == GetNextState(0)) return false;
    RequestState(choice.uiNext);
    return true;
}

// Keeps the walk and run cycles matched to the ledge speed and in step with each other.
void BaseHeroVK::UpdateAnimLedgeRunning(float dt) {
    // 1.
    const uint32_t turn = GetAnim(kLedgeSlotRunTurn);
    // UpdateLedgeRun gets here with mbLedgeFlag clear, so a turn still on the body node no longer
    // holds the ledge back and gives way to the run animation.
    if (turn != kNoAnim && maAnimTrees[0].GetPlaying(kNode_Body) == turn) {
        maAnimTrees[0].Play(kNode_Body, GetAnim(kLedgeSlotRun), 2, 1, 0.1f, 0.0f, 1.0f, 1.0f, 3);
    }
    // 2.-3.
    float m = 0.0f;
    GetInputDirectionRelativeToCam(&m);
    if (!std::isfinite(m)) m = 0.0f;
    // This is a speed, not multiplied by dt as in UpdateLedgeMove, because it is compared with the
    // reference speed of the run cycle.
    const float v = ledgerun::LedgeSpeed(m, GroundSpeedParam(kParam_MinGroundSpeed, 0.0f),
                                         GroundSpeedParam(kParam_MaxGroundSpeed, 0.0f));
    const float runReference = GroundSpeedParam(kParam_RunCycleSpeed, 0.0f);
    mfLedgeBlend = MathUtil::DoLinearInterpolation(kLedgeBlendRate, mfLedgeBlend, ledgerun::LedgeBlendTarget(v, runReference), dt);
    AnimTreeHelper& tree = maSecondaryAnimTrees[0];
    tree.BlenderSetFade(kLedgeBlender, mfLedgeBlend, 0.0f, 0);
    // 4.
    const float dW = tree.GetDuration(kLedgeWalkNode), dR = tree.GetDuration(kLedgeRunNode);
    // Both durations are divisors below, so both must be finite and positive; otherwise zeros are
    // passed on and the phase lock is skipped.
    const bool timed = std::isfinite(dW) && std::isfinite(dR) && dW > 0.0f && dR > 0.0f;
    const ledgerun::LedgeAnimSpeeds speeds =
        ledgerun::LedgeRunAnimSpeeds(v, runReference, timed ? dW : 0.0f, timed ? dR : 0.0f, mfLedgeBlend);
    tree.SetSpeed(kLedgeWalkNode, speeds.fWalk);
    tree.SetSpeed(kLedgeRunNode, speeds.fRun);
    // 5. Phase lock.
    if (!timed || gpAPIAnimation == nullptr) return;
    const float walkPhase = tree.GetTime(kLedgeWalkNode) / dW, runPhase = tree.GetTime(kLedgeRunNode) / dR;
    // The walk leads and the run follows. With a walk at 0.6 of 1.2 the phase is 0.5; a run at 0.2
    // of 0.8 has 0.25, so it is set to 0.5 * 0.8 = 0.4. Differences up to 0.01 are left alone.
    if (std::fabs(walkPhase - runPhase) > 0.01f) {
        AnimCueGetParams query = tree.GetCueQuery();
        query.uiId = kLedgeRunNode;
        gpAPIAnimation->AnimCueSetTime(tree.GetObject(), nullptr, query, walkPhase * dR);
    }
}

// ---------------------------------------------------------------------------------------------
// IK targets on the ledge

void BaseHeroVK::GetLedgeRunLegPosAndNormal(uint32_t leg, BXVector3& pos, BXVector3& normal) {
    const BXVector3 up(0.0f, 1.0f, 0.0f);
    // 1.
    BXVector3 P0, T;
    // The foot is measured in a level frame at the hero's point and laid down again on the curved
    // path. At distance 2, a foot 0.3 ahead and 0.1 to the side goes to the path point at 2.3,
    // plus 0.1 along the right axis there.
    LedgePosAt(mfLedgeDistance, P0, T);
    const BXVector3 f = LedgeUnit(BXVector3(T.x, 0.0f, T.z), BXVector3(0.0f, 0.0f, 1.0f));
    // The level vector at right angles to f: for f = +Z it is +X.
    const BXVector3 r(f.z, 0.0f, -f.x);
    // 2.
    const BXVector3 B = IKBonePos(smuiIKLegBones[(leg != 0 ? 1 : 0) * 3], P0);
    const BXVector3 rel = B - P0;
    const float along = rel * f, height = rel * up, side = rel * r;
    // 3.
    BXVector3 P1, T1;
    // Clamping keeps a foot that reaches past an open end on the path.
    LedgePosAt(GetClampedLedgePos(mhLedgePath, mfLedgeDistance + along, 0.01f), P1, T1);
    // Where the path runs straight up the cross product has no length, and the level right of the
    // hero's own point stands in.
    const BXVector3 right = LedgeUnit(up.Cross(T1), r);
    const BXVector3 upAxis = T1.Cross(right);
    // 4.
    pos = P1 + right * side + up * height;
    normal = upAxis;
}

void BaseHeroVK::UpdateLedgeRunPelvisPosAndOri() {
    // Shifts and turns the pelvis toward the chord between two path points 0.5 on either side of
    // the hero, so the body cuts a bend instead of following it exactly.
    const BXVector3 up(0.0f, 1.0f, 0.0f);
    // 1.
    const float D = mfLedgeDistance;
    const float sign = mbLedgeDirection ? 1.0f : -1.0f;
    // Ahead is meant in the running direction: at distance 2 with the direction false, ahead is
    // 1.5 and behind 2.5. Near an open end the clamp shortens that side.
    const float ahead = GetClampedLedgePos(mhLedgePath, D + 0.5f * sign, 0.01f);
    const float behind = GetClampedLedgePos(mhLedgePath, D - 0.5f * sign, 0.01f);
    // 2.
    BXVector3 P, T, A, B, unused;
    LedgePosAt(D, P, T);
    if (!mbLedgeDirection) T = T * -1.0f;
    LedgePosAt(ahead, A, unused);
    LedgePosAt(behind, B, unused);
    // 3.
    const BXVector3 offset = MathUtil::GetDistanceVectorBetweenSegmentAndPoint(A, B, P, nullptr) * -1.0f;
    const uint32_t bone = GetBone(kLedgePelvisEntry);
    if (bone == kNoBone || gpAPI3dObj == nullptr) return;
    // 4.
    const float angle = MathUtil::Get2DVectorAngle(T, A - B, up);
    BUVector3 s(1.0f, 0.0f, 0.0f), u(0.0f, 1.0f, 0.0f), a(0.0f, 0.0f, 1.0f), p(0.0f, 0.0f, 0.0f);
    gpAPI3dObj->BoneGetWorldPos(kGameObjHandle_Self, nullptr, bone, &s, &u, &a, &p);
    // Below a thousandth of a radian the orientation is left as animated, and just the shift is
    // applied.
    if (std::fabs(angle) > 0.001f) {
        BXVector3 nu = u, na = a;
        nu.RotateY(-angle);
        na.RotateY(-angle);
        u = nu;
        a = na;
        gpAPI3dObj->BoneSetWorldPos(kGameObjHandle_Self, nullptr, bone, &u, &a, nullptr);
    }
    // 5.
    const BUVector3 moved = BXVector3(p) + offset;
    // p was read before the turn, and the turn is written without a position, so the shift still
    // starts from the right point.
    gpAPI3dObj->BoneSetWorldPos(kGameObjHandle_Self, nullptr, bone, nullptr, nullptr, &moved);
}

// ---------------------------------------------------------------------------------------------
// The hook probe

uint32_t BaseHeroVK::CheckHookRayCollision(PSRayIntersectionOut& out, uint32_t maskA, uint32_t maskB,
                                           const BXVector3& start, const BXVector3& d1, const BXVector3* d2,
                                           const BXVector3* d3) {
    // A chained ray probe: along d1, then d2 from its end, then d3 from there, then d3 again
    // from 1.5 below the end of d1. The first segment that hits is answered.
    auto ray = [this, &out, maskA, maskB](const BXVector3& from, const BXVector3& d) {
        if (gpAPIPhysic == nullptr) return false;
        PSRayIntersectionIn in;
        in.vOrigin = from;
        in.vDelta = d;
        in.fRadius = 0.0f;
        // The masks cross over here: the second parameter is for objects, the first for the
        // environment.
        in.uiObjMask = maskB;
        in.uiEnvMask = maskA;
        in.uiFlags = 2;
        in.hIgnored = mhSelf;
        in.hRequester = mhSelf;
        // The record is cleared for each segment, so a miss leaves nothing of an earlier ray in
        // it.
        out = PSRayIntersectionOut();
        return gpAPIPhysic->RayIntersect(in, out) != 0;
    };
    // The answer numbers the direction that hit, 1 to 3, and 0 is a miss. Both rays along d3
    // answer 3, so the caller has to read the record to tell them apart.
    if (ray(start, d1)) return 1;
    // A null direction ends the chain, so a d3 given without a d2 is not tried.
    if (d2 == nullptr) return 0;
    const BXVector3 p1 = start + d1;
    if (ray(p1, *d2)) return 2;
    if (d3 == nullptr) return 0;
    if (ray(p1 + *d2, *d3)) return 3;
    // With a start at height 2 and a level d1, this last ray starts at height 0.5.
    if (ray(p1 - BXVector3(0.0f, 1.5f, 0.0f), *d3)) return 3;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// LedgeRun (77) and LedgeIdle (76)

void BaseHeroVK::EnterLedgeRun(uint32_t) {
    // 1. (The move-by-animation velocity: the ledge point drives the hero.)
    if (maPhysicModules[0] != 0) {
        const BXVector3 zero;
        PhysicUtil::SetMoveByAnimResidualVelocity(maPhysicModules[0], &zero, &zero);
    }
    // 2.
    const uint32_t turn = GetAnim(kLedgeSlotRunTurn);
    const float duration = turn != kNoAnim && gpAPIAnimation != nullptr ? gpAPIAnimation->AnimationGetDuration(turn) : 0.0f;
    // The look may make a half turn in exactly the time of the turn animation: a duration of 0.5
    // gives about 6.28 radians per second.
    const float lookSpeed = std::isfinite(duration) && duration > 0.0f ? kLedgePi / duration : kLedgeInstantLook;
    mLookHelper.SetLookMaxSpeed(lookSpeed, lookSpeed);
    mLookHelper.SetLookZone(0.5f * kLedgePi, kLedgePi);
    // 3.
    PlayMainAnim(kLedgeSlotRun, 1, 1, 0.2f);
    // 4.
    BXVector3 F;
    const BXVector3 H = LedgeObjPos(kGameObjHandle_Self, &F);
    if (gpAPIBSpline != nullptr && mhLedgePath != kInvalidGameObjHandle) {
        BUVector3 nearest(0.0f, 0.0f, 0.0f), tangent(0.0f, 0.0f, 1.0f);
        // The hero's real position decides where the ledge is joined, which replaces the distance
        // TakeLedge was given.
        float t = gpAPIBSpline->GetNearestPoint(mhLedgePath, nullptr, 0, H, &nearest, &tangent);
        t = std::isfinite(t) ? std::clamp(t, 0.0f, 1.0f) : 0.0f;
        mfLedgeDistance = t * LedgeLength(mhLedgePath);
        // The first direction comes from the facing, so a hero running onto the ledge carries on
        // the way it was going.
        mbLedgeDirection = F * BXVector3(tangent) > 0.0f;
    }
    // The physics follows the ledge point from this frame on: a change of state before the first
    // move along the ledge (a jump on the first frame) must find it here, not where an earlier
    // ledge (or none) left it.
    SetLedgeFollowTarget(H);
    // A run that was cut short during its turn can leave the flag set, and UpdateLedgeRun would
    // then stop early on the new ledge.
    mbLedgeFlag = false;
    mfLedgeDropTimer = 0.0f;
    mfLedgeBlend = 0.0f;
    // 5. The surface under the feet, for the footsteps.
    if (gpAPIGameObj != nullptr && gpAPILogic != nullptr) {
        GetObjParams query;
        query.muiFlags = kGetObj_InsideRadius | kGetObj_Identifier | 0x1u;
        query.muiIdentifier = kLedgeNodeGroup;
        query.mvPoint = H;
        query.mfRadius = 0.4f;
        const GameObjHandle surface = gpAPIGameObj->GetGameObj(kGameObjHandle_First, &query);
        if (surface != kInvalidGameObjHandle) {
            // Stays 0 if the node does not answer, so the surface index is defined either way.
            uint32_t word = 0;
            gpAPILogic->SendMessage(surface, nullptr, kMsg_SwingAnchorTaken, &word);
            SetLedgeSurfaceIndex(word);
        }
    }
    SetLedgeSpline(mhLedgePath);
    // 6.
    mfLedgeTimer = 0.0f;
    char name[64];
    LedgeNodeName(mhLedgeObject, name, sizeof name);
    VK_LOG("hero", "F%u %s ledge %s dist %.2f", camlog::Frame(), LogName(), name, double(mfLedgeDistance));
}

void BaseHeroVK::UpdateLedgeRun(float dt) {
    // 1.
    UpdateGroundDetection();
    mbOnLedge = true;
    // 2.
    if (CheckWebGrabAndCombo(dt) || CheckJump() || CheckWebSwing(dt, false)) return;
    // 3.
    const bool turned = UpdateLedgeMove(dt);
    // 4. A turn animation the data does not give blocks nothing.
    if (turned && !mbLedgeFlag) {
        PlayMainAnim(kLedgeSlotRunTurn, 0x18, 2, 0.1f);
        mbLedgeFlag = GetAnim(kLedgeSlotRunTurn) != kNoAnim;
        if (mbLedgeFlag) return;
    }
    // While the turn plays, the hero has already been moved along the path above; the look, the
    // state choice and the blend wait.
    if (mbLedgeFlag) return;
    // 5. (The web shot's initial orientation joins with the web-shot module.)
    mLookHelper.UpdateLook(dt, kGameObjHandle_Self, false, false);
    if (CheckLedgeMoveTypeChange(dt)) return;
    UpdateAnimLedgeRunning(dt);
    SetAudioVariable(0, 0.0f);
    UpdateFootSound(dt);
}

void BaseHeroVK::ExitLedgeRun(uint32_t next) {
    // The velocity is taken on the way out of the run for the state that follows; the clearing of
    // the ledge is shared with the idle state.
    mvRememberedVelocity = GetSafeLinearVelocity();
    ExitLedgeIdle(next);
}

// Places the hero on the path again by its own position. mbLedgeDirection is left as it was, so a
// stop after running keeps its direction.
void BaseHeroVK::EnterLedgeIdle(uint32_t) {
    PlayMainAnim(kLedgeSlotIdle, 1, 2, 0.15f);
    if (gpAPIBSpline != nullptr && mhLedgePath != kInvalidGameObjHandle) {
        const BXVector3 H = LedgeObjPos(kGameObjHandle_Self);
        float t = gpAPIBSpline->GetNearestPoint(mhLedgePath, nullptr, 0, H, nullptr, nullptr);
        t = std::isfinite(t) ? std::clamp(t, 0.0f, 1.0f) : 0.0f;
        mfLedgeDistance = t * LedgeLength(mhLedgePath);
    }
    SetLedgeFollowTarget(LedgeObjPos(kGameObjHandle_Self));
}

void BaseHeroVK::SetLedgeFollowTarget(const BXVector3& fallback) {
    // P starts as the fallback, so a missing path, like a point that is not finite, leaves the
    // hero's given position as the follow target.
    BXVector3 P = fallback, T;
    if (mhLedgePath != kInvalidGameObjHandle) LedgePosAt(mfLedgeDistance, P, T);
    if (!std::isfinite(P.x) || !std::isfinite(P.y) || !std::isfinite(P.z)) P = fallback;
    if (maPhysicModules[3] != 0) PhysicUtil::SetFollowPositionParams(maPhysicModules[3], P, nullptr);
}

void BaseHeroVK::UpdateLedgeIdle(float dt) {
    // 1.
    UpdateGroundDetection();
    mbOnLedge = true;
    if (CheckWebGrabAndCombo(dt) || CheckJump() || CheckWebSwing(dt, false)) return;
    // 2.
    const uint32_t turn = GetAnim(kLedgeSlotIdleTurn);
    // Asked twice: once to hold the whole update during a turn, and again after the move, which
    // may just have started one. An empty slot counts as not turning.
    auto turning = [this, turn]() { return turn != kNoAnim && maAnimTrees[0].GetPlaying(kNode_Body) == turn; };
    if (turning()) return;
    // 3.
    if (UpdateLedgeMove(dt)) PlayMainAnim(kLedgeSlotIdleTurn, 0x18, 1, 0.2f);
    // 4.
    if (!turning()) mLookHelper.UpdateLook(dt, kGameObjHandle_Self, false, false);
    // 5.
    CheckLedgeMoveTypeChange(dt);
    mfLedgeTimer = 0.0f;
}

void BaseHeroVK::ExitLedgeIdle(uint32_t next) {
    // Between LedgeIdle and LedgeRun the ledge has to survive the exit, because the next state's
    // entry projects the hero onto the same path. Other states get the handles cleared.
    if ((GetPlayerStateFlags(next) & kPlayerStateFlag_OnLedge) != 0) return;
    mhLedgeObject = kInvalidGameObjHandle;
    mhLedgePath = kInvalidGameObjHandle;
    SetLedgeSpline(kInvalidGameObjHandle);
}
