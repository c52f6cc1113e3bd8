// The front end's HUD pieces in the logic sandbox: the generic selector, the text scroll
// panel, the credits and special thanks, and the character menu.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIHUD.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "GameAssets/GameLogic/Common/HUD/HUDCharacterMenu.h"
#include "GameAssets/GameLogic/Common/HUD/HUDCredits.h"
#include "GameAssets/GameLogic/Common/HUD/HUDGenericSelector.h"
#include "GameAssets/GameLogic/Common/HUD/TextScrollPanel.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Manager/GameStateManagerVK3380.h"
#include "GameAssets/GameLogic/Common/Misc/InputEventHelper.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"
#include "Tools/Lib/HudDemoData/HudDemoData.h"
#include "Tools/Lib/PakWriter/PakWriter.h"

namespace {

using sandbox::LogicSandbox;

// Gives null when the handle finds no object or the object has no logic instance, so callers check
// the result before use. The cast is unchecked: T must be the class whose name was passed to
// Spawn. The tests call this after the sandbox has started and stepped.
template <class T>
T* FeLogicOf(LogicSandbox& sb, sandbox::Obj o) {
    GOGameObj* obj = GOGameObjMgrBC::GetObj(sb.Handle(o), nullptr, nullptr, kGOType_Any);
    return obj != nullptr && obj->GetLogicInstance() != nullptr ? static_cast<T*>(obj->GetLogicInstance()->GetLogicObj())
                                                                 : nullptr;
}

// Counts matching lines, not matches: a line that holds the text twice adds 1. The whole trace is
// searched, so a total of 1 late in a test also proves that the message was not repeated earlier.
size_t FeLines(const LogicSandbox& sb, const std::string& part) {
    size_t n = 0;
    for (const std::string& l : sb.Trace()) n += l.find(part) != std::string::npos ? 1u : 0u;
    return n;
}

// Builds a window from its rectangle as x, y, width and height. Flag 0x1 follows the visible
// argument and 0x200 is set together with a non-zero parent, so a parent of 0 means a window
// without one. The flag and parentCrc have to agree, which is why both come from the same
// argument.
huddemo::PlainWindow FeBox(uint32_t crc, uint32_t parent, float x, float y, float w, float h, bool visible = true,
                           bool text = false, uint32_t stringCrc = 0) {
    huddemo::PlainWindow p;
    p.name = "w" + std::to_string(crc);
    p.crc = crc;
    p.screen = 1;
    p.pos[0] = x, p.pos[1] = y, p.pos[2] = w, p.pos[3] = h;
    p.flags = (visible ? 0x1u : 0x0u) | (parent != 0 ? 0x200u : 0x0u);
    p.parentCrc = parent;
    p.text = text;
    p.stringCrc = stringCrc;
    return p;
}

// The game HUD's resources with extra windows and strings, in the spawned object's package.
void FeHud(sandbox::SpawnOptions& options, const std::vector<huddemo::PlainWindow>& windows,
           const std::vector<std::pair<uint32_t, std::u16string>>& labels = {}) {
    // The two callbacks run after this function has returned. Each captures its own copy of the
    // shared pointer, so the data lives as long as the options or a copy of them; capturing it by
    // reference would leave them with a dead local.
    auto data = std::make_shared<huddemo::GameHudData>();
    for (const auto& [crc, text] : labels) data->SetLabel(crc, text);
    data->AddPlainWindows(windows);
    options.resources = [data](tools::PakWriter& w) { data->WriteResources(w); };
    options.streamed = [data](tools::PakWriter& w) { data->WriteStreamed(w); };
}

// Parameter block bytes after the size word, with floats at block offsets.
std::vector<uint8_t> FeParams(const std::vector<std::pair<uint32_t, float>>& floats, uint32_t size) {
    // Offsets count from the start of the block, but the vector begins after the 4-byte size word,
    // hence the subtraction. With a size of 48 the vector has 44 bytes, and a float at block
    // offset 44 goes to bytes 40 to 43, the last that fit. Offsets below 4 or above size - 4 would
    // write outside it.
    std::vector<uint8_t> b(size - 4, 0);
    for (const auto& [offset, f] : floats) std::memcpy(&b[offset - 4], &f, 4);
    return b;
}

// --- generic selector

constexpr uint32_t kFeBase = HUDGenericSelector::kBaseCRC;

// The cursor is a child of the row and so moves with it when the row slides, while the arrows hang
// on the base and stay clear of that movement. The base and the template start hidden.
std::vector<huddemo::PlainWindow> FeSelectorWindows() {
    return {FeBox(kFeBase, 0, 0.0f, 0.5f, 1.0f, 0.4f, false),
            FeBox(HUDGenericSelector::kRowCRC, kFeBase, 0.1f, 0.0f, 0.8f, 1.0f),
            FeBox(HUDGenericSelector::kTemplateCRC, kFeBase, 0.0f, 0.1f, 0.3f, 0.8f, false),
            FeBox(HUDGenericSelector::kLeftArrowCRC, kFeBase, 0.0f, 0.4f, 0.05f, 0.2f),
            FeBox(HUDGenericSelector::kRightArrowCRC, kFeBase, 0.95f, 0.4f, 0.05f, 0.2f),
            FeBox(HUDGenericSelector::kCursorCRC, HUDGenericSelector::kRowCRC, 0.0f, 0.1f, 0.3f, 0.8f)};
}

// Call Start first, and assert its result, before Activate or the selector pointer is used: s
// stays null until then. The directory belongs to the caller and has to outlive the rig, so the
// tests declare it first.
struct FeSelectorRig {
    LogicSandbox sb;
    sandbox::Obj selector;
    sandbox::Obj listener;
    HUDGenericSelector* s = nullptr;
    explicit FeSelectorRig(const std::string& dir) : sb(dir) {
        sandbox::SpawnOptions o{.package = 2, .name = "0xA4E1B4B1"};
        FeHud(o, FeSelectorWindows());
        // Intro 0.5 s, outro 0.3 s, spacing 0.05.
        selector = sb.Spawn("HUDGenericSelector", FeParams({{12, 0.5f}, {20, 0.3f}, {24, 0.05f}, {44, 0.2f}}, 48), o);
        listener = sb.Spawn("SandboxEcho", {}, {.package = 3, .name = "Listener"});
    }
    // The step after the sandbox's start comes before the lookup of the logic object. False stands
    // for two failures: the sandbox did not start, or the selector has no logic object.
    bool Start() {
        if (!sb.Start()) return false;
        sb.Step(0.05f);
        s = FeLogicOf<HUDGenericSelector>(sb, selector);
        return s != nullptr;
    }
    // make_unique value-initialises the data, so fields left unset here are not stack garbage when
    // the struct is copied out byte by byte. A page of 0 leaves the page size to the selector,
    // which settles on 3, or on 2 for two items, in the tests below.
    void Activate(int32_t count, int32_t selected, int32_t page = 0) {
        auto data = std::make_unique<HUDGenericSelectorData>();
        data->iCount = count;
        data->iPageSize = page;
        data->iSelected = selected;
        data->hListener = sb.Handle(listener);
        std::vector<uint8_t> bytes(sizeof *data);
        std::memcpy(bytes.data(), data.get(), sizeof *data);
        sb.Send(selector, kMsg_Activate, bytes);
    }
    // An index of -1 is not a selection but the request to close, as the outro test uses it.
    void Select(int32_t index) {
        HUDGenericSelectorSelectData d{index, 0, -1, 0.0f};
        std::vector<uint8_t> bytes(sizeof d);
        std::memcpy(bytes.data(), &d, sizeof d);
        sb.Send(selector, kMsg_HUDGenericSelectorSelect, bytes);
    }
};

TEST(HUDGenericSelector, PagesCountsAndIndicesAreBounded) {
    struct Case {
        const char* name;
        int32_t count, selected;
        int32_t expectCount, expectSelected, expectPage, expectFirst;
    };
    // The page is the smaller of 3 and the clamped item total. The first visible item is the one
    // that puts the selection last on the page: for 10 items with 9 selected, 9 - 3 + 1 = 7. For
    // 61 items the total is cut to 60 while index 59 remains valid, giving 57; index 40 of 5
    // becomes 4, giving 2.
    const Case cases[] = {
        {"2 items: a page of 2", 2, 0, 2, 0, 2, 0},
        {"10 items, the last selected", 10, 9, 10, 9, 3, 7},
        {"61 items clamped to 60", 61, 59, 60, 59, 3, 57},
        {"an index past the end clamped", 5, 40, 5, 4, 3, 2},
        {"a negative index clamped", 5, -7, 5, 0, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("selector");
            FeSelectorRig rig(dir.Path());
            ASSERT_TRUE(rig.Start());
            rig.Activate(c.count, c.selected);
            EXPECT_EQ(rig.s->GetCount(), c.expectCount);
            EXPECT_EQ(rig.s->GetSelected(), c.expectSelected);
            EXPECT_EQ(rig.s->GetPageSize(), c.expectPage);
            EXPECT_EQ(rig.s->GetFirstVisible(), c.expectFirst);
            // No step runs between Activate and this check, so the row must already be at its
            // scroll position instead of sliding there from an earlier one.
            EXPECT_FLOAT_EQ(rig.s->Row().GetPosX(), rig.s->GetScrollPos(c.expectFirst)) << "placed at once";
        });
    }
}

