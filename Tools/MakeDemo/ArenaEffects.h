// The arena's particle effects, shown by the effects timeline (SELECT in the idle start view):
// the emitter templates "SparkBurst" and "DustPuff", the fountain's emitter "ArenaFountain", the
// FX manager "ArenaFX", the glass pane effect template "GlassPaneFX", the spark field
// "ArenaSparkField", and the time triggers from 12 s to 23 s that drive them.
#pragma once

#include <string>
#include <vector>

#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"

namespace tools {
class PakWriter;
}

namespace arenafx {

// The particle types' library (before the objects' chunk).
void WriteParticleTypes(tools::PakWriter& w);
// The effects' objects and the logic classes they use.
void AddArenaEffects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes);
// The names of the effects' time triggers, which the timeline arms.
std::vector<std::string> ArenaEffectTriggers();
// An emitter template of orange sparks like "SparkBurst" under another name (a burst of 0.3 s,
// then 0.5 s for the sparks to die); its classes come with AddArenaEffects.
tools::PakGameObj SparkEmitter(const std::string& name);
// A template emitter of the same shape throwing violet motes for a second (the flux sphere's).
tools::PakGameObj FluxEmitter(const std::string& name);

// The marks window of the timeline (36 s to 48 s): the decal manager and the opacity manager
// (found by their name CRCs), the impact maker "ArenaImpactMaker" scorching the walls of the
// north-east corner, the crate material swapper "ArenaCrateSwap", the floor's pulse
// "ArenaFloorPulse" and their time triggers.
void AddArenaMarks(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes);
std::vector<std::string> ArenaMarkTriggers();
// Effects that travel, 48 s to 60 s of the timeline: the spline "ArenaLoop" with the spark comet
// "ArenaComet" running along it and back, the standing walker "ArenaWalker" with the arc
// "ArenaArc" crawling over its arms, and the dust splash "ArenaSplash" on the camera lens.
// Their particle types' library (before the objects' chunk), their objects and classes, and the
// names of their time triggers.
void WriteTravelParticleTypes(tools::PakWriter& w);
void AddTravelEffects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes);
std::vector<std::string> TravelEffectTriggers();
// Physics props, gravity and time, 60 s to 72 s of the timeline: the thrower "ArenaThrower"
// throwing copies of the prop "ArenaPropCrate", the crates "ArenaFloatA/B" under the gravity
// control "ArenaAntiGravity", the lantern keeper "ArenaLanternKeeper" showing a copy of
// "ArenaLantern", and the mist "ArenaMist" with the rewinder "ArenaRewind" freezing its copy and
// playing it backwards. The mist's particle type (before the objects' chunk), the objects and
// classes, and the names of their time triggers.
void WritePropParticleTypes(tools::PakWriter& w);
void AddArenaProps(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes);
std::vector<std::string> ArenaPropTriggers();

}  // namespace arenafx
