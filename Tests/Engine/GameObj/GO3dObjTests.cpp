// 3D objects: per-object blocks by formula, bone frames and children on bones, static
// hierarchies, instancing and copies with their ownership counts, and the 258 record loader.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>

#include "Engine/GameObj/GO3dObj.h"
#include "Engine/GameObj/GOGameObjLoader.h"
#include "Engine/Resources/RZGeometry.h"
#include "Engine/Resources/RZHierarchy.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "GO3dObjTestWorld.h"
#include "Support/ChunkBytes.h"
#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/ModelWriter/ModelWriter.h"

namespace {

using testsupport::ChunkBytes;

// Fixture for tests that build 3D objects by hand. Make and Plain return heap objects that the
// test bodies delete themselves. The base class loaders release their lookup reference before
// returning, so the resource pointers own nothing, and the tests compare reference counts with a
// value read after loading.
class GO3dObjTest : public GO3dObjTestWorld {
protected:
    GO3dObj* Make(uint32_t id = 0x30) {
        GO3dObj* o = new GO3dObj(id);
        o->SetPackageIndex(kScenePackage);
        o->GetHandle();
        return o;
    }
    static GOGameObj* Plain(uint32_t id) {
        GOGameObj* o = new GOGameObj(id, kGOType_GameObj);
        o->GetHandle();
        return o;
    }
    static void Place(GOGameObj* o, float x, float y, float z) { SetPosition(o, BUVector3(x, y, z)); }
    // Compares the translation row only. A turned bone therefore shows up just through a child
    // that has an offset from it, as the hand does on the elbow.
    static void ExpectPos(const BUMatrix& m, float x, float y, float z) {
        EXPECT_NEAR(m.m[3][0], x, 1e-5f);
        EXPECT_NEAR(m.m[3][1], y, 1e-5f);
        EXPECT_NEAR(m.m[3][2], z, 1e-5f);
    }
};

// Each case asks BlockSizes for the sizes of a pair and then allocates a real object from the same
// pair. The 32 fields are checked against worked numbers, the Host fields against what the
// allocation stored in the object's record.
TEST_F(GO3dObjTest, BlockSizesFollowTheFormulas) {
    tools::ModelHierarchy staticArm = tools::SampleArm();
    // The two arms differ in this flag alone, so the gap between the two face cases, 44 + 368
    // bytes against 16 + 96, comes from the hierarchy being static.
    staticArm.flags = RZHierarchy::kFlag_Static;
    RZHierarchy* arm = Hierarchy("Arm", tools::SampleArm());
    RZHierarchy* still = Hierarchy("StillArm", staticArm);
    RZGeometry* box = Geometry("Box", tools::SampleBox());           // M 1, L 2, T 0
    RZGeometry* face = Geometry("Face", tools::SampleMorphQuad());   // M 1, L 1, T 1
    RZGeometry* chain = Geometry("Chain", tools::SampleChainGeometry(60, 4));  // M 1, L 4, T 1
    ASSERT_TRUE(arm && still && box && face && chain);
    struct Case {
        const char* name;
        RZGeometry* g;
        RZHierarchy* h;
        uint32_t geometry32, hierarchy32;
    };
    const Case cases[] = {
        // 4M + 4L + 4M = 16; 2 bones: 2 x 136 rounded to 16, then 2 x 48.
        {"box, arm", box, arm, 16, 272 + 96},
        // 16 (one weight rounded) + 4 + 4 + 4 + 4 = 32, then 12 x L.
        {"face, arm", face, arm, 32 + 12, 272 + 96},
        // Static: no weights, stamps, LOD words or morph arrays; no frames.
        {"face, static", face, still, 16, 96},
        {"chain, none", chain, nullptr, 16 + 4 + 16 + 16 + 4 /*=56*/ + 8 + 48, 0},
        {"none, arm", nullptr, arm, 0, 272 + 96},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GO3dObjBlockSizes s = GO3dObj::BlockSizes(c.g, c.h);
        EXPECT_EQ(s.uiHierarchy32, c.hierarchy32);
        // The 56 bytes are padded by 8 to a multiple of 16 before the four 12-byte entries follow,
        // which gives 112 in all, the same total as the table row.
        if (std::string(c.name) == "chain, none") {
            // 16 + 4 + 16 + 16 + 4 = 56 -> 64, plus 12 x 4.
            EXPECT_EQ(s.uiGeometry32, 64u + 48u);
        } else {
            EXPECT_EQ(s.uiGeometry32, c.geometry32);
        }
        GO3dObj* o = Make();
        ASSERT_TRUE(o->AllocateGeometryHierarchy(c.g, c.h));
        EXPECT_EQ(o->GetOwnSourceInfo()->uiGeometryBlockSize, s.uiGeometryHost);
        EXPECT_EQ(o->GetOwnSourceInfo()->uiHierarchyBlockSize, s.uiHierarchyHost);
        // Weights need a geometry with morph targets and no static hierarchy: the face on the
        // moving arm and the chain without bones have them, the box and the face on the static arm
        // do not. The test of c.g comes first because the last case passes no geometry.
        EXPECT_EQ(o->GetOwnSourceInfo()->pfMorphWeights != nullptr,
                  c.g && c.g->GetMorphTargetCount() && !(c.h && c.h->IsStatic()));
        delete o;
    }
}

TEST_F(GO3dObjTest, BoneFramesAndChildrenOnBonesFollowTheObject) {
    RZHierarchy* arm = Hierarchy("Arm", tools::SampleArm());
    RZGeometry* mesh = Geometry("ArmMesh", tools::SampleArmGeometry());
    ASSERT_TRUE(arm && mesh);
    // Read after loading and before the object exists, so later differences count only what the
    // object holds.
    const int armRefs = arm->GetRefCount();
    GO3dObj* o = Make();
    ASSERT_TRUE(o->AllocateGeometryHierarchy(mesh, arm));
    EXPECT_EQ(arm->GetRefCount(), armRefs + 1);
    Place(o, 5, 0, 0);
    BUMatrix m;
    ASSERT_TRUE(o->GetBoneWorldMat(1, m));
    ExpectPos(m, 6, 1, 0);  // shoulder at y 1, elbow one unit along x, object at x 5
    // The sample arm has two bones, so 2 is the first index out of range and the call reports
    // failure.
    EXPECT_FALSE(o->GetBoneWorldMat(2, m));

    GOGameObj* hand = Plain(0x40);
    // This position becomes the offset from the bone once the hand is attached. The elbow is at
    // (6, 1, 0), and 0.5 along its turned y axis takes the hand back to x 5.5.
    Place(hand, 0, 0.5f, 0);
    o->AddChild(hand, 1);
    EXPECT_EQ(hand->GetParent(), o);
    // The child's frame points straight into the object's own frame array. Whatever replaces that
    // array must also relink the children, which the hierarchy change further down checks.
    EXPECT_EQ(hand->GetFrame().mpParent, &o->GetOwnSourceInfo()->pFrames[1]);
    // The elbow turns its axes by 90 degrees: local y becomes world -x.
    ExpectPos(hand->GetWorldMatrix(), 5.5f, 1, 0);
    // Only the object moves; the hand is read again without being touched. Its x is 0 + 1 - 0.5 =
    // 0.5, and z follows to 2.
    Place(o, 0, 0, 2);
    ExpectPos(hand->GetWorldMatrix(), 0.5f, 1, 2);
    o->AddChild(hand, 7);  // no such bone: nothing
    EXPECT_EQ(hand->GetFrame().mpParent, &o->GetOwnSourceInfo()->pFrames[1]);

    // A new hierarchy: the child moves to the bone of the same index in it.
    tools::ModelHierarchy longer = tools::SampleArm();
    // A plain translation also drops the elbow's 90 degree turn. The hand's offset then stays
    // along y, so it ends at x 3, y 1 + 0.5 = 1.5 and z 2.
    longer.bones[1].local = tools::ModelMatrix::Translation(3, 0, 0);
    RZHierarchy* arm2 = Hierarchy("LongArm", longer);
    // kKeepGeometry is distinct from nullptr, which would mean an object without geometry. The
    // mesh stays, while the old arm loses the reference the object held.
    ASSERT_TRUE(o->AllocateGeometryHierarchy(GO3dObj::kKeepGeometry, arm2));
    EXPECT_EQ(o->GetGeometry(), mesh);
    EXPECT_EQ(arm->GetRefCount(), armRefs);
    EXPECT_EQ(hand->GetParent(), o);
    EXPECT_EQ(hand->GetFrame().mpParent, &o->GetOwnSourceInfo()->pFrames[1]);
    ExpectPos(hand->GetWorldMatrix(), 3, 1.5f, 2);

    // Removing the hierarchy lets the child go.
    ASSERT_TRUE(o->AllocateGeometryHierarchy(GO3dObj::kKeepGeometry, nullptr));
    EXPECT_EQ(hand->GetParent(), nullptr);
    delete o;
    delete hand;
}

TEST_F(GO3dObjTest, StaticHierarchiesShareFramesAndChildrenFollowByBoneIndex) {
    tools::ModelHierarchy h = tools::SampleArm();
    h.flags = RZHierarchy::kFlag_Static;
    RZHierarchy* still = Hierarchy("Still", h);
    ASSERT_NE(still, nullptr);
    GO3dObj* a = Make(1);
    GO3dObj* b = Make(2);
    ASSERT_TRUE(a->AllocateGeometryHierarchy(nullptr, still));
    ASSERT_TRUE(b->AllocateGeometryHierarchy(nullptr, still));
    EXPECT_NE(a->Get3dFlags() & GO3dObj::k3dFlag_StaticHierarchy, 0u);
    // A static hierarchy's frames belong to the resource. Both objects point at the same array, so
    // nothing specific to one object may be written into it.
    EXPECT_EQ(a->GetOwnSourceInfo()->pFrames, still->GetStaticFrames());
    EXPECT_EQ(a->GetOwnSourceInfo()->pFrames, b->GetOwnSourceInfo()->pFrames);
    Place(b, 0, 0, 4);
    GOGameObj* child = Plain(3);
    // Shared frames cannot carry b's position, so the child keeps a bone index and its world
    // matrix combines b's place with that bone: z 4 from b, x 1 and y 1 from bone 1.
    b->AddChild(child, 1);
    EXPECT_EQ(child->GetBoneIndex(), 1u);
    ExpectPos(child->GetWorldMatrix(), 1, 1, 4);
    // Moving b back shows that the child's matrix follows the object and was not fixed when it was
    // attached.
    Place(b, 0, 0, 0);
    ExpectPos(child->GetWorldMatrix(), 1, 1, 0);
    delete child;
    delete a;
    delete b;
}

// Follows one source through its whole life as a shared owner: two instances join, one is deleted,
// the other turns into an object with its own data, and the reference counts are checked along the
// way.
TEST_F(GO3dObjTest, InstancesShareTheSourceDataAndHoldItAlive) {
    RZHierarchy* arm = Hierarchy("Arm", tools::SampleArm());
    RZGeometry* mesh = Geometry("ArmMesh", tools::SampleArmGeometry());
    const int meshRefs = mesh->GetRefCount();
    GO3dObj* source = Make(1);
    ASSERT_TRUE(source->AllocateGeometryHierarchy(mesh, arm));
    GO3dObj* first = Make(2);
    GO3dObj* second = Make(3);
    ASSERT_TRUE(first->InstanciateFrom(source));
    // An instance of an instance shares the root source's data.
    ASSERT_TRUE(second->InstanciateFrom(first));
    EXPECT_EQ(second->GetInstanceSource(), source);
    EXPECT_EQ(second->GetRunTimeSourceInfo(), source->GetOwnSourceInfo());
    // Both instances are counted at the root, although the second was made from the first.
    EXPECT_EQ(source->GetOwnSourceInfo()->uiInstanceCount, 2u);
    EXPECT_NE(source->Get3dFlags() & GO3dObj::k3dFlag_InstanceSource, 0u);
    EXPECT_EQ(first->GetOwnSourceInfo(), nullptr);
    EXPECT_EQ(first->GetSourceInfo()->pGeometry, nullptr);  // the empty record
    EXPECT_EQ(first->GetGeometry(), mesh);
    // Three objects show the mesh, but only the source's record holds a reference to it.
    EXPECT_EQ(mesh->GetRefCount(), meshRefs + 1);
    // An instance refuses data of its own while it shares the source's; it has to go through
    // Uninstanciate first.
    EXPECT_FALSE(first->AllocateGeometryHierarchy(mesh, arm));
    // The source has to stay while its instance count is above zero. Nothing depends on an
    // instance, so it may go at once.
    EXPECT_FALSE(source->CanBeDeleted());
    EXPECT_TRUE(first->CanBeDeleted());
    EXPECT_FALSE(first->InstanciateFrom(nullptr));
    // An object cannot be its own source, just as a null source is refused.
    EXPECT_FALSE(source->InstanciateFrom(source));

    // A child on a bone of an instance follows it by bone index.
    GOGameObj* child = Plain(4);
    Place(first, 10, 0, 0);
    first->AddChild(child, 0);
    EXPECT_EQ(child->GetBoneIndex(), 0u);
    // Bone 0 sits at y 1 in the arm, and the instance's own place adds x 10. The source has not
    // been moved, so the result must come from the instance.
    ExpectPos(child->GetWorldMatrix(), 10, 1, 0);
    delete child;

    delete first;
    EXPECT_EQ(source->GetOwnSourceInfo()->uiInstanceCount, 1u);
    // Leaving the source lowers its count to 0 and gives this object a record with separate frames
    // and its own mesh reference. That makes two references: the source's and this one.
    second->Uninstanciate();
    EXPECT_EQ(source->GetOwnSourceInfo()->uiInstanceCount, 0u);
    EXPECT_TRUE(source->CanBeDeleted());
    ASSERT_NE(second->GetOwnSourceInfo(), nullptr);
    EXPECT_NE(second->GetOwnSourceInfo()->pFrames, source->GetOwnSourceInfo()->pFrames);
    EXPECT_EQ(mesh->GetRefCount(), meshRefs + 2);
    delete second;
    delete source;
    EXPECT_EQ(mesh->GetRefCount(), meshRefs);
}

// Deleting a source must clear the links in its instances, because they read geometry and bones
// through its record. After that the instances are valid but empty objects.
TEST_F(GO3dObjTest, ASourceDeletedFirstLeavesItsInstancesWithoutData) {
    RZGeometry* box = Geometry("Box", tools::SampleBox());
    const int refs = box->GetRefCount();
    GO3dObj* source = Make(1);
    ASSERT_TRUE(source->AllocateGeometryHierarchy(box, nullptr));
    GO3dObj* a = Make(2);
    GO3dObj* b = Make(3);
    ASSERT_TRUE(a->InstanciateFrom(source));
    ASSERT_TRUE(b->InstanciateFrom(source));
    // A whole-scene deletion may take the source first.
    delete source;
    // The remaining instances do not keep the geometry alive; its reference goes with the source's
    // record.
    EXPECT_EQ(box->GetRefCount(), refs);
    EXPECT_EQ(a->GetRunTimeSourceInfo(), nullptr);
    EXPECT_EQ(b->GetInstanceSource(), nullptr);
    EXPECT_EQ(a->GetGeometry(), nullptr);
    BUMatrix m;
    EXPECT_FALSE(a->GetBoneWorldMat(0, m));
    delete a;
    // With no source left there is nothing to copy, so this call has to cope with the missing
    // record and leave the object without geometry.
    b->Uninstanciate();
    EXPECT_EQ(b->GetGeometry(), nullptr);
    delete b;
}

TEST_F(GO3dObjTest, ChildrenOfAnObjectDrawnThroughAnotherInheritIt) {
    GO3dObj* hud = Make(1);
    hud->Add3dFlags(GO3dObj::k3dFlag_ThroughOther);
    GO3dObj* child = Make(2);
    GO3dObj* grandChild = Make(3);
    GOGameObj* plain = Plain(4);
    // The grandchild is attached before its parent joins the hud, so the flag must travel down the
    // whole subtree and not just to the object being added.
    child->AddChild(grandChild);
    // A plain object is no GO3dObj and has no 3D flags, so passing the flag on must skip it.
    hud->AddChild(plain);
    hud->AddChild(child);
    EXPECT_NE(child->Get3dFlags() & GO3dObj::k3dFlag_ThroughOther, 0u);
    EXPECT_NE(grandChild->Get3dFlags() & GO3dObj::k3dFlag_ThroughOther, 0u);
    GO3dObj* other = Make(5);
    other->AddChild(grandChild);
    GO3dObj* loose = Make(6);
    // The other parent never had the flag, though the grandchild it just took over did. The flag
    // passes from parent to child only, so the new sibling stays without it.
    other->AddChild(loose);
    EXPECT_EQ(loose->Get3dFlags() & GO3dObj::k3dFlag_ThroughOther, 0u);
    delete loose;
    delete other;
    delete plain;
    delete grandChild;
    delete child;
    delete hud;
}

TEST_F(GO3dObjTest, DynamicMeshesAreNotMadeOnThisPlatform) {
    tools::ModelGeometry geo = tools::SampleBox();
    // The material flag is changed before the body is written, so it reaches the loaded geometry.
    // Even so, the lookups and the mesh creation return -1.
    geo.materials[0].flags = 0x40000;
    RZGeometry* g = Geometry("SoftBox", geo);
    GO3dObj* o = Make(1);
    ASSERT_TRUE(o->AllocateGeometryHierarchy(g, nullptr));
    unsigned vertices = 0;
    EXPECT_EQ(o->FindPrimInfoFromMaterialID(0, vertices), -1);  // no soft-body data loaded
    EXPECT_EQ(o->FindPrimInfoFromMaterialID(1, vertices), -1);
    EXPECT_EQ(o->CreateDynamicMesh(0, 0), -1);
    delete o;
}

// The second argument of Copy chooses the kind: true gives an instance that shares the root's
// record, false gives an object with its own record and its own geometry reference.
TEST_F(GO3dObjTest, CopiesOwnOrShareDataWithCounts) {
    RZGeometry* box = Geometry("Box", tools::SampleBox());
    const int refs = box->GetRefCount();
    GO3dObj* o = Make(1);
    ASSERT_TRUE(o->AllocateGeometryHierarchy(box, nullptr));
    o->SetLightMask(0x5);
    // The instance source bit is set by hand, before any instance exists, so that the copy further
    // down has a bit it must leave behind.
    o->Add3dFlags(GO3dObj::k3dFlag_RenderFirst | GO3dObj::k3dFlag_InstanceSource);
    GRMotionTrailLoadInfo trail;
    trail.uiPointCount = 2;
    o->AddMotionTrails(1, &trail, nullptr);  // no bones: no trails, no slot
    EXPECT_EQ(o->GetMotionTrailSlot(), -1);

    GOGameObj* shared = o->Copy(nullptr, true, kScenePackage, nullptr);
    ASSERT_NE(shared, nullptr);
    GO3dObj* s = static_cast<GO3dObj*>(shared);
    EXPECT_EQ(o->GetOwnSourceInfo()->uiInstanceCount, 1u);
    EXPECT_EQ(s->GetInstanceSource(), o);
    EXPECT_EQ(s->GetLightMask(), 0x5u);
    EXPECT_EQ(s->GetMotionTrailCount(), 0u);
    EXPECT_FALSE(o->CanBeDeleted());
    // An instance copy of the instance is another instance of the root.
    GOGameObj* again = s->Copy(nullptr, true, kScenePackage, nullptr);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(static_cast<GO3dObj*>(again)->GetInstanceSource(), o);
    EXPECT_EQ(o->GetOwnSourceInfo()->uiInstanceCount, 2u);

    GOGameObj* own = o->Copy(nullptr, false, kHeldPackage, nullptr);
    ASSERT_NE(own, nullptr);
    GO3dObj* c = static_cast<GO3dObj*>(own);
    EXPECT_NE(c->GetOwnSourceInfo(), o->GetOwnSourceInfo());
    EXPECT_EQ(c->GetGeometry(), box);
    EXPECT_EQ(c->GetPackageIndex(), kHeldPackage);
    // Only the bits of the copy mask pass: render first does, instance source does not.
    EXPECT_EQ(c->Get3dFlags() & (GO3dObj::k3dFlag_RenderFirst | GO3dObj::k3dFlag_InstanceSource),
              uint32_t(GO3dObj::k3dFlag_RenderFirst));
    // One reference belongs to the original and one to the own copy; the two instances add none.
    EXPECT_EQ(box->GetRefCount(), refs + 2);
    // Package index 4096 is refused for both kinds of copy. The checks at the end would also catch
    // a failed copy that had kept a reference or raised the instance count.
    EXPECT_EQ(o->Copy(nullptr, false, 4096, nullptr), nullptr);
    EXPECT_EQ(o->Copy(nullptr, true, 4096, nullptr), nullptr);
    delete own;
    delete shared;
    delete again;
    EXPECT_TRUE(o->CanBeDeleted());
    delete o;
    EXPECT_EQ(box->GetRefCount(), refs);
}

// Adds the path through the loader: Record starts a type 258 record, LoadObjects writes the
// records into a chunk and loads it into mpHeld, and Held finds the resulting object by name.
// Resources are loaded beforehand, since the records name them by CRC.
class GO3dObjLoaderTest : public GO3dObjTest {
protected:
    tools::PakGameObj Record(const std::string& name) {
        tools::PakGameObj o;
        o.name = name;
        o.type = 258;
        o.infoVersion = 18;
        return o;
    }
    bool LoadObjects(const std::vector<tools::PakGameObj>& objects) {
        tools::PakWriter w;
        tools::WriteGameObjChunk(w, objects);
        // Owns the chunk and the stream handed to the loader, so it has to live until LoadChunk
        // returns.
        ChunkBytes bytes(w.Data());
        return GOGameObjLoader::Get().LoadChunk(bytes.Chunk(), bytes.Stream(), mpHeld);
    }
    // The first object with the name's CRC decides. If it is not a 3D object the result is null,
    // so a record built as the wrong type fails the test instead of being cast.
    GO3dObj* Held(const std::string& name) {
        for (GOGameObj* o = mpHeld->GetFirstGameObj(); o; o = o->mpNext)
            if (o->GetNameCRC() == tools::PakCrc(name)) return o->GetType() == kGOType_3dObj ? static_cast<GO3dObj*>(o) : nullptr;
        return nullptr;
    }
};

// Record words are raw 32-bit values, so floats go in by bit pattern: 1.5f becomes 0x3FC00000. A
// plain conversion to an integer would store 1.
uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

TEST_F(GO3dObjLoaderTest, RecordsBuildObjectsInstancesAndTrails) {
    RZHierarchy* arm = Hierarchy("Arm", tools::SampleArm());
    RZGeometry* mesh = Geometry("ArmMesh", tools::SampleArmGeometry());
    ASSERT_TRUE(arm && mesh);
    const int meshRefs = mesh->GetRefCount();
    tools::PakGameObj source = Record("Robot");
    // Each pair is an offset in the record and the word placed there. The word at 100 holds flag
    // bits low down and the dome index from bit 16 up, which is read back as 7.
    source.recordWords = {{80, tools::PakCrc("Arm")},
                          {84, tools::PakCrc("ArmMesh")},
                          {88, 0x3},
                          {92, Bits(50.0f)},
                          {100, 0x1 | 0x200 | 0x1000 | (7u << 16)},
                          {104, 0x220},
                          {112, tools::PakCrc("Elbow")},
                          {140, tools::PakCrc("NoTexture")},
                          {160, 0},
                          {200, 0x01020304},
                          {204 + 8 + 16, Bits(30.0f)},
                          {292, Bits(1.5f)}};
    source.infoSubChunks.push_back(tools::TrailSubChunk(3, 2, 9, 0x11));
    source.infoSubChunks.push_back(tools::TrailSubChunk(2, 6, 9, 0x22));
    tools::PakGameObj copy = Record("RobotTwin");
    copy.copySourceCRC = tools::PakCrc("Robot");  // the instance-source CRC at 76
    // This trail is there to be ignored: an instance takes copies of its source's trails instead.
    copy.infoSubChunks.push_back(tools::TrailSubChunk(3, 1, 9, 0x33));
    tools::PakGameObj shortRecord = Record("Old");
    shortRecord.infoVersion = 17;
    shortRecord.recordWords = {{84, tools::PakCrc("ArmMesh")}};
    ASSERT_TRUE(LoadObjects({source, copy, shortRecord}));

    GO3dObj* robot = Held("Robot");
    ASSERT_NE(robot, nullptr);
    EXPECT_EQ(robot->GetGeometry(), mesh);
    EXPECT_EQ(robot->GetHierarchy(), arm);
    EXPECT_EQ(robot->GetLightMask(), 0x3u);
    EXPECT_EQ(robot->GetClipDistance(), 50.0f);
    // Only the clip distance is given as 50 in the record, and the fade distance comes out equal
    // to it.
    EXPECT_EQ(robot->GetFadeDistance(), 50.0f);
    EXPECT_EQ(robot->GetSecondFadeStart(), FLT_MAX);
    EXPECT_EQ(robot->GetDomeIndex(), 7u);
    EXPECT_EQ(robot->Get3dFlags() & (GO3dObj::k3dFlag_Dome | GO3dObj::k3dFlag_RenderFirst),
              uint32_t(GO3dObj::k3dFlag_Dome | GO3dObj::k3dFlag_RenderFirst));
    // The word 0x01020304 is stored low byte first, so entry 0 is 0x04.
    EXPECT_EQ(robot->GetHaloParams()[0], 0x04);
    EXPECT_EQ(robot->GetHaloIntensity(), 1.0f);
    const GO3dObjSourceInfo* info = robot->GetOwnSourceInfo();
    EXPECT_EQ(info->afExtraValues[0], 1.5f);
    // The shadow's bone is given by name CRC and resolved in the robot's hierarchy, where Elbow is
    // bone 1.
    EXPECT_EQ(info->mShadow.ucBone, 1u);
    EXPECT_EQ(info->mShadow.hTexture, kInvalidResourceHandle);
    EXPECT_EQ(info->mShadow.uiFlags, 0x140u);  // no texture: 0x220 cleared, 0x140 set
    EXPECT_EQ(info->mShadow.afValues[4], FLT_MAX);
    EXPECT_EQ(info->mUpdateFrequency.mVisible.fMaxDistance, FLT_MAX);
    EXPECT_EQ(info->mUpdateFrequency.mVisible.fFarDistance, 30.0f);
    // The trails live in the trail manager's slot of the object.
    ASSERT_GE(robot->GetMotionTrailSlot(), 0);
    ASSERT_EQ(robot->GetMotionTrailCount(), 2u);
    EXPECT_EQ(robot->GetMotionTrail(0)->mSettings.uiName, 9u);
    // Both sub-chunks were written with the name 9, but the older one yields the all-ones value in
    // its place.
    EXPECT_EQ(robot->GetMotionTrail(1)->mSettings.uiName, 0xFFFFFFFFu);  // version 2
    EXPECT_EQ(robot->GetMotionTrail(0)->GetOwner(), robot);
    EXPECT_FALSE(robot->GetMotionTrail(0)->IsCopy());

    GO3dObj* twin = Held("RobotTwin");
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(twin->GetInstanceSource(), robot);
    EXPECT_EQ(twin->GetGeometry(), mesh);
    EXPECT_EQ(twin->GetMotionTrailCount(), 2u);  // copies of the source's, its own record is not used
    // A copied trail refers to the source's trail of the same index, while its owner is the twin.
    EXPECT_EQ(twin->GetMotionTrail(1)->GetSource(), robot->GetMotionTrail(1));
    EXPECT_EQ(twin->GetMotionTrail(1)->GetOwner(), twin);
    EXPECT_EQ(info->uiInstanceCount, 1u);

    GO3dObj* old = Held("Old");
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->GetGeometry(), mesh);
    EXPECT_EQ(old->GetHierarchy(), nullptr);
    // The robot and the old record's object hold one reference each; the twin shares the robot's.
    EXPECT_EQ(mesh->GetRefCount(), meshRefs + 2);
}

}  // namespace
