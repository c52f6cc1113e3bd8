// Small vector helpers the soft-body files share.
#pragma once

#include <cmath>

#include "BaseUtils/Math/BUMatrix.h"
#include "BaseUtils/Math/BUVector3.h"

namespace sbmath {

inline bool Finite(const BUVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// p . M with M's rows 0 to 2 the axes and row 3 the position.
inline BUVector3 TransformPoint(const BUMatrix& m, const BUVector3& p) {
    return m.GetRow(0) * p.x + m.GetRow(1) * p.y + m.GetRow(2) * p.z + m.GetRow(3);
}

}  // namespace sbmath
