// Materials: the record by version, malformed records refused, the animation table lookup.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Graphics/GRMaterial.h"
#include "Engine/Loading/LDChunk.h"
#include "Tools/Lib/PakWriter/PakWriter.h"

namespace {

using tools::PakWriter;

// One 112-byte context block whose bytes are distinct per context (seed).
void Context(std::vector<uint8_t>& b, size_t at, uint8_t seed, uint8_t textures = 2, uint8_t stages = 3) {
    // Byte 0 is the number of bound textures and bytes 1 to 3 are their indices 2, 0 and 1,
    // different from their positions so that a mix-up shows. Byte 5 is the stage count.
    b[at + 0] = textures;
    b[at + 1] = 2;
    b[at + 2] = 0;
    b[at + 3] = 1;
    b[at + 4] = 0x3F;
    b[at + 5] = stages;
    // Together with the 0xFF three bytes on, this gives the buffer colour 0xFF000000 | seed when
    // read low byte first.
    b[at + 8] = seed;
    b[at + 11] = 0xFF;
    // Six combiners of 16 bytes with rising values. The last byte of the last combiner is seed +
    // 95, so checking the first and last byte proves both the start and the size of the array.
    for (int i = 0; i < 96; ++i) b[at + 12 + i] = uint8_t(seed + i);
    // Read as one 16-bit word, low byte first, these two bytes are 0x4321.
    b[at + 108] = 0x21;
    b[at + 109] = 0x43;
    b[at + 110] = 0x25;
    // The lighting stage. A version 3 record gives back this 4; a version 2 record carries the
    // byte too, but loads with stage 0.
    b[at + 111] = 4;
}

// Writes the low byte first whatever the host's byte order. There is no bounds check: the vector
// must already reach at + 4.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// The fields after the contexts, at base.
void Tail(std::vector<uint8_t>& b, size_t base) {
    b[base + 0] = 0x80;                  // alpha reference
    b[base + 1] = 1;                     // normal map
    b[base + 2] = 2;                     // blend mode
    b[base + 3] = 0;                     // UV sets
    b[base + 4] = 1;
    b[base + 5] = 255;
    b[base + 6] = 1;                     // address modes
    b[base + 7] = 2;
    b[base + 8] = 3;
    b[base + 0x0B] = 5;                  // flat-colour stage
    // Zero and all ones both mean that no texture is named, so one of each is written, and all
    // three slots must come out null.
    Put32(b, base + 0x0C, 0);            // textures: none named
    Put32(b, base + 0x10, 0xFFFFFFFFu);
    Put32(b, base + 0x14, 0);
    b[base + 0x18] = 10;                 // specular
    b[base + 0x19] = 20;
    b[base + 0x1A] = 30;
    float power = 8.0f, intensity = 0.5f;
    std::memcpy(&b[base + 0x1C], &power, 4);
    std::memcpy(&b[base + 0x20], &intensity, 4);
}

// Three contexts of 112 bytes start at 0x24, 0x94 and 0x104 with seeds 0x10, 0x20 and 0x30. They
// end at 0x24 + 336 = 0x174, which is where the tail begins.
std::vector<uint8_t> RecordV3() {
    std::vector<uint8_t> b(CMMaterial3DS::kSizeV3, 0);
    Put32(b, 0x20, 0x10000921u);
    for (int c = 0; c < 3; ++c) Context(b, 0x24 + 112 * c, uint8_t(0x10 * (c + 1)));
    Tail(b, 0x174);
    return b;
}

// This layout has two contexts, so the same tail starts at 0x24 + 224 = 0x104. The second context
// has seed 0x30, not 0x20, to match the slot it moves to: after conversion it is the third
// context, while the first one fills slots 0 and 1.
std::vector<uint8_t> RecordV2() {
    std::vector<uint8_t> b(CMMaterial3DS::kSizeV2, 0);
    Put32(b, 0x20, 0x10000921u);
    Context(b, 0x24, 0x10);
    Context(b, 0x94, 0x30);
    Tail(b, 0x104);
    return b;
}

// One row of the lookup table. The loader wants the rows in rising CRC order, and index below the
// number of animations; index is what a lookup returns, not the row's own position.
struct AnimRow {
    uint32_t crc, index;
};

// A material chunk: table, record (version), one sub-chunk per animation.
std::vector<uint8_t> MaterialChunk(const std::vector<uint8_t>& record, uint16_t version,
                                   const std::vector<AnimRow>& table = {}, int animations = -1,
                                   bool withRecord = true) {
    // Chunk 801 holds the table (830), the record (831, with its version in the chunk header) and
    // the animations (832). A negative animations count means one per table row; another number
    // makes the table and the animations disagree.
    PakWriter w;
    w.Begin(801);
    w.Begin(830);
    w.U32(uint32_t(table.size()));
    for (const AnimRow& r : table) {
        w.U32(r.crc);
        w.U32(r.index);
    }
    w.End();
    if (withRecord) w.Chunk(831, version, record.data(), record.size());
    const int n = animations < 0 ? int(table.size()) : animations;
    for (int i = 0; i < n; ++i) {
        w.Begin(832);
        w.Begin(833);  // header: no channels, auto-play flags i
        w.U32(0);
        // The auto-play flags hold the animation's position, so a test can tell which of the
        // otherwise equal animations it was given.
        w.U32(uint32_t(i));
        w.End();
        w.End();
    }
    w.End();
    return w.Data();
}

// The material reads from a stream over the caller's bytes, which have to last until the load
// returns. False covers both an unreadable chunk header and a material that refuses the contents.
bool LoadBytes(GRMaterial& m, const std::vector<uint8_t>& bytes) {
    BUMemStream s;
    s.Open(const_cast<uint8_t*>(bytes.data()), uint32_t(bytes.size()), BUStream::kAcc_Read);
    LDChunk chunk;
    if (!chunk.Read(s)) return false;
    return m.Load(s, chunk);
}

// Checks the fields that Context writes. Apart from the seed and the lighting stage they are the
// same in each context, so the seed alone tells which block of the record a loaded context was
// taken from.
void ExpectContext(const CMMaterialContext3DS& c, uint8_t seed, uint8_t lightingStage) {
    EXPECT_EQ(c.ucTextureCount, 2);
    EXPECT_EQ(c.aucTextureIndex[0], 2);
    EXPECT_EQ(c.aucTextureIndex[2], 1);
    EXPECT_EQ(c.ucBufferUpdateMask, 0x3F);
    EXPECT_EQ(c.ucStageCount, 3);
    EXPECT_EQ(c.uiBufferColour, 0xFF000000u | seed);
    EXPECT_EQ(c.aCombiners[0].aucData[0], seed);
    EXPECT_EQ(c.aCombiners[5].aucData[15], uint8_t(seed + 95));
    EXPECT_EQ(c.usAnimatedColourStages, 0x4321);
    EXPECT_EQ(c.ucAnimatedIntensity, 0x25);
    EXPECT_EQ(c.ucLightingStage, lightingStage);
}

TEST(GRMaterialTest, RecordsOfEachVersionLoad) {
    struct Case {
        const char* name;
        uint16_t version;
        std::vector<uint8_t> record;
        uint8_t seeds[3];
        uint8_t lightingStage;
    };
    // Version 4 is read with the version 3 layout and version 1 with that of version 2. For the
    // older pair, the seeds 0x10, 0x10, 0x30 say that contexts 0 and 1 are both copies of the
    // first stored block, and that the lighting stage is set to 0 and not taken from the stored
    // byte.
    const Case cases[] = {
        {"v3", 3, RecordV3(), {0x10, 0x20, 0x30}, 4},
        {"v4 read as v3", 4, RecordV3(), {0x10, 0x20, 0x30}, 4},
        {"v2 converted", 2, RecordV2(), {0x10, 0x10, 0x30}, 0},
        {"v1 read as v2", 1, RecordV2(), {0x10, 0x10, 0x30}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GRMaterial m;
        ASSERT_TRUE(LoadBytes(m, MaterialChunk(c.record, c.version)));
        EXPECT_EQ(m.GetFlags(), 0x10000921u);
        EXPECT_EQ(m.GetAlphaRef(), 0x80);
        EXPECT_EQ(m.GetNormalMapTexture(), 1);
        EXPECT_EQ(m.GetBlendMode(), 2);
        EXPECT_EQ(m.GetFlatColourStage(), 5);
        EXPECT_EQ(m.GetUVSet(1), 1);
        EXPECT_EQ(m.GetUVSet(2), 255);
        EXPECT_EQ(m.GetAddressMode(2), 3);
        EXPECT_EQ(m.GetSpecularColour()[2], 30);
        EXPECT_EQ(m.GetSpecularPower(), 8.0f);
        EXPECT_EQ(m.GetSpecularIntensity(), 0.5f);
        for (uint32_t t = 0; t < 3; ++t) EXPECT_EQ(m.GetTexture(t), nullptr);  // CRC 0 / all-ones
        // With no texture named there is nothing to wait for, so the material counts as loaded at
        // once.
        EXPECT_TRUE(m.IsAllResPreloaded());
        for (uint32_t ctx = 0; ctx < 3; ++ctx) {
            SCOPED_TRACE(ctx);
            ExpectContext(m.GetContext(ctx), c.seeds[ctx], c.lightingStage);
        }
        EXPECT_EQ(m.GetAnimationCount(), 0u);
    }
}

TEST(GRMaterialTest, MalformedChunksAreRefused) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> shortV3 = RecordV3();
    // One byte less than the layout needs must be enough for a refusal, since the last float would
    // otherwise be read past the end of the record.
    shortV3.pop_back();
    std::vector<uint8_t> shortV2 = RecordV2();
    shortV2.pop_back();
    std::vector<uint8_t> textures4 = RecordV3();
    // The faults are spread over the contexts so that checking just the first would not do: here
    // it is the second context of three, below the stage count of the third.
    textures4[0x24 + 112] = 4;
    std::vector<uint8_t> stages7 = RecordV3();
    // Byte 5 of the third context. There are six combiners, so a seventh stage would index past
    // them.
    stages7[0x24 + 224 + 5] = 7;
    std::vector<uint8_t> index3 = RecordV2();
    // The second bound texture of the last stored context. A material has three textures, 0 to 2,
    // and this entry lies within the bound count of 2, so it would really be used.
    index3[0x94 + 2] = 3;
    // The table promises 1000 rows and its chunk ends right after the count.
    PakWriter huge;
    huge.Begin(801);
    huge.Begin(830);
    huge.U32(1000);
    huge.End();
    huge.End();
    const Case cases[] = {
        {"v3 one byte short", MaterialChunk(shortV3, 3)},
        {"v2 one byte short", MaterialChunk(shortV2, 2)},
        {"texture count 4", MaterialChunk(textures4, 3)},
        {"stage count 7", MaterialChunk(stages7, 3)},
        {"bound texture index 3", MaterialChunk(index3, 2)},
        {"table count beyond its chunk", huge.Data()},
        {"table out of order", MaterialChunk(RecordV3(), 3, {{9, 0}, {5, 1}})},
        {"table index out of range", MaterialChunk(RecordV3(), 3, {{5, 0}, {9, 2}})},
        {"no record", MaterialChunk(RecordV3(), 3, {}, 0, false)},
        {"animation missing", MaterialChunk(RecordV3(), 3, {{5, 0}, {9, 1}}, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GRMaterial m;
        EXPECT_FALSE(LoadBytes(m, c.bytes));
    }
    // A refused record leaves the material as constructed.
    GRMaterial m;
    // The bad byte is in the second context, well after the flags in the record. Flags of 0
    // therefore show that the whole record is checked before any of it is taken over.
    ASSERT_FALSE(LoadBytes(m, MaterialChunk(textures4, 3)));
    EXPECT_EQ(m.GetFlags(), 0u);
    EXPECT_EQ(m.GetNormalMapTexture(), 255);
    EXPECT_EQ(m.GetUVSet(0), 255);
}

TEST(GRMaterialTest, AnimationsLoadAndAreFoundByCRC) {
    GRMaterial m;
    ASSERT_TRUE(LoadBytes(m, MaterialChunk(RecordV3(), 3, {{5, 0}, {9, 1}, {12, 2}, {40, 3}})));
    EXPECT_EQ(m.GetAnimationCount(), 4u);
    ASSERT_NE(m.GetAnimation(3), nullptr);
    // The fourth animation carries flags 3, so animations are kept in the order of their chunks.
    EXPECT_EQ(m.GetAnimation(3)->GetAutoPlayFlags(), 3u);
    struct Case {
        uint32_t crc;
        int index;
    };
    // The misses cover each way out of a search: 7 lies between two rows, 0 and 41 just outside
    // the ends, and all ones at the top of the range. The hits include the first and the last row.
    const Case cases[] = {{12, 2}, {7, -1}, {5, 0}, {9, 1}, {40, 3}, {41, -1}, {0, -1}, {0xFFFFFFFFu, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.crc);
        EXPECT_EQ(m.FindMatAnimIndexFromCRC(c.crc), c.index);
    }
    // Reloading drops the earlier animations.
    ASSERT_TRUE(LoadBytes(m, MaterialChunk(RecordV3(), 3, {{7, 0}})));
    EXPECT_EQ(m.GetAnimationCount(), 1u);
    EXPECT_EQ(m.FindMatAnimIndexFromCRC(12), -1);
    EXPECT_EQ(m.FindMatAnimIndexFromCRC(7), 0);
}

TEST(GRMaterialTest, SmallTablesCheckFirstThenLast) {
    struct Case {
        std::vector<AnimRow> table;
        uint32_t crc;
        int index;
    };
    // Tables of none to three rows, where a search has little or nothing between its ends. Rows
    // {5, 1}, {9, 0} make the returned index differ from the row position. The CRCs from
    // 0x80000000 up need unsigned comparison: as signed numbers they would be smaller than 1 and
    // the table would seem out of order.
    const Case cases[] = {
        {{}, 5, -1},
        {{{5, 0}}, 5, 0},
        {{{5, 0}}, 6, -1},
        {{{5, 1}, {9, 0}}, 5, 1},
        {{{5, 1}, {9, 0}}, 9, 0},
        {{{5, 1}, {9, 0}}, 7, -1},
        {{{1, 0}, {0x80000000u, 1}, {0xFFFFFFF0u, 2}}, 0xFFFFFFF0u, 2},
        {{{1, 0}, {0x80000000u, 1}, {0xFFFFFFF0u, 2}}, 0x80000000u, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.crc);
        GRMaterial m;
        ASSERT_TRUE(LoadBytes(m, MaterialChunk(RecordV3(), 3, c.table)));
        EXPECT_EQ(m.FindMatAnimIndexFromCRC(c.crc), c.index);
    }
}

}  // namespace

#include "Platform/Gpu/BufferUpdate.h"
#include "Tests/Engine/Resources/GeometryTestEnv.h"

namespace {

// Geometry resources load their materials through the material loader, records of either version.
TEST(GRMaterialGeometry, GeometryMaterialsOfBothVersionsLoad) {
    for (uint16_t version : {uint16_t(3), uint16_t(2)}) {
        SCOPED_TRACE(version);
        // Device memory and package environment are made anew for each version, so the second
        // "Box" cannot be the one loaded in the first round.
        geomtest::DeviceMemoryScope device;
        test::PackageTestEnv env{false};
        tools::ModelGeometry g = tools::SampleBox();
        g.materials[0].recordVersion = version;
        // The flags must come back as 0x801, the two bits set here, from either record layout.
        g.materials[0].flags = 0x800 | kMatFlag_DoubleSided;
        RZGeometry* geometry = geomtest::LoadGeometry(env, "Box", g);
        ASSERT_NE(geometry, nullptr);
        const GRMaterial& m = geometry->GetMaterials()[0];
        EXPECT_EQ(m.GetFlags(), 0x801u);
        EXPECT_EQ(m.GetAnimationCount(), 0u);
        EXPECT_EQ(m.GetNormalMapTexture(), 0);  // the writer's zero bytes
        EXPECT_EQ(m.GetTexture(0), nullptr);    // no texture of that name is loaded
    }
}

}  // namespace

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Engine/Resources/RZDiscardableDataLoadingThread.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Engine/Resources/RZTexture.h"
#include "Support/PackageTestEnv.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/TexResFixtures/TexResFixtures.h"

namespace {

// A material naming a texture of a package library: one reference taken while it lives, and
// its sub-resources loaded only once the texture's image data is.
TEST(GRMaterialTextures, NamedTexturesAreReferencedAndTheirLoadStateReported) {
    // The texture data is placed 64 bytes into the file, so a loader that ignores the request's
    // offset would read zeros and not find the chunk.
    constexpr uint32_t kPkg = 7, kTextureLib = 9, kDataOffset = 64;
    geomtest::DeviceMemoryScope device;
    test::PackageTestEnv env(false);
    PKPackage package;
    package.Preload(kPkg, PKPackageMgrBC::kNoRequester, 0, kLoadingPriority_2);
    // The manager now refers to a package on this function's stack, so the slot is emptied again
    // at the end of the test.
    env.Packages().SetPackageSlot(kPkg, &package);
    tools::TexImage image;
    image.width = image.height = 8;
    image.rgba.assign(8 * 8 * 4, 0x7F);
    tools::PakTexture tex;
    ASSERT_TRUE(tools::MakeTexture(image, tools::kTex_RGBA8, 1, false, tex));
    tools::PakStreamedEntry e;
    e.name = "Tex";
    tools::PakWriter body;
    tools::WriteTextureHeaderSub(body, tex);
    e.body = body.Data();
    tools::PakWriter lib;
    tools::WriteStreamedLibrary(lib, kTextureLib, {e});
    ASSERT_TRUE(env.LoadChunkBytes(lib.Data(), kPkg));
    RZResource* texture = env.Resources().GetResourceByCRC(kRes_Texture, tools::PakCrc("Tex"));
    ASSERT_NE(texture, nullptr);
    // Taken after the lookup, so that the later comparisons count just what the material itself
    // adds and gives back.
    const int refs = texture->GetRefCount();
    {
        // The inner block ends the material's life before the reference count is checked again
        // below.
        CMMaterial3DS r{};
        r.auiTextureCRC[0] = 0;
        r.auiTextureCRC[1] = tools::PakCrc("Tex");
        r.auiTextureCRC[2] = CMMaterial3DS::kNoTexture;
        GRMaterial m;
        m.Apply(r);
        EXPECT_EQ(m.GetTexture(0), nullptr);
        EXPECT_EQ(m.GetTexture(1), texture);
        EXPECT_EQ(m.GetTexture(2), nullptr);
        EXPECT_EQ(texture->GetRefCount(), refs + 1);
        EXPECT_FALSE(m.IsAllResPreloaded()) << "image data not loaded yet";
        // The same texture is written a second time, now as a full chunk with its image data,
        // behind the padding. Until this is loaded the texture exists as a header alone, which is
        // why the material just reported that it was not ready.
        std::vector<uint8_t> file(kDataOffset, 0);
        tools::PakWriter chunk;
        tools::WriteTextureChunk(chunk, tex);
        file.insert(file.end(), chunk.Data().begin(), chunk.Data().end());
        BUMemStream stream;
        stream.Open(file.data(), uint32_t(file.size()), BUStream::kAcc_Read);
        // The request names the texture, the offset of its data and the package; it is handled
        // directly on this thread, so no loading thread has to be waited for.
        RZResourceDiscardableWithOffset req{static_cast<RZResourceDiscardable*>(texture), kDataOffset, uint16_t(kPkg),
                                            RZResourceDiscardableWithOffset::kOp_Load, 0, 0};
        ASSERT_TRUE(RZDiscardableDataLoadingThread::LoadDiscardableData(stream, &req, &package, false));
        texture->SetFlags(RZResource::kFlag_DataPresent);  // as the loader thread marks a processed load
        EXPECT_TRUE(m.IsAllResPreloaded());
    }
    EXPECT_EQ(texture->GetRefCount(), refs) << "the material's reference is released with it";
    texture->Release();
    env.Packages().SetPackageSlot(kPkg, nullptr);
}

}  // namespace
