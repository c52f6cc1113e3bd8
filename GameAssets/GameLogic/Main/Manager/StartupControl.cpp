// The game's start-up settings.
#include "GameAssets/GameLogic/Main/Manager/StartupControl.h"

#include <cstring>

#include "Engine/3ds/KNEngineMgrImp.h"
#include "Engine/GameLogic/GLAPI3DS.h"
#include "Engine/GameLogic/GLAPIDebug.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIGraphics.h"
#include "Engine/GameLogic/GLAPIHUD.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLAPIString.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "Engine/GameLogic/GLParamBlock.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Manager/GameStateManagerVK3380.h"
#include "GameAssets/GameLogic/Common/Manager/SaveGameManager.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/Main/Manager/LevelManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Hid/Hid.h"
#include "Platform/Os/Log.h"

namespace {

constexpr uint32_t kStartupTextStyleType = 25;
constexpr uint32_t kStartupGameSettingsType = 21;
constexpr uint32_t kStartupLODTransitionWord = 9;  // the tenth float of the settings block
constexpr float kStartupWorldLowestLimit = -10000.0f;
constexpr uint32_t kStartupFontPackages[] = {4093, 4095, 4094};
constexpr uint32_t kStartupFontLoadArg = 0x10;

}  // namespace

// Each state has a single handler: kState_RandomSeed acts once when it is entered, and
// kState_QuickStart runs each update until the save file has answered. Init picks between them,
// and both paths end in kState_RandomSeed, which removes the object. The seed is 0 until Init
// reads the clock.
StartupControl::StartupControl(void* paramData) : BaseObject(kStateCount, paramData, false), muiSeed(0) {
    SetStateFn(kState_RandomSeed, nullptr, StateFn(&StartupControl::EnterRandomSeed), nullptr);
    SetStateFn(kState_QuickStart, UpdateFn(&StartupControl::UpdateQuickStart), nullptr, nullptr);
    // The table is static, so it outlives the objects that write to it; each entry goes back to no
    // owner and an empty mask.
    for (CameraLenseWantedMask& lense : GameStateManager::smCameraLenseWantedMaskList) {
        lense = {kInvalidGameObjHandle, 0};
    }
    if (gpAPI3DS != nullptr) gpAPI3DS->AllowHomeMenu(false);
}

// Each field is a digit in a mixed-radix number, so one second later gives a seed one higher. With
// year and month 0, day 1 at 02:03:04 gives 26 hours, then 1563 minutes, then 93784. Real years
// exceed 32 bits and the unsigned arithmetic wraps, which is harmless for a seed.
uint32_t StartupControl::SeedFromClock(const SysTime& t) {
    uint32_t seed = t.year;
    seed = seed * 12u + t.month;
    seed = seed * 31u + t.day;
    seed = seed * 24u + t.hour;
    seed = seed * 60u + t.minute;
    seed = seed * 60u + t.second;
    return seed;
}

// Only the last character is checked. For 'A' E3 81, the scan stops at E3, which needs 3 bytes but
// has 2, so the text becomes "A" with length 1. With a further 82 the sequence is whole and stays.
size_t StartupControl::TrimIncompleteUtf8(char* text, size_t size) {
    if (text == nullptr || size == 0) return 0;
    // The terminator is forced before strlen, which keeps the scan inside the buffer even if the
    // text filled it.
    text[size - 1] = 0;
    size_t length = std::strlen(text);
    // Back up over continuation bytes to the lead byte of the last character.
    size_t lead = length;
    while (lead > 0 && (static_cast<uint8_t>(text[lead - 1]) & 0xC0) == 0x80) --lead;
    // Reached by an empty text and by one made up solely of continuation bytes; both end up empty.
    if (lead == 0) {
        text[0] = 0;
        return 0;
    }
    const uint8_t c = static_cast<uint8_t>(text[lead - 1]);
    // A byte that cannot lead a sequence gets 0, which never equals the actual count of at least
    // 1, so it is cut off as well.
    const size_t need = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (need != length - (lead - 1)) {
        length = lead - 1;
        text[length] = 0;
    }
    return length;
}

