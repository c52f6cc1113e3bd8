// Zip splines.
#include "GameAssets/GameLogic/BaseGameplay/WebNode/WebZipSpline.h"

#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPIBSpline.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameObj/GOSplineTypes.h"
#include "Engine/GameObj/GameObjectTypes.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "GameAssets/GameLogic/Common/GameplayObjects/AnchorParams.h"
#include "GameAssets/GameLogic/Main/Util/DataUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

// The hero's anchor-search record: its 13th float (byte 48) is the search radius.
constexpr uint32_t kZsSearchRadiusFloat = 12;
// Bounds the node array SetNearest keeps on the stack; nodes past the first 256 take no part in
// the search.
constexpr uint32_t kZsMaxNodes = 256;

// Gives 0 for a missing record or a radius that is not finite, so SetNearest's range test then
// uses the spline's sphere alone. The float is copied out byte by byte because the record's type
// is not float.
float ZsSearchRadius(const SetNearestToPosData& p) {
    if (p.pParams == nullptr) return 0.0f;
    float radius = 0.0f;
    std::memcpy(&radius, reinterpret_cast<const uint8_t*>(p.pParams) + kZsSearchRadiusFloat * sizeof(float),
                sizeof radius);
    return std::isfinite(radius) ? radius : 0.0f;
}

}  // namespace

// Only the CRC is read here; the spline itself is looked up in Init. A missing parameter falls
// back to kNoCRC, which means the handle can only come from kMsg_SetSpline or SetSpline.
WebZipSpline::WebZipSpline(void* paramData) : WebZipNode(paramData) {
    const ParamFields fields(paramData, "WebZipSpline");
    muiSplineCRC = fields.U32(kOffSpline, ParamDescBlocks::WebZipNodeArgs::kNoCRC);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetGroupId(kGameObjHandle_Self, nullptr, kGroupId);
}

WebZipSpline::~WebZipSpline() = default;

// Clears the handle before the lookup, so a failed search leaves it invalid instead of pointing at
// the spline found earlier. InitSpline and SetNearest both do nothing while it is invalid.
void WebZipSpline::FindSpline() {
    mhSpline = kInvalidGameObjHandle;
    if (gpAPIGameObj == nullptr || muiSplineCRC == ParamDescBlocks::WebZipNodeArgs::kNoCRC) return;
    mhSpline = gpAPIGameObj->FindGameObjFromCRC(kGOType_Spline, muiSplineCRC);
    if (mhSpline == kInvalidGameObjHandle) {
        VK_LOG("web", "F%u %s no spline %s", fxlogic::Frame(), fxlogic::NameOf(kGameObjHandle_Self).sz,
               LogNames::Of(muiSplineCRC).sz);
    }
}

// The order matters: InitSpline reads the sphere of the handle that FindSpline has just stored.
void WebZipSpline::Init() {
    WebZipNode::Init();
    FindSpline();
    InitSpline();
}

// Without a spline the previous sphere and position stay as they are.
void WebZipSpline::InitSpline() {
    if (mhSpline == kInvalidGameObjHandle || gpAPIBSpline == nullptr) return;
    BUVector3 centre(0.0f, 0.0f, 0.0f);
    float radius = 0.0f;
    gpAPIBSpline->GetBSphere(mhSpline, nullptr, &centre, &radius);
    mvSphereCenter = centre;
    // A NaN or infinite radius would make the range comparison in SetNearest false for every view,
    // so no request would be turned away as too far.
    mfSphereRadius = std::isfinite(radius) ? radius : 0.0f;
    const BUVector3 pos = mvSphereCenter;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &pos);
}

// The base fills the record first, so the mode set here stands whatever the base wrote.
void WebZipSpline::HandleGetNodeParamData(AnchorParams* out) const {
    if (out == nullptr) return;
    WebZipNode::HandleGetNodeParamData(out);
    out->uiSecondMode = 1;
}

