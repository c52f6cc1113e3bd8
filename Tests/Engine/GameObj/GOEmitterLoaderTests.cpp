// Emitters from game object chunks: records of each version and their normalisation (pool and
// rate caps, far and near distances, warm-up), fields, instances by copy source, and malformed
// data refused (short records, extra groups, unknown or short fields, missing sources).
#include <gtest/gtest.h>

#include <cfloat>

#include "Engine/GameObj/GOEmitter.h"
#include "Engine/GameObj/GOGameObjLoader.h"
#include "Engine/GameObj/GOSpline.h"
#include "Tools/Lib/GameObjFixtures/GameObjKindFixtures.h"
#include "Engine/Package/PKPackage.h"
#include "Support/ChunkBytes.h"
#include "Tests/Engine/GameObj/GOEmitterTestEnv.h"

namespace {

using testsupport::ChunkBytes;

// Writes game objects into an in-memory chunk, loads it through the game object loader into a
// package, and inspects the emitters that come out. The fixture loads particle types A and B
// before any chunk is read, because a record's pool and rate limits are worked out from the
// lifetimes of its type. Load serialises and reads the objects, and Held then finds an emitter in
// the package by name. Repeated loads in one test add to the same package, so each object needs
// its own name. The corruption test bypasses the chunk and hands damaged bytes straight to the
// record readers.
class GOEmitterLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A's longest life of 2 s sets the pool sizes expected below: rate 100 x 2 s = 200, and
        // with the fixture's rate of 10, 10 x 2 s = 20.
        tools::PakParticleType a;
        a.lifeMin = 0.5f;
        a.lifeMax = 2.0f;
        tools::PakParticleType b;
        b.lifeMin = 1.0f;
        b.lifeMax = 2.0f;
        b.flags = 0x3 | 0x200000 | 0x1000;
        mEnv.LoadTypes({{"A", a}, {"B", b}});
        mpPackage = new PKPackage();
        mpPackage->Preload(7, 0xFFFFFFFFu, 0, kLoadingPriority_2);
    }
    // The package is deleted before mEnv, which is only destroyed with the fixture, so the
    // particle types still exist while the package's objects are torn down.
    void TearDown() override { delete mpPackage; }
    // Returns the loader's verdict on the chunk as a whole. Refused records, fields or instances
    // do not make it false, so tests of bad data assert true here and then look at what was built.
    bool Load(const std::vector<tools::PakGameObj>& objects) {
        tools::PakWriter w;
        tools::WriteGameObjChunk(w, objects);
        ChunkBytes bytes(w.Data());
        const bool ok = GOGameObjLoader::Get().LoadChunk(bytes.Chunk(), bytes.Stream(), mpPackage);
        // The loader must end exactly at the chunk's end even when it refused part of the content,
        // or whatever follows in a stream would be read from the wrong place.
        EXPECT_EQ(bytes.Stream().GetPos(), bytes.Chunk().GetEndPos());
        return ok;
    }
    // Returns the first emitter whose name CRC matches, or null if none was made. The pointer is
    // borrowed from the package and must not be used after TearDown.
    GOEmitter* Held(const std::string& name) const {
        for (GOGameObj* o = mpPackage->GetFirstGameObj(); o; o = o->mpNext)
            if (o->GetNameCRC() == tools::PakCrc(name) && o->GetType() == kGOType_Emitter) return static_cast<GOEmitter*>(o);
        return nullptr;
    }
    // Fields other than the type keep the fixture's defaults, and the expected numbers in the
    // tables rely on them, for example the rate of 10.
    static tools::PakEmitterData Group(const std::string& type) {
        tools::PakEmitterData d;
        d.typeCRC = tools::PakCrc(type);
        return d;
    }
    emittertest::EmitterEnv mEnv;
    PKPackage* mpPackage = nullptr;
};

