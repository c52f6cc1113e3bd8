// The motion trail pass: per-frame buffers, strip indices, vertices, constants and combiners.
#include "Engine/Graphics/3ds/GRRenderMotionTrail.h"

#include <cmath>

#include "BaseUtils/BUScopedLock.h"
#include "Engine/Graphics/GRCamera.h"
#include "Engine/Graphics/GRClippingMgrBC.h"
#include "Engine/Graphics/GRGraphicsMgr.h"
#include "Engine/Graphics/3ds/GRCmdBuffer.h"
#include "Engine/Graphics/3ds/GRCmdBufferMgr.h"
#include "Engine/Graphics/3ds/GRRenderFx.h"
#include "Engine/Graphics/3ds/GRRenderer.h"
#include "Engine/Graphics/3ds/GRShader.h"
#include "Engine/Graphics/3ds/GRTransparencyList.h"
#include "Engine/Resources/RZMotionTrail.h"
#include "Engine/Resources/RZTexture.h"
#include "Platform/Os/Log.h"

// Draws motion trails as indexed triangle strips in two steps. RenderPass goes through the visible
// trails and queues those that pass PreRender in the transparency list; DrawTransEntry later hands
// an entry to Render, which builds or reuses the frame's buffers, sets layout, constants, texture
// and combiners, and issues the draw. Begin has to come before such draws, to bind the shader and
// turn depth writing off, and End after them to restore the state. Copies share the buffers of
// their source, built at most once per engine frame; suiBuilds counts the builds.
uint32_t GRRenderMotionTrail::suiBuilds = 0;

namespace {

using D = GRCmdCache;
// Set by Render once it binds a texture, so that End unbinds unit 0 only when a trail used it.
bool gTrailTextureBound = false;

void TrailSet4(float* d, const BUVector3& p, float w) { d[0] = p.x, d[1] = p.y, d[2] = p.z, d[3] = w; }

}  // namespace

void GRRenderMotionTrail::Begin() {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    if (!c) return;
    GRCmdBufferMgr::BindShader(GRRenderer::GetUberShader(), kShader_MotionTrail);
    c->SetZMode(true, kPicaTest_LessEqual, false);
    c->Set(c->muiCullMode, 0, D::kDirty_Common, 0x8);
    gTrailTextureBound = false;
}

void GRRenderMotionTrail::End() {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    if (!c) return;
    c->SetZMode(true, kPicaTest_LessEqual, true);
    c->Set(c->muiCullMode, 1, D::kDirty_Common, 0x8);
    if (gTrailTextureBound) GRFxUnbindTexture0();
    gTrailTextureBound = false;
    GRFxSetCombinerRgbScale(0, 0);
}

// Walks from the given frame to older ones and counts the unbroken run. The first frame counts
// whatever its flags, but ends the run if paused; an older one must be live and not paused. Live,
// live, paused gives 2, and null gives 0.
uint32_t GRRenderMotionTrail::CountFrames(const GRMotionTrailFrame* f) {
    uint32_t n = 0;
    while (f) {
        ++n;
        if (!f->pOlder || (f->uiFlags & kMTFrame_Paused)) break;
        const GRMotionTrailFrame* o = f->pOlder;
        if ((o->uiFlags & kMTFrame_Paused) || !(o->uiFlags & kMTFrame_Live)) break;
        f = o;
    }
    return n;
}

// Zigzags between row j and row j + 1, with b vertices to a row. Strips are joined by repeating
// the last index and the first of the next strip, which yields triangles without area: three
// frames with b = 2 give 0 2 1 3, 3 2, 2 4 3 5. Indices are 16-bit, so frames * b may not exceed
// 65,536.
uint32_t GRRenderMotionTrail::BuildIndices(uint16_t* out, uint32_t frames, uint32_t b) {
    uint32_t k = 0;
    for (uint32_t j = 0; j + 1 < frames; ++j) {
        for (uint32_t n = 0; n < b; ++n) {
            out[k++] = uint16_t(j * b + n);
            out[k++] = uint16_t((j + 1) * b + n);
        }
        if (j + 2 < frames) {
            out[k++] = uint16_t((j + 2) * b - 1);
            out[k++] = uint16_t((j + 1) * b);
        }
    }
    return k;
}

