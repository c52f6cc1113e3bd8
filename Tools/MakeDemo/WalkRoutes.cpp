// The walking demos' routes.
#include "Tools/MakeDemo/WalkRoutes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace walkroutes {

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kDegToRad = kPi / 180.0f;
// Routes count time in frames of a thirtieth of a second: 9 frames are 0.3 s and 45 frames 1.5 s.
// LegFrames uses this rate to turn metres into frames, so the frame numbers in the route table
// depend on it as well.
constexpr float kFrameRate = 30.0f;
// The pad's clamp and normalisation (the engine's settings, Platform/Hid/Hid.h) and the hero's
// speeds (its tuning in the game ROM: 1.5 m/s at the stick's dead zone, 7.0 m/s at full).
constexpr float kClampMin = 40.0f, kClampMax = 145.0f, kNormScale = 1.5f, kNormLimit = 141.0f;
// The dead zone serves twice: below it the hero does not walk at all, and StickMoves takes the
// same 0.1 as the least change on an axis that counts as moving the stick.
constexpr float kMinSpeed = 1.5f, kMaxSpeed = 7.0f, kStickDeadZone = 0.1f;

// The pad's normalised position of a raw one.
void Normalised(int rx, int ry, float* nx, float* ny) {
    *nx = *ny = 0.0f;
    // The length is measured on the raw position, so the dead centre is a circle of radius 40, not
    // a square. On it or inside it, the outputs keep the zeros they were given on entry.
    const double r = std::hypot(double(rx), double(ry));
    if (r <= kClampMin) return;
    // The length is counted from the edge of the dead centre and capped, so it runs from 0 to 105.
    // A raw push beyond 145 changes nothing.
    const double length = std::min(r, double(kClampMax)) - kClampMin;
    // Both components are rounded to whole numbers, so the direction and the length that come out
    // differ a little from those put in. This is why PadFor tries the neighbours of its first
    // guess and reports the speed and heading it really gets.
    const float cx = float(std::lround(double(rx) / r * length)), cy = float(std::lround(double(ry) / r * length));
    const float c = std::hypot(cx, cy);
    // Just outside the dead centre both components can round to zero: raw (40, 5) has length
    // 40.31, which leaves 0.31. Without this test the division below would be by zero.
    if (c <= 0.0f) return;
    // Full scale is reached at a length of 94, that is raw 134, before the cap of 145 applies. A
    // raw push of 103 straight up gives 63 x 1.5 / 141 = 0.67, and one of 87 gives 47 x 1.5 / 141
    // = 0.5.
    const float n = std::min(c * kNormScale / kNormLimit, 1.0f);
    *nx = cx / c * n;
    *ny = cy / c * n;
}

// The hero's ground speed for a normalised length: reshaped 0.1 + 0.9 n², then
// min + (max - min) (m - 0.1) / 0.9.
float HeroSpeed(float n) {
    // There is no slow creep: the speed jumps from 0 to about 1.55 m/s as the length reaches 0.1.
    if (n < kStickDeadZone) return 0.0f;
    const float m = 0.1f + 0.9f * n * n;
    // The last factor is 1 / 0.9, so the whole comes down to 1.5 + 5.5 n². A length of 0.67 gives
    // about 3.97 m/s, 0.5 gives 2.875 and 1 gives the full 7.0.
    return kMinSpeed + (kMaxSpeed - kMinSpeed) * (m - 0.1f) * 1.1111112f;
}

// The cameras of a leg: the hero's own (Idle and Run).
constexpr float kOwn = std::numeric_limits<float>::quiet_NaN();

// The enemy yard's still camera, looking west.
constexpr float kYard = -90.0f;

// A stick step between two positions of one way: the reach (raw 87 of 103, normalised 0.5)
// differs from the walking pace's by more than the stick's dead zone once reshaped.
constexpr float kStepReach = 87.0f / 103.0f;

// Brings an angle into -180 to 180 by whole turns; both ends are kept as they are. 270 becomes
// -90. PadFor needs this for the difference between two headings, since 179 and -179 are 2 degrees
// apart and not 358.
float WrapDeg(float a) {
    while (a > 180.0f) a -= 360.0f;
    while (a < -180.0f) a += 360.0f;
    return a;
}

// A raw pad as the hero reads it: normalised, then reshaped above the dead zone.
void Reshaped(const Pad& pad, float* x, float* y) {
    // The stick as StickMoves compares it. The reshaping keeps the direction and changes only the
    // length, by the same curve HeroSpeed uses, so a comparison of two positions here is made on
    // the values the hero's movement works with.
    Normalised(pad.x, pad.y, x, y);
    const float m = std::hypot(*x, *y);
    if (m >= kStickDeadZone) {
        // Multiplying by 0.1 / m + 0.9 m turns a length m into 0.1 + 0.9 m². A length of 0.5 is
        // scaled by 0.65 to 0.325, and 0.67 ends at about 0.504. Lengths under the dead zone are
        // left unscaled, which also keeps a centred stick out of the division.
        const float s = kStickDeadZone / m + 0.9f * m;
        *x *= s, *y *= s;
    }
}

// A press of A for one frame every 3 frames (every 0.1 s) from `from` until before `to`.
std::vector<Press> MashA(uint32_t from, uint32_t to) {
    std::vector<Press> presses;
    // One frame down and two up, so that each entry is a fresh press and not a held button. From
    // 150 until before 250 this gives 34 presses, the last at 249.
    for (uint32_t f = from; f < to; f += 3) presses.push_back({f, "a", 1});
    return presses;
}

// Presses of `controls` for one frame every `step` frames from `from` until before `to`, after
// those of `before`.
std::vector<Press> Every(std::vector<Press> before, const char* controls, uint32_t from, uint32_t to, uint32_t step) {
    // The list comes in by value and goes out extended, so calls can be nested inside the route
    // table to lay several rhythms over each other. The result need not be in frame order, because
    // ScriptText tests every press against every frame. `step` must be above zero, or the loop
    // never ends. With 60, 280 and 25 it gives nine presses, the last at 260.
    for (uint32_t f = from; f < to; f += step) before.push_back({f, controls, 1});
    return before;
}

// Three punches (Y) 0.3 s apart, every `step` frames from `from` until before `to`.
std::vector<Press> Punches(std::vector<Press> before, uint32_t from, uint32_t to, uint32_t step) {
    // Only the first punch of a three is held against `to`; the other two follow it 9 and 18
    // frames later and may pass it. From 410 until before 560 every 45 frames, the threes start at
    // 410, 455, 500 and 545, and the last punch falls at 563. Leave that room before a leg or
    // press that must not overlap.
    for (uint32_t f = from; f < to; f += step) {
        for (uint32_t k = 0; k < 3; ++k) before.push_back({f + 9 * k, "y", 2});
    }
    return before;
}

// Punches (Y, held 2 frames) in threes 0.3 s apart, a three every `every` frames from `from`
// until before `to` (every 27 frames: one punch every 0.3 s).
std::vector<Press> PunchBursts(uint32_t from, uint32_t to, uint32_t every) {
    std::vector<Press> presses;
    // As in Punches, `to` limits the start of a three, not its last punch. From 40 until before
    // 510 every 27 frames there are 18 threes; the last starts at 499 and its third punch comes at
    // 517, just before the leg that starts at 520 in the CEO's route.
    for (uint32_t f = from; f < to; f += every) {
        for (uint32_t k = 0; k < 3; ++k) presses.push_back({f + 9 * k, "y", 2});
    }
    return presses;
}

// `count` rounds from `from`, one every `every` frames: back against the wall that lies along
// `wall` (degrees; the leg is longer than the room), a step away from it to face the room again,
// then three threes of punches.
void BackToTheWallRounds(uint32_t from, uint32_t count, uint32_t every, float wall, std::vector<Leg>& legs,
                         std::vector<Press>& presses) {
    for (uint32_t i = 0; i < count; ++i) {
        // The offsets below are counted from the start of the round. With a start at 600 and
        // rounds of 135 frames, the second round begins at 735, steps off the wall at 780 and
        // punches from 787 to 859, and the third begins at 870. A round shorter than about 126
        // frames would start walking during its own last punch.
        const uint32_t f = from + i * every;
        legs.push_back({f, 5.0f, wall, kOwn});
        // At about 4 m/s the 5 m leg takes some 38 frames, so it is over before this step and the
        // hero stands in between. ScriptText therefore treats the step as a leg from standing,
        // seen from a view that faces the wall, which makes it a pull straight back. The heading
        // may exceed 180, as with 90 + 180 = 270: PadFor takes its sine and cosine and wraps the
        // differences.
        legs.push_back({f + 45, 0.3f, wall + 180.0f, kOwn});
        // The limit of 3 x 27 frames admits exactly three threes, starting 52, 79 and 106 frames
        // into the round.
        const std::vector<Press> punches = PunchBursts(f + 52, f + 52 + 3 * 27, 27);
        presses.insert(presses.end(), punches.begin(), punches.end());
    }
}

}  // namespace

