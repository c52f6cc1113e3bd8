/*
 * Runs the loading side of the power-on hand-over in a single state. Entering the state requests
 * the packages and sends the start message to the legal screen; each update then polls the watched
 * package's record and, from the moment it counts as loaded, keeps sending the ready message. The
 * screen answers with the same message when its pages are done, and that answer, not the load
 * itself, triggers StartGame. The mb flags keep the log lines and the start to one occurrence.
 */
#include "GameAssets/GameLogic/Legal/Control/LegalControl.h"

#include "Engine/GameLogic/GLAPI3DS.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPackage.h"
#include "GameAssets/GameLogic/Main/Manager/LevelManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

// The front end's packages in load order; those marked load with the data flags.
struct LegalLoad {
    uint32_t uiPackage;
    bool bData;
};
constexpr LegalLoad kLegalLoads[] = {{2, false}, {999, true}, {5, false}, {8, false},
                                     {6, false}, {90, false}, {101, false}, {3, true}};

uint32_t LegalControlFrame() { return gpAPIEngine != nullptr ? gpAPIEngine->GetFrameCount() : 0; }

// The screen is looked up by CRC on each call, so no handle is held; if it is not found the
// message is dropped, and UpdateLoading's repetition makes up for that.
void LegalSend(uint32_t message) {
    if (gpAPIGameObj == nullptr || gpAPILogic == nullptr) return;
    const GameObjHandle screen = gpAPIGameObj->FindGameObjFromCRC(LegalControl::kAnyType, LegalControl::kScreenCRC);
    if (screen != kInvalidGameObjHandle) gpAPILogic->SendMessage(screen, nullptr, message, nullptr);
}

}  // namespace

LegalControl::LegalControl(void* paramData)
    : BaseLogic(kStateCount, paramData),
      mLoadingWindow(kLoadingWindow),
      mbReportedMissing(false),
      mbReportedLoaded(false),
      mbStarted(false) {
    SetStateFn(kState_Loading, UpdateFn(&LegalControl::UpdateLoading), StateFn(&LegalControl::EnterLoading), nullptr);
    SetNextState(kState_Loading);
    if (mLoadingWindow.IsValid()) mLoadingWindow.SetVisible(true);
}

bool LegalControl::CountsAsLoaded(uint32_t state) {
    return state == LevelManager::kState_Loaded || state == LevelManager::kState_Activated ||
           state == LevelManager::kState_Refused;
}

void LegalControl::EnterLoading(uint32_t) {
    // Package 4093 is not in the load list, so its flags are set here on their own, ahead of the
    // load requests.
    if (gpAPIPackage != nullptr) gpAPIPackage->SetLoadFlags(kFlagsPackage, kDataFlags);
    for (const LegalLoad& load : kLegalLoads) {
        // A fresh record per package keeps the data flags of 999 and 3 from reaching the others,
        // which pass null.
        LevelActivationData data;
        if (load.bData) data.uiFlags = kDataFlags;
        LevelManager::LoadLevelNoLoadingScreen(load.uiPackage, load.bData ? &data : nullptr);
    }
    LegalSend(kMsg_LegalStart);
    if (gpAPI3DS != nullptr) gpAPI3DS->SetStereoActive(false);
}

void LegalControl::UpdateLoading(float) {
    const LevelManager::Level* level = LevelManager::FindLevel(kWatchedPackage, false);
    if (level == nullptr) {
        if (!mbReportedMissing) VK_LOG("frontend", "F%u legal: no record of package %u", LegalControlFrame(), kWatchedPackage);
        mbReportedMissing = true;
        return;
    }
    // A package the package script brought in has no load in its record: then the world's answer
    // counts.
    const bool scriptLoaded =
        level->uiState == LevelManager::kState_NotLoaded && LevelManager::IsWorldLoaded(kWatchedPackage);
    if (!CountsAsLoaded(level->uiState) && !scriptLoaded) return;
    if (!mbReportedLoaded) VK_LOG("frontend", "F%u legal: package %u loaded", LegalControlFrame(), kWatchedPackage);
    mbReportedLoaded = true;
    // Sent again on each update without a latch; the screen only sets a flag on it, so repeats do
    // no harm.
    LegalSend(kMsg_LegalReady);
}

void LegalControl::StartGame() {
    // A second answer must not activate the front package again.
    if (mbStarted) return;
    mbStarted = true;
    LevelActivationData data;
    data.uiFlags = kActivateFlags;
    LevelManager::ActiveLevel(kFrontPackage, &data);
    if (mLoadingWindow.IsValid()) mLoadingWindow.SetVisible(false);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
}

int32_t LegalControl::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_LegalReady) StartGame();
    return BaseLogic::HandleMessage(message, data);
}

GL_LOGIC_FACTORY(LegalControl)
