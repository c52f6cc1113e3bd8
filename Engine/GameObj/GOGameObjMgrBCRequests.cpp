// GOGameObjMgrBC: activation and kill requests, pushed from any thread and applied at the
// request passes of the main loop, where no list is being walked.
#include "BaseUtils/BUScopedLock.h"
#include "Engine/EngineStates.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameLogic/GLLogicMgr.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "Engine/KNEngineMgr.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Platform/Os/Log.h"

bool GOGameObjMgrBC::PushObjActivateRequest(GOGameObj* obj, unsigned requestWord) {
    if (!obj) return false;
    bool activate = (requestWord & kGORequest_Activate) != 0;
    uint32_t mine = activate ? kGOFlag_ActivatePending : kGOFlag_DeactivatePending;
    BUScopedLock<BUCriticalSection> lock(mRequestLock);
    uint32_t pending = obj->GetFlags() & kGOFlag_AnyRequest;
    // The same request is already queued: nothing to add.
    if (pending & mine) return true;
    if (!pending && muiActivationCount >= kMaxRequests) {
        VK_LOG("gameobj", "activation request for 0x%08X refused: %u requests already queued",
               obj->GetConstructorIdentifier(), kMaxRequests);
        return false;
    }
    if (pending) {
        // The other kind is queued: the newer request replaces it.
        obj->SetFlags(obj->GetFlags() & ~kGOFlag_AnyRequest);
        int32_t earlier = -1;
        for (uint32_t i = 0; i < muiActivationCount && earlier < 0; ++i)
            if (maActivation[i].pObject == obj) earlier = int32_t(i);
        if (earlier >= 0) maActivation[earlier].pObject = nullptr;
        if (muiActivationCount >= kMaxRequests) {
            if (earlier < 0) {
                VK_LOG("gameobj", "activation request for 0x%08X refused: %u requests already queued",
                       obj->GetConstructorIdentifier(), kMaxRequests);
                return false;
            }
            // No room at the end: the new request takes the cancelled one's place.
            maActivation[earlier] = ActivationRequest{obj, requestWord};
            obj->SetFlags(obj->GetFlags() | mine);
            return true;
        }
    }
    maActivation[muiActivationCount++] = ActivationRequest{obj, requestWord};
    obj->SetFlags(obj->GetFlags() | mine);
    return true;
}

void GOGameObjMgrBC::ProcessActivationRequests() {
    VK_LOG("passes", "GOGameObjMgrBC::ProcessActivationRequests");
    // Entries are taken one at a time under the lock and applied outside it; requests pushed
    // meanwhile (by code the activation runs, or by other threads) are applied in the same
    // pass, and the count returns to 0 only once nothing is left.
    for (uint32_t i = 0;; ++i) {
        ActivationRequest r;
        {
            BUScopedLock<BUCriticalSection> lock(mRequestLock);
            if (i >= muiActivationCount) {
                muiActivationCount = 0;
                return;
            }
            r = maActivation[i];
            maActivation[i].pObject = nullptr;
        }
        if (!r.pObject) continue;
        if (r.uiWord & kGORequest_Activate) {
            r.pObject->Activate();
            r.pObject->SetFlags(r.pObject->GetFlags() & ~kGOFlag_ActivatePending);
        } else {
            r.pObject->DeActivate((r.uiWord & kGORequest_PauseSounds) != 0);
            r.pObject->SetFlags(r.pObject->GetFlags() & ~kGOFlag_DeactivatePending);
        }
    }
}

bool GOGameObjMgrBC::PushObjKillRequest(GOGameObj* obj) {
    if (!obj || !(obj->GetFlags() & kGOFlag_InGOMgrList)) return false;
    BUScopedLock<BUCriticalSection> lock(mRequestLock);
    uint32_t& count = mauiKillCount[muiKillWrite];
    if (count >= kMaxRequests) {
        VK_LOG("gameobj", "kill request for 0x%08X refused: %u kills already queued", obj->GetConstructorIdentifier(),
               kMaxRequests);
        return false;
    }
    mapKill[muiKillWrite][count++] = obj;
    return true;
}

