// The controls: circle-pad clamp and normalisation, the input script and the derived
// pressed/released bits.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <cmath>
#include <cstdio>
#include <unistd.h>

#include "Platform/Hid/Hid.h"

namespace {

using namespace platform;

// Builds a reader with the settings shared by the stick tests. The clamp removes a dead zone of 40
// and caps at 145, leaving 0 to 105 per direction; the scale then multiplies by 1.5 / 141. A raw
// 100 becomes 60 and then about 0.638.
PadReader EngineReader() {
    PadReader r;
    r.SetStickClamp(40, 145);
    r.SetNormalizeStickScaleSettings(1.5f, 141);
    return r;
}

// Checks single stick positions through both stages, with the clamp's integer output feeding the
// normaliser.
TEST(HidStick, ClampAndNormalise) {
    struct Case {
        const char* name;
        int16_t rawX, rawY;
        float x, y;
    };
    // Expected values follow from raw minus 40, times 1.5 / 141: 87 gives 47 and so 0.5, and 134
    // gives 94 and so exactly 1. Anything further out stays at 1. The diagonal case expects 0.707
    // on each axis, because the limit applies to the length of the vector and not to each axis.
    const Case cases[] = {
        {"centre", 0, 0, 0.0f, 0.0f},
        {"inside the dead zone", 40, 0, 0.0f, 0.0f},
        {"just out of the dead zone", 41, 0, 1.5f / 141.0f, 0.0f},
        {"half way", 87, 0, 47.0f * 1.5f / 141.0f, 0.0f},
        {"full deflection reached", 134, 0, 1.0f, 0.0f},
        {"saturated", 156, 0, 1.0f, 0.0f},
        {"left and down", -156, -156, -std::sqrt(0.5f), -std::sqrt(0.5f)},
        {"up", 0, 100, 0.0f, 60.0f * 1.5f / 141.0f},
    };
    PadReader reader = EngineReader();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int16_t cx, cy;
        reader.ClampStick(c.rawX, c.rawY, &cx, &cy);
        float x, y;
        reader.NormalizeStickWithScale(cx, cy, &x, &y);
        // One raw step is worth 1.5 / 141, about 0.0106, so along an axis the tolerance is just
        // tight enough to catch a clamp that is off by one.
        EXPECT_NEAR(x, c.x, 0.01f);
        EXPECT_NEAR(y, c.y, 0.01f);
        EXPECT_LE(std::fabs(x), 1.0f);
        EXPECT_LE(std::fabs(y), 1.0f);
    }
}

// Sweeps both axes past the 145 cap, in steps of 7, to cover directions the table above leaves
// out.
TEST(HidStick, NormalisedValuesStayInRangeEverywhere) {
    PadReader reader = EngineReader();
    for (int x = -200; x <= 200; x += 7) {
        for (int y = -200; y <= 200; y += 7) {
            int16_t cx, cy;
            reader.ClampStick(int16_t(x), int16_t(y), &cx, &cy);
            float nx, ny;
            reader.NormalizeStickWithScale(cx, cy, &nx, &ny);
            // Checks the length, which is stricter than checking the axes: (1, 1) would pass per
            // axis but has length 1.41. The extra 0.0001 is room for float rounding.
            ASSERT_LE(std::hypot(nx, ny), 1.0001f) << x << "," << y;
        }
    }
}

// Writes the text to a new file and returns its path; the caller must unlink it. mkstemp fills in
// the X characters in place, so the path has to be a writable array. fclose flushes the text and
// closes the descriptor too, so the file is complete before it is loaded.
std::string WriteTemp(const char* text) {
    char path[] = "/tmp/vk_hid_XXXXXX";
    int fd = mkstemp(path);
    FILE* f = fdopen(fd, "w");
    std::fputs(text, f);
    std::fclose(f);
    return path;
}