TEST_F(GOEmitterLoaderTest, RecordsAreNormalised) {
    // One record and the values it must hold after loading. The rows are filled by position, so
    // the order of these members must match the tables below.
    struct Case {
        const char* name;
        tools::PakEmitterData data;
        uint32_t maxParticles;
        // The clip distance is read from the emitter, the others from its group. With a single
        // group it equals the far distance in each row: 10.001 where a far distance is set,
        // otherwise FLT_MAX.
        float rate, warmUp, farDistance, farFade, nearDistance, clip;
        uint32_t emitterFlags;
    };
    // Takes the record by value and returns the changed copy, so a row never alters the base
    // record used by the next one.
    auto with = [](tools::PakEmitterData d, auto f) {
        f(d);
        return d;
    };
    const tools::PakEmitterData a = Group("A");
    // Second row: a pool of 50 over B's shortest life of 1 s allows a rate of 50, not 100. That
    // cap does not apply to every record, since the pool of 1 in the third row keeps its rate of
    // 10. A far distance of 10 without fade gets a fade width of 0.001, which is added to the
    // distance to give 10.001. A warm-up of 3 is cut to the duration of 1.
    const Case cases[] = {
        {"pool capped by rate x longest life", with(a, [](auto& d) { d.rate = 100; d.maxParticles = 500; }), 200, 100,
         0, FLT_MAX, FLT_MAX, 0, FLT_MAX, 0x200},
        {"rate capped by pool over shortest life", with(Group("B"), [](auto& d) { d.rate = 100; d.maxParticles = 50; d.duration = 10; }),
         50, 50, 0, FLT_MAX, FLT_MAX, 0, FLT_MAX, 0x800 | 0x400},
        {"maximum 0 read as 1", with(a, [](auto& d) { d.maxParticles = 0; }), 1, 10, 0, FLT_MAX, FLT_MAX, 0, FLT_MAX, 0x200},
        {"far 10 without fade", with(a, [](auto& d) { d.farDistance = 10; }), 20, 10, 0, 10.001f, 0.001f, 0, 10.001f, 0x200},
        {"warm-up held to the duration", with(a, [](auto& d) { d.warmUp = 3; d.duration = 1; }), 20, 10, 1, FLT_MAX, FLT_MAX, 0,
         FLT_MAX, 0x200},
        {"near without fade dropped", with(a, [](auto& d) { d.nearDistance = 2; }), 20, 10, 0, FLT_MAX, FLT_MAX, 0, FLT_MAX, 0x200},
        {"near with fade kept", with(a, [](auto& d) { d.nearDistance = 2; d.nearFade = 3; }), 20, 10, 0, FLT_MAX, FLT_MAX, 2,
         FLT_MAX, 0x200},
        {"unloaded type: no caps", with(Group("Missing"), [](auto& d) { d.maxParticles = 500; }), 500, 10, 0, FLT_MAX, FLT_MAX, 0,
         FLT_MAX, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GOEmitterData::StaticInit();
        ASSERT_TRUE(Load({tools::EmitterObject(c.name, {c.data}, {})}));
        GOEmitter* e = Held(c.name);
        ASSERT_NE(e, nullptr);
        ASSERT_EQ(e->GetGroupCount(), 1u);
        const GOEmitterData* g = e->GetGroup(0);
        EXPECT_EQ(g->uiMaxParticles, c.maxParticles);
        EXPECT_FLOAT_EQ(g->fRate, c.rate);
        EXPECT_FLOAT_EQ(g->fWarmUp, c.warmUp);
        EXPECT_FLOAT_EQ(g->fFarDistance, c.farDistance);
        EXPECT_FLOAT_EQ(g->fFarFade, c.farFade);
        EXPECT_FLOAT_EQ(g->fNearDistance, c.nearDistance);
        EXPECT_FLOAT_EQ(e->GetClipDistance(), c.clip);
        EXPECT_EQ(e->GetEmitterFlags(), c.emitterFlags);
    }
}

// Version 8 and 9 records may sit in the same emitter. The version 8 group gets an identity local
// matrix, while the version 9 group takes the one from its record.
TEST_F(GOEmitterLoaderTest, VersionsGroupsAndFields) {
    tools::PakEmitterData v8 = Group("A");
    v8.version = 8;
    tools::PakEmitterData v9 = Group("A");
    // The matrix is stored row by row with the translation in the last row, so m[3][2] must read
    // 3.
    v9.local = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1};
    tools::PakField gravity;
    tools::PakField off;
    // Kind 1703 loads as a drag field. Being disabled, it still reports its type in slot 1 but
    // leaves its bit in the mask clear.
    off.kindId = 1703;
    off.enabled = false;
    tools::PakField unknown;
    unknown.kindId = 1706;
    tools::PakField shortFan;
    shortFan.kindId = 1702;
    // A known kind with too short a payload is refused just like an unknown kind: its slot reports
    // type -1.
    shortFan.payloadBytes = 80;
    ASSERT_TRUE(Load({tools::EmitterObject("Two", {v8, v9}, {gravity, off, unknown, shortFan})}));
    GOEmitter* e = Held("Two");
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->GetGroupCount(), 2u);
    BUMatrix identity;
    identity.SetIdentity();
    EXPECT_TRUE(e->GetGroup(0)->mLocal.IsIdentical(identity, 0.0f));
    EXPECT_EQ(e->GetGroup(1)->mLocal.m[3][2], 3.0f);
    EXPECT_EQ(e->GetFieldType(0), int(kEmitterField_Gravity));
    EXPECT_EQ(e->GetFieldType(1), int(kEmitterField_Drag));
    EXPECT_EQ(e->GetFieldType(2), -1);
    EXPECT_EQ(e->GetFieldType(3), -1);
    // One bit for each enabled slot. Only gravity in slot 0 is both loaded and enabled, which
    // leaves 0x1.
    EXPECT_EQ(e->GetFieldMask(), 0x1u);
}

