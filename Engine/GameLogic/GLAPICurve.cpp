// Facade table of the curves service.
#include "Engine/GameLogic/GLAPICurve.h"

// Answers questions about a curve by resolving its resource handle afresh on each call, so no
// curve pointer is kept between calls. The queries share one helper, which checks the type and
// returns the caller's fallback when there is no resource manager, no resource or a resource of
// another type.
#define VK_API_SERVICE Curve
#include "Engine/GameLogic/GLAPITableImpl.h"

#include "Engine/Resources/RZCurve.h"
#include "Engine/Resources/RZResourceMgr.h"

namespace {

// Runs fn on the curve of a handle with a reference held; `none` when the handle names no
// curve.
template <class R, class Fn>
R CurveDo(ResourceHandle h, R none, Fn fn) {
    RZResource* r = gpResourceMgrPtr ? gpResourceMgrPtr->GetResourceByHandle(h) : nullptr;
    if (!r) return none;
    R result = none;
    if (r->GetType() == kRes_Curve) result = fn(*static_cast<RZCurve*>(r));
    // Reached on a type mismatch too, since the lookup's reference must be given back either way;
    // fn has to finish before it.
    r->Release();
    return result;
}

}  // namespace

float GLAPICurve::GetYFromXAbs(ResourceHandle h, float x) {
    return CurveDo(h, 0.0f, [x](RZCurve& c) { return c.GetYFromXAbs(x); });
}

float GLAPICurve::GetYFromXPercent(ResourceHandle h, float p) {
    // The negated test also sends NaN to 0: -0.2 and NaN give 0, 1.5 gives 1, 0.4 stays.
    const float held = !(p >= 0.0f) ? 0.0f : p > 1.0f ? 1.0f : p;
    return CurveDo(h, 0.0f, [held](RZCurve& c) { return c.GetYFromXPercent(held); });
}

// The dummy 0 only gives the helper a result type; without a curve, out keeps the caller's value.
void GLAPICurve::GetTangentFromXAbs(ResourceHandle h, float x, BUVector2& out) {
    CurveDo(h, 0, [&](RZCurve& c) {
        c.GetTangentFromXAbs(x, out);
        return 0;
    });
}

uint32_t GLAPICurve::GetNodesCount(ResourceHandle h) {
    return CurveDo(h, 0u, [](RZCurve& c) { return c.GetNodeCount(); });
}

void GLAPICurve::GetNode(ResourceHandle h, uint32_t index, BUVector2& out) {
    CurveDo(h, 0, [&](RZCurve& c) {
        c.GetNode(index, out);
        return 0;
    });
}

GLParamBlock* GLAPICurve::GetNodeData(ResourceHandle h, uint32_t index) {
    return CurveDo(h, static_cast<GLParamBlock*>(nullptr), [index](RZCurve& c) { return c.GetNodeData(index); });
}

void GLAPICurve::GetRange(ResourceHandle h, float& first, float& last) {
    CurveDo(h, 0, [&](RZCurve& c) {
        c.GetRange(first, last);
        return 0;
    });
}
