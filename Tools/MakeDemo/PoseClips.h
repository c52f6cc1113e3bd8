// Stand-in clips of the hero's skeleton posed by turning bones about x: the bosses' and
// enemies' movement and attack clips of the demo areas.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Tools/Lib/animwriter/AnimWriter.h"
#include "Tools/Lib/animwriter/HeroAnims.h"
#include "Tools/Lib/animwriter/HeroModel.h"

namespace poseclips {

// A bone's turn about x over a clip, in degrees (positive: limbs forward).
struct Turn {
    uint32_t bone;
    float from, to;
};

tools::AnimQuat AboutX(float degrees);
tools::AnimQuat AboutY(float degrees);

// The hero's skeleton with its offsets scaled and `extra` bones after its own; `crcs` gets every
// bone's name CRC.
tools::ModelHierarchy ScaledSkeleton(float scale, const std::vector<tools::ModelBone>& extra, std::vector<uint32_t>& crcs);

// A clip of `seconds` over the skeleton, keyed at the hero clips' times: each bone turns from
// its turn's `from` to `to` (there and back, a sine, when `swing`; else eased) about x, standing
// at its rest offset; `adjust(bone, u, s, pos, rot)` may then change a key (u the clip's share
// gone, s the turn's).
template <class Adjust>
tools::AnimClip PoseClip(const std::string& name, float seconds, bool swing, const std::vector<Turn>& turns,
                         const tools::ModelHierarchy& skeleton, const std::vector<uint32_t>& crcs, Adjust adjust) {
    tools::AnimClip c;
    c.name = name;
    c.duration = seconds;
    const std::vector<float> t = tools::HeroAnimTimes(seconds, 3);
    for (uint32_t i = 0; i < skeleton.bones.size(); ++i) {
        const tools::ModelBone& sb = skeleton.bones[i];
        tools::AnimClipBone b;
        if (!sb.name.empty()) b.name = sb.name;
        else b.nameCRC = crcs[i];
        b.times = t;
        float from = 0.0f, to = 0.0f;
        for (const Turn& turn : turns) {
            if (turn.bone == i) from = turn.from, to = turn.to;
        }
        for (const float time : t) {
            const float u = time / seconds;
            // A loop swings there and back (a sine); a one-shot eases from the first pose to the second.
            const float s = swing ? 0.5f - 0.5f * std::cos(6.2831853f * u) : u * u * (3.0f - 2.0f * u);
            tools::AnimVec3 pos{sb.local.m[12], sb.local.m[13], sb.local.m[14]};
            tools::AnimQuat q = AboutX(from + (to - from) * s);
            adjust(i, u, s, pos, q);
            b.pos.push_back(pos);
            b.rot.push_back(q);
        }
        c.bones.push_back(b);
    }
    return c;
}

}  // namespace poseclips