// Finds the whole-numbered pad position that walks the hero along `heading` at the walking pace
// under a camera looking along `cameraYaw`. It inverts the pad's mapping for a first guess, then
// runs the 49 positions around it through Normalised and HeroSpeed and keeps the one with the
// smallest error. The speed and heading in the result are what that position really yields, not
// what was asked for.
Pad PadFor(float heading, float cameraYaw) {
    // The walked direction in the camera's frame: x along its right, y along its heading.
    const float rel = (heading - cameraYaw) * kDegToRad;
    // Headings grow clockwise from north, so the sine goes to x and the cosine to y. With the
    // camera looking along the way the stick goes straight up (0, 1); for a way 90 degrees to the
    // camera's right it goes to (1, 0).
    const float sx = std::sin(rel), sy = std::cos(rel);
    // Undoes Normalised for the length: 141 / 1.5 = 94 units for a full push, plus the dead centre
    // of 40. A wanted length of 0.5 gives 47 + 40 = 87. The rounding in Normalised cannot be
    // undone this way, hence the search below.
    const float r0 = kWalkStick * kNormLimit / kNormScale + kClampMin;
    const int x0 = int(std::lround(sx * r0)), y0 = int(std::lround(sy * r0));
    Pad best;
    // Larger than any real cost, so the first candidate is always taken. A camera heading that is
    // not a number would make every cost fail the comparison and leave `best` as constructed, so
    // callers have to replace kOwn by a real heading first.
    float bestCost = 1e30f;
    for (int dx = -3; dx <= 3; ++dx) {
        for (int dy = -3; dy <= 3; ++dy) {
            float nx = 0.0f, ny = 0.0f;
            Normalised(x0 + dx, y0 + dy, &nx, &ny);
            // The speed is that of the position really tried. Should a candidate fall into the
            // dead centre, its speed of 0 makes dv -1 and its cost at least 1, so it loses to any
            // position near the walking pace.
            const float speed = HeroSpeed(std::hypot(nx, ny));
            // x comes first in atan2 because the angle is measured from straight up and clockwise,
            // the reverse of the sine and cosine above. Adding the camera's heading brings it back
            // to a compass heading.
            const float walked = cameraYaw + std::atan2(nx, ny) / kDegToRad;
            // The two errors are made comparable: the speed error as a share of the walking speed,
            // the angle in radians. A speed 5 % off costs 0.0025, as much as a heading about 2.9
            // degrees off. The wrap matters for ways near south, where the walked heading may come
            // out as -179 for a wanted 180.
            const float angle = WrapDeg(walked - heading) * kDegToRad, dv = (speed - kWalkSpeed) / kWalkSpeed;
            const float cost = dv * dv + angle * angle;
            // The comparison is strict, so among equal costs the first one tried wins. The same
            // leg therefore gives the same pad each time, and ScriptText can compare positions
            // from separate calls.
            if (cost < bestCost) {
                bestCost = cost;
                best.x = x0 + dx, best.y = y0 + dy, best.speed = speed, best.heading = WrapDeg(walked);
            }
        }
    }
    return best;
}

// Tells whether going from one raw position to the other counts as a move of the stick. ScriptText
// uses it to decide whether a leg that follows on without a stop keeps the camera frame the stick
// was pushed in or takes a new one.
bool StickMoves(const Pad& a, const Pad& b) {
    float ax = 0.0f, ay = 0.0f, bx = 0.0f, by = 0.0f;
    Reshaped(a, &ax, &ay);
    Reshaped(b, &bx, &by);
    // Each axis is tested on its own, so a change of 0.07 on both does not count although its
    // length is 0.099 or more. At the walking pace the reshaped length is about 0.5, so a stick
    // held straight up has to turn by some 11 degrees before x passes 0.1.
    return std::fabs(ax - bx) > kStickDeadZone || std::fabs(ay - by) > kStickDeadZone;
}

// How long the pad must be held to cover the leg's metres. It uses the speed of the chosen
// position rather than the nominal pace, so the rounding of the pad does not add up to an error
// over a long leg. Stops, hits and walls are not considered; a leg through them covers less ground
// than it names.
uint32_t LegFrames(const Leg& leg) {
    // kOwn is not a number, so it can only be recognised with isnan, as comparing it with itself
    // gives false. The leg is then timed as if seen from behind the hero. ScriptText may later
    // choose another view for it, which changes the speed only by the rounding of the pad.
    const Pad pad = PadFor(leg.heading, std::isnan(leg.cameraYaw) ? leg.heading : leg.cameraYaw);
    // The test guards the division for a pad that does not walk. With a speed of 4.0, 8 m take 2 s
    // or 60 frames.
    const float frames = pad.speed > 0.0f ? leg.metres / pad.speed * kFrameRate : 0.0f;
    // Even the shortest leg is held for one frame, so it always turns the hero and reaches the
    // script. The 0.3 m steps used for turning round come to about 2 frames.
    return std::max<uint32_t>(1, uint32_t(std::lround(frames)));
}

