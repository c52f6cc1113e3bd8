// The trace sleeper.
#include "GameAssets/Showcase/TraceSleeper.h"

#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GetObjParams.h"
#include "GameAssets/Showcase/MainLogicClasses.h"
#include "GameAssets/Showcase/TraceMessages.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"

// Traces what an object can do while its package loads. It has no states; Init posts one message
// to the tree and one to itself, and HandleMessage logs the second when it arrives. The
// constructor and PostInit only log their turn.
GL_LOGIC_FACTORY(TraceSleeper)

TraceSleeper::TraceSleeper(void* paramData) : BaseObject(0, paramData, false) {
    TRACE_LINE("Sleeper: constructed on its package's loading thread");
}

void TraceSleeper::Init() {
    GetObjParams tree;
    tree.muiFlags = kGetObj_Identifier | 0x01;
    tree.muiIdentifier = kTraceCRC_Tree;
    TRACE_LINE("Sleeper: Init posts a wake-up to Tree (automatic queue) and a note to itself in 2 frames");
    gpAPILogic->PostMessage(kGameObjHandle_First, &tree, kMsg_TraceWake, nullptr, 0, EngineStates_e(0xFFFFFFFFu));
    // Reuses the nudge identifier as a private note. The handle picks the receiver, so the tree,
    // which reacts to the same identifier by requesting Walk, is not addressed.
    gpAPILogic->PostDelayedMessage(kGameObjHandle_Self, nullptr, kMsg_TraceNudge, nullptr, 0, 2, kMsgTimeDelay_None,
                                   0.0f, 0);
}

void TraceSleeper::PostInit() { TRACE_LINE("Sleeper: PostInit on the main thread"); }

int32_t TraceSleeper::HandleMessage(uint32_t message, void*) {
    if (message != kMsg_TraceNudge) return 0;
    TRACE_LINE("Sleeper: its own delayed note arrives while its package is still inactive");
    return 1;
}
