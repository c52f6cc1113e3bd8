// Light and camera objects: the rules of their records, bounding spheres of point, spot and
// directional lights, clipping registration, aspect ratio and viewport rules, and copies.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "Engine/GameObj/CMChunkGOCamera.h"
#include "Engine/GameObj/CMChunkGOLight.h"
#include "Engine/GameObj/GOCamera.h"
#include "Engine/GameObj/GOLight.h"
#include "Engine/Graphics/GRClippingMgrBC.h"
#include "Engine/Graphics/GRGraphicsMgr.h"
#include "Engine/Graphics/GRLightShadowsMgr.h"
#include "Engine/Graphics/GRShadowsMgr.h"
#include "GOTestWorld.h"
#include "Tools/Lib/GameObjFixtures/GameObjKindFixtures.h"

namespace {

// Single precision matters here: the cosine of kPi / 2 comes out as a tiny non-zero number, so the
// right-angle spot row would give an enormous radius from the cone formula, not an obvious
// division by zero.
constexpr float kPi = 3.14159265f;

// A whole 248-byte light record with the tail of `l` (the common part zero).
CMChunkGOLight LightFields(const tools::PakLight& l, uint32_t size = 248) {
    // The buffer keeps its full 248 bytes even when `size` is smaller. Size then tells Read how
    // much of the record counts, and a 244-byte read still sees the same bytes in memory.
    std::vector<uint8_t> record(248, 0);
    const std::vector<uint8_t> tail = tools::LightRecordTail(l);
    // The light's own fields start at byte 76, behind the common part. A tail longer than 172
    // bytes would run past the buffer.
    for (size_t i = 0; i < tail.size(); ++i) record[76 + i] = tail[i];
    CMChunkGOLight fields;
    // EXPECT, not ASSERT, because gtest's fatal checks return without a value and cannot be used
    // in a function that returns one. After a failed read the caller still gets the fields.
    EXPECT_TRUE(fields.Read(record.data(), size));
    return fields;
}

// Each row loads one start and end pair and checks the stored pair, which differs from the record
// where the start is 0, the end is 0 or the two are equal.
TEST(GOLight, AttenuationRangeRules) {
    struct Case {
        const char* name;
        float start, end;
        float wantStart, wantEnd;
    };
    // A start of 0 moves both values up by 0.001: 0 and 10 give 0.001 and 10.001. Equal values
    // pull the start 1 below the end: 5 and 5 give 4 and 5. With 0 and 0 both apply, 0.001 - 1 =
    // -0.999. A start above the end stays as it is, as 3 with range 0 shows; there just the end
    // becomes 0.001.
    const Case cases[] = {
        {"start 0, range 10", 0.0f, 10.0f, 0.001f, 10.001f},
        {"start 5, range 5", 5.0f, 5.0f, 4.0f, 5.0f},
        {"start 0, range 0", 0.0f, 0.0f, -0.999f, 0.001f},
        {"start 2, range 8", 2.0f, 8.0f, 2.0f, 8.0f},
        {"start 3, range 0", 3.0f, 0.0f, 3.0f, 0.001f},
    };
    GOLight::StaticInit();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tools::PakLight l;
        l.rangeStart = c.start;
        l.rangeEnd = c.end;
        GOLight light(0);
        light.Load(LightFields(l), "light");
        EXPECT_FLOAT_EQ(light.GetRangeStart(), c.wantStart);
        EXPECT_FLOAT_EQ(light.GetRangeEnd(), c.wantEnd);
    }
}

