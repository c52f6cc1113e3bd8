// The walking demos' routes, in metres, beside the area table: MakeDemo writes each demo's input
// script from its route. A route is a list of legs (a start frame, a distance, the direction
// walked on the ground and the heading of the camera that holds the view on that leg) and of
// presses (other controls held for some frames). Headings are degrees about the vertical, 0
// along +Z and 90 along +X.
//
// The hero walks each leg at the walking pace: a raw circle-pad position whose normalised
// length (0.674) the hero reshapes to 4.0 m/s. The hero takes a held stick in the frame of the
// camera holding the view when the stick left rest or last moved, and keeps that frame while
// the stick stays put, whatever the camera does meanwhile. So each leg is one constant pad: the
// walked direction turned into the frame of the camera at the leg's start (stick up = the
// camera's heading, right = 90° to its right), or, when a leg follows another without a stop
// and its pad in the frame already held differs too little to move the stick, in that frame.
// The raw pad is the integer position nearest to that speed and direction after the pad's
// clamp, and the leg lasts the frames that speed takes over the distance.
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
    float cameraYaw;   // the heading of the camera holding the view at the leg's start, degrees;
                       // NaN: the hero's own cameras, which stand behind the hero's facing
    float reset = std::numeric_limits<float>::quiet_NaN();  // the hero's facing at the leg's start
                       // when a respawn or a camera moment set it; NaN: the way the last leg walked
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

// True when going from pad a to pad b moves the stick as the hero sees it (either reshaped axis
// by more than 0.1), which drops the frame the stick was held in.
bool StickMoves(const Pad& a, const Pad& b);

// The frames a leg lasts (at least 1).
uint32_t LegFrames(const Leg& leg);

// Every route, in script order.
const std::vector<Route>& Routes();

// The route of that script; null when the script has none.
const Route* FindRoute(const std::string& script);

// The script's text: the comment lines, then "<frame> <controls>" at each change, ending with
// "<end> none". Legs and presses may overlap; a frame without either writes "none". Each leg is
// one pad position (see above); under the hero's own cameras the view at a leg's start is taken
// to look the way the hero faces when he starts from standing (the Idle camera behind him), and
// on a leg that follows another without a stop, the way the first of them went (the Run camera
// comes in behind the hero's way from standing and keeps that heading).
std::string ScriptText(const Route& route);

}  // namespace walkroutes
