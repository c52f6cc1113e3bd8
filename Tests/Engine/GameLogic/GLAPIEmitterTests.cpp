// The emitter table on emitters of the game object world: emission records in their two
// sizes, update frequency, bounded field slots and groups, and frozen emitters.
#include <gtest/gtest.h>

#include "../GameObj/GO3dObjTestWorld.h"
#include "Engine/GameLogic/GLAPIEmitter.h"
#include "Engine/GameObj/GOEmitter.h"
#include "Engine/GameObj/GOEmitterData.h"
#include "Engine/KNUpdateFrequencyData.h"

namespace {

class APIEmitterTable : public GO3dObjTestWorld {
protected:
    GOEmitter* MakeEmitter(uint32_t id, unsigned groups) {
        GOEmitter::StaticInit();
        GOEmitter* e = new GOEmitter(id);
        e->InitEmissionData(groups);
        for (unsigned g = 0; g < groups; ++g) {
            CMChunkEmitterData r;
            r.fRate = 10.0f;
            r.uiMaxParticles = 8;
            e->LoadRecord(r, GOEmitterBC::kAllGroups);
        }
        e->SetPackageIndex(kScenePackage);
        e->GetHandle();
        e->SetActiveFlags(true, true);
        Mgr().Register(e);
        return e;
    }
};

TEST_F(APIEmitterTable, EmissionRecordSizes) {
    GOEmitter* e = MakeEmitter(0x60, 1);
    const GameObjHandle h = e->GetHandle();
    EmissionParams full;
    full.fRate = 4.0f;
    full.afRotation[0] = 0.5f;
    GLAPIEmitter::SetEmissionParams(h, nullptr, 0, full);

    struct Case {
        const char* name;
        uint32_t size;
        float rate;
        float wantRotation;
    };
    const Case cases[] = {
        {"older record keeps the extension", 96, 2.0f, 0.5f},
        {"full record writes it", 132, 3.0f, 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmissionParams r;
        r.uiSize = c.size;
        r.fRate = c.rate;
        r.afRotation[0] = 0.25f;
        GLAPIEmitter::SetEmissionParams(h, nullptr, 0, r);
        EmissionParams back;
        GLAPIEmitter::GetEmissionParams(h, nullptr, 0, back);
        EXPECT_EQ(back.fRate, c.rate);
        EXPECT_EQ(back.afRotation[0], c.wantRotation);
    }
    // Reading into an older record writes its 96 bytes only.
    EmissionParams shortRec;
    shortRec.uiSize = 96;
    shortRec.afRotation[0] = 9.0f;
    GLAPIEmitter::GetEmissionParams(h, nullptr, 0, shortRec);
    EXPECT_EQ(shortRec.afRotation[0], 9.0f);
    EXPECT_EQ(shortRec.fRate, 3.0f);
    // A foreign tag is refused.
    EmissionParams bad;
    bad.uiTag = 0;
    bad.fRate = 50.0f;
    GLAPIEmitter::SetEmissionParams(h, nullptr, 0, bad);
    EmissionParams after;
    GLAPIEmitter::GetEmissionParams(h, nullptr, 0, after);
    EXPECT_EQ(after.fRate, 3.0f);
}

TEST_F(APIEmitterTable, FrequencyFieldsGroupsAndFrozenEmitters) {
    GOEmitter* e = MakeEmitter(0x61, 2);
    const GameObjHandle h = e->GetHandle();
    UpdateFrequencyParams zero{};
    GLAPIEmitter::SetUpdateFrequency(h, nullptr, zero);
    EXPECT_EQ(e->GetUpdateFrequency().muiFlags & KNUpdateFrequencyData::kFlag_DelaysEnabled, 0u);
    GLAPIEmitter::SetUpdateFrequencyInitDelays(h, nullptr, 1.0f, 2.0f, 3.0f);
    EXPECT_EQ(e->GetUpdateFrequency().muiFlags & 0x5u, 0x5u);

    struct Case {
        uint32_t slot;
        bool on;
        uint32_t wantMask;
    };
    const Case cases[] = {{3, true, 0x8}, {40, true, 0x8}, {32, true, 0x8}, {3, false, 0x0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        GLAPIEmitter::EnableField(h, nullptr, c.slot, c.on);
        EXPECT_EQ(e->GetFieldMask(), c.wantMask);
        EXPECT_FALSE(GLAPIEmitter::IsFieldEnabled(h, nullptr, 40));
    }
    EXPECT_EQ(GLAPIEmitter::GetFieldType(h, nullptr, 5), -1) << "empty slot";
    EXPECT_FALSE(GLAPIEmitter::SetFieldParams(h, nullptr, 32, nullptr));

    EXPECT_EQ(GLAPIEmitter::GetEmissionCount(h, nullptr), 2u);
    GLAPIEmitter::SetEmissionOpacity(h, nullptr, 1, 0.25f);
    EXPECT_EQ(GLAPIEmitter::GetEmissionOpacity(h, nullptr, 1), 0.25f);
    EXPECT_EQ(GLAPIEmitter::GetEmissionOpacity(h, nullptr, 2), 0.0f) << "group past the count";
    EXPECT_EQ(GLAPIEmitter::GetEmissionOpacity(h, nullptr, 0xFFFFFFFFu), 0.0f);
    EXPECT_EQ(GLAPIEmitter::GetEmissionParticleType(h, nullptr, 9), 0xFFFFFFFFu);
    EXPECT_EQ(GLAPIEmitter::GetParticleTypeOpacity(0x1234), 1.0f);

    // 0x10 is the emitter's own (only instances take it); other bits come and go.
    GLAPIEmitter::AddFlags(h, nullptr, 0x10 | 0x100);
    EXPECT_EQ(GLAPIEmitter::GetFlags(h, nullptr) & 0x110u, 0x100u);
    GLAPIEmitter::RemoveFlags(h, nullptr, 0x100);
    EXPECT_EQ(GLAPIEmitter::GetFlags(h, nullptr) & 0x100u, 0u);
    GLAPIEmitter::SimulateUpdate(h, nullptr, 3, 0.1f);
    GLAPIEmitter::SetRenderCamMask(h, nullptr, 0x6);
    EXPECT_EQ(GLAPIEmitter::GetRenderCamMask(h, nullptr), 0x6u);
}

}  // namespace