TEST(HidScript, ParsesAndRefuses) {
    struct Case {
        const char* name;
        const char* text;
        bool ok;
    };
    // Each refused text breaks one rule. The touch case sits right on the edge: x = 320 is already
    // off the screen.
    const Case cases[] = {
        {"buttons, pad and touch", "1 a right pad 120 -30 touch 160 120\n5 none\n", true},
        {"debug pad", "# debug\n2 dbg 0x800 dstick 0.5 -0.5 0 1\n", true},
        {"unknown button", "1 z\n", false},
        {"pad missing a value", "1 pad 3\n", false},
        {"touch off the screen", "1 touch 320 10\n", false},
        {"debug stick out of range", "1 dstick 2 0 0 0\n", false},
        {"no items", "1\n", false},
        {"bad frame", "x a\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The script state is global and an accepted case leaves its script loaded, so each case
        // starts from a reset.
        HidReset();
        std::string path = WriteTemp(c.text);
        char error[512] = {0};
        EXPECT_EQ(HidLoadInputScript(path.c_str(), error, sizeof(error)), c.ok) << error;
        unlink(path.c_str());
    }
    // Leaves no script behind for the tests that run later in the same process.
    HidReset();
}

// "none" stands alone, and frames rise from line to line; a refusal names the line.
TEST(HidScript, NoneAloneAndRisingFrames) {
    struct Case {
        const char* name;
        const char* text;
        unsigned errorLine;  // 0: accepted
    };
    // Frames must strictly rise, so a repeated frame is refused as well. The pair of frame 0 lines
    // checks that 0 is treated as a real previous frame and not as "no line yet".
    const Case cases[] = {
        {"none alone", "1 a\n2 none\n", 0},
        {"rising frames", "1 a\n2 b\n# note\n9 none\n", 0},
        {"none before a button", "1 none a\n", 1},
        {"none after a button", "1 a\n2 b none\n", 2},
        {"none twice", "1 none none\n", 1},
        {"frames out of order", "5 a\n# note\n3 b\n", 3},
        {"same frame twice", "5 a\n5 b\n", 2},
        {"frame 0 after frame 0", "0 a\n0 none\n", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<HidScriptChange> changes;
        bool debug = false;
        char error[512] = {0};
        const bool ok = HidParseInputScript(c.text, std::strlen(c.text), "input.txt", &changes, &debug, error, sizeof(error));
        ASSERT_EQ(ok, c.errorLine == 0) << error;
        if (!ok) {
            const std::string prefix = "input.txt:" + std::to_string(c.errorLine) + ": ";
            EXPECT_EQ(std::string(error).rfind(prefix, 0), 0u) << error;
        }
    }
}

TEST(HidScript, DecimalFramesAndValues) {
    struct Case {
        const char* name;
        const char* text;
        bool ok;
        uint32_t frame;  // of the only change when accepted
    };
    // Frames and pad values are decimal only: "010" is 10, not octal 8, and 0x forms are refused.
    // Debug bits may be hex or decimal, but must fit in 16 bits, so 0x10000 fails. The largest
    // frame is 2^31 - 1, and one more is refused instead of wrapping.
    const Case cases[] = {
        {"leading zero is decimal", "010 a\n", true, 10},
        {"largest frame", "2147483647 none\n", true, 0x7FFFFFFF},
        {"hex frame", "0x10 a\n", false, 0},
        {"negative frame", "-1 a\n", false, 0},
        {"frame past the largest", "2147483648 a\n", false, 0},
        {"hex pad value", "1 pad 0x10 0\n", false, 0},
        {"debug bits in hex", "1 dbg 0x800\n", true, 1},
        {"debug bits in decimal", "1 dbg 2048\n", true, 1},
        {"debug bits past 16", "1 dbg 0x10000\n", false, 0},
        {"negative touch", "1 touch -1 5\n", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<HidScriptChange> changes;
        bool debug = false;
        char error[512] = {0};
        const bool ok = HidParseInputScript(c.text, std::strlen(c.text), "input.txt", &changes, &debug, error, sizeof(error));
        ASSERT_EQ(ok, c.ok) << error;
        if (!ok) {
            EXPECT_EQ(std::string(error).rfind("input.txt:1: ", 0), 0u) << error;
            continue;
        }
        ASSERT_EQ(changes.size(), 1u);
        EXPECT_EQ(changes[0].frame, c.frame);
    }
}

TEST(HidScript, StateHoldsUntilTheNextLineAndEdgesAreDerived) {
    HidReset();
    std::string path = WriteTemp("2 a pad 0 145 touch 10 20\n4 a b\n6 none\n");
    char error[256];
    ASSERT_TRUE(HidLoadInputScript(path.c_str(), error, sizeof(error))) << error;
    // The file can go before the first sample, since loading has already read all of it.
    unlink(path.c_str());
    PadReader reader = EngineReader();
    PadStatus pad;
    EXPECT_FALSE(reader.ReadLatest(&pad));  // nothing sampled yet
    struct Expect {
        uint32_t hold, trigger, release;
        int16_t stickY;
        uint8_t touch;
    };
    // A trigger is a bit that is down now and was up one frame earlier, and a release is the
    // reverse. At frame 4 A is still held, so only B triggers. The stick shows 105 because the raw
    // 145 loses the dead zone of 40.
    const Expect frames[] = {
        {0, 0, 0, 0, 0},                           // frame 1: before the first line
        {kPad_A, kPad_A, 0, 105, 1},               // frame 2
        {kPad_A, 0, 0, 105, 1},                    // frame 3: held
        {kPad_A | kPad_B, kPad_B, 0, 0, 0},        // frame 4
        {kPad_A | kPad_B, 0, 0, 0, 0},             // frame 5
        {0, 0, kPad_A | kPad_B, 0, 0},             // frame 6
    };
    for (const Expect& e : frames) {
        // Each call moves on by one frame and the first one gives frame 1, so row i of the table
        // belongs to frame i + 1. The trace comes after it to name the frame being checked.
        HidSample();
        SCOPED_TRACE(HidFrame());
        ASSERT_TRUE(reader.ReadLatest(&pad));
        EXPECT_EQ(pad.hold, e.hold);
        EXPECT_EQ(pad.trigger, e.trigger);
        EXPECT_EQ(pad.release, e.release);
        EXPECT_EQ(pad.stickY, e.stickY);
        TouchStatus touch;
        ASSERT_TRUE(HidReadTouch(&touch));
        EXPECT_EQ(touch.touch, e.touch);
    }
    DebugPadStatus dbg;
    EXPECT_FALSE(HidReadDebugPad(&dbg));  // the script never used the debug pad
    HidReset();
}

// Checks the debug pad's own edges, with states set directly by frame instead of through script
// text.
TEST(HidScript, DebugPadTrigger) {
    HidReset();
    HidFrameState s;
    s.debugButtons = 0x800;
    HidSetFrameState(2, s);
    // The empty state at frame 3 lets the button go, which produces the release seen after the
    // third sample.
    HidSetFrameState(3, HidFrameState{});
    HidSetDebugPadConnected(true);
    DebugPadStatus dbg;
    HidSample();
    ASSERT_TRUE(HidReadDebugPad(&dbg));
    // Frame 1 comes before the first state, so nothing is pressed yet; the trigger belongs to
    // frame 2.
    EXPECT_EQ(dbg.trigger, 0u);
    HidSample();
    ASSERT_TRUE(HidReadDebugPad(&dbg));
    EXPECT_EQ(dbg.trigger, 0x800u);
    HidSample();
    ASSERT_TRUE(HidReadDebugPad(&dbg));
    EXPECT_EQ(dbg.release, 0x800u);
    HidReset();
}

}  // namespace

namespace {

// A live source: adds A and a touch to the state it is handed. The user pointer carries the test's
// call counter, which shows whether the source was consulted.
void LiveHoldsA(platform::HidFrameState* s, void* calls) {
    ++*static_cast<int*>(calls);
    s->buttons |= platform::kPad_A;
    s->touched = true;
    s->touchX = 12;
}

// A window's live controls drive the pad while no script is loaded; a script, once given,
// wins over them.
TEST(HidLive, LiveInputUntilAScriptIsGiven) {
    using namespace platform;
    HidReset();
    int calls = 0;
    HidSetLiveSource(&LiveHoldsA, &calls);
    HidSample();
    PadStatus pad;
    // A new reader is made for each read. The later one still reports the release of A, although
    // it never read the earlier sample, so the edges come from the samples and not from the
    // reader's memory.
    ASSERT_TRUE(PadReader().ReadLatest(&pad));
    EXPECT_EQ(pad.hold, uint32_t(kPad_A));
    EXPECT_EQ(pad.trigger, uint32_t(kPad_A));
    TouchStatus touch;
    ASSERT_TRUE(HidReadTouch(&touch));
    EXPECT_EQ(touch.touch, 1);
    EXPECT_EQ(touch.x, 12);
    EXPECT_EQ(calls, 1);

    HidFrameState scripted;
    scripted.buttons = kPad_B;
    // The state is given for frame 1 after a sample was already taken; the next sample still picks
    // it up, as a state holds from its frame onwards.
    HidSetFrameState(1, scripted);
    HidSample();
    ASSERT_TRUE(PadReader().ReadLatest(&pad));
    // Only B is held: the script replaces the live input and is not merged with it, which is why A
    // counts as released.
    EXPECT_EQ(pad.hold, uint32_t(kPad_B));
    EXPECT_EQ(pad.release, uint32_t(kPad_A));
    EXPECT_EQ(calls, 1) << "the live source is not read while a script drives the pad";
    // The source points at the local counter, so it must be detached before this test returns.
    HidSetLiveSource(nullptr, nullptr);
    HidReset();
}

}  // namespace

// The area a script starts in: a "# start NAME" line among the comments that open the script.
TEST(HidScript, StartAreaFromTheOpeningComments) {
    struct Case {
        const char* name;
        const char* text;
        const char* area;
    };
    // The line must hold exactly one name, of at most 31 characters; the accepted ones use
    // letters, digits, "_" and "-". Anything else is an ordinary comment and gives an empty name,
    // not an error. The search ends at the first frame line, and the first valid start line wins.
    const Case cases[] = {
        {"second header line", "# offset 0\n# start Checkpoints\n10 pad 0 150\n", "Checkpoints"},
        {"blanks around", "\n  #   start\tGate_2-b  \r\n1 a\n", "Gate_2-b"},
        {"none named", "# offset 0\n1 a\n", ""},
        {"after the first frame line", "1 a\n# start Gate\n2 none\n", ""},
        {"a sentence, not a start line", "# start the walk here\n1 a\n", ""},
        {"start alone", "# start\n1 a\n", ""},
        {"bad character", "# start Ga/te\n1 a\n", ""},
        {"31 characters", "# start abcdefghijabcdefghijabcdefghij1\n", "abcdefghijabcdefghijabcdefghij1"},
        {"32 characters", "# start abcdefghijabcdefghijabcdefghij12\n", ""},
        {"first of two", "# start One\n# start Two\n", "One"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HidFindStartArea(c.text, std::strlen(c.text)), c.area);
    }
    EXPECT_EQ(HidFindStartArea(nullptr, 0), "");

    HidReset();
    const std::string path = WriteTemp("# offset 0\n# start Checkpoints\n10 pad 0 150\n");
    char error[512] = {0};
    ASSERT_TRUE(HidLoadInputScript(path.c_str(), error, sizeof(error))) << error;
    // Loading a file keeps the name for later queries until a reset clears it.
    EXPECT_EQ(HidScriptStartArea(), "Checkpoints");
    unlink(path.c_str());
    HidReset();
    EXPECT_EQ(HidScriptStartArea(), "");
}

// A "# quick-start" line among the opening comments switches the game's quick start on.
TEST(HidScript, QuickStartFromTheOpeningComments) {
    struct Case {
        const char* name;
        const char* text;
        bool quick;
    };
    // The words must fill the whole comment apart from blanks and a carriage return; with more
    // text behind them the line is just a comment.
    const Case cases[] = {
        {"third header line", "# offset 130\n# start Start\n# quick-start\n140 pad 0 150\n", true},
        {"blanks around", "  #  quick-start \r\n1 a\n", true},
        {"none", "# offset 0\n# start Start\n1 a\n", false},
        {"after the first frame line", "1 a\n# quick-start\n", false},
        {"a sentence", "# quick-start is not here\n1 a\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HidFindQuickStart(c.text, std::strlen(c.text)), c.quick);
        // The start line is still found beside it.
        if (c.quick && std::strstr(c.text, "start Start") != nullptr)
            EXPECT_EQ(HidFindStartArea(c.text, std::strlen(c.text)), "Start");
    }
    HidReset();
    // This script holds comments only, and a file without any frame line still loads.
    const std::string path = WriteTemp("# offset 130\n# start Start\n# quick-start\n");
    char error[512] = {0};
    ASSERT_TRUE(HidLoadInputScript(path.c_str(), error, sizeof(error))) << error;
    EXPECT_TRUE(HidScriptQuickStart());
    unlink(path.c_str());
    HidReset();
    EXPECT_FALSE(HidScriptQuickStart());
}
