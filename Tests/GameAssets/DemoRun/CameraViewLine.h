// One `cameraview` log line of a game run: the view a universe shows, its point of interest and
// the hero's position.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>

namespace demorun {

struct CameraViewLine {
    unsigned frame = 0;
    std::string name;
    float pos[3] = {}, at[3] = {}, up[3] = {}, fov = 0.0f, poi[3] = {}, hero[3] = {};
};

// "[cameraview] F<n> u0 <name> pos x y z at x y z up x y z fov r poi x y z hero x y z ...";
// false for any other line. The axes are logged to three decimals: `unitAxes` makes them unit
// again.
inline bool ParseCameraViewLine(const std::string& line, CameraViewLine& v, bool unitAxes) {
    char name[64] = {};
    const int n = std::sscanf(line.c_str(),
                              "[cameraview] F%u u0 %63s pos %f %f %f at %f %f %f up %f %f %f fov %f poi %f %f %f hero %f %f %f",
                              &v.frame, name, &v.pos[0], &v.pos[1], &v.pos[2], &v.at[0], &v.at[1], &v.at[2], &v.up[0],
                              &v.up[1], &v.up[2], &v.fov, &v.poi[0], &v.poi[1], &v.poi[2], &v.hero[0], &v.hero[1], &v.hero[2]);
    v.name = name;
    if (unitAxes) {
        for (float* axis : {v.at, v.up}) {
            const float len = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
            if (len > 0.0f) axis[0] /= len, axis[1] /= len, axis[2] /= len;
        }
    }
    return n == 18;
}

}  // namespace demorun
