// The button help bar on the game HUD's windows in the logic sandbox: which layer shows, its
// wrapper priority, the frames behind the labels, the extra text lines and the reset.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Engine/GameLogic/GLAPIHUD.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/HUD/HUDButtonHelper.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

// The payload is the raw bytes of the message struct. The struct is value-initialised first, so a
// member that is not set here goes out as zero.
std::vector<uint8_t> MaskPayload(uint8_t layer, uint32_t mask) {
    ButtonHelpMaskData d{};
    d.uiLayer = layer;
    d.uiMask = mask;
    std::vector<uint8_t> bytes(sizeof d);
    std::memcpy(bytes.data(), &d, sizeof d);
    return bytes;
}

// A text line that is not wanted is passed as kInvalidStringHandle. The layer then has no such
// line, and its window is expected to stay hidden.
std::vector<uint8_t> TextsPayload(uint8_t layer, StringHandle a, StringHandle b) {
    ButtonHelpTextsData d{};
    d.uiLayer = layer;
    d.hTextA = a;
    d.hTextB = b;
    std::vector<uint8_t> bytes(sizeof d);
    std::memcpy(bytes.data(), &d, sizeof d);
    return bytes;
}

// The bar's layout lines of the trace so far.
std::vector<std::string> Layouts(const sandbox::LogicSandbox& sb) {
    std::vector<std::string> out;
    for (const std::string& l : sb.Trace()) {
        const size_t at = l.find("[gamehud] button help ");
        // 22 is the length of the searched tag with its trailing space, so what is left starts
        // with "layer N priority P: " or is just "hidden". The tests compare from the first
        // character and rely on this.
        if (at != std::string::npos) out.push_back(l.substr(at + 22));
    }
    return out;
}

// Bit 0 of the window flags is the visible bit. A window that is not found also reads as not
// visible, which is why the layer test first asserts that the container exists before it expects
// it hidden.
bool Visible(uint32_t crc) {
    const HUDWndHandle w = gpAPIHUD->FindHUDWndFromCRC(crc);
    return w != kInvalidHUDWndHandle && (gpAPIHUD->WndGetFlags(w) & 1u) != 0;
}

uint32_t WrapperPriority() {
    const HUDElementData* r = HUDManager::GetElementData(HUDButtonHelper::kElementId);
    return r != nullptr ? gpAPIHUD->WndGetPriority(r->hWrapper) : 0;
}

// The bar on the game HUD's windows, after its first frame (an invalid Obj when it did not start).
sandbox::Obj StartButtonHelp(sandbox::LogicSandbox& sb) {
    // The HUD resources have to be in the options before the spawn, since the bar looks for its
    // windows there. Callers assert Valid() on the result, because a failed start gives back a
    // default Obj.
    sandbox::SpawnOptions options;
    sandbox::AddGameHudResources(options);
    const sandbox::Obj bar = sb.Spawn("HUDButtonHelper", {}, options);
    if (!sb.Start()) return sandbox::Obj{};
    sb.Step();
    return bar;
}

TEST(HUDButtonHelperTest, TheFirstNonEmptyLayerShowsWithItsPriority) {
    // The sandbox works on process-wide state such as gpAPIHUD and the HUDManager records. In a
    // child process nothing of it reaches the next test.
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("buttonhelp-layers");
        sandbox::LogicSandbox sb(dir.Path());
        const sandbox::Obj bar = StartButtonHelp(sb);
        ASSERT_TRUE(bar.Valid());
        ASSERT_NE(gpAPIHUD->FindHUDWndFromCRC(HUDButtonHelper::kContainerCRC), kInvalidHUDWndHandle);
        EXPECT_FALSE(Visible(HUDButtonHelper::kContainerCRC)) << "hidden until something is asked for";

        sb.Send(bar, kMsg_SetButtonHelpMask, MaskPayload(1, 0x3));
        ASSERT_EQ(Layouts(sb).size(), 1u);
        // rfind with position 0 can match at the start only, so this is a "starts with" check; the
        // label text after the colon is left open.
        EXPECT_EQ(Layouts(sb).back().rfind("layer 1 priority 1990: ", 0), 0u) << Layouts(sb).back();
        EXPECT_TRUE(Visible(HUDButtonHelper::kContainerCRC));
        EXPECT_EQ(WrapperPriority(), 1990u);
        sb.Send(bar, kMsg_SetButtonHelpMask, MaskPayload(1, 0x3));
        EXPECT_EQ(Layouts(sb).size(), 1u) << "the same mask again: no new layout";

        // Layer 1 still holds its mask 0x3 here. Layer 0 comes first in the order, so it takes
        // over the bar and the wrapper's priority goes from 1990 to 2510.
        sb.Send(bar, kMsg_SetButtonHelpMask, MaskPayload(0, 0x40000004));
        ASSERT_EQ(Layouts(sb).size(), 2u);
        EXPECT_EQ(Layouts(sb).back().rfind("layer 0 priority 2510: ", 0), 0u) << Layouts(sb).back();
        EXPECT_EQ(WrapperPriority(), 2510u);
        // A zero mask empties layer 0. The bar falls back to layer 1 without a new message for it,
        // so the mask of a covered layer must be kept.
        sb.Send(bar, kMsg_SetButtonHelpMask, MaskPayload(0, 0));
        EXPECT_EQ(Layouts(sb).back().rfind("layer 1 ", 0), 0u) << "layer 1 again";
        sb.Send(bar, kMsg_SetButtonHelpMask, MaskPayload(1, 0));
        EXPECT_EQ(Layouts(sb).back(), "hidden");
        EXPECT_FALSE(Visible(HUDButtonHelper::kContainerCRC));
        sb.Send(bar, kMsg_SetButtonHelpMask, MaskPayload(2, 0x1));
        EXPECT_EQ(Layouts(sb).back(), "hidden") << "a third layer is ignored";
    });
}

