// A dense brute-force evaluation of a chain of cubic Bezier segments (the curves a spline
// object samples), used as the reference of the spline tests, the splinedemo tool and the
// spline benchmark; and the demo level's spline.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "BaseUtils/Math/BUBezier.h"
#include "BaseUtils/Math/BUVector3.h"
#include "Engine/GameObj/GOSplineTypes.h"

namespace tools {

class SplineReference {
public:
    // steps: evaluations per segment (the density of the reference).
    SplineReference(const std::vector<BSplinePoint>& nodes, bool looped, uint32_t steps = 2000) {
        const uint32_t n = uint32_t(nodes.size());
        const uint32_t segments = looped ? n : (n ? n - 1 : 0);
        mPoints.push_back(n ? nodes[0].vPosition : BUVector3(0, 0, 0));
        mDistances.push_back(0.0f);
        mSegment.push_back(0);
        mT.push_back(0.0f);
        for (uint32_t g = 0; g < segments; ++g) {
            const BSplinePoint& a = nodes[g];
            const BSplinePoint& b = nodes[(g + 1) % n];
            for (uint32_t i = 1; i <= steps; ++i) {
                const float t = float(i) / float(steps);
                BUVector3 p;
                BUBezierInterpolate(p, a.vPosition, a.vAfter, b.vBefore, b.vPosition, t);
                mDistances.push_back(mDistances.back() + double((p - mPoints.back()).Length()));
                mPoints.push_back(p);
                mSegment.push_back(g);
                mT.push_back(t);
            }
        }
        mNodes = nodes;
    }

    double Length() const { return mDistances.back(); }

    // The curve point at arc length x (clamped to the ends).
    BUVector3 PositionAt(double x) const {
        const size_t i = IndexAt(x);
        if (i + 1 >= mPoints.size()) return mPoints.back();
        const double span = mDistances[i + 1] - mDistances[i];
        const float f = span > 0.0 ? float((x - mDistances[i]) / span) : 0.0f;
        return mPoints[i] + (mPoints[i + 1] - mPoints[i]) * f;
    }

    // The unit derivative of the curve at arc length x.
    BUVector3 TangentAt(double x) const {
        size_t j = IndexAt(x) + 1;
        if (j >= mPoints.size()) j = mPoints.size() - 1;
        const uint32_t g = mSegment[j];
        const float t = mT[j] > 0.9999f ? 0.9999f : mT[j];
        const BSplinePoint& a = mNodes[g];
        const BSplinePoint& b = mNodes[(g + 1) % mNodes.size()];
        BUVector3 d;
        BUBezierInterpolateDerivate(d, a.vPosition, a.vAfter, b.vBefore, b.vPosition, t < 0.0001f ? 0.0001f : t);
        const float len = d.Length();
        return len > 0.0f ? d * (1.0f / len) : d;
    }

    // Arc length of the dense point nearest to p with the axis weights.
    double NearestDistance(const BUVector3& w, const BUVector3& p) const {
        double best = 0.0;
        float bestD = -1.0f;
        for (size_t i = 0; i < mPoints.size(); ++i) {
            const BUVector3 d = p - mPoints[i];
            const float dd = d.x * d.x * w.x * w.x + d.y * d.y * w.y * w.y + d.z * d.z * w.z * w.z;
            if (bestD < 0.0f || dd < bestD) {
                bestD = dd;
                best = mDistances[i];
            }
        }
        return best;
    }

    // Arc length where the curve first enters the sphere from outside; -1 when it never does.
    double FirstEntry(const BUVector3& centre, float radius) const {
        const float r2 = radius * radius;
        for (size_t i = 1; i < mPoints.size(); ++i) {
            if ((mPoints[i - 1] - centre).LengthSq() > r2 && (mPoints[i] - centre).LengthSq() <= r2) return mDistances[i];
        }
        return -1.0;
    }

private:
    size_t IndexAt(double x) const {
        size_t lo = 0, hi = mDistances.size() - 1;
        if (x <= 0.0) return 0;
        if (x >= mDistances[hi]) return hi;
        while (hi - lo > 1) {
            const size_t mid = (lo + hi) / 2;
            if (mDistances[mid] <= x) lo = mid;
            else hi = mid;
        }
        return lo;
    }

    std::vector<BSplinePoint> mNodes;
    std::vector<BUVector3> mPoints;
    std::vector<double> mDistances;
    std::vector<uint32_t> mSegment;
    std::vector<float> mT;
};

// The demo level's spline: a closed loop of four nodes around the origin, 30 wide, rising to 4.
inline std::vector<BSplinePoint> DemoSplineNodes() {
    std::vector<BSplinePoint> nodes;
    const float r = 15.0f;
    const float k = r * 0.5523f;  // control distance of a near-circular quarter
    const BUVector3 pos[4] = {{r, 1.0f, 0.0f}, {0.0f, 4.0f, r}, {-r, 1.0f, 0.0f}, {0.0f, 2.0f, -r}};
    const BUVector3 dir[4] = {{0.0f, 0.0f, 1.0f}, {-1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, {1.0f, 0.0f, 0.0f}};
    for (int i = 0; i < 4; ++i) nodes.push_back({pos[i], pos[i] - dir[i] * k, pos[i] + dir[i] * k});
    return nodes;
}

// A wavy open spline of `count` nodes along x (benchmarks and tests of long splines).
inline std::vector<BSplinePoint> WavySplineNodes(uint32_t count) {
    std::vector<BSplinePoint> nodes;
    for (uint32_t i = 0; i < count; ++i) {
        const float x = float(i) * 4.0f;
        const float y = (i % 2) ? 1.5f : -1.0f;
        const float z = float(i % 3) - 1.0f;
        const BUVector3 p(x, y, z);
        nodes.push_back({p, p - BUVector3(1.3f, 0.2f, 0.0f), p + BUVector3(1.3f, 0.2f, 0.0f)});
    }
    return nodes;
}

}  // namespace tools