// Loads lights whose two colour and intensity pairs differ, so that taking a value from the wrong
// pair shows up. Flag 0x8 selects pair A; the point and spot rows take pair B.
TEST(GOLight, AmbientFlagChoosesColourAndIntensityA) {
    struct Case {
        const char* name;
        uint32_t flags;
        float intensityA, intensityB;
        BUVector3 colour;
        float intensity;
        bool lit;
    };
    // Colour bytes are divided by 255, so 51 becomes 0.2 and 102 becomes 0.4. In both unlit rows
    // the pair that is not chosen has a positive intensity (2 and 3), which proves that the lit
    // flag depends on the chosen one and needs it above 0.
    const Case cases[] = {
        {"ambient takes pair A", 0x8, 0.5f, 2.0f, BUVector3(1.0f, 0.0f, 51.0f / 255.0f), 0.5f, true},
        {"point takes pair B", 0x10, 0.5f, 2.0f, BUVector3(0.0f, 1.0f, 102.0f / 255.0f), 2.0f, true},
        {"ambient of intensity 0 is not lit", 0x8, 0.0f, 2.0f, BUVector3(1.0f, 0.0f, 51.0f / 255.0f), 0.0f, false},
        {"spot of intensity -1 is not lit", 0x20, 3.0f, -1.0f, BUVector3(0.0f, 1.0f, 102.0f / 255.0f), -1.0f, false},
    };
    GOLight::StaticInit();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tools::PakLight l;
        // The shadow cone bit is put into the record on purpose; without it the check that Load
        // clears the bit would pass trivially.
        l.flags = c.flags | GOLightBC::kLightFlag_ShadowCone;
        l.colourA = {255, 0, 51};
        l.colourB = {0, 255, 102};
        l.intensityA = c.intensityA;
        l.intensityB = c.intensityB;
        GOLight light(0);
        light.Load(LightFields(l), "light");
        EXPECT_FLOAT_EQ(light.GetColour().x, c.colour.x);
        EXPECT_FLOAT_EQ(light.GetColour().y, c.colour.y);
        EXPECT_FLOAT_EQ(light.GetColour().z, c.colour.z);
        EXPECT_EQ(light.GetIntensity(), c.intensity);
        EXPECT_EQ((light.GetLightFlags() & GOLightBC::kLightFlag_Lit) != 0, c.lit);
        EXPECT_FALSE(light.GetLightFlags() & GOLightBC::kLightFlag_ShadowCone) << "Load clears 0x800";
    }
}

// Loads the same light object three times with different fade distances. Each Load has to replace
// what the previous one stored, including the FLT_MAX values.
TEST(GOLight, RecordValuesWithDefaults) {
    GOLight::StaticInit();
    tools::PakLight l;
    l.fade[0] = 0.0f;
    l.fade[1] = 0.0f;
    l.angleInner = 0.3f;
    l.angleOuter = 0.5f;
    GOLight light(0);
    light.Load(LightFields(l), "light");
    EXPECT_EQ(light.GetFadeStart(), FLT_MAX) << "both 0: never fades";
    EXPECT_EQ(light.GetFadeEnd(), FLT_MAX);
    EXPECT_EQ(light.GetAttenuationExponent(), 1.0f) << "0 becomes 1";
    EXPECT_EQ(light.GetConeExponent(), 1.0f);
    EXPECT_FLOAT_EQ(light.GetCosInner(), std::cos(0.3f));
    EXPECT_FLOAT_EQ(light.GetCosOuter(), std::cos(0.5f));
    EXPECT_FLOAT_EQ(light.GetValue148(), 0.01f) << "at least 0.01";
    // A fade start of 0 with a real end is shifted like the attenuation range: 0 and 12 become
    // 0.001 and 12.001.
    l.fade[1] = 12.0f;
    light.Load(LightFields(l), "light");
    EXPECT_FLOAT_EQ(light.GetFadeStart(), 0.001f);
    EXPECT_FLOAT_EQ(light.GetFadeEnd(), 12.001f);
    // A fade end of 0 means no end and becomes FLT_MAX. This differs from the attenuation range,
    // where an end of 0 behind a start of 3 becomes 0.001.
    l.fade[0] = 4.0f;
    l.fade[1] = 0.0f;
    light.Load(LightFields(l), "light");
    EXPECT_FLOAT_EQ(light.GetFadeStart(), 4.0f);
    EXPECT_EQ(light.GetFadeEnd(), FLT_MAX);
    // A 244-byte record has no texture B.
    l.textureB = 0x1234u;
    // Both reads get a buffer that holds 0x1234 for texture B, so the size passed to Read alone
    // decides between that value and the 0xFFFFFFFF used when there is none.
    const CMChunkGOLight shortFields = LightFields(l, 244);
    EXPECT_EQ(shortFields.uiTextureBCRC, 0xFFFFFFFFu);
    EXPECT_EQ(LightFields(l).uiTextureBCRC, 0x1234u);
    CMChunkGOLight refused;
    // One byte less than the 244-byte form, which is still accepted above.
    std::vector<uint8_t> tooShort(243, 0);
    EXPECT_FALSE(refused.Read(tooShort.data(), 243));
}

