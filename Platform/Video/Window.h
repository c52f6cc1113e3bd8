// A desktop window for the game: the upper screen (left eye) above the lower screen, as the
// console is held, each pixel scaled by a whole factor. It shows the display buffers at every
// swap, turns the keyboard, game controllers and the mouse into the console's controls, and its
// close button into the platform's close order. Built only where SDL2 is available; headless
// runs never open it.
//
// Key map (also printed by --help):
//   circle pad  W A S D          D-pad      arrow keys
//   A  K    B  J    X  I    Y  U             L  Q    R  E
//   START  Enter    SELECT  Backspace
//   touch       left mouse button on the lower screen
// Game controllers (SDL's controller database): the east/south/north/west face buttons are A, B,
// X, Y; shoulders L and R; start and back START and SELECT; D-pad; the left stick is the circle
// pad.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// What the window shows of the upper screen: one eye, or both as a red-cyan anaglyph (the
// left eye's red, the right eye's green and blue) to be seen with red-cyan glasses. While the
// display is in mono the right eye shows what the left eye does, as on the console.
enum class VideoEye : uint8_t { kLeft, kRight, kAnaglyph };

// Window layout for a scale factor: the upper screen at (0, 0), 400 x 240 pixels scaled; the
// lower screen, 320 x 240, centred under it.
struct VideoLayout {
    uint32_t scale;
    uint32_t width, height;        // the whole window
    uint32_t lowerX, lowerY;       // top-left corner of the lower screen in the window
};
VideoLayout VideoLayoutFor(uint32_t scale);

// Whether this build can open a window.
bool VideoIsAvailable();

// Opens the window (scale 0: the largest whole factor that fits the desktop), hooks it to the
// display swaps and makes it the live input source (an input script, when given, wins). False
// with a message when no window can be opened, also when the only video driver SDL finds
// draws nowhere a person sees (no desktop: its dummy or offscreen drivers). Main thread,
// before the engine starts.
bool VideoOpenWindow(uint32_t scale, char* error, unsigned errorSize);
// The eye the window shows (left until set). Main thread.
void VideoSetEye(VideoEye eye);
VideoEye VideoGetEye();
// Composes a red-cyan anaglyph of two RGB pictures of `pixels` pixels each into out (which
// may be either input).
void VideoComposeAnaglyph(const uint8_t* left, const uint8_t* right, size_t pixels, uint8_t* out);
// Closes the window (nothing when none is open). Main thread.
void VideoCloseWindow();
bool VideoIsWindowOpen();
// The scale of the open window (0 when none).
uint32_t VideoWindowScale();

// The key map as help text.
const char* VideoKeyMapText();

}  // namespace platform