TEST(HUDGenericSelector, TwoItemsMoveTheRightArrowOneItemLeft) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("selector");
        FeSelectorRig rig(dir.Path());
        ASSERT_TRUE(rig.Start());
        // The base position is read before activation because a short list moves the arrow away
        // from it.
        const float base = rig.s->RightArrowBase().x;
        EXPECT_FLOAT_EQ(rig.s->RightArrow().GetPosX(), base) << "a full page: at its base";
        rig.Activate(2, 0);
        // An item's width is a share of the row, and the row's width a share of the base in which
        // the arrow is placed. The product turns one item into the arrow's units; two items leave
        // one place of the usual three empty, so the arrow shifts by one item.
        const float item = rig.s->ItemWindow(0).GetWidth() * rig.s->Row().GetWidth();
        EXPECT_GT(item, 0.0f);
        EXPECT_NEAR(rig.s->RightArrow().GetPosX(), base - item, 1e-5f);
        EXPECT_FALSE(rig.s->LeftArrow().IsVisible()) << "index 0 hides the left arrow";
    });
}

TEST(HUDGenericSelector, IntroEasesInRowSlidesAndCloseRunsTheOutro) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("selector");
        FeSelectorRig rig(dir.Path());
        ASSERT_TRUE(rig.Start());
        rig.Activate(10, 0);
        // 0.05 s steps: the intro's timer passes 0.25 s on the fifth update.
        bool checked = false;
        // Half way through the intro a linear fade would give an alpha of 0.5, while the square of
        // 0.5 gives 0.25. The neighbouring steps, at 0.2 s and 0.3 s, would give 0.16 and 0.36,
        // outside the tolerance of 0.02, so the loop stops on the middle step or fails.
        for (int i = 0; i < 12 && !checked; ++i) {
            rig.sb.Step(0.05f);
            if (rig.s->GetCurrentState() == HUDGenericSelector::kIntro && std::fabs(rig.s->Row().GetAlpha() - 0.25f) < 0.02f) checked = true;
        }
        EXPECT_TRUE(checked) << "row alpha 0.25 at 0.25 s of a 0.5 s intro";
        // Eight more steps add 0.4 s to the 0.25 s reached above, which passes the end of the 0.5
        // s intro and leaves the selector idle.
        for (int i = 0; i < 8; ++i) rig.sb.Step(0.05f);
        EXPECT_EQ(rig.s->GetCurrentState(), uint32_t(HUDGenericSelector::kIdle));
        EXPECT_EQ(FeLines(rig.sb, "send kMsg_HUDGenericSelectorIntroDone -> Listener"), 1u);
        // The page moves just far enough to show the new item: from items 0 to 2, selecting 5
        // makes 5 - 3 + 1 = 3 the first visible one. The row's target changes at once, but the row
        // itself is still at its old position when start is read.
        rig.Select(5);
        EXPECT_EQ(rig.s->GetFirstVisible(), 3);
        const float target = rig.s->GetRowTarget();
        const float start = rig.s->Row().GetPosX();
        rig.sb.Step(0.05f);
        const float after = rig.s->Row().GetPosX();
        // With a step of 0.05 s the factor is 20 x 0.05 = 1, so this one step covers the whole
        // distance to the target. A different step length changes the expected share of the
        // distance.
        EXPECT_NEAR(after - start, (target - start) * 20.0f * 0.05f, 1e-4f) << "20 x distance per second";
        for (int i = 0; i < 20; ++i) rig.sb.Step(0.05f);
        EXPECT_NEAR(rig.s->Row().GetPosX(), target, 1e-3f);
        EXPECT_EQ(rig.s->GetFlags() & HUDGenericSelector::kFlag_CursorSwitching, 0u) << "the cursor has landed";
        rig.Select(-1);
        rig.sb.Step(0.05f);
        rig.sb.Step(0.05f);
        EXPECT_EQ(rig.s->GetCurrentState(), uint32_t(HUDGenericSelector::kOutro));
        // Ten steps are 0.5 s, more than the 0.3 s outro, so the selector has to be inactive
        // afterwards and its listener told once.
        for (int i = 0; i < 10; ++i) rig.sb.Step(0.05f);
        EXPECT_EQ(rig.s->GetCurrentState(), uint32_t(HUDGenericSelector::kInactive));
        EXPECT_EQ(FeLines(rig.sb, "send kMsg_HUDGenericSelectorOutroDone -> Listener"), 1u);
    });
}

