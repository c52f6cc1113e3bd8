// Shared set-up of the emitter tests: the logic environment, particle types loaded from a
// library, and emitters made from records, registered and cleaned up.
#pragma once

#include <string>
#include <vector>

#include "Engine/GameObj/GOEmitter.h"
#include "Engine/Resources/RZParticleType.h"
#include "Support/LogicTestEnv.h"
#include "Tools/Lib/GameObjFixtures/ParticleFixtures.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/PakWriter/PakWriter.h"

namespace emittertest {

class EmitterEnv {
public:
    // Loads the named particle types into package 1.
    void LoadTypes(const std::vector<std::pair<std::string, tools::PakParticleType>>& types) {
        std::vector<tools::PakResource> entries;
        for (const auto& t : types) entries.push_back(tools::ParticleTypeResource(t.first, t.second));
        tools::PakWriter w;
        tools::WriteLibrary(w, tools::kParticleTypeLibrary, entries);
        mEnv.Packages().LoadChunkBytes(w.Data(), 1);
    }
    // A record for a group of the named type: no volume, rate 10, speed 0, 64 particles.
    static CMChunkEmitterData Record(const std::string& type) {
        CMChunkEmitterData r;
        r.uiParticleTypeCRC = tools::PakCrc(type);
        r.fRate = 10.0f;
        r.fYawMin = -3.14159265f;
        r.fYawMax = 3.14159265f;
        r.uiMaxParticles = 64;
        return r;
    }
    // An emitter with one group per record, registered (warm-up run) unless asked not to.
    GOEmitter* Make(const std::vector<CMChunkEmitterData>& records, bool registered = true) {
        GOEmitter::StaticInit();
        GOEmitter* e = new GOEmitter(++muiId);
        e->InitEmissionData(unsigned(records.size()));
        for (const CMChunkEmitterData& r : records) e->LoadRecord(r, GOEmitterBC::kAllGroups);
        if (registered) {
            e->AddFlags(kGOFlag_Running);
            e->Register();
        }
        mEmitters.push_back(e);
        return e;
    }
    ~EmitterEnv() {
        // Instances first, then their sources.
        for (auto it = mEmitters.rbegin(); it != mEmitters.rend(); ++it) {
            if ((*it)->GetFlags() & kGOFlag_Registered) (*it)->Unregister();
            delete *it;
        }
    }
    test::LogicTestEnv mEnv;
    std::vector<GOEmitter*> mEmitters;
    uint32_t muiId = 0x5000;
};

}  // namespace emittertest
