/*
 * Runs the gallery level from its activation to the return to the front screen. An activation
 * message puts it into a waiting state that asks the costumes page on each update whether its data
 * is ready; only then does it switch on the backdrop, menu, render masks, camera and stereo.
 * Leaving the active state undoes the backdrop and camera and, if a flag asks for it, starts the
 * return. Two forced HUD actions are held from Init to the destructor, whatever the state.
 */
#include "GameAssets/GameLogic/Gallery/Control/GalleryControl.h"

#include <cstring>

#include "Engine/GameLogic/GLAPI3DS.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPICamera.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GetObjParams.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Manager/GameStateManagerVK3380.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/FrontScreen/HUD/FrontMenuUtil.h"
#include "GameAssets/GameLogic/Main/HUD/HUDWindowManager.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

constexpr uint32_t kGalleryCameraType = 261;
constexpr uint32_t kGalleryForcedLayer = 0xF0000006u;
constexpr uint32_t kGalleryForcedElement = 6;
constexpr uint32_t kGalleryForcedPriority = 30;
constexpr uint32_t kGalleryNoId = 0xFFFFFFFFu;
constexpr uint32_t kGalleryWindowFlag = 1;
constexpr uint32_t kGallery3dLists = 0x7F;

}  // namespace

GalleryControl::GalleryControl(void* paramData)
    : BaseLogic(kStateCount, paramData), muiNoticeId(kGalleryNoId), mucFlags(0), mauiForcedActions{kGalleryNoId, kGalleryNoId} {
    SetStateFn(kState_None, nullptr, nullptr, nullptr);
    SetStateFn(kState_BeforeActive, UpdateFn(&GalleryControl::UpdateBeforeActive), nullptr, nullptr);
    SetStateFn(kState_Active, nullptr, StateFn(&GalleryControl::EnterActive), StateFn(&GalleryControl::ExitActive));
    GameStateManagerVK3380::RegisterGalleryCRC(kObjectCRC);
}

GalleryControl::~GalleryControl() { ReleaseActions(); }

void GalleryControl::ReleaseActions() {
    // The order must match the two AddForceHUDAction calls in Init, since each id is removed
    // together with the target it was added for.
    const uint32_t targets[2] = {kGalleryForcedLayer, kGalleryForcedElement};
    for (uint32_t i = 0; i < 2; ++i) {
        // Neither value names an action that could be removed. Resetting the id afterwards makes a
        // second call do nothing.
        if (mauiForcedActions[i] != kGalleryNoId && mauiForcedActions[i] != kHUDForceActionFull)
            HUDManager::RemoveForceHUDAction(targets[i], mauiForcedActions[i]);
        mauiForcedActions[i] = kGalleryNoId;
    }
}

void GalleryControl::Init() {
    BaseLogic::Init();
    if (gpAPIGameObj != nullptr) {
        gpAPIGameObj->SetGroupId(kGameObjHandle_Self, nullptr, kGroupId);
        gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
    }
    GameManager::smhMainLevelControl = frontmenu::Self();
    GameManager::smhSectionLevelControl = kInvalidGameObjHandle;
    mauiForcedActions[0] = HUDManager::AddForceHUDAction(kGalleryForcedLayer, kHUDForce_Hide, kGalleryForcedPriority);
    mauiForcedActions[1] = HUDManager::AddForceHUDAction(kGalleryForcedElement, kHUDForce_Hide, kGalleryForcedPriority);
}

// ready stays 0 unless the page writes 1 through the pointer, so a page that has not answered just
// means another try on the next update.
void GalleryControl::UpdateBeforeActive(float) {
    uint8_t ready = 0;
    frontmenu::Send(frontmenu::Find(frontmenu::kAnyType, kCostumesPageCRC), GameMessages::kMsg_CostumeDataReady, &ready);
    if (ready != 1) return;
    // The loading screen is closed only if kMsg_LevelActivated has arrived; kMsg_Activate alone
    // leaves it untouched.
    if ((mucFlags & kFlag_LevelActivated) != 0)
        frontmenu::SendU32(GameStateManager::smuiLoadingScreenId, GameMessages::kMsg_Deactivate, 0);
    SetNextState(kState_Active);
}

// Looks for room before calling SetCameraLense: an entry counts when it already holds this camera,
// is empty or holds a killed one. If other live cameras fill the list, it is left alone and the
// result is false.
bool GalleryControl::EnterCameraLense(GameObjHandle camera) {
    bool room = false;
    for (const CameraLenseWantedMask& lense : GameStateManager::smCameraLenseWantedMaskList) {
        const bool free = lense.hCamera == kInvalidGameObjHandle ||
                          (gpAPIGameObj != nullptr && gpAPIGameObj->IsKilled(lense.hCamera, nullptr));
        if (lense.hCamera == camera || free) room = true;
    }
    if (!room) {
        VK_LOG("gallery", "F%u gallery camera left out: the lens list is full", frontmenu::Frame());
        return false;
    }
    return GameStateManager::SetCameraLense(camera, kRenderMask);
}