// Sorts the ends by depth and tests for overlap with the range, limits included: with 1 to 40,
// depths 0.5 to 1 pass and 41 to 50 fail.
bool WebZipSpline::CutSegmentMinMax(const BXVector3& a, const BXVector3& b, float zMin, float zMax) {
    const BXVector3& lo = a.z <= b.z ? a : b;
    const BXVector3& hi = a.z <= b.z ? b : a;
    // The ends' projections onto the two planes would only change local copies: the test is all.
    return !(hi.z < zMin) && !(lo.z > zMax);
}

// Minimises x*x + y*y along the segment, ignoring depth. For a = (-1, 2, 10) and b = (3, 2, 10),
// dx is 4 and len2 is 16, so t = 4 / 16 = 0.25 and the point is (0, 2, 10). The depth range
// accepts or rejects the segment as a whole; it does not clip the point.
bool WebZipSpline::GetBestPoint(const BXVector3& a, const BXVector3& b, float zMin, float zMax, BXVector3& point,
                                float& t) {
    if (!CutSegmentMinMax(a, b, zMin, zMax)) return false;
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float len2 = dx * dx + dy * dy;
    // Ends that coincide in x and y, as with doubled nodes or a segment running straight along the
    // view, would divide by zero; t = 1 takes end b instead.
    t = len2 > 1.0e-6f ? -(dx * a.x + dy * a.y) / len2 : 1.0f;
    if (t < 0.0f) {
        point = a;
        t = 0.0f;
    } else if (t >= 1.0f) {
        point = b;
        t = 1.0f;
    } else {
        point = a + (b - a) * t;
    }
    return true;
}

// Divides by depth so that the screen edges lie at -1 and 1. With tangents 1 and 0.5, the point
// (2, 2.5, 10) gives sx = 0.2 and sy = 0.5 - 0.5 = 0, a score of 0.04; lower is better.
float WebZipSpline::ScorePoint(const BXVector3& point, float fTanHalfFovX, float fTanHalfFovY) {
    // Written as a negated comparison so that a NaN depth is refused too.
    if (!(std::fabs(point.z) >= kViewPlaneEpsilon)) return kNoScore;
    const float sx = point.x / (fTanHalfFovX * point.z);
    const float sy = point.y / (fTanHalfFovY * point.z) - 0.5f;
    const float score = sx * sx + sy * sy;
    return std::isfinite(score) ? score : kNoScore;
}

bool WebZipSpline::ChooseSegment(const BXVector3* nodes, uint32_t n, bool bClosed, float fTanHalfFovX,
                                 float fTanHalfFovY, uint32_t& segment, float& t) {
    float best = kNoScore;
    bool found = false;
    // These values remain when no segment qualifies, and SetNearest then works from the start of
    // the spline.
    segment = 0;
    t = 0.0f;
    auto consider = [&](const BXVector3& a, const BXVector3& b, uint32_t index) {
        BXVector3 point;
        float pointT = 0.0f;
        if (!GetBestPoint(a, b, kMinDepth, kMaxDepth, point, pointT)) return;
        const float score = ScorePoint(point, fTanHalfFovX, fTanHalfFovY);
        // A tie keeps the earlier segment, and a point scored kNoScore can never win because best
        // starts at that value.
        if (!(score < best)) return;
        best = score;
        segment = index;
        t = pointT;
        found = true;
    };
    for (uint32_t i = 1; i < n; ++i) consider(nodes[i - 1], nodes[i], i - 1);
    if (bClosed && n > 1) consider(nodes[n - 1], nodes[0], n - 1);
    return found;
}