// --- text scroll panel

constexpr uint32_t kFeLongText = 0x5E11A001u;
constexpr uint32_t kFeShortText = 0x5E11A002u;

// The right-hand column is laid out without overlap between arrows and track: the up arrow ends at
// 0.1, the track runs from 0.1 to 0.9, and the down arrow begins at 0.9. The windows start hidden
// and have no parent here.
std::vector<huddemo::PlainWindow> FePanelWindows() {
    return {FeBox(TextScrollPanel::kRootCRC, 0, 0.1f, 0.1f, 0.8f, 0.8f, false),
            FeBox(TextScrollPanel::kFrameCRC, 0, 0.0f, 0.0f, 0.9f, 1.0f, false),
            FeBox(TextScrollPanel::kTextCRC, 0, 0.0f, 0.0f, 1.0f, 1.0f, false, true),
            FeBox(TextScrollPanel::kUpArrowCRC, 0, 0.92f, 0.0f, 0.08f, 0.1f, false),
            FeBox(TextScrollPanel::kDownArrowCRC, 0, 0.92f, 0.9f, 0.08f, 0.1f, false),
            FeBox(TextScrollPanel::kThumbCRC, 0, 0.93f, 0.1f, 0.06f, 0.1f, false),
            FeBox(TextScrollPanel::kTrackCRC, 0, 0.95f, 0.1f, 0.02f, 0.8f, false)};
}