// The table is built on the first call and kept for the whole run. A row holds the script's name,
// its comment, its legs, its presses and its last frame; a leg holds its first frame, its metres,
// its heading, the camera's heading and, where needed, the facing to assume at its start. Frames
// count from when the hero is ready: ScriptText adds kHeroReady. kFollows in place of a frame
// starts a leg where the last one ended.
const std::vector<Route>& Routes() {
    // North is 0, east 90, south 180, west -90. The camera headings are those of the view at
    // each leg's start: the hero's own ground cameras (Idle and Run) stand behind the hero, so
    // after a stop the view faces the way the hero last walked, and after a respawn north; a
    // short side step leaves the view where it was (the next leg names it). The
    // courtyard's steps (west of its middle, from 2.6 m north) stop the hero: the way north to
    // checkpoint C passes east of them.
    static std::vector<Route> routes = {
        {"walk",
         "A walk across the arena: 8 m north into the fountain's zone (the transition puts the hero\n"
         "back at its start) and on, 4 m east, then one touch of the lower screen.",
         {{10, 8.0f, 0.0f, kOwn}, {70, 4.0f, 90.0f, kOwn}},
         {{110, "touch 160 120", 1}},
         111},
        {"startup",
         "The walk of walk.txt (through the fountain, which puts the hero back at the start), then on\n"
         "north, east of the fountain, across the border between the arena's two sections at the\n"
         "courtyard's north wall.",
         {{10, 8.0f, 0.0f, kOwn}, {70, 4.0f, 90.0f, kOwn}, {130, 8.0f, 0.0f, kOwn}},
         {{110, "touch 160 120", 1}},
         190},
        {"checkpoints",
         "The checkpoints' course along the west wall: north through checkpoints A and B, west into\n"
         "the hazard (the hero dies and respawns at B after the transition), then north again to the\n"
         "temporary checkpoint C (a little east, past the steps' side). After the respawn the view is\n"
         "behind the hero again, facing north.",
         {{10, 6.27f, 0.0f, kOwn}, {57, 1.33f, -90.0f, kOwn}, {150, 3.3f, 12.0f, kOwn, 0.0f}},
         {},
         180},
        {"slowmo",
         "Slow motion: from the checkpoints' start north through checkpoint A (its \"CHECKPOINT\"\n"
         "notification slides in on the lower screen), then west into the slow zone: the time scale\n"
         "falls to 0.3 in 0.1 s, holds for 1 s and steps back to 1.0; the hero keeps walking meanwhile,\n"
         "north out of the zone before the west wall.",
         {{10, 2.67f, 0.0f, kOwn}, {30, 1.6f, -90.0f, kOwn}, {42, 2.67f, 0.0f, 0.0f}},
         {},
         70},
        {"collect",
         "The collect demo: A throws the crate beside the start onto its target 8 m north; then north\n"
         "along the ten essence pickups (the counter slides in and counts up, checkpoint C's marker\n"
         "waits at the screen's edge, C being behind), then back south-east towards checkpoint C (the\n"
         "marker stands over it).",
         {{10, 22.67f, 0.0f, kOwn}, {180, 26.67f, 149.04f, kOwn}},
         {{12, "a", 1}},
         380},
        {"sounds",
         "The placed sounds: forward from the area's start past the lantern post (on the right) to\n"
         "the water trough, then stand inside the trough's sphere.",
         {{30, 56.0f, 0.0f, kOwn}},
         {},
         450},
        {"music",
         "The level's music and ambiance: east through the arch (DemoMusicB while inside) and on,\n"
         "stand, then back around below it: south, west and north into the bell zone (the spoken\n"
         "line, the ambiance hushed), stopping 1 m in, so that the hero's footsteps are over early in\n"
         "the hush; stand 3 s, step back out south, stand.",
         {{10, 16.0f, 90.0f, kOwn}, {190, 8.0f, 180.0f, kOwn}, {250, 22.5f, -90.0f, kOwn}, {kFollows, 6.9f, 0.0f, kOwn},
          {558, 4.0f, 180.0f, kOwn}},
         {},
         588},
        {"cinema",
         "The cinema: west into the bell zone (the spoken line and its subtitles), stand until after\n"
         "it, on west into the cinema zone (movie 5 with its subtitles), then watch it to the end.",
         {{10, 4.0f, -90.0f, kOwn}, {190, 6.67f, -90.0f, kOwn}},
         {},
         240},
        {"cinema-skip",
         "The cinema as in cinema.txt, with B pressed 1.5 s into the movie: it is skipped.",
         {{10, 4.0f, -90.0f, kOwn}, {190, 6.67f, -90.0f, kOwn}},
         {{270, "b", 1}},
         271},
        {"gate",
         "The gate cutscene: north into the gate zone (3 m on): DemoIntro plays while the pad stays\n"
         "pushed; the hero walks on once the game is handed back, then stops.",
         {{10, 42.67f, 0.0f, kOwn}},
         {},
         330},
        {"gate-skip",
         "The gate cutscene as in gate.txt, with B held 1.5 s from 2 s into the cutscene (after it was\n"
         "seen released): the prompt shows, and the cutscene is skipped after 1 s of holding.",
         {{10, 42.67f, 0.0f, kOwn}},
         {{110, "b", 45}},
         330},
        {"sparks",
         "The spark zone: north from the area's start towards the spark zone 2.5 m ahead (it wakes\n"
         "once the hero is within 2 m), stopping short of its centre, then standing among the sparks.",
         {{30, 2.0f, 0.0f, kOwn}},
         {},
         45},
        {"camera-walk",
         "The hero's own camera: north 32 m (the beam is 12 m on), on north with the camera stick (the\n"
         "D-pad) full right 15 frames (the view turns 60 degrees and keeps that heading), on north 8 m\n"
         "(the stick held up keeps the frame it was pushed in), then stand: the view comes back behind\n"
         "the hero.",
         {{10, 32.0f, 0.0f, kOwn}, {250, 2.0f, 0.0f, kOwn}, {265, 8.0f, 0.0f, 60.0f}},
         {{250, "right", 15}},
         325},
        {"camera-blend",
         "The camera system: north 8 m into the tower view's zone, wait 90 frames (the blend), north\n"
         "10 m out of it and into the shake zone, wait 90 frames. The tower view looks south: the\n"
         "way out of its zone is the pad down.",
         {{10, 8.0f, 0.0f, kOwn}, {160, 3.0f, 0.0f, 180.0f}, {183, 7.5f, 0.0f, kOwn}},
         {},
         318},
        {"camera-hero",
         "The hero's move cameras: north 66 m through the swing yard, the strike zone (the dummy to\n"
         "the right), the running-start zone and the aerial zone, then stand.",
         {{10, 66.67f, 0.0f, kOwn}},
         {},
         510},
        {"camera-levelcams",
         "The level cameras: north 28.5 m along the rail camera's zone and out of it, then on east\n"
         "(a little south of east) 18.6 m through the corner camera's zone into the statue's focus\n"
         "zone, then stand. The rail camera keeps behind the hero along his own axes, so he turns\n"
         "only once out of its zone, without a stop (the Run camera keeps its heading).",
         {{10, 28.5f, 0.0f, kOwn}, {kFollows, 18.6f, 105.0f, kOwn}},
         {},
         415},
        {"camera-scripted",
         "The scripted views: north 20 m along the colonnade, east 6 m into the bell's zone, stand\n"
         "until after the moment, on east out of the zone, round it south and west, north back into it\n"
         "(nothing more happens), stand.",
         {{10, 20.0f, 0.0f, kOwn},
          // East by two turns from standing, so that the Run camera is behind the hero when the
          // bell's camera (north-east of him) blends in.
          {180, 1.5f, 45.0f, kOwn}, {210, 4.3f, 100.0f, kOwn},
          // After the moment (the view back behind the hero): round the zone without a stop (the
          // Run camera keeps its heading meanwhile), back in north-east, so that standing, the
          // hero faces no further than a right angle from the view.
          {345, 3.5f, 100.0f, kOwn}, {kFollows, 2.5f, 180.0f, kOwn}, {kFollows, 2.5f, -90.0f, kOwn},
          {kFollows, 2.0f, 45.0f, kOwn}},
         {},
         472},
        {"pause",
         "Pausing: the hero waits, then walks north through checkpoints A (the challenge A to B starts\n"
         "and its time runs) and B (it ends); START while walking (the pause menu opens on RESUME; the\n"
         "level stops), right three times to OPTIONS, A (the options screen), B (the menu comes back on\n"
         "OPTIONS), left to RESTART, A, A on NO, START (the game resumes: the hero walks on through C).\n"
         "START again (the menu opens on RESUME, the challenge having ended), right five times to QUIT,\n"
         "A, left to YES, A: a save, then the front screen. The\n"
         "pad stays pushed through the pause (the leg's metres count its frames at the walking pace).",
         {{180, 5.0f, 0.0f, kOwn}, {218, 0.6f, 90.0f, kOwn}, {223, 30.0f, 0.0f, 0.0f}},
         {{222, "start", 1}, {250, "right", 1}, {256, "right", 1}, {262, "right", 1}, {268, "a", 1},
          {313, "b", 1}, {353, "left", 1}, {359, "a", 1}, {378, "a", 1}, {393, "start", 1}, {501, "start", 1},
          {529, "right", 1}, {535, "right", 1}, {541, "right", 1}, {547, "right", 1}, {553, "right", 1}, {559, "a", 1},
          {576, "left", 1}, {582, "a", 1}},
         583},
        {"challenge-info",
         "The challenge information screen: north into checkpoint A and a stop there (the challenge A\n"
         "to B starts); once the checkpoint's notification has passed, the \"CHALLENGE: A TO B\"\n"
         "notification slides in; START is its hot key: the challenge information screen opens (the\n"
         "level pauses, the result panel with the three medal times fades in on the upper screen); B\n"
         "goes back and the game resumes. Then north through B and C.",
         {{10, 1.45f, 0.0f, kOwn}, {345, 7.5f, 0.0f, kOwn}},
         {{258, "start", 1}, {298, "b", 1}},
         420},
        {"save",
         "A first save: START finds no save (a new game in slot 0); the hero walks north through\n"
         "checkpoint A, waits there until its auto-save is done, walks on into checkpoint B, waits\n"
         "again, and the SAVE button in the lower screen's bottom right corner is touched. The script\n"
         "starts in the checkpoints' area.",
         {{10, 2.67f, 0.0f, kOwn}, {90, 2.0f, 0.0f, kOwn}},
         {{180, "touch 280 216", 1}},
         181},
        {"enemy-sentry",
         "The sentry (area EnemySentry): 7 m west behind the wall, out of the sentry's sight, 2 s there;\n"
         "back east past the start's line to 3 m east of it, where the sentry sees the hero and turns to\n"
         "him, 1.5 s; up to 1 m before the sentry, 3 s within its reach (a hit per swing); then away south.",
         {{10, 7.0f, -90.0f, kOwn}, {125, 10.0f, 90.0f, kOwn}, {245, 9.4868f, -18.435f, kOwn}, {420, 8.0f, 180.0f, kOwn}},
         {},
         500},
        {"enemy-idle",
         "The idle enemy (area EnemyIdle): 2 s standing before the copy 8 m ahead; START (the pause\n"
         "menu opens, the copy pauses) for 2 s and START again (it resumes); north to 3 m from the copy,\n"
         "2 s standing there.",
         {{160, 5.0f, 0.0f, kOwn}},
         {{70, "start", 1}, {130, "start", 1}},
         260},
        {"enemy-paths",
         "The path-finding enemy (area EnemyPaths): north 2.5 m onto PathPad (z 2..3), 2 m back south\n"
         "off it, a step north to face the U again, then 12 s standing while the enemy finds its way\n"
         "out of the U towards PathGoal.",
         {{10, 2.5f, 0.0f, kOwn}, {60, 2.0f, 180.0f, kOwn}, {100, 0.4f, 0.0f, kOwn}},
         {},
         810},
        {"enemy-combat",
         "The group fight (area EnemyCombat): north 10 m into the attack zones, 12 s standing there while\n"
         "the three enemies close in round the low wall and attack in turn; then south 25 m, out of both\n"
         "attack zones, and 10 s standing while they walk home.",
         {{10, 10.0f, 0.0f, kOwn}, {445, 25.0f, 180.0f, kOwn}},
         {},
         940},
        {"hero-hud",
         "The hero's HUD (area HeroHud): north over the three hitters (4, 10 and 16 m on: the health\n"
         "bar falls to 90, 80 and 70 behind its trail; each hit holds the hero back about half a\n"
         "second, 2 m of the leg's 47), HealPad (full again), the two EnergyPads (the gauge fills) to\n"
         "the middle of ComboPad (41 m on), 2.6 s there (a combo hit counted every 0.5 s), then 4 m on\n"
         "off it and 3 s standing (the counter times out).",
         {{10, 47.0f, 0.0f, kOwn}, {440, 4.0f, 0.0f, kOwn}},
         {},
         560},
        {"hero-combat",
         "The hero's combos (area HeroCombat): north to 1.5 m from DummyA, three punches (Y, the attack)\n"
         "0.3 s apart, 3 s standing; round the knocked-back dummy east, north, west and north to 1.5 m\n"
         "from DummyB (each leg from standing), two combos of three punches (the first kills it); west\n"
         "onto the ramp, north up it onto the platform, east to its middle and north to 1 m from its far\n"
         "edge, one combo towards DummyC below (the steps stop short of the edge).",
         {{10, 3.5f, 0.0f, kOwn},
          {190, 1.6f, 90.0f, kOwn}, {250, 7.0f, 0.0f, kOwn}, {360, 1.6f, -90.0f, kOwn}, {420, 2.0f, 0.0f, kOwn},
          {620, 4.0f, -90.0f, kOwn}, {680, 14.0f, 0.0f, kOwn}, {820, 4.0f, 90.0f, kOwn}, {880, 1.9f, 0.0f, kOwn}},
         {{60, "y", 2}, {69, "y", 2}, {78, "y", 2},
          {480, "y", 2}, {489, "y", 2}, {498, "y", 2}, {560, "y", 2}, {569, "y", 2}, {578, "y", 2},
          {940, "y", 2}, {949, "y", 2}, {958, "y", 2}},
         1060},
        {"props",
         "The props (area Props): north 5 m onto LiftPad (the lift starts, its hum plays), 4 s standing\n"
         "while it rises; north 11 m to 16 m ahead (Drawbridge lowers), 3 s standing; 3 m west and north against\n"
         "SpikeBlock (its hit stuns him for half a second), 1 m back south off it, 3 m east back onto the\n"
         "way, north to 4 m before GlowRef, 2 s standing; 3 m on to 1 m before it, 2 s standing.",
         {{10, 5.0f, 0.0f, kOwn}, {170, 11.0f, 0.0f, kOwn}, {345, 3.0f, -90.0f, kOwn}, {375, 7.5f, 0.0f, kOwn},
          {447, 1.0f, 180.0f, kOwn}, {470, 3.05f, 90.0f, kOwn}, {510, 7.68f, 0.0f, kOwn}, {630, 3.0f, 0.0f, kOwn}},
         {},
         720},
        {"breakables",
         "The breakables (area Breakables): north 6 m onto BlastPad1 (the first blast cracks Crate1),\n"
         "2 s standing; 2.5 m on onto BlastPad2 (the second explodes it), 4 s standing and on.",
         {{10, 6.0f, 0.0f, kOwn}, {130, 2.5f, 0.0f, kOwn}},
         {},
         600},
        {"hazards",
         "The hazards (area Hazards): north 10 m into SteamVent's zone, 6 s standing (warned, scalded,\n"
         "resting, warned again); north 6.9 m to the hot floor's edge, then 15.7 m (the burns slow him) over it\n"
         "to just before BarrierLever, X (he pulls it; 1 s on Barrier fades for 1 s and goes), 3 s standing; north 8 m\n"
         "on through where it stood.",
         {{10, 10.0f, 0.0f, kOwn}, {270, 6.9f, 0.0f, kOwn}, {340, 15.7f, 0.0f, kOwn}, {560, 8.0f, 0.0f, kOwn}},
         {{470, "x", 2}},
         620},
        {"doors",
         "The gated yard (area Doors): 1.3 m west, north 5 m to before GateLever, X (he pulls it On, Gate\n"
         "swings open), 3 s standing; north 31 m on through the gate over KeyPadA, B and C (each hands him\n"
         "a key card) to 4 m before VaultDoor; X three times 1.5 s apart (each key flies into the vault and\n"
         "puts out a lock light; the vault unlocks and slides open); north 8 m on through it.",
         {{10, 1.3f, -90.0f, kOwn}, {60, 5.0f, 0.0f, kOwn}, {240, 31.0f, 0.0f, kOwn}, {700, 8.0f, 0.0f, kOwn}},
         {{150, "x", 2}, {500, "x", 2}, {545, "x", 2}, {590, "x", 2}},
         820},
        {"escort",
         "The escort yard (area Escort): north 10 m over CartPad (Cart starts rolling), 3.5 m north-west to\n"
         "1.5 m before Fuse, X once the cart stands at its obstacle (he picks it up and the obstacle is\n"
         "cleared); 3 m east beside the track, then north 22 m beside the cart to its socket.",
         {{10, 10.0f, 0.0f, kOwn}, {90, 3.5f, -36.87f, kOwn}, {250, 3.0f, 90.0f, kOwn}, {330, 22.0f, 0.0f, kOwn}},
         {{220, "x", 2}},
         620},
        {"fights",
         "The fight furniture's yard (area Fights): south 2 m (GooSpot out of view), then north 12 m onto\n"
         "GooSpot (in view all the way; it wraps him in its cocoon), A every 0.1 s until he breaks free; at\n"
         "once north 4 m on off the spot, standing until 4 s after the release; south 4 m back onto it (it\n"
         "wraps him again), standing.",
         {{10, 2.0f, 180.0f, kOwn}, {60, 12.0f, 0.0f, kOwn}, {295, 4.0f, 0.0f, kOwn}, {415, 4.0f, 180.0f, kOwn}},
         MashA(150, 250),
         1030},
        {"treasure",
         "The treasure yard (area Treasure): north 12 m through Gem (it chimes and goes), 2 m east,\n"
         "north 1.5 m onto HiddenOne (found: its orbs fly out and home in), 4 s standing; 4 m west,\n"
         "north 14.5 m through TotemA and the checkpoint CpT, 3 s standing.",
         {{10, 12.0f, 0.0f, kOwn}, {110, 2.0f, 90.0f, kOwn}, {135, 1.5f, 0.0f, kOwn}, {270, 4.0f, -90.0f, kOwn},
          {310, 14.5f, 0.0f, kOwn}},
         {},
         520},
        {"paradox",
         "The paradox yard (area Paradox): north 5 m onto TipPad (JumpTip shows and the game stops), L\n"
         "0.2 s after the tip (ignored) and 1 s after (answered); north 13 m over PortalPad to 2 m before\n"
         "the arch (open, the hum near it), 2 s standing, X (the lever rings); north 19 m over ClosePad\n"
         "onto FluxPad, 9 s standing in the sphere; 6 m back south onto ClosePad.",
         {{10, 5.0f, 0.0f, kOwn}, {110, 13.0f, 0.0f, kOwn}, {280, 19.0f, 0.0f, kOwn}, {720, 6.0f, 180.0f, kOwn}},
         {{47, "l", 2}, {71, "l", 2}, {262, "x", 2}},
         900},
        {"hero-specials",
         "The hero's special moves (area HeroSpecials): 2 m east off the dummies' line, north 15 m to\n"
         "beside DummyG, a step west to face it and the grab (X and A together): held 1.5 s, let go;\n"
         "north 6 m, a jump, a second jump (B) and the eagle kick (Y and B together in the air): it\n"
         "comes down 3 m ahead, by DummyE; 2 m east, north 6 m on to beside DummyC, X held 2.8 s (the\n"
         "charged attack rises to level 3 and strikes on the release); north 7 m on to 12 m before\n"
         "DummyW, then two web shots (A) 1 s apart: both bullets hit DummyW, whose health falls by 10\n"
         "each; back south 30.4 m beside the dummies, west onto their line and a step south to 2 m\n"
         "before DummyL: the launcher (Y and B together) throws it up; a jump (B) and, while it flies,\n"
         "the aerial attack (Y in the air): the hero goes for it and strikes it where it hangs, then\n"
         "both come down; standing.",
         {{10, 2.0f, 90.0f, kOwn},
          {70, 15.0f, 0.0f, kOwn},
          {200, 0.5f, -90.0f, kOwn},
          {300, 6.0f, 0.0f, kOwn},
          {480, 2.0f, 90.0f, kOwn},
          {520, 6.0f, 0.0f, kOwn},
          {710, 7.0f, 0.0f, kOwn},
          {880, 30.4f, 180.0f, kOwn},
          {1150, 2.1f, -90.0f, kOwn},
          {1180, 0.3f, 180.0f, kOwn}},
         {{215, "x a", 2},
          {405, "b", 2},
          {415, "b", 2},
          {428, "y b", 2},
          {590, "x", 84},
          {800, "a", 2},
          {830, "a", 2},
          {1200, "y b", 2},
          {1215, "b", 2},
          {1223, "y", 2}},
         1320},
        {"hero-ghost",
         "The 3150 hero's ghosts (area HeroGhost): north 5 m over GhostPad (the main ability, a full bar and\n"
         "the strike button); L (the ability on: the decoy stays, the hero dodges back, the world slows, the\n"
         "dummies go for the decoy), 3 s standing, L (off: they come for him); right (three ghosts dash\n"
         "through E1, E2 and E3); 6 m east round them and north 15 m over DashPad (the button now the dash)\n"
         "past E4, which follows him with E1 to E3 behind it; turned round to face it, right (the hero dashes\n"
         "through E4, the nearest); L (the decoy again, until the bar runs out), standing.",
         {{10, 5.0f, 0.0f, kOwn}, {190, 6.0f, 90.0f, kOwn}, {250, 15.0f, 0.0f, kOwn}, {370, 0.3f, 180.0f, kOwn}},
         {{80, "l", 2}, {170, "l", 2}, {180, "right", 2}, {378, "right", 2}, {430, "l", 2}},
         700},
        {"enemy-hits",
         "The enemies the hero punches (area EnemyHits): 2 m west and 4.5 m north to 1.5 m from HitA, three\n"
         "punches (Y) 0.3 s apart, the third kills it; 3 m north over its essence; 4 m east and 3 m north\n"
         "to 1.5 m from HitB, the same three punches; 3 m north over its essence; 4 s standing. From the\n"
         "second leg on the yard's still camera looks west across the yard.",
         {{10, 2.0f, -90.0f, kOwn}, {50, 5.3f, 0.0f, kYard}, {250, 3.0f, 0.0f, kYard}, {320, 4.0f, 90.0f, kYard},
          {380, 3.0f, 0.0f, kYard}, {580, 3.0f, 0.0f, kYard}},
         {{120, "y", 2}, {129, "y", 2}, {138, "y", 2}, {440, "y", 2}, {449, "y", 2}, {458, "y", 2}},
         760},
        {"sentries",
         "The sentry yard (area Sentries): 16 m north to 5 m from TrackStand, which pops out, warms up\n"
         "and scorches the hero; 5 s standing; 12 m back south (it pops in past 12 m); 8 m west; 30 m\n"
         "north across FenceBeam (TrackStand pops out on the way, the hero beyond its 9 m) to where\n"
         "PatrolTower sees him past the pillar's edge; 6 s standing while it warms up and fires; 5.5 m\n"
         "east (less when its hits hold him up), then north until Pillar's south face stops him, behind\n"
         "it as the tower sees it (pushing straight at the face, he does not slide past its corner);\n"
         "standing.",
         {{10, 16.0f, 0.0f, kOwn}, {280, 12.0f, 180.0f, kOwn}, {385, 8.0f, -90.0f, kOwn}, {460, 30.0f, 0.0f, kOwn},
          {865, 5.5f, 90.0f, kOwn}, {935, 13.0f, 0.0f, kOwn}},
         {},
         1250},
        {"enemy-patrol",
         "The patrol yard (area EnemyPatrol): 25 s standing while the spawned enemy patrols behind the\n"
         "wall, then 9.5 m east past the wall's end and 1 m north, standing there facing the yard in the\n"
         "enemy's sight.",
         {{750, 9.5f, 90.0f, kOwn}, {840, 1.0f, 0.0f, kOwn}},
         {},
         1700},
        {"enemy-arena",
         "The arena of waves (area EnemyArena): north 8.5 m into the arena's zone, which starts its first\n"
         "wave; the two copies stand at their slots west and east of the hero: 0.8 m west, three punches\n"
         "(Y) 0.3 s apart (the second fells it), 1.6 m east, the same; wave 2's three copies come 1 s\n"
         "later: 0.8 m north to the one ahead, three punches, then west and east as before; standing.",
         {{10, 8.5f, 0.0f, kOwn}, {120, 0.8f, -90.0f, kOwn}, {240, 1.6f, 90.0f, kOwn}, {380, 0.8f, 0.0f, kOwn},
          {540, 0.8f, -90.0f, kOwn}, {660, 1.6f, 90.0f, kOwn}},
         {{150, "y", 2}, {159, "y", 2}, {168, "y", 2}, {270, "y", 2}, {279, "y", 2}, {288, "y", 2},
          {410, "y", 2}, {419, "y", 2}, {428, "y", 2}, {570, "y", 2}, {579, "y", 2}, {588, "y", 2},
          {690, "y", 2}, {699, "y", 2}, {708, "y", 2}},
         1800},
        {"enemy-pattern",
         "The scripted group attack (area EnemyPattern): north 8 m into the attack zones, 4 m short of the\n"
         "three copies, then 15 s standing while they fight him as a pattern: one attacks at once, the\n"
         "others 1.5 s and 3 s later.",
         {{10, 8.0f, 0.0f, kOwn}},
         {},
         600},
        {"zoo-gunner",
         "The riflemen (area ZooGunner): north 2 m, 12 m short of the two Gunners, then standing while\n"
         "they fight him in turn: the aimed burst, then the jump pack's air attack.",
         {{10, 2.0f, 0.0f, kOwn}},
         {},
         1500},
        {"zoo-ranger",
         "The rocket trooper (area ZooRanger): 1 m back south, 15 m short of the Ranger, then standing while\n"
         "it leaps to its place (beyond 4 m of him), sweeps its laser onto him and fires its rockets.",
         {{10, 1.0f, 180.0f, kOwn}},
         {},
         1500},
        {"zoo-stunner",
         "The stun trooper (area ZooStunner): north 2 m, 12 m short of the Stunner, then standing while\n"
         "it rolls in, charges and dashes at him, stuns him and shoots.",
         {{10, 2.0f, 0.0f, kOwn}},
         {},
         1500},
        {"zoo-basher",
         "The club bearer (area ZooBasher): 8.3 m north-north-west, 10 m short of the Basher and 2 m west\n"
         "of its line, so that his camera sees past him to where it comes down; then 40 s standing while\n"
         "it jumps to him, leaps and dives, and swings its club; then 3 m east, and 3 m east again.",
         {{10, 8.3f, -15.0f, kOwn}, {1300, 3.0f, 90.0f, kOwn}, {1400, 3.0f, 90.0f, kOwn}},
         {},
         1500},
        {"dravex-yard",
         "The boss yard (area DravexYard): north 4.5 m into the boss's zone, which starts the fight; 3 s\n"
         "standing 25.5 m short of the boss while it runs in; north 2 m up to it; six times the three\n"
         "punches (Y) 0.3 s apart, 2 s apart; 20 m back south; 4 s standing.",
         {{10, 4.5f, 0.0f, kOwn}, {140, 2.0f, 0.0f, kOwn}, {600, 20.0f, 180.0f, kOwn}},
         {{200, "y", 2}, {209, "y", 2}, {218, "y", 2}, {260, "y", 2}, {269, "y", 2}, {278, "y", 2},
          {320, "y", 2}, {329, "y", 2}, {338, "y", 2}, {380, "y", 2}, {389, "y", 2}, {398, "y", 2},
          {440, "y", 2}, {449, "y", 2}, {458, "y", 2}, {500, "y", 2}, {509, "y", 2}, {518, "y", 2}},
         900},
        {"dravex-main",
         "The main boss fight (area DravexMain): north 4.5 m onto the pad Stage0, which starts stage 0\n"
         "and spawns the boss; 3 s standing 25.5 m short of the boss while it runs in; north 2 m up to\n"
         "it; seven times the three punches (Y) 0.3 s apart, 2 s apart, which take it below 70 %; 8 m\n"
         "back south over the pad while it regenerates; 1.5 m north up to it as it comes back; four times\n"
         "three punches, which take it below half into its weak possession; X every 0.2 s, the throw;\n"
         "16 m east onto the pad Stage3, whose stage brings the boss back; half a metre north-west to\n"
         "face it; four times the three punches 2 s apart, which take it below 60 %: it stomps to its\n"
         "spot and stands still while the hero strafes round it; 30 m south-west onto the pad Stage6,\n"
         "whose stage brings it back berserk; standing 30 s; 47.5 m north-north-east onto the pad\n"
         "Stage7, which starts the final stage; standing.",
         {{10, 4.5f, 0.0f, kOwn}, {140, 2.0f, 0.0f, kOwn}, {600, 8.0f, 180.0f, kOwn}, {760, 1.5f, 0.0f, kOwn},
          {1250, 16.0f, 90.0f, kOwn, 180.0f}, {1480, 0.5f, -36.0f, kOwn}, {2100, 30.0f, -132.6f, kOwn, -37.0f},
          {3220, 47.5f, 18.2f, kOwn}},
         Punches(Every({{200, "y", 2}, {209, "y", 2}, {218, "y", 2}, {260, "y", 2}, {269, "y", 2}, {278, "y", 2},
                        {320, "y", 2}, {329, "y", 2}, {338, "y", 2}, {380, "y", 2}, {389, "y", 2}, {398, "y", 2},
                        {440, "y", 2}, {449, "y", 2}, {458, "y", 2}, {500, "y", 2}, {509, "y", 2}, {518, "y", 2},
                        {560, "y", 2}, {569, "y", 2}, {578, "y", 2},
                        {800, "y", 2}, {809, "y", 2}, {818, "y", 2}, {860, "y", 2}, {869, "y", 2}, {878, "y", 2},
                        {920, "y", 2}, {929, "y", 2}, {938, "y", 2}, {980, "y", 2}, {989, "y", 2}, {998, "y", 2}},
                       "x", 1040, 1110, 6),
                 1500, 1740, 60),
         6000},
        {"dravex-grab",
         "The grab fight (area DravexGrab): north 25 m, 3 m east of the boss, into its zone, which\n"
         "starts the fight 11 m from it; standing while it charges, seizes him and rams him into the\n"
         "wall, then close by it for 10 s of fists and grabs; 7 m back south, two jumps (B).",
         {{10, 25.0f, 0.0f, kOwn}, {1450, 7.0f, 180.0f, kOwn}},
         {{1580, "b", 4}, {1650, "b", 4}},
         1800},
        {"dravex-webs",
         "The web fight (area DravexWebs): north 6 m into the boss's zone, which starts the fight 14 m\n"
         "from it; standing while it shoots and charges, webbing it (A) three times 25 frames apart in\n"
         "the charge's run, which blinds it; two jumps (B) while it decides; 4 m east and back; 6 m\n"
         "back south, 20 m from its start, and half a metre north to face it again, webbing it (A) every\n"
         "half second while it charges and shoots from its post, jumping (B) three times 0.5 s apart.",
         {{10, 6.0f, 0.0f, kOwn}, {320, 4.0f, 90.0f, kOwn}, {400, 4.0f, -90.0f, kOwn}, {480, 6.0f, 180.0f, kOwn},
          {570, 0.5f, 0.0f, kOwn}},
         {{100, "a", 2}, {125, "a", 2}, {150, "a", 2}, {200, "b", 4}, {260, "b", 4}, {600, "a", 2}, {627, "b", 4}, {658, "b", 4}, {689, "b", 4}, {630, "a", 2}, {660, "a", 2}, {690, "a", 2}, {720, "a", 2},
          {750, "a", 2}, {780, "a", 2}, {810, "a", 2}, {840, "a", 2}, {870, "a", 2}, {900, "a", 2}, {930, "a", 2},
          {960, "a", 2}, {990, "a", 2}, {1020, "a", 2}, {1050, "a", 2}, {1080, "a", 2}, {1110, "a", 2}},
         2400},
        {"dravex-tutorial",
         "The first boss fight (area DravexTutorial): north 3 m onto the pad, which starts stage 0 and\n"
         "spawns the boss 13 m ahead; 10 s standing while it taunts, comes up and the near tip shows; Y\n"
         "three times 0.67 s apart for the near tip; 8 m south-east, away from it, and 8 m east (the focus\n"
         "camera looking north-east), should it have followed, pressing X for the far tip; half a metre back\n"
         "north-west to face it (the boss's focus camera looks north-east); the three punches (Y) every 2.5 s, which pass its first\n"
         "damage limit; L every 0.2 s for the evade prompt; standing.",
         {{10, 3.0f, 0.0f, kOwn}, {500, 8.0f, 135.0f, 0.0f}, {600, 8.0f, 90.0f, 45.0f}, {880, 0.5f, -38.0f, 43.0f}},
         Every(Every(Every(Punches({}, 900, 1200, 75), "l", 1200, 2500, 6), "x", 520, 800, 6), "y", 380, 440, 20),
         2700},
        {"dravex-chips",
         "The last boss fight (area DravexChips): north 3 m onto the pad, which starts stage 0 and spawns\n"
         "the boss 11 m ahead; the three punches (Y) every 1.5 s while the chips break every 20 s; L every\n"
         "0.13 s while stage 2's charge runs and its prompt shows; the punches again while the boss\n"
         "charges and stomps in stage 3; standing.",
         {{10, 3.0f, 0.0f, kOwn}},
         Every(Punches(Punches({}, 150, 1210, 45), 1420, 2200, 45), "l", 1240, 1400, 4),
         2600},
        {"ceo-portal",
         "The portal fight (area CEOPortal): north 3 m into the boss's zone, which activates it 17 m\n"
         "ahead with its evades off and names its portal; 19.5 m north-north-east under the portal while\n"
         "the boss walks to it, mounts it and sweeps its laser after him; six punches (Y) into the open\n"
         "window drop it; 7 m back south into the middle distance and half a metre north to face it\n"
         "while it fires its rockets; 6 m further south, far enough for its web zip to the pylon, its\n"
         "perch and its stomp; two punches (Y) at a time where it lands, down to its last 5 %; 15.4 m\n"
         "north across the portal's zone, which shows the portal again (on its second spot), and 20 m\n"
         "west to it; punches into its open window drop it, and the touch screen, once too early and\n"
         "again after the hero's line, finishes it.",
         {{10, 3.0f, 0.0f, kOwn}, {100, 19.5f, 27.8f, kOwn}, {700, 7.0f, 180.0f, kOwn}, {770, 0.5f, 0.0f, kOwn},
          {1000, 6.0f, 180.0f, kOwn}, {2010, 15.4f, 0.0f, kOwn}, {2120, 20.0f, -90.0f, kOwn}},
         [] {
             // The row's press list is computed by a lambda called on the spot, since its rhythms
             // come from loops. These first six punches are spelled out, as two threes 30 frames
             // apart.
             std::vector<Press> p = {{320, "y", 2}, {329, "y", 2}, {338, "y", 2}, {350, "y", 2}, {359, "y", 2}, {368, "y", 2}};
             // Pairs of punches 9 frames apart, a pair every 27 frames. The last pair starts at
             // 1982 and its second punch comes at 1991, so the punching is over before the walk
             // north at 2010.
             for (uint32_t f = 1280; f < 2000; f += 27) {
                 p.push_back({f, "y", 2});
                 p.push_back({f + 9, "y", 2});
             }
             // Six punches, from 2678 to 2723, all before the early touch at 2740.
             for (uint32_t f = 2678; f < 2730; f += 9) p.push_back({f, "y", 2});
             // The finishing touch: once too early (inside the fall's first two seconds), then
             // after the hero's line.
             p.push_back({2740, "touch 200 120", 2});
             // Ten touches of 2 frames each, with 8 frames lifted between them, so each one is a
             // new touch. The last begins at 2890.
             for (uint32_t f = 2800; f < 2900; f += 10) p.push_back({f, "touch 200 120", 2});
             return p;
         }(),
         3400},
        {"tharn-s13",
         "The tendril boss's door-hold stage (area TharnS13): north 2 m into the zone, which activates\n"
         "the boss and starts its door hold 22 m ahead; webbing (A) its three tendrils every 25 frames\n"
         "until they drop and the door gives; 17 m north, within 7 m of it, while it chokes with gas.",
         {{10, 2.0f, 0.0f, kOwn}, {330, 17.0f, 0.0f, kOwn}},
         Every({}, "a", 60, 280, 25),
         800},
        {"tharn-s15",
         "The tendril boss's electrocution stage (area TharnS15): north 2 m onto the first orange pad,\n"
         "whose zone activates the boss 36 m ahead and starts its floor attack; standing there for its\n"
         "first strike; 14 m north onto the second pad and standing for the strike there, which\n"
         "electrocutes it, webbing (A) its tendrils twice; 20.5 m north to it and three punches (Y) every\n"
         "1.5 s while it is electrocuted; standing while its tendrils seize and throw him; 12 m south,\n"
         "half a metre north to face it, and webbing its tendrils (A) every 25 frames until they drop.",
         {{10, 2.0f, 0.0f, kOwn}, {70, 14.0f, 0.0f, kOwn}, {250, 20.5f, 0.0f, kOwn}, {700, 12.0f, 180.0f, kOwn},
          {800, 0.5f, 0.0f, kOwn}},
         Every(Punches({{190, "a", 2}, {215, "a", 2}}, 410, 560, 45), "a", 830, 1180, 25),
         1500},
        {"zoo-heavy",
         "The heavy (area ZooHeavy): north 2 m, 12 m short of the Crasher, then standing in its missiles;\n"
         "once it has come close, punches (Y) at it, 0.3 s apart, three at a time.",
         {{10, 2.0f, 0.0f, kOwn}},
         {{600, "y", 2}, {609, "y", 2}, {618, "y", 2}, {800, "y", 2}, {809, "y", 2}, {818, "y", 2},
          {1000, "y", 2}, {1009, "y", 2}, {1018, "y", 2}},
         1500},
        {"zoo-zombies",
         "The zombies (area ZooZombies): north 2 m, 18 m short of the cart, 4 s standing while the zombies\n"
         "gnaw at it, then 15 m north to stand next to it.",
         {{10, 2.0f, 0.0f, kOwn}, {120, 15.0f, 0.0f, kOwn}},
         {},
         1500},
        {"zoo-duskfell",
         "The Duskfell (area ZooDuskfell): north 10 m, 4 m short of her, then standing; punches (Y), 0.3 s\n"
         "apart, three at a time every 3.3 s, to draw her evades and wear her down to her berserk ratio.",
         {{10, 10.0f, 0.0f, kOwn}},
         {{300, "y", 2}, {309, "y", 2}, {318, "y", 2}, {400, "y", 2}, {409, "y", 2}, {418, "y", 2}, {500, "y", 2},
          {509, "y", 2}, {518, "y", 2}, {600, "y", 2}, {609, "y", 2}, {618, "y", 2}, {700, "y", 2}, {709, "y", 2},
          {718, "y", 2}, {800, "y", 2}, {809, "y", 2}, {818, "y", 2}, {900, "y", 2}, {909, "y", 2}, {918, "y", 2},
          {1000, "y", 2}, {1009, "y", 2}, {1018, "y", 2}, {1100, "y", 2}, {1109, "y", 2}, {1118, "y", 2},
          {1200, "y", 2}, {1209, "y", 2}, {1218, "y", 2}, {1300, "y", 2}, {1309, "y", 2}, {1318, "y", 2},
          {1400, "y", 2}, {1409, "y", 2}, {1418, "y", 2}, {1500, "y", 2}, {1509, "y", 2}, {1518, "y", 2},
          {1600, "y", 2}, {1609, "y", 2}, {1618, "y", 2}},
         1800},
        {"zoo-grabber",
         "The grabber (area ZooGrabber): north 10 m, 4 m short of her, then standing while she pulls him in\n"
         "with her laser and grabs him.",
         {{10, 10.0f, 0.0f, kOwn}},
         {},
         1800},
        {"zoo-ghost",
         "The ghost (area ZooGhost): north 2 m, 12 m short of the two enemies, then standing; 8 s in, 2 m\n"
         "further north onto the wake zone: the ghost beside him wakes and fights them.",
         {{10, 2.0f, 0.0f, kOwn}, {240, 2.0f, 0.0f, kOwn}},
         {},
         1500},
        {"zoo-android",
         "The Androids (area ZooAndroid): north 12 m, 2 m short of the two Androids and between them,\n"
         "then standing while they fight him in turn: the combo of blows and the grenade.",
         {{10, 12.0f, 0.0f, kOwn}},
         {},
         1500},
        {"zoo-cleaner",
         "The Cleaner (area ZooCleaner): north 12 m, 2 m short of the Cleaner, then standing while it\n"
         "grabs him; once its hold has closed, A mashed 8 times a second for 12 s.",
         {{10, 12.0f, 0.0f, kOwn}},
         {{205, "a", 1}, {208, "a", 1}, {212, "a", 1}, {216, "a", 1}, {220, "a", 1}, {223, "a", 1}, {227, "a", 1},
          {231, "a", 1}, {235, "a", 1}, {238, "a", 1}, {242, "a", 1}, {246, "a", 1}, {250, "a", 1}, {253, "a", 1},
          {257, "a", 1}, {261, "a", 1}, {265, "a", 1}, {268, "a", 1}, {272, "a", 1}, {276, "a", 1}, {280, "a", 1},
          {283, "a", 1}, {287, "a", 1}, {291, "a", 1}, {295, "a", 1}, {298, "a", 1}, {302, "a", 1}, {306, "a", 1},
          {310, "a", 1}, {313, "a", 1}, {317, "a", 1}, {321, "a", 1}, {325, "a", 1}, {328, "a", 1}, {332, "a", 1},
          {336, "a", 1}, {340, "a", 1}, {343, "a", 1}, {347, "a", 1}, {351, "a", 1}, {355, "a", 1}, {358, "a", 1},
          {362, "a", 1}, {366, "a", 1}, {370, "a", 1}, {373, "a", 1}, {377, "a", 1}, {381, "a", 1}, {385, "a", 1},
          {388, "a", 1}, {392, "a", 1}, {396, "a", 1}, {400, "a", 1}, {403, "a", 1}, {407, "a", 1}, {411, "a", 1},
          {415, "a", 1}, {418, "a", 1}, {422, "a", 1}, {426, "a", 1}, {430, "a", 1}, {433, "a", 1}, {437, "a", 1},
          {441, "a", 1}, {445, "a", 1}, {448, "a", 1}, {452, "a", 1}, {456, "a", 1}, {460, "a", 1}, {463, "a", 1},
          {467, "a", 1}, {471, "a", 1}, {475, "a", 1}, {478, "a", 1}, {482, "a", 1}, {486, "a", 1}, {490, "a", 1},
          {493, "a", 1}, {497, "a", 1}, {501, "a", 1}, {505, "a", 1}, {508, "a", 1}, {512, "a", 1}, {516, "a", 1},
          {520, "a", 1}, {523, "a", 1}, {527, "a", 1}, {531, "a", 1}, {535, "a", 1}, {538, "a", 1}, {542, "a", 1},
          {546, "a", 1}, {550, "a", 1}, {553, "a", 1}, {557, "a", 1}, {561, "a", 1}},
         1500},
        {"zoo-blocker",
         "The Blocker (area ZooBlocker): north 12 m, 2 m short of the Blocker, then three punches (Y)\n"
         "0.3 s apart, twice, 5 s between.",
         {{10, 12.0f, 0.0f, kOwn}},
         {{150, "y", 2}, {159, "y", 2}, {168, "y", 2}, {300, "y", 2}, {309, "y", 2}, {318, "y", 2}},
         1500},
        {"zoo-laserbot",
         "The LaserBot (area ZooLaserBot): north 2 m, 12 m short of the LaserBot, then standing while it\n"
         "burns him with its beam and dashes back.",
         {{10, 2.0f, 0.0f, kOwn}},
         {},
         1500},
        {"zoo-creatures",
         "The creatures (area ZooCreatures): north 10 m, a step short of the hatchlings, 30 s standing while\n"
         "they perch and laser him, come down and punch, and their mother lays her eggs; then 4 m west, and\n"
         "standing.",
         {{10, 10.0f, 0.0f, kOwn}, {990, 4.0f, -90.0f, kOwn}},
         {},
         2100},
    };
    // The static makes the lambda run once, on the first call, after the table above is complete.
    // Without it every call would append the route again, and the vector could move its rows away
    // from under the pointers FindRoute has handed out.
    static const bool ceo = [] {
        // The CEO's arena: after the step into CEOEvadeOff, rounds that each put the boss ahead
        // (against the east wall, facing west, the boss's side dashes keep it in front).
        Route r{"ceo-arena",
                "The CEO's arena (area CEOArena): north 1 m over the zone that activates the boss, 2 m short of\n"
                "it in their room; 15 s of punches (Y) 0.3 s apart, which it evades; 5 m south-east into the\n"
                "room's corner, CEOEvadeOff, which turns its evades off; then rounds of 4.5 s: east to the\n"
                "wall, a step west, three threes of punches while it claws and combos, which take it through its\n"
                "phases to its death.",
                {{10, 1.0f, 0.0f, kOwn}, {520, 5.0f, 135.0f, kOwn}},
                PunchBursts(40, 510, 27),
                0};
        // Adds 14 rounds of 135 frames, two legs and nine punches each, to the route's own legs
        // and punches. The last round starts at 600 + 13 x 135 = 2355. Each round ends before the
        // next begins, which keeps the legs in order of time.
        BackToTheWallRounds(600, 14, 135, 90.0f, r.legs, r.presses);
        // Replaces the 0 given above: 600 + 1890 + 10 = 2500. The start, the count and the length
        // of a round repeat the arguments of the line before, so change both lines together.
        r.end = 600 + 14 * 135 + 10;
        // The row is copied in here, so the legs, the presses and the end all have to be set by
        // now.
        routes.push_back(r);
        return true;
    }();
    (void)ceo;
    return routes;
}

