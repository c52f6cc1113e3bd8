// A hero area's game run for the run suites: the game ROM on one of its input scripts for some
// frames after the script's start-up, and its log read back as lines, the hero's per-frame lines
// ("[heroframe]"), its state changes ("state a -> b") and the camera's views ("[cameraview]").
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Tests/GameAssets/DemoRun/CameraViewLine.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"

namespace demorun {

// One line of the log and the frame it names after its channel ("[hero] F<n> ..."; -1 none).
struct HeroLogLine {
    int frame = -1;
    std::string text;
};

// "[heroframe] F<n> <name> <state> pos x y z [vel x y z] ... [up x y z] ... [fwd x z]".
struct HeroFrameLine {
    int frame = -1;
    unsigned state = 0;
    float pos[3] = {}, vel[3] = {};
    float up[3] = {0.0f, 1.0f, 0.0f};
    float fwd[2] = {0.0f, 0.0f};
    bool hasVel = false, hasUp = false, hasFwd = false;
    float Speed() const { return std::hypot(vel[0], vel[2]); }
};

// "[hero] F<n> <name> state <from> -> <to>".
struct HeroStateChange {
    int frame = -1;
    unsigned from = 0, to = 0;
};

// The frame a log line names after its channel: "[hero] F<n> ..."; -1 none.
inline int HeroLineFrame(const std::string& line) {
    const size_t at = line.find("] F");
    return at == std::string::npos ? -1 : std::atoi(line.c_str() + at + 3);
}

// False for any line that is not a hero frame line.
inline bool ParseHeroFrameLine(const std::string& line, HeroFrameLine& h) {
    char name[64] = {};
    if (std::sscanf(line.c_str(), "[heroframe] F%d %63s %u pos %f %f %f", &h.frame, name, &h.state, &h.pos[0], &h.pos[1],
                    &h.pos[2]) != 6) {
        return false;
    }
    const size_t vel = line.find(" vel "), up = line.find(" up "), fwd = line.find(" fwd ");
    h.hasVel = vel != std::string::npos && std::sscanf(line.c_str() + vel, " vel %f %f %f", &h.vel[0], &h.vel[1], &h.vel[2]) == 3;
    h.hasUp = up != std::string::npos && std::sscanf(line.c_str() + up, " up %f %f %f", &h.up[0], &h.up[1], &h.up[2]) == 3;
    h.hasFwd = fwd != std::string::npos && std::sscanf(line.c_str() + fwd, " fwd %f %f", &h.fwd[0], &h.fwd[1]) == 2;
    return true;
}

// The frames whose hero line stands lower than a floor at `floor` by more than `tolerance`: a
// landing that sank into the floor.
inline std::vector<int> FramesSunkIntoFloor(const std::string& log, float floor = 0.0f, float tolerance = 0.05f) {
    std::vector<int> sunk;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        HeroFrameLine h;
        if (ParseHeroFrameLine(line, h) && h.pos[1] < floor - tolerance) sunk.push_back(h.frame);
    }
    return sunk;
}

// False for any line that is not a state change of the hero channel.
inline bool ParseHeroStateChange(const std::string& line, HeroStateChange& s) {
    char name[64] = {};
    return std::sscanf(line.c_str(), "[hero] F%d %63s state %u -> %u", &s.frame, name, &s.from, &s.to) == 4;
}

// Where the hero stands in a view: its distance from the lens and its angle off the view's axis
// (radians).
struct HeroSight {
    float distance = 0.0f, angle = 0.0f;
};

inline HeroSight HeroSightOf(const CameraViewLine& v) {
    const float d[3] = {v.hero[0] - v.pos[0], v.hero[1] - v.pos[1], v.hero[2] - v.pos[2]};
    HeroSight s;
    s.distance = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const float c = (d[0] * v.at[0] + d[1] * v.at[1] + d[2] * v.at[2]) / std::max(s.distance, 1e-6f);
    s.angle = std::acos(std::clamp(c, -1.0f, 1.0f));
    return s;
}

// The view has the hero `nearest` to `farthest` metres away within half its field of view.
inline bool HeroInView(const CameraViewLine& v, float nearest = 2.0f, float farthest = 10.0f) {
    const HeroSight s = HeroSightOf(v);
    return s.distance >= nearest && s.distance <= farthest && s.angle <= 0.5f * v.fov;
}

