/*
 * Shows the upper and lower screens in one SDL2 window and turns desktop input into console
 * controls. VideoOpenWindow loads SDL, builds the state in sWindow and, last of all, registers two
 * callbacks: PresentOnSwap draws the screens, ReadLive fills the control state. Both first drain
 * SDL's events through PumpEvents, and the latch in sWindow keeps presses from either drain until
 * ReadLive ends the sample. VideoCloseWindow unhooks the callbacks before it destroys what they
 * use. Without SDL2 the same functions are stubs that report no window.
 */
#include "Platform/Video/Window.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Platform/Applet/Applet.h"
#include "Platform/Gpu/GpuDisplay.h"
#include "Platform/Hid/Hid.h"
#include "Platform/Os/Log.h"
#include "Platform/Video/InputLatch.h"

#include "Platform/Os/SdlLib.h"

namespace platform {

namespace {
// Screen sizes in unscaled pixels; the textures have these sizes, and the layout multiplies them
// by the scale.
constexpr uint32_t kUpperWidth = 400, kLowerWidth = 320, kScreenHeight = 240;
// Kept outside sWindow, so the choice can be made before a window opens and outlasts its closing.
VideoEye sEye = VideoEye::kLeft;
}  // namespace

void VideoSetEye(VideoEye eye) { sEye = eye; }

VideoEye VideoGetEye() { return sEye; }

void VideoComposeAnaglyph(const uint8_t* left, const uint8_t* right, size_t pixels, uint8_t* out) {
    for (size_t i = 0; i < pixels; ++i) {
        // All three channels are read before any is written, which is what lets out be left or
        // right itself. Left (200, 10, 10) and right (30, 90, 120) give (200, 90, 120).
        const uint8_t r = left[i * 3], g = right[i * 3 + 1], b = right[i * 3 + 2];
        out[i * 3] = r, out[i * 3 + 1] = g, out[i * 3 + 2] = b;
    }
}

VideoLayout VideoLayoutFor(uint32_t scale) {
    if (scale == 0) scale = 1;
    // Scale 2 gives an 800 x 960 window with the lower screen at (80, 480): the 80 spare pixels of
    // width are split into 40 on each side, then scaled.
    return VideoLayout{scale, kUpperWidth * scale, 2 * kScreenHeight * scale, (kUpperWidth - kLowerWidth) / 2 * scale,
                       kScreenHeight * scale};
}

// Written by hand, so it has to be changed together with kKeys, kPadBits and the circle pad keys
// in ReadLive.
const char* VideoKeyMapText() {
    return "window controls:\n"
           "  circle pad W A S D, D-pad arrow keys, A K, B J, X I, Y U, L Q, R E,\n"
           "  START Enter, SELECT Backspace; touch: left mouse button on the lower screen;\n"
           "  game controllers: face buttons east/south/north/west = A/B/X/Y, shoulders L/R,\n"
           "  start/back = START/SELECT, D-pad, left stick = circle pad; closing the window quits\n";
}

#if VK_HAVE_SDL2

namespace {

struct Window {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* upper = nullptr;
    SDL_Texture* lower = nullptr;
    std::vector<SDL_GameController*> pads;
    VideoLayout layout{};
    // Holds one screen at a time: UploadScreen fills it for the upper screen, then again for the
    // lower one.
    std::vector<uint8_t> rgb;
    std::vector<uint8_t> other;  // the right eye's picture for the anaglyph
    VideoInputLatch latch;       // presses between two samples of the controls
    // The frame rate in the title: presents counted since the title last changed.
    std::chrono::steady_clock::time_point rateStart{};
    uint32_t rateFrames = 0;
};
// The one window. A null window member means none is open, and VideoCloseWindow puts the whole
// struct back to its defaults.
Window sWindow;
const SdlApi* sSdl = nullptr;  // set by the first window opened

// Appends without looking for pads already open, so a rescan has to go through ClosePads first.
void OpenPads() {
    for (int i = 0; i < sSdl->SDL_NumJoysticks(); ++i) {
        if (!sSdl->SDL_IsGameController(i)) continue;
        if (SDL_GameController* c = sSdl->SDL_GameControllerOpen(i)) sWindow.pads.push_back(c);
    }
}

void ClosePads() {
    for (SDL_GameController* c : sWindow.pads) sSdl->SDL_GameControllerClose(c);
    sWindow.pads.clear();
}

// Handles the window's events: closing orders the platform's close, controllers come and go,
// and every press is latched until the next sample of the controls (a tap between two frames
// would be lost to a sample of the held state alone).
void PumpEvents() {
    SDL_Event e;
    VideoInputLatch& latch = sWindow.latch;
    while (sSdl->SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT:
            // Asked before the order is given, so the line is logged only while no close has been
            // ordered yet; SDL can send both a window close and a quit for one click.
            if (!AppletIsCloseOrdered()) VK_LOG("platform", "window closed: close ordered");
            AppletOrderClose();
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                if (!AppletIsCloseOrdered()) VK_LOG("platform", "window closed: close ordered");
                // Only orders the close: the window stays open until VideoCloseWindow, so the
                // drawing after this loop still has its renderer.
                AppletOrderClose();
            }
            break;
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED:
            // Any change reopens the whole list, which spares matching the event's device to an
            // entry and leaves no removed controller or duplicate behind.
            ClosePads();
            OpenPads();
            break;
        case SDL_KEYDOWN:
            latch.Press(uint32_t(e.key.keysym.scancode));
            break;
        case SDL_KEYUP:
            latch.Release(uint32_t(e.key.keysym.scancode));
            break;
        case SDL_CONTROLLERBUTTONDOWN:
            // The offset of 512 keeps controller buttons apart from scancodes in the shared latch.
            // The code doesn't say which controller sent it.
            latch.Press(VideoInputLatch::kPadBase + e.cbutton.button);
            break;
        case SDL_CONTROLLERBUTTONUP:
            latch.Release(VideoInputLatch::kPadBase + e.cbutton.button);
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button == SDL_BUTTON_LEFT) latch.TouchPress(e.button.x, e.button.y);
            break;
        case SDL_MOUSEMOTION:
            // Sent for plain hovering too; the latch ignores it unless the touch is held.
            latch.TouchMove(e.motion.x, e.motion.y);
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.button == SDL_BUTTON_LEFT) {
                // The move has to come before the release, since the latch drops moves once the
                // touch is lifted. This way a short drag is reported where it ended.
                latch.TouchMove(e.button.x, e.button.y);
                latch.TouchRelease();
            }
            break;
        default:
            break;
        }
    }
}

