// The 3D-object table on objects of the game object world: fade and clip distances, opacity,
// bones out of range, the three shadow records, halos and sub-models resolved safely, material
// colours, swaps, texts and colour keys.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>

#include "../GameObj/GO3dObjTestWorld.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLParamBlock.h"
#include "Engine/GameObj/GO3dObj.h"
#include "Engine/Resources/RZGeometry.h"
#include "Engine/Resources/RZHierarchy.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"

namespace {

// Drives the static GLAPI3dObj functions by object handle and checks the outcome through the
// matching getters or on the GO3dObj itself. The fixture makes its objects, geometries and
// hierarchies in a game object world, and the tests feed them rows of cases, with a trace naming
// the row that failed. Rows of one test often share an object, so state set by one row is still
// there for the next. Besides normal values, the tests pass unknown handles, plain game objects
// and indices just past the end, which must give a neutral answer or leave the output as it was.
class API3dObjTable : public GO3dObjTestWorld {
protected:
    // The cast is unchecked: it holds only because the object is made with kGOType_3dObj.
    GO3dObj* Make3d(uint32_t id) { return static_cast<GO3dObj*>(MakeObj(kGOType_3dObj, id)); }
    // A 3D object with the arm's geometry and hierarchy (two bones, one material).
    GO3dObj* MakeArm(uint32_t id) {
        GO3dObj* o = Make3d(id);
        RZHierarchy* arm = Hierarchy("Arm", tools::SampleArm());
        RZGeometry* mesh = Geometry("ArmMesh", tools::SampleArmGeometry());
        // GoogleTest's ASSERT macros need a function returning void, so this helper uses EXPECT: a
        // failed load is recorded, but the object is still returned and the calling test goes on.
        EXPECT_TRUE(arm && mesh);
        EXPECT_TRUE(o->AllocateGeometryHierarchy(mesh, arm));
        return o;
    }
};

TEST_F(API3dObjTable, ClipAndFadeDistances) {
    GO3dObj* o = Make3d(0x60);
    const GameObjHandle h = o->GetHandle();
    struct Case {
        const char* name;
        float fade, clip;  // before
        float d;           // SetClipDistance
        float wantFade, wantClip;
    };
    // A distance of 0 means no limit and is stored as FLT_MAX. The fade moves with the clip only
    // if the two were equal before the call: 50/50 set to 0 lifts both, 40/40 set to 20 gives
    // 20/20, while 30/50 set to 0 keeps the fade at 30.
    const Case cases[] = {
        {"fade followed the clip: both lifted", 50, 50, 0, FLT_MAX, FLT_MAX},
        {"own fade kept", 30, 50, 0, 30, FLT_MAX},
        {"fade follows a new clip", 40, 40, 20, 20, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The clip goes first here, although the rows list the fade first. Setting both again for
        // every row removes what the previous row left behind.
        o->SetClipDistances(c.clip, c.fade, 0, 0);
        GLAPI3dObj::SetClipDistance(h, nullptr, c.d);
        EXPECT_EQ(GLAPI3dObj::GetFadeDistance(h, nullptr), c.wantFade);
        EXPECT_EQ(GLAPI3dObj::GetClipDistance(h, nullptr), c.wantClip);
    }
    // Unequal start values show which one a fade of 0 takes: the result must be the clip's 70,
    // neither the old 10 nor FLT_MAX.
    o->SetClipDistances(70, 10, 0, 0);
    GLAPI3dObj::SetFadeDistance(h, nullptr, 0);
    EXPECT_EQ(o->GetFadeDistance(), 70.0f) << "fade 0 copies the clip distance";
    // With both at 0 the fade must not copy the old clip of 70; the two end up unlimited together.
    GLAPI3dObj::SetFadeAndClipDistance(h, nullptr, 0, 0);
    EXPECT_EQ(o->GetFadeDistance(), FLT_MAX);
    EXPECT_EQ(o->GetClipDistance(), FLT_MAX);
    GOGameObj* plain = MakeObj(kGOType_GameObj, 0x61);
    EXPECT_EQ(GLAPI3dObj::GetClipDistance(plain->GetHandle(), nullptr), FLT_MAX) << "not a 3D object";
}

TEST_F(API3dObjTable, OpacityAndInterpolationAreHeldToTheUnitRange) {
    GO3dObj* o = Make3d(0x62);
    const GameObjHandle h = o->GetHandle();
    struct Case {
        float in, want;
    };
    const Case cases[] = {{1.5f, 1.0f}, {-2.0f, 0.0f}, {0.25f, 0.25f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        GLAPI3dObj::SetObjectOpacity(h, nullptr, c.in);
        EXPECT_EQ(GLAPI3dObj::GetObjectOpacity(h, nullptr), c.want);
        GLAPI3dObj::SetObjectSoftBodyInterpolation(h, nullptr, c.in);
        EXPECT_EQ(GLAPI3dObj::GetObjectSoftBodyInterpolation(h, nullptr), c.want);
    }
    // A handle that this test got from no object must still give a usable answer: full opacity,
    // and 2 as the instance type.
    EXPECT_EQ(GLAPI3dObj::GetObjectOpacity(0x7FFFFFF0u, nullptr), 1.0f);
    EXPECT_EQ(GLAPI3dObj::GetInstanceType(0x7FFFFFF0u, nullptr), 2u);
}

TEST_F(API3dObjTable, BonesOutOfRangeGiveNeutralAxes) {
    GO3dObj* o = MakeArm(0x63);
    const GameObjHandle h = o->GetHandle();
    const uint32_t n = GLAPI3dObj::BoneGetNb(h, nullptr);
    // The count doubles as the first invalid index below, so it has to be right before going on:
    // with two bones, 0 and 1 are valid and 2 is out of range.
    ASSERT_EQ(n, 2u);
    struct Case {
        const char* name;
        bool world;
        BUVector3 side, up, at, pos;
    };
    const Case cases[] = {
        {"world: identity axes", true, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}},
        {"local: zero vectors", false, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The nines match no expected vector, so a call that returned without writing its outputs
        // would fail the comparison.
        BUVector3 s(9, 9, 9), u(9, 9, 9), a(9, 9, 9), p(9, 9, 9);
        if (c.world) {
            GLAPI3dObj::BoneGetWorldPos(h, nullptr, n, &s, &u, &a, &p);
        } else {
            GLAPI3dObj::BoneGetLocalPos(h, nullptr, n, &s, &u, &a, &p);
        }
        EXPECT_TRUE(s == c.side && u == c.up && a == c.at && p == c.pos);
    }
    BUVector3 pos(9, 9, 9);
    // The three axis outputs may be null when only the position is wanted. Bone 1 is the last
    // valid index, so this also shows that the range check does not cut off the end.
    GLAPI3dObj::BoneGetWorldPos(h, nullptr, 1, nullptr, nullptr, nullptr, &pos);
    EXPECT_NEAR(pos.y, 1.0f, 1e-5f) << "the elbow of the arm";
    // 255 is the answer for a bone that is not found, so callers must test for it before using the
    // result as an index.
    EXPECT_EQ(GLAPI3dObj::FindBoneIndexFromCRC(h, nullptr, 0xFFFFFFFFu), 255u);
}

TEST_F(API3dObjTable, ShadowRecords) {
    GO3dObj* o = MakeArm(0x64);
    const GameObjHandle h = o->GetHandle();
    struct MapCase {
        uint32_t size;
        uint8_t byte;
        uint8_t want;
    };
    // The size field tells which record the caller has. The 16-byte one includes the byte, so 7 is
    // stored; the 12-byte one ends before it, so the 7 is ignored and 255 stored instead. The
    // short row runs second, so the 255 must replace the 7 left by the first.
    const MapCase mapCases[] = {{16, 7, 7}, {12, 7, 255}};
    for (const MapCase& c : mapCases) {
        SCOPED_TRACE(c.size);
        ShadowMapShadowParams in;
        in.uiSize = c.size;
        in.bCasts = 1;
        in.ucByte = c.byte;
        GLAPI3dObj::ShadowMapShadowParamsSet(h, nullptr, in);
        EXPECT_EQ(o->GetRunTimeSourceInfo()->mShadow.ucByteB, c.want);
        EXPECT_TRUE(o->GetRunTimeSourceInfo()->mShadow.uiFlags & 0x10000u);
        ShadowMapShadowParams out;
        // The size must be set before the call, since it tells the getter how much it may write.
        // The 42 marks the byte, and with size 12 it has to survive.
        out.uiSize = c.size;
        out.ucByte = 42;
        GLAPI3dObj::ShadowMapShadowParamsGet(h, nullptr, out);
        EXPECT_EQ(out.bCasts, 1);
        EXPECT_EQ(out.ucByte, c.size == 16 ? c.want : 42) << "a short record's byte is not written";
    }

    // The setter must merge its fields into the word rather than overwrite it. Bit 10 is set here
    // beforehand and must still be there after the call.
    o->GetSourceInfo()->mShadow.uiFlags |= 0x400u;  // bits 10 to 28 stay
    Shadow3dObjParams s;
    s.bReceives = 1;
    s.bCasts = 1;
    s.ucOrientation = 2;
    s.uiRenderingMode = 1;
    s.uiBlend = 1;
    s.uiThreeBits = 5;
    s.uiWordA = 11;
    s.fValueE = 2.5f;
    GLAPI3dObj::Shadow3dObjParamsSet(h, nullptr, s);
    // The fields are checked by their place in the packed word: orientation 2 sits in bits 8 and
    // 9, giving 0x200, and the three-bit value 5 fills bits 29 to 31.
    const uint32_t f = o->GetRunTimeSourceInfo()->mShadow.uiFlags;
    EXPECT_EQ(f & 0x3u, 0x3u);
    EXPECT_EQ(f & 0x18u, 0x18u);
    EXPECT_EQ(f & 0x60u, 0x20u);
    EXPECT_EQ(f & 0x300u, 0x200u);
    EXPECT_EQ(f >> 29, 5u);
    EXPECT_TRUE(f & 0x400u);
    Shadow3dObjParams back;
    // Cleared so that the 2 expected below can only come from the getter.
    back.ucOrientation = 0;
    GLAPI3dObj::Shadow3dObjParamsGet(h, nullptr, back);
    EXPECT_EQ(back.ucOrientation, 2);
    EXPECT_EQ(back.uiRenderingMode, 1u);
    EXPECT_EQ(back.uiBlend, 1u);
    EXPECT_EQ(back.uiThreeBits, 5u);
    EXPECT_EQ(back.uiWordA, 11u);
    EXPECT_EQ(back.fValueE, 2.5f);

    LightShadowParams l;
    l.bCasts = 1;
    l.uiWord = 77;
    GLAPI3dObj::LightShadowParamsSet(h, nullptr, l);
    LightShadowParams lb;
    GLAPI3dObj::LightShadowParamsGet(h, nullptr, lb);
    EXPECT_EQ(lb.bCasts, 1);
    EXPECT_EQ(lb.uiWord, 77u);
}

TEST_F(API3dObjTable, HaloAndSubModelsResolveSafely) {
    GO3dObj* o = Make3d(0x65);
    GOGameObj* plain = MakeObj(kGOType_GameObj, 0x66);
    HaloParams in;
    in.aucFlags[0] = 1;
    in.afColour[0] = 1.0f;
    in.afColour[1] = 0.5f;
    in.fValue = 3.0f;
    GLAPI3dObj::HaloParamsSet(o->GetHandle(), nullptr, in);
    struct Case {
        const char* name;
        GameObjHandle h;
        uint8_t flag0;
        float value;
    };
    const Case cases[] = {
        {"3D object", o->GetHandle(), 1, 3.0f},
        {"plain object reads as none", plain->GetHandle(), 0, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HaloParams out;
        // Cleared so that the 3 expected below proves the getter fills in the tag, even for an
        // object that is not a 3D object.
        out.uiTag = 0;
        GLAPI3dObj::HaloParamsGet(c.h, nullptr, out);
        EXPECT_EQ(out.uiTag, 3u);
        EXPECT_EQ(out.uiSize, 28u);
        EXPECT_EQ(out.aucFlags[0], c.flag0);
        EXPECT_EQ(out.fValue, c.value);
    }

    tools::ModelGeometry g = tools::SampleBox("SubMat");
    g.subModels.push_back({0x1234u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0});
    RZGeometry* geo = Geometry("WithSub", g);
    ASSERT_NE(geo, nullptr);
    const uint32_t n = GLAPI3dObj::GetNbSubModel(geo->GetHandle());
    ASSERT_EQ(n, 1u);
    struct SubCase {
        uint32_t index;
        bool ok;
    };
    // The rows take the only valid index, the first one past the end, and the largest unsigned
    // value, which would slip through a check done on signed numbers or on index plus one.
    const SubCase subCases[] = {{0, true}, {n, false}, {0xFFFFFFFFu, false}};
    for (const SubCase& c : subCases) {
        SCOPED_TRACE(c.index);
        // Declared inside the loop, so a refused index cannot pass or fail on data left from the
        // row before.
        SubModelInfo info;
        EXPECT_EQ(GLAPI3dObj::GetSubModelInfo(geo->GetHandle(), c.index, info), c.ok);
        EXPECT_EQ(info.uiGeometryCRC, c.ok ? 0x1234u : 0xFFFFFFFFu);
    }
    EXPECT_EQ(GLAPI3dObj::GetNbSubModel(0x7FFFu), 0u);
}

// The tuning block a geometry's entry carries is what the object showing it reads through its
// geometry, and the body beside it loads whole; a geometry without one answers none.
TEST_F(API3dObjTable, GeometryCarriesItsParameterBlock) {
    tools::ModelGeometry tuned = tools::SampleBox("TunedMat");
    // Offsets count bytes from the start of the block, with the size and type words included. The
    // 24 bytes make six words, so offset 12 is word 3 and offset 20 is word 5 in the checks below.
    tools::ParamBlockBuilder block(24, 0xC81B4D32u);
    block.F32(12, 1.5f);
    block.U32(20, 0x12345678u);
    tuned.paramBlock = block.Bytes();
    struct Case {
        const char* name;
        tools::ModelGeometry geometry;
        bool block;
    };
    const Case cases[] = {{"TunedMesh", tuned, true}, {"PlainMesh", tools::SampleBox("PlainMat"), false}};
    uint32_t id = 0x70;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RZGeometry* geo = Geometry(c.name, c.geometry);
        ASSERT_NE(geo, nullptr);
        GO3dObj* o = Make3d(id++);
        ASSERT_TRUE(o->AllocateGeometryHierarchy(geo, nullptr));
        // Finding the material at index 0 by its name's CRC shows that the geometry body was
        // loaded properly, with or without a block beside it.
        EXPECT_EQ(GLAPI3dObj::FindMaterialIndexFromCRC(o->GetHandle(), nullptr, tools::PakCrc(c.block ? "TunedMat" : "PlainMat")), 0);
        const ResourceHandle h = GLAPI3dObj::GeometryGet(o->GetHandle(), nullptr);
        ASSERT_EQ(h, geo->GetHandle());
        const GLParamBlock* pb = GLAPIResource::GetParamBlock(h);
        ASSERT_EQ(pb != nullptr, c.block);
        // The geometry without a block has given its null pointer by now; going on would
        // dereference it.
        if (!c.block) continue;
        ASSERT_EQ(pb->GetSize(), block.Size());
        uint32_t words[6];
        // Copied out rather than read through a cast pointer, which avoids any assumption about
        // the alignment or type of the data.
        std::memcpy(words, pb->GetData(), sizeof words);
        EXPECT_EQ(words[0], block.Size()) << "the size word";
        EXPECT_EQ(words[1], 0xC81B4D32u) << "the type word";
        float range;
        std::memcpy(&range, &words[3], 4);
        EXPECT_EQ(range, 1.5f);
        EXPECT_EQ(words[5], 0x12345678u);
    }
}

TEST_F(API3dObjTable, MaterialColourConversions) {
    GO3dObj* o = Make3d(0x67);
    const GameObjHandle h = o->GetHandle();
    struct Case {
        const char* name;
        BUVector4 in;
        BUVector4 want;
    };
    // Colours come back in steps of 1/255: 0.5 returns as 128, 0.25 as 64 and 0.99999 as 255,
    // where cutting off after multiplying by 255 would give 127, 63 and 254. An alpha of 0.001
    // becomes byte 0, and then the whole colour is cleared, not just its alpha.
    const Case cases[] = {
        {"half green", BUVector4(1, 0.5f, 0, 1), BUVector4(1, 128.0f / 255.0f, 0, 1)},
        {"alpha byte 0 clears", BUVector4(1, 1, 1, 0.001f), BUVector4(0, 0, 0, 0)},
        {"near one is 255", BUVector4(0.99999f, 0, 0.25f, 1), BUVector4(1, 0, 64.0f / 255.0f, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GLAPI3dObj::SetMaterialColor(h, nullptr, c.in);
        BUVector4 out(9, 9, 9, 9);
        GLAPI3dObj::MaterialColorGet(h, nullptr, out);
        EXPECT_TRUE(out == c.want) << out.x << " " << out.y << " " << out.z << " " << out.w;
    }
    BUVector4 untouched(9, 9, 9, 9);
    GLAPI3dObj::MaterialColorGet(0x7FFFFFF0u, nullptr, untouched);
    EXPECT_TRUE(untouched == BUVector4(9, 9, 9, 9));
}

TEST_F(API3dObjTable, MaterialsSwapsTextsAndKeys) {
    tools::ModelGeometry g = tools::SampleBox("Opaque");
    // Copied before the first material is changed, then given its own colour and blend. The second
    // copy is taken after the change and so shares blend 0 with the first. The final order is 0
    // opaque, 1 blended, 2 opaque.
    tools::ModelMaterial blended = g.materials[0];
    blended.name = "Blended";
    blended.colour = 0xFF0000FFu;
    blended.blend = 3;
    g.materials[0].colour = 0x00FF00FFu;
    g.materials[0].blend = 0;
    tools::ModelMaterial opaque2 = g.materials[0];
    opaque2.name = "Opaque2";
    g.materials.push_back(blended);
    g.materials.push_back(opaque2);
    RZGeometry* geo = Geometry("ThreeMats", g);
    ASSERT_NE(geo, nullptr);
    GO3dObj* o = Make3d(0x68);
    ASSERT_TRUE(o->AllocateGeometryHierarchy(geo, nullptr));
    const GameObjHandle h = o->GetHandle();
    ASSERT_EQ(GLAPI3dObj::MaterialGetCount(h, nullptr), 3u);

    struct SwapCase {
        const char* name;
        uint32_t material, replacement;
        uint16_t want;
    };
    // The rows run in order on one object and follow the draw index of material 0. The second row
    // moves it to 2, the third brings it back to 0, and the fourth must then leave it there, since
    // 3 is the first index past the end.
    const SwapCase swaps[] = {
        {"opaque with blended refused", 0, 1, 0},
        {"opaque with opaque", 0, 2, 2},
        {"with itself restores", 0, 0, 0},
        {"replacement out of range", 0, 3, 0},
    };
    for (const SwapCase& c : swaps) {
        SCOPED_TRACE(c.name);
        GLAPI3dObj::MaterialSwap(h, nullptr, c.material, c.replacement);
        EXPECT_EQ(o->GetMaterialInfo(0)->usDrawMaterial, c.want);
    }

    EXPECT_EQ(GLAPI3dObj::FindMaterialAnimHandleFromCRC(h, nullptr, 3, 0x1234u), 0xFFFFFFFFu);
    // A valid index gives a pointer and index 3 gives null, so callers must check before reading
    // the name. The assertion stops the test before the string comparison could receive a null.
    ASSERT_NE(GLAPI3dObj::MaterialGetName(h, nullptr, 2), nullptr);
    EXPECT_STREQ(GLAPI3dObj::MaterialGetName(h, nullptr, 2), "");
    EXPECT_EQ(GLAPI3dObj::MaterialGetName(h, nullptr, 3), nullptr);

    // Texts: only 3D objects, only materials in range, alternate colours below 4.
    GLAPI3dObj::MaterialSetFormatedText(h, nullptr, 1, L"Hi there");
    // The capacity of 4 counts the terminator, so the text is cut to its first three characters
    // plus a zero. The sevens show which elements were written.
    uint16_t buf[4] = {7, 7, 7, 7};
    GLAPI3dObj::MaterialGetText(h, nullptr, 1, buf, 4);
    EXPECT_EQ(buf[0], 'H');
    EXPECT_EQ(buf[2], ' ');
    EXPECT_EQ(buf[3], 0);
    GOGameObj* plain = MakeObj(kGOType_GameObj, 0x69);
    GLAPI3dObj::MaterialSetFormatedText(plain->GetHandle(), nullptr, 1, L"no");
    uint16_t other[2] = {7, 7};
    GLAPI3dObj::MaterialGetText(plain->GetHandle(), nullptr, 1, other, 2);
    EXPECT_EQ(other[0], 7) << "a plain object has no texts";
    GLAPI3dObj::MaterialSetFormatedText(h, nullptr, 9, L"out");
    GLAPI3dObj::MaterialSetTextAlternateColor(h, nullptr, 1, 4, BUVector4(1, 1, 1, 1));
    // Index 3 is the last valid alternate colour. It is reduced to bytes like the material colour,
    // so a green of 0.5 is read back as 128/255.
    GLAPI3dObj::MaterialSetTextAlternateColor(h, nullptr, 1, 3, BUVector4(1, 0.5f, 0, 1));
    BUVector4 alt(9, 9, 9, 9);
    GLAPI3dObj::MaterialGetTextAlternateColor(h, nullptr, 1, 3, alt);
    EXPECT_TRUE(alt == BUVector4(1, 128.0f / 255.0f, 0, 1));
    BUVector4 none(9, 9, 9, 9);
    GLAPI3dObj::MaterialGetTextAlternateColor(h, nullptr, 1, 4, none);
    GLAPI3dObj::MaterialGetTextAlternateColor(h, nullptr, 0, 0, none);
    EXPECT_TRUE(none == BUVector4(9, 9, 9, 9)) << "index 4 and a material without text read nothing";

    // Colour keys: none on this object.
    struct KeyCase {
        uint32_t index;
        float want;
    };
    const KeyCase keys[] = {{0, -1.0f}, {15, -1.0f}, {16, -1.0f}};
    for (const KeyCase& c : keys) {
        SCOPED_TRACE(c.index);
        // Setting a key the object does not have is ignored without an error: 3.0 goes in, and the
        // getter still answers -1.
        GLAPI3dObj::SetColorKeyIndex(h, nullptr, c.index, 3.0f);
        EXPECT_EQ(GLAPI3dObj::GetColorKeyIndex(h, nullptr, c.index), c.want);
    }
    // Trails: an index past the count changes nothing.
    GLAPI3dObj::MotionTrailSetEnable(h, nullptr, true, 5);
    EXPECT_EQ(GLAPI3dObj::MotionTrailGetCount(h, nullptr), 0u);
}

}  // namespace
