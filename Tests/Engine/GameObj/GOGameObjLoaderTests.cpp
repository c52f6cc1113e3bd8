// Game object chunks: records by version, language refusal, entries without an object,
// corrupt physics data, trails, copies, parameter blocks, the objects' logic and zones.
#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <cstring>

#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameLogic/GLParamBlock.h"
#include "Engine/GameLogic/GLParamBlockMgr.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjLoader.h"
#include "Engine/GameObj/GOGameObjMgr.h"
#include "Engine/GameObj/GOZone.h"
#include "Engine/Loading/LDCorruptionWatch.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/Physic/PhysicsTestWorld.h"
#include "Engine/Resources/RZLogicCode.h"
#include "Engine/Resources/RZRefResourceArray.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Support/ChunkBytes.h"
#include "Support/LogicTestEnv.h"
#include "Tools/Lib/colmapwriter/ColVolumeWriter.h"
#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"

namespace {

using testsupport::ChunkBytes;
using tools::PakWriter;

// One chunk of the given type and version whose payload is a u32 and `bytes` bytes of i & 0xFF.
std::vector<uint8_t> Chunk(uint16_t version, uint32_t lead, uint32_t bytes, uint32_t type = 1) {
    PakWriter w;
    w.Begin(type, version);
    w.U32(lead);
    // The lead takes offsets 0 to 3, so starting at 4 gives each payload byte the low byte of its
    // own offset. A test can then tell from a value where it was read.
    for (uint32_t i = 0; i < bytes; ++i) w.U8(uint8_t(i + 4));
    w.End();
    return w.Data();
}

// Checks that records of older versions are widened to the newest layout, so that code after the
// reader deals with one size for each type. uiStoredSize keeps what the chunk really held.
TEST(GOGameObjRecords, InformationRecordsByTypeAndVersion) {
    struct Case {
        const char* name;
        uint32_t type;
        uint16_t version;
        uint32_t stored;   // bytes after the type word
        bool ok;
        uint32_t size;     // normalised size
    };
    // Only two types change size: a version 17 3D object grows from 308 to 316 bytes and a version
    // 15 light from 244 to 248. One missing byte is enough for a refusal, as the spline with 107
    // of 108 shows, and types 256 and 300 lie outside the accepted range.
    const Case cases[] = {
        {"plain object", 257, 1, 80, true, 80},
        {"3D object version 17 is 308 bytes", 258, 17, 308, true, 316},
        {"3D object version 18 is 316 bytes", 258, 18, 316, true, 316},
        {"3D object version 18 short", 258, 18, 308, false, 0},
        {"emitter", 259, 1, 88, true, 88},
        {"light version 15 is 244 bytes", 260, 15, 244, true, 248},
        {"light version 16 is 248 bytes", 260, 16, 248, true, 248},
        {"camera", 261, 1, 100, true, 100},
        {"zone", 262, 1, 104, true, 104},
        {"spline", 263, 1, 108, true, 108},
        {"spline short by one byte", 263, 1, 107, false, 0},
        {"unknown type", 300, 1, 80, false, 0},
        {"type 256", 256, 1, 80, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The type goes in as the lead word, so the stored size counts only what follows it.
        ChunkBytes bytes(Chunk(c.version, c.type, c.stored));
        GOInfoRecord record;
        EXPECT_EQ(GOGameObjLoader::ReadInfoRecord(bytes.Chunk(), bytes.Stream(), record), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(record.uiType, c.type);
        EXPECT_EQ(record.uiSize, c.size);
        EXPECT_EQ(record.uiStoredSize, c.stored);
        if (c.type == 258 && c.stored == 308) {
            // The 8 bytes that version 17 lacks must read as zero.
            for (uint32_t i = 308; i < 316; ++i) EXPECT_EQ(record.aBytes[i], 0) << i;
        }
        if (c.type == 260) {
            // A version 15 light has no word here and gets 0xFFFFFFFF. In version 16 the word lies
            // at payload offset 248, behind the type word, so its bytes are F8 F9 FA FB, which
            // read little-endian as 0xFBFAF9F8.
            EXPECT_EQ(record.U32At(244), c.stored == 244 ? 0xFFFFFFFFu : 0xFBFAF9F8u);
        }
    }
}

TEST(GOGameObjRecords, LogicAndPhysicsRecordsByVersion) {
    {
        SCOPED_TRACE("logic version 1: 76 bytes, no distance");
        // The lead word is the logic code's CRC, and 4 + 72 gives the 76 bytes of version 1.
        ChunkBytes v1(Chunk(1, 0x1234, 72));
        GOLogicRecord record;
        ASSERT_TRUE(GOGameObjLoader::ReadLogicRecord(v1.Chunk(), v1.Stream(), record));
        EXPECT_EQ(record.uiLogicCodeCRC, 0x1234u);
        // Version 1 stores no distance, so the reader has to supply this value itself.
        EXPECT_EQ(record.fDeactivationDistance, FLT_MAX);
        EXPECT_EQ(record.mFrequency.mVisible.uiTag, 0x2D2D0000u);
        EXPECT_EQ(record.mFrequency.mHidden.uiTag, 0x2D2D0000u);
        // The same 76 bytes under version 2 are refused: the version decides the length, and a
        // missing field is not filled in for a record that claims to have it.
        ChunkBytes shortV2(Chunk(2, 0x1234, 72));
        EXPECT_FALSE(GOGameObjLoader::ReadLogicRecord(shortV2.Chunk(), shortV2.Stream(), record));
    }
    struct Case {
        const char* name;
        tools::PakPhysic physic;
        float a;
        float b;
        float distance;
    };
    auto physic = [](uint16_t version, float a, float b, float distance) {
        tools::PakPhysic p;
        p.version = version;
        p.bodyFlags = 0x22;
        p.distanceA = a;
        p.distanceB = b;
        p.physicDistance = distance;
        return p;
    };
    // Distances of zero or below read as FLT_MAX, here -1 in version 2 and 0 in version 3, while
    // positive ones are kept. The physics distance is read only from version 3 on, and before that
    // it is FLT_MAX whatever the fixture holds.
    const Case cases[] = {
        {"version 1 keeps the distance at never", physic(1, 5.0f, 6.0f, 0.0f), 5.0f, 6.0f, FLT_MAX},
        {"version 2 keeps the distance at never", physic(2, 5.0f, -1.0f, 0.0f), 5.0f, FLT_MAX, FLT_MAX},
        {"version 3 reads the distance", physic(3, 0.0f, 7.0f, 42.0f), FLT_MAX, 7.0f, 42.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tools::PakGameObj o;
        o.hasPhysic = true;
        o.physic = c.physic;
        PakWriter w;
        tools::WriteGameObjChunk(w, {o});
        // Walk down to the physics record: chunk 4 > entry > object > 503 > record.
        ChunkBytes bytes(w.Data());
        LDChunk first, entry, header, object, body, record;
        // The calls must follow the file's order, because all of them read from the one stream.
        // The chunks first and header are opened only to step past them to their neighbours.
        ASSERT_TRUE(bytes.Chunk().ReadSub(first, bytes.Stream()));
        ASSERT_TRUE(bytes.Chunk().ReadSub(entry, bytes.Stream()));
        ASSERT_TRUE(entry.ReadSub(header, bytes.Stream()));
        ASSERT_TRUE(entry.ReadSub(object, bytes.Stream()));
        ASSERT_TRUE(object.ReadSub(body, bytes.Stream()));
        ASSERT_TRUE(body.ReadSub(record, bytes.Stream()));
        GOPhysicRecord out;
        ASSERT_TRUE(GOGameObjLoader::ReadPhysicRecord(record, bytes.Stream(), out));
        EXPECT_EQ(out.uiBodyFlags, 0x22u);
        EXPECT_EQ(out.fDistanceA, c.a);
        EXPECT_EQ(out.fDistanceB, c.b);
        EXPECT_EQ(out.fPhysicDistance, c.distance);
    }
}

// The sub-chunk states a count but no data length, so the reader must take the length from what is
// left after the table. The cases test both ends of that sum: too little data for the records, and
// too much for the buffer.
TEST(GOGameObjRecords, CollisionVolumesAreBounded) {
    struct Case {
        const char* name;
        uint32_t count;      // written count
        uint32_t entries;    // table entries written
        uint32_t data;       // data bytes written
        bool ok;
    };
    // Data length is the payload minus 8 bytes of lead words and 8 for each entry. A count of 40
    // in a payload of 8 + 16 + 8 = 32 bytes gives 32 - 8 - 320 = -296, which must be refused and
    // not taken as a large unsigned number. A count of 0x20000000 times 8 is 2^32, which is 0 in
    // 32 bits, so such a product would make the table look empty.
    const Case cases[] = {
        {"two entries and two zero records (spheres, 104 bytes each)", 2, 2, 208, true},
        {"two entries, data for one record", 2, 2, 207, false},
        {"data of exactly 2,048 bytes", 1, 1, 2048, true},
        {"data of 2,049 bytes", 1, 1, 2049, false},
        {"count larger than the sub-chunk (negative data length)", 40, 2, 8, false},
        {"huge count", 0x20000000u, 0, 16, false},
        {"no entries, no data", 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PakWriter w;
        w.Begin(2, 3);
        w.U32(c.count);
        w.U32(0);
        for (uint32_t i = 0; i < c.entries; ++i) {
            w.U32(i);
            // Ten times the index, so that the value read back for entry 1 is 10 and cannot be
            // confused with the first word, which is 1.
            w.U32(i * 10);
        }
        w.Zeros(c.data);
        w.End();
        ChunkBytes bytes(w.Data());
        GOCollisionVolumes volumes;
        EXPECT_EQ(GOGameObjLoader::ReadCollisionVolumes(bytes.Chunk(), bytes.Stream(), volumes), c.ok);
        if (c.ok) {
            EXPECT_EQ(volumes.uiCount, c.count);
            EXPECT_EQ(volumes.uiDataSize, c.data);
            EXPECT_EQ(volumes.uiVersion, 3);
            if (c.count > 1) {
                EXPECT_EQ(volumes.pEntries[1].uiValue, 10u);
            }
        }
    }
}

TEST(GOGameObjRecords, TrailRecordsByVersionWithClampedPoints) {
    struct Case {
        const char* name;
        uint16_t version;
        uint32_t points;
        uint32_t expectedPoints;
        uint32_t expectedIndex;
    };
    // The point count is limited to 4, the number of offsets the tests read, even for 0xFFFFFFFF.
    // The index word is read from version 3 on; older versions give 0xFFFFFFFF although the
    // fixture is handed 5 each time.
    const Case cases[] = {
        {"version 3, two points", 3, 2, 2, 5},
        {"version 3, nine points clamped", 3, 9, 4, 5},
        {"version 2: index word is -1", 2, 4, 4, 0xFFFFFFFFu},
        {"version 1, huge count clamped", 1, 0xFFFFFFFFu, 4, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tools::PakSubChunk sub = tools::TrailSubChunk(c.version, c.points, 5, 0x77);
        PakWriter w;
        w.Chunk(sub.type, sub.version, sub.payload.data(), sub.payload.size());
        ChunkBytes bytes(w.Data());
        GOTrailRecord trail;
        ASSERT_TRUE(GOGameObjLoader::ReadTrailRecord(bytes.Chunk(), bytes.Stream(), trail));
        EXPECT_EQ(trail.uiFlags, 0x77u);
        EXPECT_EQ(trail.uiPointCount, c.expectedPoints);
        EXPECT_EQ(trail.uiIndexWord, c.expectedIndex);
        EXPECT_EQ(trail.uiTrailCRC, tools::PakCrc("Trail"));
        // The fourth offset is checked in every case, also where only two points are declared: the
        // offsets are read whatever the count says.
        EXPECT_EQ(trail.aOffsets[3].z, 11.0f);
        EXPECT_EQ(trail.fValue, 2.5f);
    }
    // A version 3 trail with only 4 + 100 bytes, which is less than its record needs.
    ChunkBytes tooShort(Chunk(3, 0, 100, 510));
    GOTrailRecord trail;
    EXPECT_FALSE(GOGameObjLoader::ReadTrailRecord(tooShort.Chunk(), tooShort.Stream(), trail));
}

// Runs whole object chunks through the loader into a package preloaded with index 7 and language
// column 0, and looks at the objects the package then holds. A test that loads more than once adds
// to the same package unless it replaces mpPackage itself; TearDown deletes whichever package is
// there at the end.
class GOGameObjLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        mpPackage = new PKPackage();
        mpPackage->Preload(7, 0xFFFFFFFFu, 0, kLoadingPriority_2);
    }
    void TearDown() override { delete mpPackage; }

    // Apart from returning the loader's result, this checks that the stream ends exactly at the
    // chunk's end, for refused chunks as well. Otherwise whatever follows in a package would be
    // read from the wrong place.
    bool Load(const std::vector<tools::PakGameObj>& objects) {
        PakWriter w;
        tools::WriteGameObjChunk(w, objects);
        ChunkBytes bytes(w.Data());
        EXPECT_TRUE(bytes.IsOpen());
        const bool ok = GOGameObjLoader::Get().LoadChunk(bytes.Chunk(), bytes.Stream(), mpPackage);
        EXPECT_EQ(bytes.Stream().GetPos(), bytes.Chunk().GetEndPos());
        return ok;
    }
    // Gives the first object with the name's CRC, so names must differ within a package for a test
    // to reach each object.
    GOGameObj* Held(const std::string& name) const {
        for (GOGameObj* o = mpPackage->GetFirstGameObj(); o; o = o->mpNext) {
            if (o->GetNameCRC() == tools::PakCrc(name)) return o;
        }
        return nullptr;
    }
    // Counting also shows an object made under an unexpected name, which Held would miss.
    uint32_t HeldCount() const {
        uint32_t n = 0;
        for (GOGameObj* o = mpPackage->GetFirstGameObj(); o; o = o->mpNext) ++n;
        return n;
    }

    // Destroyed only after TearDown has deleted the package, whose objects use the managers set up
    // here.
    test::LogicTestEnv mEnv;
    PKPackage* mpPackage = nullptr;
};

TEST_F(GOGameObjLoaderTest, RefusedAndEmptyEntriesLeaveNoObjectAndNoHandle) {
    tools::PakGameObj kept;
    kept.name = "Kept";
    tools::PakGameObj foreign;
    foreign.name = "Foreign";
    foreign.languageMask = 0x2;  // the package's language is column 0
    tools::PakGameObj unknown;
    unknown.name = "Unknown";
    unknown.type = 999;
    // Gives the refused entry a logic part, so the loader also meets the later steps of an entry
    // that has no object.
    unknown.hasLogic = true;
    unknown.logic.className = "Whatever";
    tools::PakGameObj after;
    after.name = "After";
    const uint32_t freeBefore = GOGameObjMgrBC::sHandles.GetFreeCount();
    // A foreign language or an unknown type is not damage: the load succeeds and the entries
    // behind it still arrive.
    EXPECT_TRUE(Load({kept, foreign, unknown, after}));
    EXPECT_EQ(HeldCount(), 2u);
    EXPECT_NE(Held("Kept"), nullptr);
    EXPECT_NE(Held("After"), nullptr);
    // Two slots for two objects. A refused entry that had taken a handle without returning it
    // would lower the count further.
    EXPECT_EQ(GOGameObjMgrBC::sHandles.GetFreeCount(), freeBefore - 2);
    for (const char* name : {"Foreign", "Unknown"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(gpGameObjMgrPtr->FindGameObjFromCRC(kGOType_Any, tools::PakCrc(name), false), kInvalidGameObjHandle);
    }
    GOGameObj* k = Held("Kept");
    EXPECT_EQ(gpGameObjMgrPtr->FindGameObjFromCRC(kGOType_Any, tools::PakCrc("Kept"), false), k->GetHandle());
    EXPECT_EQ(k->GetPackageIndex(), 7u);
    EXPECT_EQ(k->GetIdentifier(), tools::PakCrc("Kept"));
}

TEST_F(GOGameObjLoaderTest, PlacementFlagsDistancesAndParentLink) {
    tools::PakGameObj o;
    o.name = "Placed";
    o.position[0] = 1.0f;
    o.position[1] = 2.0f;
    o.position[2] = 3.0f;
    o.flags = 0x0;  // inactive
    o.parentCRC = tools::PakCrc("Parent");
    o.hasLogic = true;
    o.logic.className = "Nobody";
    o.logic.deactivationDistance = 30.0f;
    o.hasPhysic = true;
    o.physic.physicDistance = 12.0f;
    // Copied after everything is set, so this entry also carries the logic and the physics
    // distance of 12; only the name, the parent and the volumes differ.
    tools::PakGameObj rejected = o;
    rejected.name = "Rejected";
    rejected.parentCRC = 0xFFFFFFFFu;
    rejected.physic.hasVolumes = true;
    rejected.physic.volumeCount = 1;
    rejected.physic.volumeEntries = 1;
    rejected.physic.volumeDataBytes = 3000;  // beyond the 2,048-byte buffer: the body is rejected
    // Too much volume data rejects the body, not the chunk. This differs from volumes that overrun
    // their sub-chunk, which fail the load.
    EXPECT_TRUE(Load({o, rejected}));
    GOGameObj* placed = Held("Placed");
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->GetWorldPosition().y, 2.0f);
    EXPECT_EQ(placed->GetFlags() & kGOFlag_Active, 0u);
    EXPECT_EQ(placed->GetDeactivationDistance(), 30.0f);
    EXPECT_EQ(placed->GetPhysicDistance(), 12.0f);
    ASSERT_NE(placed->GetLogicInstance(), nullptr);
    EXPECT_EQ(placed->GetLogicInstance()->GetOwner(), placed);
    // The record was used at the end of the chunk; no object is named "Parent".
    EXPECT_EQ(mpPackage->GetParentRecordCount(), 0u);
    EXPECT_EQ(placed->GetParent(), nullptr);
    GOGameObj* other = Held("Rejected");
    ASSERT_NE(other, nullptr);
    // The entry does store a distance of 12, but it goes unused together with the rejected body.
    EXPECT_EQ(other->GetPhysicDistance(), FLT_MAX);
}

TEST_F(GOGameObjLoaderTest, CollisionVolumesBuildTheObjectsBody) {
    test::PhysicsTestWorld world;
    tools::PakGameObj o;
    o.name = "Crate";
    o.position[1] = 4.0f;
    o.hasPhysic = true;
    o.physic.hasVolumes = true;
    // The count and the table entries must both match the two volumes appended below, since the
    // count fixes where the table ends and the data begins.
    o.physic.volumeCount = 2;
    o.physic.volumeEntries = 2;
    tools::ColVolume box;
    box.massWeight = 3.0f;
    tools::ColVolume ball;
    ball.type = 0;
    ball.massWeight = 1.0f;
    tools::AppendColVolume(o.physic.volumeData, box);
    tools::AppendColVolume(o.physic.volumeData, ball);
    EXPECT_TRUE(Load({o}));
    GOGameObj* crate = Held("Crate");
    ASSERT_NE(crate, nullptr);
    ASSERT_NE(crate->GetPhysic(), nullptr);
    EXPECT_EQ(crate->GetPhysic()->GetColModel().GetNbPrim(), 2u);
    // The volumes' weights add up to the body's mass: 3 + 1 = 4.
    EXPECT_FLOAT_EQ(crate->GetPhysic()->GetMass(), 4.0f);
    EXPECT_EQ(crate->GetPhysic()->GetColModel().FindColPrimIndexFromCRC(1), 2) << "the chunk's CRC table is kept";
}

// Collision volumes that do not fit the sub-chunk they came in are damage: the object chunk (and
// so its package) fails, with the damage reported where it lies.
TEST_F(GOGameObjLoaderTest, CollisionVolumesPastTheirSubChunkFailTheChunk) {
    test::PhysicsTestWorld world;
    struct Case {
        const char* name;
        int dataDelta;  // bytes added to the volume data after the records
        bool ok;
    };
    // A volume record takes 104 bytes, so taking off 52 leaves half of one. Both short cases stay
    // far below the buffer limit, so only the missing bytes can cause the refusal.
    const Case cases[] = {
        {"records fill the data", 0, true},
        {"one byte short", -1, false},
        {"half a record short", -52, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tools::PakGameObj o;
        o.name = c.name;
        o.hasPhysic = true;
        o.physic.hasVolumes = true;
        o.physic.volumeCount = 1;
        o.physic.volumeEntries = 1;
        tools::ColVolume box;
        tools::AppendColVolume(o.physic.volumeData, box);
        // The sum is made in int because the delta can be negative; it is turned back into a size
        // only once the result is known to be positive.
        o.physic.volumeData.resize(size_t(int(o.physic.volumeData.size()) + c.dataDelta));
        // Made before the load and anew for each case, so that Found speaks of this load alone.
        LDCorruptionWatch damage;
        EXPECT_EQ(Load({o}), c.ok);
        EXPECT_EQ(damage.Found(), !c.ok);
        if (!c.ok) EXPECT_STREQ(damage.GetWhat(), "collision volumes do not fit their sub-chunk");
    }
}

TEST_F(GOGameObjLoaderTest, ChildrenHangBelowTheirParentsBeforeAnyInit) {
    // The child comes first in the file: the link waits for the end of the chunk, and is made
    // before the package initialises any object.
    tools::PakGameObj child;
    child.name = "Child";
    child.position[0] = 1.0f;
    child.parentCRC = tools::PakCrc("Parent");
    tools::PakGameObj parent;
    parent.name = "Parent";
    parent.position[1] = 10.0f;
    EXPECT_TRUE(Load({child, parent}));
    GOGameObj* c = Held("Child");
    GOGameObj* p = Held("Parent");
    ASSERT_NE(c, nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(c->GetParent(), p);
    EXPECT_EQ(c->GetFlags() & kGOFlag_InitDone, 0u) << "not initialised yet";
    EXPECT_EQ(c->GetWorldPosition().x, 1.0f);
    // The child itself stands at y = 0 and the parent at y = 10. With the child's own x of 1, the
    // world position becomes (1, 10).
    EXPECT_EQ(c->GetWorldPosition().y, 10.0f) << "the world frame already includes the parent";
    // The stored link is used up once the chunk ends, so it cannot be applied a second time.
    EXPECT_EQ(mpPackage->GetParentRecordCount(), 0u);
}

TEST_F(GOGameObjLoaderTest, ReferencedResourceListsOfObjects) {
    struct Case {
        const char* name;
        std::vector<std::pair<uint32_t, uint32_t>> refs;
        uint32_t count;
        bool inlineStorage;
    };
    // Two references fit inside the array itself, and the third moves all of them to separate
    // storage. The reader of the array must therefore go through Get and not assume one place.
    const Case cases[] = {
        {"one record inline", {{4, 0x11}}, 1, true},
        {"two records inline", {{4, 0x11}, {5, 0x22}}, 2, true},
        {"three records in separate storage", {{4, 0x11}, {5, 0x22}, {264, 0x33}}, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case uses the name "User" again. With the old package still there, Held could
        // return the object of an earlier case.
        delete mpPackage;
        mpPackage = new PKPackage();
        mpPackage->Preload(7, 0xFFFFFFFFu, 0, kLoadingPriority_2);
        tools::PakGameObj o;
        o.name = "User";
        // Inactive, so the object asks for none of its data at the end of the chunk.
        o.flags = 0;
        o.refResources = c.refs;
        EXPECT_TRUE(Load({o}));
        GOGameObj* obj = Held("User");
        ASSERT_NE(obj, nullptr);
        ASSERT_NE(obj->GetRefResources(), nullptr);
        RZRefResourceArray& a = obj->GetRefResources()->GetArray();
        EXPECT_EQ(a.GetCount(), c.count);
        EXPECT_EQ(a.IsInline(), c.inlineStorage);
        EXPECT_EQ(a.Get(0).uiCRC, 0x11u);
        // Nothing of these names is loaded: the references stay unresolved, and the object
        // counts as loaded only while it holds no request.
        EXPECT_EQ(a.Get(0).pTarget, nullptr);
    }
}

// A copy shares its source's referenced-resource array and gives its count back when deleted.
TEST_F(GOGameObjLoaderTest, CopiesShareTheReferencedResourceArray) {
    tools::PakGameObj o;
    o.name = "User";
    o.flags = 0;
    o.refResources = {{4, 0x11}};
    EXPECT_TRUE(Load({o}));
    GOGameObj* obj = Held("User");
    ASSERT_NE(obj, nullptr);
    RZRefResourceArrayRef* refs = obj->GetRefResources();
    ASSERT_NE(refs, nullptr);
    // The tests below compare with this starting value, so they do not depend on how many holders
    // the array has after loading.
    const int32_t before = refs->GetLifetimeCount();
    GOGameObj* copy = obj->Copy(nullptr, false, 7, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetRefResources(), refs);
    EXPECT_EQ(refs->GetLifetimeCount(), before + 1);
    // The test deletes the copy itself. The source still holds its own count, so the array
    // outlives the copy and refs can be read afterwards.
    delete copy;
    EXPECT_EQ(refs->GetLifetimeCount(), before);
}

// Follows two levels of counting: the object asks its array for data, and the array asks the
// resource. Requests from registration go through a queue, so each stage has to run that queue
// before the counts are compared.
TEST_F(GOGameObjLoaderTest, ObjectsDriveTheStreamedDataOfTheirReferences) {
    // The object references a resource loaded for the test; each stage's request count on it.
    RZResource* used = mEnv.LogicCode("Probe");
    ASSERT_NE(used, nullptr);
    tools::PakGameObj o;
    o.name = "User";
    o.flags = 0x1;  // active: its data is requested (by flag) at the end of the chunk
    o.refResources = {{kRes_LogicCode, tools::PakCrc("Probe")}};
    EXPECT_TRUE(Load({o}));
    GOGameObj* obj = Held("User");
    ASSERT_NE(obj, nullptr);
    RZRefResourceArrayRef* refs = obj->GetRefResources();
    ASSERT_NE(refs, nullptr);
    EXPECT_EQ(refs->GetArray().Get(0).pTarget, used) << "resolved at the end of the chunk";
    // The active flag made the one request so far, and the array passed it on to the resource.
    EXPECT_EQ(refs->GetArray().GetLoadRequestCount(), 1);
    EXPECT_EQ(used->GetRefArray().GetLoadRequestCount(), 1);
    EXPECT_TRUE(obj->IsUsedResourcesDiscardableDataLoaded());
    RZRefResourceProcessRequestThread& requests = gpResourceMgrPtr->GetRefResRequestThread();
    requests.Stop();  // queued requests now run on this thread when Stop is called again
    mpPackage->RegisterGameObjs();  // Register: one counted, queued request
    // The object's own count rises at once, while the array's count changes only when the queued
    // request has run.
    EXPECT_EQ(obj->GetDiscardableLoadCount(), 1);
    requests.Stop();
    // The second request raises the array from 1 to 2. Only its step from 0 to 1 reaches the
    // resource, which is why the resource stays at 1 on the next line.
    EXPECT_EQ(refs->GetArray().GetLoadRequestCount(), 2);
    EXPECT_EQ(used->GetRefArray().GetLoadRequestCount(), 1) << "the array's first request loaded it once";
    // The kill pass: unregistered (counted release) and the request by flag given back.
    obj->Kill();
    // The object may be gone after this pass, and its array with it, so from here on the test
    // looks only at the resource.
    gpGameObjMgrPtr->ProcessKillRequests(true);
    // The release is queued like the request was, so the count of the resource can be compared
    // only after this call.
    requests.Stop();
    EXPECT_EQ(used->GetRefArray().GetLoadRequestCount(), 0) << "released with the object";
}

TEST_F(GOGameObjLoaderTest, CopiesParameterBlocksAndLogic) {
    tools::PakGameObj source;
    source.name = "Source";
    source.hasLogic = true;
    source.logic.className = "Copied";
    source.logic.hasParamBlock = true;
    // Identifier 7 belongs to the logic's block and 8 to the object's own. Different numbers and
    // contents show that the two are not mixed up.
    source.logic.paramBlock = {7, tools::PakParamBlock::Blob(std::vector<uint8_t>(12, 1))};
    source.hasParamBlock = true;
    source.paramBlock = {8, tools::PakParamBlock::Blob(std::vector<uint8_t>(12, 2))};
    tools::PakGameObj copy;
    copy.name = "Copy";
    // The entry has no logic and no blocks of its own, so whatever it has after loading came from
    // "Source", which stands before it in the chunk.
    copy.copySourceCRC = tools::PakCrc("Source");
    tools::PakGameObj orphan;
    orphan.name = "Orphan";
    orphan.copySourceCRC = tools::PakCrc("NotLoaded");
    // Repeats the source's entry with the same block identifiers but names no copy source. Any
    // sharing found later therefore comes from the identifiers alone.
    tools::PakGameObj sharing = source;
    sharing.name = "Sharing";
    EXPECT_TRUE(Load({source, copy, orphan, sharing}));
    GOGameObj* s = Held("Source");
    GOGameObj* c = Held("Copy");
    GOGameObj* o = Held("Orphan");
    GOGameObj* sh = Held("Sharing");
    ASSERT_TRUE(s && c && o && sh);
    EXPECT_EQ(c->GetCopiedFrom(), s->GetHandle());
    // A missing source is not an error: the entry still gives an object, only without logic, a
    // parameter block or a link to a source.
    EXPECT_EQ(o->GetCopiedFrom(), kInvalidGameObjHandle);
    ASSERT_NE(c->GetLogicInstance(), nullptr);  // the copy brought the source's logic
    EXPECT_EQ(c->GetLogicInstance()->GetParamBlock(), s->GetLogicInstance()->GetParamBlock());
    EXPECT_EQ(o->GetLogicInstance(), nullptr);
    ASSERT_NE(s->GetParamBlock(), nullptr);
    EXPECT_EQ(s->GetParamBlock()->GetId(), 8u);
    EXPECT_EQ(s->GetParamBlock(), sh->GetParamBlock());  // shared by identifier
    EXPECT_EQ(s->GetLogicInstance()->GetParamBlock(), sh->GetLogicInstance()->GetParamBlock());
    // The copy shares its source's block: one reference each for the source, "Sharing" and the copy.
    EXPECT_EQ(c->GetParamBlock(), s->GetParamBlock());
    EXPECT_EQ(s->GetParamBlock()->GetRefCount(), 3u);
    EXPECT_EQ(o->GetParamBlock(), nullptr);
}

TEST_F(GOGameObjLoaderTest, ParameterBlockBeforeTheInformationChunkIsSkipped) {
    // The object chunk written by hand: 5009 first, then 511, then 5009 again.
    PakWriter w;
    // Chunk 4 holds a count chunk and then the entries. Each entry, 5005, holds the resource
    // header and the object chunk 0, in which the order of the parts is what this test is about.
    w.Begin(4, 1);
    w.Begin(1, 1);
    w.U32(1);
    w.End();
    w.Begin(5005, 1);
    tools::PakResource header;
    header.name = "Ordered";
    tools::WriteResourceHeader(w, header);
    w.Begin(0, 1);
    // Block 21 arrives while no object exists yet, so there is nothing to attach it to.
    tools::WriteParamBlock(w, {21, tools::PakParamBlock::Blob(std::vector<uint8_t>(16, 9))});
    w.Begin(511, 1);
    w.Begin(1, 1);
    w.U32(257);
    // Elements 0, 5, 10 and 15 are 1 and the rest 0, an identity matrix. Its 64 bytes and the four
    // words below make the 80 bytes that a plain object stores after its type word.
    for (int i = 0; i < 16; ++i) w.F32(i % 5 == 0 ? 1.0f : 0.0f);
    w.U32(1);
    w.U32(0xFFFFFFFFu);
    w.U32(0xFFFFFFFFu);
    w.U32(0xFFFFFFFFu);
    w.End();
    // The temporary vector lives until the end of this statement, long enough for the writer to
    // take its bytes. A pointer kept beyond it would dangle.
    w.Chunk(510, 3, std::vector<uint8_t>(116, 0).data(), 116);
    w.End();
    tools::WriteParamBlock(w, {22, tools::PakParamBlock::Blob(std::vector<uint8_t>(16, 9))});
    w.End();
    w.End();
    w.End();
    ChunkBytes bytes(w.Data());
    EXPECT_TRUE(GOGameObjLoader::Get().LoadChunk(bytes.Chunk(), bytes.Stream(), mpPackage));
    GOGameObj* ordered = Held("Ordered");
    ASSERT_NE(ordered, nullptr);
    ASSERT_NE(ordered->GetParamBlock(), nullptr);
    EXPECT_EQ(ordered->GetParamBlock()->GetId(), 22u);
    // Block 21 must not exist at all: it was passed over unread, not created and then left without
    // an owner.
    EXPECT_EQ(gpParamBlockMgrPtr->FindShared(21), nullptr);
}

// Cuts a valid chunk of two entries at many places and loads each piece. The loader's result is
// not checked, because it depends on where the cut falls; the test needs every call to return
// without reading past the data.
TEST_F(GOGameObjLoaderTest, TruncatedChunksFailCleanly) {
    tools::PakGameObj o;
    o.name = "Whole";
    o.hasLogic = true;
    o.logic.className = "Nobody";
    o.hasPhysic = true;
    PakWriter w;
    tools::WriteGameObjChunk(w, {o, o});
    const std::vector<uint8_t> full = w.Data();
    // Starts behind the 12-byte chunk header. A step of 7 shares no factor with 4, so the cuts
    // fall at every position within a word: 12, 19, 26 and 33 leave remainders 0, 3, 2 and 1.
    for (size_t cut = 12; cut < full.size(); cut += 7) {
        SCOPED_TRACE(cut);
        std::vector<uint8_t> bytes(full.begin(), full.begin() + cut);
        // The top-level size still claims the whole chunk: reads stop at the data's end.
        ChunkBytes chunk(bytes);
        if (!chunk.IsOpen()) continue;
        GOGameObjLoader::Get().LoadChunk(chunk.Chunk(), chunk.Stream(), mpPackage);
    }
}

// A unit square in the local x/z plane, as zone points.
std::vector<std::array<float, 3>> UnitSquare() { return {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}; }

TEST_F(GOGameObjLoaderTest, ZonesFromLevelData) {
    struct Case {
        const char* name;
        uint32_t flags;
        // Wider than the 32-bit count in the file, so that -1 can mean "use the points written"
        // while 0xFFFFFFFF can still be tested as a real count.
        int64_t declaredCount;  // -1: the four points written
        std::vector<tools::PakSubChunk> subs;
        bool made;
        uint32_t points;
        bool cubeMap;
    };
    // Four points take 48 bytes. With 5 declared, the fifth would have to come from the cube map
    // sub-chunk behind them, which must not be read as a point, so the zone is refused. Declaring
    // 3 simply leaves the last point out. A cube map that declares 10 entries and holds 2 loses
    // only the map; the zone is kept.
    const Case cases[] = {
        {"square zone", 0x0, -1, {}, true, 4, false},
        {"zone with a cube map", 0x2, -1, {tools::ZoneCubeMapSubChunk(7, 3)}, true, 4, true},
        {"fewer points declared than written", 0x0, 3, {}, true, 3, false},
        {"no points", 0x0, 0, {}, true, 0, false},
        {"one point more than the chunk holds", 0x0, 5, {tools::ZoneCubeMapSubChunk(7, 3)}, false, 0, false},
        {"huge point count", 0x0, 0xFFFFFFFF, {}, false, 0, false},
        {"cube map with more entries declared than present", 0x2, -1, {tools::ZoneCubeMapSubChunk(7, 2, 10)}, true, 4,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tools::PakGameObj zone;
        zone.name = std::string("Zone ") + c.name;
        zone.type = kGOType_Zone;
        zone.position[0] = 10.0f;
        zone.zone.flags = c.flags;
        zone.zone.height = 2.0f;
        zone.zone.points = UnitSquare();
        zone.zone.declaredCount = c.declaredCount;
        zone.infoSubChunks = c.subs;
        zone.hasParamBlock = true;  // after the information chunk: skipped with the entry's other steps
        zone.paramBlock = {0x2000u + uint32_t(c.points), tools::PakParamBlock::Blob(std::vector<uint8_t>(8, 3))};
        tools::PakGameObj after;
        after.name = std::string("After ") + c.name;
        after.infoSubChunks = {tools::ZoneCubeMapSubChunk(1, 2)};  // not a zone: ignored
        // Taken anew for each case, because zones from earlier cases stay in the package and keep
        // their slots.
        const uint32_t freeBefore = GOGameObjMgrBC::sHandles.GetFreeCount();
        // Points that do not fit their chunk are damage: the whole chunk fails, no zone is made.
        EXPECT_EQ(Load({zone, after}), c.made);
        if (!c.made) {
            EXPECT_EQ(Held(zone.name), nullptr);
            EXPECT_EQ(gpGameObjMgrPtr->FindGameObjFromCRC(kGOType_Zone, tools::PakCrc(zone.name), false),
                      kInvalidGameObjHandle);
            continue;
        }
        ASSERT_NE(Held(after.name), nullptr) << "the next entry still loads";
        EXPECT_EQ(Held(after.name)->GetType(), kGOType_GameObj);
        EXPECT_EQ(GOGameObjMgrBC::sHandles.GetFreeCount(), freeBefore - (c.made ? 2 : 1));
        const GameObjHandle found = gpGameObjMgrPtr->FindGameObjFromCRC(kGOType_Zone, tools::PakCrc(zone.name), false);
        GOGameObj* held = Held(zone.name);
        if (!c.made) {
            EXPECT_EQ(held, nullptr);
            EXPECT_EQ(found, kInvalidGameObjHandle);
            continue;
        }
        ASSERT_NE(held, nullptr);
        ASSERT_EQ(held->GetType(), kGOType_Zone);
        EXPECT_EQ(found, held->GetHandle());
        EXPECT_NE(held->GetParamBlock(), nullptr);
        GOZone* z = static_cast<GOZone*>(held);
        // The flags are kept as stored even where the cube map was refused. Flag 0x2 alone does
        // not prove that a map exists; the pointer has to be checked.
        EXPECT_EQ(z->GetZoneFlags(), c.flags);
        EXPECT_EQ(z->GetHeight(), 2.0f);
        EXPECT_EQ(z->GetPointCount(), c.points);
        EXPECT_EQ(z->GetCubeMap() != nullptr, c.cubeMap);
        if (c.points == 4) {
            EXPECT_EQ(z->GetLocalBSphere().center.y, 2.0f);
            // The unit square stands at x = 10, so it covers x from 10 to 11. The point at 10.5
            // lies inside and the one at 11.5 outside, which holds only if the zone's position is
            // taken into account.
            EXPECT_TRUE(z->IsPointInZone(BUVector3(10.5f, 1.0f, 0.5f)));
            EXPECT_FALSE(z->IsPointInZone(BUVector3(11.5f, 1.0f, 0.5f)));
        }
        if (c.cubeMap) {
            const GOZoneCubeMap* map = z->GetCubeMap();
            EXPECT_EQ(map->uiFirst, 7u);
            EXPECT_EQ(map->aData[23], 24u);
            ASSERT_EQ(map->uiEntryCount, 3u);
            // Looking at the last of the three entries would show a wrong entry size, which the
            // first entry alone would not.
            EXPECT_EQ(map->pEntries[2].aData[0], 2u);
            EXPECT_EQ(map->pEntries[2].aData[4], 0xFDu);
        }
    }
}

TEST_F(GOGameObjLoaderTest, TruncatedZonesYieldNoPartialZone) {
    tools::PakGameObj zone;
    zone.name = "Cut";
    zone.type = kGOType_Zone;
    zone.zone.flags = 0x2;
    zone.zone.height = 1.0f;
    zone.zone.declaredCount = 4;
    // Without points and cube map the record ends the data: the points start there.
    PakWriter bare;
    tools::WriteGameObjChunk(bare, {zone});
    // The declared count stays 4 while no points are written, so all that comes before the points
    // has the same length in both chunks, and this chunk's size is the offset of the first point
    // in the full one.
    const size_t pointsStart = bare.Data().size();
    // Four points of three 4-byte floats, 48 bytes in all.
    const size_t pointsEnd = pointsStart + 4 * 12;
    zone.zone.points = UnitSquare();
    // Added only after the offsets are measured, since the bare chunk must end where the points
    // begin.
    zone.infoSubChunks = {tools::ZoneCubeMapSubChunk(5, 4)};
    PakWriter w;
    tools::WriteGameObjChunk(w, {zone});
    const std::vector<uint8_t> full = w.Data();
    // Every single byte is tried, so each cut inside a point or a cube map entry occurs.
    for (size_t cut = 12; cut < full.size(); ++cut) {
        SCOPED_TRACE(cut);
        // A package of its own for each cut, so that its first object can come only from this
        // load.
        PKPackage package;
        package.Preload(9, 0xFFFFFFFFu, 0, kLoadingPriority_2);
        std::vector<uint8_t> bytes(full.begin(), full.begin() + cut);
        // The top-level size still claims the whole chunk: reads stop at the data's end.
        ChunkBytes chunk(bytes);
        if (!chunk.IsOpen()) continue;
        const bool ok = GOGameObjLoader::Get().LoadChunk(chunk.Chunk(), chunk.Stream(), &package);
        GOGameObj* held = package.GetFirstGameObj();
        // The end is excluded: a cut exactly at pointsEnd leaves all four points whole, and the
        // zone may then be made without its cube map.
        if (cut >= pointsStart && cut < pointsEnd) {
            EXPECT_FALSE(ok) << "points cut short";
            EXPECT_EQ(held, nullptr);
        }
        if (held == nullptr) continue;
        ASSERT_EQ(held->GetType(), kGOType_Zone);
        GOZone* z = static_cast<GOZone*>(held);
        EXPECT_EQ(z->GetPointCount(), 4u) << "never a zone with part of its points";
        // A cut inside the cube map may cost the zone its map, but a map that is there must have
        // all four entries.
        if (z->GetCubeMap() != nullptr) {
            EXPECT_EQ(z->GetCubeMap()->uiEntryCount, 4u);
        }
    }
}

}  // namespace