// Once a second of real time, the frames shown in it go into the title.
void CountFrameForTitle() {
    const auto now = std::chrono::steady_clock::now();
    ++sWindow.rateFrames;
    const double seconds = std::chrono::duration<double>(now - sWindow.rateStart).count();
    // Frames keep adding up until at least a second has passed, and the division uses the real
    // time: 90 frames in 1.5 seconds show as 60.0.
    if (seconds < 1.0) return;
    char title[64];
    std::snprintf(title, sizeof(title), "vk3380 - %.1f frames/s", sWindow.rateFrames / seconds);
    sSdl->SDL_SetWindowTitle(sWindow.window, title);
    sWindow.rateStart = now;
    sWindow.rateFrames = 0;
}

// The shown buffer of a display, or for the upper screen the chosen eye (in mono the right eye
// is the left one, as the console shows it).
void UploadScreen(uint32_t displayIndex, SDL_Texture* texture) {
    uint32_t w = 0, h = 0;
    const bool stereo = GpuGetDisplayMode() == kGpuDisplayMode_Stereo;
    // Display 0 is the upper screen's left eye, 1 its right eye and 2 the lower screen. The lower
    // screen is never redirected.
    if (displayIndex == 0 && sEye == VideoEye::kRight && stereo) displayIndex = 1;
    // When nothing can be read the texture keeps its last picture, which is then drawn again.
    if (!GpuReadShownDisplayRgb(displayIndex, &sWindow.rgb, &w, &h)) return;
    if (displayIndex == 0 && sEye == VideoEye::kAnaglyph && stereo) {
        uint32_t rw = 0, rh = 0;
        // The right eye is mixed in only if it was read and has the same size; otherwise the left
        // eye's picture is shown alone. The result goes back into rgb, which the compose function
        // permits.
        if (GpuReadShownDisplayRgb(1, &sWindow.other, &rw, &rh) && rw == w && rh == h)
            VideoComposeAnaglyph(sWindow.rgb.data(), sWindow.other.data(), size_t(w) * h, sWindow.rgb.data());
    }
    int tw = 0, th = 0;
    sSdl->SDL_QueryTexture(texture, nullptr, nullptr, &tw, &th);
    // The update below copies a full w x h picture, so a buffer of another size than the texture
    // is skipped rather than written past its edges.
    if (int(w) != tw || int(h) != th) return;
    // The row length is w * 3 bytes, three per RGB24 pixel with no padding: 1200 for the upper
    // screen.
    sSdl->SDL_UpdateTexture(texture, nullptr, sWindow.rgb.data(), int(w * 3));
}