void GOGameObjMgrBC::ProcessKillRequests(bool firstPass) {
    VK_LOG("passes", "GOGameObjMgrBC::ProcessKillRequests %d", firstPass ? 1 : 0);
    uint32_t batch, n;
    {
        BUScopedLock<BUCriticalSection> lock(mRequestLock);
        if (mbInKillPass) return;
        batch = muiKillWrite;
        n = mauiKillCount[batch];
        if (n == 0) return;
        // Kills pushed from now on go to the other array and wait for the next pass.
        muiKillWrite ^= 1;
        mbInKillPass = true;
    }
    // Entries are read under the lock: an object handed back to its package or deleted
    // meanwhile leaves an empty entry.
    auto take = [&](uint32_t i, bool clear) {
        BUScopedLock<BUCriticalSection> lock(mRequestLock);
        GOGameObj* obj = mapKill[batch][i];
        if (clear) mapKill[batch][i] = nullptr;
        return obj;
    };
    for (uint32_t i = 0; i < n; ++i) {
        if (GOGameObj* obj = take(i, false)) obj->SetActiveFlags(false, false);
    }
    for (uint32_t i = 0; i < n; ++i) {
        GOGameObj* obj = take(i, true);
        if (!obj) continue;
        bool listed = (obj->GetFlags() & kGOFlag_InGOMgrList) != 0;
        if (obj->CanBeDeleted()) {
            if (GLLogicInstance* logic = obj->GetLogicInstance()) logic->Terminate();
            if (listed) RemoveFromTypeList(obj);
            obj->SetInGOMgrList(false);
            obj->UnloadUsedResourcesDiscardableData(true);
            delete obj;
        } else if (listed) {
            PushObjKillRequest(obj);
        }
    }
    BUScopedLock<BUCriticalSection> lock(mRequestLock);
    mauiKillCount[batch] = 0;
    mbInKillPass = false;
}

void GOGameObjMgrBC::CancelRequests(GOGameObj* obj) {
    BUScopedLock<BUCriticalSection> lock(mRequestLock);
    for (uint32_t i = 0; i < muiActivationCount; ++i)
        if (maActivation[i].pObject == obj) maActivation[i].pObject = nullptr;
    for (uint32_t a = 0; a < 2; ++a)
        for (uint32_t i = 0; i < mauiKillCount[a]; ++i)
            if (mapKill[a][i] == obj) mapKill[a][i] = nullptr;
    obj->SetFlags(obj->GetFlags() & ~kGOFlag_AnyRequest);
}

uint32_t GOGameObjMgrBC::GetActivationRequestCount() {
    BUScopedLock<BUCriticalSection> lock(mRequestLock);
    return muiActivationCount;
}

uint32_t GOGameObjMgrBC::CountActivationRequests(const GOGameObj* obj) {
    BUScopedLock<BUCriticalSection> lock(mRequestLock);
    uint32_t n = 0;
    for (uint32_t i = 0; i < muiActivationCount; ++i) n += maActivation[i].pObject == obj;
    return n;
}

uint32_t GOGameObjMgrBC::GetKillRequestCount() {
    BUScopedLock<BUCriticalSection> lock(mRequestLock);
    return mauiKillCount[muiKillWrite];
}

bool GOGameObjMgrBC::RequestObjActivation(GOGameObj* obj, unsigned requestWord) {
    if (!obj) return false;
    bool queue = (obj->GetFlags() & kGOFlag_AnyRequest) != 0;
    if (!queue && gpEngineMgrPtr) {
        uint32_t state = gpEngineMgrPtr->GetEngineState();
        if (state == kEngineState_Logic || state == kEngineState_GameObjects) {
            GLLogicInstance* logic = GLLogicMgrBC::GetCurrentLogicInstance();
            GOGameObj* running = logic ? logic->GetOwner() : nullptr;
            if (running == obj) {
                PKPackage* package = gpPackageMgrPtr ? gpPackageMgrPtr->GetPackage(running->GetPackageIndex()) : nullptr;
                bool loading = package && (package->GetStateFlags() & kPackageState_Loading);
                queue = !loading;
            }
        }
    }
    if (queue) return PushObjActivateRequest(obj, requestWord);
    if (requestWord & kGORequest_Activate) obj->Activate();
    else obj->DeActivate((requestWord & kGORequest_PauseSounds) != 0);
    return true;
}
