// The light table on lights of the game object world: the lit flag, the description record in
// its two sizes, and shadow casting switched only on a change.
#include <gtest/gtest.h>

#include "../GameObj/GO3dObjTestWorld.h"
#include "Engine/GameLogic/GLAPILight.h"
#include "Engine/GameObj/GOLight.h"
#include "Engine/Graphics/GRGraphicsMgr.h"
#include "Engine/Graphics/GRShadowsMgr.h"

namespace {

// Builds lights in the test world for the table to reach by handle. The class is initialised on
// every call, before the object is made, so a test can ask for a light without any set-up of its
// own. The cast relies on MakeObj creating a GOLight for the light type.
class APILightTable : public GO3dObjTestWorld {
protected:
    GOLight* MakeLight(uint32_t id) {
        GOLight::StaticInit();
        return static_cast<GOLight*>(MakeObj(kGOType_Light, id));
    }
};

TEST_F(APILightTable, IntensityDecidesTheLitFlag) {
    GOLight* l = MakeLight(0x50);
    struct Case {
        float intensity;
        bool lit;
    };
    // Lit means an intensity above zero. The rows alternate, so the flag has to be cleared as well
    // as set on the same light, and -1 is stored and read back as it is although it leaves the
    // light unlit.
    const Case cases[] = {{1.0f, true}, {0.0f, false}, {0.25f, true}, {-1.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.intensity);
        GLAPILight::IntensitySet(l->GetHandle(), nullptr, c.intensity);
        EXPECT_EQ((l->GetLightFlags() & GOLightBC::kLightFlag_Lit) != 0, c.lit);
        EXPECT_EQ(GLAPILight::IntensityGet(l->GetHandle(), nullptr), c.intensity);
    }
    EXPECT_EQ(GLAPILight::GetCoffee(), 0xC0FFEEu);
    GOGameObj* plain = MakeObj(kGOType_GameObj, 0x51);
    // The handle is valid but names an object of another type: the write has no effect and the
    // read answers 0 instead of 5.
    GLAPILight::IntensitySet(plain->GetHandle(), nullptr, 5.0f);
    EXPECT_EQ(GLAPILight::IntensityGet(plain->GetHandle(), nullptr), 0.0f) << "not a light";
}

TEST_F(APILightTable, DescriptionRecordRangesAndSecondTexture) {
    GOLight* l = MakeLight(0x52);
    // The hierarchy only supplies a handle that resolves to a loaded resource; the checks look at
    // the stored handle and at a pointer that is not null, never at texture content.
    RZHierarchy* res = Hierarchy("LightTex", tools::SampleChain(2));
    ASSERT_NE(res, nullptr);
    const ResourceHandle tex = res->GetHandle();

    LightInfo info;
    info.fRange = 7.0f;  // near = far = 0: only the far range from the range
    info.hTexture2 = tex;
    GLAPILight::LightInfoSet(l->GetHandle(), nullptr, info);
    EXPECT_EQ(l->GetRangeEnd(), 7.0f);
    EXPECT_EQ(l->GetRangeStart(), 0.0f);
    EXPECT_EQ(l->GetTextureBHandle(), tex);
    EXPECT_NE(l->GetTextureB(), nullptr);

    struct Case {
        const char* name;
        uint32_t size;
        float nearR, farR;
        float wantStart, wantEnd;
        ResourceHandle wantHandleB;
    };
    // The rows run on one light and build on each other. Near 2 and far 9 differ, so they are
    // taken as they are. In the second row near and far are both 1, so the end comes from the
    // range, 5, and the start keeps the 2 of the row before.
    const Case cases[] = {
        {"short record keeps the texture, handle -1", 76, 2.0f, 9.0f, 2.0f, 9.0f, 0xFFFFFFFFu},
        {"full record", 80, 1.0f, 1.0f, 2.0f, 5.0f, tex},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LightInfo r;
        // The size tells how much of the record counts. The second texture is the last four bytes
        // of 80, so at 76 it is not read and the stored handle becomes -1, although the field is
        // filled below and the texture already held stays in place.
        r.uiSize = c.size;
        r.fRange = 5.0f;
        r.fNearRange = c.nearR;
        r.fFarRange = c.farR;
        r.hTexture2 = tex;
        GLAPILight::LightInfoSet(l->GetHandle(), nullptr, r);
        EXPECT_EQ(l->GetRangeStart(), c.wantStart);
        EXPECT_EQ(l->GetRangeEnd(), c.wantEnd);
        EXPECT_EQ(l->GetTextureBHandle(), c.wantHandleB);
        EXPECT_NE(l->GetTextureB(), nullptr);
    }
    // Reading back a short record leaves its last field alone.
    LightInfo out;
    out.uiSize = 76;
    // A marker that would be overwritten if the call wrote past the 76 bytes the caller declared.
    out.hTexture2 = 0x12345678u;
    GLAPILight::LightInfoGet(l->GetHandle(), nullptr, out);
    EXPECT_EQ(out.hTexture2, 0x12345678u);
    EXPECT_EQ(out.fRange, 5.0f);
    EXPECT_EQ(out.uiKind, 2u);
    // A foreign tag is refused.
    LightInfo bad;
    bad.uiTag = 0x1234;
    bad.fRange = 99.0f;
    GLAPILight::LightInfoSet(l->GetHandle(), nullptr, bad);
    // The end is still the 5 of the last accepted record, not 99.
    EXPECT_EQ(l->GetRangeEnd(), 5.0f);
    LightInfo none;
    // In a full record a handle of -1 is a real value and releases the second texture, unlike the
    // short record above, which leaves the texture where it was.
    none.uiSize = 80;
    none.hTexture1 = none.hTexture2 = 0xFFFFFFFFu;
    GLAPILight::LightInfoSet(l->GetHandle(), nullptr, none);
    EXPECT_EQ(l->GetTextureB(), nullptr);
}

TEST_F(APILightTable, ShadowCastingChangesOnlyOnAChange) {
    GOLight* l = MakeLight(0x53);
    GR3dObjShadowsMgrImp* shadows = gpGraphicsMgrPtr->GetShadowsMgr();
    ASSERT_NE(shadows, nullptr);
    // Counted against a starting value, so lights already registered in the shadow manager do not
    // matter.
    const uint32_t base = shadows->GetLightCount();
    struct Case {
        bool enabled;
        uint32_t lights;
    };
    // Each state is set twice. The repeat must leave the count alone: a second registration would
    // give base + 2, and a second removal would fall below base.
    const Case cases[] = {{true, base + 1}, {true, base + 1}, {false, base}, {false, base}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.enabled);
        Shadow3dObjCast cast;
        cast.bEnabled = c.enabled;
        cast.fValue = 0.5f;
        GLAPILight::Shadow3dObjCastSet(l->GetHandle(), nullptr, cast);
        EXPECT_EQ(shadows->GetLightCount(), c.lights);
        Shadow3dObjCast back;
        GLAPILight::Shadow3dObjCastGet(l->GetHandle(), nullptr, back);
        EXPECT_EQ(back.bEnabled != 0, c.enabled);
        // The value reads back as 0.5 in the disabled rows too, so switching the shadow off does
        // not lose it.
        EXPECT_EQ(back.fValue, 0.5f);
    }
    ShadowMapCast map;
    map.bCast = 1;
    map.fValue = 3.0f;
    GLAPILight::ShadowMapCastSet(l->GetHandle(), nullptr, map);
    EXPECT_NE(l->GetLightFlags() & 0x200u, 0u);
    ShadowMapCast back;
    GLAPILight::ShadowMapCastGet(l->GetHandle(), nullptr, back);
    EXPECT_EQ(back.fValue, 3.0f);
    LightShadowCast proj;
    proj.bEnabled = 1;
    // The flag word is read at bits 21 to 23. The low three bits of 0xF are all set, so the field
    // reads 7.
    proj.uiBits = 0xF;
    GLAPILight::LightShadowCastSet(l->GetHandle(), nullptr, proj);
    EXPECT_EQ((l->GetLightFlags() >> 21) & 7u, 7u);
    GLAPILight::RenderCamMaskSet(l->GetHandle(), nullptr, 0x5);
    EXPECT_EQ(GLAPILight::RenderCamMaskGet(l->GetHandle(), nullptr), 0x5u);
}

}  // namespace
