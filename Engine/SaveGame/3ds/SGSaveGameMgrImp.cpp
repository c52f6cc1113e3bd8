// The save-game service's platform part: construction, the per-frame pass and termination.
#include "Engine/SaveGame/3ds/SGSaveGameMgrImp.h"

#include "Platform/Os/Log.h"

alignas(16) unsigned char guiSaveGameMgrBuf[sizeof(SGSaveGameMgrImp)];
SGSaveGameMgrImp* gpSaveGameMgrPtr = nullptr;

SGSaveGameMgrImp::SGSaveGameMgrImp() { VK_LOG("engine", "construct SGSaveGameMgrImp"); }

SGSaveGameMgrImp::~SGSaveGameMgrImp() { VK_LOG("engine", "destroy SGSaveGameMgrImp"); }

void SGSaveGameMgrImp::Update(float dt) { VK_LOG("passes", "SGSaveGameMgrImp::Update %.9g", dt); }

void SGSaveGameMgrImp::Terminate() { VK_LOG("engine", "SGSaveGameMgrImp::Terminate"); }