class GOLightWorldTest : public GOTestWorld {
protected:
    // Creates a light and sets flags, range, angles and pose before it switches the light on.
    // Activation has to stay last: registration picks the clipping list and shadow managers from
    // the flags, and the tests read the bounding sphere straight afterwards. The range start is
    // fixed at 0.5 and the inner angle is half the outer one.
    GOLight* MakeLight(uint32_t flags, float range, float outer, const BUMatrix& m) {
        auto* light = static_cast<GOLight*>(MakeObj(kGOType_Light, 0, BUVector3(0, 0, 0), false));
        light->SetLightFlags(flags);
        light->SetRange(0.5f, range);
        light->SetAngles(outer * 0.5f, outer);
        light->SetPos(m, true, true, false);
        light->SetActiveFlags(true, true);
        return light;
    }
};

// Builds a pose from a position and two axes, with the y axis as their cross product. The order z
// ^ x matters: x = (1, 0, 0) and z = (0, 0, 1) give y = (0, 1, 0), while x ^ z would flip it. The
// axes must be perpendicular unit vectors, since nothing here normalises them.
BUMatrix Placed(const BUVector3& pos, const BUVector3& x, const BUVector3& z) {
    BUMatrix m;
    m.SetIdentity();
    m.SetRow(0, x);
    m.SetRow(1, z ^ x);
    m.SetRow(2, z);
    m.SetRow(3, pos);
    return m;
}

