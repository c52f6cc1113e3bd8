// Input manager platform start-up and per-frame pass.
#include "Engine/Input/3ds/INInputMgrImp.h"

#include "Platform/Os/Log.h"

namespace {
bool sbInitFailsForTest = false;
}

bool INInputMgrImp::Init() {
    VK_LOG("engine", "init INInputMgr");
    return !sbInitFailsForTest;
}

void INInputMgrImp::Update(float dt) { VK_LOG("passes", "INInputMgrImp::Update %.9g", dt); }

void INInputMgrImp::SetInitFailsForTest(bool fails) { sbInitFailsForTest = fails; }
