// Projection of world points through cameras that change between calls: every change of the
// placement or lens shows in the next projection, and two cameras projected in turn each keep
// their own result; the results equal the projection worked out step by step, bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "../GameObj/GO3dObjTestWorld.h"
#include "BaseUtils/Math/BUMatrix.h"
#include "Engine/GameLogic/GLAPICamera.h"
#include "Engine/GameObj/GOCamera.h"
#include "Engine/Graphics/GRCameraBC.h"
#include "Engine/Screens.h"

namespace {

class APICameraProjection : public GO3dObjTestWorld {
protected:
    GOCamera* MakeCamera(uint32_t id) {
        GOCamera::StaticInit();
        return static_cast<GOCamera*>(MakeObj(kGOType_Camera, id));
    }
    static BUVector3 Project(GOCamera* c, const BUVector3& p) {
        BUVector3 r(9.0f, 9.0f, 9.0f);
        GLAPICamera::WorldToScreen(c->GetHandle(), nullptr, p, 1u, r);
        return r;
    }
};

TEST_F(APICameraProjection, EveryChangeShowsInTheNextProjection) {
    GOCamera* c = MakeCamera(0x80);  // identity placement: looks down +z
    const BUVector3 p(2.0f, 0.5f, 5.0f);  // off the axis also after the move
    const BUVector3 before = Project(c, p);
    EXPECT_GT(before.x, 0.5f);
    EXPECT_LT(before.y, 0.5f);

    struct Case {
        const char* name;
        void (*change)(GOCamera&);
    };
    const Case cases[] = {
        {"moved sideways",
         [](GOCamera& cam) {
             BUMatrix m;
             m.SetIdentity();
             m.SetRow(3, BUVector3(1.0f, 0.0f, 0.0f));
             cam.SetPos(m, false, true, false);
         }},
        {"frame written in place", [](GOCamera& cam) { cam.GetFrame().mMatrix.SetRow(3, BUVector3(0.0f, 1.0f, 0.0f)); }},
        {"wider lens", [](GOCamera& cam) { cam.SetFieldOfView(cam.GetFieldOfView() * 1.5f); }},
        {"nearer far plane", [](GOCamera& cam) { cam.SetNearFar(cam.GetNear(), cam.GetFar() * 0.5f); }},
        {"other screen (its aspect)", [](GOCamera& cam) { cam.SetScreen(kScreen_Lower); }},
        {"other aspect", [](GOCamera& cam) { cam.SetAspectRatio(cam.GetAspectRatio() * 2.0f); }},
        {"orthographic",
         [](GOCamera& cam) { cam.SetCameraFlags(cam.GetCameraFlags() | GRCameraBC::kCamMode_Ortho); }},
        {"other view rectangle", [](GOCamera& cam) { cam.SetViewRect(GOCameraRect{0.25f, 0.0f, 0.75f, 1.0f}); }},
    };
    BUVector3 last = before;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        k.change(*c);
        const BUVector3 now = Project(c, p);
        EXPECT_FALSE(now.x == last.x && now.y == last.y && now.z == last.z) << "a stale projection";
        last = now;
    }
}

TEST_F(APICameraProjection, TwoCamerasInTurnKeepTheirOwnResults) {
    GOCamera* a = MakeCamera(0x81);
    GOCamera* b = MakeCamera(0x82);
    b->SetFieldOfView(a->GetFieldOfView() * 0.5f);
    const BUVector3 p(1.0f, 1.0f, 6.0f);
    const BUVector3 ra = Project(a, p);
    const BUVector3 rb = Project(b, p);
    EXPECT_NE(ra.x, rb.x);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const BUVector3 again = Project(a, p);
        EXPECT_EQ(again.x, ra.x);
        EXPECT_EQ(again.y, ra.y);
        EXPECT_EQ(Project(b, p).x, rb.x);
    }
}

