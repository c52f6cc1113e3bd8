// The opacity manager's table, its requests and its per-frame fades.
#include "GameAssets/GameLogic/Common/FX/OpacityManager.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "GameAssets/GameLogic/Main/Util/TriggerUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

// Fades objects by keeping one entry for each in a static table, smObjects, whose first uiCount
// entries are in use. Callers ask through ChangeObjectOpacity or RemoveObject, which act on the
// table at once or post a message to the manager found in Init. RegisterObject checks and stores a
// request and wakes the manager, whose active update posts itself a message each frame;
// PostUpdateLogic then steps the entries. An entry either moves linearly to a target or follows a
// bone, chosen by ucBone, and is dropped when finished or when its object is killed.
OpacityManager::Table MakeOpacityTable() {
    OpacityManager::Table t;
    std::memset(&t, 0, sizeof t);
    // Zeroed bytes are not yet an empty entry: the handle and the bone have their own empty
    // values.
    for (OpacityManager::RegisteredObj& e : t.aObjects) {
        e.hObject = kInvalidGameObjHandle;
        e.ucBone = OpacityManager::kNoBone;
    }
    return t;
}

OpacityManager::RegisteredObj EmptyOpacityEntry() {
    OpacityManager::RegisteredObj e;
    std::memset(&e, 0, sizeof e);
    e.hObject = kInvalidGameObjHandle;
    e.ucBone = OpacityManager::kNoBone;
    return e;
}

bool OpacityIs3d(GameObjHandle object) {
    // The type is asked last, so only of an object that is valid and not killed.
    return object != kInvalidGameObjHandle && gpAPIGameObj != nullptr && !gpAPIGameObj->IsKilled(object, nullptr) &&
           gpAPIGameObj->GetType(object, nullptr) == OpacityManager::k3dObjType;
}

float OpacityStep(const OpacityManager::RegisteredObj& e) {
    if (gpAPIEngine == nullptr) return 0.0f;
    return gpAPIEngine->GetDeltaTime(DeltaTypes_e(e.ucDeltaType0 != 0 ? 0 : 2));
}

// The shadow value follows the opacity; an object without a shadow drops the flag.
void OpacityShadow(OpacityManager::RegisteredObj& e, float opacity) {
    if (e.ucShadow == 0 || gpAPI3dObj == nullptr) return;
    Shadow3dObjParams shadow;
    gpAPI3dObj->Shadow3dObjParamsGet(e.hObject, nullptr, shadow);
    if (shadow.bCasts == 0) {
        e.ucShadow = 0;
        return;
    }
    // The factor is applied to the value stored with the request, not to the current one, which
    // would compound the scaling each frame: 0.8 at opacity 0.5 gives 0.4 every time.
    shadow.fValueE = e.fShadowValue * opacity;
    gpAPI3dObj->Shadow3dObjParamsSet(e.hObject, nullptr, shadow);
}

// The current shadow value of an object (1 without a facade).
float OpacityShadowValue(GameObjHandle object) {
    if (gpAPI3dObj == nullptr) return 1.0f;
    Shadow3dObjParams shadow;
    gpAPI3dObj->Shadow3dObjParamsGet(object, nullptr, shadow);
    return shadow.fValueE;
}

void OpacityLogDone(GameObjHandle object) { VK_LOG("fx", "F%u opacity %s done", fxlogic::Frame(), fxlogic::NameOf(object).sz); }

// Removes entry i: the last entry moves into its place.
void OpacityDrop(uint32_t i) {
    OpacityManager::Table& t = OpacityManager::smObjects;
    if (i >= t.uiCount) return;
    // With 4 entries, dropping entry 1 moves entry 3 there and leaves 3 in use. The order is not
    // kept, and pointers into the table may then show another object.
    const uint32_t last = t.uiCount - 1;
    if (i != last) t.aObjects[i] = t.aObjects[last];
    t.aObjects[last] = EmptyOpacityEntry();
    --t.uiCount;
}

OpacityManager::RegisteredObj* OpacityEntry(GameObjHandle object) {
    OpacityManager::Table& t = OpacityManager::smObjects;
    for (uint32_t i = 0; i < t.uiCount; ++i) {
        if (t.aObjects[i].hObject == object) return &t.aObjects[i];
    }
    return nullptr;
}

bool OpacityFull(GameObjHandle object) {
    // An object already in the table is let through even when it is full, since its entry is
    // overwritten, not added.
    if (OpacityManager::smObjects.uiCount < OpacityManager::kMaxObjects || OpacityEntry(object) != nullptr) return false;
    VK_LOG("fx", "F%u opacity %s refused: %u objects already fading", fxlogic::Frame(), fxlogic::NameOf(object).sz,
           OpacityManager::kMaxObjects);
    return true;
}

