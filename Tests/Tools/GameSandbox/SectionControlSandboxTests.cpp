// The section controls in the logic sandbox, the level streaming manager answering which section
// is current: a section's start applies its dome, post effects, lights and ambiance and adds its
// swing zones, another section's start withdraws the ambiance, a shared dome stays up, and a
// respawn in the current section covers the screen and applies the post effects again.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "BaseUtils/BUCrc.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "GameAssets/GameLogic/Common/FX/PostFXInitializer.h"
#include "GameAssets/GameLogic/Common/Manager/LevelStreamingManager.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace sectioncontroltest {

struct SectionSpec {
    const char* name;
    uint32_t id;
    const char* dome;
    const char* postfx;
    const char* lights;
    std::vector<const char*> swing;
    const char* ambiance;
};

// A control's block: dome, post effects, lights, swing zones, section and ambiance.
std::vector<uint8_t> ControlBlock(const SectionSpec& s) {
    tools::ParamBlockBuilder b(84);
    const auto crc = [](const char* n) { return n != nullptr ? BUCRCGenerate(n) : 0xFFFFFFFFu; };
    b.U32(12, crc(s.dome));
    b.U32(16, crc(s.postfx));
    b.U32(20, crc(s.lights));
    if (!s.swing.empty()) {
        std::vector<uint32_t> crcs;
        for (const char* z : s.swing) crcs.push_back(crc(z));
        const size_t at = b.Record(crcs);
        b.U16(24, uint16_t(at - 24));
        b.U16(26, uint16_t(crcs.size()));
    }
    b.U32(52, 0xFFFFFFFFu);
    b.U32(60, s.id);
    b.U32(68, crc(s.ambiance));
    return b.Bytes();
}

std::vector<uint8_t> Word(uint32_t w) {
    std::vector<uint8_t> v(4);
    std::memcpy(v.data(), &w, 4);
    return v;
}

size_t Count(const sandbox::LogicSandbox& sb, const std::string& part) {
    size_t n = 0;
    for (const std::string& l : sb.Trace()) n += l.find(part) != std::string::npos ? 1 : 0;
    return n;
}

// The sandbox with the streaming manager knowing sections 1 and 2 and the helpers placed; the
// objects named by CRC (the domes as 3D objects) are found among them.
struct Arena {
    testsupport::TestTempDir dir{"sectionctl"};
    sandbox::LogicSandbox sb{dir.Path()};
    sandbox::Obj manager;
    std::map<uint32_t, sandbox::Obj> named;

    explicit Arena(const std::vector<const char*>& helpers) {
        manager = sb.Spawn("LevelStreamingManager");
        // The domes are 3D objects.
        for (const char* h : helpers) {
            named[BUCRCGenerate(h)] =
                std::string(h).rfind("Dome", 0) == 0 ? sb.Spawn("", {}, {.name = h, .type = 258}) : sb.SpawnHelper(h);
        }
        sb.Answer("APIGameObj.FindGameObjFromCRC", [this](const sandbox::Call& c) -> std::optional<sandbox::Value> {
            if (c.values.size() < 2) return std::nullopt;
            const auto it = named.find(uint32_t(c.values[1].i));
            if (it == named.end()) return sandbox::Value::Int(0xFFFFFFFFu);
            return sandbox::Value::Int(sb.Handle(it->second));
        });
        sb.AnswerValue("APIResource.FindResourceFromCRC", sandbox::Value::Int(3));
        sb.SetTracing(true);
    }
    bool Begin() {
        if (!sb.Start()) return false;
        sb.Step();  // the domes join their group
        for (uint32_t id : {1u, 2u}) {
            StreamedSection s;
            s.uiSectionId = id;
            s.uiPackageCount = 1;
            s.aPackages[0].uiPackage = 50 + id;
            std::vector<uint8_t> bytes(sizeof s);
            std::memcpy(bytes.data(), &s, sizeof s);
            sb.Send(manager, kMsg_AddSection, bytes);
        }
        return true;
    }
    void SetCurrent(uint32_t id) { sb.Send(manager, kMsg_SetCurrentSection, Word(id)); }
    // The section starts: the manager makes it current and every control hears it.
    void Start(uint32_t id, const std::vector<sandbox::Obj>& controls) {
        SetCurrent(id);
        for (sandbox::Obj o : controls) sb.Send(o, kMsg_SectionReady, Word(id));
        sb.Step();
    }
    uint32_t Handle(const char* name) { return sb.Handle(named[BUCRCGenerate(name)]); }
    bool Active(const char* name) { return gpAPIGameObj->IsActive(Handle(name), nullptr); }
};

const SectionSpec kSouth{"SouthControl", 1, "DomeSouth", "FxSouth", "LightsSouth", {"SwingA", "SwingB"}, "AmbSouth"};
const SectionSpec kNorth{"NorthControl", 2, "DomeNorth", "FxNorth", nullptr, {}, "AmbNorth"};
const std::vector<const char*> kHelpers{"DomeSouth", "DomeNorth", "FxSouth", "FxNorth", "LightsSouth"};

