// The arena's streamed sections, as the stand-in level control drives them: section 1 (the
// south of the arena, package 12 "ArenaSouth") and section 2 (the north, package 13
// "ArenaNorth"), one crate each; the hero crossing the border zone north of the fountain makes
// section 2 current, crossing back section 1. Main thread.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"

namespace DemoArenaSections {

constexpr uint32_t kSouthSection = 1;
constexpr uint32_t kNorthSection = 2;
constexpr uint32_t kSouthPackage = 12;
constexpr uint32_t kNorthPackage = 13;
constexpr const char* kBorderZone = "SectionBorder";
constexpr const char* kBorderWatcher = "SectionBorderWatcher";

// Sets the placed zone watcher `watcher` (a ZoneManager object) up to watch `watched` in the
// zone `zone` (both named) and tell `listener`; the zone's handle, or -1 when either is missing.
GameObjHandle WatchPlacedZone(const char* watcher, const char* zone, GameObjHandle watched, GameObjHandle listener);

// Adds both sections to the level streaming manager, makes section 1 current and watches the
// border zone for `control` (the level control, which passes the zone messages on).
void Begin(GameObjHandle control, GameObjHandle hero);
// A zone message of the level control: true when it was the border's (the section switched).
bool OnZone(uint32_t message, const void* data);

}  // namespace DemoArenaSections
