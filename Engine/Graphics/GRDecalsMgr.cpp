// Decal creation by projection and the decal pass: fade, batches, GPU memory.
#include "Engine/Graphics/GRDecalsMgr.h"

#include <cmath>
#include <cstring>
#include <new>

#include "Engine/Graphics/GRCamera.h"
#include "Engine/Graphics/GRGraphicsMgr.h"
#include "Engine/Graphics/GROctree.h"
#include "Engine/Graphics/3ds/GRRenderDecals.h"
#include "Engine/Graphics/3ds/GRRenderFx.h"
#include "Engine/Memory/3ds/MMMemoryMgrImp.h"
#include "Engine/Memory/MMWorkBuffer.h"
#include "Engine/Resources/RZTexture.h"
#include "Platform/Os/Log.h"

// Projects decals onto octree geometry, keeps the resulting triangles in a group's slot and draws
// them for a camera. CreateInstance derives an up vector and passes on to CreateInstanceWithUp,
// which projects first and takes a slot only when geometry was found. RenderPass reaches the
// manager through the global pointer; RenderDecals then walks the groups, CollectBatches gathers
// the vertices of decals that have not faded out, and RenderDecalBatch copies each batch into
// frame memory for the GPU.
GRDecalsMgr* gpDecalsMgrPtr = nullptr;
uint32_t GRDecalsMgrImp::suiBatchLimit = 0;
uint32_t GRDecalsMgrImp::suiBatches = 0;
uint32_t GRDecalsMgrImp::suiVerticesDrawn = 0;

namespace {

// Indices are at most 16 bits wide, so 65536 vertices (0 to 65535) is the most one batch can
// address.
constexpr uint32_t kDecalMaxBatch = 65536;
constexpr uint32_t kDecalVertexBytes = 24;
constexpr uint32_t kDecalHeapBatch = 4096;

// Rounds up to a multiple of 128: 6 vertices take 144 bytes and become 256, their 6 index bytes
// become 128.
uint32_t DecalRound128(uint32_t n) { return (n + 127u) & ~127u; }

}  // namespace

// ---- Creation ----

BUVector3 GRDecalsMgr::DeriveUp(const BUVector3& d) {
    const float ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
    int axis;
    // Picks the axis with the smallest magnitude, because an axis nearly parallel to the direction
    // would leave almost nothing after the projection below. A zero direction ends up with z.
    if (ax >= ay) axis = az > ay ? 1 : 2;
    else axis = az > ax ? 0 : 2;
    BUVector3 unit(axis == 0 ? 1.0f : 0.0f, axis == 1 ? 1.0f : 0.0f, axis == 2 ? 1.0f : 0.0f);
    const float comp = axis == 0 ? d.x : (axis == 1 ? d.y : d.z);
    const float len2 = d.LengthSq();
    // Removes the part of the axis that lies along d. For d = (2, 1, 2) the axis is y, comp is 1
    // and len2 is 9, giving (-2/9, 8/9, -2/9), whose dot product with d is 0. The length test
    // avoids dividing by zero.
    BUVector3 up = len2 > 0.0f ? unit - d * (comp / len2) : unit;
    const float l = up.Length();
    return l > 0.0f ? up / l : unit;
}

uint32_t GRDecalsMgr::CreateInstance(uint32_t group, const BUVector3& origin, const BUVector3& target, float size) {
    return CreateInstanceWithUp(group, origin, target, DeriveUp(target - origin), size);
}

