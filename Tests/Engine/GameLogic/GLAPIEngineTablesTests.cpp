// The engine, utility, zone, handheld-settings and online tables: frame times by kind, time
// scale, game name, random numbers, the quicksort, zones resolved by type, stereo settings and
// the online stubs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <string>
#include <vector>

#include "../GameObj/GO3dObjTestWorld.h"
#include "BaseUtils/Random/BURandom.h"
#include "Engine/GameLogic/GLAPI3DS.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIOnline.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "Engine/GameLogic/GLAPIZone.h"
#include "Engine/GameObj/GOZone.h"
#include "Engine/Graphics/GRImp.h"
#include "Engine/KNEngineMgr.h"

namespace {

// Gives the tests below the object world of GO3dObjTestWorld, with its MakeObj, SetPosition and
// Mgr. Tests that call only free or static functions use plain TEST instead.
class APIEngineTables : public GO3dObjTestWorld {};

TEST(APIEngineDelta, KindsOfFrameTime) {
    struct Case {
        const char* name;
        DeltaTypes_e kind;
        float dt, scale, want;
    };
    // The dt passed in is already scaled: 0.5 at scale 2 is 0.25 of unscaled time. The limited
    // kinds cap the unscaled time at 0.1, so the scaled one gives 0.1 * 2 = 0.2, while 0.02 at
    // scale 1 stays below the cap and passes unchanged. A kind outside the enumeration gives 0.
    const Case cases[] = {
        {"unscaled limited", kDelta_UnscaledLimited, 0.5f, 2.0f, 0.1f},
        {"scaled limited", kDelta_ScaledLimited, 0.5f, 2.0f, 0.2f},
        {"unscaled", kDelta_Unscaled, 0.5f, 2.0f, 0.25f},
        {"scaled", kDelta_Scaled, 0.5f, 2.0f, 0.5f},
        {"unknown kind", DeltaTypes_e(7), 0.5f, 2.0f, 0.0f},
        {"short frame limited", kDelta_ScaledLimited, 0.02f, 1.0f, 0.02f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(GLAPIDeltaTime(c.kind, c.dt, c.scale), c.want);
    }
}

TEST_F(APIEngineTables, TimeScaleGameNameAndSettings) {
    struct Case {
        const char* name;
        float scale;
        float want;  // requested scale afterwards
    };
    // The rows depend on their order: the first sets 0.5, and the refused values expect that 0.5
    // to be still in place. Moving a row changes what the ones after it must want.
    const Case cases[] = {
        {"half", 0.5f, 0.5f}, {"zero ignored", 0.0f, 0.5f}, {"negative ignored", -1.0f, 0.5f},
        {"infinite ignored", INFINITY, 0.5f}, {"not a number ignored", NAN, 0.5f}, {"double", 2.0f, 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GLAPIEngine::SetTimeScale(c.scale);
        EXPECT_FLOAT_EQ(gpEngineMgrPtr->GetRequestedTimeScale(), c.want);
    }

    // A name of 300 characters is cut to its first 259.
    const std::string longName(300, 'n');
    GLAPIEngine::SetGameName(longName.c_str());
    EXPECT_EQ(std::string(gpEngineMgrPtr->GetGameName()), std::string(259, 'n'));
    // Null neither clears the name nor crashes: the 259 characters set above remain.
    GLAPIEngine::SetGameName(nullptr);
    EXPECT_EQ(std::strlen(gpEngineMgrPtr->GetGameName()), 259u);

    // The target is stored as given, even when the number is cast into the enumeration from
    // outside.
    GLAPIEngine::SetGameLogicTarget(GameLogicTargets_e(7));
    EXPECT_EQ(gpEngineMgrPtr->GetGameLogicTarget(), 7u);
    GLAPIEngine::SetIsInBlockingLoadingScreen(true);
    EXPECT_TRUE(gpEngineMgrPtr->IsInBlockingLoadingScreen());
    // Clears the flag again, so the checks that follow run outside a blocking loading screen.
    GLAPIEngine::SetIsInBlockingLoadingScreen(false);

    EXPECT_EQ(GLAPIEngine::GetTVMode(), 1u);
    EXPECT_EQ(GLAPIEngine::GetLocale(), 0u);
    EXPECT_FALSE(GLAPIEngine::IsDemo());
    EXPECT_TRUE(GLAPIEngine::IsInSingleThreadedState());
    // The cast comes before the multiplication so that the product is formed in 64 bits.
    const uint64_t ticks = uint64_t(platform::kTicksPerSecond) * 3;
    EXPECT_NEAR(GLAPIEngine::ConvertHardwareTimeToSeconds(ticks), 3.0f, 1e-3f);

    // The file-error handler: an object's handle; a handle naming nothing changes nothing.
    GOGameObj* o = MakeObj(kGOType_GameObj, 0x20);
    GLAPIEngine::SetFileIOErrorHandler(o->GetHandle(), nullptr);
    EXPECT_EQ(GLAPIEngine::GetFileIOErrorHandler(), o->GetHandle());
    GLAPIEngine::SetFileIOErrorHandler(kInvalidGameObjHandle, nullptr);
    EXPECT_EQ(GLAPIEngine::GetFileIOErrorHandler(), o->GetHandle());
}

// LessInt gets no context argument, so its calls are counted here. The count must be set to 0
// before each sort that is to be judged by it.
int gCompares = 0;
// A strict less-than, so two equal elements answer false in both directions. The elements arrive
// as untyped pointers and are copied out with memcpy, which asks nothing of their alignment.
bool LessInt(const void* a, const void* b) {
    ++gCompares;
    int x, y;
    std::memcpy(&x, a, sizeof(x));
    std::memcpy(&y, b, sizeof(y));
    return x < y;
}

TEST(APIUtilTable, QuickSortMatchesASortAndSkipsShortRanges) {
    struct Case {
        const char* name;
        std::vector<int> values;
        bool compares;
    };
    // The remainder keeps the 1000 values between 0 and 99, so there must be many repeats. The
    // fixed seed gives the same values on each run.
    std::vector<int> many(1000);
    GLAPIUtil::Seed(7);
    for (int& v : many) v = int(GLAPIUtil::Rand() % 100);
    // Holds 1000 down to 1, in spite of its name: the descending input for the sort.
    std::vector<int> sorted(1000);
    for (int i = 0; i < 1000; ++i) sorted[size_t(i)] = 1000 - i;
    const Case cases[] = {
        {"empty", {}, false},
        {"one element", {5}, false},
        {"two swapped", {2, 1}, true},
        {"many with repeats", many, true},
        {"descending", sorted, true},
        {"all equal", std::vector<int>(64, 3), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> v = c.values;
        gCompares = 0;
        GLAPIUtil::QuickSort(&LessInt, v.data(), sizeof(int), uint32_t(v.size()));
        // Fewer than two elements must return without a single call of the comparison; from two
        // elements on there has to be at least one, even when all are equal.
        EXPECT_EQ(gCompares > 0, c.compares);
        std::vector<int> want = c.values;
        // Equal ints cannot be told apart, so std::sort is an exact reference whether or not the
        // sort under test is stable.
        std::sort(want.begin(), want.end());
        EXPECT_EQ(v, want);
    }
}

TEST(APIUtilTable, RandIsFifteenBitsOfTheEngineSource) {
    // The draw counter is global and may already stand above 0, so only its growth over the 1000
    // draws is checked.
    const uint32_t before = uiGLRandCount.load();
    GLAPIUtil::Seed(1234);
    std::vector<uint32_t> first;
    for (int i = 0; i < 1000; ++i) {
        const uint32_t r = GLAPIUtil::Rand();
        EXPECT_LE(r, 32767u);
        first.push_back(r);
    }
    EXPECT_EQ(uiGLRandCount.load() - before, 1000u);
    // Seeding the source directly with the same number restarts the sequence that Rand drew from.
    // The first five values then match in step, which shows that a Rand call takes one BURand
    // value.
    BUSRand(1234);
    for (size_t i = 0; i < 5; ++i) {
        const uint32_t r = uint32_t(BURand());
        // The upper half is folded onto the lower before the cut to 15 bits. For example
        // 0x00012345 becomes 0x00012345 ^ 0x1 = 0x00012344, and masking with 0x7FFF leaves 0x2344.
        EXPECT_EQ(first[i], (r ^ (r >> 16)) & 0x7FFFu);
    }
    EXPECT_EQ(GLAPIUtil::MemoryAllocCustomHeap(16), 0xFFFFFFFFu);
}

TEST_F(APIEngineTables, ZonesResolveByType) {
    GOZone::StaticInit();
    // A 2 by 2 square in the xz plane. The point (1, 1, 1) lies over its middle, and (5, 1, 1) is
    // 3 units past the edge at x = 2.
    const BUVector3 square[] = {{0, 0, 0}, {2, 0, 0}, {2, 0, 2}, {0, 0, 2}};
    GOZone* zone = new GOZone(0x30);
    ASSERT_TRUE(zone->SetPolygon(square, 4, 2.0f));
    zone->SetPackageIndex(kScenePackage);
    SetPosition(zone, BUVector3(0, 0, 0));
    zone->GetHandle();
    zone->SetActiveFlags(true, true);
    Mgr().Register(zone);
    GOGameObj* inside = MakeObj(kGOType_GameObj, 0x31, BUVector3(1, 1, 1));
    GOGameObj* outside = MakeObj(kGOType_GameObj, 0x32, BUVector3(5, 1, 1));
    // Stands at the same place as the object inside, so when it is passed as the zone only its
    // type can cause the refusal.
    GOGameObj* notZone = MakeObj(kGOType_3dObj, 0x33, BUVector3(1, 1, 1));

    struct Case {
        const char* name;
        GameObjHandle zone;
        GameObjHandle object;
        bool want;
    };
    const Case cases[] = {
        {"object inside", zone->GetHandle(), inside->GetHandle(), true},
        {"object outside", zone->GetHandle(), outside->GetHandle(), false},
        {"3D object is no zone", notZone->GetHandle(), inside->GetHandle(), false},
        {"no zone", kInvalidGameObjHandle, inside->GetHandle(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GLAPIZone::IsObjInZone(c.zone, nullptr, c.object, nullptr), c.want);
        // The point is always the one over the middle of the square, so the answer depends on the
        // zone handle alone and not on the row's object.
        EXPECT_EQ(GLAPIZone::IsPointInZone(c.zone, nullptr, BUVector3(1, 1, 1)), c.zone == zone->GetHandle());
    }

    // No zone: the point is copied; a zone: its nearest point.
    BUVector3 result(9, 9, 9);
    GLAPIZone::GetNearestPoint(notZone->GetHandle(), nullptr, BUVector3(5, 1, 1), result);
    EXPECT_FLOAT_EQ(result.x, 5.0f);
    // From (5, 1, 1) the nearest point of the zone lies on the edge x = 2.
    GLAPIZone::GetNearestPoint(zone->GetHandle(), nullptr, BUVector3(5, 1, 1), result);
    EXPECT_NEAR(result.x, 2.0f, 1e-4f);
    // The bounding sphere: either output may be null; both untouched without a zone.
    float radius = -1.0f;
    GLAPIZone::GetBSphere(notZone->GetHandle(), nullptr, nullptr, &radius);
    EXPECT_EQ(radius, -1.0f);
    GLAPIZone::GetBSphere(zone->GetHandle(), nullptr, nullptr, &radius);
    EXPECT_GT(radius, 0.0f);
    // Without a zone the distance is 0, which a caller cannot tell from a point at the sphere.
    EXPECT_EQ(GLAPIZone::GetDistanceToBoundingSphere(notZone->GetHandle(), nullptr, BUVector3(50, 0, 0)), 0.0f);
    // The point is 48 units past the far edge of the square. The bound of 40 leaves room for the
    // sphere's radius without fixing its exact size.
    EXPECT_GT(GLAPIZone::GetDistanceToBoundingSphere(zone->GetHandle(), nullptr, BUVector3(50, 0, 0)), 40.0f);
}

TEST_F(APIEngineTables, StereoSettingsAndHomeMenu) {
    struct Case {
        const char* name;
        float limit, depth;
        bool accepted;
    };
    // A limit from 0 to 10 and a depth from 0 up are accepted, both ends included. The pair is
    // taken or refused as a whole: a depth of -0.1 also discards the valid limit of 1.
    const Case cases[] = {
        {"upper limit", 10.0f, 0.5f, true},    {"limit above 10", 10.5f, 0.5f, false},
        {"negative limit", -1.0f, 0.5f, false}, {"negative depth", 1.0f, -0.1f, false},
        {"not a number", NAN, 0.5f, false},     {"zero limit", 0.0f, 0.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float limit = 0, depth = 0, wasLimit = 0, wasDepth = 0;
        // Read before the set, because a refused pair must leave exactly these values, whatever
        // the row before stored.
        GLAPI3DS::Get3DSParallax(wasLimit, wasDepth);
        GLAPI3DS::Set3DSParallax(c.limit, c.depth);
        GLAPI3DS::Get3DSParallax(limit, depth);
        EXPECT_FLOAT_EQ(limit, c.accepted ? c.limit : wasLimit);
        EXPECT_FLOAT_EQ(depth, c.accepted ? c.depth : wasDepth);
    }
    const struct {
        // The value is clamped to the range from FLT_MIN to 1, so 0 and -3 both become the
        // smallest normal float and the stored sensibility is never 0.
        float in, want;
    } sens[] = {{2.0f, 1.0f}, {0.0f, FLT_MIN}, {0.25f, 0.25f}, {-3.0f, FLT_MIN}};
    for (const auto& s : sens) {
        SCOPED_TRACE(s.in);
        GLAPI3DS::SetDepthSliderSensibility(s.in);
        EXPECT_EQ(GLAPI3DS::GetDepthSliderSensibility(), s.want);
    }
    for (bool on : {true, false}) {
        SCOPED_TRACE(on);
        GLAPI3DS::SetStereoActive(on);
        EXPECT_EQ(GLAPI3DS::IsStereoActive(), on);
        GLAPI3DS::AllowHomeMenu(on);
        EXPECT_EQ(GLAPI3DS::IsHomeMenuAllowed(), on);
        GLAPI3DS::SetUpperHUDStereo(on);
        EXPECT_EQ(GLAPI3DS::IsUpperHUDStereo(), on);
    }
    // The loop ends with the home menu forbidden, so it is allowed again for whatever runs next.
    GLAPI3DS::AllowHomeMenu(true);
}

TEST(APIOnlineTable, StubsAnswerTheirConstants) {
    for (uint32_t a : {0u, 1u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(a);
        EXPECT_TRUE(GLAPIOnline::IsAchievementLocked(a));
    }
    EXPECT_EQ(GLAPIOnline::GetConnectionStatus(), 0u);
    EXPECT_TRUE(GLAPIOnline::Init(OnlineInitInfos{0}));
    // Both outputs hold values beforehand and must come back unchanged, so a caller has to
    // initialise them itself.
    bool restricted = true;
    int age = 42;
    GLAPIOnline::GetAgeBaseRestrictions(&restricted, &age);
    EXPECT_TRUE(restricted);
    EXPECT_EQ(age, 42);
}

}  // namespace
