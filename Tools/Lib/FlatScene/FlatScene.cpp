// Flat-shaded scenes of the demos.
#include "Tools/Lib/FlatScene/FlatScene.h"

#include <cmath>

#include "Engine/Graphics/GRImp.h"

namespace tools {

// Turns triangles and boxes into batches of one colour each and draws those batches with the
// colour as a constant. AddBox splits its faces into triangles for AddShaded, which lights them by
// FlatSunDirection and fills the caller's batch list; DrawFlat later reads that list. AimCamera is
// separate and sets up the camera: its target must differ from the eye and not lie straight above
// or below it, or the cross product with +y vanishes.
void AimCamera(GRCameraBC& camera, const BUVector3& eye, const BUVector3& target) {
    BUVector3 fwd = target - eye;
    fwd.Normalize();
    BUVector3 right = BUVector3(0, 1, 0) ^ fwd;
    right.Normalize();
    const BUVector3 up = fwd ^ right;
    camera.mCameraMatrix.SetIdentity();
    camera.mCameraMatrix.SetRow(0, right);
    camera.mCameraMatrix.SetRow(1, up);
    camera.mCameraMatrix.SetRow(2, fwd);
    camera.mCameraMatrix.SetRow(3, eye);
    camera.SetupNormalMatrices();
}

BUVector3 FlatSunDirection() {
    BUVector3 sun(0.35f, 1.0f, -0.45f);
    sun.Normalize();
    return sun;
}

void AddShaded(std::vector<FlatBatch>& batches, const BUVector3 p[3], const float base[3]) {
    BUVector3 n = (p[1] - p[0]) ^ (p[2] - p[0]);
    // A triangle without area has no normal to light, so it is dropped.
    if (n.LengthSq() == 0.0f) return;
    n.Normalize();
    // The absolute value lights both sides alike, so winding does not affect the shade.
    const float lit = std::fabs(n.Dot(FlatSunDirection()));
    // 7.99 keeps full light at level 7 instead of 8. A lit value of 0.5 gives level 3 and a shade
    // of about 0.69.
    const unsigned level = unsigned(lit * 7.99f);
    const float shade = 0.45f + 0.55f * float(level) / 7.0f;
    uint32_t colour = 0xFF;
    // Base values run up to 255; a larger product could spill into the neighbouring channel.
    for (int k = 0; k < 3; ++k) colour |= uint32_t(base[k] * shade) << (24 - 8 * k);
    FlatBatch* b = nullptr;
    for (FlatBatch& x : batches)
        if (x.colour == colour && x.vertices.size() + 3 < 60000) b = &x;
    if (!b) {
        batches.push_back({colour, {}, {}});
        // Taken after the push, which may move the batches.
        b = &batches.back();
    }
    for (int k = 0; k < 3; ++k) {
        // The index is read before its vertex is added, so it names that vertex.
        b->triangles.push_back(uint16_t(b->vertices.size()));
        b->vertices.push_back({{p[k].x, p[k].y, p[k].z}});
    }
}

void AddBox(std::vector<FlatBatch>& out, const BUMatrix& m, const BUVector3& half, const float base[3]) {
    // Bits 0, 1 and 2 of a corner number choose +x, +y and +z, so corner 5 is (+x, -y, +z). Each
    // row goes round one face.
    static const int faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    BUVector3 corner[8];
    for (int i = 0; i < 8; ++i) {
        const BUVector3 local((i & 1) ? half.x : -half.x, (i & 2) ? half.y : -half.y, (i & 4) ? half.z : -half.z);
        m.TransformPoint(corner[i], local);
    }
    for (const auto& f : faces) {
        const BUVector3 a[3] = {corner[f[0]], corner[f[1]], corner[f[2]]};
        const BUVector3 b[3] = {corner[f[0]], corner[f[2]], corner[f[3]]};
        AddShaded(out, a, base);
        AddShaded(out, b, base);
    }
}

void DrawFlat(GRCamera* camera, const std::vector<FlatBatch>& batches) {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    if (!c) return;
    GRRenderProjShadow::BeginReceiverFrame(camera);
    c->SetZMode(true, kPicaTest_LessEqual, true);
    c->Set(c->muiCullMode, 0, GRCmdCache::kDirty_Common, 0x8);
    c->SetBlendFunc(0, 0, 1, 0, 1, 0);
    for (const FlatBatch& b : batches) {
        c->Set(c->muiCombSrc[0][0], 14, GRCmdCache::kDirty_Combiner, 0x1);
        c->Set(c->muiCombSrc[0][3], 14, GRCmdCache::kDirty_Combiner, 0x1);
        c->Set(c->muiCombOperand[0][0], 0, GRCmdCache::kDirty_Combiner, 0x40);
        c->Set(c->muiCombOperand[0][3], 0, GRCmdCache::kDirty_Combiner, 0x40);
        c->Set(c->muiCombMode[0][0], 0, GRCmdCache::kDirty_Combiner, 0x1000);
        c->Set(c->muiCombMode[0][1], 0, GRCmdCache::kDirty_Combiner, 0x1000);
        c->Set(c->muiCombConst[0], b.colour, GRCmdCache::kDirty_Combiner, 0x40000);
        GRRenderProjShadow::RenderReceiver(b.triangles.data(), b.vertices.data(), unsigned(b.triangles.size() / 3),
                                           unsigned(b.vertices.size()));
    }
    // Ends the culling change made before the loop.
    c->Set(c->muiCullMode, 1, GRCmdCache::kDirty_Common, 0x8);
    GRRenderProjShadow::EndReceiverFrame();
}

}  // namespace tools