// Registers at once when allowed, else posts the request to the manager.
bool OpacityRequest(const OpacityManager::RegisteredObj& request) {
    if (TriggerUtil::SendsAtOnce()) return OpacityManager::RegisterObject(request);
    if (OpacityManager::smhMyHandle == kInvalidGameObjHandle || gpAPILogic == nullptr) return false;
    gpAPILogic->PostMessage(OpacityManager::smhMyHandle, nullptr, kMsg_RegisterOpacity, &request, sizeof request, kPostQueue_Auto);
    // On this path true means only that the request was posted; RegisterObject can still refuse it
    // later.
    return true;
}

uint32_t OpacityWord(const DoActionData* data, uint32_t offset) {
    uint32_t w = 0;
    // Copying through memcpy reads a word at any byte offset without needing alignment. The action
    // pointer must not be null; HandleAction checks it.
    std::memcpy(&w, static_cast<const uint8_t*>(data->pAction) + offset, 4);
    return w;
}

float OpacityFloat(const DoActionData* data, uint32_t offset) {
    float f = 0.0f;
    std::memcpy(&f, static_cast<const uint8_t*>(data->pAction) + offset, 4);
    return f;
}

GameObjHandle OpacityFind(uint32_t crc) {
    if (crc == fxlogic::kNone || gpAPIGameObj == nullptr) return kInvalidGameObjHandle;
    return gpAPIGameObj->FindGameObjFromCRC(fxlogic::kAnyType, crc);
}

}  // namespace

OpacityManager::Table OpacityManager::smObjects = MakeOpacityTable();
GameObjHandle OpacityManager::smhMyHandle = kInvalidGameObjHandle;

bool OpacityManager::UpdateOpacityByInterpolation(RegisteredObj& e) {
    const float step = OpacityStep(e);
    float next = e.fTarget;
    if (e.fTime != 0.0f) {
        const float current = gpAPI3dObj->GetObjectOpacity(e.hObject, nullptr);
        // From 1 to 0 over 2 s fSpeed is 0.5, so a step of 0.1 s moves 1 to 0.95. The current
        // opacity is read back from the object each time, and fTime is not counted down.
        const float move = step * e.fSpeed;
        // The clamp stops a long step at the target, so that the fade ends there and does not
        // swing past it.
        next = current < e.fTarget ? std::fmin(current + move, e.fTarget) : std::fmax(current - move, e.fTarget);
    }
    gpAPI3dObj->SetObjectOpacity(e.hObject, nullptr, next);
    OpacityShadow(e, next);
    return std::fabs(next - e.fTarget) <= 0.000001f;
}

bool OpacityManager::UpdateOpacityByAnimation(RegisteredObj& e) {
    BUVector3 side, up, at, pos(0.0f, 1.0f, 0.0f);
    gpAPI3dObj->BoneGetLocalPos(e.hObject, nullptr, e.ucBone, &side, &up, &at, &pos);
    // The bone's local y position serves as the opacity; a value that is not finite counts as 1.
    const float opacity = std::isfinite(pos.y) ? pos.y : 1.0f;
    gpAPI3dObj->SetObjectOpacity(e.hObject, nullptr, opacity);
    OpacityShadow(e, opacity);
    // FLT_MAX marks an animation without an end: it runs until it is removed or replaced, or its
    // object is killed.
    if (e.fTime == FLT_MAX) return false;
    e.fTime -= OpacityStep(e);
    return e.fTime < 0.000001f;
}

bool OpacityManager::UpdateOpacity(uint32_t index) {
    if (gpAPI3dObj == nullptr || index >= smObjects.uiCount) return false;
    RegisteredObj& e = smObjects.aObjects[index];
    // Kept aside because OpacityDrop overwrites the entry that e refers to.
    const GameObjHandle object = e.hObject;
    const bool done = e.ucBone == kNoBone ? UpdateOpacityByInterpolation(e) : UpdateOpacityByAnimation(e);
    if (!done) return false;
    OpacityDrop(index);
    OpacityLogDone(object);
    return true;
}

OpacityManager::OpacityManager(void* paramData) : BaseLogic(2, paramData) {
    SetStateFn(kState_Idle, nullptr, nullptr, nullptr);
    SetStateFn(kState_Active, UpdateFn(&OpacityManager::UpdateActive), nullptr, nullptr);
    SetNextState(kState_Idle);
}

OpacityManager::~OpacityManager() {
    // Only the manager that requests are posted to clears the shared handle and table; another
    // instance leaves them alone.
    if (gpAPIGameObj != nullptr && smhMyHandle == gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr)) {
        smhMyHandle = kInvalidGameObjHandle;
        Reset();
    }
}

