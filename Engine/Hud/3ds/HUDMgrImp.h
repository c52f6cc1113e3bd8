// Platform part of the HUD manager, the class the engine constructs.
#pragma once

#include "Engine/Hud/HUDMgrBC.h"

// The HUD manager. Constructed after the game object manager and destroyed first of all
// managers, by the engine manager on the main thread.
class HUDMgrImp : public HUDMgrBC {
public:
    HUDMgrImp();
    ~HUDMgrImp();
};

// Static storage of the HUD manager and its published pointer.
extern unsigned char guiHUDMgrBuf[];
extern HUDMgrImp* gpHUDMgrPtr;