void GRRenderMotionTrail::GenerateVtxBuffer(GRMotionTrailVtx3DS* out, const GRMTVtxBufParams& p, uint32_t frames) {
    const GRMotionTrailBC* t = p.pTrail;
    const GRMotionTrailFrame* f = p.pStart;
    const uint32_t points = p.uiPoints;
    for (uint32_t k = 0; k < frames && f; ++k, f = f->pOlder) {
        // Age grows from 0 towards 1 as the remaining life runs out: 0.5 left of 2 gives 0.75.
        // Without a duration a frame counts as fully aged. The next test turns NaN and negative
        // ages into 0.
        float age = p.fLife > 0.0f ? 1.0f - f->fLife / p.fLife : 1.0f;
        if (!(age >= 0.0f)) age = 0.0f;
        float factor = 0.0f;
        unsigned section = 0;
        t->GetColorFactorAndSection(age, factor, section);
        const uint8_t fb = uint8_t(std::fmin(std::fmax(factor, 0.0f), 1.0f) * 255.0f);
        // V comes from the frame's own coordinate, else from its index over the live count (index
        // 3 of 12 gives 0.25), else from the age, which also covers a live count of 0.
        const float v = p.bVFromTexCoord ? f->fTexCoord : (p.bVFromIndex && p.fLiveCount > 0.0f ? float(k) / p.fLiveCount : age);
        const BUVector3* pos = t->GetPos(f);
        if (points <= 1) {
            const GRMotionTrailFrame* o = f->pOlder;
            // A single-point trail puts two vertices at one place, told apart by w and aucInfo[2],
            // with the older position as second attribute. A frame without a live older one
            // repeats its own position.
            const BUVector3 prev = o && (o->uiFlags & kMTFrame_Live) ? t->GetPos(o)[0] : pos[0];
            for (uint32_t s = 0; s < 2; ++s) {
                GRMotionTrailVtx3DS& vx = out[k * 2 + s];
                TrailSet4(vx.afCur, pos[0], float(s));
                TrailSet4(vx.afPrev, prev, v);
                vx.aucInfo[0] = uint8_t(section);
                vx.aucInfo[1] = fb;
                vx.aucInfo[2] = s == 0 ? 2 : 0;
                vx.aucInfo[3] = 0;
            }
        } else {
            // Running sums of squared segment lengths, for up to four points. Segments of length 1
            // and 2 give 0, 1, 5 and so w values of 0, 0.2 and 1. When all points coincide, w is 0
            // instead of a division by zero.
            float c[4] = {0, 0, 0, 0};
            for (uint32_t j = 1; j < points; ++j) c[j] = c[j - 1] + (pos[j] - pos[j - 1]).LengthSq();
            const float total = c[points - 1];
            for (uint32_t j = 0; j < points; ++j) {
                GRMotionTrailVtx3DS& vx = out[k * points + j];
                TrailSet4(vx.afCur, pos[j], j == 0 || total <= 0.0f ? 0.0f : c[j] / total);
                TrailSet4(vx.afPrev, pos[j], v);
                vx.aucInfo[0] = uint8_t(section);
                vx.aucInfo[1] = fb;
                vx.aucInfo[2] = 0;
                vx.aucInfo[3] = uint8_t(j);
            }
        }
    }
}

