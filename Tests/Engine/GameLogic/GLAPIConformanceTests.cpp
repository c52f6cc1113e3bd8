// Conformance of the 37 facade tables, generated from their list files: sizes, names, filling,
// the not-initialised slots, and a probe of every object and index entry with selectors that
// name nothing.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Engine/GameLogic/GLAPI3DS.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPIBSpline.h"
#include "Engine/GameLogic/GLAPICamera.h"
#include "Engine/GameLogic/GLAPICurve.h"
#include "Engine/GameLogic/GLAPICutscene.h"
#include "Engine/GameLogic/GLAPIDebug.h"
#include "Engine/GameLogic/GLAPIEmitter.h"
#include "Engine/GameLogic/GLAPIEmptyTables.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIEnvironment.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIGraphics.h"
#include "Engine/GameLogic/GLAPIHUD.h"
#include "Engine/GameLogic/GLAPIInput.h"
#include "Engine/GameLogic/GLAPILight.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIMovie.h"
#include "Engine/GameLogic/GLAPINavMesh.h"
#include "Engine/GameLogic/GLAPIOnline.h"
#include "Engine/GameLogic/GLAPIPackage.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIProbe.h"
#include "Engine/GameLogic/GLAPIProbeAll.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLAPISaveGame.h"
#include "Engine/GameLogic/GLAPISoftBody.h"
#include "Engine/GameLogic/GLAPIString.h"
#include "Engine/GameLogic/GLAPITables.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "Engine/GameLogic/GLAPIZone.h"
#include "Engine/GameLogic/GLLogicMgr.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Support/LogicTestEnv.h"