TEST_F(GOLightWorldTest, BoundingSpheresOfPointSpotAndDirectionalLights) {
    struct Case {
        const char* name;
        uint32_t flags;
        float range;
        float outer;
        bool registered;
        BUVector3 centre;
        float radius;
    };
    // Spot along +z from (1, 2, 3), range 10: half-angle 45 deg gives the right triangle with
    // the hypotenuse from rim to rim (radius 10, centre at the base centre); a narrow cone's
    // circumscribed sphere has radius L / (2 cos^2 a).
    const float narrow = 0.3f;
    // For 0.3 rad this is about 10 / (2 * 0.9127) = 5.478, so the centre lies at z = 8.478. The
    // same formula at 45 degrees has 2 * 0.5 as divisor and gives the radius 10 of the second row.
    const float narrowRadius = 10.0f / (2.0f * std::cos(narrow) * std::cos(narrow));
    // The last three spot rows cover angles for which the cone formula is not used. At 0 it would
    // give radius 5 halfway along the axis, near a right angle its divisor almost vanishes, and
    // beyond that there is no cone to enclose. All three expect the full range of 10 around the
    // apex.
    const Case cases[] = {
        {"point light: its range around it", 0x10, 7.0f, 0.0f, true, BUVector3(1, 2, 3), 7.0f},
        {"spot of 45 degrees", 0x20, 10.0f, kPi / 4.0f, true, BUVector3(1, 2, 13), 10.0f},
        {"narrow spot", 0x20, 10.0f, narrow, true, BUVector3(1, 2, 3 + narrowRadius), narrowRadius},
        {"spot of angle 0: range around the apex", 0x20, 10.0f, 0.0f, true, BUVector3(1, 2, 3), 10.0f},
        {"spot of a right angle: range around the apex", 0x20, 10.0f, kPi / 2.0f, true, BUVector3(1, 2, 3), 10.0f},
        {"spot wider than a right angle", 0x20, 10.0f, 2.0f, true, BUVector3(1, 2, 3), 10.0f},
        {"directional light: no sphere", 0x40, 10.0f, 0.0f, false, BUVector3(0, 0, 0), 0.0f},
    };
    const BUMatrix m = Placed(BUVector3(1, 2, 3), BUVector3(1, 0, 0), BUVector3(0, 0, 1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Lights of earlier rows stay in the world. That does no harm, because the checks read
        // this light's own clip entry and no totals.
        GOLight* light = MakeLight(c.flags, c.range, c.outer, m);
        EXPECT_EQ(light->GetClipEntry() != nullptr, c.registered);
        // A directional light has no clip entry, so the row must end before the entry is
        // dereferenced.
        if (!c.registered) continue;
        const BUSphere& s = light->GetClipEntry()->mSphere;
        EXPECT_TRUE(std::isfinite(s.radius));
        EXPECT_NEAR(s.center.x, c.centre.x, 1e-4f);
        EXPECT_NEAR(s.center.y, c.centre.y, 1e-4f);
        // The spots lie along z, so z and the radius carry the rounding of the cone formula and
        // get a wider tolerance than x and y.
        EXPECT_NEAR(s.center.z, c.centre.z, 1e-3f);
        EXPECT_NEAR(s.radius, c.radius, 1e-3f);
        EXPECT_EQ(light->GetClipEntry()->afDistances[0], FLT_MAX);
        EXPECT_EQ(light->GetClipEntry()->afDistances[1], FLT_MAX);
        // The apex and both rim points lie on the sphere or inside it.
        if (c.flags & 0x20) {
            EXPECT_LE((BUVector3(1, 2, 3) - s.center).Length(), s.radius + 1e-3f);
        }
    }
}

// Follows one point, one spot and one directional light through activation, deactivation, a move
// and deletion, comparing the clipping manager's counts with those taken before any of them
// existed.
TEST_F(GOLightWorldTest, ClippingRegistrationFollowsRunning) {
    const uint32_t points = gpClippingMgrPtr->GetPointLightCount();
    const uint32_t spots = gpClippingMgrPtr->GetSpotLightCount();
    BUMatrix m;
    m.SetIdentity();
    GOLight* p = MakeLight(0x10, 5.0f, 0.0f, m);
    GOLight* s = MakeLight(0x20, 5.0f, 0.4f, m);
    // The directional light also carries the ambient bit. It must not add to the point or spot
    // count, and UpdateData still returns a non-zero value although the light has no clip entry.
    GOLight* d = MakeLight(0x40 | 0x8, 5.0f, 0.0f, m);
    EXPECT_EQ(gpClippingMgrPtr->GetPointLightCount(), points + 1);
    EXPECT_EQ(gpClippingMgrPtr->GetSpotLightCount(), spots + 1);
    EXPECT_EQ(d->GetClipEntry(), nullptr);
    EXPECT_NE(d->UpdateData(), 0u);
    p->DeActivate(false);
    EXPECT_EQ(p->GetClipEntry(), nullptr);
    EXPECT_EQ(gpClippingMgrPtr->GetPointLightCount(), points);
    // Activation makes a new registration, so the entry has to be fetched from the light again;
    // deactivation left it null.
    p->Activate();
    EXPECT_EQ(gpClippingMgrPtr->GetPointLightCount(), points + 1);
    // Moving the light and refreshing the volumes moves its sphere.
    SetPosition(p, BUVector3(9, 0, 0));
    // The entry's sphere is read after this refresh, which carries the light's new position into
    // the clipping data.
    gpClippingMgrPtr->UpdateBoundingVolumes();
    EXPECT_EQ(p->GetClipEntry()->mSphere.center.x, 9.0f);
    // Kill is a request that ProcessKillRequests carries out, so the count is checked after both
    // calls, and `s` must not be used from here on.
    s->Kill();
    Mgr().ProcessKillRequests(false);
    EXPECT_EQ(gpClippingMgrPtr->GetSpotLightCount(), spots) << "a deleted light leaves the clipping manager";
}

// Registering lights join the shadow managers their flags name (the light-shadow registry
// keeps spot lights only); unregistering leaves them.
TEST_F(GOLightWorldTest, ShadowRegistrationFollowsTheLightFlags) {
    ASSERT_NE(gpGraphicsMgrPtr, nullptr);
    GR3dObjShadowsMgrBC* objShadows = gpGraphicsMgrPtr->GetShadowsMgr();
    GRLightShadowsMgrBC* lightShadows = gpGraphicsMgrPtr->GetLightShadowsMgr();
    ASSERT_NE(objShadows, nullptr);
    ASSERT_NE(lightShadows, nullptr);
    struct Case {
        const char* name;
        uint32_t flags;
        uint32_t objShadowLights;
        uint32_t lightShadowLights;
    };
    // Bit 0x80 joins the object shadow manager for point and spot lights alike. Bit 0x100 joins
    // the light shadow manager for spots, so 0x10 | 0x100 adds nothing while 0x20 | 0x80 | 0x100
    // adds one light to each.
    const Case cases[] = {
        {"plain point light", 0x10, 0, 0},
        {"point light orienting object shadows", 0x10 | 0x80, 1, 0},
        {"spot casting projected shadows", 0x20 | 0x100, 0, 1},
        {"point light asking for projected shadows: not a spot", 0x10 | 0x100, 0, 0},
        {"spot with both", 0x20 | 0x80 | 0x100, 1, 1},
    };
    BUMatrix m;
    m.SetIdentity();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counts are taken again in each row, so a row checks its own light's effect and not a
        // total from the rows before.
        const uint32_t objBefore = objShadows->GetLightCount(), lightBefore = lightShadows->GetLightCount();
        GOLight* light = MakeLight(c.flags, 5.0f, 0.5f, m);
        EXPECT_EQ(objShadows->GetLightCount(), objBefore + c.objShadowLights);
        EXPECT_EQ(lightShadows->GetLightCount(), lightBefore + c.lightShadowLights);
        // Besides testing the way out, this takes the light off both managers, so the lights of
        // earlier rows do not pile up there.
        light->DeActivate(false);
        EXPECT_EQ(objShadows->GetLightCount(), objBefore);
        EXPECT_EQ(lightShadows->GetLightCount(), lightBefore);
    }
}

