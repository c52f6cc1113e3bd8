// Facade table APIMovie, reached by game code through gpAPIMovie. Slots: Tables/APIMovie.def.
#pragma once

#include <cstdint>

#include "Engine/Movie/MVMovie.h"

using ResourceHandle = uint32_t;

#define VK_API_SERVICE Movie
#include "Engine/GameLogic/GLAPITableDecl.h"

// The record PlayMovie, PlayMovieFromResource and PrepareMovie pass on: the caller's own when
// its size word is the current size, else the caller's first-version fields (as many bytes as
// its size word says, at most the record's size) over the defaults.
MovieParams GLAPIMovieParams(const MovieParams& params);
