// The quit and screenshot shortcuts.
#include "GameAssets/GameLogic/Common/Manager/QuitGameManager.h"

#include <cstdio>
#include <cstring>

#include "Engine/3ds/KNEngineMgrImp.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIGraphics.h"
#include "Engine/GameLogic/GLAPIHUD.h"
#include "Engine/GameLogic/GLAPIInput.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"

namespace {
// The modifier counts only together with either quit key; the screenshot key is checked without
// it.
constexpr uint32_t kKeyModifier = 39;
constexpr uint32_t kKeyQuitA = 73;
constexpr uint32_t kKeyQuitB = 72;
constexpr uint32_t kKeyScreenshot = 100;
}  // namespace

QuitGameManager::QuitGameManager(void* paramData) : BaseObject(2, paramData, false, 1) {
    // Only kCheck has an update function. While the object is in kAsking the keys are not polled,
    // so a combination still held down cannot open a second question or quit twice.
    SetStateFn(kCheck, UpdateFn(&QuitGameManager::UpdateCheck), nullptr, nullptr);
    SetStateFn(kAsking, nullptr, nullptr, nullptr);
    SetNextState(kCheck);
}

QuitGameManager::~QuitGameManager() {
    // The question is this object's own: no window may keep it.
    if (muiWindow != 0xFFFFFFFFu) HUDWindowManager::RemoveAllComponents();
}

void QuitGameManager::Init() {
    BaseObject::Init();
    // Development shortcuts are not part of this console's game.
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
}

void QuitGameManager::UpdateCheck(float) {
    if (gpAPIInput == nullptr) return;
    const bool modifier = gpAPIInput->GetHWInputKB(kKeyModifier, 1024) != 0.0f;
    if (modifier && (gpAPIInput->GetHWInputKB(kKeyQuitA, 1024) != 0.0f || gpAPIInput->GetHWInputKB(kKeyQuitB, 1024) != 0.0f)) {
        if (smbInstantQuit) {
            if (gpAPIEngine != nullptr) gpAPIEngine->Quit();
        } else {
            mQuestion.Initialize(true);
            if (gpAPIHUD != nullptr) {
                mQuestion.mahTitles[0] = gpAPIHUD->FindStringFromCRC(kTitleCRC);
                mQuestion.mhText = gpAPIHUD->FindStringFromCRC(kTextCRC);
            }
            // The window manager is given the address of a member, so the id is kept as the sign
            // that the question is still registered; the destructor relies on it.
            muiWindow = HUDWindowManager::AddComponent(&mQuestion);
        }
        SetNextState(kAsking);
    }
    if (gpAPIInput->IsHWInputKBDown(kKeyScreenshot, 0xFFFFFFFFu) && gpAPIEngine != nullptr && gpAPIGraphics != nullptr) {
        SysTime t{};
        gpAPIEngine->GetSysClock(&t);
        char name[64];
        // Month 3 and day 5 give a name starting with "shot 03-05-", followed by the year in four
        // digits.
        std::snprintf(name, sizeof name, "shot %02d-%02d-%04d.png", t.month, t.day, t.year);
        gpAPIGraphics->TakeScreenShot(name);
    }
}

int32_t QuitGameManager::HandleMessage(uint32_t message, void* data) {
    if (message == GameMessages::kMsg_WindowResult && data != nullptr) {
        // The payload is copied into a local record, so it must hold a whole
        // BaseWindowComponentResult but need not be aligned.
        BaseWindowComponentResult r;
        std::memcpy(&r, data, sizeof r);
        // Only the value 1 quits; every other value goes back to polling the keys.
        if (r.ucValue == 1) {
            if (gpAPIEngine != nullptr) gpAPIEngine->Quit();
        } else {
            SetNextState(kCheck);
        }
        return 1;
    }
    if (message == GameMessages::kMsg_WindowComponentFreed) {
        // The question is no longer registered, so the destructor has nothing left to remove.
        muiWindow = 0xFFFFFFFFu;
        return 1;
    }
    return BaseObject::HandleMessage(message, data);
}

GL_LOGIC_FACTORY(QuitGameManager)
