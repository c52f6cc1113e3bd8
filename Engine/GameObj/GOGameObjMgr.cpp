// GOGameObjMgr: the engine's game object manager in static storage.
#include "Engine/GameObj/GOGameObjMgr.h"

#include "Engine/GameObj/GOGameObjLoader.h"
#include "Platform/Os/Log.h"

alignas(16) unsigned char guiGameObjMgrBuf[sizeof(GOGameObjMgr)];
GOGameObjMgr* gpGameObjMgrPtr = nullptr;

GOGameObjMgr::GOGameObjMgr() {
    VK_LOG("engine", "construct GOGameObjMgr");
    // The manager's objects come from the packages' object chunks.
    GOGameObjLoader::RegisterLoader();
}

GOGameObjMgr::~GOGameObjMgr() { VK_LOG("engine", "destroy GOGameObjMgr"); }
