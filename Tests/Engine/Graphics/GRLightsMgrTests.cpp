// Light selection against a brute-force top eight, the scale code, the ambient sum and the
// intensity functions at their boundaries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "BaseUtils/Math/BUSphere.h"
#include "Engine/GameObj/GOLight.h"
#include "Engine/Graphics/GRLightsMgr.h"

namespace {

// The value a test gives a point or spot record: kept in its fade.
float FadeValue(const void*, GRLight& l) { return l.fFade; }

// Owns the lights that MakeLight creates. A GRLight record holds just a raw pointer to its light,
// so the lights have to outlive the lists and selections built from them; gtest makes a new
// fixture for each test, which drops them all together at its end.
class GRLightsMgrTest : public ::testing::Test {
protected:
    // Runs before any light is constructed. The plain TESTs further down that create lights have
    // no fixture, so they make the same call themselves first.
    void SetUp() override { GOLight::StaticInit(); }

    // The returned pointer is borrowed from mLights. It stays valid when the vector grows, since
    // growth moves the unique_ptr and not the light it points to.
    GOLight* MakeLight(float intensity, BUVector3 colour = BUVector3(1.0f, 1.0f, 1.0f)) {
        mLights.push_back(std::make_unique<GOLight>(0));
        GOLight* l = mLights.back().get();
        l->SetIntensity(intensity);
        l->SetColour(colour);
        l->SetRange(0.0f, 10.0f);
        return l;
    }
    // Builds a record by hand, without going through UpdateCamera. The range end is stored in the
    // record as well as in the light, so a test that gives its light another range end has to pass
    // the same number here.
    GRLight Record(GOLight* l, float fade, uint32_t mask = 1, BUVector3 pos = BUVector3(0, 0, 0), float range = 10.0f) {
        GRLight r;
        r.pLight = l;
        r.uiGroupMask = mask;
        r.vPosition = pos;
        r.fRange = range;
        r.fFade = fade;
        return r;
    }

    std::vector<std::unique_ptr<GOLight>> mLights;
};

// Each round fills the three lists with random values and keeps in `all` the ones that may be
// selected. The eight largest of these, or fewer if there are not eight, must be exactly the
// values SelectLights reports.
TEST_F(GRLightsMgrTest, SelectionMatchesBruteForceTopEight) {
    // The fixed seed repeats the same rounds on every run of a build, so the round number in a
    // failure message is enough to reproduce it.
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> value(0.0f, 100.0f);
    std::uniform_int_distribution<int> count(0, 40);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        GRCameraLights lists;
        std::vector<float> all;
        // Gives 0 to 3 directional, 0 to 40 point and 0 to 9 spot lights, so the rounds can cover
        // both a partly filled selection and one where most candidates have to be dropped.
        const int dirs = count(rng) % 4, points = count(rng), spots = count(rng) % 10;
        lists.directional.reserve(dirs);
        for (int i = 0; i < dirs; ++i) {
            const float v = value(rng);
            // A directional light is ranked by its own intensity, so the random value goes there
            // and the fade stays 1. For point and spot records the value goes into the fade, where
            // FadeValue reads it.
            lists.directional.push_back(Record(MakeLight(v), 1.0f));
            all.push_back(v);
        }
        // Shared by the point and spot records. With the same intensity of 0.5 behind all of them,
        // a selection that ranked by the light instead of by the callback would not match the
        // random values.
        GOLight* dim = MakeLight(0.5f);
        for (int i = 0; i < points; ++i) {
            const float v = value(rng);
            // Every fifth record has group mask 2, which shares no bit with the mask 1 given to
            // SelectLights, and so is not added to `all`. With 10 points, i = 4 and i = 9 are left
            // out and 8 can be chosen.
            lists.point.push_back(Record(dim, v, (i % 5 == 4) ? 2 : 1));
            if (i % 5 != 4) all.push_back(v);
        }
        for (int i = 0; i < spots; ++i) {
            const float v = value(rng);
            lists.spot.push_back(Record(dim, v));
            all.push_back(v);
        }
        GRLightSelection s;
        GRLightsMgrImp::SelectLights(lists, 1, FadeValue, FadeValue, nullptr, &s);
        const size_t k = std::min<size_t>(8, all.size());
        std::partial_sort(all.begin(), all.begin() + k, all.end(), std::greater<float>());
        ASSERT_EQ(s.uiCount, k);
        std::vector<float> got(s.afIntensities, s.afIntensities + s.uiCount);
        // Slots are not ordered by strength, because a stronger light takes over the slot of the
        // weakest one. Sorting makes this a comparison of values alone; slot positions are checked
        // in the next test.
        std::sort(got.begin(), got.end(), std::greater<float>());
        for (size_t i = 0; i < k; ++i) EXPECT_EQ(got[i], all[i]);
        // An unused slot holds a null light and -FLT_MAX, not 0, because 0 is a legal value: a
        // light of intensity 0 still takes a free slot.
        for (uint32_t i = s.uiCount; i < 8; ++i) {
            EXPECT_EQ(s.apLights[i], nullptr);
            EXPECT_EQ(s.afIntensities[i], -FLT_MAX);
        }
    }
}

// Eight lights fill the slots in the order directional, then point. Two of them have the value 0,
// in slots 0 and 4, which sets up the tie that the ninth light resolves.
TEST_F(GRLightsMgrTest, FewLightsFillSlotsInListOrderAndTheWeakestFirstSlotIsReplaced) {
    GRCameraLights lists;
    GOLight* d = MakeLight(0.0f);
    GOLight* p = MakeLight(0.5f);
    lists.directional.push_back(Record(d, 1.0f));
    // Point 3 gets the value 0 and lands in slot 4, since the directional light takes slot 0 and
    // point i takes slot 1 + i.
    for (int i = 0; i < 7; ++i) lists.point.push_back(Record(p, i == 3 ? 0.0f : 1.0f));
    GRLightSelection s;
    GRLightsMgrImp::SelectLights(lists, 1, FadeValue, FadeValue, nullptr, &s);
    ASSERT_EQ(s.uiCount, 8u);
    // A selection points at the records inside the lists and not at copies, so a vector must not
    // be reallocated while a selection made from it is in use.
    EXPECT_EQ(s.apLights[0], &lists.directional[0]);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(s.apLights[1 + i], &lists.point[i]);
    // A ninth, stronger light replaces the first of the equal weakest (slot 0, value 0).
    lists.spot.push_back(Record(p, 0.25f));
    // The same struct is passed again without being reset, so the call has to start from empty
    // slots itself. The spot's 0.25 beats both zeros but replaces just slot 0; slot 4 keeps its 0.
    GRLightsMgrImp::SelectLights(lists, 1, FadeValue, FadeValue, nullptr, &s);
    EXPECT_EQ(s.apLights[0], &lists.spot[0]);
    EXPECT_EQ(s.apLights[4], &lists.point[3]);
    EXPECT_EQ(s.afIntensities[0], 0.25f);
}

