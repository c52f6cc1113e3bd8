// sounddemo's scenes of placed sound (orbit, occlusion, limits).
#pragma once

#include <string>

bool IsScene3D(const std::string& scene);
// Runs one scene on the voice manager and mixer the caller set up; 0 when its measurement holds.
int RunScene3D(const std::string& scene, bool trace3D);
