// Decal groups, slots, handles and the choice of the slot to reuse.
#include "Engine/Graphics/GRDecalsMgrBC.h"

#include <cfloat>
#include <new>

#include "Engine/GameObj/GOCamera.h"
#include "Engine/Graphics/GRCamera.h"
#include "Engine/Graphics/GRFxCameras.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Engine/Resources/RZTexture.h"

// Keeps decal groups in a linked list, each with a fixed array of slots that own their projected
// vertices. A new decal gets its slot from ChooseSlot, which turns to GetBestSlotForDecal once the
// group is full and no slot is empty or transparent; that choice asks spfnViewers where decals are
// seen from. GRDecal::Use then fills the slot and raises its generation, which FindInstance
// compares with the one in a handle.
GRDecalsMgrBC::ViewerFn GRDecalsMgrBC::spfnViewers = &GRDecalsMgrBC::DefaultViewers;

void GRDecal::Use(const BUVector3& target, float size, GRVertex* vertices, uint16_t count) {
    mSphere = BUSphere(target, size);
    // The old array must go first: FreeVertices also clears the pointer and the count set just
    // below.
    FreeVertices();
    pVertices = vertices;
    usVertexCount = count;
    fOpacity = 1.0f;
    ++usGeneration;
}

void GRDecal::FreeVertices() {
    delete[] pVertices;
    pVertices = nullptr;
    usVertexCount = 0;
}

unsigned GRDecalsMgrBC::DefaultViewers(GRDecalViewer out[2]) {
    GRFxCamera cams[2];
    const unsigned n = GRGetFxCameras(cams);
    unsigned k = 0;
    for (unsigned i = 0; i < n; ++i) {
        // Cameras without a render camera are left out and the rest packed from out[0], so the
        // returned count can be smaller than n. The plane pointers still refer to the cameras' own
        // arrays.
        if (!cams[i].pRender) continue;
        out[k].vPosition = cams[i].pGame->GetWorldPosition();
        out[k].pPlanes = cams[i].pRender->maPlanes;
        out[k].uiPlaneCount = cams[i].pRender->muiPlaneCount;
        ++k;
    }
    return k;
}

GRDecalsMgrBC::~GRDecalsMgrBC() {
    while (mpFirst) DestroyGroup(mpFirst->uiId);
}

uint32_t GRDecalsMgrBC::CreateGroup(RZTexture* texture, uint16_t maximum, float fadeStart, float fadeEnd, bool additive) {
    Group* g = new (std::nothrow) Group();
    if (!g) return 0;
    // A maximum of 0 is allowed and leaves pDecals null; ChooseSlot then returns -1. Both
    // allocations come before the id and the list are touched, so a failure changes neither.
    if (maximum) {
        g->pDecals = new (std::nothrow) GRDecal[maximum];
        if (!g->pDecals) {
            delete g;
            return 0;
        }
    }
    g->uiId = muiNextId++;
    g->fFadeStart = fadeStart;
    g->fFadeEnd = fadeEnd;
    g->bAdditive = additive;
    g->usMax = maximum;
    g->pTexture = texture;
    if (texture) {
        texture->Get();
        if (gpResourceMgrPtr) gpResourceMgrPtr->AcquireDiscardableData(texture, kResPriority_Low, false);
    }
    // Appending at the tail makes list order, and so drawing order, the order of creation.
    if (mpLast) mpLast->pNext = g;
    else mpFirst = g;
    mpLast = g;
    return g->uiId;
}

void GRDecalsMgrBC::DestroyGroup(uint32_t id) {
    Group* prev = nullptr;
    Group* g = mpFirst;
    while (g && g->uiId != id) prev = g, g = g->pNext;
    if (!g) return;
    if (prev) prev->pNext = g->pNext;
    else mpFirst = g->pNext;
    // If the last group goes, the tail moves back to its predecessor, or to null when the list is
    // now empty; CreateGroup would otherwise append to a freed group.
    if (mpLast == g) mpLast = prev;
    delete[] g->pDecals;
    if (g->pTexture) {
        if (gpResourceMgrPtr) gpResourceMgrPtr->ReleaseDiscardableData(g->pTexture, false);
        g->pTexture->Release();
    }
    delete g;
}

