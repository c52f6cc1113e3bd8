// The emitter's copy, registration and per-frame gate.
#include "Engine/GameObj/GOEmitter.h"

#include "Engine/KNEngineMgr.h"
#include "Platform/Os/Log.h"

// Creates, copies and steps pooled particle emitters, deciding each frame whether the simulation
// runs. A copy first takes the groups and fields through CopyBC, then the base object's data.
// Update gathers elapsed time and compares it with delays scaled by the engine load; when an
// update is due, the whole sum goes to UpdateParticles and the count starts again at zero. An
// instance passes through the same gate but skips the simulation, since its particles are its
// source's.
BU_POOLED_CLASS_DEFINE(GOEmitter, 16);

void GOEmitter::StaticInit() {
    static bool sbDone = false;
    GOEmitterData::StaticInit();
    if (sbDone) return;
    // Keeps the pool's result, so if it is false the next call tries again.
    sbDone = sPool.StaticInit(256, 16);
}

GOEmitter::GOEmitter(uint32_t identifier) : GOEmitterImp(identifier) {}

GOEmitter::~GOEmitter() { DeleteLogic(); }

GOGameObj* GOEmitter::Copy(void* logicCopyContext, bool copyFlag, unsigned packageIndex, GOGameObj* target) {
    GOEmitter* e = static_cast<GOEmitter*>(target);
    if (e == nullptr) {
        StaticInit();
        e = new GOEmitter(GetConstructorIdentifier());
        if (e == nullptr) {
            VK_LOG("gameobj", "copy of emitter 0x%08X: no memory for the emitter", GetConstructorIdentifier());
            return nullptr;
        }
    }
    CopyBC(e, copyFlag, packageIndex);
    return GOGameObj::Copy(logicCopyContext, copyFlag, packageIndex, e);
}

void GOEmitter::Register() { RegisterBC(); }

void GOEmitter::Update(float dt) {
    GOGameObj::Update(dt);
    const GRClipObjEntry* clip = GetClipEntry();
    const float d = clip ? clip->afDistances[1] : FLT_MAX;
    // Visible: seen by some camera at the last culling (no clip entry: hidden).
    const bool visible = clip && clip->uiVisibility != 0;
    KNUpdateFrequencyData& f = mFrequency;
    const float maximum = visible ? f.mVisible.fMaxDistance : f.mHidden.fMaxDistance;
    bool update = false;
    if (!(d > maximum)) {
        if ((f.muiFlags & KNUpdateFrequencyData::kFlag_DelaysEnabled) == 0) {
            f.mfElapsed += dt;
            update = true;
        } else {
            // Coming much closer recomputes the delays at once instead of after the next update:
            // with a last distance of 100, this happens below 75.
            if ((f.muiFlags & KNUpdateFrequencyData::kFlag_KeepDelays) == 0 && d < 0.75f * f.mfLastDistance) {
                f.muiFlags &= ~uint32_t(KNUpdateFrequencyData::kFlag_KeepDelays);
                f.ComputeDelays(d);
            }
            f.mfElapsed += dt;
            if ((f.muiFlags & KNUpdateFrequencyData::kFlag_FirstUpdateDone) == 0) {
                f.muiFlags |= KNUpdateFrequencyData::kFlag_FirstUpdateDone;
                update = true;
            } else {
                const float load = gpEngineMgrPtr ? gpEngineMgrPtr->GetLoadFactor() : 1.0f;
                const float delay = (visible ? f.mfFirstDelay : f.mfSecondDelay) * load;
                update = f.mfElapsed >= f.mfLongestWait || f.mfElapsed >= delay;
            }
        }
    }
    if (muiUpdateOverride != 0) {
        // Beyond the maximum the block above added no time, so it is added here; within range it
        // would count twice.
        if (d > maximum) f.mfElapsed += dt;
        update = true;
    }
    if (update) {
        if ((muiEmitterFlags & kEmitterFlag_Instance) == 0) UpdateParticles(f.mfElapsed, false);
        f.mfElapsed = 0.0f;
        f.muiFlags &= ~uint32_t(KNUpdateFrequencyData::kFlag_KeepDelays);
        if (f.muiFlags & KNUpdateFrequencyData::kFlag_DelaysEnabled) f.ComputeDelays(d);
    }
    muiEmitterFlags |= kEmitterFlag_ClipBoxStale;
    if (gpEngineMgrPtr) muiLastUpdateFrame = gpEngineMgrPtr->GetFrameCounter();
}
