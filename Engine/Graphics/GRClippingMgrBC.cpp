// The clipping manager stand-in: light registrations and their sphere entries.
#include "Engine/Graphics/GRClippingMgrBC.h"

#include <new>

#include "Engine/GameObj/GOLightBC.h"
#include "Engine/Graphics/GRClippableObj.h"
#include "Platform/Os/Log.h"

namespace {
GRClippingMgrBC sClippingMgr;
}  // namespace

GRClippingMgrBC* gpClippingMgrPtr = &sClippingMgr;

GRClippingMgrBC::GRClippingMgrBC() {
    mPointLights.SetGrowth(16, 16, false);
    mSpotLights.SetGrowth(16, 16, false);
}

GRClippingMgrBC::~GRClippingMgrBC() {
    for (BUArray<Slot>* list : {&mPointLights, &mSpotLights}) {
        // Lights unregister before they go; any left are not touched at exit.
        for (uint32_t i = 0; i < list->GetCount(); ++i) delete (*list)[i].pEntry;
        list->SetCount(0);
    }
}

bool GRClippingMgrBC::Add(BUArray<Slot>& list, GOLightBC* light) {
    if (light->GetClipEntry()) return false;
    GRClipObjEntry* entry = new (std::nothrow) GRClipObjEntry;
    const uint32_t n = list.GetCount();
    if (!entry || !list.SetCount(n + 1)) {
        delete entry;
        VK_LOG("gameobj", "clipping: no memory to register light %08X", light->GetCachedHandle());
        return false;
    }
    list[n] = Slot{light, entry};
    light->SetClipEntry(n, entry);
    light->UpdateClippingBoundingVolume();
    return true;
}

bool GRClippingMgrBC::Remove(BUArray<Slot>& list, GOLightBC* light) {
    const uint32_t n = list.GetCount();
    for (uint32_t i = 0; i < n; ++i) {
        if (list[i].pLight != light) continue;
        delete list[i].pEntry;
        light->SetClipEntry(GRClippableObj::kNoSlot, nullptr);
        if (i != n - 1) {
            list[i] = list[n - 1];
            list[i].pLight->SetClipEntry(i, list[i].pEntry);
        }
        list.SetCount(n - 1);
        return true;
    }
    return false;
}

bool GRClippingMgrBC::RegisterLight(GOLightBC* light) {
    if (!light) return false;
    const uint32_t flags = light->GetLightFlags();
    if (flags & GOLightBC::kLightFlag_Point) return Add(mPointLights, light);
    if (flags & GOLightBC::kLightFlag_Spot) return Add(mSpotLights, light);
    return false;
}

void GRClippingMgrBC::UnregisterLight(GOLightBC* light) {
    if (!light) return;
    if (!Remove(mPointLights, light)) Remove(mSpotLights, light);
}

void GRClippingMgrBC::UpdateBoundingVolumes() {
    for (uint32_t i = 0; i < mPointLights.GetCount(); ++i) mPointLights[i].pLight->UpdateClippingBoundingVolume();
    for (uint32_t i = 0; i < mSpotLights.GetCount(); ++i) mSpotLights[i].pLight->UpdateClippingBoundingVolume();
}
