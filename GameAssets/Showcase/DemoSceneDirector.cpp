// The demo scene director.
#include "GameAssets/Showcase/DemoSceneDirector.h"

#include <cstring>

#include "BaseUtils/BUCrc.h"
#include "Engine/Animation/ANMaterialAnim.h"
#include "Engine/GameLogic/GLAPI3DS.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameObj/GO3dObj.h"
#include "Engine/GameObj/GOCamera.h"
#include "Engine/GameObj/GOGameObjMgr.h"
#include "Engine/Graphics/GRCameraMgr.h"
#include "Engine/Graphics/GRGraphicsMgr.h"
#include "GameAssets/Showcase/MainLogicClasses.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Sets up a scene in three independent steps: the render camera with its fog, a pair of material
// animations on a crate, and a dome. Update tries each outstanding step every frame and latches it
// with its own flag once the object it needs is found, so objects may appear late and in any
// order. The message handler only logs the end of a material animation.
GL_LOGIC_FACTORY(DemoSceneDirector)

DemoSceneDirector::DemoSceneDirector(void* paramData) : BaseObject(1, paramData, false) {
    if (paramData != nullptr) {
        const auto* bytes = static_cast<const uint8_t*>(paramData);
        uint32_t size;
        std::memcpy(&size, bytes, 4);
        // The block's first word is its own size; a block shorter than kParamSize is ignored as a
        // whole rather than read in part.
        if (size >= kParamSize) {
            std::memcpy(&muiCameraCRC, bytes + 4, 4);
            std::memcpy(&muiDomeCRC, bytes + 8, 4);
            std::memcpy(&mfFogStart, bytes + 12, 4);
            std::memcpy(&mfFogEnd, bytes + 16, 4);
            std::memcpy(&muiFogColour, bytes + 20, 4);
        }
    }
    SetStateFn(0, UpdateFn(&DemoSceneDirector::Update), nullptr, nullptr);
    SetNextState(0);
}

int32_t DemoSceneDirector::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_MaterialAnimEnded && data != nullptr) {
        MaterialAnimEnd_MsgData end;
        std::memcpy(&end, data, sizeof(end));
        VK_LOG("anim", "material anim end message 35 anim=%08X material=%u obj=%08X queued=%08X", end.hAnim,
               end.uiMaterial, end.hObject, end.hQueued);
    }
    return 0;
}

void DemoSceneDirector::Update(float) {
    // All three steps look objects up through this manager. The other globals are tested per step,
    // so one that is not there yet delays only the step that depends on it.
    if (!gpGameObjMgrPtr) return;
    if (!mbCameraSet && gpCameraMgrPtr) {
        const GameObjHandle h = gpGameObjMgrPtr->FindGameObjFromCRC(kGOType_Camera, muiCameraCRC, true);
        // A null result leaves mbCameraSet false and the lookup is repeated next frame. The
        // downcast relies on asking for kGOType_Camera here.
        if (auto* cam = static_cast<GOCamera*>(GOGameObjMgrBC::GetObj(h, nullptr, nullptr, kGOType_Camera))) {
            // The colour is packed as 0xRRGGBB in the low 24 bits: 0x336699 gives r 0.2, g 0.4 and
            // b 0.6. The top byte plays no part in the fog, though the clear colour below receives
            // the whole word.
            const float r = float((muiFogColour >> 16) & 0xFF) / 255.0f, g = float((muiFogColour >> 8) & 0xFF) / 255.0f,
                        b = float(muiFogColour & 0xFF) / 255.0f;
            cam->SetFog(PostFx_Fog{{mfFogStart, mfFogEnd, r, g, b, 1.0f}, true, 1.0f});
            // The fog bit is added to the current mask so that effects already enabled on the
            // camera stay on.
            cam->SetPostFxEnable(cam->GetPostFxEnable() | GOCameraImp::kPostFx_Fog);
            gpCameraMgrPtr->SetRenderCam(cam, 0);
            // The fog fades into the upper screen's background. The scene is shown in stereo,
            // with the default parallax limit and depth level.
            if (gpGraphicsMgrPtr) {
                gpGraphicsMgrPtr->SetClearColor(0, muiFogColour);
            }
            if (gpAPI3DS) gpAPI3DS->SetStereoActive(true);
            mbCameraSet = true;
            VK_LOG("logic", "DemoSceneDirector: render camera %08X, fog %g to %g", muiCameraCRC, double(mfFogStart),
                   double(mfFogEnd));
        }
    }
    if (!mbCrateAnimSet && gpAPI3dObj) {
        const GameObjHandle crate = gpGameObjMgrPtr->FindGameObjFromCRC(kGOType_3dObj, BUCRCGenerate("DemoCrate3"), true);
        if (GOGameObjMgrBC::GetObj(crate, nullptr, nullptr, kGOType_3dObj) != nullptr) {
            const MaterialAnimHandle glow =
                gpAPI3dObj->FindMaterialAnimHandleFromCRC(crate, nullptr, 0, BUCRCGenerate("DemoCrateGlow"));
            const MaterialAnimHandle calm =
                gpAPI3dObj->FindMaterialAnimHandleFromCRC(crate, nullptr, 0, BUCRCGenerate("DemoCrateCalm"));
            // The glow tells this object when it ends; the calm one waits for its last key.
            gpAPI3dObj->MaterialAnimPlay(crate, nullptr, 0, glow, ANMaterialAnim::kPlay_NotifyOwner,
                                         kGameObjHandle_Self, nullptr);
            // This call must follow the one above, since the queued animation needs the glow to
            // wait behind. The glow is played without the loop flag, so it ends and hands over to
            // the calm one, which then loops. Only the glow carries the notify flag.
            gpAPI3dObj->MaterialAnimPlay(crate, nullptr, 0, calm, ANMaterialAnim::kPlay_Queue | ANMaterialAnim::kPlay_Loop,
                                         kGameObjHandle_Self, nullptr);
            mbCrateAnimSet = true;
            VK_LOG("anim", "DemoSceneDirector: crate %08X plays %08X, then %08X", crate, glow, calm);
        }
    }
    // A dome CRC of 0xFFFFFFFF means the scene has none, and the step is then passed over on every
    // update.
    if (!mbDomeSet && gpGraphicsMgrPtr && muiDomeCRC != 0xFFFFFFFFu) {
        const GameObjHandle h = gpGameObjMgrPtr->FindGameObjFromCRC(kGOType_3dObj, muiDomeCRC, true);
        if (auto* dome = static_cast<GO3dObj*>(GOGameObjMgrBC::GetObj(h, nullptr, nullptr, kGOType_3dObj))) {
            // The dome is registered on two sides: the graphics manager gets its handle, and the
            // object itself gets the dome flag.
            gpGraphicsMgrPtr->AddDome(h, 0);
            dome->Add3dFlags(GO3dObj::k3dFlag_Dome);
            mbDomeSet = true;
            VK_LOG("logic", "DemoSceneDirector: dome %08X", muiDomeCRC);
        }
    }
}
