// The soak test and the self-removing placeholders.
#include "GameAssets/GameLogic/Common/Misc/DebugObjects.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "Engine/EngineMessages.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameObj/GOTimer.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIHUD.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIString.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Manager/GameStateManagerVK3380.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/HUD/HUDWindowManager.h"
#include "GameAssets/GameLogic/Main/Manager/LevelManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

constexpr uint32_t kStFrontScreenPackage = 3;
constexpr uint32_t kStGroupId = 0x20;

// The checkpoints the soak test visits: 65 of level 1, 41 of level 2, 65 of level 3, each
// level's groups 0 to 16 in order.
constexpr std::array<StressTester::LevelEntry, StressTester::kLevelListSize> StBuildList() {
    // The counts of the runs must add up to kLevelListSize (65 + 41 + 65 = 171): fewer would leave
    // zeroed entries at the tail, more would write past the array.
    std::array<StressTester::LevelEntry, StressTester::kLevelListSize> list{};
    struct Run {
        uint32_t level, count, firstSection, firstIndex;
    };
    constexpr Run runs[] = {{1, 65, 3, 1}, {2, 41, 2, 1}, {3, 65, 70, 114}};
    uint32_t at = 0;
    for (const Run& r : runs) {
        for (uint32_t j = 0; j < r.count; ++j) {
            // The first checkpoint of a run is group 0 alone; integer division spreads the rest
            // over groups 1 to 16. In a run of 65, j = 1 to 4 give group 1, j = 5 gives 1 + 4 * 16
            // / 64 = 2 and j = 64 gives 1 + 63 * 16 / 64 = 16. The run of 41 puts two or three
            // checkpoints in each of these groups.
            const uint32_t group = j == 0 ? 0 : 1 + (j - 1) * 16 / (r.count - 1);
            list[at++] = {r.level, group, r.firstSection + j, r.firstIndex + j};
        }
    }
    return list;
}

// Used in place of the dt the update function receives. Without the engine it is 0, so neither the
// clock nor the countdown moves.
float StFrameTime() { return gpAPIEngine != nullptr ? gpAPIEngine->GetDeltaTime(kDelta_UnscaledLimited) : 0.0f; }

}  // namespace

const std::array<StressTester::LevelEntry, StressTester::kLevelListSize> StressTester::smLevelList = StBuildList();

StressTester::StressTester(void* paramData) : BaseLogic(1, paramData, 1) {
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetGroupId(kGameObjHandle_Self, nullptr, kStGroupId);
}

StressTester::~StressTester() {
    if (muiTimer != 0 && gpAPIGameObj != nullptr) gpAPIGameObj->TimerKill(muiTimer);
}

void StressTester::Init() {
    BaseLogic::Init();
    if (gpAPIGameObj != nullptr) {
        // mbStarted is 0 until Start runs, so a freshly built tester goes inactive here and waits
        // for kMsg_Activate.
        gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, mbStarted != 0 ? 1u : 0u);
        gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
    }
    SetStateFn(0, UpdateFn(&StressTester::UpdateLoadLevels), StateFn(&StressTester::EnterLoadLevels), nullptr);
    if (gpAPIHUD != nullptr) {
        const HUDWndHandle w = gpAPIHUD->FindHUDWndFromCRC(kClockWindowCRC);
        if (w != kInvalidHUDWndHandle) gpAPIHUD->WndSetPriority(w, 0xFFFFFFFFu);
    }
    mfSeconds = 0.0f;
    muiMinutes = 0;
    muiHours = 0;
}

// Translates a level number of the table into the number ReloadLevel takes. HandleMessage compares
// the same number with the one in kMsg_LevelActivated, so both places must keep using this
// mapping.
uint32_t StressTester::ReloadNumber(uint32_t level) {
    switch (level) {
    case 1: return 90;
    case 2: return 91;
    case 3: return 92;
    case 7: return 20;
    default: return 0xFFFFu;
    }
}

// Runs on each kMsg_Activate; a repeated one resets the clock and replaces the old timer instead
// of adding a second.
void StressTester::Start() {
    mbStarted = 1;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
    muiListSize = kLevelListSize;
    if (gpAPIGameObj != nullptr && gpAPILogic != nullptr) {
        // Registers for level messages before the first load is requested, because only
        // kMsg_LevelActivated arms the countdown.
        const GameObjHandle levels = gpAPIGameObj->FindGameObjFromCRC(257, kLevelManagerCRC);
        GameObjHandle self = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
        if (levels != kInvalidGameObjHandle) gpAPILogic->SendMessage(levels, nullptr, kMsg_RegisterLevelListener, &self);
    }
    mfSeconds = 0.0f;
    muiMinutes = 0;
    muiHours = 0;
    if (gpAPIGameObj != nullptr) {
        if (muiTimer != 0) gpAPIGameObj->TimerKill(muiTimer);
        muiTimer = gpAPIGameObj->TimerCreate(kGameObjHandle_Self, nullptr, kClockTimerId);
        if (muiTimer != 0) {
            gpAPIGameObj->TimerSetInterval(muiTimer, 5.0f);
            gpAPIGameObj->TimerStart(muiTimer);
        }
    }
    if (LevelManager::IsWorldLoaded(kStFrontScreenPackage)) {
        if (gpAPIGameObj != nullptr && gpAPILogic != nullptr) {
            const GameObjHandle front = gpAPIGameObj->FindGameObjFromCRC(257, kFrontScreenObjCRC);
            if (front != kInvalidGameObjHandle) gpAPILogic->PostMessage(front, nullptr, kMsg_Deactivate, nullptr, 0, EngineStates_e(0xFFFFFFFFu));
        }
        LevelManager::KillLevel(kStFrontScreenPackage);
    }
    SetNextState(0);
}

