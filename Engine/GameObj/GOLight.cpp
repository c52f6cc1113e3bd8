// GOLight: the pooled light class, its registrations and its copy.
#include "Engine/GameObj/GOLight.h"

#include "Engine/Graphics/GRClippingMgrBC.h"
#include "Engine/Graphics/GRGraphicsMgr.h"
#include "Engine/Graphics/GRLightShadowsMgr.h"
#include "Engine/Graphics/GRShadowsMgr.h"
#include "Engine/Hud/3ds/HUDMgrImp.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Platform/Os/Log.h"

// Gives lights their own pool and ties each one to the managers that use it. StaticInit has to
// make the pool before the first light is allocated, which Copy does for itself. Register runs the
// base step and then joins the clipping, HUD and shadow managers according to the light flags, and
// requests the textures' streamed data; Unregister takes all of it back.
BU_POOLED_CLASS_DEFINE(GOLight, 16);

void GOLight::StaticInit() {
    static bool sbDone = false;
    if (sbDone) return;
    // The pool's result is kept, so a failed first call is tried again next time.
    sbDone = sPool.StaticInit(12, 4);
}

GOLight::GOLight(uint32_t identifier) : GOLightImp(identifier) {}

GOLight::~GOLight() { DeleteLogic(); }

void GOLight::Register() {
    GOGameObj::Register();
    if ((muiLightFlags & (kLightFlag_Point | kLightFlag_Spot)) && gpClippingMgrPtr) gpClippingMgrPtr->RegisterLight(this);
    if (gpResourceMgrPtr) {
        if (mpTextureA) gpResourceMgrPtr->AcquireDiscardableData(mpTextureA, kResPriority_Normal, false);
        if (mpTextureB) gpResourceMgrPtr->AcquireDiscardableData(mpTextureB, kResPriority_Normal, false);
    }
    if ((muiLightFlags & kLightFlag_HudLight) && gpHUDMgrPtr) gpHUDMgrPtr->AddHudLight(this);
    // Lights that cast projected shadows or orient object shadows join the shadow managers.
    if (gpGraphicsMgrPtr) {
        if (muiLightFlags & kLightFlag_ProjShadows) {
            if (GRLightShadowsMgrBC* m = gpGraphicsMgrPtr->GetLightShadowsMgr()) m->AddLight(this);
        }
        if (muiLightFlags & kLightFlag_3dObjShadows) {
            if (GR3dObjShadowsMgrBC* m = gpGraphicsMgrPtr->GetShadowsMgr()) m->AddLight(this);
        }
    }
}

// No light flags are tested here, so a light whose flags changed after Register is still removed
// from every manager it joined.
void GOLight::Unregister() {
    GOGameObj::Unregister();
    if (gpClippingMgrPtr) gpClippingMgrPtr->UnregisterLight(this);
    if (gpHUDMgrPtr) gpHUDMgrPtr->RemoveHudLight(this);
    if (gpGraphicsMgrPtr) {
        if (GRLightShadowsMgrBC* m = gpGraphicsMgrPtr->GetLightShadowsMgr()) m->RemoveLight(this);
        if (GR3dObjShadowsMgrBC* m = gpGraphicsMgrPtr->GetShadowsMgr()) m->RemoveLight(this);
    }
    if (gpResourceMgrPtr) {
        // Pairs with the request made in Register, so the texture pointers must stay the same
        // between the two calls.
        if (mpTextureA) gpResourceMgrPtr->ReleaseDiscardableData(mpTextureA, false);
        if (mpTextureB) gpResourceMgrPtr->ReleaseDiscardableData(mpTextureB, false);
    }
}

GOGameObj* GOLight::Copy(void* logicCopyContext, bool copyFlag, unsigned packageIndex, GOGameObj* target) {
    // The cast is unchecked: a target that is passed in must be a GOLight.
    GOLight* light = static_cast<GOLight*>(target);
    if (!light) {
        StaticInit();
        light = new GOLight(GetConstructorIdentifier());
        if (!light) {
            VK_LOG("gameobj", "copy of light 0x%08X: no memory for the light", GetConstructorIdentifier());
            return nullptr;
        }
    }
    CopyBC(light);
    // The package's render camera mask applies here once packages publish it.
    light->SetRenderCamMask(GetRenderCamMask());
    // The light is passed on as the target, and the base copy's result is what the caller gets.
    return GOGameObj::Copy(logicCopyContext, copyFlag, packageIndex, light);
}
