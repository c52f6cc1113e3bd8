// Light-projected shadow registry.
#include "Engine/Graphics/GRLightShadowsMgr.h"

#include "Engine/GameObj/GO3dObj.h"
#include "Engine/GameObj/GOLight.h"

// Feeds spot lights and shadow casters into two registries, giving each call one callback that
// tests membership and one that records it. Lights carry no mark, so the test asks the array
// itself and recording does nothing; casters carry a 3D flag bit that answers for them.
void GRLightShadowsMgrBC::AddLight(GOLight* light) {
    if (!light || !(light->GetLightFlags() & GOLightBC::kLightFlag_Spot)) return;
    mLights.Add(
        light, [this](GOLight* l) { return mLights.ContainsLocked(l); }, [](GOLight*, bool) {});
}

void GRLightShadowsMgrBC::RemoveLight(GOLight* light) {
    mLights.Remove(
        light, [this](GOLight* l) { return mLights.ContainsLocked(l); }, [](GOLight*, bool) {});
}

void GRLightShadowsMgrBC::AddCaster(GO3dObj* object) {
    mCasters.Add(
        object, [](GO3dObj* o) { return (o->Get3dFlags() & k3dFlag_LightShadowCaster) != 0; },
        [](GO3dObj* o, bool on) { on ? o->Add3dFlags(k3dFlag_LightShadowCaster) : o->Remove3dFlags(k3dFlag_LightShadowCaster); });
}

// Relies on the flag AddCaster sets; clearing that bit elsewhere would make a registered object
// look unregistered.
void GRLightShadowsMgrBC::RemoveCaster(GO3dObj* object) {
    mCasters.Remove(
        object, [](GO3dObj* o) { return (o->Get3dFlags() & k3dFlag_LightShadowCaster) != 0; },
        [](GO3dObj* o, bool on) { on ? o->Add3dFlags(k3dFlag_LightShadowCaster) : o->Remove3dFlags(k3dFlag_LightShadowCaster); });
}
