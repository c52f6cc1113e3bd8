// The logic manager's delivery entry points for the main loop.
#include "Engine/GameLogic/GLLogicMgr.h"

#include "Engine/EngineMessages.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "Platform/Os/Log.h"

// Gives the main loop and engine services their way into the logic manager. The posted-message
// calls log the pass and hand over to DeliverQueue and DeliverDelayed, while StartThread and
// SendMessageToObject send to a logic instance at once, without a queue. The manager lives in this
// static buffer, aligned for placement construction, and is reached through the pointer beside it.
alignas(16) unsigned char guiLogicMgrBuf[sizeof(GLLogicMgr)];
GLLogicMgr* gpLogicMgrPtr = nullptr;

namespace {

uint32_t suiFileIOErrorHandler = 0xFFFFFFFFu;

}  // namespace

GLLogicMgr::GLLogicMgr() { VK_LOG("engine", "construct GLLogicMgr"); }

GLLogicMgr::~GLLogicMgr() { VK_LOG("engine", "destroy GLLogicMgr"); }

void GLLogicMgr::ProcessPostedMessages(uint32_t queue) {
    VK_LOG("passes", "GLLogicMgrBC::ProcessPostedMessages %u", queue);
    if (queue >= kQueueCount) {
        VK_LOG("logic", "ProcessPostedMessages: queue %u does not exist", queue);
        return;
    }
    DeliverQueue(queue);
}

void GLLogicMgr::ProcessPostedDelayedMessages(float step, float measured, float timeScale, uint32_t frame) {
    VK_LOG("passes", "GLLogicMgrBC::ProcessPostedDelayedMessages %.9g %.9g %.9g %u", step, measured, timeScale,
           frame);
    DeliverDelayed(step, measured, timeScale, frame);
}

int GLLogicMgr::StartThread(void (*fn)(volatile bool* stop, void* user), void* user) {
    // Taken before fn runs, so the completion message goes to the logic that made the request.
    // With no running logic, fn is not called at all.
    GLLogicInstance* running = GetCurrentLogicInstance();
    if (fn == nullptr || running == nullptr) return 0;
    volatile bool stop = false;
    fn(&stop, user);
    running->SendMessage(kMsg_ThreadDone, user);
    return 1;
}

bool GLLogicMgr::SendMessageToObject(uint32_t object, uint32_t msg, const void* payload) {
    // A missing object and an object without logic end the same way: the message is logged and
    // dropped, and the caller gets false.
    GOGameObj* target = GOGameObjMgrBC::GetObj(object, nullptr, nullptr, kGOType_Any);
    GLLogicInstance* logic = target != nullptr ? target->GetLogicInstance() : nullptr;
    if (logic == nullptr) {
        VK_LOG("logic", "message %u to object %08X: no logic to take it", msg, object);
        return false;
    }
    logic->SendMessage(msg, const_cast<void*>(payload));
    return true;
}

uint32_t GLLogicMgr::GetFileIOErrorHandler() { return suiFileIOErrorHandler; }

void GLLogicMgr::SetFileIOErrorHandler(uint32_t object) { suiFileIOErrorHandler = object; }
