// Presses latched until the frame's sample (InputLatch.h).
#include "Platform/Video/InputLatch.h"

namespace platform {

// Held lasts until Release, pressed until EndSample; setting both keeps a quick tap visible to
// Down.
void VideoInputLatch::Press(uint32_t code) {
    if (code >= kCodes) return;
    mHeld.set(code);
    mPressed.set(code);
}

void VideoInputLatch::Release(uint32_t code) {
    // mPressed stays set, so Down still answers true until EndSample.
    if (code < kCodes) mHeld.reset(code);
}

bool VideoInputLatch::Down(uint32_t code) const { return code < kCodes && (mHeld.test(code) || mPressed.test(code)); }

void VideoInputLatch::TouchPress(int x, int y) {
    mbTouchHeld = mbTouchPressed = true;
    miTouchX = x, miTouchY = y;
}

void VideoInputLatch::TouchMove(int x, int y) {
    // A move after the lift is dropped, so a finished touch keeps its last position.
    if (mbTouchHeld) miTouchX = x, miTouchY = y;
}

void VideoInputLatch::TouchRelease() { mbTouchHeld = false; }

bool VideoInputLatch::Touch(int* x, int* y) const {
    // On false neither *x nor *y is written.
    if (!mbTouchHeld && !mbTouchPressed) return false;
    *x = miTouchX, *y = miTouchY;
    return true;
}

void VideoInputLatch::EndSample() {
    mPressed.reset();
    mbTouchPressed = false;
}

void VideoInputLatch::Clear() { *this = VideoInputLatch{}; }

}  // namespace platform