GRDecalsMgrBC::Group* GRDecalsMgrBC::FindGroup(uint32_t id) const {
    for (Group* g = mpFirst; g; g = g->pNext) {
        if (g->uiId == id) return g;
    }
    return nullptr;
}

void GRDecalsMgrBC::SetGroupOpacity(uint32_t id, float opacity) {
    if (Group* g = FindGroup(id)) g->fOpacity = opacity;
}

GRDecal* GRDecalsMgrBC::FindInstance(uint32_t group, uint32_t handle) const {
    Group* g = FindGroup(group);
    const uint32_t slot = handle & 0xFFFFu;
    // For handle 0x00020003 this checks slot 3 for generation 2. kNoInstance gives slot 65535,
    // which usUsed cannot exceed, so it finds nothing.
    if (!g || slot >= g->usUsed || g->pDecals[slot].usGeneration != (handle >> 16)) return nullptr;
    return &g->pDecals[slot];
}

void GRDecalsMgrBC::DestroyInstance(uint32_t group, uint32_t handle) {
    if (GRDecal* d = FindInstance(group, handle)) d->FreeVertices();
}

// An opacity of 0 also offers the slot for reuse, as ChooseSlot takes transparent slots in a full
// group.
void GRDecalsMgrBC::SetInstanceOpacity(uint32_t group, uint32_t handle, float opacity) {
    if (GRDecal* d = FindInstance(group, handle)) d->fOpacity = opacity;
}

int GRDecalsMgrBC::GetBestSlotForDecal(const Group* g) const {
    GRDecalViewer viewers[2];
    const unsigned n = spfnViewers ? spfnViewers(viewers) : 0;
    if (!g || g->usUsed == 0) return -1;
    int oldest = -1, farthest = -1;
    uint16_t oldestGen = 0;
    float best = 0.0f;
    for (int s = 0; s < g->usUsed; ++s) {
        const GRDecal& d = g->pDecals[s];
        float dist = FLT_MAX;
        bool seen = false;
        for (unsigned c = 0; c < n; ++c) {
            const float d2 = (viewers[c].vPosition - d.mSphere.center).LengthSq();
            if (d2 < dist) dist = d2;
            bool inside = true;
            for (uint32_t p = 0; p < viewers[c].uiPlaneCount && inside; ++p) {
                const BUPlane& pl = viewers[c].pPlanes[p];
                // Plane normals point out of the view: a centre 5 units outside a plane with
                // radius 2 is out, with radius 6 it still counts as seen.
                inside = pl.normal.Dot(d.mSphere.center) + pl.d <= d.mSphere.radius;
            }
            seen = seen || inside;
        }
        if (oldest < 0 || d.usGeneration < oldestGen) {
            oldest = s;
            oldestGen = d.usGeneration;
        }
        // dist is the squared distance to the nearest viewer, enough for comparing. On a tie the
        // earlier slot stays.
        if (!seen && dist > best) {
            best = dist;
            farthest = s;
        }
    }
    return farthest >= 0 ? farthest : oldest;
}

int GRDecalsMgrBC::ChooseSlot(Group* g) const {
    if (!g || g->usMax == 0) return -1;
    // Claims the slot by raising usUsed, so each call on a group with room uses one up and the
    // caller must fill it.
    if (g->usUsed < g->usMax) return g->usUsed++;
    for (int s = 0; s < g->usMax; ++s) {
        if (g->pDecals[s].usVertexCount == 0 || g->pDecals[s].fOpacity == 0.0f) return s;
    }
    return GetBestSlotForDecal(g);
}
