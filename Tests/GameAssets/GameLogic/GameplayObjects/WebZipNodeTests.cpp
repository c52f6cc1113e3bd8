// The web-zip node table and the node objects in the logic sandbox: registration on activation,
// the full table, removal, the hero's questions and a short parameter block.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "GameAssets/GameLogic/BaseGameplay/WebNode/WebZipNode.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Support/ChildProcess.h"
#include "Support/LogRecorder.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

using sandbox::LogicSandbox;

// A node block's fields (after the size word), at their byte offsets.
std::vector<uint8_t> ZnBlock(uint32_t bytes, const std::vector<std::pair<uint32_t, uint32_t>>& words) {
    // The vector leaves out the size word, so block offset 0x0C lands at index 8 and a 72-byte
    // block gives 68 bytes. Each offset has to lie between 4 and bytes - 4 for the copy to stay
    // inside the vector; fields not listed stay zero.
    std::vector<uint8_t> b(bytes - 4, 0);
    for (const auto& [offset, w] : words) std::memcpy(&b[offset - 4], &w, 4);
    return b;
}

// Gives the float's bit pattern, so that float fields can stand in the same word list as integers
// and handles.
uint32_t ZnF(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

// The same four bytes carry the preset in and the answer out, so a handler that writes nothing
// hands the preset back. Callers pick a preset that differs from the expected answer to prove that
// the handler wrote it.
uint32_t ZnQuery(LogicSandbox& sb, sandbox::Obj o, uint32_t message, uint32_t preset) {
    std::vector<uint8_t> out(4);
    std::memcpy(out.data(), &preset, 4);
    EXPECT_EQ(sb.SendQuery(o, message, &out), 1);
    uint32_t v;
    std::memcpy(&v, out.data(), 4);
    return v;
}

// The table is static and shared by the tests in this process, so it is cleared before the first
// add and again at the end. The recorder has to exist before the refused add, whose log line is
// checked afterwards.
TEST(WebZipNodeTable, HoldsAtMost250AndRemovesByMovingTheLast) {
    test::LogRecorder log({"logic"});
    WebZipNode::ClearNodeRecords();
    MinimalNode n;
    // Slot i gets handle 1000 + i, so the last slot, 249, holds 1249. The removal check below
    // relies on this numbering.
    for (uint32_t i = 0; i < WebZipNode::kMaxNodes; ++i) {
        n.hNode = 1000 + i;
        ASSERT_TRUE(WebZipNode::AddNodeRecord(n));
    }
    EXPECT_EQ(WebZipNode::GetRegisterWebZipNodeCount(), 250u);
    // 5000 is 0x1388, the handle the log line must show in eight hex digits.
    n.hNode = 5000;
    EXPECT_FALSE(WebZipNode::AddNodeRecord(n)) << "the 251st is refused";
    EXPECT_EQ(WebZipNode::GetRegisterWebZipNodeCount(), 250u);
    const std::vector<std::string> lines = log.Lines("logic", "web-zip node table full");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("node 0x00001388 not registered"), std::string::npos) << lines[0];

    // Handle 1003 sits in slot 3. Removal copies 1249 from the last slot into it, so the order of
    // records is not kept and an index must not be held across a removal.
    EXPECT_TRUE(WebZipNode::RemoveNodeRecord(1003));
    EXPECT_EQ(WebZipNode::GetRegisterWebZipNodeCount(), 249u);
    EXPECT_EQ(WebZipNode::GetRegisterWebZipNode()[3].hNode, 1249u) << "the last record fills the hole";
    EXPECT_FALSE(WebZipNode::RemoveNodeRecord(1003)) << "gone already";
    // n still carries handle 5000, refused while the table was full; the one freed slot is enough
    // to take it now.
    EXPECT_TRUE(WebZipNode::AddNodeRecord(n));
    WebZipNode::ClearNodeRecords();
    EXPECT_EQ(WebZipNode::GetRegisterWebZipNodeCount(), 0u);
}

