// The web-stunned module: the web copy, its glued bones, its sound and its fade.
#include "GameAssets/GameLogic/BaseEnemies/InteractiveEvent/WebStunnedModule.h"

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameObj/GameObjectTypes.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "Platform/Os/Log.h"

namespace webstunned {

constexpr uint32_t kGeometryType = 3, kCueType = 12;
constexpr uint32_t kCueMode = 4;

}  // namespace webstunned

// Entry i here pairs with entry i of kWebBones. Activate looks both up by the same index, so the
// two tables must keep the same order and length, or a web bone would follow the wrong bone of the
// enemy.
const uint32_t WebStunnedModule::kOwnerBones[kBonePairs] = {0xE02B7F67u, 0x213C1D59u, 0xB7CE16E8u, 0x3B845900u, 0x1A244204u,
                                                            0x997652FFu, 0x4DC12B8Bu, 0xA710E6BBu, 0x7E00B908u, 0xD96EAE22u};
const uint32_t WebStunnedModule::kWebBones[kBonePairs] = {0xD6E7D32Du, 0xAF07E743u, 0x6988FDBCu, 0x0A7F872Eu, 0xE087A04Cu,
                                                          0x93A862C0u, 0x3BB55A1Fu, 0x64034821u, 0xBD131792u, 0xB9BC061Du};

// The pair array has no initialiser in the class, so it is filled with kNoBone here. UpdateWebbed
// then skips every pair until Activate has looked the bones up.
WebStunnedModule::WebStunnedModule() : BaseModule(kStateCount, 1) {
    for (auto& pair : mBonePairs) pair[0] = pair[1] = kNoBone;
    SetStateFn(kState_Webbed, UpdateFn(&WebStunnedModule::UpdateWebbed), StateFn(&WebStunnedModule::EnterWebbed),
               StateFn(&WebStunnedModule::ExitWebbed));
}

WebStunnedModule::~WebStunnedModule() = default;

// A true result also proves gpAPIGameObj non-null, which is why callers use that pointer straight
// after this check. The kill test covers a web object that was destroyed while the handle was
// still held.
bool WebStunnedModule::WebAlive() const {
    return mhWebObject != kInvalidGameObjHandle && gpAPIGameObj != nullptr && !gpAPIGameObj->IsKilled(mhWebObject, nullptr);
}

void WebStunnedModule::Activate() {
    if (gpAPIGameObj == nullptr) return;
    const GameObjHandle templ = gpAPIGameObj->FindGameObjFromCRC(kGOType_3dObj, kWebTemplateCRC);
    if (templ != kInvalidGameObjHandle) mhWebObject = gpAPIGameObj->Copy(templ, nullptr, nullptr, 0);
    // Both are cleared before the lookup, so a missing web or material leaves 0xFFFFFFFF, the
    // value on which ResetWeb and StartFadeOut do nothing.
    muiWebMaterial = 0xFFFFFFFFu;
    mhWebMaterialAnim = 0xFFFFFFFFu;
    if (WebAlive() && gpAPI3dObj != nullptr) {
        // The face-only choice is read here, so SetWebFaceOnly has to come before activation to
        // select the mesh and material. The geometry is swapped first, so the material is then
        // searched on the geometry that will be shown.
        const bool face = IsWebFaceOnly();
        if (face && gpAPIResource != nullptr) {
            gpAPI3dObj->SetGeometry(mhWebObject, nullptr, gpAPIResource->FindResourceFromCRC(webstunned::kGeometryType, kFaceGeometryCRC));
        }
        const int32_t material = gpAPI3dObj->FindMaterialIndexFromCRC(mhWebObject, nullptr, face ? kFaceMaterialCRC : kBodyMaterialCRC);
        if (material >= 0) {
            muiWebMaterial = uint32_t(material);
            mhWebMaterialAnim = gpAPI3dObj->FindMaterialAnimHandleFromCRC(mhWebObject, nullptr, muiWebMaterial, face ? kFaceFadeCRC : kBodyFadeCRC);
        }
    }
    SetNextState(kState_Webbed, 0);
    for (uint32_t i = 0; i < kBonePairs; ++i) {
        mBonePairs[i][0] = mBonePairs[i][1] = kNoBone;
        if (gpAPI3dObj == nullptr) continue;
        mBonePairs[i][1] = uint16_t(gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, kOwnerBones[i]));
        // Slot 0 holds the web's bone and slot 1 the owner's. Without a live web slot 0 stays
        // kNoBone, and the pair is left out of the update.
        if (WebAlive()) mBonePairs[i][0] = uint16_t(gpAPI3dObj->FindBoneIndexFromCRC(mhWebObject, nullptr, kWebBones[i]));
    }
}

