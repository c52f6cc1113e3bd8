// Animation events that play effects and sounds, in the logic sandbox: every event id of the
// immediate and the deferred table on a receiving object, with the calls and posts each makes
// and the answer of each handler.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "BaseUtils/BUCrc.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Common/Manager/TimeScale/TimeScaleManager.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/Misc/CommonFXUtil.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

using sandbox::LogicSandbox;

// Runs a table of animation events through the immediate and then the deferred handler of
// CommonFXUtil, on a receiver object in a logic sandbox. CfxBlock builds an event's parameter
// block, CfxRun packs it into a message, and CfxReceiverForTest unpacks it and leaves the
// handler's answer in a static that the test reads after each Send. CfxWorld has to be complete
// before the first message, because it starts the sandbox, links the objects the events name by
// CRC and empties the trace. Each case then compares both answers, the trace and, where given, the
// state of the objects.
constexpr uint32_t kNone = 0xFFFFFFFFu;

// On message 0x7E57CF01 {u32 handler (0 immediate, 1 deferred), the 20-byte event record, the
// parameter block}, runs that handler as itself and keeps its answer.
class CfxReceiverForTest : public BaseLogic {
public:
    static constexpr uint32_t kMsg_Run = 0x7E57CF01u;
    explicit CfxReceiverForTest(void* params) : BaseLogic(0, params) {}
    int32_t HandleMessage(uint32_t message, void* data) override {
        // A run request without data goes on to BaseLogic like any other message and leaves the
        // last answer as it was.
        if (message == kMsg_Run && data != nullptr) {
            const auto* p = static_cast<const uint8_t*>(data);
            uint32_t handler, blockSize;
            std::memcpy(&handler, p, 4);
            // The block's size travels as a second word before the event record, so the record
            // starts at byte 8 and the block follows it.
            std::memcpy(&blockSize, p + 4, 4);
            AnimEvent_MsgData event;
            std::memcpy(&event, p + 8, sizeof event);
            // A size of 0 hands over a null block instead of a pointer to the end of the message.
            const uint8_t* block = blockSize != 0 ? p + 8 + sizeof event : nullptr;
            // Called from inside HandleMessage because kGameObjHandle_Self stands for the object
            // whose logic is running; from the test body it would not mean the receiver.
            smuiAnswer = handler == 0
                             ? CommonFXUtil::HandleAnimEventBlock(kGameObjHandle_Self, nullptr, event, block, blockSize)
                             : CommonFXUtil::HandlePostAnimEventBlock(kGameObjHandle_Self, nullptr, event, block, blockSize);
            return 1;
        }
        return BaseLogic::HandleMessage(message, data);
    }
    // Static, so the test can read it without reaching the logic object. The next run overwrites
    // it.
    static uint32_t smuiAnswer;
};
uint32_t CfxReceiverForTest::smuiAnswer = 0;

// Provides GLInstanciateCfxReceiverForTest, which the test registers under the class name.
GL_LOGIC_FACTORY(CfxReceiverForTest)

uint32_t CfxWord(float f) {
    // Copies the bits without converting the value: 0.5f becomes 0x3F000000, which the trace shows
    // in memory order as 0000003f.
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}
uint32_t Crc(const char* name) { return BUCRCGenerate(name); }

// A parameter block: size word, two header words, then the parameter words.
std::vector<uint8_t> CfxBlock(const std::vector<uint32_t>& words) {
    // The size word counts the whole block, header included. Two parameters give 12 + 8 = 20
    // bytes, too short for the sound cue event; seven give 12 + 28 = 40, exactly what it needs.
    std::vector<uint8_t> b(12 + 4 * words.size(), 0);
    const uint32_t size = uint32_t(b.size());
    std::memcpy(b.data(), &size, 4);
    // Parameters begin at byte 12; the two header words at bytes 4 and 8 stay zero.
    for (size_t i = 0; i < words.size(); ++i) std::memcpy(b.data() + 12 + 4 * i, &words[i], 4);
    return b;
}

// Packs the message in the order the receiver reads it: handler, block size, event record, block.
// The two have to change together.
std::vector<uint8_t> CfxRun(uint32_t handler, uint32_t id, const std::vector<uint8_t>& block) {
    // The first two fields open the payload of the deferred post: 0x1234 and id 0x085B7A25 appear
    // in the trace as 34120000257a5b08.
    AnimEvent_MsgData event{0x1234u, id, 0, 0, 0.5f};
    std::vector<uint8_t> m(8 + sizeof event + block.size());
    const uint32_t size = uint32_t(block.size());
    std::memcpy(m.data(), &handler, 4);
    std::memcpy(m.data() + 4, &size, 4);
    std::memcpy(m.data() + 8, &event, sizeof event);
    if (!block.empty()) std::memcpy(m.data() + 8 + sizeof event, block.data(), block.size());
    return m;
}

