// The graphics table: screens and clear colours, domes on 3D objects only, display
// parameters, web strings and colours, texture replacement and the empty ray cache.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "../GameObj/GO3dObjTestWorld.h"
#include "Engine/GameLogic/GLAPIGraphics.h"
#include "Engine/GameObj/GO3dObj.h"
#include "Engine/Graphics/GRGraphicsMgr.h"
#include "Engine/Graphics/GRWebMgrBC.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Engine/Resources/RZTexture.h"

namespace {

// Calls the static graphics table and checks the results through its getters, the graphics manager
// and the textures themselves. The fixture puts its own web manager behind the global pointer
// while a test runs; the graphics manager is used as the global pointer gives it. The tests cover
// clear colours and screen sizes, domes, display parameters, webs, texture replacement and ray
// intersection. The colour, display and texture tables run in order, and some of their cases only
// mean something after the one before.
class APIGraphicsTable : public GO3dObjTestWorld {
protected:
    // Swaps the global web manager for one owned by this scope and puts the old pointer back at
    // the end. pMgr is initialised before the constructor body runs, so the global receives a
    // finished manager.
    struct WebMgrScope {
        WebMgrScope() : pSaved(gpWebMgrPtr) { gpWebMgrPtr = pMgr.get(); }
        // The body runs before pMgr is destroyed, so the global no longer points at the manager
        // when it is freed.
        ~WebMgrScope() { gpWebMgrPtr = pSaved; }
        std::unique_ptr<GRWebMgrBC> pMgr = std::make_unique<GRWebMgrBC>();
        // Not owned, only kept to be put back.
        GRWebMgrBC* pSaved;
    };
    // GoogleTest builds a new fixture object for each test, so webs added in one test are not
    // there in the next.
    WebMgrScope mWebs;
};

TEST_F(APIGraphicsTable, ScreensAndClearColours) {
    ASSERT_NE(gpGraphicsMgrPtr, nullptr);
    struct Case {
        const char* name;
        BUVector4 colour;
        Screens_e screen;
        // The colours expected on the upper screen (0) and the lower screen (1) after the call.
        uint32_t want0, want1;
    };
    // The two start values differ, so a colour written to the wrong screen is noticed.
    gpGraphicsMgrPtr->SetClearColor(0, 0x123456);
    gpGraphicsMgrPtr->SetClearColor(1, 0x654321);
    // Colours are packed as 0x00RRGGBB: (1, 0.5, 0) becomes FF, 80, 00. The colours carry over
    // from case to case, so the unknown screen must leave both values of the first case as they
    // are.
    const Case cases[] = {
        {"lower screen, alpha dropped", BUVector4(1, 0.5f, 0, 0.2f), kScreen_Lower, 0x123456, 0x00FF8000},
        {"no such screen", BUVector4(0, 0, 1, 1), Screens_e(2), 0x123456, 0x00FF8000},
        {"upper screen", BUVector4(0, 0, 1, 1), kScreen_Upper, 0x0000FF, 0x00FF8000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GLAPIGraphics::ClearScreen(c.colour, c.screen);
        EXPECT_EQ(gpGraphicsMgrPtr->GetClearColor(0), c.want0);
        EXPECT_EQ(gpGraphicsMgrPtr->GetClearColor(1), c.want1);
    }
    EXPECT_TRUE(GLAPIGraphics::IsWidescreen(kScreen_Upper));
    EXPECT_FALSE(GLAPIGraphics::IsWidescreen(kScreen_Lower));
    // A screen out of range gets neutral answers, a ratio of 1 and a width of 0.
    EXPECT_EQ(GLAPIGraphics::GetAspectRatio(Screens_e(5)), 1.0f);
    EXPECT_EQ(GLAPIGraphics::GetScreenWidth(Screens_e(5)), 0u);
    EXPECT_EQ(GLAPIGraphics::GetScreenWidth(kScreen_Upper), 400u);
    EXPECT_EQ(GLAPIGraphics::GetScreenWidth(kScreen_Lower), 320u);
    EXPECT_EQ(GLAPIGraphics::GetScreenCount(), 2u);
}

TEST_F(APIGraphicsTable, DomesOnlyOn3dObjects) {
    GO3dObj* o = static_cast<GO3dObj*>(MakeObj(kGOType_3dObj, 0x70));
    GOGameObj* plain = MakeObj(kGOType_GameObj, 0x71);
    // Counted first, so the test does not depend on how many domes the manager already holds.
    const unsigned base = gpGraphicsMgrPtr->GetDomeCount();
    GLAPIGraphics::AddDome(o->GetHandle(), nullptr, 3);
    GLAPIGraphics::AddDome(plain->GetHandle(), nullptr, 3);
    // One more after two calls: the one for the plain object is ignored.
    EXPECT_EQ(gpGraphicsMgrPtr->GetDomeCount(), base + 1);
    EXPECT_TRUE(o->Get3dFlags() & GO3dObj::k3dFlag_Dome);
    GLAPIGraphics::RemoveDome(plain->GetHandle(), nullptr);
    EXPECT_EQ(gpGraphicsMgrPtr->GetDomeCount(), base + 1) << "a plain object names no dome";
    GLAPIGraphics::RemoveDome(o->GetHandle(), nullptr);
    EXPECT_EQ(gpGraphicsMgrPtr->GetDomeCount(), base);
    EXPECT_FALSE(o->Get3dFlags() & GO3dObj::k3dFlag_Dome);
}

TEST_F(APIGraphicsTable, DisplayParameters) {
    struct Case {
        const char* name;
        uint32_t size;
        float a0, a1;
        float want0, want1;
    };
    // 108 is the accepted size, and 2 and -3 are held to 1 and -1. The second case shows that a
    // wrong size does not keep the last values: the 1 and -1 set before it are gone and 0 comes
    // back.
    const Case cases[] = {
        {"held to the range", 108, 2.0f, -3.0f, 1.0f, -1.0f},
        {"another size gives the defaults", 100, 0.5f, 0.5f, 0.0f, 0.0f},
        {"in range", 108, 0.25f, -0.5f, 0.25f, -0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DisplayParams in;
        in.uiSize = c.size;
        in.afAdjust[0] = c.a0;
        in.afAdjust[1] = c.a1;
        // Comes back as 0 in each case, even with the accepted size, so a value set here does not
        // reach the record that is read.
        in.afAdjust[2] = 0.5f;
        GLAPIGraphics::SetDisplayParameters(in);
        // Relies on the default size of a new record being one the getter fills; the check after
        // the loop shows that size 64 is not.
        DisplayParams out;
        GLAPIGraphics::GetDisplayParameters(out);
        EXPECT_EQ(out.afAdjust[0], c.want0);
        EXPECT_EQ(out.afAdjust[1], c.want1);
        EXPECT_EQ(out.afAdjust[2], 0.0f);
        EXPECT_EQ(out.usUpperWidth, 400u);
        EXPECT_EQ(out.uiLast, 4689u);
    }
    DisplayParams other;
    other.uiSize = 64;
    other.uiLast = 7;
    GLAPIGraphics::GetDisplayParameters(other);
    EXPECT_EQ(other.uiLast, 7u) << "a record of another size is left alone";
}

TEST_F(APIGraphicsTable, WebStringsAndColours) {
    const BUVector3 pts[3] = {BUVector3(0, 0, 0), BUVector3(1, 0, 0), BUVector3(1, 1, 0)};
    EXPECT_EQ(GLAPIGraphics::WebAdd(3, nullptr, 0.1f, 0), -1);
    const int32_t web = GLAPIGraphics::WebAdd(3, pts, 0.1f, 0);
    // 0 counts as a valid web, since failure is -1.
    ASSERT_GE(web, 0);
    GLAPIGraphics::WebSetNbStrings(web, 4);
    ASSERT_EQ(GLAPIGraphics::WebGetNbStrings(web), 4u);
    const float pi = 3.14159265f;
    // The strings start evenly spaced over a full turn, string k at 2 * pi * k / 4, so string 3
    // starts at 3 * pi / 2, about 4.712.
    const float want[4] = {0.0f, pi / 2, pi, 3 * pi / 2};
    for (uint32_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        GRWebStringParams s;
        GLAPIGraphics::WebGetStringsParams(web, k, s);
        EXPECT_NEAR(s.fStartAngle, want[k], 1e-5f);
    }
    GLAPIGraphics::WebSetColor(web, BUVector4(1, 0.5f, 0, 1));
    const BUVector4 c = GLAPIGraphics::WebGetColor(web);
    // A colour channel of 0.5 is kept as 128 of 255.
    EXPECT_NEAR(c.y, 128.0f / 255.0f, 1e-6f);
    GLAPIGraphics::WebSetOpacity(web, 0.5f);
    // Opacity takes 0.5 to 127, one step below the colour channel, so the two settings do not
    // share a rounding rule. One step is about 0.0039, far more than the tolerance, so the results
    // cannot be confused.
    EXPECT_NEAR(GLAPIGraphics::WebGetOpacity(web), 127.0f / 255.0f, 1e-6f);
    GLAPIGraphics::WebRemove(web);
    // A removed web answers with white and an opacity of 0, not with its last values.
    EXPECT_TRUE(GLAPIGraphics::WebGetColor(web) == BUVector4(1, 1, 1, 1));
    EXPECT_EQ(GLAPIGraphics::WebGetOpacity(web), 0.0f);
    EXPECT_EQ(GLAPIGraphics::WebGetNbStrings(-5), 0u);
}

TEST_F(APIGraphicsTable, TextureReplaceWithItselfRestores) {
    RZTexture ta(RZResource::kAnonymousCRC);
    RZTexture tb(RZResource::kAnonymousCRC);
    RZTexture* a = &ta;
    RZTexture* b = &tb;
    // A reference is held on both textures while their handles are in use; the two Release calls
    // at the end balance these.
    a->Get();
    b->Get();
    const ResourceHandle ha = a->GetHandle();
    const ResourceHandle hb = b->GetHandle();
    ASSERT_NE(ha, kInvalidResourceHandle);
    ASSERT_NE(hb, kInvalidResourceHandle);
    struct Case {
        const char* name;
        ResourceHandle texture, replacement;
        RZTexture* want;
    };
    // The cases form a chain: a gets b as its replacement, the stale handle must leave b in place,
    // and the texture's own handle then clears it to null.
    const Case cases[] = {
        {"replaced", ha, hb, b},
        {"stale replacement changes nothing", ha, 0x7FFFu, b},
        {"same handle restores", ha, ha, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GLAPIGraphics::TextureReplace(c.texture, c.replacement);
        EXPECT_EQ(a->GetReplacement(), c.want);
    }
    // Starts at 9, so a width of 0 can only have been written by the call.
    TextureInfo info{9, 9};
    GLAPIGraphics::TextureGetInfo(ha, info);
    EXPECT_EQ(info.uiWidth, 0u) << "no data loaded";
    // A failed EXPECT does not stop the test, so this makes sure that a does not still refer to b
    // when both go out of scope.
    a->TextureReplace(nullptr);
    a->Release();
    b->Release();
}

TEST_F(APIGraphicsTable, EmptyRayCacheAnswersFalse) {
    GRRayIntersectionCache cache;
    // With the second vector taken as an offset, the segment runs from y = 1 down to y = -1 and
    // crosses y = 0 halfway.
    GRRayIntersectionIn in{BUVector3(0, 1, 0), BUVector3(0, -2, 0)};
    // The sevens are markers: a query without a hit must leave the record alone.
    GRRayIntersectionOut out{BUVector3(7, 7, 7), BUVector3(7, 7, 7)};
    EXPECT_FALSE(GLAPIGraphics::RayIntersect(cache, in, out));
    GLAPIGraphics::RayIntersectBeginCache(in.vOrigin, in.vDelta, 0.5f, cache);
    EXPECT_EQ(cache.usCapacity, 6144);
    EXPECT_FALSE(GLAPIGraphics::RayIntersect(cache, in, out)) << "no environment loaded";
    EXPECT_TRUE(out.vPoint == BUVector3(7, 7, 7));
    GLAPIGraphics::RayIntersectEndCache(cache);

    // One triangle across the segment: the crossing point and the unit normal.
    GRVertex* tri = new GRVertex[3]{{{-1, 0, -1}, 0, 0, 0}, {{1, 0, -1}, 0, 0, 0}, {{0, 0, 1}, 0, 0, 0}};
    // Filled by hand in place of RayIntersectBeginCache, so no environment is needed. The array is
    // handed to RayIntersectEndCache at the end and the test does not delete it itself.
    GRRayIntersectionCache one;
    one.pVertices = tri;
    one.usCount = 3;
    one.usCapacity = 6144;
    ASSERT_TRUE(GLAPIGraphics::RayIntersect(one, in, out));
    // The triangle lies in the plane y = 0 and the segment passes through x = z = 0. At z = 0 the
    // triangle reaches from x = -0.5 to 0.5, so the hit is well inside it.
    EXPECT_NEAR(out.vPoint.y, 0.0f, 1e-6f);
    // The absolute value accepts a normal pointing to either side of the triangle.
    EXPECT_NEAR(std::fabs(out.vNormal.y), 1.0f, 1e-6f);
    GLAPIGraphics::RayIntersectEndCache(one);
}

}  // namespace
