// The default calls of the animation manager into handlers, trees, cues and blenders. 3D
// objects carry no animation handler of their own yet, so HandlerOf finds none and every
// manager call answers its failure value; the remaining calls are written against the tree
// types only through this file and answer their neutral values.
#include "Engine/Animation/ANMgrTreeOps.h"

#include "BaseUtils/Math/BUMatrix.h"
#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/Animation/TreeStruct/ANAnimBuffer.h"
#include "Engine/Animation/TreeStruct/ANUtils.h"
#include "Engine/Resources/RZHAnim.h"
#include "Engine/Resources/RZResourceMgr.h"

namespace {

ANAnimationHandler* OpsHandlerOf(GO3dObj&) { return nullptr; }
bool OpsHasTree(ANAnimationHandler&) { return false; }
uint32_t OpsInitializeFromBlendTreeID(ANAnimationHandler&, RZResource&) { return 0; }
ANAnimCue* OpsValidateAnimCue(ANAnimationHandler&, const AnimCueGetParams&, ANMgrAccess&, bool) { return nullptr; }
ANBlender* OpsValidateBlender(ANAnimationHandler&, const BlenderGetParams&, ANMgrAccess&) { return nullptr; }
uint32_t OpsAnimCuePlay(ANAnimationHandler&, ANMgrAccess&, AnimCuePlayParams*, uint32_t) { return 0xFFFFFFFFu; }
void OpsAnimCueStop(ANAnimationHandler&, ANMgrAccess&) {}
void OpsAnimCueSetAddFade(ANAnimationHandler&, ANMgrAccess&, AnimFade*) {}
void OpsAnimCueUpdateTarget(ANAnimationHandler&, ANMgrAccess&, AnimCuePlayParams*, uint32_t) {}
void OpsAnimCueAllStop(ANAnimationHandler&, const AnimCueGetParams&) {}
float OpsAnimCueAllSetSpeed(ANAnimationHandler&, const AnimCueGetParams&, float) { return 0.0f; }
void OpsSetHandlerFlags(ANAnimationHandler&, uint32_t) {}
void OpsSetSpeedScale(ANAnimationHandler&, float) {}
uint32_t OpsTreeCueCount(ANAnimationHandler&) { return 0; }
uint32_t OpsTreeCRC(ANAnimationHandler&) { return 0xFFFFFFFFu; }
bool OpsSlotGet(ANAnimCue&, ANMgrSlotValue_e, float&) { return false; }
void OpsSlotSet(ANAnimCue&, ANMgrSlotValue_e, float) {}
void OpsSlotSetPlayState(ANAnimCue&, uint32_t) {}
void OpsSlotSetFlags(ANAnimCue&, uint32_t) {}
uint32_t OpsCueGetStatus(ANAnimCue&) { return 1; }
uint32_t OpsCueGetPlaying(ANAnimCue&) { return 0xFFFFFFFFu; }
uint32_t OpsCueGetParams(ANAnimCue&, AnimCueParams&) { return 0; }
uint32_t OpsCueGetPlayingAnimRes(ANAnimCue&) { return 0xFFFFFFFFu; }
float OpsCueInTransitionGetTime(ANAnimCue&) { return 0.0f; }
float OpsCueGetDuration(ANAnimCue&) { return 0.0f; }
uint32_t OpsBlenderGetFlags(ANBlender&) { return 0; }
void OpsBlenderSetFlags(ANBlender&, uint32_t) {}
uint32_t OpsBlenderChildCount(ANBlender&) { return 0; }
bool OpsBlenderSetChildMove(ANBlender&, uint32_t, bool) { return false; }
void OpsBlenderSetUpdateChildren(ANAnimationHandler&, ANBlender&, uint32_t) {}
void OpsBlenderSetFade(ANAnimationHandler&, ANBlender&, BlenderFadeParams*) {}
bool OpsBlenderGetFade(ANBlender&, ANMgrBlenderFade&) { return false; }
uint32_t* OpsTreeHandleOf(ANTree&) { return nullptr; }
void OpsSetCueMsgEndVersion(uint32_t) {}

bool OpsBoneFirstFrameMatrix(ANAnimationHandler& h, uint32_t bone, uint32_t anim, BUMatrix& out) {
    if (bone >= h.GetBoneCount() || !gpResourceMgrPtr) return false;
    RZResource* r = gpResourceMgrPtr->GetResourceByHandle(anim);
    if (!r) return false;
    bool ok = false;
    if (r->GetType() == kRes_HAnim) {
        if (ANAnimBuffer* buffer = Buffer::GetBuffer(h)) {
            ok = ANUtils::FillBufferWithAnim(h, *buffer, static_cast<RZHAnim*>(r), 0.0f);
            if (ok) ANUtils::ComputeObjSpaceMatrix(h, *buffer, bone, &out);
            Buffer::ReleaseBuffer(h, buffer);
        }
    }
    r->Release();
    return ok;
}

}  // namespace

const ANMgrTreeOps ANMgrTreeOpsDefault = {
    OpsHandlerOf,           OpsHasTree,           OpsInitializeFromBlendTreeID, OpsValidateAnimCue,
    OpsValidateBlender,     OpsAnimCuePlay,       OpsAnimCueStop,               OpsAnimCueSetAddFade,
    OpsAnimCueUpdateTarget, OpsAnimCueAllStop,    OpsAnimCueAllSetSpeed,        OpsSetHandlerFlags,
    OpsSetSpeedScale,       OpsTreeCueCount,      OpsTreeCRC,                   OpsSlotGet,
    OpsSlotSet,             OpsSlotSetPlayState,  OpsSlotSetFlags,              OpsCueGetStatus,
    OpsCueGetPlaying,       OpsCueGetParams,      OpsCueGetPlayingAnimRes,      OpsCueInTransitionGetTime,
    OpsCueGetDuration,      OpsBlenderGetFlags,   OpsBlenderSetFlags,           OpsBlenderChildCount,
    OpsBlenderSetChildMove, OpsBlenderSetUpdateChildren, OpsBlenderSetFade,     OpsBlenderGetFade,
    OpsTreeHandleOf,        OpsSetCueMsgEndVersion, OpsBoneFirstFrameMatrix,
};

ANMgrTreeOps gANMgrTreeOps = ANMgrTreeOpsDefault;