TEST_F(GOEmitterLoaderTest, MalformedDataRefused) {
    // declared is the group count written into the object, groupsMade the number of groups that
    // must exist after loading.
    struct Case {
        const char* name;
        std::vector<tools::PakEmitterData> groups;
        uint32_t declared;
        uint32_t groupsMade;
    };
    tools::PakEmitterData shortV9 = Group("A");
    shortV9.payloadBytes = 200;
    tools::PakEmitterData shortV8 = Group("A");
    shortV8.version = 8;
    shortV8.payloadBytes = 175;
    const std::vector<tools::PakEmitterData> nine(9, Group("A"));
    // The result follows the records accepted, not the declared count: one record declared as 1000
    // makes 1 group, three declared as 1 make 3. Eight is the ceiling, so the ninth record is
    // dropped. A short record is skipped without ending the load, which is why the good record
    // after it still makes a group.
    const Case cases[] = {
        {"short version 9 record", {shortV9, Group("A")}, 2, 1},
        {"short version 8 record", {shortV8}, 1, 0},
        {"nine records for eight groups", nine, 8, 8},
        {"more records than declared groups", {Group("A"), Group("A"), Group("A")}, 1, 3},
        {"a declared count above 8", {Group("A")}, 1000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Load({tools::EmitterObject(c.name, c.groups, {}, {0, 0, 0}, c.declared)}));
        GOEmitter* e = Held(c.name);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->GetGroupCount(), c.groupsMade);
    }
    // 33 fields: the 33rd is ignored.
    std::vector<tools::PakField> fields(33);
    // The mask has 32 bits, one for each slot, so the 32 accepted fields fill it completely and
    // there is no bit left for a 33rd.
    ASSERT_TRUE(Load({tools::EmitterObject("Fields", {Group("A")}, fields)}));
    EXPECT_EQ(Held("Fields")->GetFieldMask(), 0xFFFFFFFFu);
}

TEST_F(GOEmitterLoaderTest, InstancesByCopySourceAndMissingSources) {
    // The source must be known to the manager's name hash before its instance is read.
    ASSERT_TRUE(Load({tools::EmitterObject("Source", {Group("A")}, {})}));
    tools::PakGameObj copy;
    copy.name = "Copy";
    copy.type = 259;
    // The source's CRC goes both into the object and into the emitter record tail. The orphan
    // below has to change both, otherwise the two would name different sources.
    copy.copySourceCRC = tools::PakCrc("Source");
    copy.recordTail = tools::EmitterRecordTail(tools::PakCrc("Source"), 1);
    // The instance carries a record of type B on purpose. If the loader read it, the group's type
    // would differ from the source's type A and the comparison below would fail.
    copy.infoSubChunks.push_back(tools::EmitterDataSubChunk(Group("B")));
    tools::PakGameObj orphan = copy;
    orphan.name = "Orphan";
    orphan.copySourceCRC = tools::PakCrc("Nobody");
    orphan.recordTail = tools::EmitterRecordTail(tools::PakCrc("Nobody"), 1);
    // The load succeeds although the orphan cannot be made: a missing source costs that one
    // object, not the chunk.
    ASSERT_TRUE(Load({copy, orphan}));
    GOEmitter* source = Held("Source");
    GOEmitter* instance = nullptr;
    // The instance is looked up by its source pointer instead of its name, so finding it also
    // proves that the link was made.
    for (GOGameObj* o = mpPackage->GetFirstGameObj(); o; o = o->mpNext)
        if (o->GetType() == kGOType_Emitter && static_cast<GOEmitter*>(o)->GetSource() == source) instance = static_cast<GOEmitter*>(o);
    ASSERT_NE(instance, nullptr);
    EXPECT_NE(instance->GetEmitterFlags() & kEmitterFlag_Instance, 0u);
    EXPECT_EQ(instance->GetGroupCount(), 1u);
    // The instance skipped its own emitter data: its group is the source's.
    EXPECT_EQ(instance->GetGroup(0)->pType, source->GetGroup(0)->pType);
    EXPECT_EQ(Held("Orphan"), nullptr);
}

}  // namespace

