// Stand-in clips of the hero's skeleton posed by turning bones.
#include "Tools/MakeDemo/PoseClips.h"

#include "Tools/Lib/PakFixtures/PakFixtures.h"

namespace poseclips {

// Makes the rotations and scaled skeletons that pose clips are built from. Quaternions hold half
// the angle: 90 degrees about x gives (0.707, 0, 0, 0.707).
tools::AnimQuat AboutX(float degrees) {
    const float h = 0.5f * degrees * 0.017453292f;
    return {std::sin(h), 0.0f, 0.0f, std::cos(h)};
}

tools::AnimQuat AboutY(float degrees) {
    const float h = 0.5f * degrees * 0.017453292f;
    return {0.0f, std::sin(h), 0.0f, std::cos(h)};
}

tools::ModelHierarchy ScaledSkeleton(float scale, const std::vector<tools::ModelBone>& extra, std::vector<uint32_t>& crcs) {
    tools::ModelHierarchy skeleton = tools::HeroSkeleton();
    for (tools::ModelBone& b : skeleton.bones) {
        // Elements 12 to 14 are the bone's offset; rotations and the extra bones stay unscaled.
        for (uint32_t i = 12; i < 15; ++i) b.local.m[i] *= scale;
    }
    crcs = tools::HeroBoneCRCs();
    for (const tools::ModelBone& b : extra) {
        skeleton.bones.push_back(b);
        // `crcs` must stay parallel to `bones`, as PoseClip reads crcs[i] for a nameless bone.
        crcs.push_back(b.name.empty() ? b.nameCRC : tools::PakCrc(b.name));
    }
    return skeleton;
}

}  // namespace poseclips