// The block's own size word decides: 72 is a plain node and 76 a longer one. A record without a
// block counts as plain, so IsExtended may be asked before pArgs is set.
TEST(WebZipNodeTable, ExtendedNodesAreThoseWithALongerBlock) {
    ParamDescBlocks::WebZipNodeArgs plain, spline;
    plain.uiSize = 72;
    spline.uiSize = 76;
    MinimalNode n;
    EXPECT_FALSE(n.IsExtended()) << "no block";
    n.pArgs = &plain;
    EXPECT_FALSE(n.IsExtended());
    n.pArgs = &spline;
    EXPECT_TRUE(n.IsExtended());
}

TEST(WebZipNodeArgs, ReadThroughBounds) {
    // bytes is the size the block claims, and the other members are what Read should give for it.
    // The buffer is 72 bytes in each row, so only the claimed size does the cutting.
    struct Row {
        const char* name;
        uint32_t bytes;
        float margin;
        uint32_t outside;
        uint32_t kind;
    };
    // A claimed size of 0x28 still covers the word at 0x24 but not the one at 0x38, so the kind
    // falls back to 0. With 0x0C the block ends exactly where the margin starts, and the margin
    // falls back too.
    const Row rows[] = {
        {"whole block", 72, 0.5f, 1, 3},
        {"cut after the zone sense", 0x28, 0.5f, 1, 0},
        {"cut before the margin", 0x0C, 0.0f, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<uint8_t> block(72, 0);
        std::memcpy(block.data(), &row.bytes, 4);
        const float margin = 0.5f;
        const uint32_t outside = 1, kind = 3, zone = 0xAABBCCDDu;
        std::memcpy(block.data() + 0x0C, &margin, 4);
        std::memcpy(block.data() + 0x20, &zone, 4);
        std::memcpy(block.data() + 0x24, &outside, 4);
        std::memcpy(block.data() + 0x38, &kind, 4);
        ParamDescBlocks::WebZipNodeArgs a;
        ASSERT_TRUE(ParamDescBlocks::WebZipNodeArgs::Read(block.data(), a));
        EXPECT_EQ(a.uiSize, row.bytes);
        EXPECT_EQ(a.fAnchorValue1, row.margin);
        EXPECT_EQ(a.bOutsideZone, row.outside);
        EXPECT_EQ(a.uiAnchorKind, row.kind);
        // The zone word defaults to all ones instead of 0. Sizes 72 and 0x28 reach past 0x20 and
        // read the stored value; 0x0C does not.
        EXPECT_EQ(a.uiZoneCRC, row.bytes > 0x20 ? 0xAABBCCDDu : 0xFFFFFFFFu) << "past the block: -1";
    }
    ParamDescBlocks::WebZipNodeArgs a;
    EXPECT_FALSE(ParamDescBlocks::WebZipNodeArgs::Read(nullptr, a));
    // The size is whole here, so the margin is rejected for its value alone: 0x7FC00000 is a quiet
    // NaN. Read still succeeds, since one bad field does not spoil the block.
    std::vector<uint8_t> nan(72, 0);
    const uint32_t size = 72, bits = 0x7FC00000u;
    std::memcpy(nan.data(), &size, 4);
    std::memcpy(nan.data() + 0x0C, &bits, 4);
    ASSERT_TRUE(ParamDescBlocks::WebZipNodeArgs::Read(nan.data(), a));
    EXPECT_EQ(a.fAnchorValue1, 0.0f) << "a margin that is not a number reads as 0";
}

TEST(WebZipNodeObject, RegistersAnswersAndLeaves) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("webzipnode");
        LogicSandbox sb(dir.Path());
        WebZipNode::ClearNodeRecords();
        // The word at 0x2C makes this node start active; the idle node below differs by a 0 there.
        // The values 0.5, 14, 2, 0x77 and 1.5 are distinct so that a field read from the wrong
        // offset shows up in the answers.
        const std::vector<uint8_t> block =
            ZnBlock(72, {{0x0C, ZnF(0.5f)}, {0x10, ZnF(14.0f)}, {0x1C, 2}, {0x2C, 1}, {0x30, 1}, {0x34, 0x77}, {0x38, 0},
                         {0x3C, ZnF(1.5f)}, {0x44, 0}});
        const sandbox::Obj node = sb.Spawn("WebZipNode", block, {.name = "PostNode"});
        const sandbox::Obj idle = sb.Spawn("WebZipNode", ZnBlock(72, {{0x2C, 0}}), {.name = "IdleNode"});
        ASSERT_TRUE(sb.Start());
        // Registration travels as a message the node posts to itself, so the table is read only
        // after a step has delivered it.
        sb.Step();
        ASSERT_EQ(WebZipNode::GetRegisterWebZipNodeCount(), 1u) << "only the node that starts active";
        // rec refers to a live table slot. It is read only up to the block checks, before later
        // messages add or move records.
        const MinimalNode& rec = WebZipNode::GetRegisterWebZipNode()[0];
        EXPECT_EQ(rec.hNode, sb.Handle(node));
        EXPECT_EQ(rec.hZone, kInvalidGameObjHandle);
        EXPECT_EQ(rec.uiGroupId, WebZipNode::kGroupId);
        EXPECT_EQ(rec.bNoSphere, 1);
        ASSERT_NE(rec.pArgs, nullptr);
        EXPECT_EQ(rec.pArgs->fAnchorValue1, 0.5f);
        EXPECT_FALSE(rec.IsExtended());

        // The hero's questions.
        std::vector<uint8_t> params(sizeof(AnchorParams));
        // The buffer starts as a default AnchorParams because the handler fills only some of its
        // fields. hPath is not written, so its default has to survive the round trip.
        AnchorParams fresh;
        std::memcpy(params.data(), &fresh, sizeof fresh);
        ASSERT_EQ(sb.SendQuery(node, kMsg_GetNodeParamData, &params), 1);
        AnchorParams got;
        std::memcpy(&got, params.data(), sizeof got);
        EXPECT_EQ(got.ucKind, 0);
        EXPECT_EQ(got.uiFirstMode, 2u);
        EXPECT_EQ(got.uiSecondMode, 0u);
        EXPECT_EQ(got.fReachMargin, 0.5f);
        EXPECT_EQ(got.fFirstTuning, 14.0f);
        EXPECT_EQ(got.fSecondTuning, 1.5f);
        EXPECT_EQ(got.hZone, kInvalidGameObjHandle);
        EXPECT_EQ(got.hPath, kInvalidGameObjHandle) << "left as it was";
        EXPECT_EQ(got.bFlag0, 1);
        EXPECT_EQ(got.bFlag1, 0);
        EXPECT_EQ(ZnQuery(sb, node, kMsg_SwingAnchorTaken, 0), 0x77u) << "the node's surface";
        // The preset is 0, so the all-ones answer comes from the node itself and means that nobody
        // holds it.
        EXPECT_EQ(ZnQuery(sb, node, kMsg_GetWebZipNodeUser, 0), 0xFFFFFFFFu) << "free";
        const uint32_t hero = 0x1234u;
        std::vector<uint8_t> word(4);
        std::memcpy(word.data(), &hero, 4);
        EXPECT_EQ(sb.Send(node, kMsg_SetWebZipNodeUser, word), 1);
        EXPECT_EQ(ZnQuery(sb, node, kMsg_GetWebZipNodeUser, 0), hero);
        // Releasing the rider resets the user without naming it; the next query gives the free
        // value again.
        EXPECT_EQ(sb.Send(node, kMsg_ZipReleaseRider), 1);
        EXPECT_EQ(ZnQuery(sb, node, kMsg_GetWebZipNodeUser, 0), 0xFFFFFFFFu);

        // Activation and deactivation.
        sb.Send(idle, kMsg_Activate);
        sb.Send(node, kMsg_Activate);  // in already: not twice
        sb.Step();
        EXPECT_EQ(WebZipNode::GetRegisterWebZipNodeCount(), 2u);
        // Deactivation takes the record out at once, with no step in between, unlike registration.
        // The idle node's record then moves from slot 1 to slot 0.
        sb.Send(node, kMsg_Deactivate);
        ASSERT_EQ(WebZipNode::GetRegisterWebZipNodeCount(), 1u);
        EXPECT_EQ(WebZipNode::GetRegisterWebZipNode()[0].hNode, sb.Handle(idle));
        sb.Send(node, kMsg_Deactivate);
        EXPECT_EQ(WebZipNode::GetRegisterWebZipNodeCount(), 1u) << "not registered: nothing removed";
        // The idle node is still registered here, so its destruction has to remove the record;
        // otherwise the table would keep the handle and block pointer of a dead object.
        ASSERT_TRUE(sb.Unload(idle));
        EXPECT_EQ(WebZipNode::GetRegisterWebZipNodeCount(), 0u) << "a destroyed node leaves the table";
    });
}

