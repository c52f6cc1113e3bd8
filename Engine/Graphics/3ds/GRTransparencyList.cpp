// The transparency list: storage on the work buffer, the far-to-near sort and the runs.
#include "Engine/Graphics/3ds/GRTransparencyList.h"

#include <cfloat>
#include <cstdlib>

#include "Engine/GameObj/GO3dObj.h"
#include "Engine/Graphics/3ds/GRRenderEmitter.h"
#include "Engine/Graphics/3ds/GRRenderMotionTrail.h"
#include "Engine/Graphics/3ds/GRRenderOctree.h"
#include "Engine/Graphics/3ds/GRRenderer.h"
#include "Engine/Memory/3ds/MMMemoryMgrImp.h"
#include "Engine/Memory/MMWorkBuffer.h"
#include "Platform/Os/Log.h"

namespace {

// Threads without engine thread data (tools, tests) share this stack.
MMWorkBuffer& TLFallbackWorkBuffer() {
    static MMWorkBuffer sBuffer;
    // Sized on first use; a nonzero size marks it as ready.
    if (sBuffer.GetSize() == 0) sBuffer.Init(0x80000);
    return sBuffer;
}

// Begin, Render and End each look the buffer up again, so the choice must not change while a list
// is open, or a block would be freed to a buffer it did not come from.
MMWorkBuffer& TLWorkBuffer() {
    MMWorkBuffer* w = MMMemoryMgrImp::GetWorkBuffer();
    return w && w->GetSize() ? *w : TLFallbackWorkBuffer();
}

const char* const kTLKindNames[5] = {"octree prims", "octree instances", "3D objects", "emitters", "motion trails"};

// One run: the begin hook, each entry of the kind at the cursor, the end hook.
void TLRun(TransSortEntry**& cursor, GRCamera* camera, unsigned kind) {
    unsigned n = 0;
    if (GRTransparencyList::spfnBeginRun[kind]) GRTransparencyList::spfnBeginRun[kind]();
    // Needs no count: the end marker's kind, 5, matches no run kind and stops the loop.
    while ((*cursor)->ucKind == kind) {
        if (GRTransparencyList::spfnDrawEntry[kind]) GRTransparencyList::spfnDrawEntry[kind](**cursor, camera);
        // Advances even when the kind has no draw hook; otherwise Render would call the same
        // handler on the same entry forever.
        ++cursor;
        ++n;
    }
    if (GRTransparencyList::spfnEndRun[kind]) GRTransparencyList::spfnEndRun[kind]();
    VK_LOG("render", "transparency run: %u %s", n, kTLKindNames[kind]);
}

void TLDraw3dObject(const TransSortEntry& e, GRCamera* camera) {
    // The cast from void* adjusts nothing, so pOwner must have been stored from a GO3dObj pointer,
    // not from a pointer to one of its bases.
    static_cast<GO3dObj*>(e.pOwner)->Render(e.uiIndex, camera, e.fValue, kRenderFlag_Transparent, kRenderPath_Normal);
}

void TLDrawEmitter(const TransSortEntry& e, GRCamera* camera) {
    // Reads the fDistance side of the union, so whoever adds an emitter must fill that and not
    // uiIndex.
    GRRenderEmitter::RenderEmitterObj(static_cast<GOGameObj*>(e.pOwner), camera, e.fDistance);
}

}  // namespace

// This table and the three hook tables below are indexed by Kind_e; a new or reordered kind has to
// change all of them together, along with kTLKindNames.
GRTransparencyList::RunHandler GRTransparencyList::skpfnJmpTable[5] = {
    &GRTransparencyList::RenderOctreeEnv, &GRTransparencyList::RenderOctreeInstance, &GRTransparencyList::Render3dObject,
    &GRTransparencyList::RenderParticles, &GRTransparencyList::RenderMotionTrails};
void (*GRTransparencyList::spfnDrawEntry[5])(const TransSortEntry&, GRCamera*) = {
    &GRRenderOctree::DrawTransEntry, &GRRenderOctree::DrawTransEntry, &TLDraw3dObject, &TLDrawEmitter,
    &GRRenderMotionTrail::DrawTransEntry};
void (*GRTransparencyList::spfnBeginRun[5])() = {
    &GRRenderer::BeginVtxAttribMaterial, &GRRenderer::BeginVtxAttribMaterial, &GRRenderer::BeginVtxAttribMaterial, nullptr,
    &GRRenderMotionTrail::Begin};