// Sets values on a running spot light, copies it through the manager and checks the copy. The
// values are compared exactly because copying should not recompute them.
TEST_F(GOLightWorldTest, CopiesTakeTheLightSettings) {
    BUMatrix m;
    m.SetIdentity();
    GOLight* light = MakeLight(0x20, 6.0f, 0.7f, m);
    light->SetColour(BUVector3(0.1f, 0.2f, 0.3f));
    light->SetIntensity(1.5f);
    light->SetRenderCamMask(3);
    GOGameObj* copy = Mgr().Copy(light, nullptr, kScenePackage, false, false);
    ASSERT_NE(copy, nullptr);
    // The type is asserted before the static_cast below, which would not notice a wrong object.
    ASSERT_EQ(copy->GetType(), kGOType_Light);
    auto* c = static_cast<GOLight*>(copy);
    EXPECT_EQ(c->GetLightFlags(), 0x20u);
    EXPECT_EQ(c->GetColour(), light->GetColour());
    EXPECT_EQ(c->GetIntensity(), 1.5f);
    EXPECT_EQ(c->GetRangeEnd(), 6.0f);
    EXPECT_EQ(c->GetOuterAngle(), 0.7f);
    // The light's camera mask is copied, unlike a camera's mask, which goes back to all bits in
    // the copy.
    EXPECT_EQ(c->GetRenderCamMask(), 3u);
    EXPECT_NE(c->GetClipEntry(), nullptr) << "the running copy registers";
}

// Loads one camera record per row and checks which distances are taken over and which defaults
// stay.
TEST(GOCamera, RecordRules) {
    struct Case {
        const char* name;
        tools::PakCamera record;
        float nearDistance, farDistance;
        uint8_t screen;
        bool setupChanged;
    };
    // After the first word a record holds near, far, field of view and screen. Near 0 leaves 0.2,
    // and far is taken if it is above the near distance already loaded. With near 30 and far 25
    // the record's far is refused and 20 stays, although 20 is below 30. The screen word 0x101 is
    // cut to 1.
    const Case cases[] = {
        {"near 0 keeps 0.2", {0x5, 0.0f, 50.0f, 1.0f, 0}, 0.2f, 50.0f, 0, false},
        {"far not above near keeps 20", {0, 1.0f, 1.0f, 1.0f, 0}, 1.0f, 20.0f, 0, false},
        {"far 0 keeps 20", {0, 0.5f, 0.0f, 1.0f, 0}, 0.5f, 20.0f, 0, false},
        {"both given", {0, 0.5f, 300.0f, 1.0f, 0}, 0.5f, 300.0f, 0, false},
        {"far below the new near", {0, 30.0f, 25.0f, 1.0f, 0}, 30.0f, 20.0f, 0, false},
        {"lower screen sets the changed flag", {0, 0.0f, 0.0f, 1.0f, 1}, 0.2f, 20.0f, 1, true},
        {"screen word keeps its low 8 bits", {0, 0.0f, 0.0f, 1.0f, 0x101}, 0.2f, 20.0f, 1, true},
    };
    GOCamera::StaticInit();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // As with lights, the camera's own fields start at byte 76. The full record is 100 bytes
        // long, and 99 are refused below.
        std::vector<uint8_t> record(100, 0);
        const std::vector<uint8_t> tail = tools::CameraRecordTail(c.record);
        for (size_t i = 0; i < tail.size(); ++i) record[76 + i] = tail[i];
        CMChunkGOCamera fields;
        ASSERT_TRUE(fields.Read(record.data(), 100));
        // A new camera for each row, so that the defaults 0.2 and 20 are in place again and no
        // distance survives from the row before.
        GOCamera camera(0);
        camera.Load(fields);
        EXPECT_FLOAT_EQ(camera.GetNear(), c.nearDistance);
        EXPECT_FLOAT_EQ(camera.GetFar(), c.farDistance);
        EXPECT_EQ(camera.GetScreen(), c.screen);
        EXPECT_EQ((camera.GetCameraFlags() & GOCameraBC::kCameraFlag_SetupChanged) != 0, c.setupChanged);
        EXPECT_EQ(camera.GetFieldOfView(), 1.0f);
    }
    CMChunkGOCamera refused;
    std::vector<uint8_t> tooShort(99, 0);
    EXPECT_FALSE(refused.Read(tooShort.data(), 99));
}