namespace {

// Slots of each table in member order, as the engine's interface defines them (the animation
// table has one slot more on this host: an event's parameter block, which a 32-bit event record
// pointed to and a 64-bit one cannot carry).
const uint32_t kExpectedCounts[kGLAPITableCount] = {68, 85, 69, 38, 95, 64, 137, 79, 107, 15, 26, 32, 31,
                                                    34, 12, 12, 22, 29, 12, 13, 72, 17, 23, 17, 62, 13,
                                                    19, 5,  7,  28, 42, 60, 5,  32, 3,  20, 10};
// The logic manager fills them in this order.
const char* const kInitOrder[kGLAPITableCount] = {
    "APIGameObj", "APIDebug",  "APIInput",   "APILogic",  "APIHUD",      "APICamera",  "APIPhysic",
    "APIAudio",   "API3dObj",  "APIUtil",    "APIString", "APIEmitter",  "APIPackage", "APIEnvironment",
    "APINavMesh", "APIResource", "APIEngine", "APIWindows", "APIXBOX360", "APIGraphics", "APILight",
    "APISaveGame", "APIMovie", "APINetwork", "APIWII",    "APIOnline",   "APIBSpline", "APIZone",
    "APICurve",   "APISoftBody", "APIMoveRecognition", "APIAnimation", "APIDataMining", "APIContent",
    "APIPS3",     "APICutscene", "API3DS"};

class TableConformance : public ::testing::TestWithParam<uint32_t> {};

TEST_P(TableConformance, SizeNamesFillingAndNotInitialisedSlots) {
    const uint32_t member = GetParam();
    const GLAPITableInfo* info = GLAPIGetTableInfo(member);
    ASSERT_NE(info, nullptr);
    SCOPED_TRACE(info->szName);
    EXPECT_EQ(info->uiCount, kExpectedCounts[member]);

    test::LogicTestEnv env;
    uint32_t init = kGLAPITableCount;
    for (uint32_t i = 0; i < kGLAPITableCount; ++i) {
        if (std::string(kInitOrder[i]) == info->szName) init = i;
    }
    ASSERT_LT(init, kGLAPITableCount);
    GLBaseAPI* api = env.Logic().GetAPI(init);
    ASSERT_EQ(api->GetAPISize(), info->uiCount);

    if (info->aszEntries != nullptr) {
        std::set<std::string> names;
        for (uint32_t slot = 0; slot < info->uiCount; ++slot) names.insert(info->aszEntries[slot]);
        EXPECT_EQ(names.size(), info->uiCount) << "slot names are unique";
    }
    const GLAPIEntryFn notInit = api->GetOutputNotInitFn();
    for (uint32_t slot = 0; slot < info->uiCount; ++slot) {
        SCOPED_TRACE(slot);
        const GLAPIEntryFn fn = api->GetAPIStruct()[slot];
        ASSERT_NE(fn, nullptr);
        const uint8_t kind = info->aucKinds != nullptr ? info->aucKinds[slot] : uint8_t(kGLAPISlot_NotInit);
        const bool marked = kind == kGLAPISlot_NotInit || kind == kGLAPISlot_Pending;
        EXPECT_EQ(fn == notInit, marked);
    }
    EXPECT_EQ(notInit(), 0);
}

INSTANTIATE_TEST_SUITE_P(AllTables, TableConformance, ::testing::Range(0u, kGLAPITableCount),
                         [](const ::testing::TestParamInfo<uint32_t>& p) {
                             return std::string(GLAPIGetTableInfo(p.param)->szName);
                         });

TEST(TableConformance, TotalsAndPublication) {
    uint32_t total = 0;
    uint32_t published = 0;
    for (uint32_t i = 0; i < kGLAPITableCount; ++i) {
        total += GLAPIGetTableInfo(i)->uiCount;
        published += GLAPIGetTableInfo(i)->bPublished ? 1u : 0u;
    }
    EXPECT_EQ(total, 1415u);
    EXPECT_EQ(published, 36u);
    EXPECT_EQ(GLAPIGetTableInfo(1)->aucKinds[kAPIDebug_Slot46], kGLAPISlot_NotInit);
    EXPECT_EQ(GLAPIGetTableInfo(7)->aucKinds[kAPIAudio_Slot46], kGLAPISlot_NotInit);
    test::LogicTestEnv env;
    EXPECT_EQ(reinterpret_cast<GLAPIEntryFn*>(gpAPINetwork)[0](), 0);
}

// --- Generated probes ---

// Every table's generated probe rows, as the tools run them.
const std::vector<GLAPIProbeRow>& ProbeRows() {
    static const std::vector<GLAPIProbeRow> rows = [] {
        uint32_t count = 0;
        const GLAPIProbeRow* all = GLAPIAllProbeRows(&count);
        return std::vector<GLAPIProbeRow>(all, all + count);
    }();
    return rows;
}

class EntryProbe : public ::testing::TestWithParam<size_t> {};

TEST_P(EntryProbe, SelectorsNamingNothingGiveNoneAndTouchNoOutput) {
    const GLAPIProbeRow& row = ProbeRows()[GetParam()];
    SCOPED_TRACE(std::string(row.szTable) + "." + row.szEntry);
    test::LogicTestEnv env;
    if (row.probe.eKind == kGLAPIProbe_Obj) {
        // A stale handle: an object made and killed.
        GOGameObj* gone = env.MakeObject("Gone", "NoSuchClass");
        ASSERT_NE(gone, nullptr);
        const GameObjHandle stale = gone->GetHandle();
        gone->Kill();
        env.Frame();
        struct Case {
            const char* name;
            uint32_t handle;
        };
        std::vector<Case> cases = {{"none", kInvalidGameObjHandle}, {"zero", 0u}, {"stale", stale}};
        if (row.probe.usType != kGOType_Any && row.probe.usType != kGOType_GameObj) {
            // A live object of another type than the entry's.
            GOGameObj* plain = env.MakeObject("Plain", "NoSuchClass");
            cases.push_back({"wrong type", plain->GetHandle()});
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_TRUE(row.pRun(row.probe, c.handle));
        }
    } else if (row.probe.eKind == kGLAPIProbe_Idx) {
        EXPECT_TRUE(row.pRun(row.probe, 0xFFFFFFFFu)) << "index 0xFFFFFFFF";
        if (row.probe.uiBound != 0xFFFFFFFFu) EXPECT_TRUE(row.pRun(row.probe, row.probe.uiBound)) << "index = count";
    }
}

INSTANTIATE_TEST_SUITE_P(AllEntries, EntryProbe, ::testing::Range<size_t>(0, ProbeRows().size()),
                         [](const ::testing::TestParamInfo<size_t>& p) {
                             const GLAPIProbeRow& row = ProbeRows()[p.param];
                             return std::string(row.szTable) + "_" + row.szEntry;
                         });

}  // namespace