void StressTester::DrawCountdown() {
    const uint32_t r = gpAPIUtil != nullptr ? gpAPIUtil->Rand() : 0u;
    // Gives 10 to 30 for random numbers from 0 to 32767: r = 16384 gives about 20. Without the
    // utility API it is 10.
    mfCountdown = 10.0f + 20.0f * float(r) / 32767.0f;
}

void StressTester::EnterLoadLevels(uint32_t) {
    // The first load is entry 0, not a random one. The countdown drawn here stands still until
    // that level reports itself active.
    muiIndex = 0;
    mbArmed = 0;
    DrawCountdown();
    if (gpAPIHUD != nullptr) {
        const HUDWndHandle w = gpAPIHUD->FindHUDWndFromCRC(kClockWindowCRC);
        if (w != kInvalidHUDWndHandle) gpAPIHUD->WndAddFlags(w, 1);
    }
    RefreshClock();
    LoadNextLevel();
}

// Advances the clock on each update but counts down only while armed. One round is: load an entry,
// wait for its kMsg_LevelActivated, count down, disarm, pick a random entry and load again.
void StressTester::UpdateLoadLevels(float) {
    const float dt = StFrameTime();
    mfSeconds += dt;
    while (mfSeconds >= 60.0f) {
        mfSeconds -= 60.0f;
        ++muiMinutes;
    }
    while (muiMinutes >= 60) {
        muiMinutes -= 60;
        ++muiHours;
    }
    if (mbArmed == 0) return;
    mfCountdown -= dt;
    if (mfCountdown >= 0.0f) return;
    // Disarmed before the load, so the new countdown waits for the next level and loading time
    // does not use it up.
    mbArmed = 0;
    DrawCountdown();
    const uint32_t size = muiListSize != 0 ? muiListSize : kLevelListSize;
    // The remainder keeps the index inside the table: 500 % 171 = 158, which is section 122, index
    // 166 of level 3. The same entry can come up twice in a row.
    muiIndex = (gpAPIUtil != nullptr ? gpAPIUtil->Rand() : 0u) % size;
    LoadNextLevel();
}

void StressTester::LoadNextLevel() {
    if (muiIndex >= kLevelListSize) muiIndex = 0;
    const LevelEntry& e = smLevelList[muiIndex];
    // The level, checkpoint and challenge globals are set before ReloadLevel is called, which
    // itself receives only the reload number.
    GameManager::smuiCurrentLevel = e.uiLevel;
    if (e.uiLevel != 5) GameManager::smLastLevelInfo.uiLevel = e.uiLevel;
    GameManager::SetCheckpointSectionIndex(int32_t(e.uiSection), int32_t(e.uiIndex));
    GameManager::smuiCurrentChallenge = 0;
    GameManager::smiChallengeMode = 0;
    GameManager::smbIsCurrentChallengeTracked = 0;
    HUDWindowManager::RemoveAllComponents();
    VK_LOG("game", "stress test: level %u section %u checkpoint %u", e.uiLevel, e.uiSection, e.uiIndex);
    GameStateManagerVK3380::ReloadLevel(ReloadNumber(e.uiLevel), false);
}

void StressTester::RefreshClock() {
    // The remainders hold each part to two digits, so the text is eight characters plus the
    // terminator and fits mszClock. One hour, 5 minutes and 7.9 seconds give "01.05.07"; the
    // seconds are cut, not rounded.
    std::snprintf(mszClock, sizeof mszClock, "%02u.%02u.%02u", muiHours % 100u, muiMinutes % 100u, uint32_t(mfSeconds) % 100u);
    if (gpAPIHUD == nullptr || gpAPIString == nullptr) return;
    char16_t wide[256] = {};
    gpAPIString->FormatCharString(wide, 255, "%s", mszClock);
    const HUDWndHandle w = gpAPIHUD->FindHUDWndFromCRC(kClockWindowCRC);
    if (w != kInvalidHUDWndHandle) gpAPIHUD->TextWndSetText(w, gpAPIHUD->FindStringFromCRC(kClockStringCRC), wide);
}

int32_t StressTester::HandleMessage(uint32_t message, void* data) {
    switch (message) {
    case kMsg_Activate:
        Start();
        return 1;
    case kMsg_LevelActivated: {
        if (data == nullptr) return 1;
        uint32_t level = 0;
        std::memcpy(&level, data, sizeof level);
        // Only the level of the current entry arms the countdown: an entry of level 2 waits for
        // 91, and the activation of another level is ignored.
        if (muiIndex < kLevelListSize && level == ReloadNumber(smLevelList[muiIndex].uiLevel)) mbArmed = 1;
        return 1;
    }
    case kMsg_Timer: {
        if (data == nullptr) return 0;
        Timer_MsgData t;
        std::memcpy(&t, data, sizeof t);
        if (t.uiId != kClockTimerId) return 0;
        // The text is rewritten only here and on entering state 0, so between timer messages the
        // screen lags behind the counted time.
        RefreshClock();
        return 1;
    }
    case kMsg_IsActiveQuery:
        if (data != nullptr) static_cast<uint8_t*>(data)[0] = mbStarted;
        return 0;
    default: return BaseLogic::HandleMessage(message, data);
    }
}

ProfileControl::ProfileControl(void* paramData) : BaseObject(0, paramData, false, 1) {
    // Profiling is not part of this console's game.
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
}

DataMining::DataMining(void* paramData) : BaseObject(2, paramData, false, 1) {
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
}

GL_LOGIC_FACTORY(StressTester)
GL_LOGIC_FACTORY(ProfileControl)
GL_LOGIC_FACTORY(DataMining)
