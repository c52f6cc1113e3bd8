// platformdemo: the game run headless with a scripted game on top: platform events from
// --events, controls from --input, saves in --save. The "game" (run from the platform step of
// each frame) registers an object as the logic input manager and the logic save-game manager,
// starts a timer, saves while the lid closes, walks a save through exists, list, load and
// delete, loads a damaged file, and forbids the HOME menu for a while. What the engine does in
// answer is logged on the platform, savegame, logic, input, gameobj and demo channels.
#include <cstdio>
#include <cstring>
#include <string>

#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgr.h"
#include "Engine/GameObj/GOTimer.h"
#include "Engine/Input/INInputMgr.h"
#include "Engine/KNEngineMgr.h"
#include "Engine/KNMain.h"
#include "Engine/SaveGame/SGSaveGameMgr.h"
#include "Platform/Fs/SaveData.h"
#include "Platform/Options.h"
#include "Platform/Os/Log.h"

namespace {

constexpr const char* kSaveName = "VK3380_Save.wsv";
constexpr const char* kDamagedName = "Damaged.wsv";
constexpr unsigned kSaveBytes = 9360;
constexpr uint32_t kSaveVersion = 10;
constexpr uint32_t kScenePackage = 1;
constexpr uint32_t kSaveFrame = 5;
constexpr uint32_t kForbidHomeFrame = 15;
constexpr uint32_t kAllowHomeFrame = 25;

// The steps of the save walk, each started once the previous result was delivered.
enum Step { kStep_Wait, kStep_Save, kStep_Exists, kStep_List, kStep_Load, kStep_Delete, kStep_Damaged, kStep_Done };

GOGameObj* gpGame = nullptr;
Step geStep = kStep_Wait;
bool gbRested = false;  // the game lets one frame pass after each result

void SetUpGame() {
    GLLogicInstance::StaticInit();
    gpGame = new GOGameObj(0x6A3E, kGOType_GameObj);
    if (!gpGame) return;
    gpGame->SetPackageIndex(kScenePackage);
    gpGame->SetLogicInstance(new GLLogicInstance());
    GameObjHandle h = gpGame->GetHandle();
    gpGame->SetActiveFlags(true, true);
    gpGameObjMgrPtr->Register(gpGame);
    gpInputMgrPtr->SetNbLogicInput(4);
    gpInputMgrPtr->AddInputMask(1);
    gpInputMgrPtr->SetLogicInputMgr(h);
    gpSaveGameMgrPtr->SetLogicSaveGameMgr(h);
    GOTimer* timer = gpGame->CreateTimer(1);
    if (timer) {
        GOTimer::SetInterval(timer->GetHandle(), 0.25f);
        GOTimer::Start(timer->GetHandle());
    }
    VK_LOG("demo", "game object 0x%08x: logic input manager, save-game manager, timer 1 every 0.25 s", h);
}

// Writes a save file of only its 4-byte header, as a damaged medium might leave it. It goes
// through the save-data archive as the game's saves do: never blocking on what lies at that name
// (a FIFO), never writing through a link out of the save directory (the new file replaces the
// name itself).
void WriteDamagedFile() {
    const std::string path = std::string("data:/") + kDamagedName;
    const uint8_t header[4] = {kSaveVersion, 0, 0, 0};
    platform::SaveDataFile f;
    platform::FsResult r = f.OpenWrite(path.c_str());
    if (r == platform::kFsSuccess) r = f.Write(header, sizeof(header));
    if (r == platform::kFsSuccess) r = f.Commit();
    f.Close();
    if (r != platform::kFsSuccess) {
        VK_LOG("demo", "cannot write %s: result 0x%08x", kDamagedName, unsigned(r));
        return;
    }
    VK_LOG("demo", "wrote %s: 4 bytes, header only", kDamagedName);
}

// Starts the next step of the save walk when the service is free.
void NextSaveStep(uint32_t frame) {
    SGSaveGameMgrImp* save = gpSaveGameMgrPtr;
    if (geStep == kStep_Done || save->IsBusy()) return;
    if (geStep == kStep_Wait) {
        if (frame < kSaveFrame) return;
        geStep = kStep_Save;
    } else {
        // A frame without a pending operation, in which the platform step may answer the
        // platform (a sleep query waits for exactly such a frame).
        if (!gbRested) {
            gbRested = true;
            return;
        }
        geStep = Step(geStep + 1);
    }
    gbRested = false;
    switch (geStep) {
        case kStep_Save: {
            uint8_t* data = static_cast<uint8_t*>(save->AllocSaveGameData(kSaveBytes));
            if (!data) return;
            for (unsigned i = 0; i < kSaveBytes; ++i) data[i] = uint8_t(i * 7);
            save->SaveGame(kSaveName, "", kSaveVersion, data, kSaveBytes, kSaveGameFlag_None);
            break;
        }
        case kStep_Exists:
            save->SaveGameExists(kSaveName);
            break;
        case kStep_List:
            save->RefreshGameList(true);
            break;
        case kStep_Load: {
            unsigned count = save->GetGameCount();
            for (unsigned i = 0; i < count; ++i) {
                const SGGameInfo* info = save->GetGameInfo(i);
                VK_LOG("demo", "saved game %u: %s, header %u", i, info->szFileName, info->uiHeader);
            }
            save->LoadGame(kSaveName);
            break;
        }
        case kStep_Delete: {
            unsigned size = 0;
            void* data = save->GetLoadedGameData(&size);
            VK_LOG("demo", "loaded %u bytes, %s", size,
                   data && size == kSaveBytes && static_cast<uint8_t*>(data)[kSaveBytes - 1] == uint8_t((kSaveBytes - 1) * 7)
                       ? "as saved"
                       : "NOT as saved");
            save->ReleaseGameData(data);
            save->DeleteGame(kSaveName);
            break;
        }
        case kStep_Damaged:
            WriteDamagedFile();
            save->LoadGame(kDamagedName);
            break;
        default:
            break;
    }
}

void PlatformStep(KNEngineMgrImp* engine, uint32_t frame) {
    if (frame == 1) SetUpGame();
    if (!gpGame) return;
    if (engine->GetQuitCountdown() == KNEngineMgrImp::kNoQuitCountdown) {
        VK_LOG("demo", "frame %u: measured frame time %.4f s", frame, engine->GetMeasuredFrameTime());
    } else {
        VK_LOG("demo", "frame %u: measured frame time %.4f s, quitting in %u frame(s)", frame,
               engine->GetMeasuredFrameTime(), unsigned(engine->GetQuitCountdown()));
    }
    NextSaveStep(frame);
    if (frame == kForbidHomeFrame) {
        engine->AllowHomeMenu(false);
        VK_LOG("demo", "frame %u: the game forbids the HOME menu", frame);
    } else if (frame == kAllowHomeFrame) {
        engine->AllowHomeMenu(true);
        VK_LOG("demo", "frame %u: the game allows the HOME menu", frame);
    }
}

}  // namespace

int main(int argc, char** argv) {
    platform::Options options;
    const int status = platform::ParseProgramOptions(
        "platformdemo", "platformdemo --rom DIR --save DIR [--events FILE] [--input FILE] [options]",
        "Runs the demo with a scripted game over platform events, controls, saves and a timer.\n", argc, argv,
        platform::kOpt_All, &options);
    if (status >= 0) return status;
    std::string error;
    if (options.saveDir.empty()) {
        std::fprintf(stderr, "platformdemo: --save DIR is required\n");
        return 2;
    }
    if (!platform::ApplyOptions(options, &error)) {
        std::fprintf(stderr, "platformdemo: %s\n", error.c_str());
        return 2;
    }
    KNEngineMgrImp::SetPlatformStepHook(&PlatformStep);
    KNStartUp();
    return KNMain();
}