TEST(HUDButtonHelperTest, FramesGoBehindTheFirstFourFramedLabelsOnly) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("buttonhelp-frames");
        sandbox::LogicSandbox sb(dir.Path());
        const sandbox::Obj bar = StartButtonHelp(sb);
        ASSERT_TRUE(bar.Valid());
        // `line` is the part of the trace that holds labels and frame count; `frames` also says
        // how many "(x,y,w,h)" groups are read from the rest of the line.
        struct Case {
            const char* name;
            uint32_t mask;
            const char* line;
            uint32_t frames;
        };
        // The cases run on one bar and one layer without a reset, and each mask replaces the one
        // before. Neighbouring masks have to differ, since an unchanged mask writes no new layout
        // line. 0x1F sets bits 0 to 4: five labels, but the frames end at four.
        const Case cases[] = {
            {"two framed labels", 0x3, "\"\\HEROMOVEX\\ MOVE  \\JUMP\\ JUMP  \" frames 2", 2},
            {"five framed labels: four frames", 0x1F,
             "\"\\HEROMOVEX\\ MOVE  \\JUMP\\ JUMP  \\PUNCH\\ PUNCH  \\THROW\\ THROW  \\GRAB\\ GRAB  \" frames 4", 4},
            {"bits 30 and 31: labels without frames", 0xC0000000u, "\"BACK  OK  \" frames 0", 0},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            sb.Send(bar, kMsg_SetButtonHelpMask, MaskPayload(0, c.mask));
            const std::string layout = Layouts(sb).back();
            EXPECT_NE(layout.find(c.line), std::string::npos) << layout;
            // The frames' row is centred: it starts at 0.5 minus half the widths.
            if (c.frames == 0) continue;
            float total = 0.0f, first = 0.0f;
            const char* p = layout.c_str() + layout.find(" (");
            for (uint32_t i = 0; i < c.frames; ++i) {
                float x = 0, y = 0, w = 0, h = 0;
                // The assert must come before the strchr below: on a malformed group there may be
                // no closing bracket to step over.
                ASSERT_EQ(std::sscanf(p, " (%f,%f,%f,%f)", &x, &y, &w, &h), 4) << p;
                if (i == 0) first = x;
                EXPECT_GT(w, 0.0f) << "frame " << i << " measured";
                total += w;
                // Moves past the closing bracket of this group, so that p stands on the space that
                // opens the next one.
                p = std::strchr(p + 1, ')') + 1;
            }
            // With widths adding up to 0.4, for instance, the first frame has to start at 0.5 -
            // 0.2 = 0.3. The widths come from printed numbers, hence the tolerance.
            EXPECT_NEAR(first, 0.5f - total * 0.5f, 0.002f);
        }
    });
}

TEST(HUDButtonHelperTest, TextsAloneShowTheBarAndResetHidesIt) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("buttonhelp-texts");
        sandbox::LogicSandbox sb(dir.Path());
        const sandbox::Obj bar = StartButtonHelp(sb);
        ASSERT_TRUE(bar.Valid());
        // The handle must be a real one: with an invalid handle the message below would carry no
        // text at all and the layer would stay empty.
        const StringHandle back = gpAPIHUD->FindStringFromCRC(0x7B94AA08u);
        ASSERT_NE(back, kInvalidStringHandle);
        sb.Send(bar, kMsg_SetButtonHelpTexts, TextsPayload(0, back, kInvalidStringHandle));
        EXPECT_NE(Layouts(sb).back().find("\"\" frames 0"), std::string::npos) << "no labels: " << Layouts(sb).back();
        EXPECT_TRUE(Visible(HUDButtonHelper::kContainerCRC));
        EXPECT_TRUE(Visible(HUDButtonHelper::kTextACRC)) << "line A";
        EXPECT_FALSE(Visible(HUDButtonHelper::kTextBCRC)) << "no line B";
        // Posts the message without a payload and steps so that it is delivered. The count of 1 is
        // the layout made by the texts sent before.
        sb.Post(bar, -1, kMsg_SetButtonHelpTexts);
        sb.Step();
        EXPECT_EQ(Layouts(sb).size(), 1u) << "texts without payload are ignored";

        const HUDElementData* record = HUDManager::GetElementData(HUDButtonHelper::kElementId);
        ASSERT_NE(record, nullptr);
        // Taken before the reset and compared after it: the reset may hide the bar but must not
        // replace the wrapper window that the element record points to.
        const HUDWndHandle wrapper = record->hWrapper;
        sb.Send(bar, kMsg_ButtonHelperReset);
        EXPECT_FALSE(Visible(HUDButtonHelper::kContainerCRC)) << "reset hides the bar";
        EXPECT_EQ(HUDManager::GetElementData(HUDButtonHelper::kElementId)->hWrapper, wrapper)
            << "the element keeps its one wrapper";
        // Layer 0 would win over layer 1 if it still had its line A. That layer 1 shows proves
        // that the reset cleared the stored content and did not just hide the window.
        sb.Send(bar, kMsg_SetButtonHelpTexts, TextsPayload(1, kInvalidStringHandle, back));
        EXPECT_EQ(Layouts(sb).back().rfind("layer 1 ", 0), 0u) << "the reset emptied layer 0";
    });
}

}  // namespace
