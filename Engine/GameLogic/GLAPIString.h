// Facade table APIString, reached by game code through gpAPIString: null-safe narrow and wide
// string functions, formatting (narrow, and wide through the HUD text manager), UTF-8
// conversion, CRCs and a format check of localised texts. Slots: Tables/APIString.def.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "Engine/Hud/HUDHandles.h"

// Bytes of the scratch block the formatting entries use (16,384 code units).
constexpr uint32_t kGLAPIFormatScratchBytes = 32768;

// GetUnformattedWString's copy of a raw text (null: none): copied with its terminator when
// its length plus one is below the capacity (the answer), else 0 and nothing written; no text
// empties the destination and answers 0.
uint32_t GLAPIUnformattedCopy(char16_t* destination, uint32_t capacity, const char16_t* raw);

#define VK_API_SERVICE String
#include "Engine/GameLogic/GLAPITableDecl.h"