TEST(SectionControlSandbox, StartsApplyTheSectionAndWithdrawTheOther) {
    test::RunInChildProcess([] {
        Arena a(kHelpers);
        const sandbox::Obj south = a.sb.Spawn("GenericSectionControl", ControlBlock(kSouth), {.package = 21, .name = kSouth.name});
        const sandbox::Obj north = a.sb.Spawn("GenericSectionControl", ControlBlock(kNorth), {.package = 22, .name = kNorth.name});
        ASSERT_TRUE(a.Begin());
        a.Start(1, {south, north});
        const std::string t1 = a.sb.TraceText();
        EXPECT_EQ(Count(a.sb, "section 1 start SouthControl"), 1u) << t1;
        EXPECT_EQ(Count(a.sb, "ambiance on SouthControl"), 1u) << t1;
        EXPECT_EQ(Count(a.sb, "swing 2 zones"), 1u) << t1;
        EXPECT_EQ(Count(a.sb, "dome DomeSouth"), 1u) << t1;
        EXPECT_TRUE(a.Active("DomeSouth"));
        EXPECT_FALSE(a.Active("DomeNorth"));
        a.Start(2, {south, north});
        const std::string t2 = a.sb.TraceText();
        EXPECT_EQ(Count(a.sb, "section 2 start NorthControl"), 1u) << t2;
        EXPECT_EQ(Count(a.sb, "ambiance off SouthControl"), 1u) << t2;
        EXPECT_EQ(Count(a.sb, "ambiance on NorthControl"), 1u) << t2;
        EXPECT_EQ(Count(a.sb, "ambiance off NorthControl"), 0u) << t2;
        EXPECT_FALSE(a.Active("DomeSouth"));
        EXPECT_TRUE(a.Active("DomeNorth"));
    });
}

// Two sections under one dome: the second start leaves the dome up, without taking it down.
TEST(SectionControlSandbox, SharedDomeStaysUp) {
    test::RunInChildProcess([] {
        Arena a(kHelpers);
        SectionSpec north = kNorth;
        north.dome = "DomeSouth";
        const sandbox::Obj s = a.sb.Spawn("GenericSectionControl", ControlBlock(kSouth), {.package = 21, .name = kSouth.name});
        const sandbox::Obj n = a.sb.Spawn("GenericSectionControl", ControlBlock(north), {.package = 22, .name = north.name});
        ASSERT_TRUE(a.Begin());
        a.Start(1, {s, n});
        a.Start(2, {s, n});
        EXPECT_EQ(Count(a.sb, "dome DomeSouth"), 1u) << a.sb.TraceText();
        EXPECT_TRUE(a.Active("DomeSouth"));
    });
}

// The first start with the hero not spawned spawns it; the respawn's reset covers the screen in
// the current section, applies its lights with 1 and forgets the post effects, which the
// respawned hero's broadcast applies again.
TEST(SectionControlSandbox, FirstStartSpawnsAndRespawnReappliesPostEffects) {
    test::RunInChildProcess([] {
        Arena a(kHelpers);
        const sandbox::Obj s = a.sb.Spawn("GenericSectionControl", ControlBlock(kSouth), {.package = 21, .name = kSouth.name});
        ASSERT_TRUE(a.Begin());
        a.Start(1, {s});
        // The trace names the value as the message table does (it is also kMsg_PiPSetCamera).
        const std::string lens = "send " + sandbox::LogicSandbox::MessageName(PostFXInitializer::kMsg_InitAllOnLens) + " -> FxSouth";
        // Not spawned yet: no post effects, and the hero's respawn is asked for.
        EXPECT_EQ(Count(a.sb, lens), 0u);
        EXPECT_EQ(Count(a.sb, "respawn: reset"), 1u) << a.sb.TraceText();
        for (int i = 0; i < 8; ++i) a.sb.Step();
        const std::string t = a.sb.TraceText();
        EXPECT_EQ(Count(a.sb, "kMsg_TransitionScreenRequest"), 1u) << t;
        EXPECT_EQ(Count(a.sb, "send kMsg_LightsOn -> LightsSouth"), 2u) << t;
        EXPECT_EQ(Count(a.sb, lens), 1u) << t;
        // A second respawn applies them again: the reset forgot the current initializer.
        a.sb.Send(s, kMsg_RespawnReset);
        a.sb.Send(s, kMsg_Respawned);
        EXPECT_EQ(Count(a.sb, "kMsg_TransitionScreenRequest"), 2u);
        EXPECT_EQ(Count(a.sb, lens), 2u) << a.sb.TraceText();
    });
}

// A control whose block names no section (-1) owns none: a start naming -1 neither starts it nor
// spawns the hero; it only withdraws its ambiance as any other section's start does.
TEST(SectionControlSandbox, NoSectionNeverStarts) {
    test::RunInChildProcess([] {
        Arena a(kHelpers);
        SectionSpec none = kSouth;
        none.id = 0xFFFFFFFFu;
        const sandbox::Obj s = a.sb.Spawn("GenericSectionControl", ControlBlock(none), {.package = 21, .name = kSouth.name});
        ASSERT_TRUE(a.Begin());
        a.sb.Send(s, kMsg_SectionReady, Word(0xFFFFFFFFu));
        a.sb.Step();
        const std::string t = a.sb.TraceText();
        EXPECT_EQ(Count(a.sb, "start SouthControl"), 0u) << t;
        EXPECT_EQ(Count(a.sb, "respawn: reset"), 0u) << t;
        EXPECT_EQ(Count(a.sb, "post q-1 kMsg_SectionStopAmbiance -> SouthControl"), 1u) << t;
    });
}

}  // namespace sectioncontroltest
