// The stereo camera of the upper screen: from a base camera, a base frustum, a parallax limit
// and a depth level it yields the two eyes' view and projection matrices.
//
// Model. The eyes sit at the base position offset by -e (left) and +e (right) along the base
// camera's right axis and look along its forward axis (parallel eyes). Each eye's frustum is
// the base frustum shifted horizontally by sigma = -c * o / D in normalised device units
// (o = -e or +e, c = the frustum's horizontal scale, D = the depth level, the distance of
// the zero-parallax plane). A point at depth z then lands on screen positions whose
// difference (right minus left) is the parallax 2 c e (1 / D - 1 / z) in device units: zero
// at the depth level, growing to 2 c e / D at infinity. The separation is chosen so that the
// parallax at infinity equals limit x factor x 0.01 x 2 (the limit is a percentage of the
// screen width, 2 device units): e = P D / (2 c). A factor of 0 gives identical eyes.
//
// Matrices use the GPU's column-vector convention and the display's rotation: view x =
// engine up, view y = -engine right, view z = -engine forward; the projection's row 1 is the
// screen's horizontal axis.
#pragma once

#include "BaseUtils/Math/BUMatrix.h"

// Main thread; one per main camera.
class GRStereoCamera {
public:
    void Initialize();
    void SetBaseCamera(const BUVector3& position, const BUVector3& right, const BUVector3& up, const BUVector3& forward);
    // Column-form base projection: [1][1] is the horizontal scale c.
    void SetBaseFrustum(const BUMatrix& projection);
    void SetLimitParallax(float limit) { mfLimit = limit; }
    // Eye matrices (column form) for the depth level and factor.
    void CalculateMatrices(BUMatrix& leftProj, BUMatrix& leftView, BUMatrix& rightProj, BUMatrix& rightView,
                           float depthLevel, float factor);
    // Parallax at infinity of the last calculation, in device units.
    float GetMaxParallax() const { return mfMaxParallax; }
    // The view matrix of an eye at the base position offset by o along the right axis.
    void ViewOf(BUMatrix& out, float o) const;

private:
    BUVector3 mvPosition{0.0f, 0.0f, 0.0f};
    BUVector3 mvRight{1.0f, 0.0f, 0.0f};
    BUVector3 mvUp{0.0f, 1.0f, 0.0f};
    BUVector3 mvForward{0.0f, 0.0f, 1.0f};
    BUMatrix mBaseFrustum;
    float mfLimit = 0.0f;
    float mfMaxParallax = 0.0f;
};