// At every swap: the shown buffers of the chosen eye and the lower screen, scaled without
// filtering. The renderer presents without waiting for the desktop's refresh: the platform's
// vsync source paces the frames.
void PresentOnSwap(void*) {
    // Events are drained here as well as in ReadLive, so the window keeps responding even while
    // the controls aren't being sampled. Presses found here wait in the latch.
    PumpEvents();
    UploadScreen(0, sWindow.upper);
    UploadScreen(2, sWindow.lower);
    const VideoLayout& l = sWindow.layout;
    sSdl->SDL_SetRenderDrawColor(sWindow.renderer, 0, 0, 0, 255);
    // The lower screen is narrower than the window, so the clear is what keeps the strips on both
    // sides of it black.
    sSdl->SDL_RenderClear(sWindow.renderer);
    const SDL_Rect up{0, 0, int(kUpperWidth * l.scale), int(kScreenHeight * l.scale)};
    const SDL_Rect low{int(l.lowerX), int(l.lowerY), int(kLowerWidth * l.scale), int(kScreenHeight * l.scale)};
    sSdl->SDL_RenderCopy(sWindow.renderer, sWindow.upper, nullptr, &up);
    sSdl->SDL_RenderCopy(sWindow.renderer, sWindow.lower, nullptr, &low);
    sSdl->SDL_RenderPresent(sWindow.renderer);
    CountFrameForTitle();
}

// Maps SDL's axis range to the circle pad's -156 to 156, dividing as integers: 16384 gives 78, and
// -32768 gives -156.
int16_t StickAxis(int value) { return int16_t(std::clamp(value * 156 / 32767, -156, 156)); }

// The live controls: keyboard, controllers, and the left mouse button as a touch on the lower
// screen.
void ReadLive(HidFrameState* s, void*) {
    // Has to run first: it refreshes both the latch and the key and button states that SDL reports
    // below.
    PumpEvents();
    VideoInputLatch& latch = sWindow.latch;
    const Uint8* held = sSdl->SDL_GetKeyboardState(nullptr);
    // A key counts if it is down now or was pressed since the last sample, so a tap already
    // released still registers once.
    auto k = [&](SDL_Scancode key) { return held[key] || latch.Down(uint32_t(key)); };
    struct KeyBit {
        SDL_Scancode key;
        uint32_t bit;
    };
    // Scancodes name key positions, not letters, so the controls keep their place on other
    // keyboard layouts.
    static const KeyBit kKeys[] = {
        {SDL_SCANCODE_K, kPad_A},          {SDL_SCANCODE_J, kPad_B},         {SDL_SCANCODE_I, kPad_X},
        {SDL_SCANCODE_U, kPad_Y},          {SDL_SCANCODE_Q, kPad_L},         {SDL_SCANCODE_E, kPad_R},
        {SDL_SCANCODE_RETURN, kPad_Start}, {SDL_SCANCODE_BACKSPACE, kPad_Select},
        {SDL_SCANCODE_UP, kPad_Up},        {SDL_SCANCODE_DOWN, kPad_Down},   {SDL_SCANCODE_LEFT, kPad_Left},
        {SDL_SCANCODE_RIGHT, kPad_Right},
    };
    for (const KeyBit& kb : kKeys) {
        if (k(kb.key)) s->buttons |= kb.bit;
    }
    // Opposite keys cancel out: D and A together leave sx at 0. Up is positive.
    int sx = 0, sy = 0;
    if (k(SDL_SCANCODE_D)) sx += 156;
    if (k(SDL_SCANCODE_A)) sx -= 156;
    if (k(SDL_SCANCODE_W)) sy += 156;
    if (k(SDL_SCANCODE_S)) sy -= 156;
    struct PadBit {
        SDL_GameControllerButton button;
        uint32_t bit;
    };
    // SDL names the face buttons by the Xbox layout, where B is the east one. That is why B maps
    // to kPad_A, A to kPad_B, and X and Y are crossed likewise.
    static const PadBit kPadBits[] = {
        {SDL_CONTROLLER_BUTTON_B, kPad_A},           {SDL_CONTROLLER_BUTTON_A, kPad_B},
        {SDL_CONTROLLER_BUTTON_Y, kPad_X},           {SDL_CONTROLLER_BUTTON_X, kPad_Y},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, kPad_L}, {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, kPad_R},
        {SDL_CONTROLLER_BUTTON_START, kPad_Start},   {SDL_CONTROLLER_BUTTON_BACK, kPad_Select},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, kPad_Up},    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, kPad_Down},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, kPad_Left}, {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, kPad_Right},
    };
    for (SDL_GameController* c : sWindow.pads) {
        for (const PadBit& pb : kPadBits) {
            // The latched codes are shared by all controllers; the direct query covers a button
            // still held on this one.
            if (sSdl->SDL_GameControllerGetButton(c, pb.button) || latch.Down(VideoInputLatch::kPadBase + pb.button))
                s->buttons |= pb.bit;
        }
        const int ax = StickAxis(sSdl->SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX));
        // SDL's vertical axis grows downwards, the circle pad's upwards.
        const int ay = -StickAxis(sSdl->SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
        // The longer deflection wins, compared by squared length, and a tie keeps the earlier one.
        // A stick at (156, 0) replaces idle keys but not W and D together at (156, 156).
        if (ax * ax + ay * ay > sx * sx + sy * sy) sx = ax, sy = ay;
    }
    s->stickX = int16_t(std::clamp(sx, -156, 156));
    s->stickY = int16_t(std::clamp(sy, -156, 156));

    int mx = 0, my = 0;
    const VideoLayout& l = sWindow.layout;
    if (latch.Touch(&mx, &my)) {
        const int lx = mx - int(l.lowerX), ly = my - int(l.lowerY);
        // A position outside the lower screen leaves the touch fields as they came in, so clicks
        // on the upper screen or the black strips do nothing.
        if (lx >= 0 && ly >= 0 && lx < int(kLowerWidth * l.scale) && ly < int(kScreenHeight * l.scale)) {
            s->touched = true;
            // Back to unscaled pixels: at scale 2 a click at (281, 603) lies (201, 123) into the
            // lower screen and gives (100, 61).
            s->touchX = uint16_t(lx / int(l.scale));
            s->touchY = uint16_t(ly / int(l.scale));
        }
    }
    // Comes after the last read of the latch; any earlier and taps already released would be lost
    // to this sample.
    latch.EndSample();
}

}  // namespace

