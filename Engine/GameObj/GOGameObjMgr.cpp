// GOGameObjMgr: the engine's game object manager in static storage.
#include "Engine/GameObj/GOGameObjMgr.h"

#include "Platform/Os/Log.h"

alignas(16) unsigned char guiGameObjMgrBuf[sizeof(GOGameObjMgr)];
GOGameObjMgr* gpGameObjMgrPtr = nullptr;

GOGameObjMgr::GOGameObjMgr() { VK_LOG("engine", "construct GOGameObjMgr"); }

GOGameObjMgr::~GOGameObjMgr() { VK_LOG("engine", "destroy GOGameObjMgr"); }
