// Parallel-eye stereo with asymmetric frusta.
#include "Engine/Graphics/3ds/GRStereoCamera.h"

// Derives both eyes' matrices from one base camera by moving the eye sideways and skewing the
// frustum the opposite way. The base camera, base frustum and parallax limit must be set before
// the matrices are calculated, and the maximum parallax read afterwards belongs to that last
// calculation. Initialising resets the frustum and that result but keeps the limit and the camera
// axes.
void GRStereoCamera::Initialize() {
    mBaseFrustum.SetIdentity();
    mfMaxParallax = 0.0f;
}

void GRStereoCamera::SetBaseCamera(const BUVector3& position, const BUVector3& right, const BUVector3& up,
                                   const BUVector3& forward) {
    mvPosition = position;
    mvRight = right;
    mvUp = up;
    mvForward = forward;
}

void GRStereoCamera::SetBaseFrustum(const BUMatrix& projection) { mBaseFrustum = projection; }

void GRStereoCamera::ViewOf(BUMatrix& out, float o) const {
    const BUVector3 eye = mvPosition + mvRight * o;
    const BUVector3 rows[3] = {mvUp, -mvRight, -mvForward};
    for (int r = 0; r < 3; ++r) {
        out.m[r][0] = rows[r].x;
        out.m[r][1] = rows[r].y;
        out.m[r][2] = rows[r].z;
        // Moves the eye to the view-space origin.
        out.m[r][3] = -rows[r].Dot(eye);
    }
    out.m[3][0] = out.m[3][1] = out.m[3][2] = 0.0f;
    out.m[3][3] = 1.0f;
}

void GRStereoCamera::CalculateMatrices(BUMatrix& leftProj, BUMatrix& leftView, BUMatrix& rightProj,
                                       BUMatrix& rightView, float depthLevel, float factor) {
    const float c = mBaseFrustum.m[1][1];
    // Depth is a divisor below, so zero or negative levels become 1.
    const float depth = depthLevel > 0.0f ? depthLevel : 1.0f;
    mfMaxParallax = factor > 0.0f && c > 0.0f ? mfLimit * factor * 0.02f : 0.0f;
    // With limit 5, factor 1, c = 2 and depth 10, the parallax is 0.1 and e is 0.1 * 10 / 4 =
    // 0.25. Each frustum then shifts by 2 * 0.25 / 10 = 0.05, half the parallax.
    const float e = c > 0.0f ? mfMaxParallax * depth / (2.0f * c) : 0.0f;
    ViewOf(leftView, -e);
    ViewOf(rightView, e);
    leftProj = mBaseFrustum;
    rightProj = mBaseFrustum;
    // y_ndc gains sigma = -c o / D: in column form row 1's z term is -sigma (z_view = -depth).
    leftProj.m[1][2] = -(c * e / depth);
    rightProj.m[1][2] = c * e / depth;
}
