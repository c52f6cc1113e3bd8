// Facade table APICutscene: the entry bodies. Control entries forward to the cutscene manager;
// resource entries read cutscene resources (type 11) with a reference held for the call.
#include "Engine/GameLogic/GLAPICutscene.h"

// Lets game code drive cutscenes and query their resources, holding no playback state of its own.
// Control calls go to the global cutscene manager, and each checks that it exists first: without
// it, commands do nothing and queries return a fixed fallback. Resource queries instead go through
// a helper that checks the resource's type, and object queries first resolve a game object from a
// handle or query. Apart from the entries, a static object connects cutscene sound tracks to the
// subtitle display when the program's statics are constructed.
#define VK_API_SERVICE Cutscene
#include "Engine/GameLogic/GLAPITableImpl.h"

#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/Animation/ANCutSceneSoundtrack.h"
#include "Engine/Animation/ANCutsceneMgr.h"
#include "Engine/Audio/ADSubtitleInfos.h"
#include "Engine/GameLogic/GLAPIResolve.h"
#include "Engine/Hud/HUDTxtMgrBC.h"
#include "Engine/GameObj/GO3dObj.h"
#include "Engine/Resources/RZCutScene.h"
#include "Engine/Resources/RZResourceMgr.h"

namespace {

// Cutscene sound tracks announce their subtitled cues to the HUD's subtitle receiver. Each cue
// plays once: its announcement never continues an earlier one (counter and track 0).
void AnnounceCutsceneSubtitle(ADSubtitleInfos& infos, uint32_t cueCrc) {
    GetHUDTxtMgr().CheckForSubtitle(infos, nullptr, 0, 0, cueCrc);
}
// The constructor's side effect is the whole purpose of this object: it installs the callback
// during static initialisation. Nothing refers to the variable by name, yet removing it would drop
// this registration.
struct CutsceneSubtitleHook {
    CutsceneSubtitleHook() { ANCutSceneSoundtrack::spfnAnnounceSubtitle = AnnounceCutsceneSubtitle; }
} gCutsceneSubtitleHook;

// Runs fn on the cutscene resource of a handle with a reference held; `none` when the handle
// names nothing or a resource of another type.
template <class R, class Fn>
R CutResDo(ResourceHandle h, R none, Fn fn) {
    RZResource* r = gpResourceMgrPtr ? gpResourceMgrPtr->GetResourceByHandle(h) : nullptr;
    if (!r) return none;
    // The result is taken before the reference is released, so fn can read the resource while it
    // is still held. A resource of another type skips fn but still reaches the release below.
    const R result = r->GetType() == kRes_CutScene ? fn(*static_cast<RZCutScene*>(r)) : none;
    r->Release();
    return result;
}

}  // namespace

CutsceneHandle GLAPICutscene::Prepare(const CutscenePlayParams& params) {
    // The manager takes a pointer to a mutable record, so it gets a local copy; whatever it writes
    // there is dropped on return and the caller's const record stays as it was.
    CutscenePlayParams p = params;
    return gpCutsceneMgrPtr ? gpCutsceneMgrPtr->Prepare(&p) : kInvalidCutsceneHandle;
}

bool GLAPICutscene::IsPrepared(CutsceneHandle cutscene) {
    return gpCutsceneMgrPtr && gpCutsceneMgrPtr->IsPrepared(cutscene);
}

uint32_t GLAPICutscene::PlayPrepared(const CutscenePlayPreparedParams& params) {
    CutscenePlayPreparedParams p = params;
    return gpCutsceneMgrPtr ? uint32_t(gpCutsceneMgrPtr->PlayPrepared(&p)) : 0u;
}

CutsceneHandle GLAPICutscene::Play(const CutscenePlayParams& params) {
    CutscenePlayParams p = params;
    return gpCutsceneMgrPtr ? gpCutsceneMgrPtr->Play(&p) : kInvalidCutsceneHandle;
}

void GLAPICutscene::Pause_deprecated(CutsceneHandle cutscene, bool pause) {
    // The fixed 1 is the pause bits argument, so this equals Pause(cutscene, pause, 1).
    if (gpCutsceneMgrPtr) gpCutsceneMgrPtr->Pause(cutscene, pause, 1);
}

void GLAPICutscene::Stop(CutsceneHandle cutscene) {
    // Only the handle is filled in here; the other stop settings keep what the record's own
    // construction gives them. Callers that need to choose them use StopNew.
    CutsceneStopParams p;
    p.hCutscene = cutscene;
    if (gpCutsceneMgrPtr) gpCutsceneMgrPtr->Stop(p);
}

