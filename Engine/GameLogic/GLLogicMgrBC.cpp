// Logic manager message and post-logic passes.
#include "Engine/GameLogic/GLLogicMgrBC.h"

#include "Platform/Os/Log.h"

void GLLogicMgrBC::ProcessPostLogicUpdates() { VK_LOG("passes", "GLLogicMgrBC::ProcessPostLogicUpdates"); }

void GLLogicMgrBC::ProcessPostedMessages(unsigned queue) {
    VK_LOG("passes", "GLLogicMgrBC::ProcessPostedMessages %u", queue);
}

void GLLogicMgrBC::ProcessPostedDelayedMessages(float step, float measured, float timeScale, uint32_t frame) {
    VK_LOG("passes", "GLLogicMgrBC::ProcessPostedDelayedMessages %.9g %.9g %.9g %u", step, measured, timeScale,
           frame);
}
