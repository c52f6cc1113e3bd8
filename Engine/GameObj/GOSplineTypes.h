// The records that go with spline objects: nodes, samples, the caller's search cursor, the
// points of AddNode and the run-time definition of CreateDynamicGOSpline.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUVector3.h"

class GLParamBlock;
class GOSpline;

// One node: the control point before it, its position, the control point after it (local
// space), its parameter block (owned through the parameter-block manager; null for none)
// and its length: the step that reaches it from the previous segment plus the steps inside
// its own segment up to the segment's last inner sample.
struct GOSplineNodeInfo {
    BUVector3 vBefore;
    BUVector3 vPosition;
    BUVector3 vAfter;
    GLParamBlock* pParamBlock;
    float fLength;
};

// One sample: position (local space) and distance along the spline from sample 0.
struct GOSplineSample {
    BUVector3 vPosition;
    float fDistance;
};

// A caller-kept hint for nearly sequential GetPosAbsolute queries. Valid only for the spline
// and rebuild it was filled by; anything else is ignored (and then overwritten).
struct BSplineCursor {
    float fLastDistance = 0.0f;
    uint32_t uiLastSample = 0;
    const GOSpline* pSpline = nullptr;
    int32_t iUpdateStamp = 0;
};

// A node as AddNode takes it.
struct BSplinePoint {
    BUVector3 vPosition;
    BUVector3 vBefore;
    BUVector3 vAfter;
};

// The run-time description of a spline.
struct BSplineDefinition {
    enum Flags_e : uint32_t {
        kFlag_Looped = 0x1,
        kFlag_WorldSpace = 0x2,  // the points are given in world space
    };
    const BSplinePoint* pPoints = nullptr;  // position, control before, control after
    uint32_t uiPointCount = 0;
    float afTransform[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};  // x, y, z axis rows, translation row
    uint32_t uiSubdivisions = 0;
    uint32_t uiFlags = 0;
    uint32_t uiParamBlockSize = 0;  // 0: no parameter blocks
};