TEST(TextScrollPanel, ScrollsOnlyATallTextAndStopsAtItsEnds) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("textpanel");
        LogicSandbox sb(dir.Path());
        sandbox::SpawnOptions o{.package = 2, .name = "Owner"};
        std::u16string tall;
        for (int i = 0; i < 40; ++i) tall += u"LINE\n";
        FeHud(o, FePanelWindows(), {{kFeLongText, tall}, {kFeShortText, u"SHORT"}});
        // The panel is not a logic object: the test builds it directly and drives its Update by
        // hand. This echo object is spawned for its package, which carries the windows and
        // strings, so the sandbox must start and step before Initialize looks for them.
        sb.Spawn("SandboxEcho", {}, o);
        ASSERT_TRUE(sb.Start());
        sb.Step();
        TextScrollPanel panel;
        panel.Destroy();  // nothing to destroy yet
        panel.Initialize();
        ASSERT_TRUE(panel.Root().IsValid());
        const HUDWndHandle root = panel.Root().GetHandle();
        panel.Initialize();
        EXPECT_EQ(panel.Root().GetHandle(), root) << "a second Initialize creates nothing";
        panel.SetVisible(true);
        panel.SetText(gpAPIHUD->FindStringFromCRC(kFeShortText), kInvalidStringHandle);
        EXPECT_FALSE(panel.CanScroll());
        // A negative speed scrolls towards the end of the text. The short text fits its window, so
        // the request is ignored and the text stays at 0 with no thumb shown.
        panel.mfScrollSpeed = -1.0f;
        panel.Update(0.1f);
        EXPECT_FLOAT_EQ(panel.GetTextY(), 0.0f);
        EXPECT_FALSE(panel.Thumb().IsVisible());

        panel.SetText(gpAPIHUD->FindStringFromCRC(kFeLongText), kInvalidStringHandle);
        ASSERT_TRUE(panel.CanScroll()) << "lowest " << panel.GetLowest();
        panel.mfScrollSpeed = 1.0f;  // towards the start, already there
        panel.Update(0.1f);
        EXPECT_FLOAT_EQ(panel.GetTextY(), 0.0f);
        EXPECT_GE(panel.UpArrow().AnimGetTime(), 0.0f);
        // The arrow's time tells whether its animation restarted: a restart puts it back to 0,
        // otherwise it does not fall. The value is taken here to show below that scrolling down
        // leaves the up arrow alone.
        const float upTime = panel.UpArrow().GetTime();
        panel.mfScrollSpeed = -1.0f;
        panel.Update(0.1f);
        // Speed times time gives the move: -1 x 0.1 s = -0.1. Text positions run from 0 at the
        // start down to the negative value of GetLowest at the end.
        EXPECT_NEAR(panel.GetTextY(), -0.1f, 1e-5f);
        EXPECT_FLOAT_EQ(panel.DownArrow().GetTime(), 0.0f) << "the down arrow restarted";
        EXPECT_GE(panel.UpArrow().GetTime(), upTime) << "the up arrow not restarted";
        // At speed 1 these updates could move the text by 40 units in all, far enough to reach the
        // end, and the position must then equal the limit exactly instead of passing it.
        for (int i = 0; i < 400; ++i) panel.Update(0.1f);
        EXPECT_FLOAT_EQ(panel.GetTextY(), panel.GetLowest()) << "stops at the end";
        const float down = panel.DownArrow().GetTime();
        panel.Update(0.1f);
        EXPECT_GT(panel.DownArrow().GetTime(), down) << "no flash at the end";
        panel.ClearText();
        EXPECT_FALSE(panel.Thumb().IsVisible());
        EXPECT_FALSE(panel.UpArrow().IsVisible());
        panel.Destroy();
        EXPECT_FALSE(panel.IsInitialised());
    });
}

