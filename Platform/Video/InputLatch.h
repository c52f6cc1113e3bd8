// The window's live controls between two frames. The game samples its controls once a frame;
// a key, button or touch that went down and up again between two samples would be lost. The
// latch remembers every press until the next sample, so such a tap reads as held for one frame.
#pragma once

#include <bitset>
#include <cstdint>

namespace platform {

class VideoInputLatch {
public:
    // Control codes: keyboard scancodes below kPadBase, controller buttons from kPadBase on.
    static constexpr uint32_t kPadBase = 512;
    static constexpr uint32_t kCodes = 640;

    // A control went down or up (codes at or past kCodes are ignored). Main thread (the window's
    // event handling), as every member.
    void Press(uint32_t code);
    void Release(uint32_t code);
    // Whether the control reads as held in this sample: held now, or pressed since the last
    // sample.
    bool Down(uint32_t code) const;

    // The touch (the left mouse button): put down at, dragged to and lifted from window pixels.
    void TouchPress(int x, int y);
    void TouchMove(int x, int y);
    void TouchRelease();
    // Whether the panel reads as touched in this sample, and where: where it is held now, or for
    // a touch lifted since the last sample, where it was lifted.
    bool Touch(int* x, int* y) const;

    // Ends a sample: presses already released are forgotten.
    void EndSample();
    // Forgets everything (the window closes).
    void Clear();

private:
    std::bitset<kCodes> mHeld;
    std::bitset<kCodes> mPressed;  // went down since the last sample
    bool mbTouchHeld = false;
    bool mbTouchPressed = false;
    int miTouchX = 0, miTouchY = 0;
};

}  // namespace platform
