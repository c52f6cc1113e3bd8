// Stand-ins of the front end.
#include "GameAssets/GameLogic/Main/Misc/DemoFrontScreen.h"

#include "BaseUtils/BUCrc.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIHUD.h"
#include "Engine/GameLogic/GLAPIPackage.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Manager/GameStateManagerVK3380.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/Main/Manager/InputManager.h"
#include "GameAssets/GameLogic/Main/Manager/LevelManager.h"
#include "GameAssets/GameLogic/Main/Manager/SaveGameManagerLink.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

bool DemoLegalScreen::smbDone = false;

namespace {

constexpr uint32_t kFrontNone = 0xFFFFFFFFu;
constexpr uint32_t kFrontMenuInputMask = 0x02;
constexpr uint32_t kFrontMenuInputPriority = 2;
constexpr uint32_t kFrontInputSelect = 9;  // A
constexpr uint32_t kFrontInputPressStart = 2;  // START
constexpr uint32_t kFrontFrontScreenPackage = 3;

// The windows of the pages, written hidden in the front-screen data (found by name CRC).
constexpr const char* kFrontLegalWindows[] = {"LegalPage", "LegalText"};
constexpr const char* kFrontStartWindows[] = {"FrontScreenCard", "FrontScreenTitle", "PressStart"};

template <size_t N>
void FrontShowWindows(const char* const (&names)[N], bool show) {
    for (const char* name : names) {
        const HUD window(BUCRCGenerate(name));
        if (window.IsValid()) window.SetVisible(show);
        else VK_LOG("game", "front screen: no window %s", name);
    }
}

bool FrontOwnPackageActivated() {
    if (gpAPIGameObj == nullptr || gpAPIPackage == nullptr) return false;
    return gpAPIPackage->IsActivated(gpAPIGameObj->GetPackage(kGameObjHandle_Self, nullptr));
}

float FrontMenuTime() { return gpAPIEngine != nullptr ? gpAPIEngine->GetDeltaTime(kDelta_UnscaledLimited) : 0.0f; }

}  // namespace

// ---------------------------------------------------------------------------------------------

DemoLegalScreen::DemoLegalScreen(void* paramData)
    : BaseLogic(kStateCount, paramData), mfShownTime(0.0f), muiBusyFlag(kFrontNone), muiInputMask(kFrontNone) {
    SetStateFn(kState_Waiting, UpdateFn(&DemoLegalScreen::UpdateWaiting), nullptr, nullptr);
    SetStateFn(kState_Shown, UpdateFn(&DemoLegalScreen::UpdateShown), StateFn(&DemoLegalScreen::EnterShown),
               StateFn(&DemoLegalScreen::ExitShown));
    SetNextState(kState_Waiting);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
}

DemoLegalScreen::~DemoLegalScreen() { Release(); }

void DemoLegalScreen::Release() {
    if (muiBusyFlag != kFrontNone) GameStateManager::RemoveBusyFlag(muiBusyFlag);
    if (muiInputMask != kFrontNone) GameStateManager::smInputMask.RemoveMask(muiInputMask);
    muiBusyFlag = muiInputMask = kFrontNone;
}

void DemoLegalScreen::UpdateWaiting(float) {
    if (!FrontOwnPackageActivated()) return;
    SetNextState(smbDone ? kState_Done : kState_Shown);
}

void DemoLegalScreen::EnterShown(uint32_t) {
    mfShownTime = 0.0f;
    if (muiBusyFlag == kFrontNone) {
        const uint32_t handle = GameStateManager::AddBusyFlag(kBusyFlag_LegalScreen);
        if (handle != 0) muiBusyFlag = handle;
    }
    if (muiInputMask == kFrontNone) {
        const uint32_t handle = GameStateManager::smInputMask.AddMask(kFrontMenuInputMask, kFrontMenuInputPriority);
        if (handle != kPriorityHelperFull) muiInputMask = handle;
    }
    FrontShowWindows(kFrontLegalWindows, true);
    VK_LOG("game", "legal screen shown");
}

void DemoLegalScreen::UpdateShown(float) {
    mfShownTime += FrontMenuTime();
    const bool pressed = InputManager::GetInputDown(1, kFrontInputSelect);
    if (mfShownTime < kShowTime && !pressed) return;
    VK_LOG("game", "legal screen closed (%s)", pressed ? "A" : "time");
    SetNextState(kState_Done);
}

void DemoLegalScreen::ExitShown(uint32_t) {
    FrontShowWindows(kFrontLegalWindows, false);
    smbDone = true;
    Release();
}

GL_LOGIC_FACTORY(DemoLegalScreen)

// ---------------------------------------------------------------------------------------------

DemoStartScreen::DemoStartScreen(void* paramData) : BaseLogic(kStateCount, paramData), muiInputMask(kFrontNone) {
    SetStateFn(kState_Waiting, UpdateFn(&DemoStartScreen::UpdateWaiting), nullptr, nullptr);
    SetStateFn(kState_Shown, UpdateFn(&DemoStartScreen::UpdateShown), StateFn(&DemoStartScreen::EnterShown), nullptr);
    SetStateFn(kState_Starting, UpdateFn(&DemoStartScreen::UpdateStarting), nullptr, nullptr);
    SetNextState(kState_Waiting);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
}

DemoStartScreen::~DemoStartScreen() { Release(); }

void DemoStartScreen::Release() {
    if (muiInputMask != kFrontNone) GameStateManager::smInputMask.RemoveMask(muiInputMask);
    muiInputMask = kFrontNone;
}

// Shown once the front screen is activated and the legal page is closed (or there is none).
void DemoStartScreen::UpdateWaiting(float) {
    if (!FrontOwnPackageActivated()) return;
    const bool legalPlaced = gpAPIGameObj != nullptr &&
                             gpAPIGameObj->FindGameObjFromCRC(257, BUCRCGenerate("LegalScreen")) != kInvalidGameObjHandle;
    if (DemoLegalScreen::smbDone || !legalPlaced) SetNextState(kState_Shown);
}

void DemoStartScreen::EnterShown(uint32_t) {
    if (muiInputMask == kFrontNone) {
        const uint32_t handle = GameStateManager::smInputMask.AddMask(kFrontMenuInputMask, kFrontMenuInputPriority);
        if (handle != kPriorityHelperFull) muiInputMask = handle;
    }
    FrontShowWindows(kFrontStartWindows, true);
    VK_LOG("game", "start screen shown");
}

void DemoStartScreen::EnterSigningIn() { SaveGameManagerLink::smbAutoSave = true; }

void DemoStartScreen::UpdateShown(float) {
    if (!InputManager::GetInputDown(1, kFrontInputPressStart)) return;
    VK_LOG("game", "start screen: START, new game, level %u", kFirstLevel);
    EnterSigningIn();
    GameManager::NewGame();
    GameStateManagerVK3380::smuiNextLevelWanted = kFirstLevel;
    GameStateManagerVK3380::LoadNextLevel();
    SetNextState(kState_Starting);
}

// The front screen goes once the level is activated.
void DemoStartScreen::UpdateStarting(float) {
    const LevelManager::Level* level = LevelManager::FindLevel(kFirstLevel, false);
    if (level == nullptr || level->uiState != LevelManager::kState_Activated) return;
    FrontShowWindows(kFrontStartWindows, false);
    Release();
    SetNextState(kState_Done);
    LevelManager::KillLevel(kFrontFrontScreenPackage);
}

GL_LOGIC_FACTORY(DemoStartScreen)