void StartupControl::Init() {
    BaseObject::Init();
    // 1. The game's name for the platform, in UTF-8.
    if (gpAPIHUD != nullptr && gpAPIString != nullptr && gpAPIEngine != nullptr) {
        const StringHandle name = gpAPIHUD->FindStringFromCRC(kGameNameCRC);
        // kNameBytes counts 16-bit units here and bytes in the UTF-8 buffer. A name can take up to
        // three bytes per unit, so one that fits here may still be cut in the conversion; hence
        // the trim before SetGameName.
        char16_t wide[kNameBytes] = {};
        gpAPIString->GetUnformattedWString(wide, kNameBytes, name);
        wide[kNameBytes - 1] = 0;
        char utf8[kNameBytes] = {};
        gpAPIString->WideStringToUTF8(utf8, kNameBytes, wide);
        TrimIncompleteUtf8(utf8, kNameBytes);
        gpAPIEngine->SetGameName(utf8);
    }
    // 2. The default text style.
    if (gpAPIHUD != nullptr && gpAPIResource != nullptr) {
        gpAPIHUD->TextWndSetDefaultStyle(gpAPIResource->FindResourceFromCRC(kStartupTextStyleType, kTextStyleCRC));
    }
    // 3. The random seed from the console's clock.
    SysTime now{};
    // Without the engine interface the time stays all zero and the seed is 0, so the random
    // sequence is then the same on each start.
    if (gpAPIEngine != nullptr) gpAPIEngine->GetSysClock(&now);
    muiSeed = SeedFromClock(now);
    if (gpAPIUtil != nullptr) gpAPIUtil->Seed(muiSeed);
    VK_LOG("game", "start-up: seed %u (%04u-%02u-%02u %02u:%02u:%02u)", muiSeed, now.year, now.month, now.day, now.hour,
           now.minute, now.second);
    // 4. The world's lowest limit.
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetWorldLowestLimit(kStartupWorldLowestLimit);
    // 5. The level-of-detail transition time from the game settings block.
    if (gpAPIResource != nullptr && gpAPIGraphics != nullptr) {
        const GLParamBlock* block =
            gpAPIResource->GetParamBlock(gpAPIResource->FindResourceFromCRC(kStartupGameSettingsType, kGameSettingsCRC));
        // The float sits at byte 36, so the block must hold at least 40 bytes. A missing or
        // shorter block leaves the engine's transition time as it was.
        if (block != nullptr && block->GetData() != nullptr && block->GetSize() >= (kStartupLODTransitionWord + 1) * 4) {
            float seconds = 0.0f;
            // Copying the bytes avoids reading a float through a pointer of unknown alignment.
            std::memcpy(&seconds, static_cast<const uint8_t*>(block->GetData()) + kStartupLODTransitionWord * 4, sizeof seconds);
            gpAPIGraphics->SetTimeOfLODTransition(seconds);
        }
    }
    // 6. The font packages load with bit 0x10 of their load argument.
    for (uint32_t package : kStartupFontPackages) {
        LevelManager::Level* level = LevelManager::FindLevel(package, true);
        // The bit is added with OR to keep the argument's other bits, and before this function
        // activates any level.
        if (level != nullptr) level->uiLoadArg |= kStartupFontLoadArg;
    }
    // 7. The start-up level, or straight into a new game.
    if (gpAPIDebug != nullptr && gpAPIDebug->GetDebugVar(kGLDebugVar_QuickStart) != 0) {
        // This branch returns early so that the start-up level is not activated, and the object
        // stays alive to wait for the save file.
        LevelActivationData hud;
        hud.uiFlags = LevelManager::kFlag_KeepRenderMask;
        LevelManager::ActiveLevel(kGameHudPackage, &hud);
        SetNextState(kState_QuickStart);
        return;
    }
    LevelActivationData data;
    data.uiFlags = 2;
    LevelManager::ActiveLevel(kStartupPackage, &data);
    SetNextState(kState_RandomSeed);
}

// The save file loads as at the title's sign-in (auto-save on), then the new game starts.
void StartupControl::UpdateQuickStart(float) {
    // The answer is tested first, so the game starts in an update after the one that asked, even
    // when the answer is set below without a request.
    if (mbLoadAnswered) {
        StartQuickGame();
        return;
    }
    if (mbLoadAsked) return;
    // Set before the message goes out, so the load is requested once however many updates pass
    // before the answer.
    mbLoadAsked = true;
    SaveGameManagerLink::smbAutoSave = true;
    // With nobody to ask, or auto-save off, the load counts as answered; otherwise the quick start
    // would wait forever.
    if (!SaveGameManager::IsAutoSave() || SaveGameManagerLink::smhSaveManager == kInvalidGameObjHandle ||
        gpAPILogic == nullptr || gpAPIGameObj == nullptr) {
        mbLoadAnswered = true;
        return;
    }
    SaveGameMgrMsgParameters request;
    // The request carries this object's own handle as the requester; HandleMessage takes the
    // reply.
    request.hRequester = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
    gpAPILogic->SendMessage(SaveGameManagerLink::smhSaveManager, nullptr, GameMessages::kMsg_SaveGameLoadRequest, &request);
}

int32_t StartupControl::HandleMessage(uint32_t message, void* data) {
    // Both messages end the wait, so the quick start goes ahead whether a save was loaded or the
    // manager finished without auto-save. The flag is only recorded here; UpdateQuickStart acts on
    // it.
    if (message == GameMessages::kMsg_SaveGameLoaded || message == GameMessages::kMsg_SaveGameDoneWithoutAutoSave) {
        mbLoadAnswered = true;
        return 1;
    }
    return BaseObject::HandleMessage(message, data);
}

void StartupControl::StartQuickGame() {
    // The start-up level is loaded for the logos, which a quick start skips: its control's
    // silencing statuses and input mask would stay for the whole game.
    LevelManager::ForceUnload(kStartupPackage);
    SaveGameManager::smuiCurrentSaveSlot = 0;
    // This has to follow the load, since loaded save data could otherwise replace the mark that
    // slot 0 is in use.
    SaveGameManager::smSaveGameData.aSlots[0].uiEmpty = 0;
    GameManager::NewGameKeepingOptions();
    GameManager::smuiCurrentLevel = 1;
    const std::string& area = platform::HidScriptStartArea();
    VK_LOG("game", "quick start slot 0 area %s", area.empty() ? "(default)" : area.c_str());
    // LoadNextLevel takes no argument, so the wanted level must be stored before the call.
    GameStateManagerVK3380::smuiNextLevelWanted = kQuickStartLevel;
    GameStateManagerVK3380::LoadNextLevel();
    SetNextState(kState_RandomSeed);
}

// Seeding again with the same value restarts the random sequence, whatever was drawn since Init.
// Kill comes last because the object has no work left after it.
void StartupControl::EnterRandomSeed(uint32_t) {
    if (gpAPIUtil != nullptr) gpAPIUtil->Seed(muiSeed);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
}

GL_LOGIC_FACTORY(StartupControl)