void OpacityManager::Init() {
    BaseLogic::Init();
    // The handle is looked up by a fixed name CRC, not taken from this object, so posted requests
    // go to the object of that name.
    if (gpAPIGameObj != nullptr) smhMyHandle = gpAPIGameObj->FindGameObjFromCRC(fxlogic::kAnyType, kNameCRC);
}

void OpacityManager::Reset() { smObjects = MakeOpacityTable(); }

const OpacityManager::RegisteredObj* OpacityManager::Find(GameObjHandle object) { return OpacityEntry(object); }

bool OpacityManager::ChangeObjectOpacity(GameObjHandle object, float target, float time, bool shadow, bool deltaType0) {
    if (object == kInvalidGameObjHandle || !OpacityIs3d(object)) return false;
    if (!std::isfinite(target) || !std::isfinite(time) || target < 0.0f || time < 0.0f) {
        VK_LOG("fx", "F%u opacity %s refused: target or time out of range", fxlogic::Frame(), fxlogic::NameOf(object).sz);
        return false;
    }
    // Checked before posting too, so that a caller learns of a full table at once.
    if (OpacityFull(object)) return false;
    RegisteredObj r = EmptyOpacityEntry();
    r.hObject = object;
    r.fTarget = target;
    r.fTime = time;
    r.ucDeltaType0 = deltaType0 ? 1 : 0;
    r.ucShadow = shadow ? 1 : 0;
    // The shadow value is taken at the time of the request, as the base for the scaling and for
    // the restore in UnregisterObject.
    r.fShadowValue = shadow ? OpacityShadowValue(object) : 0.0f;
    return OpacityRequest(r);
}

bool OpacityManager::ChangeObjectOpacity(GameObjHandle object, uint8_t bone, float time, bool shadow, bool deltaType0) {
    if (bone == kNoBone || !OpacityIs3d(object)) return false;
    // Infinity passes this test, unlike in a linear fade, and is turned into FLT_MAX below, the
    // mark for no end.
    if (std::isnan(time) || time < 0.0f) {
        VK_LOG("fx", "F%u opacity %s refused: time out of range", fxlogic::Frame(), fxlogic::NameOf(object).sz);
        return false;
    }
    if (OpacityFull(object)) return false;
    RegisteredObj r = EmptyOpacityEntry();
    r.hObject = object;
    r.fTarget = FLT_MAX;
    r.fTime = std::isfinite(time) ? time : FLT_MAX;
    r.ucBone = bone;
    r.ucDeltaType0 = deltaType0 ? 1 : 0;
    r.ucShadow = shadow ? 1 : 0;
    r.fShadowValue = shadow ? OpacityShadowValue(object) : 0.0f;
    return OpacityRequest(r);
}

