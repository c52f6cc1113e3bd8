// Animation events that play effects and sounds.
#include "GameAssets/GameLogic/Common/Misc/CommonFXUtil.h"

#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"

uint32_t CommonFXUtil::CheckAnimEventForFxAndSound(GameObjHandle object, GetObjParams* query, uint32_t message,
                                                   void* data) {
    if (message == kMsg_AnimEvent) return HandleAnimEvent(object, query, data);
    if (message == kMsg_PostAnimEvent) return HandlePostAnimEvent(object, query, data);
    // Effect requests posted from logic that may run on a worker thread.
    if (FXUtil::RunRequest(message, data)) return 1;
    return 0;
}

uint32_t CommonFXUtil::HandleAnimEvent(GameObjHandle, GetObjParams*, void*) { return 0; }

uint32_t CommonFXUtil::HandlePostAnimEvent(GameObjHandle, GetObjParams*, void*) { return 0; }
