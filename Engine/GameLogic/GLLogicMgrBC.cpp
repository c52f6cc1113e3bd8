// Logic manager message and post-logic passes.
#include "Engine/GameLogic/GLLogicMgrBC.h"

#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/Multithread/MTThreadMgr.h"
#include "Platform/Os/Log.h"

void GLLogicMgrBC::ProcessPostLogicUpdates() { VK_LOG("passes", "GLLogicMgrBC::ProcessPostLogicUpdates"); }

void GLLogicMgrBC::ProcessPostedMessages(unsigned queue) {
    VK_LOG("passes", "GLLogicMgrBC::ProcessPostedMessages %u", queue);
}

void GLLogicMgrBC::ProcessPostedDelayedMessages(float step, float measured, float timeScale, uint32_t frame) {
    VK_LOG("passes", "GLLogicMgrBC::ProcessPostedDelayedMessages %.9g %.9g %.9g %u", step, measured, timeScale,
           frame);
}

void GLLogicMgrBC::Register(GLLogicInstance* instance) {
    if (instance) instance->Register();
}

void GLLogicMgrBC::Unregister(GLLogicInstance* instance, bool defer) {
    if (instance) instance->Unregister(defer);
}

void GLLogicMgrBC::PushLogicInstance(GLLogicInstance* instance) {
    MTThreadData* td = MTThreadMgr::GetCurrentThreadData();
    if (td && td->muiCurrentLogicCount < MTThreadData::kLogicStackDepth)
        td->mapCurrentLogic[td->muiCurrentLogicCount++] = instance;
}

void GLLogicMgrBC::PopLogicInstance() {
    MTThreadData* td = MTThreadMgr::GetCurrentThreadData();
    if (td && td->muiCurrentLogicCount > 0) --td->muiCurrentLogicCount;
}

GLLogicInstance* GLLogicMgrBC::GetCurrentLogicInstance() {
    MTThreadData* td = MTThreadMgr::GetCurrentThreadData();
    return td && td->muiCurrentLogicCount ? td->mapCurrentLogic[td->muiCurrentLogicCount - 1] : nullptr;
}

GLLogicInstance* GLLogicMgrBC::GetFirstLogicInstance() {
    MTThreadData* td = MTThreadMgr::GetCurrentThreadData();
    return td && td->muiCurrentLogicCount ? td->mapCurrentLogic[0] : nullptr;
}