const GRMotionTrail::Buffers* GRRenderMotionTrail::GetMotionTrailBuffers(GRMotionTrail* trail, const GRMTVtxBufParams& p) {
    GRMotionTrail* owner = trail->IsCopy() ? static_cast<GRMotionTrail*>(trail->GetSource()) : trail;
    if (!owner) return nullptr;
    GRMotionTrail::Buffers& r = owner->mBuffers;
    const uint32_t frame = GRMotionTrailBC::EngineFrame();
    // The stamp is set before memory is requested, so a failed or empty build also stands for the
    // rest of the frame and Render skips the trail.
    if (r.uiBuildStamp == frame) return &r;
    const uint32_t b = p.uiPoints < 2 ? 2 : p.uiPoints;
    const uint32_t F = CountFrames(p.pStart);
    r.pIndices = nullptr;
    r.pVertices = nullptr;
    r.uiIndexCount = 0;
    r.uiFrameCount = F;
    r.uiBuildStamp = frame;
    if (F > 1) {
        // Must equal what BuildIndices writes, since the vertices follow the indices in one block:
        // 3 frames with b = 2 need 10 indices, 20 bytes rounded up to 32, then 6 vertices of 36
        // bytes.
        const uint32_t I = 2 * b * (F - 1) + 2 * (F - 1) - 2;
        const uint32_t ibytes = (I * 2 + 15) & ~15u;
        uint8_t* block = GRFxFrameAlloc(ibytes + b * F * 36);
        if (block) {
            r.pIndices = reinterpret_cast<uint16_t*>(block);
            r.pVertices = reinterpret_cast<GRMotionTrailVtx3DS*>(block + ibytes);
            r.uiIndexCount = BuildIndices(r.pIndices, F, b);
            GenerateVtxBuffer(r.pVertices, p, F);
            GRFxFlush(block, ibytes + b * F * 36);
        } else {
            r.uiFrameCount = 0;
        }
    }
    ++suiBuilds;
    return &r;
}

void GRRenderMotionTrail::SetupVtxShaderConstants(const GRMTVtxBufParams& p, GRCamera* camera) {
    GRCmdBuffer* b = GRCmdBufferMgr::mspActiveCmdBuffer;
    if (!b) return;
    // A copy shares its source's vertices, so its own relative transform has to come in through
    // the view constants.
    GRFxSetViewConstants(camera, p.bCopy ? p.pRelative : nullptr);
    float keys[24][4] = {};
    if (p.pDefinition) {
        for (unsigned ch = 0; ch < 4; ++ch) {
            for (unsigned k = 0; k < 3; ++k) {
                const BUVector4& key = p.pDefinition->GetKey(ch, k);
                const BUVector4& d = p.pDefinition->GetDelta(ch, k);
                const float kv[4] = {key.x, key.y, key.z, key.w}, dv[4] = {d.x, d.y, d.z, d.w};
                // Keys take registers 11 to 22 and their deltas 23 to 34: channel 2, key 1 is in
                // 18 and its delta in 30.
                for (unsigned e = 0; e < 4; ++e) keys[ch * 3 + k][e] = kv[e], keys[12 + ch * 3 + k][e] = dv[e];
            }
        }
    }
    b->SetVShaderConstantF(11, &keys[0][0], 24);
    const float misc[4] = {p.fOpacity, p.fHalfWidth, float(p.uiPoints), 0.0f};
    b->SetVShaderConstantF(35, misc, 1);
}

void GRRenderMotionTrail::SetupCombiners(bool textured, bool additive) {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    if (!c) return;
    GRFxSetCombinerStage(0, kFxSrc_Primary, textured ? kFxSrc_Texture0 : kFxSrc_Constant,
                         textured ? kFxComb_Modulate : kFxComb_Replace);
    if (!(gpGraphicsMgrPtr && gpGraphicsMgrPtr->IsHalfIntensity())) GRFxSetCombinerRgbScale(0, 1);
    // The source is weighted by its alpha. The target keeps its full value when additive (1) and
    // is weighted by one minus that alpha otherwise (7).
    c->SetBlendFunc(0, c->muiBlendEq[1], 6, additive ? 1 : 7, c->muiBlendSrc[1], c->muiBlendDst[1]);
}