// Compares the text of the names and returns the first match, or null for a name without a route,
// which the caller has to check. The pointer stays valid for the run, since the table does not
// change once the first call of Routes has returned.
const Route* FindRoute(const std::string& script) {
    for (const Route& r : Routes()) {
        if (script == r.script) return &r;
    }
    return nullptr;
}

// Writes a route as a script in two passes. The first walks through the legs in order and notes a
// pad for each frame they cover, following where the hero faces and in which camera frame the
// stick is held. The second joins each frame's presses with its pad and writes a line only where
// the result changes. The legs must be in order of time, as each builds on where the last one
// ended.
std::string ScriptText(const Route& route) {
    std::string text;
    // The comment, each line behind "# ".
    std::string comment = route.comment;
    size_t pos = 0;
    // The comparison includes the end of the text, so an empty comment still yields one \"# \"
    // line. For the last line no break is found, `end` becomes the size and `pos` moves one past
    // it, which ends the loop.
    while (pos <= comment.size()) {
        size_t end = comment.find('\n', pos);
        if (end == std::string::npos) end = comment.size();
        text += "# " + comment.substr(pos, end - pos) + "\n";
        pos = end + 1;
    }
    text += "# Written by MakeDemo from the route in metres (Tools/MakeDemo/WalkRoutes.cpp).\n";
    // The pad of every frame: the legs in order, each one position.
    const uint32_t end = route.end + kHeroReady;
    // One entry for each frame, the last one included; an empty string means that the pad is
    // centred.
    std::vector<std::string> pads(end + 1);
    float facing = 0.0f;   // the hero's facing
    uint32_t stopped = 0;  // the frame the last leg ended (the hero stands from then)
    Pad held;              // the pad of the last leg
    float latched = 0.0f;  // the heading of the frame the held pad is taken in
    float runView = 0.0f;  // the Run camera's heading
    for (const Leg& l : route.legs) {
        // A leg with a frame of its own is shifted by kHeroReady. One marked kFollows takes over
        // the frame the last leg ended at, which already holds that shift and must not get it
        // twice.
        const uint32_t from = l.frame == kFollows ? stopped : l.frame + kHeroReady;
        // A leg longer than the route is cut at the route's end, so its metres may be generous.
        // This also keeps the writes below inside `pads`.
        const uint32_t to = std::min(from + LegFrames(l), end);
        // Corrects the facing where something other than walking turned the hero, such as a
        // respawn. In the checkpoints' route the hero walked west (-90) before dying and then
        // faces north: without the 0 given there, the leg towards 12 degrees would be worked out
        // for a view to the west, 102 degrees off the stick, and he would walk towards 102
        // instead.
        if (!std::isnan(l.reset)) facing = l.reset;
        // A leg is continued when it starts on exactly the frame the last one ended, whether
        // through kFollows or because its own frame happens to be that one. Shifting such a leg by
        // a single frame turns it into a start from standing, with another view and so another
        // pad. The second test makes the first leg one from standing.
        const bool fromStanding = from != stopped || stopped == 0;
        // The hero's own cameras: the Idle camera behind the standing hero; the Run camera
        // comes in behind the hero's way from standing and keeps that heading while he walks on.
        if (fromStanding) runView = l.heading;
        // A camera heading named by the leg comes first. Otherwise a standing hero is seen along
        // his facing, and a walking one along the heading the Run camera took at his last start.
        // South and then west without a stop shows the second case: the view stays at 180, west
        // lies to its right, so the stick goes right.
        const float view = !std::isnan(l.cameraYaw) ? l.cameraYaw : fromStanding ? facing : runView;
        Pad pad = PadFor(l.heading, view);
        // A leg from standing pushes the stick anew, so it takes the current view as its frame and
        // needs no step in between. Only a leg that follows on can change these two.
        bool release = false, relatch = true;
        if (!fromStanding) {
            // On from the last leg without a stop: the stick stays in the frame it holds unless
            // the new position moves it. A new way whose position in the new frame is the held
            // one takes a frame at another position first, so that the stick moves.
            const Pad kept = PadFor(l.heading, latched);
            // `kept` is the position that would walk the new way in the frame already held. If it
            // is too close to the held one, the stick does not count as moved and the old frame
            // goes on, so this position is the right one whatever the view does. In the camera
            // walk the view turns to 60 degrees while the hero goes on north: the stick stays
            // straight up, as it was pushed with the view at 0.
            if (!StickMoves(held, kept)) {
                pad = kept;
                relatch = false;
            } else {
                // The way does need a new frame, but the position for it may be the held one
                // again. Going north under a view to the north and then east under a view to the
                // east is straight up both times. The stick would not move and the hero would keep
                // going north, so the first frame gets a shorter reach.
                release = !StickMoves(held, pad);
            }
        }
        // Remembers the view in which the stick was last pushed; the next leg that follows on
        // works out `kept` in it. When the frame was kept, the old value has to stand, even though
        // the view has changed since.
        if (relatch) latched = view;
        char buffer[48];
        std::snprintf(buffer, sizeof buffer, "pad %d %d", pad.x, pad.y);
        // The frame `to` is left out. It stays empty and the hero stops there, unless the next leg
        // starts on it.
        for (uint32_t f = from; f < to; ++f) pads[f] = buffer;
        if (release) {
            // One frame of the same way at a shorter reach first (a slower step): the stick moves
            // twice, the second time from a position it was latched at in the new frame.
            std::snprintf(buffer, sizeof buffer, "pad %d %d", int(std::lround(pad.x * kStepReach)),
                          int(std::lround(pad.y * kStepReach)));
            // Replaces only the leg's first frame; the full reach follows from the second. At the
            // walking pace the step changes the reshaped length from about 0.50 to 0.325. Even on
            // a diagonal that is some 0.13 on each axis, above the 0.1 that counts as a move.
            pads[from] = buffer;
        }
        // The pad kept here is the leg's full position, not the shorter first step, since that is
        // where the stick is when the leg ends.
        held = pad;
        // Takes the heading asked for, not the slightly different one the rounded pad yields, so
        // small errors do not carry over from view to view.
        facing = l.heading;
        stopped = to;
    }
    std::string last;
    // Runs up to and including the end, whose line closes the script.
    for (uint32_t f = 0; f <= end; ++f) {
        std::string controls;
        for (const Press& p : route.presses) {
            const uint32_t from = p.frame + kHeroReady;
            // A press covers its first frame and as many as it names, at least one. All presses
            // are tested for every frame, so they may overlap and stand in any order; those that
            // meet are joined by a space in the order of the list. A punch while walking gives \"y
            // pad\" and the two numbers.
            if (f >= from && f < from + std::max<uint32_t>(1, p.frames)) controls += std::string(controls.empty() ? "" : " ") + p.controls;
        }
        if (!pads[f].empty()) controls += std::string(controls.empty() ? "" : " ") + pads[f];
        // A frame without input needs a word of its own, because a line's controls hold until the
        // next line: without \"none\" the last push would never be let go. On the last frame
        // everything is released, even a leg or press that would still run.
        if (controls.empty() || f == end) controls = "none";
        // Unchanged frames are dropped, so a leg of 60 frames takes one line. The last frame is
        // written even if nothing changes, because it sets the script's length.
        if (controls == last && f != end) continue;
        // Drops the idle start. `last` is empty only on the first frame, so this applies there
        // alone; setting it to \"none\" lets the test above skip the idle frames that follow, and
        // the script opens with the first real input.
        if (last.empty() && controls == "none" && f != end) {
            last = controls;
            continue;
        }
        text += std::to_string(f) + " " + controls + "\n";
        last = controls;
    }
    return text;
}

}  // namespace walkroutes
