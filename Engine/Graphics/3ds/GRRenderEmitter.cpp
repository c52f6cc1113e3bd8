// The particle renderer: vertex generation with fades, velocity alignment and pivots, and the
// draw of one particle group with the Emitter entry point.
#include "Engine/Graphics/3ds/GRRenderEmitter.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "Engine/GameObj/3ds/GOEmitterImp.h"
#include "Engine/GameObj/GO3dObjFrame.h"
#include "Engine/GameObj/GOEmitterData.h"
#include "Engine/GameObj/GameObjectTypes.h"
#include "Engine/Graphics/3ds/GRCmdBuffer.h"
#include "Engine/Graphics/3ds/GRCmdBufferMgr.h"
#include "Engine/Graphics/3ds/GRMainCamera.h"
#include "Engine/Graphics/3ds/GRRenderer.h"
#include "Engine/Graphics/3ds/GRShader.h"
#include "Engine/Graphics/GRGraphicsMgr.h"
#include "Engine/KNEngineMgr.h"
#include "Engine/Memory/MMBuffer.h"
#include "Engine/Resources/RZParticleType.h"
#include "Engine/Resources/RZTexture.h"
#include "Platform/Gpu/BufferUpdate.h"
#include "Platform/Os/Memory.h"

// Counts the calls of Render that reach their draw; early returns are not counted.
uint32_t GRRenderEmitter::smuiDraws = 0;