// --- credits

constexpr uint32_t kFeHeading = 0xC0DE0001u;
constexpr uint32_t kFeBody = 0xC0DE0002u;
constexpr uint32_t kFeTallBody = 0xC0DE0003u;

// Heading and body are children of the scroll window, so moving that one window moves the text. It
// begins at y = 1.0, the bottom edge of the root. The body is only 0.05 high here and has to grow
// to fit a longer text.
std::vector<huddemo::PlainWindow> FeCreditWindows() {
    return {FeBox(HUDCredits::kRootCRC, 0, 0.0f, 0.0f, 1.0f, 1.0f, false),
            FeBox(HUDCredits::kOverlayCRC, HUDCredits::kRootCRC, 0.0f, 0.0f, 1.0f, 1.0f, false),
            FeBox(HUDCredits::kScrollCRC, HUDCredits::kRootCRC, 0.1f, 1.0f, 0.8f, 1.0f, false),
            FeBox(HUDCredits::kHeadingCRC, HUDCredits::kScrollCRC, 0.0f, 0.0f, 1.0f, 0.05f, false, true),
            FeBox(HUDCredits::kBodyCRC, HUDCredits::kScrollCRC, 0.0f, 0.0f, 1.0f, 0.05f, false, true)};
}

// The credits' parameter block: the entry list at 12 (table at 20), an empty action list at 16.
std::vector<uint8_t> FeCreditParams(const std::vector<std::pair<uint32_t, uint32_t>>& entries) {
    // The list's offset is stored relative to its own place at 12, so the table at 20 is written
    // as 20 - 12 = 8, followed by the 16-bit number of entries. The table's first word is the
    // stride. Heading and body lie at 12 and 16 in each stride: 32 and 36 for the first entry, 52
    // and 56 for the second.
    const uint32_t table = 20, stride = 20;
    // The maximum keeps room for one stride when the list is empty, so the stride word can still
    // be written. The 4 bytes added at the end are spare: two entries give 64 bytes, and the last
    // body ends at 60.
    std::vector<uint8_t> b(table + stride * std::max<size_t>(entries.size(), 1) + 4, 0);
    const uint32_t size = uint32_t(b.size());
    std::memcpy(&b[0], &size, 4);
    const uint16_t offset = uint16_t(table - 12), count = uint16_t(entries.size());
    std::memcpy(&b[12], &offset, 2);
    std::memcpy(&b[14], &count, 2);
    std::memcpy(&b[table], &stride, 4);
    for (size_t i = 0; i < entries.size(); ++i) {
        std::memcpy(&b[table + i * stride + 12], &entries[i].first, 4);
        std::memcpy(&b[table + i * stride + 16], &entries[i].second, 4);
    }
    // The size word is needed to build the block at its true offsets but is dropped here, as Spawn
    // takes the bytes that follow it.
    return std::vector<uint8_t>(b.begin() + 4, b.end());
}

