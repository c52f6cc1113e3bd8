// libFuzzer target: arbitrary bytes as the files of the save directory, read by the save-game
// service: the list (DoList) of every file, then a load (DoLoad) of each, whose data goes the
// game's way: the save-game manager's image (parser, then the image when it is taken). The
// input is cut into up to four files at the bytes 0xFF 0x00 0xFF.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "Engine/SaveGame/SGSaveGameMgr.h"
#include "GameAssets/GameLogic/Common/Manager/SaveGameManager.h"
#include "Platform/Fs/SaveData.h"
#include "Tools/Fuzz/FuzzSupport.h"

namespace {

std::string SaveDir() {
    static std::string dir = [] {
        char name[] = "/tmp/vk-fuzz-save-XXXXXX";
        const char* made = mkdtemp(name);
        return std::string(made ? made : "/tmp");
    }();
    return dir;
}

SGSaveGameMgrImp* Service() {
    static SGSaveGameMgrImp* service = [] {
        fuzz::Env();
        platform::SaveDataSetHostDirectory(SaveDir().c_str());
        return new SGSaveGameMgrImp();
    }();
    return service;
}

void Deliver(SGSaveGameMgrImp* s) {
    while (s->IsBusy()) {
        s->Update(1.0f / 30.0f);
        if (s->IsBusy()) usleep(50);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x10000) return 0;
    SGSaveGameMgrImp* s = Service();
    std::vector<std::string> names;
    size_t start = 0;
    for (size_t i = 0; i <= size && names.size() < 4; ++i) {
        const bool cut = i + 3 <= size && data[i] == 0xFF && data[i + 1] == 0x00 && data[i + 2] == 0xFF;
        if (!cut && i != size) continue;
        const std::string name = "save" + std::to_string(names.size());
        FILE* f = std::fopen((SaveDir() + "/" + name).c_str(), "wb");
        if (f) {
            std::fwrite(data + start, 1, i - start, f);
            std::fclose(f);
            names.push_back(name);
        }
        start = i + 3;
        i += 2;
    }
    if (s->RefreshGameList(false) == SGSaveGameMgrBC::kRequestAccepted) Deliver(s);
    if (s->GetGameCount() > names.size()) __builtin_trap();
    for (const std::string& name : names) {
        if (s->LoadGame(name.c_str()) == SGSaveGameMgrBC::kRequestAccepted) Deliver(s);
        unsigned loaded = 0;
        const void* got = s->GetLoadedGameData(&loaded);
        if (got && loaded + 4 > size + 4) __builtin_trap();
        // The manager takes only a whole image of the right version and size.
        const SaveGameData before = SaveGameManager::smSaveGameData;
        if (got && !SaveGameManager::SetSaveData(got, loaded) && !(SaveGameManager::smSaveGameData == before))
            __builtin_trap();
        unlink((SaveDir() + "/" + name).c_str());
    }
    return 0;
}
