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

// Where a point shows on the 400 x 240 picture of a view (vertical field of view); false behind
// it (nearer than 0.1 m along the view).
inline bool ProjectToPicture(const CameraViewLine& v, const float p[3], int* x, int* y) {
    const float d[3] = {p[0] - v.pos[0], p[1] - v.pos[1], p[2] - v.pos[2]};
    const float right[3] = {v.up[1] * v.at[2] - v.up[2] * v.at[1], v.up[2] * v.at[0] - v.up[0] * v.at[2],
                            v.up[0] * v.at[1] - v.up[1] * v.at[0]};
    const float depth = d[0] * v.at[0] + d[1] * v.at[1] + d[2] * v.at[2];
    if (depth <= 0.1f) return false;
    const float t = std::tan(0.5f * v.fov);
    const float sx = (d[0] * right[0] + d[1] * right[1] + d[2] * right[2]) / depth / (t * 400.0f / 240.0f);
    const float sy = (d[0] * v.up[0] + d[1] * v.up[1] + d[2] * v.up[2]) / depth / t;
    *x = int(std::lround(200.0f + sx * 200.0f));
    *y = int(std::lround(120.0f - sy * 120.0f));
    return true;
}

}  // namespace demorun