// The start and end messages share this layout, the movie's id followed by its duration in
// seconds; the ends sent below pass a duration of 0.
std::vector<uint8_t> FeMovie(uint32_t id, float duration) {
    std::vector<uint8_t> b(8);
    std::memcpy(&b[0], &id, 4);
    std::memcpy(&b[4], &duration, 4);
    return b;
}

TEST(HUDCredits, BlocksAreBoundedAndBodiesGrowToTheirText) {
    struct Case {
        const char* name;
        size_t entries;
        uint32_t blocks;
    };
    const Case cases[] = {{"12 entries: 10 blocks", 12, 10}, {"2 entries: 2 blocks", 2, 2}, {"none", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("credits");
            LogicSandbox sb(dir.Path());
            sandbox::SpawnOptions o{.package = 2, .name = "Credits"};
            FeHud(o, FeCreditWindows(), {{kFeHeading, u"HEADING"}, {kFeBody, u"BODY"}, {kFeTallBody, u"THE BODY OF THIS BLOCK IS A LONG TEXT THAT TAKES SEVERAL LINES OF ITS WINDOW ONCE WRAPPED AT ITS WIDTH, AND MORE WORDS STILL TO FILL A FEW MORE LINES OF THE BLOCK"}});
            std::vector<std::pair<uint32_t, uint32_t>> entries(c.entries, {kFeHeading, kFeBody});
            // The first block gets the long body and the second a heading without a string, so the
            // checks below cover a grown window and the placing of a block whose heading is empty.
            if (!entries.empty()) entries[0].second = kFeTallBody;
            if (entries.size() > 1) entries[1].first = 0x0BADC0DEu;  // no such string: empty heading
            const sandbox::Obj credits = sb.Spawn("HUDCredits", FeCreditParams(entries), o);
            ASSERT_TRUE(sb.Start());
            sb.Step();
            HUDCredits* cr = FeLogicOf<HUDCredits>(sb, credits);
            ASSERT_NE(cr, nullptr);
            EXPECT_EQ(cr->GetBlockCount(), c.blocks);
            cr->DoLayout(0, 3);
            // Block 1 is read below, so the layout checks need two blocks; the case without
            // entries stops at the block total.
            if (c.blocks >= 2) {
                const HUD& body = cr->Block(0).body;
                EXPECT_GT(body.GetHeight(), 0.05f * 2.0f) << "a text of several lines grows its window";
                // The string's height is measured as a share of its window, so a value near 1.0
                // means that the window grew to the text's height and no further. The next block's
                // heading then starts 0.002 below the bottom of this body.
                EXPECT_NEAR(gpAPIHUD->TextWndGetStringHeight(body.GetHandle(), nullptr), 1.0f, 0.02f) << "and then fits it";
                EXPECT_NEAR(cr->Block(1).heading.GetPosY(), body.GetPosY() + body.GetHeight() + 0.002f, 1e-4f);
                EXPECT_TRUE(cr->Block(c.blocks - 1).body.IsVisible());
            }
        });
    }
}