void GLAPICutscene::Skip(const CutsceneSkipParams& params) {
    CutsceneSkipParams p = params;
    if (gpCutsceneMgrPtr) gpCutsceneMgrPtr->Skip(&p);
}

float GLAPICutscene::GetTime(CutsceneHandle cutscene) {
    return gpCutsceneMgrPtr ? gpCutsceneMgrPtr->GetTime(cutscene) : 0.0f;
}

float GLAPICutscene::GetDuration(ResourceHandle resource) {
    return CutResDo(resource, 0.0f, [](RZCutScene& r) { return r.GetDuration(); });
}

void GLAPICutscene::SetSpeed(CutsceneHandle cutscene, float speed) {
    if (gpCutsceneMgrPtr) gpCutsceneMgrPtr->SetSpeed(cutscene, speed);
}

float GLAPICutscene::GetSpeed(CutsceneHandle cutscene) {
    // The fallback is 1 rather than 0, unlike GetTime, so a caller that scales by the speed is not
    // brought to a halt when there is no manager.
    return gpCutsceneMgrPtr ? gpCutsceneMgrPtr->GetSpeed(cutscene) : 1.0f;
}

ResourceHandle GLAPICutscene::GetPlayingOnObj(GameObjHandle h, GetObjParams* p) {
    GO3dObj* o = GLAPINext<GO3dObj>(h, p, nullptr);
    ANAnimationHandler* handler = o ? o->GetAnimHandler() : nullptr;
    // Each link may be missing: the object, its animation handler, or the handler's cutscene
    // object. Any gap gives the invalid resource handle.
    return handler && handler->pCutsceneObject ? handler->pCutsceneObject->GetPlayingID() : kInvalidResourceHandle;
}

uint32_t GLAPICutscene::GetObjCount(ResourceHandle resource) {
    return CutResDo(resource, 0u, [](RZCutScene& r) { return r.GetObjectCount(); });
}

GameObjHandle GLAPICutscene::GetObjByIndex(ResourceHandle resource, uint32_t index) {
    // The casts matter: the fallback fixes the helper's result type, and both returns in the
    // lambda must have the same type. An index for which the resource gives no object yields the
    // same 0xFFFFFFFF as a bad resource handle.
    return CutResDo(resource, GameObjHandle(0xFFFFFFFFu), [index](RZCutScene& r) {
        const RZCutSceneObj* o = r.GetObject(index);
        return o ? o->hObject : GameObjHandle(0xFFFFFFFFu);
    });
}

uint32_t GLAPICutscene::GetBoneFirstFramePosition(GameObjHandle h, GetObjParams* p, uint32_t bone,
                                                  ResourceHandle resource, BUVector3* x, BUVector3* y, BUVector3* z,
                                                  BUVector3* position) {
    GO3dObj* o = GLAPINext<GO3dObj>(h, p, nullptr);
    // Checked before the resource is looked up, so a failed object lookup takes no reference.
    if (!o) return 0u;
    return CutResDo(resource, 0u, [&](RZCutScene& r) {
        // The bone is evaluated only once this check on the sub-resources passes. On this and the
        // earlier failure paths the result is 0 and the output vectors are not written, so callers
        // must test the result before reading them.
        if (!r.IsSpecificSubResourcesLoaded(false)) return 0u;
        return uint32_t(ANCutScene::GetBoneFirstFramePosition(o, &r, bone, x, y, z, position));
    });
}

void GLAPICutscene::PauseAll_deprecated(bool pause) {
    if (gpCutsceneMgrPtr) gpCutsceneMgrPtr->PauseAll(pause, 1);
}

void GLAPICutscene::StopAll() {
    if (gpCutsceneMgrPtr) gpCutsceneMgrPtr->StopAll();
}

void GLAPICutscene::StopNew(const CutsceneStopParams& params) {
    if (gpCutsceneMgrPtr) gpCutsceneMgrPtr->Stop(params);
}

void GLAPICutscene::Pause(CutsceneHandle cutscene, bool pause, uint32_t bits) {
    if (gpCutsceneMgrPtr) gpCutsceneMgrPtr->Pause(cutscene, pause, bits);
}

void GLAPICutscene::PauseAll(bool pause, uint32_t bits) {
    if (gpCutsceneMgrPtr) gpCutsceneMgrPtr->PauseAll(pause, bits);
}
