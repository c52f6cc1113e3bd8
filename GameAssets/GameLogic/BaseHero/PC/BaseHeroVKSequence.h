// The node of the hero's animation tree that plays the move sequences of the combos and special
// moves, over the body node: the cue the sequence player is given, and the node whose time the
// move endings read. Not the web grab's near node, which a tree without the grab's distance
// blender must not hold. The ghosts that share the hero's tree play theirs on it too.
#pragma once

#include <cstdint>

constexpr uint32_t kHeroMoveSequenceNode = 0x1CE9FEABu;