namespace {

using D = GRCmdCache;
constexpr float kREMinLength = 1.1920929e-07f;

// Per-frame memory for vertices and copied indices: the device scratch buffer of the current
// parity, or (without a display device: tools and tests) a host block kept until the next call.
void* REScratch(uint32_t bytes) {
    if (gpGraphicsMgrPtr) {
        if (MMBuffer* b = gpGraphicsMgrPtr->GetDevice().GetScratchBuffer(true)) return b->Get(bytes);
    }
    static std::vector<uint8_t> sHost[2];
    static unsigned sNext = 0;
    // Two host blocks alternate, so a pointer survives one further request. Render needs this: its
    // index copy must not overwrite the vertices generated just before.
    std::vector<uint8_t>& v = sHost[sNext ^= 1];
    v.resize(bytes + 16);
    return v.data();
}

// Texture unit 0 off (address 0, not a cube map, unit type 5) when it is not already.
void REUnbindUnit0(GRCmdCache& c) {
    // Leaves early when the unit is already off, so no state is marked dirty for nothing.
    // SetupCombiners reads these same fields to tell whether a texture is bound.
    if (!c.muiTexFaceAddr[0] && !c.muiTexCube) return;
    c.muiTexFaceAddr[0] = 0;
    c.muiTexCube = 0;
    c.muiDirty[D::kDirty_Texture] |= 0x1;
    c.Set(c.muiTex0Type, 5, D::kDirty_Texture, 0x18);
}

BUVector3 RECross(const BUVector3& a, const BUVector3& b) {
    return BUVector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// A zero vector comes back unchanged instead of being divided by its length.
BUVector3 RENormalised(const BUVector3& v) {
    const float l = std::sqrt(v.Dot(v));
    return l > 0.0f ? v * (1.0f / l) : v;
}

}  // namespace

GRRenderEmitter& GRRenderEmitter::Instance() {
    static GRRenderEmitter sInstance;
    return sInstance;
}

// Compares squares first, so the root is taken only inside the fade range. With a near distance of
// 2 and a fade end of 6, a squared distance of 16 gives (4 - 2) / 4 = 0.5.
float GRRenderEmitter::DistanceFade(float distanceSq, float nearDistance, float nearFade) {
    if (distanceSq >= nearFade * nearFade) return 1.0f;
    // A fade range of no length (or reversed) fades nothing: the particle is not nearer than
    // the near distance, which the caller has already skipped.
    if (!(nearFade > nearDistance)) return 1.0f;
    return (std::sqrt(distanceSq) - nearDistance) / (nearFade - nearDistance);
}

float GRRenderEmitter::FacingFade(float x, float low, float high) {
    // Raising x to low keeps the result from going negative. When low equals high, as with the
    // defaults of 1, x reaches high and the division by zero is never met. With 0.2 and 0.6, an x
    // of 0.4 gives 0.5.
    if (x < low) x = low;
    if (x > 1.0f) x = 1.0f;
    if (x >= high) return 1.0f;
    return (x - low) / (high - low);
}

// Writes n quads into scratch memory, which the caller must use soon and not free. Axes are chosen
// per particle, optionally replaced by velocity-aligned ones, then turned into camera space;
// positions stay in the particle's own space, for Render's matrices to transform.
const GRParticleVertex3DS* GRRenderEmitter::GenerateVtxBuffer(unsigned n, const GOEmitterData* g,
                                                               const PrecalcParticles3DS* pre, const BUVector3& groupRight,
                                                               const BUVector3& groupUp, const BUVector3& forward,
                                                               const BUMatrix& world, const BUMatrix& camera) {
    if (n == 0 || !g || !g->pParticles || !pre) return nullptr;
    // 240 bytes are four vertices of 60, the stride that SetupVtxArrays declares.
    GRParticleVertex3DS* out = static_cast<GRParticleVertex3DS*>(REScratch(240u * n));
    if (!out) return nullptr;
    const RZParticleType* type = static_cast<const RZParticleType*>(g->pType);
    const uint32_t flags = type ? type->GetFlags() : 0;
    const GOParticleType* tp = type ? &type->GetParams() : nullptr;
    const float S = tp ? tp->fVelocityStretch : 0.0f;
    const float H = tp ? tp->fCosFullVisibility : 1.0f, L = tp ? tp->fCosVanishing : 1.0f;
    const float K = g->fNearDistance, G = g->fNearFade;
    const float(*P)[2] = RZParticleTypeBC::sfPivotOffset[RZParticleTypeBC::GetParticlePivot(flags)];
    // Either camera flag is enough to switch both axes to the group's.
    const bool ownAxes = (flags & (kPTFlag_CameraRight | kPTFlag_CameraUp)) == 0;
    const bool aligned = (flags & kPTFlag_VelocityAligned) != 0;
    const bool facing = (flags & 0x2000000u) != 0;
    // Particles on the group's axes share one orientation, so their facing fade is worked out
    // once.
    const float F0 = FacingFade(-world.GetRow(2).Dot(forward), L, H);
    BUMatrix inverse;
    camera.Invert(inverse);
    const BUVector3 camPos = camera.GetRow(3);
    const bool local = (g->uiFlags & 0x40u) != 0;

    unsigned q = 0;
    // Both limits matter: i stays within the particle slots and q within the n quads allocated.
    // Skipped particles do not advance q, so the output has no gaps.
    for (uint32_t i = 0; i < g->uiMaxParticles && q < n; ++i) {
        if (pre[i].ucSkip) continue;
        const APIParticleData& pt = g->pParticles[i];
        const float e = DistanceFade(pre[i].fDistanceSq, K, G);
        BUVector3 up = ownAxes ? pt.vSecondHalfAxis : groupUp;
        BUVector3 right = ownAxes ? pt.vFirstHalfAxis : groupRight;
        // A particle that hardly moves has no usable direction and keeps the axes chosen above.
        // The limit applies to the squared speed, so it is a speed of about 0.003.
        if (aligned && pt.vVelocity.Dot(pt.vVelocity) > 0.00001f) {
            BUVector3 p = pt.vPosition, v = pt.vVelocity;
            // The camera position is in world space, so a local particle's position and velocity
            // are brought there first. Only these copies change.
            if (local) {
                world.TransformPoint(p, p);
                world.TransformVector(v, v);
            }
            const BUVector3 Dv = RENormalised(p - camPos);
            const BUVector3 V = RENormalised(v);
            const BUVector3& A = pt.vEmitUp;
            BUVector3 W;
            // Near-parallel directions are left out because their cross product, and with it the
            // quad's width, would shrink to nothing; they take the camera-based width below.
            if ((flags & 0x1800000u) && V.Dot(A) < 0.999f) {
                W = RECross(A, V);
                // The second cross product turns the width a quarter turn about the velocity,
                // leaving the part of the emit direction that is perpendicular to it.
                if (flags & 0x1000000u) W = RECross(V, W);
            } else {
                // The width is perpendicular to both the line of sight and the velocity. It is not
                // normalised, so it narrows as the particle flies along the view: at 30 degrees it
                // has half its full length.
                W = RECross(Dv, V);
            }
            // Without a stretch the half length is 0.5. Otherwise it grows with speed: a stretch
            // of 100 at speed 2 gives 1.0.
            float len = S != 0.0f ? S * 0.005f * std::sqrt(v.Dot(v)) : 0.5f;
            // The negated test also catches a value that is not a number. A length above zero
            // keeps the up axis usable for the facing test.
            if (!(len >= kREMinLength)) len = kREMinLength;
            up = V * len;
            right = W * 0.5f;
        }
        float f = 1.0f;
        if (facing) {
            // These quads can each face differently, so the normal comes from their final axes.
            // With flag 0x4000000 both sides count; otherwise only a normal pointing against the
            // view does, so a dot product of -0.8 enters the fade as 0.8.
            if (ownAxes || aligned) {
                const float c = RENormalised(RECross(up, right)).Dot(forward);
                f = FacingFade((flags & 0x4000000u) ? std::fabs(c) : -c, L, H);
            } else {
                f = F0;
            }
        }
        BUVector3 tu, tr;
        inverse.TransformVector(tu, up);
        inverse.TransformVector(tr, right);
        // Negating x and z together is a half turn about y, so the axes are not mirrored.
        tu.x = -tu.x, tu.z = -tu.z, tr.x = -tr.x, tr.z = -tr.z;
        const float age = pt.fLife > 0.0f ? pt.fAge / pt.fLife : 0.0f;
        for (unsigned k = 0; k < 4; ++k) {
            // The four vertices repeat the particle's centre, axes and alpha; only the texture
            // coordinate and the pivot offset, scaled by the size, tell the corners apart.
            GRParticleVertex3DS& o = out[4 * q + k];
            o.afPosition[0] = pt.vPosition.x, o.afPosition[1] = pt.vPosition.y, o.afPosition[2] = pt.vPosition.z;
            o.afPosition[3] = age;
            o.afUV[0] = pt.afUV[2 * k], o.afUV[1] = pt.afUV[2 * k + 1];
            o.afUV[2] = P[k][0] * pt.fSize, o.afUV[3] = P[k][1] * pt.fSize;
            o.afUp[0] = tu.x, o.afUp[1] = tu.y, o.afUp[2] = tu.z;
            o.afRight[0] = tr.x, o.afRight[1] = tr.y, o.afRight[2] = tr.z;
            o.fAlpha = f * e;
        }
        ++q;
    }
    // Slots run out before n: the rest are degenerate quads with alpha 0.
    for (; q < n; ++q) std::memset(&out[4 * q], 0, 4 * sizeof(GRParticleVertex3DS));
    // Covers all n quads, the zeroed ones included, since the draw's index count is based on n.
    platform::GpuUpdateBuffer(out, size_t(240) * n);
    return out;
}

void GRRenderEmitter::SetupVtxArrays(const void* indices, unsigned indexCount, const GRParticleVertex3DS* vertices,
                                     unsigned vertexCount) {
    GRCmdBuffer* b = GRCmdBufferMgr::mspActiveCmdBuffer;
    if (!b) return;
    GRCmdCache& c = b->GetCache();
    // Offsets are relative to the start of device memory, so both arrays must already lie there;
    // Render copies host indices beforehand.
    const uint32_t io = platform::GetPhysicalAddress(indices) - platform::kDeviceMemoryPhysicalBase;
    // Must agree with the index size Render assumes: 63 quads have 252 vertices and use bytes, 64
    // have 256 and use 16 bits.
    const uint8_t wide = vertexCount >= 255 ? 1 : 0;
    if (c.muiIndexOffset != io || c.muiIndex16 != wide) {
        c.muiIndexOffset = io;
        c.muiIndex16 = wide;
        c.muiDirty[D::kDirty_Common] |= 0x10;
    }
    c.Set(c.muiVertexCount, indexCount, D::kDirty_Common, 0x20);
    c.Set(c.muiAttrTotal, 5, D::kDirty_VtxArray, 0x4);
    // In vertex order: position with age, texture coordinate with pivot, up, right, alpha. That is
    // 16 + 16 + 12 + 12 + 4 = 60 bytes, the stride set below.
    static const uint8_t kFormats[5] = {15, 15, 11, 11, 3};
    for (unsigned a = 0; a < 5; ++a) c.Set(c.muiAttrFormat[a], kFormats[a], D::kDirty_VtxArray, 0x2);
    c.Set(c.muiFixedMask, 0, D::kDirty_VtxArray, 0x4);
    const uint32_t vo = platform::GetPhysicalAddress(vertices) - platform::kDeviceMemoryPhysicalBase;
    c.Set(c.muiAttrOffset[0], vo, D::kDirty_VtxArray, 0x8);
    for (unsigned k = 0; k < 5; ++k) b->SetVtxArrayElem(0, k, PicaDataVertexAttr(k));
    c.Set(c.muiBufferCompCount[0], 5, D::kDirty_VtxElem, 0x1000);
    c.Set(c.muiBufferStride[0], 60, D::kDirty_VtxElem, 0x1000);
    c.Set(c.muiPrimMode, 3, D::kDirty_Common, 0x400);
}

void GRRenderEmitter::SetupCombiners(const RZParticleType* type) {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    if (!c) return;
    // Texture 0 times the vertex colour; without a texture bound, the vertex colour alone.
    const bool textured = c->muiTex0Type != 5 && (c->muiTexFaceAddr[0] != 0 || c->muiTexCube);
    const uint8_t t = textured ? 3 : 0;
    const uint8_t kSrc[6] = {t, 0, 0, t, 0, 0};
    for (unsigned k = 0; k < 6; ++k) {
        c->Set(c->muiCombSrc[0][k], kSrc[k], D::kDirty_Combiner, 0x1);
        c->Set(c->muiCombOperand[0][k], 0, D::kDirty_Combiner, 0x40);
    }
    c->Set(c->muiCombMode[0][0], textured ? 1 : 0, D::kDirty_Combiner, 0x1000);
    c->Set(c->muiCombMode[0][1], textured ? 1 : 0, D::kDirty_Combiner, 0x1000);
    // The scale of 1 doubles the stage's colour. Render sets it back to 0 after the draw.
    if (!(gpGraphicsMgrPtr && gpGraphicsMgrPtr->IsHalfIntensity()))
        c->Set(c->muiCombScale[0][0], 1, D::kDirty_Combiner, 0x1000000);
    const bool additive = type && (type->GetFlags() & kPTFlag_Depth);
    c->SetBlendFunc(0, c->muiBlendEq[1], 6, additive ? 1 : 7, c->muiBlendSrc[1], c->muiBlendDst[1]);
}

void GRRenderEmitter::Render(const GRRenderEmitterParams& params) {
    GRCmdBuffer* b = GRCmdBufferMgr::mspActiveCmdBuffer;
    if (!b || params.uiCount == 0 || !params.pVertices || !params.pIndices) return;
    GRCmdCache& c = b->GetCache();
    const unsigned n = params.uiCount;
    // The emitter keeps its index lists in host memory: the draw reads a copy in device memory.
    const uint32_t indexBytes = 6 * n * (4 * n >= 255 ? 2 : 1);
    const void* indices = params.pIndices;
    // A physical address of 0 marks host memory, which the GPU cannot read.
    if (!platform::GetPhysicalAddress(indices)) {
        void* copy = REScratch(indexBytes);
        if (!copy) return;
        std::memcpy(copy, params.pIndices, indexBytes);
        platform::GpuUpdateBuffer(copy, indexBytes);
        indices = copy;
    }
    SetupVtxArrays(indices, 6 * n, params.pVertices, 4 * n);
    // Particles are tested against the scene's depth but write none, so blended quads do not hide
    // one another.
    c.SetZMode(true, kPicaTest_LessEqual, false);
    c.Set(c.muiCullMode, 0, D::kDirty_Common, 0x8);
    GRCmdBufferMgr::BindShader(GRRenderer::GetUberShader(), kShader_Emitter);
    const RZParticleType* type = params.pType;
    if (type) b->SetVShaderConstantF(kTypeConstantRegister, &type->GetShaderConstants()[0][0], 15);
    BUMatrix w;
    if (params.pMatrix) w = *params.pMatrix;
    else w.SetIdentity();
    // Transposed so that the translation, held in row 3 of the matrix, lands in the last column,
    // as the view rows below expect.
    float wt[4][4];
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k) wt[r][k] = w.m[k][r];
    // Rows 0 to 2 are view times world for the left eye, rows 3 to 5 for the right. Without a
    // camera both views are the identity.
    float eyes[6][4];
    const GRMainCamera* mc = static_cast<const GRMainCamera*>(params.pCamera);
    for (int e = 0; e < 2; ++e) {
        BUMatrix id;
        id.SetIdentity();
        const BUMatrix& v = mc ? (e == 0 ? mc->mLeftView : mc->mRightView) : id;
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 4; ++k) {
                float s = 0.0f;
                for (int j = 0; j < 4; ++j) s += v.m[r][j] * wt[j][k];
                eyes[3 * e + r][k] = s;
            }
    }
    b->SetVShaderConstantF(kViewRegister, &eyes[0][0], 6);
    GRTexture* tex = nullptr;
    if (type) {
        RZResource* r = type->GetTexture();
        if (r && r->IsResLoaded(false)) tex = static_cast<RZTexture*>(r)->GetTexture(false);
    }
    // Without a loaded texture the unit stays off: the renderer's null texture is whatever
    // lies at the start of device memory, not an image.
    if (tex) GRRenderer::SetTexture(tex, 0, kUVAddr_Clamp);
    else REUnbindUnit0(c);
    // Fog is off for this draw only; the matching call after it sets fog again from the camera.
    if (params.ucDepth && gpGraphicsMgrPtr) gpGraphicsMgrPtr->SetFog(nullptr);
    SetupCombiners(type);
    GRCmdBufferMgr::DrawElements(true);
    ++smuiDraws;
    // From here the state shared with other renderers goes back: depth writes, culling, primitive
    // mode, texture unit 0 and the colour scale.
    c.SetZMode(true, kPicaTest_LessEqual, true);
    c.Set(c.muiCullMode, 1, D::kDirty_Common, 0x8);
    c.Set(c.muiPrimMode, 1, D::kDirty_Common, 0x400);
    REUnbindUnit0(c);
    c.Set(c.muiCombScale[0][0], 0, D::kDirty_Combiner, 0x1000000);
    if (params.ucDepth && gpGraphicsMgrPtr) gpGraphicsMgrPtr->SetFog(const_cast<GRCamera*>(params.pCamera));
}

void GRRenderEmitter::RenderEmitterObj(GOGameObj* obj, GRCamera* camera, float /*distance*/) {
    // The type test has to come before the cast, which is unchecked.
    if (!obj || obj->GetType() != kGOType_Emitter || !camera) return;
    GOEmitterImp* e = static_cast<GOEmitterImp*>(obj);
    GOEmitterRenderView view;
    view.pCamera = camera;
    view.mCameraWorld = camera->mCameraMatrix;
    view.uiCameraKind = camera->mucType;
    // The emitter reuses a group's buffers for one camera within one engine frame.
    view.uiFrame = gpEngineMgrPtr ? gpEngineMgrPtr->GetFrameCounter() : GO3dObjGetFrameContext().uiFrameCounter;
    // The sink is set only while the emitter renders, and its group draws come back through
    // Instance. An early return added between the two calls would leave it set.
    GOEmitterImp::SetRenderSink(&Instance());
    e->Render(view);
    GOEmitterImp::SetRenderSink(nullptr);
}
