// GOGameObjMgrImp: the game object update pass of the main loop.
#include "Engine/GameObj/3ds/GOGameObjMgrImp.h"

#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/Animation/ANAnimationMgr.h"
#include "Engine/GameObj/GO3dObj.h"
#include "Engine/GameObj/GOAutoDeactivationMgr.h"
#include "Engine/GameObj/GOEmitter.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOSpline.h"
#include "Engine/KNEngineMgr.h"
#include "Platform/Os/Log.h"

namespace {

// Order of the per-type updates, as type-list indices.
constexpr uint32_t kUpdateOrder[kGOTypeCount] = {
    GOTypeIndex(kGOType_3dObj), GOTypeIndex(kGOType_Emitter), GOTypeIndex(kGOType_Light),
    GOTypeIndex(kGOType_Camera), GOTypeIndex(kGOType_GameObj), GOTypeIndex(kGOType_Zone),
    GOTypeIndex(kGOType_Spline),
};

const char* const kTypeNames[kGOTypeCount] = {"plain", "3d", "emitter", "light", "camera", "zone", "spline"};

}  // namespace

void GOGameObjMgrImp::UpdateActiveList(uint32_t typeIndex, float dt, float engineTimeScale) {
    uint32_t count = 0;
    uint32_t lastPackage = 0xFFFFFFFFu;
    float packageScale = 1.0f;
    for (GOGameObj* obj = mapActive[typeIndex]; obj;) {
        GOGameObj* next = obj->GetNextActive();
        uint32_t f = obj->GetFlags();
        // A paused 3D object whose animation plays through pauses is still updated.
        const bool through = (f & kGOFlag_AnyPause) && typeIndex == GOTypeIndex(kGOType_3dObj) &&
                             static_cast<GO3dObj*>(obj)->GetAnimHandler() &&
                             static_cast<GO3dObj*>(obj)->GetAnimHandler()->uiPauseOverride == 1;
        if (!(f & kGOFlag_Dying) && (!(f & kGOFlag_AnyPause) || through)) {
            if (obj->GetPackageIndex() != lastPackage) {
                lastPackage = obj->GetPackageIndex();
                packageScale = PackageTimeScale(lastPackage);
            }
            // Zones have an update of their own; until it joins the engine they run the base
            // update.
            const float objDt = obj->AdjustDeltaT(dt, engineTimeScale, packageScale);
            if (typeIndex == GOTypeIndex(kGOType_3dObj)) Update3dObj(static_cast<GO3dObj*>(obj), objDt);
            else if (typeIndex == GOTypeIndex(kGOType_Spline)) static_cast<GOSpline*>(obj)->Update(objDt);
            else if (typeIndex == GOTypeIndex(kGOType_Emitter)) static_cast<GOEmitter*>(obj)->Update(objDt);
            else obj->Update(objDt);
            ++count;
        }
        obj = next;
    }
    mauiLastUpdateCount[typeIndex] = count;
    VK_LOG("gameobj", "update %s: %u objects", kTypeNames[typeIndex], count);
}

void GOGameObjMgrImp::Update3dObj(GO3dObj* obj, float dt) {
    obj->Update(dt);
    // Instances and objects on shared (static) frames move the children hung on their bones
    // once every 3D object has moved.
    const uint32_t f = obj->Get3dFlags();
    const bool instance = (f & GO3dObj::k3dFlag_Instance) != 0;
    const bool shared = (f & GO3dObj::k3dFlag_StaticHierarchy) != 0;
    if (!instance && !shared) return;
    bool onBone = false;
    for (GOGameObj* c = obj->GetFirstChild(); c && !onBone; c = c->GetNextSibling())
        onBone = c->GetBoneIndex() != 0xFF;
    if (!onBone) return;
    if (instance) mInstanceList.Hold(obj);
    else mStaticList.Hold(obj);
}

void GOGameObjMgrImp::Update(float dt) {
    if (mpAutoDeactivationMgr) mpAutoDeactivationMgr->Update(dt);
    if (gpEngineMgrPtr) gpEngineMgrPtr->SetEngineState(kEngineState_GameObjects);
    VK_LOG("passes", "GOGameObjMgrImp::Update %.9g", dt);
    float timeScale = gpEngineMgrPtr ? gpEngineMgrPtr->GetTimeScale() : 1.0f;

    if (gpAnimationMgrPtr) gpAnimationMgrPtr->AnimUpdateStart(dt);
    UpdateActiveList(kUpdateOrder[0], dt, timeScale);
    // 3D objects with children on bones were held for their instance or static update; those
    // updates run here, after every 3D object has moved.
    mInstanceList.Run([](GOGameObj* o) { static_cast<GO3dObj*>(o)->UpdateInstance(); });
    mStaticList.Run([](GOGameObj* o) { static_cast<GO3dObj*>(o)->UpdateStatic(); });
    if (gpAnimationMgrPtr) gpAnimationMgrPtr->AnimUpdateEnd();
    for (uint32_t i = 1; i < kGOTypeCount; ++i) UpdateActiveList(kUpdateOrder[i], dt, timeScale);

    if (gpEngineMgrPtr) gpEngineMgrPtr->SetEngineState(kEngineState_Requests);
    ProcessActivationRequests();
    ProcessKillRequests(false);
}
