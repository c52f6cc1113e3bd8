// The environment table on a loaded level environment: lookups by CRC, material enabling and
// swapping, alpha writing, text colours and styles, masks, and the empty city entries.
#include <gtest/gtest.h>

#include <vector>

#include "Engine/GameLogic/GLAPIEnvironment.h"
#include "Engine/Graphics/GRMaterial.h"
#include "Engine/Graphics/GROctree.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Support/PackageTestEnv.h"
#include "Tools/Lib/PakFixtures/LevelFixtures.h"
#include "Tools/Lib/PakFixtures/OctreeFixtures.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"

namespace {

// Environment handles carry the package number in the upper 16 bits and the environment's index in
// the lower ones, so the first environment here is 0x70000 and the second 0x70001.
constexpr uint32_t kPackage = 7;

// Materials: 0 opaque, 1 blended, 2 opaque with flag 0x20, 3 opaque text, 4 opaque like 0.
tools::PakOctree Octree() {
    // Only the materials of the courtyard fixture are replaced. The count has to agree with the
    // length of the list.
    tools::PakOctree o = tools::MakeCourtyardOctree();
    o.materialCount = 5;
    // Entries 0 and 4 are identical, so one can stand in for the other. Entry 2 differs from them
    // only in bit 0x20, entry 3 only in bit 0x10, and entry 1 in its second field as well.
    o.materials = {tools::PakOctreeMaterial{0x3000800, 0}, tools::PakOctreeMaterial{0x3000000, 3},
                   tools::PakOctreeMaterial{0x3000820, 0}, tools::PakOctreeMaterial{0x3000810, 0},
                   tools::PakOctreeMaterial{0x3000800, 0}};
    return o;
}

// A level package with two environments (one with an octree), installed loaded in its slot.
struct Level {
    // env is declared first and so is built before this body runs, which needs the package
    // manager.
    Level() : env(false) {
        // The environment keeps only a pointer to this octree, so it must outlive the
        // WriteEnvironments call below.
        const tools::PakOctree octree = Octree();
        tools::PakEnvironment withOctree;
        withOctree.name = "Hall";
        withOctree.octreeData = &octree;
        // The position in this list is the occluder's index: CRC 20 is found at index 1.
        withOctree.occluderCRCs = {10, 20};
        tools::PakEnvironment bare;
        bare.name = "Bare";
        bare.octree = false;
        tools::PakWriter w;
        w.FileHeader();
        tools::WritePackageHeader(w, kPackage, "test", "environments");
        tools::WriteEnvironments(w, {withOctree, bare});
        tools::WriteStreamedDataStart(w);
        const std::vector<uint8_t> bytes = w.Data();
        package = gpPackageMgrPtr->InstallPackageFromMemory(kPackage, bytes.data(), bytes.size(),
                                                            PKPackageMgrBC::kInstall_Loaded);
        // A fatal assertion cannot be used in a constructor, so the outcome is kept for the tests,
        // which assert on it before anything else.
        loaded = package != nullptr;
    }
    // The body of a destructor runs before the members are destroyed, so the package is removed
    // while env still exists.
    ~Level() { gpPackageMgrPtr->RemoveInstalledPackage(kPackage); }
    test::PackageTestEnv env;
    PKPackage* package = nullptr;
    bool loaded = false;
};

TEST(APIEnvironmentTable, LookupsAndMasks) {
    Level level;
    ASSERT_TRUE(level.loaded);
    const EnvironmentHandle hall = GLAPIEnvironment::FindEnvironmentFromCRC(tools::PakCrc("Hall"));
    EXPECT_EQ(hall, kPackage << 16);
    const EnvironmentHandle bare = GLAPIEnvironment::FindEnvironmentFromCRC(tools::PakCrc("Bare"));
    EXPECT_EQ(bare, (kPackage << 16) | 1u);
    // A failed lookup answers all ones, because 0 would be a well-formed handle.
    EXPECT_EQ(GLAPIEnvironment::FindEnvironmentFromCRC(tools::PakCrc("Nowhere")), 0xFFFFFFFFu);
    EXPECT_EQ(GLAPIEnvironment::MaterialGetCount(hall), 5u);
    EXPECT_EQ(GLAPIEnvironment::MaterialGetCount(bare), 0u) << "no octree";
    EXPECT_EQ(GLAPIEnvironment::FindMaterialIndexFromCRC(hall, 0x7C0A11E6u), 1);
    // This handle names package 0xFFF, which this test does not install. Index lookups report
    // failure as -1, unlike the handle lookups.
    EXPECT_EQ(GLAPIEnvironment::FindMaterialIndexFromCRC(0x0FFF0000u, 0x7C0A11E6u), -1) << "no package";
    EXPECT_EQ(GLAPIEnvironment::FindOccluderIndexFromCRC(hall, 20), 1);
    BUBox box;
    // A box cannot have a negative half size, so -1 shows whether the call has written to it.
    box.vHalf = BUVector3(-1.0f, -1.0f, -1.0f);
    GLAPIEnvironment::GetRenderBox(hall, box);
    EXPECT_GT(box.vHalf.x, 0.0f);
    BUBox untouched;
    untouched.vHalf = BUVector3(-1.0f, -1.0f, -1.0f);
    // Without an octree there is no box to report, and the caller's box stays as it was.
    GLAPIEnvironment::GetRenderBox(bare, untouched);
    EXPECT_EQ(untouched.vHalf.x, -1.0f);

    GLAPIEnvironment::SetRenderCamMask(hall, 0x6u);
    EXPECT_EQ(GLAPIEnvironment::GetRenderCamMask(hall), 0x6u);
    GLAPIEnvironment::SetRenderCamMask(bare, 0x9u);  // no octree: only the foliage is refreshed
    // The mask is kept with the octree: the 0x9 set on the bare environment reads back as 0, and
    // the hall's 0x6 is not disturbed.
    EXPECT_EQ(GLAPIEnvironment::GetRenderCamMask(bare), 0u);
    EXPECT_EQ(GLAPIEnvironment::GetRenderCamMask(hall), 0x6u);
    EXPECT_EQ(GLAPIEnvironment::Activate(0x0FFF0000u, 1), 0u);
    EXPECT_EQ(GLAPIEnvironment::Activate(hall, 1), 1u);
}

TEST(APIEnvironmentTable, MaterialSwapEnableAndAlphaWrite) {
    Level level;
    ASSERT_TRUE(level.loaded);
    const EnvironmentHandle hall = kPackage << 16;
    // The checks below read the octree itself, so they see the effect of the table calls and not
    // merely what its getters answer.
    GROctree* o = level.package->GetRenderOctree(0);
    ASSERT_NE(o, nullptr);
    struct Case {
        const char* name;
        uint32_t material, replacement;
        uint16_t drawnWith;
    };
    // A swap needs materials that agree in blending and in flag 0x20. The rows build on each
    // other: the third leaves material 0 drawn with 4, the fourth undoes that by naming the
    // material itself, and only then can the refused fifth row expect 0. Index 5 is the first past
    // the five materials.
    const Case cases[] = {
        {"unblended with blended refused", 0, 1, 0},
        {"flag 0x20 differs: refused", 0, 2, 0},
        {"alike: swapped", 0, 4, 4},
        {"swapped back with itself", 0, 0, 0},
        {"replacement out of range", 0, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GLAPIEnvironment::MaterialSwap(hall, c.material, c.replacement);
        EXPECT_EQ(o->GetMaterialInfo(c.material)->uiIndex, c.drawnWith);
    }
    // Enabling is bit 0 in the octree's info for the material, while alpha writing further down is
    // bit 0x200 in the flags of the material itself.
    GLAPIEnvironment::MaterialSetEnable(hall, 1, false);
    EXPECT_EQ(o->GetMaterialInfo(1)->uiFlags & 1u, 0u);
    GLAPIEnvironment::MaterialSetEnable(hall, 1, true);
    EXPECT_EQ(o->GetMaterialInfo(1)->uiFlags & 1u, 1u);
    GLAPIEnvironment::MaterialSetEnable(hall, 99, false);  // out of range: ignored
    GLAPIEnvironment::MaterialSetAlphaWrite(hall, 0, true);
    EXPECT_NE(o->GetMaterial(0)->GetFlags() & 0x200u, 0u);
    GLAPIEnvironment::MaterialSetAlphaWrite(hall, 0, false);
    EXPECT_EQ(o->GetMaterial(0)->GetFlags() & 0x200u, 0u);
    EXPECT_STREQ(GLAPIEnvironment::MaterialGetName(hall, 0), "");
    // An index past the count gives null, whereas a material without a name gives an empty string,
    // so callers must check for null before reading.
    EXPECT_EQ(GLAPIEnvironment::MaterialGetName(hall, 5), nullptr);
    // Not found is 0xFFFFFFFF and not 0, since 0 is the handle of the first animation on material
    // 0.
    EXPECT_EQ(GLAPIEnvironment::FindMaterialAnimHandleFromCRC(hall, 0, 0x1234u), 0xFFFFFFFFu);
}

TEST(APIEnvironmentTable, TextColoursStylesAndCities) {
    Level level;
    ASSERT_TRUE(level.loaded);
    const EnvironmentHandle hall = kPackage << 16;
    struct Case {
        const char* name;
        BUVector4 in;
        BUVector4 out;
    };
    // The wanted values follow from storing 256 times the channel, cut to a whole number and
    // capped at 255, then reading it back over 255. So 0.99 * 256 = 253.44 gives 253 / 255, 0.75
    // gives 192 / 255, and 0.99999 gives 255 / 255 = 1. Rounding 255 times the channel would give
    // 252 and 191 instead.
    const Case cases[] = {
        {"quantised per channel", BUVector4(0.5f, 1.0f, 0.0f, 0.99999f), BUVector4(128 / 255.0f, 1.0f, 0.0f, 1.0f)},
        {"just below the top", BUVector4(0.25f, 0.99f, 0.75f, 0.0f),
         BUVector4(64 / 255.0f, 253 / 255.0f, 192 / 255.0f, 0.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GLAPIEnvironment::MaterialSetTextAlternateColor(hall, 3, 2, c.in);
        BUVector4 got(9, 9, 9, 9);
        GLAPIEnvironment::MaterialGetTextAlternateColor(hall, 3, 2, got);
        EXPECT_FLOAT_EQ(got.x, c.out.x);
        EXPECT_FLOAT_EQ(got.y, c.out.y);
        EXPECT_FLOAT_EQ(got.z, c.out.z);
        EXPECT_FLOAT_EQ(got.w, c.out.w);
    }
    // One vector serves the three refused reads: as none of them may write, the 9 has to last
    // through all.
    BUVector4 untouched(9, 9, 9, 9);
    GLAPIEnvironment::MaterialGetTextAlternateColor(hall, 0, 0, untouched);
    EXPECT_EQ(untouched.x, 9.0f) << "material without text";
    GLAPIEnvironment::MaterialGetTextAlternateColor(hall, 3, 4, untouched);
    EXPECT_EQ(untouched.x, 9.0f) << "colour index 4 is past the four";
    GLAPIEnvironment::MaterialGetTextAlternateColor(hall, 77, 0, untouched);
    EXPECT_EQ(untouched.x, 9.0f) << "material index past the count";

    GLAPIEnvironment::MaterialSetFormatedText(hall, 3, u"Gate");
    uint16_t buf[8] = {0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA};
    // Size 3 counts the terminator, so only two characters of the four fit. The return value is 0
    // even though text was copied.
    EXPECT_EQ(GLAPIEnvironment::MaterialGetText(hall, 3, buf, 3), 0u);
    EXPECT_EQ(buf[0], u'G');
    EXPECT_EQ(buf[1], u'a');
    EXPECT_EQ(buf[2], 0u) << "cut to size - 1 and ended";
    // A material without text leaves the buffer alone and does not even end it, so the caller must
    // fill it beforehand.
    uint16_t none[2] = {0xAAAA, 0xAAAA};
    GLAPIEnvironment::MaterialGetText(hall, 0, none, 2);
    EXPECT_EQ(none[0], 0xAAAAu);

    // All ones stands for no style, and a style that cannot be resolved reads back the same way.
    GLAPIEnvironment::MaterialSetTextStyle(hall, 3, 0xFFFFFFFFu);
    EXPECT_EQ(GLAPIEnvironment::MaterialGetTextStyle(hall, 3), 0xFFFFFFFFu);
    GLAPIEnvironment::MaterialSetTextStyle(hall, 3, 0x00050007u);  // names no resource
    EXPECT_EQ(GLAPIEnvironment::MaterialGetTextStyle(hall, 3), 0xFFFFFFFFu);

    // The city setters store nothing, the getters answer 0, and the box keeps the caller's values.
    BUBox cityBox;
    cityBox.vCentre = BUVector3(3.0f, 3.0f, 3.0f);
    GLAPIEnvironment::CityGetBoundingBox(0, cityBox);
    EXPECT_EQ(cityBox.vCentre.x, 3.0f);
    GLAPIEnvironment::CitySetRenderCamMask(0, 5);
    EXPECT_EQ(GLAPIEnvironment::CityGetRenderCamMask(0), 0u);
    GLAPIEnvironment::CitySetLODDistance(0, kCityLod_Far, 9.0f);
    EXPECT_EQ(GLAPIEnvironment::CityGetLODDistance(0, kCityLod_Far), 0.0f);
}

}  // namespace

namespace {

// A material animation chunk (832): one texture-matrix channel sliding u from `from` to `to`
// over `seconds`.
std::vector<uint8_t> SlideChunk(float from, float to, float seconds) {
    // Chunk 832 holds chunks 1 and 2, and chunk 2 holds 3 and 4. Each Begin needs its own End, so
    // the three in a row at the bottom close 4, 2 and 832.
    tools::PakWriter w;
    w.Begin(832);
    w.Begin(1);
    w.U32(1);
    w.U32(0);
    w.End();
    w.Begin(2);
    w.Begin(3);
    w.U32(0);
    w.U32(0);
    w.U32(2);
    for (int k = 0; k < 4; ++k) w.F32(0.0f);
    w.End();
    w.Begin(4);
    // Writes two keys of four words each: the time, 0x10, the value and 0. The value is chosen by
    // comparing the time with 0, so seconds must not be 0, or both keys would hold the starting
    // value.
    for (const float t : {0.0f, seconds}) {
        w.F32(t);
        w.U32(0x10);
        w.F32(t == 0.0f ? from : to);
        w.F32(0.0f);
    }
    w.End();
    w.End();
    w.End();
    return w.Data();
}

}  // namespace

TEST(APIEnvironmentTable, OctreeMaterialAnimationsAreFoundPlayedAndTimed) {
    tools::PakOctree octree = Octree();
    // Two animations on material 0 and one on material 2, so that an index within the material
    // differs from the index in this list.
    octree.materialAnimations = {{0, tools::PakCrc("GlowIn"), SlideChunk(0.0f, 0.25f, 0.5f)},
                                 {0, tools::PakCrc("GlowLoop"), SlideChunk(0.25f, 1.25f, 1.0f)},
                                 {2, tools::PakCrc("Other"), SlideChunk(0.0f, 1.0f, 2.0f)}};
    test::PackageTestEnv env(false);
    tools::PakEnvironment e;
    e.name = "Hall";
    e.octreeData = &octree;
    tools::PakWriter w;
    w.FileHeader();
    tools::WritePackageHeader(w, kPackage, "test", "environments");
    tools::WriteEnvironments(w, {e});
    tools::WriteStreamedDataStart(w);
    const std::vector<uint8_t> bytes = w.Data();
    ASSERT_NE(gpPackageMgrPtr->InstallPackageFromMemory(kPackage, bytes.data(), bytes.size(), PKPackageMgrBC::kInstall_Loaded),
              nullptr);
    const EnvironmentHandle hall = kPackage << 16;
    struct Case {
        const char* name;
        uint32_t material;
        const char* anim;
        MaterialAnimHandle handle;
        float duration;
    };
    // The handle holds the material in the upper 16 bits and the animation's index within that
    // material in the lower ones. GlowLoop is second on material 0 and gets 0x1; Other is third in
    // the list but first on material 2 and gets 0x20000. The duration is the time of the last key.
    const Case cases[] = {{"the in animation", 0, "GlowIn", 0x0u, 0.5f},
                          {"the loop animation", 0, "GlowLoop", 0x1u, 1.0f},
                          {"another material's", 2, "Other", 0x20000u, 2.0f},
                          {"not on that material", 0, "Other", 0xFFFFFFFFu, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MaterialAnimHandle h = GLAPIEnvironment::FindMaterialAnimHandleFromCRC(hall, c.material, tools::PakCrc(c.anim));
        EXPECT_EQ(h, c.handle);
        // The animation that is not on the material has no handle to play, so its row ends with
        // the lookup.
        if (h == 0xFFFFFFFFu) continue;
        EXPECT_EQ(GLAPIEnvironment::MaterialAnimPlay(hall, c.material, h, 4, kInvalidGameObjHandle, nullptr), 1u);
        // The duration is asked by material and not by handle, so it describes the animation
        // started just before; the play call has to come first.
        EXPECT_FLOAT_EQ(GLAPIEnvironment::MaterialAnimGetDuration(hall, c.material), c.duration);
        GLAPIEnvironment::MaterialAnimStop(hall, c.material);
    }
    // This test installs its package without Level, so it must also remove it, while env still
    // exists.
    gpPackageMgrPtr->RemoveInstalledPackage(kPackage);
}
