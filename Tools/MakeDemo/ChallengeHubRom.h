// The game ROM's challenge hub (package 8): the hub control, the node map with its map resource
// and strand colours, the camera with its two markers, the advertiser, the background, the level
// and details panels.
#pragma once

#include <string>

namespace challengehub {

// Writes Data/ChallengeHub.pak under `root`; false when it cannot be written.
bool SaveChallengeHub(const std::string& root);

}  // namespace challengehub
