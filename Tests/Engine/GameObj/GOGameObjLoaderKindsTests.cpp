// Lights, cameras and splines built from game object chunks: records of each version, short
// records refused, spline nodes with and without parameter blocks, and node chunks that end
// early, are foreign or declare more nodes than the chunk holds.
#include <gtest/gtest.h>

#include <cfloat>

#include "Engine/GameLogic/GLParamBlock.h"
#include "Engine/GameObj/GOCamera.h"
#include "Engine/GameObj/GOGameObjLoader.h"
#include "Engine/GameObj/GOGameObjMgr.h"
#include "Engine/GameObj/GOLight.h"
#include "Engine/GameObj/GOSpline.h"
#include "Engine/Package/PKPackage.h"
#include "Support/ChunkBytes.h"
#include "Support/LogicTestEnv.h"
#include "Tools/Lib/GameObjFixtures/GameObjKindFixtures.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"

namespace {

using testsupport::ChunkBytes;

// Builds game object chunks in memory, runs them through the loader and checks the lights, cameras
// and splines that arrive in a package. Each test starts with a newly preloaded package; Load
// writes its entries into one chunk and loads it, and Held then finds the results by name. The
// table tests run all their cases against that one package, so every case puts its own text into
// the object names. Two kinds of damage are kept apart: a record that is too short fails the whole
// chunk, while bad spline node chunks only shorten the node list.
class GOLoaderKindsTest : public ::testing::Test {
protected:
    void SetUp() override {
        mpPackage = new PKPackage();
        mpPackage->Preload(7, 0xFFFFFFFFu, 0, kLoadingPriority_2);
    }
    // Runs before mEnv is destroyed, so the package gives up its objects while the environment
    // still exists.
    void TearDown() override { delete mpPackage; }

    // Returns the loader's verdict and also checks that the stream stands at the chunk's end. That
    // check holds for failed loads too, so a refused chunk must still be passed over completely.
    bool Load(const std::vector<tools::PakGameObj>& objects) {
        tools::PakWriter w;
        tools::WriteGameObjChunk(w, objects);
        ChunkBytes bytes(w.Data());
        const bool ok = GOGameObjLoader::Get().LoadChunk(bytes.Chunk(), bytes.Stream(), mpPackage);
        EXPECT_EQ(bytes.Stream().GetPos(), bytes.Chunk().GetEndPos());
        return ok;
    }
    // Compares name CRCs along the package's own list and returns the first match, so two objects
    // of one name could not be told apart here.
    GOGameObj* Held(const std::string& name) const {
        for (GOGameObj* o = mpPackage->GetFirstGameObj(); o; o = o->mpNext)
            if (o->GetNameCRC() == tools::PakCrc(name)) return o;
        return nullptr;
    }

