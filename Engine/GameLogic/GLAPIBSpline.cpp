// Facade table APIBSpline: the entry bodies.
#include "Engine/GameLogic/GLAPIBSpline.h"

// Each entry resolves a handle and params record to GOSpline objects, then passes the work to the
// spline's own methods. Queries go through ForFirst, whose third argument is the answer when no
// spline is found; the setters go through ForEach. Changes to the subdivision level or the loop
// flag rebuild the curve through UpdateSpline, and the length, sample and position queries read
// the spline's results. Create stands apart: it makes a new spline through the object manager and
// hands back a handle.
#define VK_API_SERVICE BSpline
#include "Engine/GameLogic/GLAPITableImpl.h"

#include "BaseUtils/Math/BUSphere.h"
#include "Engine/GameLogic/GLAPIResolve.h"
#include "Engine/GameLogic/GLParamBlock.h"
#include "Engine/GameObj/GOGameObjMgr.h"
#include "Engine/GameObj/GOSpline.h"

void GLAPIBSpline::AddNode(GameObjHandle h, GetObjParams* p, uint32_t index, const BSplinePoint& point,
                           bool worldSpace) {
    // Copied before any spline changes, so a reference into node storage that AddNode alters still
    // gives each spline the same point.
    const BSplinePoint copy = point;
    ForEach<GOSpline>(h, p, [&](GOSpline& s) { s.AddNode(index, copy, worldSpace); });
}

uint32_t GLAPIBSpline::RemoveNode(GameObjHandle h, GetObjParams* p, uint32_t index) {
    // An edit run through ForFirst because it reports a result: 0 means either no spline was found
    // or the spline refused the index.
    return ForFirst<GOSpline>(h, p, 0u, [index](GOSpline& s) { return s.RemoveNode(index) ? 1u : 0u; });
}

uint32_t GLAPIBSpline::GetNodeCount(GameObjHandle h, GetObjParams* p) {
    return ForFirst<GOSpline>(h, p, 0u, [](GOSpline& s) { return s.GetNodeCount(); });
}

float GLAPIBSpline::GetLength(GameObjHandle h, GetObjParams* p) {
    return ForFirst<GOSpline>(h, p, 0.0f, [](GOSpline& s) { return s.GetTotalLength(); });
}

void* GLAPIBSpline::GetNodeData(GameObjHandle h, GetObjParams* p, uint32_t index) {
    return ForFirst<GOSpline>(h, p, static_cast<void*>(nullptr), [index](GOSpline& s) -> void* {
        // Null covers several cases alike: no spline, an index past the last node, no node array,
        // or a node without a param block.
        if (index >= s.GetNodeCount() || s.GetNodes() == nullptr) return nullptr;
        const GLParamBlock* block = s.GetNodes()[index].pParamBlock;
        return block != nullptr ? block->GetData() : nullptr;
    });
}

void GLAPIBSpline::SetNodeData(GameObjHandle h, GetObjParams* p, uint32_t index, void* data) {
    ForEach<GOSpline>(h, p, [&](GOSpline& s) { s.SetNodeParamBlock(index, data); });
}

// Axis weights: bit 0 drops Z, else bit 1 drops Y, else bit 2 drops X.
float GLAPIBSpline::GetNearestPoint(GameObjHandle h, GetObjParams* p, uint32_t axes, const BUVector3& point,
                                    BUVector3* position, BUVector3* direction) {
    BUVector3 weights(1.0f, 1.0f, 1.0f);
    // At most one axis is dropped, since the chain stops at the first set bit: axes 0x3 gives
    // weights (1, 1, 0), and axes 0 keeps all three.
    if (axes & 0x1u) weights.z = 0.0f;
    else if (axes & 0x2u) weights.y = 0.0f;
    else if (axes & 0x4u) weights.x = 0.0f;
    // The copy keeps the input intact if the caller passes the same vector as both point and
    // position.
    const BUVector3 at = point;
    return ForFirst<GOSpline>(h, p, 0.0f,
                              [&](GOSpline& s) { return s.GetNearestPoint(weights, at, position, direction); });
}

uint32_t GLAPIBSpline::GetLOD(GameObjHandle h, GetObjParams* p) {
    return ForFirst<GOSpline>(h, p, 0u, [](GOSpline& s) { return s.GetSubdivisions(); });
}

void GLAPIBSpline::SetLOD(GameObjHandle h, GetObjParams* p, uint32_t level) {
    ForEach<GOSpline>(h, p, [level](GOSpline& s) {
        // An unchanged level skips the rebuild; otherwise the node count stays and only the
        // subdivisions change.
        if (s.GetSubdivisions() != level) s.UpdateSpline(s.GetNodeCount(), level);
    });
}

float GLAPIBSpline::ContactWithSphere(GameObjHandle h, GetObjParams* p, const BUVector3& centre, float radius1,
                                      float radius2) {
    // The two radii act as one sphere: 2.0 and 0.5 test a radius of 2.5. The fallback of -1 marks
    // that no spline was found.
    const BUSphere sphere(centre, radius1 + radius2);
    return ForFirst<GOSpline>(h, p, -1.0f, [&sphere](GOSpline& s) { return s.GetContactWithSphere(sphere); });
}

