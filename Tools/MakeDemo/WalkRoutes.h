// The walking demos' routes, in metres, beside the area table: MakeDemo writes each demo's input
// script from its route. A route is a list of legs (a start frame, a distance, the direction
// walked on the ground and the heading of the camera that holds the view on that leg) and of
// presses (other controls held for some frames). Headings are degrees about the vertical, 0
// along +Z and 90 along +X.
//
// The hero walks each leg at the walking pace: a raw circle-pad position whose normalised
// length (0.674) the hero reshapes to 4.0 m/s. The stick moves the hero in the frame of the
// camera holding the view, so a leg's pad direction is the walked direction turned into that
// camera's frame (stick up = the camera's heading, right = 90° to its right). The raw pad is
// the integer position nearest to that speed and direction after the pad's clamp, and the
// leg lasts the frames that speed takes over the distance.
//
// Frames are counted from the end of the start-up, as in the scripts of Tools/MakeDemo/Input,
// and written kHeroReady frames later: the loading screen's transition pauses the hero smoothly
// (its input masked) until it has cleared, 8 frames after the start-up's end.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace walkroutes {

// The walking pace and the pad's normalised length that gives it.
constexpr float kWalkSpeed = 4.0f;
constexpr float kWalkStick = 0.674f;
// The frames the written script's steps come after the route's.
constexpr uint32_t kHeroReady = 8;

// A leg's frame: the leg starts where the previous one ends, without a stop.
constexpr uint32_t kFollows = std::numeric_limits<uint32_t>::max();

struct Leg {
    uint32_t frame;    // the first frame of the leg (or kFollows)
    float metres;      // the distance walked
    float heading;     // the direction walked, degrees
    float cameraYaw;   // the heading of the camera holding the view, degrees; NaN: the hero's own
                       // cameras, whose heading MakeDemo follows (ScriptText)
    float reset = std::numeric_limits<float>::quiet_NaN();  // the hero's facing and its cameras'
                       // heading at the leg's start when a respawn set them; NaN: as the legs left them
    // A level camera whose heading follows the hero: the view's heading (degrees) for the hero's
    // walked position (metres from the route's start, x east, z north) and the leg's heading;
    // null: cameraYaw holds.
    float (*view)(float x, float z, float heading) = nullptr;
    uint32_t blend = 0;  // a level camera's leg: the frames the view blends (linearly) from the
                         // heading the previous frame had into this leg's camera
};

struct Press {
    uint32_t frame;
    const char* controls;  // as the input script writes them ("a", "touch 160 120", "right", ...)
    uint32_t frames;       // held for this many frames
};

struct Route {
    const char* script;   // the input script (Tools/MakeDemo/Input/<script>.txt is not read)
    const char* comment;  // the script's heading comment, one or more lines without '#'
    std::vector<Leg> legs;
    std::vector<Press> presses;
    uint32_t end;         // the last frame with a line ("none")
};

// The raw pad position of a leg and what the hero makes of it.
struct Pad {
    int x = 0, y = 0;     // raw, up and right positive
    float speed = 0.0f;   // m/s
    float heading = 0.0f; // the world direction walked, degrees
};

// The pad that walks along `heading` under a camera whose heading is `cameraYaw`.
Pad PadFor(float heading, float cameraYaw);

// The frames a leg lasts (at least 1).
uint32_t LegFrames(const Leg& leg);

// Every route, in script order.
const std::vector<Route>& Routes();

// The route of that script; null when the script has none.
const Route* FindRoute(const std::string& script);

// The script's text: the comment lines, then "<frame> <controls>" at each change, ending with
// "<end> none". Legs and presses may overlap; a frame without either writes "none". On legs
// under the hero's own cameras the view's heading is followed: standing, the Idle camera looks
// the way the hero faces; a leg from standing brings the Run camera in behind the hero's first
// turn towards it (at most 67.5°), the view blending to it over 0.5 s; a leg that follows
// another without a stop keeps the view.
std::string ScriptText(const Route& route);

}  // namespace walkroutes
