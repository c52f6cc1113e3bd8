// Objects the area demos of the game ROM place in their areas: zones kept inside their area and
// logic objects placed from the area's start point.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"
#include "Tools/Lib/GameObjFixtures/LevelTriggerBlocks.h"
#include "Tools/Lib/ModelWriter/ModelWriter.h"
#include "Tools/Lib/PakWriter/PakWriter.h"
#include "Tools/Lib/TexResFixtures/TexResFixtures.h"
#include "Tools/Lib/animwriter/AnimWriter.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"
#include "Tools/MakeDemo/ArenaAreas.h"

namespace arena {

// How far a zone on the ground reaches below it.
constexpr float kZoneFloorDepth = 0.25f;

// A zone over a rectangle of the ground from `baseY` up `height` metres; a rectangle reaching
// out of its area writes one line to stderr and aborts.
tools::PakGameObj ZoneObject(const std::string& name, const Area& area, float minX, float maxX, float minZ, float maxZ,
                             float baseY = 0.0f, float height = 2.5f);

// A zone across the whole width of the area from z0 to z1 metres ahead of its start.
tools::PakGameObj CrossZone(const std::string& name, const Area& area, float z0, float z1, float baseY = 0.0f,
                            float height = 2.5f);
// A pad: that cross zone (centred) and its ZoneTrigger "<name>Trigger", which sends `action` with
// the parameter word `param` to the object named `target` when the hero enters.
void AddPadTrigger(std::vector<tools::PakGameObj>& objects, const std::string& name, const Area& area, float z0, float z1,
                   uint32_t target, uint32_t action, uint32_t param);

// The zone with its position at the middle of its corners and the corners around it: a
// ZoneTrigger moves onto its zone's position and is deactivated by its distance from the hero.
tools::PakGameObj Centred(tools::PakGameObj zone);

// A ZoneTrigger watching the controlled hero in `zone` (placed on the zone's position): the enter
// list when the hero comes in, the exit list when it leaves; `once` stops it after one crossing.
tools::PakGameObj HeroZoneTrigger(const std::string& name, const tools::PakGameObj& zone,
                                  const tools::TriggerActions& enter, const tools::TriggerActions& exit = {},
                                  bool once = false);

// A logic object of a class at `east`, `ahead` and `up` metres from the area's start, with its
// parameter block when one is given.
tools::PakGameObj AreaLogic(const std::string& name, const Area& area, const std::string& className,
                            const std::vector<uint8_t>& block, float ahead, float east = 0.0f, float up = 0.0f);
// An animation tree of one root blender `<name>Root` over one leaf, the node `node` the object
// plays its cues on.
tools::PakResource OneNodeTree(const std::string& name, uint32_t node);
// Turns the object to look along `at` with the world's up above it: its record's side, up and
// forward axes (a camera's view).
void LookAlong(tools::PakGameObj& o, const float at[3]);
// A model of a mesh (its geometry carries its size) at `east`, `up` and `ahead` metres from the
// area's start, facing +Z.
tools::PakGameObj MeshModel(const std::string& name, const Area& area, const char* mesh, float east, float up, float ahead);
// Gives the object a fixed body of one box of half extents (hx, hy, hz), its middle `up` metres
// above the object's origin.
void AddBoxBody(tools::PakGameObj& o, float hx, float hy, float hz, float up = 0.0f);
// The object with the logic of a class and its parameter block (when one is given).
tools::PakGameObj WithLogic(tools::PakGameObj o, const std::string& className, const std::vector<uint8_t>& block);
// A model of a yard mesh (its geometry carries its size) at `east`, `up` and `ahead` metres from
// the area's start, facing +Z or, with `back`, -Z.
tools::PakGameObj PlacedModel(const Area& area, const std::string& name, const char* mesh, float east, float up, float ahead,
                              bool back = false);
// An effect template there: the model, inactive, faded in by FX3dObj and shown for `full` s.
tools::PakGameObj EffectTemplate(const Area& area, const std::string& name, const char* mesh, float full, float east, float up,
                                 float ahead);

// The yards' shapes. A material of the collision map answering the query bits `mask` (friction
// 0.6); its index.
uint32_t YardMaterial(tools::ColMapData& map, const std::string& name, uint32_t mask);
// A box of a material between two corners.
void YardBox(tools::ColMapData& map, uint32_t material, float xa, float ya, float za, float xb, float yb, float zb);
// A triangle of the collision map facing up (its winding turned when it faces down).
void UpTri(tools::ColMapData& map, uint32_t material, const float a[3], const float b[3], const float c[3]);
// A spline object of `nodes` (at least 2) nodes evenly spaced on the line from (x, y, z0) to
// (x, y, z1), each node's controls on the line 1 m before and after it.
tools::PakGameObj LineSpline(const std::string& name, float x, float y, float z0, float z1, uint32_t nodes);

// A flat-coloured box from lo to hi on bone 0 (unshaded, so that its colour shows as it is).
tools::ModelGeometry BoxGeometry(const char* material, uint32_t colour, const float lo[3], const float hi[3]);

// A parameter-block entry holding one block, named `name` and found by `crc`.
tools::PakParamEntry BlockEntry(const char* name, uint32_t crc, const std::vector<uint8_t>& bytes);

// Meshes written one library chunk each before the package's objects; their data follow in the
// streamed part, where each chunk's offset word is patched.
struct MeshPatches {
    std::vector<tools::ModelGeometry> meshes;
    std::vector<size_t> offsetWords;
};
// Writes the meshes under their names and adds them to `patches`.
void WriteMeshes(tools::PakWriter& w, const std::vector<std::pair<std::string, tools::ModelGeometry>>& meshes,
                 MeshPatches& patches);
void WriteMeshesStreamed(tools::PakWriter& w, const MeshPatches& patches);

// A one-material box mesh skinned whole to `bone`, lit when `colour`'s material is shaded; its
// bounding sphere at height `sphereY` with `radius`.
tools::ModelGeometry BoxGeometry(const char* material, uint32_t colour, uint32_t bone, const float lo[3], const float hi[3],
                                 float sphereY, float radius);

// An animated model's meshes and clips: written before the package's objects, their data in the
// streamed part.
struct AnimatedModelPatches {
    MeshPatches meshes;
    std::vector<tools::PakStreamedEntry> clips;
    std::vector<size_t> clipPatches;
};
// Writes the clips (preloaded) as one streamed animation library and adds them to `patches`.
void WriteClips(tools::PakWriter& w, const std::vector<tools::AnimClip>& clips, AnimatedModelPatches& patches);
void WriteAnimatedModelStreamed(tools::PakWriter& w, const AnimatedModelPatches& patches);

}  // namespace arena