// The projection worked out step by step in scalar arithmetic: the point into camera space
// through the inverse of the affine world matrix (cofactor columns over the determinant), the
// near-plane mirror, the lens, the division by w, the clamp and the mapping to 0..1.
BUVector3 ProjectStepByStep(const GOCamera& c, const BUVector3& point, bool unclamped) {
    const BUMatrix& m = c.GetWorldMatrix();
    const BUVector3 r0 = m.GetRow(0), r1 = m.GetRow(1), r2 = m.GetRow(2);
    const BUVector3 c0 = r1 ^ r2, c1 = r2 ^ r0, c2 = r0 ^ r1;
    const float det = r0.Dot(c0);
    const BUVector3 d = point - m.GetRow(3);
    BUVector3 v = d;
    if (det != 0.0f) {
        const float inv = 1.0f / det;
        v = BUVector3(d.Dot(c0) * inv, d.Dot(c1) * inv, d.Dot(c2) * inv);
    }
    const float n = c.GetNear(), f = c.GetFar();
    const bool behind = v.z < n + 0.01f;
    if (behind) {
        if (v.z < n - 0.01f) v.z -= 0.1f;
        v = BUVector3(-v.x, -v.y, 2.0f * n - v.z);
    }
    float x, y, z, w;
    if (c.GetCameraFlags() & GRCameraBC::kCamMode_Ortho) {
        const GOCameraRect& r = c.GetViewRect();
        x = v.x * (2.0f / (r.fRight - r.fLeft));
        y = v.y * (2.0f / (r.fBottom - r.fTop));
        z = v.z / (f - n) + n / (n - f);
        w = 1.0f;
    } else {
        const float half = c.GetFieldOfView() * 0.5f;
        const float cot = std::cos(half) / std::sin(half);
        x = v.x * (cot / c.GetAspectRatio());
        y = v.y * cot;
        z = v.z * (f / (f - n)) - n * f / (f - n);
        w = v.z;
    }
    x /= w;
    y /= w;
    z /= w;
    if (behind) {
        y = -y;
        z = -z;
    }
    if (!unclamped) {
        x = x < -1.0f ? -1.0f : (x > 1.0f ? 1.0f : x);
        y = y < -1.0f ? -1.0f : (y > 1.0f ? 1.0f : y);
    }
    return BUVector3(0.5f + 0.5f * x, 0.5f - 0.5f * y, z);
}

TEST_F(APICameraProjection, ResultsEqualTheStepByStepProjectionBitForBit) {
    GOCamera* c = MakeCamera(0x83);
    struct Case {
        const char* name;
        void (*setup)(GOCamera&);
    };
    const Case cases[] = {
        {"as made", [](GOCamera&) {}},
        {"turned and moved",
         [](GOCamera& cam) {
             const float a = 0.6f, s = std::sin(a), k = std::cos(a);
             BUMatrix m;
             m.SetIdentity();
             m.SetRow(0, BUVector3(k, 0.0f, -s));
             m.SetRow(2, BUVector3(s, 0.0f, k));
             m.SetRow(3, BUVector3(3.0f, -1.5f, 2.25f));
             cam.SetPos(m, false, true, false);
         }},
        {"scaled and tilted",
         [](GOCamera& cam) {
             BUMatrix m;
             m.SetIdentity();
             m.SetRow(0, BUVector3(2.0f, 0.0f, 0.0f));
             m.SetRow(1, BUVector3(0.0f, 0.8f, 0.6f));
             m.SetRow(2, BUVector3(0.0f, -0.6f, 0.8f));
             m.SetRow(3, BUVector3(-0.5f, 0.25f, -4.0f));
             cam.SetPos(m, false, true, false);
         }},
        {"wide lens, other aspect",
         [](GOCamera& cam) {
             cam.SetFieldOfView(1.7f);
             cam.SetAspectRatio(2.5f);
             cam.SetNearFar(0.3f, 75.0f);
         }},
        {"orthographic",
         [](GOCamera& cam) {
             cam.SetCameraFlags(cam.GetCameraFlags() | GRCameraBC::kCamMode_Ortho);
             cam.SetViewRect(GOCameraRect{0.1f, 0.2f, 0.7f, 0.9f});
         }},
        {"singular frame",
         [](GOCamera& cam) {
             BUMatrix m;
             m.SetIdentity();
             m.SetRow(1, BUVector3(0.0f, 0.0f, 0.0f));
             cam.SetPos(m, false, true, false);
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        k.setup(*c);
        // A grid through the view, behind the camera and around the near plane.
        for (int i = 0; i < 7 * 7 * 9; ++i) {
            const float near = c->GetNear();
            const float zs[9] = {-6.0f, -0.5f, near - 0.02f, near, near + 0.005f, near + 0.02f, 1.0f, 7.5f, 60.0f};
            const BUVector3 p(float(i % 7) * 3.0f - 9.0f, float(i / 7 % 7) * 2.5f - 7.5f, zs[i / 49]);
            for (uint32_t flags : {0u, 1u}) {
                BUVector3 got(9.0f, 9.0f, 9.0f);
                GLAPICamera::WorldToScreen(c->GetHandle(), nullptr, p, flags, got);
                const BUVector3 want = ProjectStepByStep(*c, p, flags != 0);
                ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0)
                    << "point " << p.x << ", " << p.y << ", " << p.z << " flags " << flags << ": " << got.x << ", "
                    << got.y << ", " << got.z << " against " << want.x << ", " << want.y << ", " << want.z;
            }
        }
    }
}

}  // namespace