// The scale code follows the strongest selected intensity and fLightScale is 1, 0.5 or 0.25 for
// the codes 0, 1 and 2. The second half checks how ambient lights are summed and packed into one
// colour.
TEST_F(GRLightsMgrTest, ScaleCodeAndAmbient) {
    struct Case {
        const char* name;
        std::vector<float> intensities;
        uint32_t code;
        float scale;
    };
    // The limits 1 and 2 belong to the lower code: 2.0 still gives code 1, and 2.0 * 0.5 = 1. The
    // row with 2.5 has a weaker light before and after it, so taking the first or last intensity
    // would give the wrong code; 2.5 * 0.25 = 0.625.
    const Case cases[] = {
        {"none", {}, 0, 1.0f},
        {"all at most 1", {1.0f, 0.2f}, 0, 1.0f},
        {"1.5 and 0.5", {1.5f, 0.5f}, 1, 0.5f},
        {"2.5 wins over later", {0.5f, 2.5f, 1.5f}, 2, 0.25f},
        {"exactly 2", {2.0f}, 1, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GRCameraLights lists;
        for (float i : c.intensities) lists.directional.push_back(Record(MakeLight(i), 1.0f));
        GRLightSelection s;
        GRLightsMgrImp::SelectLights(lists, 1, FadeValue, FadeValue, nullptr, &s);
        EXPECT_EQ(s.uiScaleCode, c.code);
        EXPECT_EQ(s.fLightScale, c.scale);
    }
    GRCameraLights lists;
    // Red adds up to 0.8 + 0.5 = 1.3, which would be 331 as a byte value, so it has to be clamped
    // to 255 before packing or it would spill out of its eight bits. Red sits in bits 16 to 23,
    // green in 8 to 15 and blue in 0 to 7.
    lists.ambient.push_back(Record(MakeLight(0.8f, BUVector3(1.0f, 0.5f, 0.0f)), 1.0f));
    lists.ambient.push_back(Record(MakeLight(0.5f, BUVector3(1.0f, 0.2f, 0.1f)), 1.0f));
    lists.ambient.push_back(Record(MakeLight(9.0f, BUVector3(1.0f, 1.0f, 1.0f)), 1.0f, 2));  // other group
    GRLightSelection s;
    GRLightsMgrImp::SelectLights(lists, 1, FadeValue, FadeValue, nullptr, &s);
    // R saturates; G = (0.4 + 0.1) * 255 = 127.5 -> 127; B = 0.05 * 255 = 12.75 -> 12.
    EXPECT_EQ(s.uiAmbient, 0xFF7F0Cu);
}

// Checks the sphere and box functions at the ends of the range and of the cone, where a comparison
// with the wrong strictness or a division by a zero length would show.
TEST_F(GRLightsMgrTest, IntensityFunctionsAtTheirBoundaries) {
    GOLight* l = MakeLight(2.0f);
    l->SetRange(2.0f, 10.0f);
    // Row 2 of the frame matrix is the direction a spot shines in. All three elements are written
    // so that the axis is exactly +X.
    l->GetFrame().mMatrix.m[2][0] = 1.0f;  // axis +X
    l->GetFrame().mMatrix.m[2][1] = 0.0f;
    l->GetFrame().mMatrix.m[2][2] = 0.0f;
    const float cosInner = std::cos(0.2f), cosOuter = std::cos(0.4f);
    l->SetAngles(0.2f, 0.4f);
    // Intensity 2 times fade 0.5 is 1, so the expected numbers below are simply the attenuation,
    // times the cone term for a spot.
    GRLight r = Record(l, 0.5f);
    struct Case {
        const char* name;
        BUSphere sphere;
        float point, spot;
    };
    // Attenuation is (10 - d) / (10 - 2), held between 0 and 1. The range test uses the centre, so
    // a sphere at 10 gives 0 although its surface reaches in to 5. The attenuation uses the
    // nearest surface: 6 - 4.5 = 1.5 lies within the start of 2 and gives 1. At d = 6 the result
    // is 4 / 8 = 0.5.
    const Case cases[] = {
        {"centre at the range end", BUSphere(BUVector3(10, 0, 0), 5.0f), 0.0f, 0.0f},
        {"surface within range start", BUSphere(BUVector3(6, 0, 0), 4.5f), 1.0f, 1.0f},
        {"halfway", BUSphere(BUVector3(6, 0, 0), 0.0f), 0.5f, 0.5f},
        {"behind the spot", BUSphere(BUVector3(-6, 0, 0), 0.0f), 0.5f, 0.0f},
        {"centre on the light", BUSphere(BUVector3(0, 0, 0), 0.0f), 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(GRLightsMgrImp::PointLightIntensitySphere(&c.sphere, r), c.point);
        EXPECT_FLOAT_EQ(GRLightsMgrImp::SpotLightIntensitySphere(&c.sphere, r), c.spot);
    }
    // Cone edge: halfway between the cosines.
    const float mid = std::acos(0.5f * (cosInner + cosOuter));
    // The cone term is linear in the cosine and not in the angle: the angle here is about 0.316,
    // while the middle angle 0.3 would give about 0.58 instead of 0.5. The distance 4 gives the
    // other factor, (10 - 4) / 8 = 0.75.
    BUSphere edge(BUVector3(4 * std::cos(mid), 4 * std::sin(mid), 0), 0.0f);
    EXPECT_NEAR(GRLightsMgrImp::SpotLightIntensitySphere(&edge, r), 0.5f * 0.75f, 1e-4f);
    // Box containing the light: distance 0, cosine 1, full cone.
    GRLightBox box{BUVector3(1, 1, 1), BUVector3(2, 2, 2)};
    // Both start at -1, a value neither check below accepts, so they pass only if IsBoxInRange
    // writes them. The box is a centre with half sizes: 1 - 2 = -1 to 1 + 2 = 3 on each axis,
    // which contains the light at the origin.
    float d = -1.0f, cosA = -1.0f;
    EXPECT_TRUE(GRLightsMgrImp::IsBoxInRange(&box, r, &d, &cosA));
    EXPECT_EQ(d, 0.0f);
    EXPECT_EQ(cosA, 1.0f);
    EXPECT_FLOAT_EQ(GRLightsMgrImp::SpotLightIntensityBox(&box, r), 1.0f);
    GRLightBox far{BUVector3(13, 0, 0), BUVector3(3, 1, 1)};  // nearest point at the range end
    // The range end is exclusive: the nearest point is at 13 - 3 = 10, exactly the range, and
    // counts as outside.
    EXPECT_FALSE(GRLightsMgrImp::IsBoxInRange(&far, r, &d, &cosA));
    EXPECT_EQ(GRLightsMgrImp::PointLightIntensityBox(&far, r), 0.0f);
    GRLightBox side{BUVector3(8, 0, 0), BUVector3(2, 1, 1)};  // nearest point at 6
    EXPECT_FLOAT_EQ(GRLightsMgrImp::PointLightIntensityBox(&side, r), 0.5f);
}

// With equal range start and end, and equal inner and outer angles, both falloffs divide by zero
// unless they are handled as hard steps. The results must then be 1 inside and 0 outside.
TEST_F(GRLightsMgrTest, HardEdgesGiveNoNaN) {
    GOLight* l = MakeLight(1.0f);
    l->SetRange(5.0f, 5.0f);
    l->GetFrame().mMatrix.m[2][0] = 1.0f;
    l->SetAngles(0.3f, 0.3f);
    GRLight r = Record(l, 1.0f, 1, BUVector3(0, 0, 0), 5.0f);
    struct Case {
        const char* name;
        BUSphere sphere;
        float point, spot;
    };
    // The cone edge itself counts as lit, while the range end does not: at distance 5 the result
    // is 0.
    const Case cases[] = {
        {"inside the range", BUSphere(BUVector3(3, 0, 0), 0.0f), 1.0f, 1.0f},
        {"on the cone edge", BUSphere(BUVector3(3 * std::cos(0.3f), 3 * std::sin(0.3f), 0), 0.0f), 1.0f, 1.0f},
        {"outside the cone", BUSphere(BUVector3(0, 3, 0), 0.0f), 1.0f, 0.0f},
        {"at the range", BUSphere(BUVector3(5, 0, 0), 0.0f), 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const float p = GRLightsMgrImp::PointLightIntensitySphere(&c.sphere, r);
        const float s = GRLightsMgrImp::SpotLightIntensitySphere(&c.sphere, r);
        // A NaN would also fail the comparisons below; these two checks name the cause in the
        // report.
        EXPECT_FALSE(std::isnan(p));
        EXPECT_FALSE(std::isnan(s));
        EXPECT_EQ(p, c.point);
        EXPECT_NEAR(s, c.spot, 1e-3f);
    }
    // Called directly with three equal values, the falloffs give 1 and not 0 / 0. The 0 of the row
    // "at the range" therefore comes from the range test that precedes the attenuation.
    EXPECT_EQ(GRLightsMgrImp::Attenuation(5.0f, 5.0f, 5.0f), 1.0f);
    EXPECT_EQ(GRLightsMgrImp::Cone(0.5f, 0.5f, 0.5f), 1.0f);
}

// The fade is 1 up to the start distance, 0 from the end distance on, and linear between them: at
// 6 with 2 and 10 it is (10 - 6) / (10 - 2) = 0.5.
TEST(GRLightsMgrFade, DistanceFade) {
    struct Case {
        float d, fade;
    };
    const Case cases[] = {{10.0f, 0.0f}, {11.0f, 0.0f}, {2.0f, 1.0f}, {1.0f, 1.0f}, {6.0f, 0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d);
        EXPECT_FLOAT_EQ(GRLightsMgrBC::DistanceFade(c.d, 2.0f, 10.0f), c.fade);
    }
}

}  // namespace

namespace {

// Update sorts the lights into the manager's ambient and directional lists; UpdateCamera then
// copies those whose camera mask matches into the lists of one camera. Each of the two steps has a
// limit of its own, and lights beyond it are dropped.
TEST(GRLightsMgrUpdate, ListsTakeLitLightsInOrderUpToTheirLimits) {
    GOLight::StaticInit();
    std::vector<std::unique_ptr<GOLight>> owned;
    std::vector<GOLight*> lights;
    // `owned` keeps the lights alive and `lights` holds the order in which Update sees them. Flags
    // 0x81 make a light count as active; without them it is ignored even when lit.
    auto make = [&](uint32_t lightFlags, bool active, uint32_t camMask) {
        owned.push_back(std::make_unique<GOLight>(0));
        GOLight* l = owned.back().get();
        l->SetLightFlags(lightFlags);
        if (active) l->AddFlags(0x81);
        l->SetRenderCamMask(camMask);
        lights.push_back(l);
        return l;
    };
    const uint32_t lit = GOLightBC::kLightFlag_Lit;
    GOLight* ambient = make(GOLightBC::kLightFlag_Ambient | lit, true, 1);
    make(GOLightBC::kLightFlag_Ambient | lit, false, 1);                      // inactive
    make(GOLightBC::kLightFlag_Ambient, true, 1);                             // not lit
    // Carries both kinds, so it must appear in the ambient and in the directional list. It comes
    // before the 25 directional lights and so is sure of a place under the limit. Like them it is
    // accepted without kLightFlag_Lit being passed, here through 0x200 and there through
    // kLightFlag_ProjShadows.
    GOLight* both = make(GOLightBC::kLightFlag_Ambient | GOLightBC::kLightFlag_Directional | 0x200, true, 2);
    for (int i = 0; i < 25; ++i) make(GOLightBC::kLightFlag_Directional | GOLightBC::kLightFlag_ProjShadows, true, 1);
    GRLightsMgrImp mgr;
    mgr.Update(lights.data(), uint32_t(lights.size()));
    // Two ambient lights qualify, `ambient` and `both`. There are 26 directional candidates,
    // `both` and the 25 from the loop, and the list stops at 20.
    EXPECT_EQ(mgr.GetAmbientCount(), 2u);
    EXPECT_EQ(mgr.GetDirectionalCount(), 20u);

    GRCameraLights lists;
    // Camera mask 2 matches `both` alone. The scene manager is null, which must leave the point
    // and spot lists empty and do no harm to the other two.
    mgr.UpdateCamera(lists, 2, BUVector3(0, 0, 0), 1.0f, 0, nullptr);
    ASSERT_EQ(lists.ambient.size(), 1u);
    EXPECT_EQ(lists.ambient[0].pLight, both);
    ASSERT_EQ(lists.directional.size(), 1u);
    EXPECT_EQ(lists.directional[0].fFade, 1.0f);
    EXPECT_EQ(lists.directional[0].pLight, both);
    // The lists still hold the result for mask 2 and have to be emptied by the call. Of the 20
    // stored directional lights 19 have camera mask 1, and the camera's own limit cuts them to 16.
    mgr.UpdateCamera(lists, 1, BUVector3(0, 0, 0), 1.0f, 0, nullptr);
    ASSERT_EQ(lists.ambient.size(), 1u);
    EXPECT_EQ(lists.ambient[0].pLight, ambient);
    EXPECT_EQ(lists.directional.size(), 16u);
    EXPECT_TRUE(lists.point.empty());
    EXPECT_TRUE(lists.spot.empty());
}

}  // namespace

#include "Tools/Lib/CullScene/CullScene.h"

namespace {

// A light whose fade distances and group mask the test sets.
struct FadeLight : GOLight {
    FadeLight() : GOLight(0) {}
    void Set(float start, float end, uint32_t group) {
        mafFade[0] = start;
        mafFade[1] = end;
        muiLightGroupMask = group;
    }
};

// Runs point lights through a real culling frame and checks the fade that UpdateCamera computes,
// the records it appends and the light it drops at fade 0.
TEST(GRLightsMgrUpdate, VisiblePointLightsFadeWithTheCameraDistanceMeasure) {
    GOLight::StaticInit();
    CullScene scene(3, 0, 0, 0);
    const uint32_t c = 2;
    // The fade works on the camera distance times the tangent of half the field of view, so a
    // narrower view makes a light fade as if it were nearer. At 90 degrees the factor is 1. The
    // lights are at the origin, so the length of the camera position is the distance.
    const float measure = scene.cams[c].mvPosition.Length() * std::tan(scene.cams[c].mfFov * 0.5f);
    struct Case {
        float start, end, fade;
        bool appended;
    };
    // The fades are stated in terms of the measure m: from 0 to 2m it is (2m - m) / 2m = 0.5, at
    // the end it is 0 and the light gets no record, and at the start it is still 1.
    const Case cases[] = {
        {0.0f, 2.0f * measure, 0.5f, true},
        {0.0f, measure, 0.0f, false},          // at the fade end
        {measure, 3.0f * measure, 1.0f, true},  // at the fade start
    };
    std::vector<std::unique_ptr<FadeLight>> lights;
    for (const Case& k : cases) {
        lights.push_back(std::make_unique<FadeLight>());
        FadeLight* l = lights.back().get();
        l->Set(k.start, k.end, 7);
        l->SetLightFlags(GOLightBC::kLightFlag_Point | GOLightBC::kLightFlag_Lit);
        l->AddFlags(0x81);
        l->SetRenderCamMask(0xFF);
        l->SetRange(0.0f, 12.0f);
        // Registration comes first because the clip entry is used right after it, and the sphere
        // has to be in place before scene.Frame() runs.
        ASSERT_TRUE(scene.mgr->RegisterObj(kClipList_PointLights, l));
        l->GetClipEntry()->mSphere = BUSphere(BUVector3(0, 0, 0), 1.0f);
    }
    scene.Frame();
    // mgr.Update is not called here: visible point lights reach UpdateCamera through the scene
    // manager and the camera handle, and not through the lists that Update builds.
    GRLightsMgrImp mgr;
    GRCameraLights lists;
    mgr.UpdateCamera(lists, 0xFF, scene.cams[c].mvPosition, scene.cams[c].mfFov, scene.handles[c], scene.mgr.get());
    // Index into the appended records, which are expected in the order of registration. It falls
    // behind i once a light is dropped: the second light has no record, so the third is compared
    // with record 1.
    size_t next = 0;
    for (size_t i = 0; i < lights.size(); ++i) {
        SCOPED_TRACE(i);
        // The fade is kept on the light as well as in the record, so it can be checked for the
        // dropped light too.
        EXPECT_NEAR(lights[i]->GetCurrentFade(), cases[i].fade, 1e-4f);
        if (!cases[i].appended) continue;
        // Stops the test before the element accesses below would read past the end of a list that
        // came out too short.
        ASSERT_LT(next, lists.point.size());
        EXPECT_EQ(lists.point[next].pLight, lights[i].get());
        EXPECT_NEAR(lists.point[next].fFade, cases[i].fade, 1e-4f);
        EXPECT_EQ(lists.point[next].fRange, 12.0f);
        EXPECT_EQ(lists.point[next].uiGroupMask, 7u);
        ++next;
    }
    EXPECT_EQ(lists.point.size(), next);
    // The scene holds raw pointers to these lights and is destroyed after them, since it was
    // declared first, so they are taken out by hand.
    for (auto& l : lights) scene.mgr->UnregisterObj(kClipList_PointLights, l.get());
}

}  // namespace

namespace {

// A light of the HUD with a group mask of its own.
struct HudLight : GOLight {
    // The range end 9 differs from the values used elsewhere, so finding it in a record shows that
    // fRange was taken from this light.
    HudLight(uint32_t flags, uint32_t group, bool running) : GOLight(0) {
        muiLightGroupMask = group;
        SetLightFlags(flags);
        if (running) AddFlags(0x81);
        SetRange(0.0f, 9.0f);
    }
};

// FillHudCameraLights takes a plain array of lights, filters by state and group mask, and puts
// each accepted light into exactly one list with a fade of 1.
TEST(GRLightsMgrHud, HudLightsGoToTheListOfTheirKind) {
    GOLight::StaticInit();
    const uint32_t lit = GOLightBC::kLightFlag_Lit;
    struct Case {
        const char* name;
        uint32_t flags, group;
        bool running;
        int list;  // 0 ambient, 1 directional, 2 point, 3 spot, -1 none
    };
    // The kinds are tried in a fixed order, so a light that is both point and spot goes to the
    // point list alone. One without a kind ends up as directional; the row with 0x80000 has no
    // kind either and would go there too if that flag did not exclude it.
    const Case cases[] = {
        {"point", GOLightBC::kLightFlag_Point | lit, 1, true, 2},
        {"spot", GOLightBC::kLightFlag_Spot | lit, 1, true, 3},
        {"point and spot: point first", GOLightBC::kLightFlag_Point | GOLightBC::kLightFlag_Spot | lit, 1, true, 2},
        {"ambient", GOLightBC::kLightFlag_Ambient | lit, 1, true, 0},
        {"flag 0x80000: left out", 0x80000u | lit, 1, true, -1},
        {"no kind: directional", lit, 1, true, 1},
        {"directional", GOLightBC::kLightFlag_Directional | lit, 1, true, 1},
        {"not lit", GOLightBC::kLightFlag_Point, 1, true, -1},
        {"another group", GOLightBC::kLightFlag_Point | lit, 2, true, -1},
        {"not running", GOLightBC::kLightFlag_Point | lit, 1, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HudLight light(c.flags, c.group, c.running);
        GOLight* lights[] = {&light};
        GRCameraLights lists;
        GRLightsMgrBC::FillHudCameraLights(lists, lights, 1, 0x1);
        // The order of these pointers has to match the numbers of Case::list.
        const std::vector<GRLight>* all[] = {&lists.ambient, &lists.directional, &lists.point, &lists.spot};
        for (int k = 0; k < 4; ++k) EXPECT_EQ(all[k]->size(), k == c.list ? 1u : 0u) << "list " << k;
        if (c.list < 0) continue;
        EXPECT_EQ((*all[c.list])[0].fFade, 1.0f);
        EXPECT_EQ((*all[c.list])[0].fRange, 9.0f);
        // The lists still hold the light from the first call. Mask 0 shares no bit with any group,
        // so nothing is added, and the old record must go as well.
        GRLightsMgrBC::FillHudCameraLights(lists, lights, 1, 0);
        EXPECT_TRUE(lists.ambient.empty() && lists.directional.empty() && lists.point.empty() && lists.spot.empty())
            << "mask 0 empties the lists";
    }
    // A full list leaves further lights out.
    std::vector<std::unique_ptr<HudLight>> many;
    std::vector<GOLight*> ptrs;
    // One light more than the ambient list takes, all of them acceptable, so only the limit can
    // account for the 20 found below.
    for (int i = 0; i < 21; ++i) {
        many.push_back(std::make_unique<HudLight>(GOLightBC::kLightFlag_Ambient | lit, 1, true));
        ptrs.push_back(many.back().get());
    }
    GRCameraLights lists;
    GRLightsMgrBC::FillHudCameraLights(lists, ptrs.data(), uint32_t(ptrs.size()), 1);
    EXPECT_EQ(lists.ambient.size(), 20u);
}

}  // namespace

#include "Engine/Graphics/GRLightGrid.h"
#include "Tools/Lib/PakFixtures/OctreeFixtures.h"

namespace {

// A light for the affecting-lights query: kind, placement, axis and every field the query reads.
struct QueryLight : GOLight {
    // Starts as an active light of intensity 2 at the origin, shining down, with range 2 to 10 and
    // masks of 1 that match those in Query. A test then changes just what its case is about.
    // Expected strengths in the tables build on the intensity 2.
    explicit QueryLight(uint32_t kind) : GOLight(0) {
        SetLightFlags(kind);
        AddFlags(0x81);
        SetIntensity(2.0f);
        SetColour(BUVector3(1, 1, 1));
        SetRange(2.0f, 10.0f);
        SetRenderCamMask(1);
        muiLightGroupMask = 1;
        mfAttenuationExponent = 1.0f;
        mfConeExponent = 1.0f;
        Place(BUVector3(0, 0, 0), BUVector3(0, -1, 0));
    }
    // Row 2 of the matrix takes the axis and row 3 the position. The axis is stored as given, so
    // pass a unit vector: its length would otherwise scale the cosines taken from it.
    void Place(BUVector3 position, BUVector3 axis) {
        float(&m)[4][4] = GetFrame().mMatrix.m;
        const float* p = &position.x;
        const float* a = &axis.x;
        for (int k = 0; k < 3; ++k) {
            m[2][k] = a[k];
            m[3][k] = p[k];
        }
    }
    void SetExponents(float attenuation, float cone) {
        mfAttenuationExponent = attenuation;
        mfConeExponent = cone;
    }
    void SetGroupMask(uint32_t mask) { muiLightGroupMask = mask; }
};

// An entry with its own arrays of max slots.
struct QueryEntry {
    // Fills outputs with values the query would not produce, so a field that was not reset shows
    // up. The user words 0x77 have to survive instead. The entry points into this object's own
    // vectors: copying `e` alone shares them, but copying the whole QueryEntry would leave the
    // copy pointing at the original's arrays.
    explicit QueryEntry(uint32_t max, BUVector3 position = BUVector3(0, 0, 0), BUVector3 normal = BUVector3(0, 1, 0))
        : handles(max, 0x5A5A5A5Au), strengths(max, 99.0f) {
        e.auiUser[0] = e.auiUser[1] = 0x77u;
        e.vPosition = position;
        e.vNormal = normal;
        e.uiMaxLights = max;
        e.uiFoundLights = 99;
        e.phLights = max ? handles.data() : nullptr;
        e.pfStrengths = max ? strengths.data() : nullptr;
        e.fAmbient = 99.0f;
    }
    AffectingLightsEntry e;
    std::vector<GameObjHandle> handles;
    std::vector<float> strengths;
};

// The masks of 1 match those of a default QueryLight. The intensity has an effect only with option
// 0x40, which puts it in place of the light's own. The entries are borrowed and must stay alive
// until the query has run.
AffectingLightsParams Query(uint32_t options, AffectingLightsEntry* entries, uint32_t count, float intensity = 0.0f) {
    AffectingLightsParams p;
    p.auiUser[0] = p.auiUser[1] = 0x66u;
    p.uiOptions = options;
    p.uiLightGroupMask = 1;
    p.uiCameraMask = 1;
    p.fIntensity = intensity;
    p.uiEntryCount = count;
    p.pEntries = entries;
    return p;
}

// One option bit for each kind of light: 0x1 directional, 0x2 spot, 0x4 point, 0x8 ambient. The
// higher bits change the result: 0x10 adds the light grids, 0x20 weights by the surface normal,
// 0x40 takes the query's intensity and 0x80 multiplies by luminance.
constexpr uint32_t kAllKinds = 0xF;
constexpr uint32_t kDir = GOLightBC::kLightFlag_Directional, kPoint = GOLightBC::kLightFlag_Point,
                   kSpot = GOLightBC::kLightFlag_Spot, kAmb = GOLightBC::kLightFlag_Ambient;

// Each row places one light against a query point at the origin. The strength is the intensity
// times the attenuation and cone terms, each raised to its exponent, and times the luminance and
// facing weights if the options ask for them.
TEST(GRLightsMgrAffecting, OneLightAtOnePoint) {
    GOLight::StaticInit();
    const float ci = std::cos(0.2f), co = std::cos(0.4f);
    const float mid = std::acos(0.5f * (ci + co));  // cone term 0.5
    const BUVector3 midDir(std::cos(mid), std::sin(mid), 0.0f);
    const float s60 = std::sqrt(0.75f);
    struct Case {
        const char* name;
        uint32_t kind, options;
        BUVector3 position, axis, normal;
        float attExp, coneExp;
        float strength;  // 0: not found
        std::function<void(QueryLight&, AffectingLightsParams&)> tweak;
    };
    const BUVector3 o(0, 0, 0), down(0, -1, 0), up(0, 1, 0), x(1, 0, 0);
    // A point light at 6 has attenuation (10 - 6) / 8 = 0.5, giving 2 * 0.5 = 1, or 2 * 0.25 = 0.5
    // with exponent 2. The spot at midDir * -6 sees the origin at cone term 0.5, so 2 * 0.5 * 0.25
    // = 0.25. Option 0x20 uses the light's axis and not the direction to the light: a point light
    // at +X shining down counts in full on an upward surface.
    const Case cases[] = {
        {"directional: its intensity", kDir, kAllKinds, o, down, up, 1, 1, 2.0f, nullptr},
        {"directional without option 0x1", kDir, 0xE, o, down, up, 1, 1, 0.0f, nullptr},
        {"ambient: its intensity", kAmb, kAllKinds, o, down, up, 1, 1, 2.0f, nullptr},
        {"ambient without option 0x8", kAmb, 0x7, o, down, up, 1, 1, 0.0f, nullptr},
        {"point halfway through its range", kPoint, kAllKinds, BUVector3(6, 0, 0), down, up, 1, 1, 1.0f, nullptr},
        {"point: attenuation squared", kPoint, kAllKinds, BUVector3(6, 0, 0), down, up, 2, 1, 0.5f, nullptr},
        {"point: exactly at the range end", kPoint, kAllKinds, BUVector3(0, 0, 10), down, up, 1, 1, 0.0f, nullptr},
        {"point: within the range start", kPoint, kAllKinds, BUVector3(0, 1.5f, 0), down, up, 1, 1, 2.0f, nullptr},
        {"point without option 0x4", kPoint, 0xB, BUVector3(6, 0, 0), down, up, 1, 1, 0.0f, nullptr},
        {"spot on its axis", kSpot, kAllKinds, BUVector3(-6, 0, 0), x, up, 1, 1, 1.0f, nullptr},
        {"spot: half the cone, squared", kSpot, kAllKinds, midDir * -6.0f, x, up, 1, 2, 0.25f, nullptr},
        {"spot: behind it", kSpot, kAllKinds, BUVector3(6, 0, 0), x, up, 1, 1, 0.0f, nullptr},
        {"spot on the light: no cone", kSpot, kAllKinds, o, down, up, 1, 1, 2.0f, nullptr},
        {"spot without option 0x2", kSpot, 0xD, BUVector3(-6, 0, 0), x, up, 1, 1, 0.0f, nullptr},
        {"intensity 0 is not found", kDir, kAllKinds, o, down, up, 1, 1, 0.0f,
         [](QueryLight& l, AffectingLightsParams&) { l.SetIntensity(0.0f); }},
        {"not lit still counts", kDir | GOLightBC::kLightFlag_Lit, kAllKinds, o, down, up, 1, 1, 2.0f, nullptr},
        {"inactive", kDir, kAllKinds, o, down, up, 1, 1, 0.0f,
         [](QueryLight& l, AffectingLightsParams&) { l.RemoveFlags(0x80); }},
        {"group mask not shared", kDir, kAllKinds, o, down, up, 1, 1, 0.0f,
         [](QueryLight& l, AffectingLightsParams&) { l.SetGroupMask(2); }},
        {"camera mask not shared", kDir, kAllKinds, o, down, up, 1, 1, 0.0f,
         [](QueryLight&, AffectingLightsParams& p) { p.uiCameraMask = 2; }},
        {"option 0x40: the query's intensity", kDir, kAllKinds | 0x40, o, down, up, 1, 1, 3.0f, nullptr},
        {"option 0x80: luminance of (1, 0.5, 0)", kDir, kAllKinds | 0x80, o, down, up, 1, 1,
         2.0f * (0.299f + 0.5f * 0.587f), [](QueryLight& l, AffectingLightsParams&) { l.SetColour(BUVector3(1, 0.5f, 0)); }},
        {"options 0x40 and 0x80 on blue", kDir, kAllKinds | 0xC0, o, down, up, 1, 1, 3.0f * 0.114f,
         [](QueryLight& l, AffectingLightsParams&) { l.SetColour(BUVector3(0, 0, 1)); }},
        {"option 0x20: facing the surface", kDir, kAllKinds | 0x20, o, down, up, 1, 1, 2.0f, nullptr},
        {"option 0x20: at 60 degrees", kDir, kAllKinds | 0x20, o, down, BUVector3(0, 0.5f, s60), 1, 1, 1.0f, nullptr},
        {"option 0x20: behind the surface", kDir, kAllKinds | 0x20, o, up, up, 1, 1, 0.0f, nullptr},
        {"option 0x20: an ambient light is not weighted", kAmb, kAllKinds | 0x20, o, up, up, 1, 1, 2.0f, nullptr},
        {"option 0x20: a point light by its axis", kPoint, kAllKinds | 0x20, BUVector3(6, 0, 0), down, up, 1, 1, 1.0f,
         nullptr},
        {"option 0x20: a point light's axis along the surface", kPoint, kAllKinds | 0x20, BUVector3(6, 0, 0), x, up, 1,
         1, 0.0f, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QueryLight light(c.kind);
        light.SetAngles(0.2f, 0.4f);
        light.Place(c.position, c.axis);
        light.SetExponents(c.attExp, c.coneExp);
        QueryEntry entry(3, BUVector3(0, 0, 0), c.normal);
        // The query's intensity is 3 in every row, so a row without option 0x40 would also fail if
        // it used that instead of the light's 2.
        AffectingLightsParams p = Query(c.options, &entry.e, 1, 3.0f);
        // Applied last, so it can override both the light's defaults and the parameters before the
        // query runs. Rows with nullptr hold an empty std::function, which tests as false.
        if (c.tweak) c.tweak(light, p);
        GOLight* lights[] = {&light};
        GRLightsMgrImp mgr;
        mgr.CalcAffectingLights(&p, lights, 1, nullptr);
        EXPECT_EQ(entry.e.fAmbient, 0.0f);
        // Strength 0 means the light is not reported at all. The slots must still have been reset
        // from their fill values to an invalid handle and 0.
        if (c.strength == 0.0f) {
            EXPECT_EQ(entry.e.uiFoundLights, 0u);
            EXPECT_EQ(entry.handles[0], kInvalidGameObjHandle);
            EXPECT_EQ(entry.strengths[0], 0.0f);
            continue;
        }
        EXPECT_EQ(entry.e.uiFoundLights, 1u);
        if (entry.e.uiFoundLights != 1) continue;
        EXPECT_NEAR(entry.strengths[0], c.strength, 1e-5f);
        EXPECT_EQ(entry.handles[0], light.GetHandle());
        EXPECT_EQ(entry.handles[1], kInvalidGameObjHandle);
        EXPECT_EQ(entry.strengths[1], 0.0f);
        EXPECT_EQ(entry.e.auiUser[0], 0x77u) << "the caller's words stay";
    }
}

// Checks which lights stay when there are more than an entry has room for, and that an entry
// without usable arrays is passed over while its neighbours are still served.
TEST(GRLightsMgrAffecting, StrongestKeptPerEntryAndEntriesWithoutRoomSkipped) {
    GOLight::StaticInit();
    // Strengths 3, 1, 2 into two slots: 3 and 2 remain. Equal weakest: the last such slot goes.
    std::vector<std::unique_ptr<QueryLight>> owned;
    std::vector<GOLight*> lights;
    for (float s : {3.0f, 1.0f, 2.0f, 1.5f, 0.5f}) {
        owned.push_back(std::make_unique<QueryLight>(kDir));
        owned.back()->SetIntensity(s);
        lights.push_back(owned.back().get());
    }
    struct Case {
        const char* name;
        uint32_t lights, max;
        std::vector<float> strengths;  // slot by slot; unfilled 0
        std::vector<int> from;         // the light in each slot, -1 unfilled
    };
    // Slots keep their positions and are not sorted. With five lights and three slots, 3, 1 and 2
    // fill them, 1.5 replaces the 1 in slot 1, and 0.5 is weaker than the weakest left, 1.5, so it
    // is dropped.
    const Case cases[] = {
        {"3, 1, 2 into two slots", 3, 2, {3, 2}, {0, 2}},
        {"3, 1, 2 into four slots", 3, 4, {3, 1, 2, 0}, {0, 1, 2, -1}},
        {"a weaker fifth changes nothing", 5, 3, {3, 1.5f, 2}, {0, 3, 2}},
        {"one slot keeps the strongest", 5, 1, {3}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QueryEntry entry(c.max), none(0), noArrays(2);
        noArrays.e.phLights = nullptr;
        // The entries are copied, but their pointers still lead to the vectors of the QueryEntry
        // objects. Counts are therefore read from `entries`, while handles and strengths are read
        // from `entry` and `noArrays`.
        AffectingLightsEntry entries[3] = {entry.e, none.e, noArrays.e};
        AffectingLightsParams p = Query(kAllKinds, entries, 3);
        GRLightsMgrImp mgr;
        mgr.CalcAffectingLights(&p, lights.data(), c.lights, nullptr);
        EXPECT_EQ(entries[0].uiFoundLights, std::min(c.lights, c.max));
        for (uint32_t k = 0; k < c.max; ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(entry.strengths[k], c.strengths[k]);
            EXPECT_EQ(entry.handles[k], c.from[k] < 0 ? kInvalidGameObjHandle : lights[c.from[k]]->GetHandle());
        }
        EXPECT_EQ(entries[1].uiFoundLights, 0u) << "no maximum";
        EXPECT_EQ(entries[2].uiFoundLights, 0u) << "no handle array";
        EXPECT_EQ(noArrays.strengths[0], 0.0f) << "emptied even so";
    }
    // Equal strengths on a full entry: the last slot of the weakest takes a stronger light.
    QueryEntry tie(2);
    AffectingLightsParams p = Query(kAllKinds, &tie.e, 1);
    // The same light is listed twice to fill both slots with strength 1; the query does not merge
    // duplicates. The light of strength 3 then takes slot 1, the last of the weakest, whereas
    // SelectLights replaces the first.
    GOLight* ties[] = {lights[1], lights[1], lights[0]};
    GRLightsMgrImp().CalcAffectingLights(&p, ties, 3, nullptr);
    EXPECT_EQ(tie.handles[0], lights[1]->GetHandle());
    EXPECT_EQ(tie.handles[1], lights[0]->GetHandle());
    EXPECT_EQ(tie.strengths[1], 3.0f);
}

// A grid cell stores one light level per axis direction. The ambient of an entry sums the three
// faces its normal points towards, each weighted by the size of that normal component, and turns
// the colour into a luminance.
TEST(GRLightsMgrAffecting, AmbientOfTheLightGridsOnTheNormal) {
    // One cell whose faces +X, -X, +Y, -Y, +Z, -Z hold levels 1, 0.2, 0.4, 0.6, 0.8, 0 of
    // colour (0.5, 1, 0): luminance 0.7365 times the level.
    tools::PakLightGrid g;
    g.format = 3;
    g.baseColour = {0.5f, 1.0f, 0.0f};
    g.worldToGrid = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 1, 1, 1};  // the cell spans -1 to 0
    // Levels are bytes over 255: 51 / 255 = 0.2, 102 / 255 = 0.4, 153 / 255 = 0.6 and 204 / 255 =
    // 0.8.
    g.faces = {255, 51, 102, 153, 204, 0};
    tools::PakWriter w;
    tools::WriteLightGrid(w, 2, g);
    GRLightGrid grid(0, 0, 0);
    // Parse gets the written data from byte 12 on, and the size is reduced by the same amount to
    // keep it within the buffer.
    ASSERT_TRUE(grid.Parse(w.Data().data() + 12, uint32_t(w.Data().size() - 12)));
    uint32_t camMask = 1;
    // The grid keeps a pointer to the mask and not its value, so the variable has to stay alive as
    // long as the grid is queried.
    grid.puiRenderCamMask = &camMask;
    GRLightGridsMgrBC grids;
    ASSERT_TRUE(grids.AddLightGrid(&grid));
    const float lum = 0.5f * 0.299f + 0.587f;
    const BUVector3 in(-0.5f, -0.5f, -0.5f);
    struct Case {
        const char* name;
        uint32_t options, cameraMask;
        BUVector3 position, normal;
        float ambient;
    };
    // The weights are the plain components and not their squares: (-0.6, 0.8, 0) gives 0.2 * 0.6 +
    // 0.4 * 0.8 = 0.44, times 0.7365 about 0.324. The position with x = 0.5 maps to 1.5 in the
    // grid, past the cell's end at 1, and gets nothing.
    const Case cases[] = {
        {"+X and -Z of (0.6, 0, -0.8)", 0x10, 1, in, BUVector3(0.6f, 0, -0.8f), 0.6f * lum},
        {"-X and +Y of (-0.6, 0.8, 0)", 0x10, 1, in, BUVector3(-0.6f, 0.8f, 0), (0.2f * 0.6f + 0.4f * 0.8f) * lum},
        {"-Y of straight down", 0x10, 1, in, BUVector3(0, -1, 0), 0.6f * lum},
        {"-Z is dark", 0x10, 1, in, BUVector3(0, 0, -1), 0.0f},
        {"outside the grid", 0x10, 1, BUVector3(0.5f, -0.5f, -0.5f), BUVector3(1, 0, 0), 0.0f},
        {"a camera the grid does not serve", 0x10, 2, in, BUVector3(1, 0, 0), 0.0f},
        {"without option 0x10", 0xF, 1, in, BUVector3(1, 0, 0), 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QueryEntry withRoom(2, c.position, c.normal), ambientOnly(0, c.position, c.normal);
        AffectingLightsEntry entries[2] = {withRoom.e, ambientOnly.e};
        AffectingLightsParams p = Query(c.options, entries, 2);
        p.uiCameraMask = c.cameraMask;
        // No lights are passed, so the null array is never read and the result comes from the grid
        // alone.
        GRLightsMgrImp().CalcAffectingLights(&p, nullptr, 0, &grids);
        EXPECT_NEAR(entries[0].fAmbient, c.ambient, 1e-5f);
        EXPECT_NEAR(entries[1].fAmbient, c.ambient, 1e-5f) << "an entry without room gets its ambient too";
        EXPECT_EQ(entries[0].uiFoundLights, 0u);
    }
    // Through the published managers: no grids manager gives no ambient, no game object
    // manager no lights.
    GRLightGridsMgrBC* const previous = gpLightGridsMgr;
    // The overload with one argument finds its grids through this global. The old value is put
    // back at the end, as later tests would otherwise find a pointer to a destroyed local object.
    gpLightGridsMgr = &grids;
    QueryEntry entry(1, in, BUVector3(0, -1, 0));
    AffectingLightsParams p = Query(0x1F, &entry.e, 1);
    GRLightsMgrImp().CalcAffectingLights(&p);
    EXPECT_NEAR(entry.e.fAmbient, 0.6f * lum, 1e-5f);
    gpLightGridsMgr = nullptr;
    // The entry still holds about 0.442 from the call before, so reading 0 afterwards shows that
    // the ambient is reset even when there is no grids manager.
    GRLightsMgrImp().CalcAffectingLights(&p);
    EXPECT_EQ(entry.e.fAmbient, 0.0f);
    gpLightGridsMgr = previous;
    EXPECT_TRUE(grids.RemoveLightGrid(&grid));
}

}  // namespace