void GRRenderMotionTrail::Render(GRMotionTrail* trail, GRCamera* camera, float distance) {
    if (!trail || !GRCmdBufferMgr::ActiveCache()) return;
    // The definition and the frames, which its loading on another thread may change.
    BUScopedLock<BUCriticalSection> definitions(RZMotionTrail::DefinitionsLock());
    const GRMotionTrailBC* drawn = trail->GetDrawn();
    if (!drawn || !drawn->GetDefinition()) return;
    const RZMotionTrail* def = drawn->GetDefinition();
    GRMTVtxBufParams p;
    p.uiPoints = drawn->PointCount();
    p.pTrail = drawn;
    p.pDefinition = def;
    p.pStart = drawn->mFrames.Head();
    p.pRelative = &trail->mRelative;
    p.fLiveCount = float(drawn->mFrames.GetLiveCount());
    p.fLife = def->GetDuration();
    p.fOpacity = trail->GetOpacity(def, camera, distance);
    p.fHalfWidth = drawn->mSettings.fWidth * 0.5f;
    p.bVFromTexCoord = (def->GetFlags() & 0x1) != 0;
    p.bVFromIndex = (def->GetFlags() & 0x4) != 0;
    p.bCopy = trail->IsCopy();
    if (!p.pStart) return;
    const GRMotionTrail::Buffers* r = GetMotionTrailBuffers(trail, p);
    // A strip needs two rows of vertices. Checked before any state is set, so a skipped trail
    // leaves the cache alone.
    if (!r || r->uiFrameCount < 2 || !r->pIndices) return;
    static const uint8_t kFormats[3] = {kFxFmt_Float4, kFxFmt_Float4, kFxFmt_UByte4};
    GRFxSetLayout(GRFxDeviceOffset(r->pVertices), kFormats, 3, 36);
    GRFxSetIndices(GRFxDeviceOffset(r->pIndices), true, r->uiIndexCount);
    SetupVtxShaderConstants(p, camera);
    const GRTexture* texture = nullptr;
    if (RZResource* t = def->GetTexture()) texture = static_cast<RZTexture*>(t)->GetTexture(false);
    if (texture) {
        GRRenderer::SetTexture(texture, 0, kUVAddr_Clamp);
        gTrailTextureBound = true;
    }
    SetupCombiners(texture != nullptr, (def->GetFlags() & 0x2) != 0);
    GRCmdBufferMgr::DrawElements(true);
}

bool GRRenderMotionTrail::PreRender(const GRMotionTrail* trail, float distance) {
    BUScopedLock<BUCriticalSection> definitions(RZMotionTrail::DefinitionsLock());
    const GRMotionTrailBC* drawn = trail ? trail->GetDrawn() : nullptr;
    if (!drawn || drawn->muiVertexCount == 0 || !drawn->GetDefinition()) return false;
    const GRMotionTrailFrame* head = drawn->mFrames.Head();
    if (!head || !(head->uiFlags & kMTFrame_Live)) return false;
    const float fade = drawn->GetDefinition()->GetFadeOutDistance();
    // A fade distance of 0 or less means no limit; with 50, a trail at exactly 50 is still queued.
    return !(fade > 0.0f && distance > fade);
}

void GRMotionTrailImp::PreRender(GRCamera* camera, GRTransparencyList* list, float distance) {
    GRMotionTrail* self = static_cast<GRMotionTrail*>(this);
    if (!camera || !list || !GRRenderMotionTrail::PreRender(self, distance)) return;
    TransSortEntry e;
    e.ucKind = TransSortEntry::kKind_MotionTrail;
    // The entry holds a plain pointer, so the trail must live until the list has been drawn.
    e.pOwner = self;
    // Projects the box centre onto row 2 of the camera matrix. The camera position is not
    // subtracted, which shifts the trails' keys alike and leaves their order unchanged.
    e.fDepthKey = GetClipBox().vCenter.Dot(camera->mCameraMatrix.GetRow(2));
    e.fValue = 1.0f;
    e.fDistance = distance;
    e.uiWord = 0;
    list->Add(e);
}

void GRRenderMotionTrail::DrawTransEntry(const TransSortEntry& e, GRCamera* camera) {
    Render(static_cast<GRMotionTrail*>(e.pOwner), camera, e.fDistance);
}

void GRRenderMotionTrail::RenderPass(GRCamera* camera, GRTransparencyList* list) {
    VK_LOG("render", "pass motion trails");
    if (!camera || !gpClippingMgrPtr) return;
    uint32_t count = 0;
    const GRObjClipResult* r = gpClippingMgrPtr->GetVisibleMotionTrail(camera->muiClipCamHandle, &count);
    for (uint32_t i = 0; r && i < count; ++i) {
        if (!r[i].pObj) continue;
        static_cast<GRMotionTrail*>(static_cast<GRMotionTrailBC*>(r[i].pObj))->PreRender(camera, list, r[i].fDistance);
    }
}
