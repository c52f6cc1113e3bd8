// The sandbox's probes of the button-mash helper and the target searches.
#include "Tools/Lib/GameSandbox/SandboxAimClasses.h"

#include <cmath>

#include "BaseUtils/BUCrc.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/ButtonMashingHelper.h"
#include "GameAssets/GameLogic/BaseGameplay/Targeting/TargetManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Targeting/TargetingModule.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace sandbox {
namespace {

// Small logic objects that exercise gameplay helpers inside a running engine and put the results
// in the log. Their constructors set Update as the function of state 0, and the work happens
// there, frame by frame, not at construction. Log lines begin with the engine's frame count, or 0
// while there is no engine. The factories at the end hand the classes to GLInstanciateClass.
uint32_t ProbeFrame() { return gpAPIEngine != nullptr ? gpAPIEngine->GetFrameCount() : 0; }

class SandboxMasher : public BaseLogic {
public:
    explicit SandboxMasher(void* paramData) : BaseLogic(1, paramData) {
        SetStateFn(0, UpdateFn(&SandboxMasher::Update), nullptr, nullptr);
        SetNextState(0);
    }

private:
    void Update(float) {
        // The helper is stepped before logging, so the line shows this frame's result; without an
        // engine the step is 0 seconds.
        mMash.UpdateButtonMashing(gpAPIEngine != nullptr ? gpAPIEngine->GetDeltaTime(kDelta_Scaled) : 0.0f);
        VK_LOG("mash", "F%u mash target %g shown %g zone %u", ProbeFrame(), double(mMash.GetTarget()),
               double(mMash.GetDisplayed()), unsigned(mMash.GetZone()));
    }
    ButtonMashingHelper mMash;
};

class SandboxTargetProbe : public BaseLogic {
public:
    // The position in this table is also the index into maModules: name i is registered through
    // module i.
    static constexpr const char* kNames[3] = {"TargetA", "TargetB", "TargetC"};

    explicit SandboxTargetProbe(void* paramData) : BaseLogic(1, paramData) {
        SetStateFn(0, UpdateFn(&SandboxTargetProbe::Update), nullptr, nullptr);
        SetNextState(0);
    }

private:
    // Looks the object up by the CRC of its name on every call, so no handle is kept between
    // frames.
    GameObjHandle Find(uint32_t i) const {
        return gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(264, BUCRCGenerate(kNames[i]))
                                       : kInvalidGameObjHandle;
    }
    // Turns a result back into a name by comparing handles. A null result gives "none", and a
    // target that is not one of the three gives "?".
    const char* NameOf(const TargetInfo* t) const {
        if (t == nullptr) return "none";
        for (uint32_t i = 0; i < 3; ++i) {
            if (Find(i) == t->mPosHelper.GetObjHandle()) return kNames[i];
        }
        return "?";
    }
    void Log(uint32_t query, const TargetInfo* t) const {
        // The null checks let a query without a result still write its line, with priority 0 and
        // score 0.
        VK_LOG("target", "F%u target q%u best %s prio %u score %g", ProbeFrame(), query, NameOf(t),
               t != nullptr ? t->uiPriority : 0u, t != nullptr ? double(t->fScore) : 0.0);
    }

    void Update(float) {
        // Counting comes before the tests, so the first call sees 1 and does nothing; from the
        // fourth on no branch matches.
        ++muiFrames;
        if (muiFrames == 2) {
            TargetManager::GetGlobalParams().hSearcher =
                gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
            // Both groups reach 50 units, but group 0 alone gets the distance flag. These settings
            // are reached through TargetManager's static functions, not held by this probe.
            TargetManagerGroupData* combat = TargetManager::GetGroupParams(0);
            combat->fMaxDistance = 50.0f;
            combat->uiScoringFlags = TargetManagerGroupData::kScore_Distance | TargetManagerGroupData::kScore_NoLineOfSight;
            TargetManagerGroupData* other = TargetManager::GetGroupParams(1);
            other->fMaxDistance = 50.0f;
            other->uiScoringFlags = TargetManagerGroupData::kScore_NoLineOfSight;
            maModules[0].RegisterTarget(Find(0), 0, 3);
            maModules[1].RegisterTarget(Find(1), 0, 5);
            maModules[2].RegisterTarget(Find(2), 1, 3);
        } else if (muiFrames == 3) {
            FindTargetParams q1;
            q1.uiPriorityType = 0;
            Log(1, TargetManager::FindTargets(&q1, 1));
            FindTargetParams q2;
            q2.uiPriorityType = 1;
            q2.uiFlags = FindTargetParams::kFlag_InputAlignment;
            // Degrees to radians: 60 * 0.017453292 is about 1.047, so the direction is about
            // (0.866, 0, 0.5), a unit vector turned from +Z towards +X.
            const float a = 60.0f * 0.017453292f;
            q2.vInputDir = BXVector3(std::sin(a), 0.0f, std::cos(a));
            Log(2, TargetManager::FindTargets(&q2, 1));
        }
    }

    TargetingModule maModules[3];
    uint32_t muiFrames = 0;
};

// A web-shot target: registers itself as a target of type 4 (priority 3) at its first frame.
class SandboxWebshotTarget : public BaseLogic {
public:
    explicit SandboxWebshotTarget(void* paramData) : BaseLogic(1, paramData) {
        SetStateFn(0, UpdateFn(&SandboxWebshotTarget::Update), nullptr, nullptr);
        SetNextState(0);
    }

private:
    void Update(float) {
        // A non-negative index for type 4 counts as registered and ends the work; otherwise the
        // next frame tries again, also when the object API was missing.
        if (mModule.GetIndex(4) >= 0 || gpAPIGameObj == nullptr) return;
        mModule.RegisterTarget(gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr), 4, 3);
    }
    TargetingModule mModule;
};

}  // namespace

BaseObject* GLInstanciateSandboxWebshotTarget(void* paramData, uint32_t* out1, uint32_t* out2) {
    return GLInstanciateClass<SandboxWebshotTarget>(paramData, out1, out2, "SandboxWebshotTarget");
}

BaseObject* GLInstanciateSandboxMasher(void* paramData, uint32_t* out1, uint32_t* out2) {
    return GLInstanciateClass<SandboxMasher>(paramData, out1, out2, "SandboxMasher");
}

BaseObject* GLInstanciateSandboxTargetProbe(void* paramData, uint32_t* out1, uint32_t* out2) {
    return GLInstanciateClass<SandboxTargetProbe>(paramData, out1, out2, "SandboxTargetProbe");
}

}  // namespace sandbox