TEST(HUDCredits, ScrollFollowsTheMovieAndOnlyItsOwnMovieEndsIt) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("credits");
        LogicSandbox sb(dir.Path());
        sandbox::SpawnOptions o{.package = 2, .name = "Credits"};
        FeHud(o, FeCreditWindows(), {{kFeHeading, u"HEADING"}, {kFeBody, u"BODY"}});
        const sandbox::Obj credits = sb.Spawn("HUDCredits", FeCreditParams({{kFeHeading, kFeBody}, {kFeHeading, kFeBody}}), o);
        const sandbox::Obj listener = sb.Spawn("SandboxEcho", {}, {.package = 3, .name = "Listener"});
        ASSERT_TRUE(sb.Start());
        sb.Step(0.1f);
        HUDCredits* cr = FeLogicOf<HUDCredits>(sb, credits);
        ASSERT_NE(cr, nullptr);
        const uint32_t l = sb.Handle(listener);
        // The activation message is just the 4-byte handle of the object that is to hear of the
        // start and the end of the credits.
        std::vector<uint8_t> who(4);
        std::memcpy(who.data(), &l, 4);
        sb.Send(credits, kMsg_Activate, who);
        sb.Step(0.1f);
        EXPECT_EQ(GameStateManager::GetBusyFlagCount(kBusyFlag_Credits), 1u);
        // The wait is limited to 15 steps, 1.5 s, so credits that do not reach the main section
        // fail the assertion below instead of hanging the test.
        for (int i = 0; i < 15 && cr->GetCurrentState() != HUDCredits::kMainSection; ++i) sb.Step(0.1f);
        ASSERT_EQ(cr->GetCurrentState(), uint32_t(HUDCredits::kMainSection));
        EXPECT_EQ(FeLines(sb, "send kMsg_CreditsStarted -> Listener"), 1u);
        sb.Step(0.1f);
        EXPECT_FLOAT_EQ(cr->ScrollWindow().GetPosY(), 1.0f) << "no duration yet";
        EXPECT_FLOAT_EQ(cr->GetOverlayAlpha(), 1.0f);
        sb.Send(credits, GameMessages::kMsg_MovieStarted, FeMovie(3, 2.0f));
        for (int i = 0; i < 10; ++i) sb.Step(0.1f);
        const float mid = cr->ScrollWindow().GetPosY();
        const float end = -cr->GetScrollDistance();
        // The scroll runs from 1.0 to minus the scroll distance over the movie's 2 s. Ten steps of
        // 0.1 s are half of that; with a distance of 3, for example, the end would be -3 and the
        // middle 1 + (-3 - 1) x 0.5 = -1.
        EXPECT_NEAR(mid, 1.0f + (end - 1.0f) * 0.5f, 0.06f) << "half way after half the movie";
        // Id 9 is not the movie that started, which was 3. Its end still makes the overlay opaque
        // at once, before a step runs, but the state must stay in the main section.
        sb.Send(credits, GameMessages::kMsg_MovieEnded, FeMovie(9, 0.0f));
        EXPECT_FLOAT_EQ(cr->GetOverlayAlpha(), 1.0f) << "opaque again";
        sb.Step(0.1f);
        EXPECT_EQ(cr->GetCurrentState(), uint32_t(HUDCredits::kMainSection)) << "another movie does not end it";
        sb.Send(credits, GameMessages::kMsg_MovieEnded, FeMovie(3, 0.0f));
        sb.Step(0.1f);
        EXPECT_EQ(cr->GetCurrentState(), uint32_t(HUDCredits::kFadeOut));
        EXPECT_EQ(FeLines(sb, "[gamehud] credits done"), 1u);
        EXPECT_EQ(FeLines(sb, "send kMsg_CreditsEnded -> Listener"), 1u);
        for (int i = 0; i < 15; ++i) sb.Step(0.1f);
        // Inactive switches the object off (which leaves its states).
        EXPECT_TRUE(cr->GetCurrentState() == HUDCredits::kInactive || cr->GetCurrentState() == 0xFFFFu);
        EXPECT_FALSE(gpAPIGameObj->IsActive(sb.Handle(credits), nullptr));
        EXPECT_EQ(GameStateManager::GetBusyFlagCount(kBusyFlag_Credits), 0u);
    });
}

TEST(HUDSpecialThanks, ASecondStartReturnsStraightToTheFrontScreen) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("thanks");
        LogicSandbox sb(dir.Path());
        const sandbox::Obj thanks = sb.Spawn("HUDSpecialThanks", {}, {.package = 2, .name = "Thanks"});
        ASSERT_TRUE(sb.Start());
        sb.Step(0.1f);
        // Setting the bit marks the thanks as seen already, while the other bits are kept. The
        // wanted menu is cleared so that the value checked after the message can only come from
        // handling it.
        GameManager::smTutorialItems |= HUDSpecialThanks::kSeenBit;
        GameStateManagerVK3380::smiWantedFrontScreenMenu = 0;
        uint8_t action[8] = {};
        const uint32_t id = HUDSpecialThanks::kStartAction;
        std::memcpy(action + 4, &id, 4);
        // The struct holds a pointer to the action bytes, with the id at byte 4, and is itself
        // copied as raw bytes. The array must therefore stay alive until the message has been
        // handled; here it lasts to the end of the test body.
        DoActionData d{kInvalidGameObjHandle, action};
        std::vector<uint8_t> bytes(sizeof d);
        std::memcpy(bytes.data(), &d, sizeof d);
        EXPECT_EQ(sb.Send(thanks, kMsg_DoAction, bytes), 1);
        // This is read before the next step, so the menu has to be set while the message is
        // handled and not by a later state update.
        EXPECT_EQ(GameStateManagerVK3380::smiWantedFrontScreenMenu, kFrontScreenMenu_AfterPlay);
        sb.Step(0.1f);
        HUDSpecialThanks* t = FeLogicOf<HUDSpecialThanks>(sb, thanks);
        ASSERT_NE(t, nullptr);
        EXPECT_NE(t->GetCurrentState(), uint32_t(HUDSpecialThanks::kFadeIn)) << "not started";
        EXPECT_EQ(GameStateManager::GetBusyFlagCount(kBusyFlag_Credits), 0u);
    });
}

