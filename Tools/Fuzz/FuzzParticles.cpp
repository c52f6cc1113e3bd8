// libFuzzer target: arbitrary bytes read as a particle-type payload (first byte: version 15 or
// 16), as an emitter-data record of versions 8 and 9 and as a field sub-chunk, then one short
// update and draw of an emitter built from them. Frame tables must stay inside their count,
// and nothing may read outside the data.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Engine/GameObj/GOEmitter.h"
#include "Engine/Graphics/GRGraphicsMgr.h"
#include "Engine/Resources/RZParticleType.h"
#include "Engine/Resources/RZResourceMgr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool sbReady = false;
    if (!sbReady) {
        gpGraphicsMgrPtr = new GRGraphicsMgr();
        gpResourceMgrPtr = new RZResourceMgr();
        gpResourceMgrPtr->Init();
        GOEmitter::StaticInit();
        sbReady = true;
    }
    if (size < 1) return 0;
    const uint16_t version = (data[0] & 1) ? 16 : 15;
    RZParticleType* type = RZParticleType::CreateFromBytes(RZResource::kAnonymousCRC, data + 1, uint32_t(size - 1), version);
    if (type) {
        for (uint32_t i = 0; i < type->GetFrameCount(); ++i)
            if (type->GetFrames()[i].uiIndex != i) __builtin_trap();
        type->ComputeParticleCurveSample();
        (void)type->ChooseFrame(0.5f, type->GetParams().fLifeMax);
    }
    {
        GOEmitter emitter(1);
        emitter.InitEmissionData(1);
        for (uint16_t v : {uint16_t(8), uint16_t(9)}) {
            CMChunkEmitterData record;
            if (record.Read(data, uint32_t(size), v)) {
                if (record.uiMaxParticles > 256) record.uiMaxParticles = 256;
                emitter.LoadRecord(record, GOEmitterBC::kAllGroups);
            }
        }
        emitter.LoadFieldBytes(data, uint32_t(size), 0);
        emitter.SetFieldEnabled(0, true);
        if (type && emitter.GetGroup(0)) {
            GOEmitterData* g = emitter.GetGroup(0);
            if (g->pType) g->pType->Release();
            type->Get();
            g->pType = type;
            emitter.AllocateParticles(0);
            emitter.UpdateParticles(0.05f, false);
            emitter.UpdateParticles(0.05f, false);
            GOEmitterRenderView view;
            view.mCameraWorld.SetIdentity();
            emitter.Render(view);
            GOEmitterImp::GetRecorder().Clear();
        }
    }  // the emitter gives its reference back before the type goes
    delete type;
    return 0;
}
