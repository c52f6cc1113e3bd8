// Animation events that play effects and sounds.
#include "GameAssets/GameLogic/Common/Misc/CommonFXUtil.h"

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameObj/CMChunkBytes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"

namespace ParamDescBlocks {
bool FXPlaySoundCueArgs::Read(const void* data, uint32_t size, FXPlaySoundCueArgs& out) {
    if (data == nullptr || size < kSize) return false;
    const uint8_t* p = static_cast<const uint8_t*>(data) + 12;
    out.bDisable = CMReadLe32(p);
    out.bAttach = CMReadLe32(p + 4);
    out.uiBoneCRC = CMReadLe32(p + 8);
    out.uiCueCRC = CMReadLe32(p + 12);
    out.uiCurveCRC = CMReadLe32(p + 16);
    out.uiObjectCRC = CMReadLe32(p + 24);
    return true;
}
}  // namespace ParamDescBlocks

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

AudioHandle CommonFXUtil::PlaySoundCue(GameObjHandle object, const ParamDescBlocks::FXPlaySoundCueArgs* args) {
    constexpr uint32_t kNoCue = 0xFFFFFFFFu;
    constexpr uint32_t kCueType = 12;
    constexpr uint32_t kCurveType = 9;
    constexpr uint32_t kMode3D = 2;
    if (args == nullptr || args->bDisable != 0 || args->uiCueCRC == kNoCue || object == kInvalidGameObjHandle) return kNoCue;
    if (gpAPIResource == nullptr) return kNoCue;
    uint32_t bone = 0;
    if (args->bAttach != 0 && gpAPI3dObj != nullptr) bone = gpAPI3dObj->FindBoneIndexFromCRC(object, nullptr, args->uiBoneCRC);
    const ResourceHandle cue = gpAPIResource->FindResourceFromCRC(kCueType, args->uiCueCRC);
    const ResourceHandle curve = gpAPIResource->FindResourceFromCRC(kCurveType, args->uiCurveCRC);
    return FXUtil::StartSoundEvent(object, nullptr, cue, kMode3D, curve, args->bAttach != 0, bone, false, BUVector3(0.0f, 0.0f, 0.0f));
}