// One event with its parameters and expected results. The texts and the check apply to the trace
// and state left after both handlers and one more frame, not to a single handler.
struct CfxCase {
    const char* name;
    uint32_t id;
    std::vector<uint32_t> words;
    uint32_t answerNow;    // HandleAnimEvent's answer
    uint32_t answerPost;   // HandlePostAnimEvent's answer
    std::vector<std::string> expect;   // trace lines each containing this text (in order)
    std::vector<std::string> absent;   // texts no trace line contains
    // Optional; the empty default is skipped. It looks at object state that the trace alone does
    // not prove.
    std::function<void(LogicSandbox&, struct CfxWorld&)> check = {};
};

// The world: the receiver "Hero", the objects "Target" (with a child "Child", whose own child
// is "Grandchild"), "Other", a camera holder registered for universe 0 and the time-scale
// manager.
struct CfxWorld {
    LogicSandbox& sb;
    sandbox::Obj hero, target, child, grandchild, other, holder, manager;
    explicit CfxWorld(LogicSandbox& s) : sb(s) {
        // The sound, voice and material cases pass the CRCs of these two names.
        sb.World().SetCue("DemoStep", 0.2f);
        sb.World().SetCue("DemoLineHello", 2.0f);
        manager = sb.Spawn("TimeScaleManager");
        hero = sb.Spawn("CfxReceiverForTest", {}, {.name = "DemoHero"});
        target = sb.Spawn("SandboxEcho", {}, {.name = "Target"});
        child = sb.Spawn("SandboxEcho", {}, {.name = "Child"});
        grandchild = sb.Spawn("SandboxEcho", {}, {.name = "Grandchild"});
        other = sb.Spawn("SandboxEcho", {}, {.name = "Other"});
        holder = sb.Spawn("SandboxEcho", {}, {.name = "Holder"});
        // EXPECT, because the ASSERT macros return from the function and cannot be used in a
        // constructor.
        EXPECT_TRUE(sb.Start());
        gpAPIGameObj->AddChild(sb.Handle(target), nullptr, sb.Handle(child), nullptr);
        gpAPIGameObj->AddChild(sb.Handle(child), nullptr, sb.Handle(grandchild), nullptr);
        // The hero of universe 0 is "Other", not the receiver, so an event meant for the
        // controlled object shows up as a send to Other.
        PlayerData::RegisterHero(sb.Handle(other), 0);
        // With universe 0 controlled, the camera shake events are expected at this holder.
        PlayerData::smPlayerSpecificData[0].hCameraHolder = sb.Handle(holder);
        UniverseManager::smuiControlledUniverse = 0;
        // One frame lets the set-up settle, and its trace is then dropped, so that the absent
        // texts are tested against what the event itself caused.
        sb.Step();
        sb.ClearRecord();
    }
};

// Looks for the parts in order, with unrelated lines allowed between them. On failure `missing`
// gets the first part not found after the line that matched the one before it; on success it is
// left alone.
bool InOrder(const std::vector<std::string>& trace, const std::vector<std::string>& parts, std::string& missing) {
    size_t at = 0;
    for (const std::string& part : parts) {
        while (at < trace.size() && trace[at].find(part) == std::string::npos) ++at;
        if (at == trace.size()) {
            missing = part;
            return false;
        }
        // Moves past the matched line, so one line cannot satisfy two parts.
        ++at;
    }
    return true;
}