namespace {

TEST_F(GOEmitterLoaderTest, SplinesResolvedAfterTheChunk) {
    tools::PakSpline sp;
    // Must agree with the number of node sub-chunks pushed below.
    sp.nodeCount = 2;
    tools::PakGameObj path;
    path.name = "TrailPath";
    path.type = 263;
    path.recordTail = tools::SplineRecordTail(sp);
    path.infoSubChunks.push_back(tools::SplineNodeSubChunk({-1, 0, 0}, {0, 0, 0}, {1, 0, 0}));
    path.infoSubChunks.push_back(tools::SplineNodeSubChunk({9, 0, 0}, {10, 0, 0}, {11, 0, 0}));
    tools::PakEmitterData along = Group("A");
    along.flags = kGroupFlag_Spline;
    along.splineCRC = tools::PakCrc("TrailPath");
    // The three groups have the same flags and differ only in the CRC: one names the spline in the
    // chunk, one a spline that does not exist, one is 0xFFFFFFFF. The last two must end with a
    // null spline and must not fail the load.
    tools::PakEmitterData nowhere = along;
    nowhere.splineCRC = tools::PakCrc("NoSuchPath");
    tools::PakEmitterData none = along;
    none.splineCRC = 0xFFFFFFFFu;
    ASSERT_TRUE(Load({path, tools::EmitterObject("Trail", {along, nowhere, none}, {})}));
    GOEmitter* e = Held("Trail");
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->GetGroup(0)->pSpline, nullptr);
    EXPECT_EQ(e->GetGroup(0)->pSpline->GetNameCRC(), tools::PakCrc("TrailPath"));
    EXPECT_EQ(e->GetGroup(1)->pSpline, nullptr);
    EXPECT_EQ(e->GetGroup(2)->pSpline, nullptr);
}

}  // namespace

namespace {

// Valid records with bytes overwritten at random, read and then run: nothing may read outside
// the data or the arrays (checked under the sanitizers), frame tables keep their indices.
TEST_F(GOEmitterLoaderTest, CorruptedRecordsStayInBounds) {
    tools::PakParticleType t;
    t.frameCount = 4;
    // Only frames 0 and 2 of the 4 are listed, yet after loading each entry of the table must
    // carry its own position as its index.
    t.frames = {{0, {}}, {2, {}}};
    const std::vector<uint8_t> typeBody = tools::ParticleTypeBody(t);
    tools::PakEmitterData d = Group("A");
    d.flags = kGroupFlag_Box | kGroupFlag_Surface;
    // Only the payload is kept, since the readers are called directly and expect no chunk header.
    const std::vector<uint8_t> group = tools::EmitterDataSubChunk(d).payload;
    tools::PakField f;
    f.kindId = 1702;
    const std::vector<uint8_t> field = tools::FieldSubChunk(f).payload;
    // The fixed seed makes every run produce the same damage, so a failing round number can be
    // reproduced.
    uint32_t seed = 17;
    auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        // The low bits of such a generator repeat quickly. Without the shift, next() % 4 would
        // cycle through the same four values.
        return seed >> 8;
    };
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        // Fresh copies each round, so damage does not pile up and most of a record stays plausible
        // enough to get past the first checks.
        std::vector<uint8_t> a = typeBody, b = group, c = field;
        for (std::vector<uint8_t>* v : {&a, &b, &c}) {
            for (int k = 0; k < 6; ++k) (*v)[next() % v->size()] = uint8_t(next());
            // About one buffer in four is also cut short. The new size is below the old one and
            // may be 0, so empty input is covered too.
            if (next() % 4 == 0) v->resize(next() % v->size());
        }
        RZParticleType* type = RZParticleType::CreateFromBytes(RZResource::kAnonymousCRC, a.data(),
                                                               uint32_t(a.size()), 16);
        if (type) {
            for (uint32_t i = 0; i < type->GetFrameCount(); ++i) ASSERT_EQ(type->GetFrames()[i].uiIndex, i);
        }
        {
            // The inner scope destroys the emitter before the type is deleted, because its group
            // still points to that type.
            GOEmitter e(1);
            e.InitEmissionData(1);
            CMChunkEmitterData record;
            if (record.Read(b.data(), uint32_t(b.size()), 9)) {
                // A damaged count can be as large as 32 bits allow. The cap keeps the particle
                // array small enough to allocate in each round.
                if (record.uiMaxParticles > 256) record.uiMaxParticles = 256;
                e.LoadRecord(record, GOEmitterBC::kAllGroups);
            }
            e.LoadFieldBytes(c.data(), uint32_t(c.size()), 0);
            e.SetFieldEnabled(0, true);
            if (type && e.GetGroup(0)) {
                GOEmitterData* g = e.GetGroup(0);
                // Swaps the group's type for the damaged one. The old reference is released and a
                // new one taken before the pointer is stored, so the count stays balanced when the
                // group lets go of it.
                if (g->pType) g->pType->Release();
                type->Get();
                g->pType = type;
                e.AllocateParticles(0);
                e.UpdateParticles(0.05f, false);
                e.UpdateParticles(0.05f, false);
                GOEmitterRenderView view;
                view.mCameraWorld.SetIdentity();
                e.Render(view);
                // The recorder is shared by all emitters, so without this the draws of 300 rounds
                // would pile up.
                GOEmitterImp::GetRecorder().Clear();
            }
        }
        delete type;
    }
}

}  // namespace
