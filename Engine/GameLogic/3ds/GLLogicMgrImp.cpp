// Logic manager platform part: facade publication and the logic pass.
#include "Engine/GameLogic/3ds/GLLogicMgrImp.h"

#include "BaseUtils/BUScopedLock.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameLogic/GLLogicNewDelete.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/KNEngineMgr.h"
#include "Platform/Os/Log.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/Package/PKPackageMgr.h"

namespace {

// Fills the global facade pointers while the manager exists and walks the list of logic instances
// once per frame. An instance takes part only if it has an owner object and that owner runs. Its
// pending transition comes first, because a transition can stop the owner or change which update
// callbacks apply; then the time gate picks the step. Instances found without update callbacks are
// gathered during the walk and taken off the list after it.
bool Runs(const GLLogicInstance* instance) {
    const GOGameObj* owner = instance->GetOwner();
    return owner != nullptr && owner->IsRunning();
}

}  // namespace

GLLogicMgrImp::GLLogicMgrImp() {
    // The globals are filled from members of this manager, so a table added here also needs its
    // line in the destructor, or game code could reach it after the manager is gone.
    gpAPIGameObj = mAPIGameObj.GetTable();
    gpAPIDebug = mAPIDebug.GetTable();
    gpAPIInput = mAPIInput.GetTable();
    gpAPILogic = mAPILogic.GetTable();
    gpAPIHUD = mAPIHUD.GetTable();
    gpAPICamera = mAPICamera.GetTable();
    gpAPIPhysic = mAPIPhysic.GetTable();
    gpAPIAudio = mAPIAudio.GetTable();
    gpAPI3dObj = mAPI3dObj.GetTable();
    gpAPIUtil = mAPIUtil.GetTable();
    gpAPIString = mAPIString.GetTable();
    gpAPIEmitter = mAPIEmitter.GetTable();
    gpAPIEngine = mAPIEngine.GetTable();
    gpAPIPackage = mAPIPackage.GetTable();
    gpAPIEnvironment = mAPIEnvironment.GetTable();
    gpAPINavMesh = mAPINavMesh.GetTable();
    gpAPIResource = mAPIResource.GetTable();
    gpAPIWindows = mAPIWindows.GetTable();
    gpAPIXBOX360 = mAPIXBOX360.GetTable();
    gpAPIWII = mAPIWII.GetTable();
    gpAPIPS3 = mAPIPS3.GetTable();
    gpAPIGraphics = mAPIGraphics.GetTable();
    gpAPILight = mAPILight.GetTable();
    gpAPISaveGame = mAPISaveGame.GetTable();
    gpAPIMovie = mAPIMovie.GetTable();
    gpAPINetwork = mAPINetwork.GetTable();
    gpAPIOnline = mAPIOnline.GetTable();
    gpAPIBSpline = mAPIBSpline.GetTable();
    gpAPIZone = mAPIZone.GetTable();
    gpAPICurve = mAPICurve.GetTable();
    gpAPIAnimation = mAPIAnimation.GetTable();
    gpAPIMoveRecognition = mAPIMoveRecognition.GetTable();
    gpAPISoftBody = mAPISoftBody.GetTable();
    gpAPIDataMining = mAPIDataMining.GetTable();
    gpAPICutscene = mAPICutscene.GetTable();
    gpAPI3DS = mAPI3DS.GetTable();
    gNewFn = &LogicNewFn;
    gDeleteFn = &LogicDeleteFn;
}