// Brings the nodes into view space, lets ChooseSegment pick a segment and t, turns these into a
// distance along the spline and moves the node object there.
void WebZipSpline::SetNearest(const SetNearestToPosData* p) {
    if (p == nullptr || p->pPos == nullptr || p->pCamAxes == nullptr) return;
    // While this node is the requester's current one it must not move.
    if (p->hCurrent != kInvalidGameObjHandle && p->hCurrent == SelfHandle()) return;
    if (mhSpline == kInvalidGameObjHandle || gpAPIBSpline == nullptr || gpAPIGameObj == nullptr) return;
    const uint32_t n = std::min(gpAPIBSpline->GetNodeCount(mhSpline, nullptr), kZsMaxNodes);
    const BXVector3 view = *p->pPos;
    const float r = ZsSearchRadius(*p);
    const float R = mfSphereRadius;
    // The right side is (R + r) squared, which spares a square root: with R = 10 and r = 20,
    // centres more than 30 away are dropped. The stored centre is used because the object itself
    // moves with each request.
    if ((mvSphereCenter - view).SquaredLength() > R * R + r * r + 2.0f * R * r) return;
    const BXVector3& right = p->pCamAxes[0];
    const BXVector3& up = p->pCamAxes[1];
    const BXVector3& front = p->pCamAxes[2];
    BXVector3 nodes[kZsMaxNodes];
    for (uint32_t i = 0; i < n; ++i) {
        BUVector3 pos(0.0f, 0.0f, 0.0f);
        gpAPIBSpline->GetNodePosition(mhSpline, nullptr, i, pos, nullptr, nullptr);
        const BXVector3 d = BXVector3(pos) - view;
        // Dot products with the camera axes: x runs right, y up and z into the view, as the static
        // helpers expect.
        nodes[i] = BXVector3(right * d, up * d, front * d);
    }
    const bool closed = gpAPIBSpline->GetCircular(mhSpline, nullptr);
    uint32_t segment = 0;
    float t = 0.0f;
    ChooseSegment(nodes, n, closed, p->fTanHalfFovX, p->fTanHalfFovY, segment, t);
    const float u0 = gpAPIBSpline->GetNodePosInSpline(mhSpline, nullptr, segment);
    // An open spline of 5 nodes ends with segment 3, a closed one with segment 4. The last segment
    // ends at 1, since a closed spline has no node n to ask for.
    const bool last = closed ? segment + 1 >= n : segment + 2 >= n;
    const float u1 = last ? 1.0f : gpAPIBSpline->GetNodePosInSpline(mhSpline, nullptr, segment + 1);
    // Node positions are fractions of the length: from 0.5 to 0.75 with t = 0.4 gives 0.6, which
    // is distance 30 on a spline 50 long.
    const float u = u0 + (u1 - u0) * t;
    BSplineCursor cursor;
    BUVector3 at(0.0f, 0.0f, 0.0f);
    gpAPIBSpline->GetPosAtDistance(mhSpline, nullptr, u * gpAPIBSpline->GetLength(mhSpline, nullptr), &at, nullptr,
                                   &cursor);
    gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &at);
    VK_LOG("web", "F%u %s nearest seg %u t %.3f at %.2f %.2f %.2f", fxlogic::Frame(),
           fxlogic::NameOf(kGameObjHandle_Self).sz, segment, double(t), double(at.x), double(at.y), double(at.z));
}

int32_t WebZipSpline::HandleMessage(uint32_t message, void* data) {
    switch (message) {
    case kMsg_GetZipSphere: {
        if (data == nullptr) return 0;
        const float sphere[4] = {mvSphereCenter.x, mvSphereCenter.y, mvSphereCenter.z, mfSphereRadius};
        std::memcpy(data, sphere, sizeof sphere);
        return 1;
    }
    case kMsg_SetNearestToPos:
        // Answers 1 even when SetNearest leaves the node where it was.
        SetNearest(static_cast<const SetNearestToPosData*>(data));
        return 1;
    case kMsg_SetSpline: {
        uint32_t spline = kInvalidGameObjHandle;
        if (data == nullptr) return 0;
        std::memcpy(&spline, data, sizeof spline);
        // The CRC is left alone, so a node that has one returns to its own spline on the next
        // kMsg_SplineRebuilt.
        mhSpline = spline;
        InitSpline();
        return 1;
    }
    case kMsg_SplineRebuilt:
        // Without a CRC there is nothing to look up, and the handle set from outside is kept.
        if (muiSplineCRC != ParamDescBlocks::WebZipNodeArgs::kNoCRC) {
            FindSpline();
            InitSpline();
        }
        return WebZipNode::HandleMessage(message, data);
    default:
        return WebZipNode::HandleMessage(message, data);
    }
}

GL_LOGIC_FACTORY(WebZipSpline)