// One node has no block at all, the other has 0x10 bytes, which end right after the margin.
// Neither the start nor an explicit Activate may register them, yet both remain live objects that
// handle messages.
TEST(WebZipNodeObject, AShortOrMissingBlockNeverRegisters) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("webzipshort");
        LogicSandbox sb(dir.Path());
        WebZipNode::ClearNodeRecords();
        const sandbox::Obj none = sb.Spawn("WebZipNode");
        const sandbox::Obj cut = sb.Spawn("WebZipNode", ZnBlock(0x10, {{0x0C, ZnF(0.25f)}}), {.name = "CutNode"});
        ASSERT_TRUE(sb.Start());
        sb.Step();
        EXPECT_EQ(WebZipNode::GetRegisterWebZipNodeCount(), 0u);
        sb.Send(cut, kMsg_Activate);
        sb.Send(none, kMsg_Activate);
        sb.Step();
        EXPECT_EQ(WebZipNode::GetRegisterWebZipNodeCount(), 0u) << "a block without every node field";
        EXPECT_EQ(sb.Send(none, kMsg_GetNodeParamData), 1) << "answers with its defaults";
        EXPECT_EQ(sb.Send(none, kMsg_SwingAnchorTaken), 1);
    });
}

TEST(WebZipNodeObject, PostedRegistrationsCompleteAndUnregisteringRemovesTheFirstMatch) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("webzipdefer");
        LogicSandbox sb(dir.Path());
        WebZipNode::ClearNodeRecords();
        const sandbox::Obj node = sb.Spawn("WebZipNode", ZnBlock(72, {{0x2C, 0}}), {.name = "LateNode"});
        ASSERT_TRUE(sb.Start());
        sb.Step();
        // A registration record of another node, as the node posts it to itself.
        WebZipNode::RegisterRecord record;
        // 0x4242 differs from the node's own handle, so its entries can be told apart in the
        // table.
        record.hNode = 0x4242u;
        // The record carries the block's address, not its contents, so the block is static to keep
        // that address valid.
        static const ParamDescBlocks::WebZipNodeArgs foreign{.uiSize = 72};
        record.pArgs = &foreign;
        std::vector<uint8_t> bytes(sizeof record);
        std::memcpy(bytes.data(), &record, sizeof record);
        EXPECT_EQ(sb.Send(node, kMsg_RegisterWebZipNode), 1) << "no record: nothing";
        sb.Send(node, kMsg_RegisterWebZipNode, bytes);  // a block that is not the node's: refused
        EXPECT_EQ(WebZipNode::GetRegisterWebZipNodeCount(), 0u);
        sb.Send(node, kMsg_Activate);
        sb.Step();
        ASSERT_EQ(WebZipNode::GetRegisterWebZipNodeCount(), 1u);
        // The pointer is now the node's own block, which passes the check that refused the foreign
        // one. The handle stays 0x4242, so the duplicate guard for the node's own registration
        // does not apply.
        record.pArgs = WebZipNode::GetRegisterWebZipNode()[0].pArgs;
        std::memcpy(bytes.data(), &record, sizeof record);
        // Both posts wait for the step, which then brings the count from 1 to 3.
        sb.Post(node, -1, kMsg_RegisterWebZipNode, bytes);
        sb.Post(node, -1, kMsg_RegisterWebZipNode, bytes);
        sb.Step();
        EXPECT_EQ(WebZipNode::GetRegisterWebZipNodeCount(), 3u) << "another object's node may be added twice";
        std::vector<uint8_t> word(4);
        const uint32_t other = 0x4242u;
        std::memcpy(word.data(), &other, 4);
        // The slots hold the node, 0x4242 and 0x4242. Removing slot 1 moves the last record into
        // it, which leaves one entry of each handle.
        sb.Send(node, kMsg_UnregisterWebZipNode, word);
        EXPECT_EQ(WebZipNode::GetRegisterWebZipNodeCount(), 2u) << "only the first match goes";
        EXPECT_EQ(WebZipNode::GetRegisterWebZipNode()[0].hNode, sb.Handle(node));
        EXPECT_EQ(WebZipNode::GetRegisterWebZipNode()[1].hNode, other);
    });
}

}  // namespace
