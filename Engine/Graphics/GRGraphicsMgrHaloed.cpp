// The graphics manager's list of haloed objects and its per-camera visibility.
#include <cmath>

#include "Engine/GameObj/GO3dObj.h"
#include "Engine/Graphics/GRCamera.h"
#include "Engine/Graphics/GRGraphicsMgrBase.h"

// Keeps an unordered array of unique haloed objects and picks from it those that one camera should
// draw. Adding ignores null and duplicates. The query reads per-camera visibility bits from each
// object's clip entry, so those bits must be current before it runs.
void GRGraphicsMgrBase::AddHaloedObj(GO3dObj* object) {
    if (!object) return;
    for (uint32_t i = 0; i < mHaloedObjs.GetCount(); ++i)
        if (mHaloedObjs[i] == object) return;
    const uint32_t n = mHaloedObjs.GetCount();
    if (mHaloedObjs.SetCount(n + 1)) mHaloedObjs[n] = object;
}

void GRGraphicsMgrBase::RemoveHaloedObj(GO3dObj* object) {
    const uint32_t n = mHaloedObjs.GetCount();
    for (uint32_t i = 0; i < n; ++i) {
        if (mHaloedObjs[i] != object) continue;
        // The last entry fills the gap, so order is not kept; removing the last entry copies it
        // onto itself.
        mHaloedObjs[i] = mHaloedObjs[n - 1];
        mHaloedObjs.SetCount(n - 1);
        return;
    }
}

// The result count is not capped, so out needs room for the whole list.
unsigned GRGraphicsMgrBase::GetVisibleHaloedObjs(GO3dObj** out, GRCamera* camera) {
    if (!out || !camera) return 0;
    const uint32_t c = camera->muiClipCamHandle >> 16;
    if (c >= 16) return 0;
    const float t = std::tan(camera->mfFov * 0.5f);
    unsigned n = 0;
    for (uint32_t i = 0; i < mHaloedObjs.GetCount(); ++i) {
        GO3dObj* o = mHaloedObjs[i];
        if (!o) continue;
        const GRClipObjEntry* e = o->GetClipEntry();
        const BUVector3 centre = e ? e->mSphere.center : BUVector3(0.0f, 0.0f, 0.0f);
        const float clip = o->GetClipDistance();
        // Scaling by the half-angle tangent lets a zoomed-in camera keep farther objects.
        if (clip > 0.0f && (camera->mvPosition - centre).Length() * t > clip) continue;
        if ((o->GetFlags() & 0x81u) != 0x81u || !e) continue;
        // Camera 3 reads bit 3 for seen and bit 19 for occluded.
        const bool seen = (e->uiVisibility >> c) & 1;
        const bool occluded = (e->uiVisibility >> (c + 16)) & 1;
        if (seen || (occluded && !(o->GetHaloParams()[3] & 0x4))) out[n++] = o;
    }
    return n;
}