// What a run is: the script (under the game ROM's Input/), the frames after its start-up, the
// log channels and any further arguments (--png DIR, --wav FILE, ...).
struct HeroRunPlan {
    HeroRunPlan(std::string s, int n, std::string logs, std::vector<std::string> more = {})
        : script(std::move(s)), frames(n), channels(std::move(logs)), extra(std::move(more)) {}
    std::string script;
    int frames = 0;
    std::string channels;
    std::vector<std::string> extra;
    bool unitAxes = true;  // the views' axes made unit again (they are logged to three decimals)
};

struct HeroRun {
    bool ok = false;  // the game ran and exited with status 0
    int offset = 0;   // the script's start-up frames
    std::string log;
    std::vector<HeroLogLine> lines;
    std::vector<HeroFrameLine> frames;
    std::vector<HeroStateChange> states;
    std::vector<CameraViewLine> views;
    size_t viewLines = 0;  // "[cameraview]" lines, parsed or not

    // The index of the first line at or after `from` holding `part`; -1 none.
    int Find(const std::string& part, size_t from = 0) const {
        for (size_t i = from; i < lines.size(); ++i) {
            if (lines[i].text.find(part) != std::string::npos) return int(i);
        }
        return -1;
    }
    // The frame of line `i` (from Find).
    int FrameAt(int i) const { return i >= 0 && size_t(i) < lines.size() ? lines[size_t(i)].frame : -1; }
    // The hero's (last) line of a frame; null none.
    const HeroFrameLine* Hero(int frame) const { return Indexed(frames, mHeroAt, frame); }
    // The (last) view of a frame; null none.
    const CameraViewLine* View(int frame) const { return Indexed(views, mViewAt, frame); }
    // The first change into `to` (from `from`, unless -1) at or after `frame`; null none.
    const HeroStateChange* NextState(int frame, unsigned to, int from = -1) const {
        for (const HeroStateChange& s : states) {
            if (s.frame >= frame && s.to == to && (from < 0 || s.from == unsigned(from))) return &s;
        }
        return nullptr;
    }

    // Reads a log's text into the lists above.
    void Read(std::string text, bool unitAxes) {
        log = std::move(text);
        std::istringstream in(log);
        std::string line;
        while (std::getline(in, line)) {
            HeroFrameLine h;
            HeroStateChange s;
            CameraViewLine v;
            if (ParseHeroFrameLine(line, h)) {
                mHeroAt[h.frame] = frames.size();
                frames.push_back(h);
            } else if (ParseHeroStateChange(line, s)) {
                states.push_back(s);
            } else if (line.rfind("[cameraview]", 0) == 0) {
                ++viewLines;
                if (ParseCameraViewLine(line, v, unitAxes)) {
                    mViewAt[int(v.frame)] = views.size();
                    views.push_back(v);
                }
            }
            lines.push_back({HeroLineFrame(line), line});
        }
    }

private:
    template <typename T>
    static const T* Indexed(const std::vector<T>& list, const std::map<int, size_t>& at, int frame) {
        const auto it = at.find(frame);
        return it == at.end() ? nullptr : &list[it->second];
    }
    std::map<int, size_t> mHeroAt, mViewAt;
};

// Runs the game ROM on the plan's script on the frame clock, saving into `dir`/save and logging
// to `dir`/log.txt, and reads the log. run.ok is false when the game fails.
inline HeroRun RunHeroScript(const HeroRunPlan& plan, const std::string& dir) {
    HeroRun run;
    const std::string script = std::string(VK_TEST_GAME_DIR) + "/Input/" + plan.script;
    const std::string err = dir + "/log.txt";
    run.offset = ScriptOffset(script);
    std::vector<std::string> args = {"--frame-clock", "--save", dir + "/save", "--input", script,
                                     "--frames", std::to_string(run.offset + plan.frames), "--log", plan.channels};
    args.insert(args.end(), plan.extra.begin(), plan.extra.end());
    run.ok = RunGame(VK_TEST_GAME_DIR, args, err);
    run.Read(FileText(err), plan.unitAxes);
    return run;
}

}  // namespace demorun
