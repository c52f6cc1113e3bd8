// The window's controls between two frames: a press and release within one frame reads as
// held for one sample; a press held over frames reads as held until released.
#include <gtest/gtest.h>

#include <vector>

#include "Platform/Video/InputLatch.h"

namespace {

using platform::VideoInputLatch;

constexpr uint32_t kKeyK = 14, kKeyJ = 13;  // two keyboard scancodes
constexpr uint32_t kPadEast = VideoInputLatch::kPadBase + 1;

// 'p' presses, 'r' releases, 's' samples (`want`: whether `code` reads as held) and ends the sample.
struct KeyStep {
    char op;
    uint32_t code;
    bool want = false;
};

struct KeyCase {
    const char* name;
    std::vector<KeyStep> steps;
};

TEST(VideoInputLatchTest, KeysAndButtonsReadAsHeldForTheFramesTheyWereDown) {
    const KeyCase cases[] = {
        {"tap between two samples: one frame", {{'p', kKeyK}, {'r', kKeyK}, {'s', kKeyK, true}, {'s', kKeyK, false}}},
        {"held over three samples",
         {{'p', kKeyK}, {'s', kKeyK, true}, {'s', kKeyK, true}, {'s', kKeyK, true}, {'r', kKeyK}, {'s', kKeyK, false}}},
        {"released just after a sample", {{'p', kKeyK}, {'s', kKeyK, true}, {'r', kKeyK}, {'s', kKeyK, false}}},
        {"two taps in one frame: one frame",
         {{'p', kKeyK}, {'r', kKeyK}, {'p', kKeyK}, {'r', kKeyK}, {'s', kKeyK, true}, {'s', kKeyK, false}}},
        {"tap, sample, tap: two frames",
         {{'p', kKeyK}, {'r', kKeyK}, {'s', kKeyK, true}, {'p', kKeyK}, {'r', kKeyK}, {'s', kKeyK, true},
          {'s', kKeyK, false}}},
        {"key repeat while held", {{'p', kKeyK}, {'p', kKeyK}, {'s', kKeyK, true}, {'r', kKeyK}, {'s', kKeyK, false}}},
        {"another key's tap leaves this one up", {{'p', kKeyJ}, {'r', kKeyJ}, {'s', kKeyK, false}}},
        {"release without a press", {{'r', kKeyK}, {'s', kKeyK, false}}},
        {"controller button tap", {{'p', kPadEast}, {'r', kPadEast}, {'s', kPadEast, true}, {'s', kPadEast, false}}},
        {"last code", {{'p', VideoInputLatch::kCodes - 1}, {'r', VideoInputLatch::kCodes - 1},
                       {'s', VideoInputLatch::kCodes - 1, true}}},
        {"code out of range is ignored",
         {{'p', VideoInputLatch::kCodes}, {'s', VideoInputLatch::kCodes, false}}},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        VideoInputLatch latch;
        int sample = 0;
        for (const KeyStep& s : c.steps) {
            if (s.op == 'p') latch.Press(s.code);
            else if (s.op == 'r') latch.Release(s.code);
            else {
                EXPECT_EQ(latch.Down(s.code), s.want) << "sample " << sample;
                latch.EndSample();
                ++sample;
            }
        }
    }
}

// 'd' puts the touch down at (x, y), 'm' drags it there, 'u' lifts it, 's' samples (`want`:
// touched, and then at (x, y)).
struct TouchStep {
    char op;
    int x = 0, y = 0;
    bool want = false;
};

struct TouchCase {
    const char* name;
    std::vector<TouchStep> steps;
};

TEST(VideoInputLatchTest, ATouchReadsAsTouchingForTheFramesItWasDown) {
    const TouchCase cases[] = {
        {"tap between two samples: one frame where it was",
         {{'d', 10, 20}, {'u'}, {'s', 10, 20, true}, {'s', 0, 0, false}}},
        {"held and dragged", {{'d', 1, 1}, {'s', 1, 1, true}, {'m', 5, 6}, {'s', 5, 6, true}, {'u'}, {'s', 0, 0, false}}},
        {"dragged and lifted within a frame", {{'d', 1, 1}, {'m', 3, 4}, {'u'}, {'s', 3, 4, true}, {'s', 0, 0, false}}},
        {"moving without a touch", {{'m', 5, 5}, {'s', 0, 0, false}}},
    };
    for (const TouchCase& c : cases) {
        SCOPED_TRACE(c.name);
        VideoInputLatch latch;
        int sample = 0;
        for (const TouchStep& s : c.steps) {
            if (s.op == 'd') latch.TouchPress(s.x, s.y);
            else if (s.op == 'm') latch.TouchMove(s.x, s.y);
            else if (s.op == 'u') latch.TouchRelease();
            else {
                int x = -1, y = -1;
                EXPECT_EQ(latch.Touch(&x, &y), s.want) << "sample " << sample;
                if (s.want) EXPECT_EQ(x, s.x) << "sample " << sample;
                if (s.want) EXPECT_EQ(y, s.y) << "sample " << sample;
                latch.EndSample();
                ++sample;
            }
        }
    }
}

// Clear forgets held keys and touches (the window closes).
TEST(VideoInputLatchTest, ClearForgetsEverything) {
    VideoInputLatch latch;
    latch.Press(kKeyK);
    latch.TouchPress(1, 2);
    latch.Clear();
    int x = 0, y = 0;
    EXPECT_FALSE(latch.Down(kKeyK));
    EXPECT_FALSE(latch.Touch(&x, &y));
}

}  // namespace