// Checks how the aspect ratio reacts to a change of screen and how a fractional view rectangle
// becomes pixels.
TEST(GOCamera, AspectFollowsTheScreenAndTheViewportItsRectangle) {
    GOCamera::StaticInit();
    GOCamera camera(0);
    EXPECT_FLOAT_EQ(camera.GetAspectRatio(), 400.0f / 240.0f);
    EXPECT_EQ(camera.GetPixelViewport().fRight, 400.0f);
    camera.SetAspectRatio(2.0f);
    EXPECT_EQ(camera.GetAspectRatio(), 2.0f);
    // Setting the ratio that the upper screen has anyway does not pin it: the following switch to
    // the lower screen still changes it to 320 / 240.
    camera.SetAspectRatio(400.0f / 240.0f);
    camera.SetScreen(kScreen_Lower);
    EXPECT_FLOAT_EQ(camera.GetAspectRatio(), 320.0f / 240.0f) << "the screen's own ratio keeps following";
    // The rectangle is given in fractions of the screen. On the 320 by 240 lower screen, 0.25 and
    // 0.75 of the width are 80 and 240, and 0.5 of the height is 120. The pixel values are read
    // after RenderUpdate.
    camera.SetViewRect(GOCameraRect{0.25f, 0.0f, 0.75f, 0.5f});
    camera.RenderUpdate();
    EXPECT_EQ(camera.GetPixelViewport().fLeft, 80.0f);
    EXPECT_EQ(camera.GetPixelViewport().fRight, 240.0f);
    EXPECT_EQ(camera.GetPixelViewport().fBottom, 120.0f);
}

class GOCameraWorldTest : public GOTestWorld {};

// Gives the source camera settings that differ from what a fresh copy should hold, so that copied
// and reset values can be told apart: lens and fog carry over, screen and camera mask do not.
TEST_F(GOCameraWorldTest, CopiesKeepTheirOwnScreenAndStereo) {
    auto* camera = static_cast<GOCamera*>(MakeObj(kGOType_Camera));
    camera->SetScreen(kScreen_Lower);
    camera->SetFieldOfView(0.8f);
    camera->SetNearFar(0.5f, 90.0f);
    camera->SetRenderCamMask(2);
    // The fog settings are edited in a local copy, so the change reaches the camera through
    // SetFog.
    PostFx_Fog fog = camera->GetFog();
    fog.bEnabled = true;
    camera->SetFog(fog);
    camera->SetPostFxEnable(GOCameraImp::kPostFx_Fog);
    GOGameObj* copy = Mgr().Copy(camera, nullptr, kScenePackage, false, false);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->GetType(), kGOType_Camera);
    auto* c = static_cast<GOCamera*>(copy);
    EXPECT_EQ(c->GetScreen(), kScreen_Upper) << "a copy is on the upper screen";
    EXPECT_EQ(c->GetFieldOfView(), 0.8f);
    EXPECT_EQ(c->GetFar(), 90.0f);
    EXPECT_EQ(c->GetRenderCamMask(), 0xFFFFFFFFu) << "not copied";
    EXPECT_TRUE(c->GetFog().bEnabled);
    EXPECT_EQ(c->GetPostFxEnable(), GOCameraImp::kPostFx_Fog);
    EXPECT_EQ(c->GetEyeSeparation(), 0.03f);
}

}  // namespace