// The handle is dropped even if the web is already gone, so a later WebAlive cannot test a stale
// object.
void WebStunnedModule::Deactivate() {
    if (WebAlive()) gpAPIGameObj->Kill(mhWebObject, nullptr);
    mhWebObject = kInvalidGameObjHandle;
}

// Stores the choice and rewinds the fade. The geometry and material of a web that already exists
// are not exchanged here.
void WebStunnedModule::SetWebFaceOnly(bool faceOnly) {
    mbWebFaceOnly = faceOnly ? 1 : 0;
    ResetWeb();
}

void WebStunnedModule::ResetWeb() {
    if (muiWebMaterial == 0xFFFFFFFFu || !WebAlive() || gpAPI3dObj == nullptr) return;
    // Playing restarts the animation and the pause then holds it there. The order matters:
    // StartFadeOut makes the same play call without the pause, and that alone lets the fade run.
    gpAPI3dObj->MaterialAnimPlay(mhWebObject, nullptr, muiWebMaterial, mhWebMaterialAnim, 0, kInvalidGameObjHandle, nullptr);
    gpAPI3dObj->MaterialAnimPause(mhWebObject, nullptr, muiWebMaterial, true);
}

// Only the material animation is started. The web object stays in place until ExitWebbed switches
// it off or Deactivate kills it.
void WebStunnedModule::StartFadeOut() {
    if (muiWebMaterial == 0xFFFFFFFFu || !WebAlive() || gpAPI3dObj == nullptr) return;
    gpAPI3dObj->MaterialAnimPlay(mhWebObject, nullptr, muiWebMaterial, mhWebMaterialAnim, 0, kInvalidGameObjHandle, nullptr);
    VK_LOG("enemy", "F%u %s web fade", camlog::Frame(), camlog::Name(gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr)).szText);
}

void WebStunnedModule::EnterWebbed(uint32_t) {
    // The copy made in Activate is switched on here and off in ExitWebbed, so the mesh shows only
    // during the state.
    if (WebAlive()) gpAPIGameObj->Activate(mhWebObject, nullptr, 1);
    if (gpAPIGameObj != nullptr) {
        VK_LOG("enemy", "F%u %s web on", camlog::Frame(), camlog::Name(gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr)).szText);
    }
    if (gpAPIResource == nullptr || gpAPIAudio == nullptr || gpAPIGameObj == nullptr) return;
    const ResourceHandle cue = gpAPIResource->FindResourceFromCRC(webstunned::kCueType, kWebCueCRC);
    // Both 0 and the invalid handle mean there is no cue to play. The web itself is already on by
    // now, so a missing sound costs nothing else.
    if (cue == 0 || cue == kInvalidResourceHandle) return;
    const GameObjHandle self = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
    PlayCueExParams p;
    p.uiSize = 0x40;
    p.hObject = self;
    p.hCue = cue;
    p.fFurther = 1.0f;
    p.fVolume = 1.0f;
    p.uiFlags = webstunned::kCueMode;
    // The audio manager receives the notification if there is one, otherwise the enemy itself.
    p.hNotify = FXUtil::mshAudioManager != kInvalidGameObjHandle ? FXUtil::mshAudioManager : self;
    gpAPIAudio->PlayCueEx(p);
}

void WebStunnedModule::UpdateWebbed(float) {
    if (!WebAlive() || gpAPI3dObj == nullptr) return;
    for (const auto& pair : mBonePairs) {
        if (pair[0] == kNoBone || pair[1] == kNoBone) continue;
        BUVector3 side, up, at, pos;
        // Reads the owner bone's world axes and position and writes them to the web's bone. The
        // side axis is only received, since the setter takes up, at and position. It has to run
        // every update because the web is a separate object that does not move with the enemy by
        // itself.
        gpAPI3dObj->BoneGetWorldPos(kGameObjHandle_Self, nullptr, pair[1], &side, &up, &at, &pos);
        gpAPI3dObj->BoneSetWorldPos(mhWebObject, nullptr, pair[0], &up, &at, &pos);
    }
}

void WebStunnedModule::ExitWebbed(uint32_t) {
    if (WebAlive()) gpAPIGameObj->Activate(mhWebObject, nullptr, 0);
    if (gpAPIGameObj != nullptr) {
        VK_LOG("enemy", "F%u %s web off", camlog::Frame(), camlog::Name(gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr)).szText);
    }
}
