// The hero's model for the game ROM: the walker's look and proportions with three-bone limbs
// (thigh, shin, foot; upper arm, forearm, hand) and a hand tip below each hand, named by the
// CRCs the hero class looks its bones up by, a box per bone skinned to it, and the test clip
// HeroLimbTest (knees and elbows bend from 0 to 70 degrees over one second).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Tools/Lib/ModelWriter/ModelWriter.h"
#include "Tools/Lib/TexResFixtures/TexResFixtures.h"
#include "Tools/Lib/animwriter/AnimWriter.h"

namespace tools {

// The name CRCs of the pelvis and the chest: the hero's bone table entries 35 and 38 (the tuning
// words naming the pelvis and the chest carry them too).
constexpr uint32_t kHeroPelvisCRC = 0x0FEA0ACFu;
constexpr uint32_t kHeroChestCRC = 0x997652FFu;

// The bones, parents first: root, pelvis, spine, chest, head, then per side (right, left) upper
// arm, forearm, hand, hand tip, thigh, shin, foot.
ModelHierarchy HeroSkeleton();
ModelGeometry HeroGeometry();
std::vector<AnimClip> HeroClips();
// The name CRCs of the hero's bones in skeleton order.
std::vector<uint32_t> HeroBoneCRCs();

// Writes the model into a package being written: "<name>Skeleton", "<name>Mesh" and the clips
// (their key data in the streamed part); the places to patch are kept for the streamed part.
struct HeroModelPatches {
    ModelGeometry mesh;
    size_t meshOffsetWord = 0;
    std::vector<PakStreamedEntry> clips;
    std::vector<size_t> clipPatches;
};
HeroModelPatches WriteHeroModel(PakWriter& w, const std::string& name = "Hero");
// The model alone, without clips, cues or trees: "<name>Skeleton" with the extra bones after
// the hero's, and "<name>Mesh" in its own colour (RGBA; 0 keeps the hero's). With `scale`, the
// hero's bones and boxes are that many times larger (the extra bones stay as given).
HeroModelPatches WriteHeroLook(PakWriter& w, const std::string& name, uint32_t colour,
                               const std::vector<ModelBone>& extraBones, float scale = 1.0f);
// Cues and trees of a model that plays the hero's clips (written by WriteHeroModel), in the
// hero's cue and tree libraries' kinds.
void WriteHeroLookAnims(PakWriter& w, const std::vector<PakResource>& cues, const std::vector<PakResource>& trees);
// Clips of a model with the hero's skeleton, in the hero's clip library kind (their key data in
// the streamed part; no mesh).
HeroModelPatches WriteHeroLookClips(PakWriter& w, const std::vector<AnimClip>& clips);
// After WriteStreamedDataStart: the mesh's (when there is one) and the clips' streamed data.
void WriteHeroModelStreamed(PakWriter& w, const HeroModelPatches& patches);

}  // namespace tools