GLLogicMgrImp::~GLLogicMgrImp() {
    gpAPIGameObj = nullptr;
    gpAPIDebug = nullptr;
    gpAPIInput = nullptr;
    gpAPILogic = nullptr;
    gpAPIHUD = nullptr;
    gpAPICamera = nullptr;
    gpAPIPhysic = nullptr;
    gpAPIAudio = nullptr;
    gpAPI3dObj = nullptr;
    gpAPIUtil = nullptr;
    gpAPIString = nullptr;
    gpAPIEmitter = nullptr;
    gpAPIEngine = nullptr;
    gpAPIPackage = nullptr;
    gpAPIEnvironment = nullptr;
    gpAPINavMesh = nullptr;
    gpAPIResource = nullptr;
    gpAPIWindows = nullptr;
    gpAPIXBOX360 = nullptr;
    gpAPIWII = nullptr;
    gpAPIPS3 = nullptr;
    gpAPIGraphics = nullptr;
    gpAPILight = nullptr;
    gpAPISaveGame = nullptr;
    gpAPIMovie = nullptr;
    gpAPINetwork = nullptr;
    gpAPIOnline = nullptr;
    gpAPIBSpline = nullptr;
    gpAPIZone = nullptr;
    gpAPICurve = nullptr;
    gpAPIAnimation = nullptr;
    gpAPIMoveRecognition = nullptr;
    gpAPISoftBody = nullptr;
    gpAPIDataMining = nullptr;
    gpAPICutscene = nullptr;
    gpAPI3DS = nullptr;
}

void GLLogicMgrImp::Update(float dt) {
    VK_LOG("passes", "GLLogicMgrImp::Update %.9g", dt);
    // Loading threads append to the list while it is walked: hold its (recursive) lock.
    BUScopedLock<BUCriticalSection> lock(mUpdateLock);
    const float timeScale = gpEngineMgrPtr != nullptr ? gpEngineMgrPtr->GetTimeScale() : 1.0f;
    uint32_t idleCount = 0;
    uint32_t cachedPackage = 0xFFFFFFFFu;
    float packageScale = 1.0f;
    GLLogicInstance* next = nullptr;
    for (GLLogicInstance* instance = mpUpdateFirst; instance != nullptr; instance = next) {
        // Read before any callback runs, so the walk does not depend on this instance's link
        // afterwards.
        next = instance->GetNext();
        if ((instance->GetFlags() & (kLogicFlag_Killed | kLogicFlag_ModuleInactive)) != 0 || !Runs(instance)) continue;
        if ((instance->GetFlags() & kLogicFlag_TransitionPending) != 0) {
            // Cleared before the transition is handled, so a request raised by the transition's
            // own callbacks stays set for the next pass.
            instance->ClearFlagBits(kLogicFlag_TransitionPending);
            instance->HandleStateTransition();
            instance->ComputeUpdateFlags();
            // The transition may have stopped the owner, so the test is made again before the
            // update.
            if (!Runs(instance)) continue;
        }
        // When the array is full, further candidates simply stay on the list and can be picked up
        // by a later pass.
        if ((instance->GetFlags() & kLogicFlag_HasUpdate) == 0 && idleCount < kMaxIdleCandidates) {
            mapIdle[idleCount++] = instance;
        }
        const uint32_t packageIndex = instance->GetOwner()->GetPackageIndex();
        // Neighbours from the same package share one lookup. An index of 0xFFFFFFFF equals the
        // starting value and so keeps the scale 1.0.
        if (packageIndex != cachedPackage) {
            cachedPackage = packageIndex;
            const PKPackage* package = gpPackageMgrPtr != nullptr ? gpPackageMgrPtr->GetPackage(packageIndex) : nullptr;
            packageScale = package != nullptr ? package->GetTimeScale() : 1.0f;
        }
        float step = 0.0f;
        if (instance->ShouldUpdate(dt, timeScale, packageScale, step)) instance->UpdateState(step);
    }
    for (uint32_t i = 0; i < idleCount; ++i) {
        GLLogicInstance* instance = mapIdle[i];
        // Tested again because an update later in the walk may have given the instance a
        // transition or an update callback.
        if ((instance->GetFlags() & (kLogicFlag_TransitionPending | kLogicFlag_HasUpdate)) == 0) {
            Unregister(instance, true);
        }
    }
}
