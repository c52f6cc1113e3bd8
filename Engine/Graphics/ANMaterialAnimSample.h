// Stand-in of the material animation player: samples a loaded material animation at a time
// into the result that material rendering reads. The player proper replaces it.
#pragma once

struct ANMaterialAnimResult;
class GRMaterialAnimation;

// Fills result for `time` (clamped to the keys of each channel): colours and intensities are
// interpolated linearly between the keys around the time, the alpha reference holds the
// previous key's value, texture transforms (textures 0 to 2) become matrices of scale, then
// rotation, then translation. Channels without keys leave their value and flag alone; result's
// flags get the animated values' bits. Any thread.
void ANMaterialAnimSample(const GRMaterialAnimation& animation, float time, ANMaterialAnimResult& result);