void GLAPIBSpline::SetCircular(GameObjHandle h, GetObjParams* p, bool on) {
    ForEach<GOSpline>(h, p, [on](GOSpline& s) {
        // This return leaves only the lambda, so further splines are still handled.
        if (s.IsLooped() == on) return;
        // The flag must be set before UpdateSpline, so that the rebuild sees the new loop state.
        s.SetLooped(on);
        s.UpdateSpline(s.GetNodeCount(), s.GetSubdivisions());
    });
}

bool GLAPIBSpline::GetCircular(GameObjHandle h, GetObjParams* p) {
    return ForFirst<GOSpline>(h, p, false, [](GOSpline& s) { return s.IsLooped(); });
}

uint32_t GLAPIBSpline::GetNodePosition(GameObjHandle h, GetObjParams* p, uint32_t index, BUVector3& position,
                                       BUVector3* first, BUVector3* second) {
    return ForFirst<GOSpline>(h, p, 0u, [&](GOSpline& s) -> uint32_t {
        if (index >= s.GetNodeCount() || s.GetNodes() == nullptr) return 0;
        // Refresh comes before the node and matrix are fetched, so neither reference predates what
        // it updates.
        s.Refresh();
        const GOSplineNodeInfo& n = s.GetNodes()[index];
        const BUMatrix& m = s.GetSplineWorldMatrix();
        // Nodes are stored in the spline's local space and returned in world space. When the
        // result is 0, the outputs are left untouched.
        m.TransformPoint(position, n.vPosition);
        if (first != nullptr) m.TransformPoint(*first, n.vBefore);
        if (second != nullptr) m.TransformPoint(*second, n.vAfter);
        return 1;
    });
}

void GLAPIBSpline::SetNodePosition(GameObjHandle h, GetObjParams* p, uint32_t index, const BUVector3& position,
                                   const BUVector3& first, const BUVector3& second, bool worldSpace, bool rebuild) {
    const BUVector3 a = position, b = first, c = second;
    ForEach<GOSpline>(h, p, [&](GOSpline& s) { s.SetNodePosition(index, a, b, c, worldSpace, rebuild); });
}

// The node's fraction along the spline; an index past the samples names nothing.
float GLAPIBSpline::GetNodePosInSpline(GameObjHandle h, GetObjParams* p, uint32_t index) {
    return ForFirst<GOSpline>(h, p, 0.0f, [index](GOSpline& s) {
        // A node starts every subdivisions + 1 samples: with 3 subdivisions, node 2 is sample 8.
        // In 32 bits, index 0x40000000 times 4 would wrap to 0 and pass the range check, hence the
        // 64-bit product.
        const uint64_t sample = uint64_t(index) * (uint64_t(s.GetSubdivisions()) + 1);
        // The negated comparison rejects a NaN length as well as zero, so the division below is
        // sound.
        if (sample >= s.GetSampleCount() || s.GetSamples() == nullptr || !(s.GetTotalLength() > 0.0f)) return 0.0f;
        return s.GetSamples()[sample].fDistance / s.GetTotalLength();
    });
}

void GLAPIBSpline::GetPos(GameObjHandle h, GetObjParams* p, float fraction, BUVector3* position,
                          BUVector3* direction, BSplineCursor* cursor) {
    if (position == nullptr && direction == nullptr) return;
    // Written so that NaN fails the first test and becomes 0. On a length of 20, fraction 0.25
    // asks for distance 5, and 1.5 is held to the end at 20.
    const float f = !(fraction >= 0.0f) ? 0.0f : fraction > 1.0f ? 1.0f : fraction;
    ForFirst<GOSpline>(h, p, 0, [&](GOSpline& s) {
        s.GetPosAbsolute(s.GetTotalLength() * f, position, direction, cursor);
        return 0;
    });
}

void GLAPIBSpline::GetPosAtDistance(GameObjHandle h, GetObjParams* p, float distance, BUVector3* position,
                                    BUVector3* direction, BSplineCursor* cursor) {
    if (position == nullptr && direction == nullptr) return;
    ForFirst<GOSpline>(h, p, 0, [&](GOSpline& s) {
        // Unlike GetPos, the distance is passed on as given, with no clamping here.
        s.GetPosAbsolute(distance, position, direction, cursor);
        return 0;
    });
}

void GLAPIBSpline::GetBSphere(GameObjHandle h, GetObjParams* p, BUVector3* centre, float* radius) {
    ForFirst<GOSpline>(h, p, 0, [&](GOSpline& s) {
        s.Refresh();
        if (centre != nullptr) *centre = s.GetSphereCentre();
        if (radius != nullptr) *radius = s.GetSphereRadius();
        return 0;
    });
}

GameObjHandle GLAPIBSpline::Create(const BSplineDefinition& definition) {
    if (definition.uiPointCount == 0 || definition.pPoints == nullptr || gpGameObjMgrPtr == nullptr) {
        return kInvalidGameObjHandle;
    }
    GOGameObj* running = GLAPINext<GOGameObj>(0x80000001u, nullptr, nullptr);
    // The new spline takes the package of the object found above, or package 0 when there is none.
    const unsigned package = running != nullptr ? running->GetPackageIndex() : 0u;
    GOSpline* s = gpGameObjMgrPtr->CreateDynamicGOSpline(definition, package);
    return s != nullptr ? s->GetHandle() : kInvalidGameObjHandle;
}