uint32_t GRDecalsMgr::CreateInstanceWithUp(uint32_t group, const BUVector3& origin, const BUVector3& target,
                                           const BUVector3& up, float size) {
    const BUVector3 d = target - origin;
    if (std::fabs(d.x) <= 0.001f && std::fabs(d.y) <= 0.001f && std::fabs(d.z) <= 0.001f) return kNoInstance;
    Group* g = FindGroup(group);
    if (!g) return kNoInstance;
    GROctree* gathered[64];
    GROctree* const* list = mppOctrees;
    uint32_t count = muiOctreeCount;
    // Without an explicit list the octrees are gathered from the graphics manager, up to the 64
    // the local array holds; without a graphics manager the count stays 0.
    if (!list) {
        count = 0;
        for (GROctree* o = gpGraphicsMgrPtr ? gpGraphicsMgrPtr->GetOctreeList() : nullptr; o && count < 64;
             o = o->pNextOctree)
            gathered[count++] = o;
        list = gathered;
    }
    uint16_t vertexCount = 0;
    GRVertex* vertices = nullptr;
    // The projection runs before a slot is chosen, so a miss neither uses up a slot nor overwrites
    // an older decal. On success the vertex array belongs to this method until Use takes it.
    if (!GRProjectInOctrees(list, count, origin, target, up, size, vertexCount, vertices, kMaxTriangles,
                            kProjectionMask, false))
        return kNoInstance;
    const int slot = ChooseSlot(g);
    if (slot < 0) {
        // A group without slots keeps nothing.
        delete[] vertices;
        return kNoInstance;
    }
    GRDecal& decal = g->pDecals[slot];
    decal.Use(target, size, vertices, vertexCount);
    // Use has already raised the generation, so the handle must be built after it. Slot 3 at
    // generation 2 gives 0x00020003.
    return uint32_t(slot) | uint32_t(decal.usGeneration) << 16;
}

// ---- Drawing ----

float GRDecalsMgrImp::DecalAlpha(const Group& g, const GRDecal& decal, const GRCamera* camera) {
    // Scaling by the tangent of half the field of view makes a zoomed-in camera see decals as
    // nearer, so they fade later. Distance is measured to the sphere's surface and is negative
    // inside it.
    const float k = std::tan(camera->mfFov * 0.5f);
    const float distance = ((camera->mvPosition - decal.mSphere.center).Length() - decal.mSphere.radius) * k;
    if (distance > g.fFadeEnd) return 0.0f;
    float alpha = decal.fOpacity;
    // Linear ramp: with start 10 and end 20, a distance of 15 halves the opacity. Equal start and
    // end would divide by zero, so they give a hard cut instead.
    if (distance > g.fFadeStart && g.fFadeEnd != g.fFadeStart)
        alpha *= (g.fFadeEnd - distance) / (g.fFadeEnd - g.fFadeStart);
    return alpha * g.fOpacity;
}

void GRDecalsMgrImp::RenderPass(GRCamera* camera) {
    VK_LOG("render", "pass decals");
    if (gpDecalsMgrPtr) gpDecalsMgrPtr->RenderDecals(camera);
}

void GRDecalsMgrImp::RenderDecals(GRCamera* camera) {
    if (!mpFirst || !camera) return;
    GRRenderDecals::Begin(camera);
    for (Group* g = mpFirst; g; g = g->pNext) RenderDecalGroup(*g, camera);
    GRRenderDecals::End();
}

void GRDecalsMgrImp::RenderDecalGroup(Group& g, GRCamera* camera) {
    // A group made without a texture (tools) draws its marks flat; a texture that is not
    // loaded skips the group.
    GRTexture* texture = g.pTexture ? g.pTexture->GetTexture(false) : nullptr;
    if (g.pTexture && !texture) return;
    GRRenderDecals::SetupTextureAndCombiners(texture, g.bAdditive);
    // The batch comes from the thread's scratch stack; a thread without one uses the heap.
    MMWorkBuffer* work = MMMemoryMgrImp::GetWorkBuffer();
    uint32_t capacity = work && work->GetSize() ? (work->GetSize() - work->GetTop()) / kDecalVertexBytes : kDecalHeapBatch;
    if (capacity > kDecalMaxBatch) capacity = kDecalMaxBatch;
    if (suiBatchLimit && capacity > suiBatchLimit) capacity = suiBatchLimit;
    if (capacity < 3) return;
    const bool scratch = work && work->GetSize();
    GRVertex* batch = scratch ? static_cast<GRVertex*>(work->Get(capacity * kDecalVertexBytes))
                              : new (std::nothrow) GRVertex[capacity];
    if (!batch) return;
    // The lambda captures nothing so that it converts to the plain function pointer BatchFn; the
    // manager travels through the context argument.
    CollectBatches(g, camera, batch, capacity, [](const GRVertex* v, uint32_t n, void* self) {
        static_cast<GRDecalsMgrImp*>(self)->RenderDecalBatch(v, n);
    }, this);
    // The scratch block is given back with the same byte count it was taken with. The vertices are
    // no longer needed, since RenderDecalBatch copied them.
    if (scratch) work->Free(capacity * kDecalVertexBytes, batch);
    else delete[] batch;
}

