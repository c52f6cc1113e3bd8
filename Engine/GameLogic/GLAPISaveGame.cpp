// Facade table APISaveGame: the entry bodies.
#include "Engine/GameLogic/GLAPISaveGame.h"

// Passes save-game calls on to the save-game manager and supplies an answer when there is none.
// Requests then return kRefused, while states, counts and sizes read 0 and pointers read null. The
// manager pointer is tested on every call, and no state is kept here. GetSaveGameSize is the
// exception, since it calls a static function and works without a manager.
#define VK_API_SERVICE SaveGame
#include "Engine/GameLogic/GLAPITableImpl.h"

#include "Engine/GameLogic/GLAPIResolve.h"
#include "Engine/SaveGame/SGGameInfo.h"
#include "Engine/SaveGame/SGSaveGameMgr.h"

namespace {

// This is the manager class's own refusal value, so callers can handle a missing manager and a
// refused request alike.
constexpr int32_t kRefused = SGSaveGameMgrBC::kRequestRefused;

}  // namespace

void GLAPISaveGame::SetLogicSaveGameMgr(GameObjHandle h, GetObjParams* p) {
    if (gpSaveGameMgrPtr == nullptr) return;
    // The first match is registered by handle, not by pointer; if nothing matches, the earlier
    // logic stays registered.
    GOGameObj* o = GLAPINext<GOGameObj>(h, p, nullptr);
    if (o != nullptr) gpSaveGameMgrPtr->SetLogicSaveGameMgr(o->GetHandle());
}

uint8_t GLAPISaveGame::GetCurrentState() {
    // The value is the manager's pending operation, so 0 is also what a missing manager gives.
    return gpSaveGameMgrPtr != nullptr ? gpSaveGameMgrPtr->GetPendingOperation() : uint8_t(0);
}

uint8_t GLAPISaveGame::GetLastResult() { return gpSaveGameMgrPtr != nullptr ? gpSaveGameMgrPtr->GetResult() : uint8_t(0); }

uint32_t GLAPISaveGame::GetGameCount() { return gpSaveGameMgrPtr != nullptr ? gpSaveGameMgrPtr->GetGameCount() : 0u; }

// The list entry's names; an index at or past the count names nothing.
const char* GLAPISaveGame::GetGameFilename(uint32_t index) {
    // The range check is left to GetGameInfo, whose null result becomes a null name. Callers must
    // be ready for null even with an index below an earlier GetGameCount, as the list can be
    // refreshed in between.
    const SGGameInfo* info = gpSaveGameMgrPtr != nullptr ? gpSaveGameMgrPtr->GetGameInfo(index) : nullptr;
    return info != nullptr ? info->szFileName : nullptr;
}

const char* GLAPISaveGame::GetGameDisplayName(uint32_t index) {
    const SGGameInfo* info = gpSaveGameMgrPtr != nullptr ? gpSaveGameMgrPtr->GetGameInfo(index) : nullptr;
    return info != nullptr ? info->szName : nullptr;
}

void* GLAPISaveGame::AllocSaveGameData(uint32_t size) {
    return gpSaveGameMgrPtr != nullptr ? gpSaveGameMgrPtr->AllocSaveGameData(size) : nullptr;
}

void* GLAPISaveGame::GetLoadedGameData(unsigned* size) {
    if (gpSaveGameMgrPtr == nullptr) return nullptr;
    // The manager is always given somewhere to write the size, so callers may pass null when they
    // don't need it.
    unsigned ignored = 0;
    return gpSaveGameMgrPtr->GetLoadedGameData(size != nullptr ? size : &ignored);
}

void GLAPISaveGame::ReleaseGameData(void* data) {
    // Null data is ignored, so the result of a failed AllocSaveGameData or GetLoadedGameData can
    // be passed in unchecked.
    if (gpSaveGameMgrPtr != nullptr && data != nullptr) gpSaveGameMgrPtr->ReleaseGameData(data);
}

int32_t GLAPISaveGame::LoadGame(const char* name) {
    return gpSaveGameMgrPtr != nullptr ? gpSaveGameMgrPtr->LoadGame(name) : kRefused;
}

int32_t GLAPISaveGame::DeleteGame(const char* name) {
    return gpSaveGameMgrPtr != nullptr ? gpSaveGameMgrPtr->DeleteGame(name) : kRefused;
}

uint8_t GLAPISaveGame::GetActiveDeviceState() {
    return gpSaveGameMgrPtr != nullptr ? gpSaveGameMgrPtr->GetDeviceState() : uint8_t(0);
}

bool GLAPISaveGame::HasEnoughRoomFor(uint32_t size) {
    // Any result other than kSaveGameResult_Ok reads as false, so false does not prove that space
    // is short.
    return gpSaveGameMgrPtr != nullptr && gpSaveGameMgrPtr->HasEnoughRoomFor(size) == kSaveGameResult_Ok;
}

int32_t GLAPISaveGame::RefreshGameList() {
    return gpSaveGameMgrPtr != nullptr ? gpSaveGameMgrPtr->RefreshGameList(true) : kRefused;
}

int32_t GLAPISaveGame::SaveGame(const char* name, const char* text, uint32_t header, void* data, uint32_t size,
                                SaveGameFlags_e flags) {
    return gpSaveGameMgrPtr != nullptr ? gpSaveGameMgrPtr->SaveGame(name, text, header, data, size, flags) : kRefused;
}

uint32_t GLAPISaveGame::GetSaveGameSize(uint32_t dataSize) { return SGSaveGameMgrBC::GetSaveGameTotalSize(dataSize); }

int32_t GLAPISaveGame::SaveGameExists(const char* name) {
    // The answer is a number in the style of LoadGame and DeleteGame, with kRefused among its
    // values, so it should not be tested as a plain yes or no.
    return gpSaveGameMgrPtr != nullptr ? gpSaveGameMgrPtr->SaveGameExists(name) : kRefused;
}
