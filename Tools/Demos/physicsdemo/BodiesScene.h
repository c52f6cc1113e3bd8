// physicsdemo's bodies scene: bodies built by the object loader from physics chunks.
#pragma once

#include "Platform/Options.h"

// Runs the scene and prints its bodies and checks; the exit status.
int RunBodiesScene(platform::Options& options);