bool VideoIsAvailable() { return true; }

bool VideoOpenWindow(uint32_t scale, char* error, unsigned errorSize) {
    // A second call keeps the open window and ignores the new scale.
    if (sWindow.window) return true;
    if (!sSdl) sSdl = SdlLoad();
    if (!sSdl) {
        std::snprintf(error, errorSize, "cannot open a window: cannot load SDL2 (%s)", SdlSoname());
        return false;
    }
    // Without any desktop named, SDL's own probes would print their complaints (Wayland's
    // XDG_RUNTIME_DIR) before ending on its memory-only drivers: say so first and alone.
    const auto unset = [](const char* name) {
        const char* v = std::getenv(name);
        // A variable set to an empty string counts as unset.
        return !v || !*v;
    };
    if (unset("DISPLAY") && unset("WAYLAND_DISPLAY") && unset("SDL_VIDEODRIVER")) {
        std::snprintf(error, errorSize,
                      "cannot open a window: no display to show it on (neither DISPLAY nor WAYLAND_DISPLAY is set)");
        return false;
    }
    if (sSdl->SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
        std::snprintf(error, errorSize, "cannot open a window: %s", sSdl->SDL_GetError());
        return false;
    }
    // Without a desktop SDL falls back to drivers that draw into memory only: a window there
    // would show nothing to anyone.
    const char* driver = sSdl->SDL_GetCurrentVideoDriver();
    // Also catches these drivers when SDL_VIDEODRIVER asks for them by name.
    if (!driver || std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0 ||
        std::strcmp(driver, "evdev") == 0) {
        // The message is written before SDL_Quit, while the driver's name is still valid.
        std::snprintf(error, errorSize,
                      "cannot open a window: no display to show it on (SDL video driver '%s'; is DISPLAY or "
                      "WAYLAND_DISPLAY set?)",
                      driver ? driver : "none");
        sSdl->SDL_Quit();
        return false;
    }
    // The largest whole factor that fits the desktop's usable area: the default, and the most a
    // window is made at (a larger one would put part of a screen off the desktop).
    SDL_Rect usable{0, 0, int(kUpperWidth), int(2 * kScreenHeight)};
    sSdl->SDL_GetDisplayUsableBounds(0, &usable);
    // The tighter direction decides: a usable area of 1920 x 1040 allows 4 across but 2 down, so
    // 2. A desktop smaller than 400 x 480 still gets 1.
    const uint32_t fits = uint32_t(std::max(1, std::min(usable.w / int(kUpperWidth), usable.h / int(2 * kScreenHeight))));
    if (scale == 0) {
        scale = fits;
    } else if (scale > fits) {
        const VideoLayout asked = VideoLayoutFor(scale);
        LogNotice("--scale %u makes a %ux%u window, larger than the desktop's %dx%d: using scale %u", scale,
                  asked.width, asked.height, usable.w, usable.h, fits);
        scale = fits;
    }
    sWindow.layout = VideoLayoutFor(scale);
    // No flags, so the user can't resize the window and the layout stays right for drawing and for
    // the mouse.
    sWindow.window = sSdl->SDL_CreateWindow("vk3380", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                      int(sWindow.layout.width), int(sWindow.layout.height), 0);
    if (sWindow.window) sWindow.renderer = sSdl->SDL_CreateRenderer(sWindow.window, -1, 0);
    if (sWindow.renderer) {
        // SDL reads this hint when a texture is created, so it must be set before the two calls
        // below.
        sSdl->SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
        sWindow.upper = sSdl->SDL_CreateTexture(sWindow.renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                          int(kUpperWidth), int(kScreenHeight));
        sWindow.lower = sSdl->SDL_CreateTexture(sWindow.renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                          int(kLowerWidth), int(kScreenHeight));
    }
    // One test covers every step above: a failed window or renderer leaves both textures null.
    if (!sWindow.upper || !sWindow.lower) {
        // SDL's error text is copied before the close, which shuts SDL down.
        std::snprintf(error, errorSize, "cannot open a window: %s", sSdl->SDL_GetError());
        VideoCloseWindow();
        return false;
    }
    OpenPads();
    sWindow.latch.Clear();
    sWindow.rateStart = std::chrono::steady_clock::now();
    sWindow.rateFrames = 0;
    sSdl->SDL_SetRenderDrawColor(sWindow.renderer, 0, 0, 0, 255);
    sSdl->SDL_RenderClear(sWindow.renderer);
    sSdl->SDL_RenderPresent(sWindow.renderer);
    // The callbacks are registered last, once everything they use exists.
    GpuSetSwapHook(&PresentOnSwap, nullptr);
    HidSetLiveSource(&ReadLive, nullptr);
    VK_LOG("platform", "window %ux%u (scale %u, video driver %s)", sWindow.layout.width, sWindow.layout.height,
           scale, driver);
    return true;
}