TEST(AnimEventFx, EveryEventOfBothTables) {
    {
        const uint32_t hello = Crc("DemoLineHello"), step = Crc("DemoStep");
        // After the id come the parameter words, the immediate answer and the deferred answer. The
        // unknown id gets 0 from both, while the time scale event gets 0 from the immediate
        // handler and 1 from the deferred one. Handle 2147483649 in some expected lines is
        // 0x80000001 in decimal. Payload bytes are in memory order: the "shake anim 9" post holds
        // 9, the first word 1.0f, then 0, then the third word 5.
        const std::vector<CfxCase> cases = {
            {"notify: the receiver's handle to the object", 0x0A6C01AAu, {Crc("Target")}, 1, 0,
             {"post q-1 kMsg_AnimCursorNext -> Target"}, {}},
            {"emitter on object without an emitter", 0x176B1708u, std::vector<uint32_t>(10, kNone), 1, 0, {}, {}},
            {"actions: an empty list", 0x222CD749u, {0}, 1, 0, {"actions"}, {}},
            {"camera shake to the controlled universe's holder", 0x23C36E44u, {1, 2, CfxWord(0.5f), 3, 0, 0}, 1, 0,
             {"post q-1 kMsg_CameraShake -> Holder 01000000020000000000003f03000000"}, {}},
            {"consumed 0x25FBA1F7", 0x25FBA1F7u, {}, 1, 0, {"consumed"}, {"post q-1"}},
            {"consumed 0x83B2A5CC", 0x83B2A5CCu, {}, 1, 0, {"consumed"}, {"post q-1"}},
            {"voice line: speaker self, nobody notified", 0x30CF546Eu, {hello, 255, kNone, kNone, CfxWord(1.0f)}, 1, 0,
             {"[vo] F1 add DemoLineHello speaker DemoHero"}, {"kMsg_VO"}},
            {"voice line: another speaker, the target notified", 0x30CF546Eu,
             {hello, 255, Crc("Other"), Crc("Target"), CfxWord(1.0f)}, 1, 0, {"[vo] F1 add DemoLineHello speaker crc:18991A24"}, {}},
            {"sound cue: a block too short is ignored", 0x8F205D8Cu, {0, 0}, 0, 0,
             {"anim DemoHero 0x8F205D8C block of 20 bytes, needs 40: ignored"}, {"PlayCueEx"}},
            {"stop cue on self", 0x05498071u, {kNone, step, 0}, 1, 0, {"GetHandleAtObject 2147483649"}, {}},
            {"environment material swap with names that find nothing", 0x6A9EDF39u, {1, 2, 3}, 1, 0, {}, {}},
            {"payload sent to the object", 0x6D9A7FA7u, {7, Crc("Target")}, 1, 0, {"send 0x634A7790 -> Target"}, {}},
            {"sound cue on self", 0x8F205D8Cu, {0, 0, kNone, step, kNone, 0, kNone}, 1, 0,
             {"PlayCueEx", "anim DemoHero 0x8F205D8C sound DemoStep"}, {}},
            {"sound cue disabled", 0x8F205D8Cu, {1, 0, kNone, step, kNone, 0, kNone}, 1, 0, {}, {"PlayCueEx"}},
            {"sound cue without cue", 0x8F205D8Cu, {0, 0, kNone, kNone, kNone, 0, kNone}, 1, 0, {}, {"PlayCueEx"}},
            {"shake by distance", 0xB3896BE0u, {kNone, kNone, CfxWord(1), CfxWord(5), CfxWord(0.1f), 1, 2, CfxWord(0.5f), 3},
             1, 0, {"post q-1 kMsg_CameraShakeByDistance -> Holder"}, {}},
            {"motion trail", 0xDFD7A295u, {1, 2, 3, 1, 0, 0}, 1, 0, {}, {}},
            {"deactivate: the children, not the grandchildren", 0x085B7A25u, {Crc("Target"), 0}, 1, 1,
             {"post q-1 kMsg_PostAnimEvent -> 0x80000001 34120000257a5b08", "send kMsg_Deactivate -> Child",
             "send kMsg_Deactivate -> Target", "post deactivate"},
             {"Grandchild"},
             [](LogicSandbox& sb, CfxWorld& w) {
                 // With a second word of 0 the event stops at the direct children, so the
                 // grandchild has to stay active although its parent does not.
                 EXPECT_FALSE(gpAPIGameObj->IsActive(sb.Handle(w.target), nullptr));
                 EXPECT_FALSE(gpAPIGameObj->IsActive(sb.Handle(w.child), nullptr));
                 EXPECT_TRUE(gpAPIGameObj->IsActive(sb.Handle(w.grandchild), nullptr));
             }},
            {"kill with children", 0x085B7A25u, {Crc("Target"), 1}, 1, 1, {"post kill"}, {},
             [](LogicSandbox& sb, CfxWorld& w) {
                 // With a second word of 1 the kill goes down the whole tree, grandchild included;
                 // Other, outside the tree, shows that it goes no further.
                 EXPECT_TRUE(gpAPIGameObj->IsKilled(sb.Handle(w.target), nullptr));
                 EXPECT_TRUE(gpAPIGameObj->IsKilled(sb.Handle(w.grandchild), nullptr));
                 EXPECT_FALSE(gpAPIGameObj->IsKilled(sb.Handle(w.other), nullptr));
             }},
            {"material animation", 0x40247B95u, {1, kNone, 0, 2, step, 0, 0, kNone}, 1, 1, {"PlayCueEx {", "FindMaterialIndexFromCRC 2147483649,null,1", "post material animation"}, {}},
            {"kill parented", 0x422D17D2u, {kNone, kNone, kNone, 0}, 1, 1, {}, {}},
            {"bone to the controlled object", 0x494054DFu, {kNone}, 1, 1, {"send kMsg_WebBreak -> Other"}, {}},
            {"no effect 0x4D54446B", 0x4D54446Bu, {0, 0, 0}, 1, 0, {}, {}},
            {"no effect 0x4DA9008C", 0x4DA9008Cu, {}, 1, 1, {}, {}},
            {"no effect 0x671722F4", 0x671722F4u, {0, 0, 0}, 1, 1, {}, {}},
            {"shake anim 9", 0x803A4246u, {CfxWord(1.0f), 4, 5}, 1, 0, {"send kMsg_HolderSetShakeAnim9 -> Holder", "post q-1 kMsg_CameraShake -> Holder 090000000000803f0000000005000000"}, {}},
            {"not here 0x8DDA419D", 0x8DDA419Du, {}, 1, 0, {}, {}},
            {"not here 0xAE3E571C", 0xAE3E571Cu, {}, 1, 0, {}, {}},
            {"not here 0xF580BBB7", 0xF580BBB7u, {}, 1, 0, {}, {}},
            {"3D material swap with materials that find nothing", 0x8E08D22Bu, {1, kNone, 2}, 1, 1, {}, {"MaterialSwap("}},
            {"pause or activate a plain object: deactivated", 0x9B2C96FEu, {1, Crc("Other")}, 1, 0, {"post pause/activate"}, {},
             [](LogicSandbox& sb, CfxWorld& w) { EXPECT_FALSE(gpAPIGameObj->IsActive(sb.Handle(w.other), nullptr)); }},
            {"activate and tell", 0xAA2F5206u, {1, Crc("Other")}, 1, 0, {"send kMsg_Activate -> Other", "post activate"}, {}},
            {"spawn without a template", 0xADD880EDu, std::vector<uint32_t>(11, kNone), 1, 1, {}, {}},
            {"time scale: posted by other objects only", 0xDFA40BEEu, {1, 15, CfxWord(0.0f), CfxWord(1.0f), 30}, 0, 1, {"post q-1 kMsg_TimeScaleStart -> TimeScaleManager 010001000100000017b7d138000000000000003f0000803f0000803f28000000"}, {}},
            {"unknown id", 0x12345678u, {1, 2, 3}, 0, 0, {}, {"post q-1", "[fx]"}},
        };
        for (const CfxCase& c : cases) {
            SCOPED_TRACE(c.name);
            // A process for each case keeps static state, such as the registered hero, the
            // controlled universe and the last answer, from reaching the next case.
            test::RunInChildProcess([&c] {
            // Has to come before CfxWorld, which spawns the receiver by this class name.
            ASSERT_TRUE(GLAddLogicClass("CfxReceiverForTest", &GLInstanciateCfxReceiverForTest));
            // Declared before the sandbox, so it is destroyed after it and the files outlast their
            // user.
            testsupport::TestTempDir dir("animeventfx");
            LogicSandbox sb(dir.Path());
            CfxWorld w(sb);
            const std::vector<uint8_t> block = CfxBlock(c.words);
            sb.Send(w.hero, CfxReceiverForTest::kMsg_Run, CfxRun(0, c.id, block));
            // Read before the second Send, which overwrites the answer.
            EXPECT_EQ(CfxReceiverForTest::smuiAnswer, c.answerNow);
            sb.Send(w.hero, CfxReceiverForTest::kMsg_Run, CfxRun(1, c.id, block));
            EXPECT_EQ(CfxReceiverForTest::smuiAnswer, c.answerPost);
            // Gives the messages that the handlers posted, rather than sent, a frame to be handled
            // before the trace is judged.
            sb.Step();
            std::string missing;
            EXPECT_TRUE(InOrder(sb.Trace(), c.expect, missing)) << "missing " << missing << "\n" << sb.TraceText();
            for (const std::string& a : c.absent) {
                EXPECT_EQ(sb.TraceText().find(a), std::string::npos) << a << "\n" << sb.TraceText();
            }
            if (c.check) c.check(sb, w);
            // Setting CFX_DUMP in the environment prints the trace of every case that gets this
            // far, passing or not, which helps when expected lines have to be updated.
            if (std::getenv("CFX_DUMP")) std::fprintf(stderr, "== %s\n%s\n", c.name, sb.TraceText().c_str());
            });
        }
    }
}

}  // namespace