void GRDecalsMgrImp::CollectBatches(const Group& g, const GRCamera* camera, GRVertex* batch, uint32_t capacity,
                                    BatchFn draw, void* context) {
    uint32_t n = 0;
    for (uint16_t s = 0; s < g.usUsed; ++s) {
        const GRDecal& d = g.pDecals[s];
        if (!d.pVertices || d.usVertexCount == 0) continue;
        const float alpha = DecalAlpha(g, d, camera);
        if (alpha == 0.0f) continue;
        if (d.usVertexCount > capacity) {
            // Larger than a whole batch: it cannot be drawn without writing past the batch.
            VK_LOG("render", "decal of %u vertices skipped: batches hold %u", unsigned(d.usVertexCount), capacity);
            continue;
        }
        // Decals are not split across batches. With a capacity of 100 and 90 vertices waiting, a
        // decal of 12 sends the 90 off and starts again at 0. The size check above ensures n is
        // not 0 here.
        if (n + d.usVertexCount > capacity) {
            draw(batch, n, context);
            n = 0;
        }
        const uint32_t colour = 0xFFFFFF00u | uint32_t(alpha * 255.0f);
        for (uint16_t v = 0; v < d.usVertexCount; ++v) {
            batch[n] = d.pVertices[v];
            batch[n].uiColour = colour;
            ++n;
        }
    }
    if (n) draw(batch, n, context);
}

void GRDecalsMgrImp::RenderDecalBatch(const GRVertex* vertices, uint32_t n) {
    const bool byteIndices = n < 255;
    const uint32_t vbytes = DecalRound128(n * kDecalVertexBytes);
    const uint32_t ibytes = DecalRound128(n * (byteIndices ? 1 : 2));
    ++suiBatches;
    suiVerticesDrawn += n;
    // Vertices and indices share one block, indices after the rounded vertex bytes. When frame
    // memory runs out, the batch is dropped.
    uint8_t* block = GRFxFrameAlloc(vbytes + ibytes);
    if (!block) return;
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t* p = block + i * kDecalVertexBytes;
        std::memcpy(p, vertices[i].afPos, 12);
        // Colour words are 0xRRGGBBAA; the GPU reads the bytes R, G, B, A.
        const uint32_t c = vertices[i].uiColour;
        const uint8_t rgba[4] = {uint8_t(c >> 24), uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)};
        std::memcpy(p + 12, rgba, 4);
        std::memcpy(p + 16, &vertices[i].fU, 4);
        std::memcpy(p + 20, &vertices[i].fV, 4);
    }
    uint8_t* idx = block + vbytes;
    // The vertices are already a plain triangle list, so the indices just count up from 0.
    for (uint32_t i = 0; i < n; ++i) {
        if (byteIndices) {
            idx[i] = uint8_t(i);
        } else {
            const uint16_t v = uint16_t(i);
            std::memcpy(idx + 2 * i, &v, 2);
        }
    }
    // The CPU's writes must be flushed before the GPU is given the block's offsets.
    GRFxFlush(block, vbytes + ibytes);
    GRRenderDecals::Render(GRFxDeviceOffset(block), GRFxDeviceOffset(idx), n, byteIndices);
}