void (*GRTransparencyList::spfnEndRun[5])() = {&GRRenderer::EndVtxAttribMaterial, &GRRenderer::EndVtxAttribMaterial,
                                               &GRRenderer::EndVtxAttribMaterial, nullptr, &GRRenderMotionTrail::End};

bool GRTransparencyList::Begin(unsigned capacity) {
    muiCount = 0;
    mpEntries = static_cast<TransSortEntry*>(TLWorkBuffer().Get(uint32_t(capacity * sizeof(TransSortEntry))));
    // Capacity 0 after a failed Get makes Add refuse every entry, so callers may go on without
    // checking the result.
    muiCapacity = mpEntries ? capacity : 0;
    return mpEntries != nullptr;
}

void GRTransparencyList::End() {
    // Must pass the same byte count as Begin requested, which is why muiCapacity is cleared only
    // afterwards.
    if (mpEntries) TLWorkBuffer().Free(uint32_t(muiCapacity * sizeof(TransSortEntry)), mpEntries);
    mpEntries = nullptr;
    muiCapacity = 0;
    muiCount = 0;
}

int GRTransparencyList::CompareTransSortEntries(const void* a, const void* b) {
    // qsort passes pointers to the array's elements, which are themselves pointers, hence the
    // double indirection.
    const float x = (*static_cast<const TransSortEntry* const*>(a))->fDepthKey;
    const float y = (*static_cast<const TransSortEntry* const*>(b))->fDepthKey;
    const bool xn = x != x, yn = y != y;
    // Without this, a NaN would compare equal to every key and the order would be inconsistent,
    // which qsort does not allow. Keys 3, NaN, 10 come out as 10, 3, NaN.
    if (xn || yn) return xn == yn ? 0 : (xn ? 1 : -1);
    return x > y ? -1 : (x < y ? 1 : 0);
}

void GRTransparencyList::Render(GRCamera* camera) {
    if (muiCount == 0) return;
    MMWorkBuffer& w = TLWorkBuffer();
    // Sorts pointers, leaving the entries in place; the extra slot holds the end marker.
    const uint32_t bytes = uint32_t((muiCount + 1) * sizeof(TransSortEntry*));
    TransSortEntry** order = static_cast<TransSortEntry**>(w.Get(bytes));
    // With no room for the pointer array nothing is drawn, but the list stays valid for End.
    if (!order) return;
    for (uint32_t i = 0; i < muiCount; ++i) order[i] = &mpEntries[i];
    static TransSortEntry sEnd;
    sEnd.ucKind = TransSortEntry::kKind_End;
    sEnd.fDepthKey = -FLT_MAX;
    order[muiCount] = &sEnd;
    // Only muiCount elements are sorted, so the marker stays last even behind NaN keys. Entries
    // with equal keys come out in no guaranteed order.
    std::qsort(order, muiCount, sizeof(TransSortEntry*), &CompareTransSortEntries);
    VK_LOG("render", "transparency list: %u entries sorted far to near", muiCount);
    TransSortEntry** cursor = order;
    // Only neighbours are grouped, which preserves the depth order: sorted kinds 2, 2, 3, 2 give
    // three runs, not two. A stored entry left at the default kind would end drawing here and drop
    // everything nearer.
    while ((*cursor)->ucKind != TransSortEntry::kKind_End) {
        const unsigned kind = (*cursor)->ucKind;
        // Keeps an unknown kind from indexing past the handler table.
        if (kind >= 5) break;
        skpfnJmpTable[kind](cursor, camera);
    }
    // Frees through order because cursor has moved on. This has to happen before End, since the
    // work buffer is a stack and this block lies above the entries.
    w.Free(bytes, order);
}

void GRTransparencyList::RenderOctreeEnv(TransSortEntry**& cursor, GRCamera* camera) { TLRun(cursor, camera, 0); }
void GRTransparencyList::RenderOctreeInstance(TransSortEntry**& cursor, GRCamera* camera) { TLRun(cursor, camera, 1); }
void GRTransparencyList::Render3dObject(TransSortEntry**& cursor, GRCamera* camera) { TLRun(cursor, camera, 2); }
void GRTransparencyList::RenderParticles(TransSortEntry**& cursor, GRCamera* camera) { TLRun(cursor, camera, 3); }
void GRTransparencyList::RenderMotionTrails(TransSortEntry**& cursor, GRCamera* camera) { TLRun(cursor, camera, 4); }