// --- character menu

std::vector<uint8_t> FeRequest(uint32_t caller, uint8_t mode) {
    // The request is 12 bytes: the caller's handle at 0, a data word at 4 and the mode in the
    // single byte at 8, with the last three left at 0.
    std::vector<uint8_t> b(12, 0);
    std::memcpy(&b[0], &caller, 4);
    const uint32_t data = 77;
    std::memcpy(&b[4], &data, 4);
    b[8] = mode;
    return b;
}

std::vector<uint8_t> FeInput(uint32_t input, float value) {
    InputEvent e{input, value, 1};
    std::vector<uint8_t> b(sizeof e);
    std::memcpy(b.data(), &e, sizeof e);
    return b;
}

TEST(HUDCharacterMenu, ModesHighlightsAndBack) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("charmenu");
        LogicSandbox sb(dir.Path());
        const sandbox::Obj menu = sb.Spawn("HUDCharacterMenu", {}, {.package = 2, .name = "CharMenu"});
        // This echo object bears the name to which the menu sends its close request, so the trace
        // can show the send at the end of the test.
        sb.Spawn("SandboxEcho", {}, {.package = 3, .name = "0xACCC1642"});
        const sandbox::Obj caller = sb.Spawn("SandboxEcho", {}, {.package = 3, .name = "Caller"});
        ASSERT_TRUE(sb.Start());
        sb.Step();
        HUDCharacterMenu* m = FeLogicOf<HUDCharacterMenu>(sb, menu);
        ASSERT_NE(m, nullptr);
        sb.Send(menu, kMsg_Activate, FeRequest(sb.Handle(caller), 7));
        // The menu opens on the item that belongs to the mode in the request: mode 7 highlights
        // item 1. Two moves to the right then reach item 3, the last.
        EXPECT_EQ(m->GetHighlighted(), 1);
        EXPECT_EQ(m->GetChosenMode(), 7u);
        sb.Send(menu, kMsg_HUDGlobalsOpened);
        sb.Step();
        // Right to the end, then once more: no change and no sound.
        sb.Send(menu, kMsg_InputEvent, FeInput(7, 1.0f));
        sb.Send(menu, kMsg_InputEvent, FeInput(7, 1.0f));
        EXPECT_EQ(m->GetHighlighted(), 3);
        // Looking up a cue and playing it are added together, so an unchanged sum after the extra
        // press shows that no sound was even looked for.
        const size_t cues = sb.Calls("APIAudio.PlayCueOnce").size() + sb.Calls("APIResource.FindResourceFromCRC").size();
        sb.Send(menu, kMsg_InputEvent, FeInput(7, 1.0f));
        EXPECT_EQ(m->GetHighlighted(), 3);
        EXPECT_EQ(sb.Calls("APIAudio.PlayCueOnce").size() + sb.Calls("APIResource.FindResourceFromCRC").size(), cues);
        EXPECT_EQ(m->GetChosenMode(), 7u) << "kept until confirmed";
        // Three presses go from item 3 to item 0 and the fourth must stay there, so the highlight
        // does not wrap round.
        for (int i = 0; i < 4; ++i) sb.Send(menu, kMsg_InputEvent, FeInput(7, -1.0f));
        EXPECT_EQ(m->GetHighlighted(), 0);
        // Input 10 confirms. The chosen mode changes from 7 to 4, the mode of item 0, and the
        // close request goes out while the message is handled; the state is left by the following
        // step.
        sb.Send(menu, kMsg_InputEvent, FeInput(10, 1.0f));
        EXPECT_EQ(m->GetChosenMode(), 4u);
        EXPECT_EQ(FeLines(sb, "send kMsg_HUDGlobalsRequestClose -> 0xACCC1642"), 1u) << sb.TraceText();
        sb.Step();
        EXPECT_EQ(m->GetCurrentState(), uint32_t(HUDCharacterMenu::kNoState));
    });
}

}  // namespace
