// The tilted heap's placement and its resting measures.
#include "Tools/Lib/BoxHeap/BoxHeap.h"

#include <algorithm>
#include <cmath>

#include "Engine/Physic/Bodies/PSRigidBody.h"
#include "Engine/Physic/Bodies/PSBody.h"
#include "Engine/Physic/PSRigidBodyGO.h"

namespace tools {

// Builds one box of a heap from its index alone and later measures how the heap came to rest.
// HeapBoxTransform gives the start pose, NewHeapBox wraps it in a body, and MeasureHeap reads the
// bodies' speeds, states and transforms, calling BoxOverlapDepth for pairs that are close. No
// state is kept between calls, so an index and side give the same pose each time. The side must be
// at least 1, because the layer is found by dividing by side x side.
BUMatrix HeapBoxTransform(uint32_t i, uint32_t side) {
    const uint32_t perLayer = side * side;
    const uint32_t layer = i / perLayer, k = i % perLayer;
    // Centres the grid on the origin: with side 4, half is 1.5, so box 21 (layer 1, k 5) lands at
    // x -0.525, y 1.8, z -0.6.
    const float half = float(side - 1) * 0.5f;
    const float x = (float(k % side) - half) * 1.05f;
    const float z = (float(k / side) - half) * 1.2f;
    const float y = 0.6f + 1.2f * float(layer);
    // A hash of the index spread over [-max, max].
    uint32_t h = i * 2654435761u;
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    h ^= h >> 15;
    // The remainder runs from 0 to 10000, so the factor runs from -1 to 1. Index 0 hashes to 0 and
    // gets the full negative tilt.
    const float a = kHeapMaxTilt * (float(h % 10001u) / 5000.0f - 1.0f);
    const float c = std::cos(a), s = std::sin(a);
    BUMatrix m;
    m.SetIdentity();
    m.SetRow(1, BUVector3(0.0f, c, s));
    m.SetRow(2, BUVector3(0.0f, -s, c));
    m.SetRow(3, BUVector3(x, y, z));
    return m;
}

PSRigidBodyGO* NewHeapBox(uint32_t i, uint32_t side, const PSPhysicParams& params) {
    auto* b = new PSRigidBodyGO;
    b->GetColModel().AddBox(BUVector3(0.5f, 0.5f, 0.5f), BUVector3(0.0f, 0.0f, 0.0f), 1.0f);
    b->SetPhysicParams(&params);
    b->AddFlags(PSRigidBody::kPhys_Rotation);
    // Needs the box added above, since mass and inertia are computed from the primitives.
    b->InitMassFromPrimitives();
    b->SetBodyTransform(HeapBoxTransform(i, side));
    b->OverrideActivationState(kPSActivationState_Active);
    return b;
}

float BoxOverlapDepth(const BUMatrix& a, const BUVector3& halfA, const BUMatrix& b, const BUVector3& halfB) {
    const BUVector3 ax[3] = {a.GetRow(0), a.GetRow(1), a.GetRow(2)};
    const BUVector3 bx[3] = {b.GetRow(0), b.GetRow(1), b.GetRow(2)};
    const float ha[3] = {halfA.x, halfA.y, halfA.z}, hb[3] = {halfB.x, halfB.y, halfB.z};
    const BUVector3 d = b.GetPosition() - a.GetPosition();
    float least = 1e30f;
    auto axis = [&](BUVector3 n) {
        const float l = n.Length();
        // Parallel edges give a cross product near zero, which has no direction to normalize.
        if (l < 1e-5f) return;
        n = n * (1.0f / l);
        float ra = 0.0f, rb = 0.0f;
        for (int k = 0; k < 3; ++k) {
            ra += std::fabs(ax[k].Dot(n)) * ha[k];
            rb += std::fabs(bx[k].Dot(n)) * hb[k];
        }
        // Axis-aligned unit boxes 0.9 apart along x give 0.5 + 0.5 - 0.9 = 0.1 here.
        least = std::min(least, ra + rb - std::fabs(d.Dot(n)));
    };
    for (int i = 0; i < 3; ++i) axis(ax[i]);
    for (int i = 0; i < 3; ++i) axis(bx[i]);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) axis(ax[i] ^ bx[j]);
    return least;
}

HeapState MeasureHeap(const std::vector<const PSRigidBody*>& boxes) {
    HeapState s;
    // Returns the zero defaults and keeps the mean from dividing by zero.
    if (boxes.empty()) return s;
    const BUVector3 half(0.5f, 0.5f, 0.5f);
    s.lowestCorner = 1e30f;
    for (const PSRigidBody* b : boxes) {
        const double v = b->GetLinearVelocity().Length();
        s.meanSpeed += v;
        s.maxSpeed = std::max(s.maxSpeed, v);
        if (b->GetBodyActivationState() == kPSActivationState_Sleeping) ++s.asleep;
        const BUMatrix& m = b->GetTransform();
        // Half the box's height in its turned pose, from the y parts of its three axes.
        const float reach = 0.5f * (std::fabs(m.m[0][1]) + std::fabs(m.m[1][1]) + std::fabs(m.m[2][1]));
        s.lowestCorner = std::min(s.lowestCorner, m.GetPosition().y - reach);
    }
    s.meanSpeed /= double(boxes.size());
    // Boxes whose centres are within two bounding radii may touch.
    const float near = 4.0f * half.LengthSq();
    for (size_t i = 0; i < boxes.size(); ++i)
        for (size_t j = i + 1; j < boxes.size(); ++j) {
            const BUMatrix& a = boxes[i]->GetTransform();
            const BUMatrix& b = boxes[j]->GetTransform();
            if ((b.GetPosition() - a.GetPosition()).LengthSq() > near) continue;
            // Starting from 0, the maximum ignores the negative depths of separated pairs.
            s.worstOverlap = std::max(s.worstOverlap, BoxOverlapDepth(a, half, b, half));
        }
    return s;
}

}  // namespace tools