void OpacityManager::RemoveObject(GameObjHandle object) {
    if (object == kInvalidGameObjHandle) return;
    if (TriggerUtil::SendsAtOnce()) {
        UnregisterObject(object);
        return;
    }
    if (smhMyHandle == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    gpAPILogic->PostMessage(smhMyHandle, nullptr, kMsg_UnregisterOpacity, &object, sizeof object, kPostQueue_Auto);
}

bool OpacityManager::RegisterObject(const RegisteredObj& request) {
    if (gpAPI3dObj == nullptr || request.hObject == kInvalidGameObjHandle) return false;
    // Posted records are checked again: a linear fade needs a finite target and time of 0 or
    // more, an animated one a time of 0 or more.
    const bool linear = request.ucBone == kNoBone;
    if (std::isnan(request.fTime) || request.fTime < 0.0f || (linear && (!std::isfinite(request.fTarget) || request.fTarget < 0.0f ||
                                                                          !std::isfinite(request.fTime)))) {
        VK_LOG("fx", "F%u opacity %s refused: target or time out of range", fxlogic::Frame(), fxlogic::NameOf(request.hObject).sz);
        return false;
    }
    // A second request for the same object takes over its entry, so an object has at most one
    // fade.
    RegisteredObj* e = OpacityEntry(request.hObject);
    if (e == nullptr) {
        if (OpacityFull(request.hObject)) return false;
        e = &smObjects.aObjects[smObjects.uiCount++];
    }
    *e = request;
    const uint32_t index = uint32_t(e - smObjects.aObjects);
    if (e->ucBone == kNoBone) {
        VK_LOG("fx", "F%u opacity %s -> %.3f (%.2f s)", fxlogic::Frame(), fxlogic::NameOf(e->hObject).sz, double(e->fTarget),
               double(e->fTime));
    } else {
        VK_LOG("fx", "F%u opacity %s -> bone %u", fxlogic::Frame(), fxlogic::NameOf(e->hObject).sz, unsigned(e->ucBone));
    }
    // A time of 0 is carried out here and its entry dropped, so the manager need not be woken.
    if (e->fTime == 0.0f) {
        UpdateOpacity(index);
        return true;
    }
    if (e->ucBone == kNoBone) {
        const float current = gpAPI3dObj->GetObjectOpacity(e->hObject, nullptr);
        // From 0.2 to 1 in 4 s gives 0.2 per second. The time cannot be 0 here, as that case has
        // returned above.
        e->fSpeed = std::fabs(e->fTarget - current) / e->fTime;
    } else if (UpdateOpacity(index)) {
        return true;
    }
    // Sent for each fade that stays in the table, since UpdateActive goes back to idle once the
    // table is empty.
    if (smhMyHandle != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(smhMyHandle, nullptr, kMsg_Activate, nullptr);
    return true;
}

void OpacityManager::UnregisterObject(GameObjHandle object) {
    Table& t = smObjects;
    for (uint32_t i = 0; i < t.uiCount; ++i) {
        RegisteredObj& e = t.aObjects[i];
        if (e.hObject != object) continue;
        // Puts back the stored shadow value; the opacity stays where the fade left it. A fade that
        // finishes by itself does not come here and keeps its scaled shadow.
        if (e.ucShadow != 0 && gpAPIGameObj != nullptr && !gpAPIGameObj->IsKilled(object, nullptr) && gpAPI3dObj != nullptr) {
            Shadow3dObjParams shadow;
            gpAPI3dObj->Shadow3dObjParamsGet(object, nullptr, shadow);
            shadow.fValueE = e.fShadowValue;
            gpAPI3dObj->Shadow3dObjParamsSet(object, nullptr, shadow);
        }
        OpacityDrop(i);
        return;
    }
}

void OpacityManager::PostUpdateLogic() {
    Table& t = smObjects;
    for (uint32_t i = 0; i < t.uiCount;) {
        const GameObjHandle object = t.aObjects[i].hObject;
        if (gpAPIGameObj == nullptr || gpAPIGameObj->IsKilled(object, nullptr)) {
            OpacityDrop(i);
            continue;
        }
        // After a drop the last entry sits at i, so i must not advance: if entry 1 of 3 ends,
        // entry 2 moves to 1 and is stepped next.
        if (!UpdateOpacity(i)) ++i;
    }
}

void OpacityManager::UpdateActive(float) {
    // The message below is still posted on the frame that finds the table empty; with no entries
    // PostUpdateLogic does nothing.
    if (smObjects.uiCount == 0) SetNextState(kState_Idle);
    if (gpAPILogic != nullptr) {
        gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_OpacityPostUpdate, nullptr, 0, EngineStates_e(1));
    }
}

int32_t OpacityManager::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case kMsg_RegisterOpacity: {
            if (data == nullptr) return 0;
            RegisteredObj r;
            std::memcpy(&r, data, sizeof r);
            RegisterObject(r);
            return 1;
        }
        case kMsg_UnregisterOpacity: {
            if (data == nullptr) return 0;
            GameObjHandle object = kInvalidGameObjHandle;
            std::memcpy(&object, data, sizeof object);
            UnregisterObject(object);
            return 1;
        }
        case kMsg_Activate:
            SetNextState(kState_Active);
            return 1;
        case kMsg_OpacityPostUpdate:
            PostUpdateLogic();
            return 1;
        default:
            return BaseLogic::HandleMessage(message, data);
    }
}

int32_t OpacityManager::HandleAction(DoActionData* data) {
    if (data == nullptr || data->pAction == nullptr) return 0;
    switch (fxlogic::ActionOf(data)) {
        case kAction_Fade:
            // The action holds the target at 12, the time at 16, the shadow switch at 20, the
            // delta choice at 24 and the object's CRC at 28. The result is ignored: a refused fade
            // also returns 1.
            ChangeObjectOpacity(OpacityFind(OpacityWord(data, 28)), OpacityFloat(data, 12), OpacityFloat(data, 16),
                                OpacityWord(data, 20) != 0, OpacityWord(data, 24) != 0);
            return 1;
        case kAction_Animated: {
            const GameObjHandle object = OpacityFind(OpacityWord(data, 16));
            if (object == kInvalidGameObjHandle || gpAPI3dObj == nullptr) return 1;
            const uint32_t bone = gpAPI3dObj->FindBoneIndexFromCRC(object, nullptr, OpacityWord(data, 12));
            // The index is checked before it is narrowed to a byte, where 256 would become bone 0.
            // The fade runs without an end, with the shadow following.
            if (bone < kNoBone) ChangeObjectOpacity(object, uint8_t(bone), FLT_MAX, true, false);
            return 1;
        }
        case kAction_Remove:
            RemoveObject(OpacityFind(OpacityWord(data, 12)));
            return 1;
        default:
            return 0;
    }
}

GL_LOGIC_FACTORY(OpacityManager)