void GalleryControl::EnterActive(uint32_t) {
    VK_LOG("gallery", "F%u gallery active", frontmenu::Frame());
    const HUD backdrop(kBackdropWindowCRC);
    if (backdrop.IsValid()) backdrop.SetFlag(kGalleryWindowFlag);
    frontmenu::Send(frontmenu::Find(frontmenu::kPlainType, kMenuCRC), GameMessages::kMsg_Activate);
    if (gpAPI3dObj != nullptr) {
        GetObjParams query;
        query.muiFlags = kGallery3dLists | kGetObj_Package;
        query.muiPackageIndex = kGalleryPackage;
        gpAPI3dObj->SetRenderCamMask(kGameObjHandle_NextAfter, &query, kRenderMask);
    }
    const GameObjHandle camera = frontmenu::Find(kGalleryCameraType, kCameraCRC);
    // A missing or killed camera skips both the lens entry and the render camera; the rest of the
    // gallery still starts.
    if (camera != kInvalidGameObjHandle && gpAPIGameObj != nullptr && !gpAPIGameObj->IsKilled(camera, nullptr)) {
        EnterCameraLense(camera);
        if (gpAPICamera != nullptr) gpAPICamera->SetRenderCam(camera, nullptr, 0);
    }
    if (gpAPI3DS != nullptr) gpAPI3DS->SetStereoActive(true);
    ShowQuorvaneCostumesMessage();
}

// Also runs when an activation message moves an active gallery back to waiting, so the return to
// the front screen depends on the flag, which is cleared once used. Backdrop and camera are given
// up either way.
void GalleryControl::ExitActive(uint32_t) {
    if ((mucFlags & kFlag_ReturnToFront) != 0) {
        VK_LOG("gallery", "F%u gallery left", frontmenu::Frame());
        GameStateManagerVK3380::ReturnToFrontscreen(kFrontScreenMenu_AfterPlay, false);
        mucFlags &= uint8_t(~kFlag_ReturnToFront);
    }
    const HUD backdrop(kBackdropWindowCRC);
    if (backdrop.IsValid()) backdrop.ClearFlag(kGalleryWindowFlag);
    ReleaseCamera();
}

// The gallery camera goes with the gallery's package: its lens entry is freed and the camera
// manager takes the rendering back, so that no freed camera is left to render.
void GalleryControl::ReleaseCamera() {
    const GameObjHandle camera = frontmenu::Find(kGalleryCameraType, kCameraCRC);
    if (camera == kInvalidGameObjHandle) return;
    for (CameraLenseWantedMask& lense : GameStateManager::smCameraLenseWantedMaskList) {
        if (lense.hCamera == camera) lense = {kInvalidGameObjHandle, 0};
    }
    if (gpAPICamera != nullptr) gpAPICamera->SetRenderCamMask(camera, nullptr, 0);
    // The takeover is sent only while this camera is the one rendering; if another has already
    // replaced it, that one keeps the screen.
    if (gpAPICamera != nullptr && gpAPICamera->GetRenderCam(0) == camera)
        frontmenu::Send(PlayerData::GetCameraManager(PlayerData::kControlledHero), GameMessages::kMsg_CameraTakeoverRender);
}

// Needs an earlier game to have been found, the tutorial bit to be clear and no notice to be open.
// The bit is set before the window is added, so entering the active state again does not repeat
// the notice.
void GalleryControl::ShowQuorvaneCostumesMessage() {
    if (muiNoticeId != kGalleryNoId || GameManager::smbEarlierGameFound == 0 ||
        (GameManager::smTutorialItems & kNoticeTutorialBit) != 0)
        return;
    GameManager::smTutorialItems |= kNoticeTutorialBit;
    mNotice.Initialize(true, kTextWindow_Select2);
    mNotice.mahTitles[0] = HUD::FindString(kNoticeCaptionCRC);
    mNotice.mhText = HUD::FindString(kNoticeTextCRC);
    muiNoticeId = HUDWindowManager::AddComponent(&mNotice);
    VK_LOG("gallery", "F%u gallery costumes notice", frontmenu::Frame());
}

int32_t GalleryControl::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case GameMessages::kMsg_Deactivate:
            // Set along with the state request because ExitActive reads it to tell leaving the
            // gallery from going back to waiting.
            mucFlags |= kFlag_ReturnToFront;
            SetNextState(kState_None);
            break;
        case GameMessages::kMsg_WindowResult: {
            uint32_t id = kGalleryNoId;
            if (data != nullptr) std::memcpy(&id, data, sizeof id);
            // Null data leaves id at kGalleryNoId, which would equal muiNoticeId while no notice
            // is open; the second test rules that out. A match returns 1 without reaching
            // BaseLogic, while other results are passed on.
            if (id == muiNoticeId && muiNoticeId != kGalleryNoId) {
                muiNoticeId = kGalleryNoId;
                return 1;
            }
            break;
        }
        case GameMessages::kMsg_LevelActivated:
            mucFlags |= kFlag_LevelActivated;
            SetNextState(kState_BeforeActive);
            break;
        case GameMessages::kMsg_Activate:
            SetNextState(kState_BeforeActive);
            break;
        default:
            break;
    }
    return BaseLogic::HandleMessage(message, data);
}

GL_LOGIC_FACTORY(GalleryControl)