    test::LogicTestEnv mEnv;
    PKPackage* mpPackage = nullptr;
};

// Puts the object at y = 2, a value the tests read back to show that the record's placement
// reached the object.
tools::PakGameObj Object(const std::string& name, uint32_t type, std::vector<uint8_t> tail, uint16_t version = 1) {
    tools::PakGameObj o;
    o.name = name;
    o.type = type;
    o.infoVersion = version;
    o.recordTail = std::move(tail);
    o.position[1] = 2.0f;
    return o;
}

TEST_F(GOLoaderKindsTest, LightRecordsOfEachVersion) {
    struct Case {
        const char* name;
        uint16_t version;
        uint32_t recordBytes;  // 0: the version's size
        bool made;
        bool hasTextureB;
    };
    // The required size follows the version: 244 bytes for version 15, and 4 more, 248, for
    // version 16 with its texture word. So 244 bytes are accepted under version 15 and refused
    // under version 16.
    const Case cases[] = {
        {"version 15: 244 bytes, no texture B", 15, 0, true, false},
        {"version 16: 248 bytes", 16, 0, true, true},
        {"version 16 short by 4", 16, 244, false, false},
        {"version 15 short by 1", 15, 243, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tools::PakLight l;
        l.flags = 0x8 | 0x40;
        l.colourA = {255, 128, 0};
        l.intensityA = 0.75f;
        l.rangeStart = 0.0f;
        l.rangeEnd = 10.0f;
        l.textureB = 0x12345678u;  // not loaded: no texture either way
        tools::PakGameObj o = Object(std::string("Light ") + c.name, kGOType_Light, tools::LightRecordTail(l), c.version);
        o.recordBytes = c.recordBytes;
        tools::PakGameObj after;
        after.name = std::string("After ") + c.name;
        // A short record is damage: the whole object chunk fails.
        EXPECT_EQ(Load({o, after}), c.made);
        if (c.made) {
            EXPECT_NE(Held(after.name), nullptr);
        }
        GOGameObj* obj = Held(o.name);
        // An assertion rather than an expectation, because the checks below go through the
        // pointer.
        ASSERT_EQ(obj != nullptr, c.made);
        if (!c.made) {
            // A refused light must be missing from the manager's lookup as well as from the
            // package's list.
            EXPECT_EQ(gpGameObjMgrPtr->FindGameObjFromCRC(kGOType_Any, tools::PakCrc(o.name), false), kInvalidGameObjHandle);
            continue;
        }
        ASSERT_EQ(obj->GetType(), kGOType_Light);
        auto* light = static_cast<GOLight*>(obj);
        // Colour bytes are divided by 255, so 128 becomes about 0.502.
        EXPECT_FLOAT_EQ(light->GetColour().y, 128.0f / 255.0f);
        EXPECT_EQ(light->GetIntensity(), 0.75f);
        // Both ends come back 0.001 larger than stored: 0 becomes 0.001 and 10 becomes 10.001, so
        // a stored start of zero is not zero in the light.
        EXPECT_FLOAT_EQ(light->GetRangeStart(), 0.001f);
        EXPECT_FLOAT_EQ(light->GetRangeEnd(), 10.001f);
        EXPECT_EQ(light->GetTextureBHandle(), kInvalidResourceHandle);
        EXPECT_EQ(light->GetWorldPosition().y, 2.0f);
        EXPECT_EQ(gpGameObjMgrPtr->FindGameObjFromCRC(kGOType_Light, tools::PakCrc(o.name), true), obj->GetHandle());
    }
}

TEST_F(GOLoaderKindsTest, CameraRecords) {
    tools::PakCamera cam;
    cam.nearDistance = 0.5f;
    cam.farDistance = 120.0f;
    cam.fieldOfView = 0.9f;
    cam.screen = 1;
    tools::PakGameObj ok = Object("Camera", kGOType_Camera, tools::CameraRecordTail(cam));
    tools::PakGameObj cut = Object("Cut camera", kGOType_Camera, tools::CameraRecordTail(cam));
    // Four bytes short of the 100 that a camera record stores after its type word.
    cut.recordBytes = 96;
    EXPECT_FALSE(Load({cut}));  // a short record fails the object chunk
    EXPECT_EQ(Held("Cut camera"), nullptr);
    // Loaded as a second chunk into the same package, which shows that the failure before it did
    // not spoil the package.
    EXPECT_TRUE(Load({ok}));
    GOGameObj* obj = Held("Camera");
    ASSERT_NE(obj, nullptr);
    ASSERT_EQ(obj->GetType(), kGOType_Camera);
    auto* camera = static_cast<GOCamera*>(obj);
    EXPECT_EQ(camera->GetNear(), 0.5f);
    EXPECT_EQ(camera->GetFar(), 120.0f);
    EXPECT_EQ(camera->GetFieldOfView(), 0.9f);
    EXPECT_EQ(camera->GetScreen(), kScreen_Lower);
    // The flag is already raised by loading, before the test has changed anything on the camera.
    EXPECT_TRUE(camera->GetCameraFlags() & GOCameraBC::kCameraFlag_SetupChanged);
}

TEST_F(GOLoaderKindsTest, SplineNodesFromLevelData) {
    using tools::PakVec3;
    // The middle vector is the node's own position, and the outer two lie one unit to either side.
    // A block of 0 means that the node has no parameter block.
    auto node = [](float x, uint32_t block = 0) {
        return tools::SplineNodeSubChunk(PakVec3{x - 1, 0, 0}, PakVec3{x, 0, 0}, PakVec3{x + 1, 0, 0}, block, 16);
    };
    // A truncated record sub-chunk: its header still says 36 bytes.
    tools::PakSubChunk shortRecord;
    {
        tools::PakWriter w;
        w.Begin(2503, 1);
        w.Begin(1, 1);
        // Five floats make 20 bytes, too few for a node record.
        for (int i = 0; i < 5; ++i) w.F32(1.0f);
        w.End();
        w.End();
        shortRecord.type = 2503;
        // The first 12 bytes are the outer chunk's header. They are dropped because a sub-chunk
        // keeps only its payload, and the header is written again with it.
        shortRecord.payload.assign(w.Data().begin() + 12, w.Data().end());
    }
    struct Case {
        const char* name;
        uint32_t declared;
        std::vector<tools::PakSubChunk> subs;
        bool looped;
        uint32_t nodes;      // 0: the spline stays empty
        uint32_t blocks;     // nodes with a parameter block
    };
    // The declared count is only an upper limit, and reading ends at the first chunk that is not a
    // whole node. With 4 declared and a zone chunk in third place, the nodes at 0 and 10 are kept
    // and the one at 30 is not reached. A count of 0xFFFFFFFF with two chunks gives 2.
    const Case cases[] = {
        {"three nodes without blocks", 3, {node(0), node(10), node(20)}, false, 3, 0},
        {"three nodes, two with blocks", 3, {node(0, 0x3001), node(10), node(20, 0x3002)}, false, 3, 2},
        {"looped", 3, {node(0), node(10), node(20)}, true, 3, 0},
        {"fewer declared than present", 2, {node(0), node(10), node(20)}, false, 2, 0},
        {"more declared than present", 5, {node(0), node(10), node(20)}, false, 3, 0},
        {"huge declared count", 0xFFFFFFFFu, {node(0), node(10)}, false, 2, 0},
        {"foreign chunk among the nodes", 4, {node(0), node(10), tools::ZoneCubeMapSubChunk(1, 1), node(30)}, false, 2, 0},
        {"record cut short", 3, {node(0), node(10), shortRecord}, false, 2, 0},
        {"no nodes declared", 0, {node(0), node(10)}, false, 0, 0},
        {"no node chunks", 3, {}, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tools::PakSpline sp;
        sp.flags = c.looped ? 1u : 0u;
        sp.subdivisions = 3;
        sp.nodeCount = c.declared;
        tools::PakGameObj o = Object(std::string("Spline ") + c.name, kGOType_Spline, tools::SplineRecordTail(sp));
        o.infoSubChunks = c.subs;
        tools::PakGameObj after;
        after.name = std::string("After ") + c.name;
        // Damaged node chunks do not fail the load, unlike a short spline record.
        EXPECT_TRUE(Load({o, after}));
        EXPECT_NE(Held(after.name), nullptr) << "the next entry still loads";
        GOGameObj* obj = Held(o.name);
        ASSERT_NE(obj, nullptr);
        ASSERT_EQ(obj->GetType(), kGOType_Spline);
        auto* s = static_cast<GOSpline*>(obj);
        EXPECT_EQ(s->GetNodeCount(), c.nodes);
        EXPECT_EQ(s->IsLooped(), c.looped);
        EXPECT_TRUE(s->Validate());
        if (c.nodes == 0) {
            EXPECT_EQ(s->GetSampleCount(), 0u);
            continue;
        }
        // A looped spline has one more segment, from the last node back to the first.
        const uint32_t segments = c.looped ? c.nodes : c.nodes - 1;
        // One sample for each node and 3 subdivisions inside each segment: three nodes give 3 + 3
        // * 2 = 9 when open and 3 + 3 * 3 = 12 when looped.
        EXPECT_EQ(s->GetSampleCount(), c.nodes + 3 * segments);
        uint32_t blocks = 0;
        for (uint32_t i = 0; i < c.nodes; ++i) {
            EXPECT_EQ(s->GetNodes()[i].vPosition.x, 10.0f * float(i));
            if (GLParamBlock* b = s->GetNodes()[i].pParamBlock) {
                ++blocks;
                // Four bytes more than the 16 that the node helper asks for.
                EXPECT_EQ(b->GetSize(), 20u);
            }
        }
        EXPECT_EQ(blocks, c.blocks);
        BUVector3 p;
        // The nodes were written at y = 0, so a y of 2 can come only from the object's position.
        // The other two outputs are optional and may be null.
        s->GetPosAbsolute(0.0f, &p, nullptr, nullptr);
        EXPECT_EQ(p.y, 2.0f) << "placed by the record's matrix";
    }
}

TEST_F(GOLoaderKindsTest, TruncatedSplineRecordsAreRefused) {
    tools::PakSpline sp;
    sp.nodeCount = 2;
    tools::PakGameObj o = Object("Short spline", kGOType_Spline, tools::SplineRecordTail(sp));
    // Four bytes short of the 108 that a spline record stores after its type word. The two nodes
    // are whole, so the record alone causes the refusal.
    o.recordBytes = 104;
    o.infoSubChunks = {tools::SplineNodeSubChunk({0, 0, 0}, {0, 0, 0}, {1, 0, 0}),
                       tools::SplineNodeSubChunk({4, 0, 0}, {5, 0, 0}, {6, 0, 0})};
    EXPECT_FALSE(Load({o}));  // a short record fails the object chunk
    EXPECT_EQ(Held("Short spline"), nullptr);
}

}  // namespace