void VideoCloseWindow() {
    // The second test lets a failed open through, where SDL is running but the window was never
    // made. After a full close both are false and a repeated call does nothing.
    if (!sSdl || (!sWindow.window && !sSdl->SDL_WasInit(SDL_INIT_VIDEO))) return;
    // Both callbacks go first, since they use the objects destroyed below.
    GpuSetSwapHook(nullptr, nullptr);
    HidSetLiveSource(nullptr, nullptr);
    ClosePads();
    // Textures go before their renderer, and the renderer before its window.
    if (sWindow.upper) sSdl->SDL_DestroyTexture(sWindow.upper);
    if (sWindow.lower) sSdl->SDL_DestroyTexture(sWindow.lower);
    if (sWindow.renderer) sSdl->SDL_DestroyRenderer(sWindow.renderer);
    if (sWindow.window) sSdl->SDL_DestroyWindow(sWindow.window);
    // Leaves no dangling pointers and empties the latch; sSdl stays loaded for another open.
    sWindow = Window{};
    sSdl->SDL_Quit();
}

bool VideoIsWindowOpen() { return sWindow.window != nullptr; }

uint32_t VideoWindowScale() { return sWindow.window ? sWindow.layout.scale : 0; }

#else  // no SDL2 in this build

bool VideoIsAvailable() { return false; }

bool VideoOpenWindow(uint32_t, char* error, unsigned errorSize) {
    // Callers get the same false and message as for any other failed open, so they need no build
    // check of their own.
    std::snprintf(error, errorSize, "this build has no window support (SDL2 was not found when it was configured)");
    return false;
}

void VideoCloseWindow() {}

bool VideoIsWindowOpen() { return false; }

uint32_t VideoWindowScale() { return 0; }

#endif

}  // namespace platform
