// The effect managers the graphics manager owns: foliage, motion trails, webs and decals, in
// static storage and published through their global pointers, with the calls the graphics
// manager's frame makes on them.
#pragma once

#include <cstdint>

#include "Engine/Resources/RZResource.h"

// Constructs the four managers (once; later calls do nothing). Main thread, graphics start-up.
void GRFxCreateManagers();
// The graphics update's share: foliage sway, then motion trails, then webs.
void GRFxUpdate(float dt);
// The end of a rendered frame: foliage whose package went and that nothing used lately goes.
void GRFxEndFrame();
// A trail definition (re)loaded: the object trails drawn with it resize their arrays. The
// definitions' load hook, installed by GRFxCreateManagers. Loading thread.
void GRFxTrailDefinitionLoaded(ResourceHandle handle, uint32_t pointCount, bool changed);
// Destroys the managers (webs, game-made trails and foliage with them) and clears the pointers.
void GRFxDestroyManagers();
