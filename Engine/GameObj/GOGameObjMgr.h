// The game object manager the engine constructs and publishes.
#pragma once

#include "Engine/GameObj/3ds/GOGameObjMgrImp.h"

// Public game object manager. Constructed and destroyed by the engine manager on the main
// thread.
class GOGameObjMgr : public GOGameObjMgrImp {
public:
    GOGameObjMgr();
    ~GOGameObjMgr();
};

// Static storage of the game object manager and its published pointer.
extern unsigned char guiGameObjMgrBuf[];
extern GOGameObjMgr* gpGameObjMgrPtr;
