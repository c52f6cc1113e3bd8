// The demo scene of the demo level: a camera with fog made render camera by a director object,
// a sky dome, and a model with an opaque and a translucent part and two instances.
#pragma once

#include <string>
#include <vector>

#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"
#include "Tools/Lib/PakFixtures/LevelFixtures.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/PakWriter/PakWriter.h"

namespace scenedemo {

// Where the streamed data of the scene's resources is to be patched in.
struct ScenePatches {
    std::vector<size_t> geometryWords;
    std::vector<size_t> texturePatches;
    bool game = false;
};

// Writes the scene's resource libraries into w (before its object chunk) and adds the scene's
// objects and logic classes. The game ROM's scene (game) gives the crates a second material.
ScenePatches AddDemoScene(tools::PakWriter& w, std::vector<tools::PakGameObj>& objects,
                          std::vector<tools::PakResource>& logicClasses, bool game = false);
// After the streamed data start: the resources' streamed data, the library words patched.
void WriteDemoSceneStreamed(tools::PakWriter& w, const ScenePatches& patches);

// The models another package shows without the arena's: the walker (its mesh and skeleton), the
// crate and the glass box, written into w (after FigureModelTextures' library, before the object
// chunk).
// Beside them, a speck of a box (a pivot that holds them, unseen) and a pale blue 0.4 m box (a
// stand-in turning while they load), each its size in its geometry.
inline constexpr const char* kFigurePivotMesh = "FigurePivotMesh";
inline constexpr const char* kFigurePlaceholderMesh = "FigurePlaceholderMesh";
// The pivot's skeleton: one bone of the CRC that holds what the pivot carries.
inline constexpr const char* kFigurePivotSkeleton = "FigurePivotSkeleton";
ScenePatches AddFigureModels(tools::PakWriter& w, uint32_t pivotBoneCRC);
// The textures the figure models use (the crate's wood), for the package's texture library.
std::vector<tools::PakStreamedEntry> FigureModelTextures();
// After the streamed data start: the figure models' streamed data, the library words patched.
void WriteFigureModelsStreamed(tools::PakWriter& w, const ScenePatches& patches);

// The courtyard environment over its octree and sound occlusion chunk body (both must outlive
// the write): the courtyard collision map, no navigation mesh.
tools::PakEnvironment CourtyardEnvironment(const tools::PakOctree& octree, const std::vector<uint8_t>& occlusion);

// The game ROM's unit boxes of the arena's ground: floors and raised stone.
inline constexpr const char* kArenaFloorMesh = "ArenaFloorMesh";
inline constexpr const char* kArenaBlockMesh = "ArenaBlockMesh";
// The debris yard's boxes: dark violet 0.3 m rocks, orange 0.6 m barrels, cyan 0.3 m gems.
inline constexpr const char* kDebrisRockMesh = "DebrisRockMesh";
inline constexpr const char* kDebrisBarrelMesh = "DebrisBarrelMesh";
inline constexpr const char* kDebrisLootMesh = "DebrisLootMesh";
// The turret yard's boxes: yellow aimed bullets and their trails, white spray bullets and trails,
// the slate stands, black barrels, orange wall sparks, the pale muzzle flash and the sand wall.
inline constexpr const char* kTurretBulletMesh = "TurretBulletMesh";
inline constexpr const char* kTurretTrailMesh = "TurretTrailMesh";
inline constexpr const char* kSprayBulletMesh = "SprayBulletMesh";
inline constexpr const char* kSprayTrailMesh = "SprayTrailMesh";
inline constexpr const char* kTurretStandMesh = "TurretStandMesh";
inline constexpr const char* kTurretBarrelMesh = "TurretBarrelMesh";
inline constexpr const char* kTurretSparkMesh = "TurretSparkMesh";
inline constexpr const char* kTurretFlashMesh = "TurretFlashMesh";
inline constexpr const char* kTurretWallMesh = "TurretWallMesh";
// The mine yard's boxes: the dark dome of a ground mine, the hovering seeker, its red laser beam
// (8 m along +Z), the rocket and its smoke trail, and the blast's white-orange flash (unlit).
inline constexpr const char* kMineDomeMesh = "MineDomeMesh";
inline constexpr const char* kSeekerMesh = "SeekerMesh";
inline constexpr const char* kSeekerBeamMesh = "SeekerBeamMesh";
inline constexpr const char* kRocketMesh = "RocketMesh";
inline constexpr const char* kRocketTrailMesh = "RocketTrailMesh";
inline constexpr const char* kMineBlastMesh = "MineBlastMesh";
// The sentry yard's red laser beam (12 m along +Z) and the flame (5 m along its +Y, as the flame
// effect is played with its up axis along the nozzle).
inline constexpr const char* kSentryBeamMesh = "SentryBeamMesh";
inline constexpr const char* kSentryFlameMesh = "SentryFlameMesh";
// The props' yard: the lift's platform and the glow panel.
inline constexpr const char* kPropsLiftMesh = "PropsLiftMesh";
inline constexpr const char* kGlowPanelMesh = "GlowPanelMesh";
// The breakables' yard: the whole magenta crate (its sub-models: four flagged ones naming the
// cracked crate, four splinter chunks), the cracked crate with its yellow splinters, a splinter
// chunk and the dark grey wreck.
inline constexpr const char* kCrateWholeMesh = "CrateWholeMesh";
inline constexpr const char* kCrateCrackedMesh = "CrateCrackedMesh";
inline constexpr const char* kCrateSplinterMesh = "CrateSplinterMesh";
inline constexpr const char* kCrateWreckMesh = "CrateWreckMesh";
// The crate's size (a cube about its origin) and the wreck's height above the crate's bottom.
inline constexpr float kCrateSize = 1.5f;
// The treasure yard's meshes: the gem, the golden collectible, the totem and the essence orb.
inline constexpr const char* kTreasureGemMesh = "TreasureGemMesh";
// The hazards' yard: the barrier, a saturated cyan panel 6 m wide and 3 m tall about its middle.
inline constexpr const char* kBarrierMesh = "BarrierMesh";
inline constexpr const char* kTreasureGoldMesh = "TreasureGoldMesh";
inline constexpr const char* kTreasureTotemMesh = "TreasureTotemMesh";
inline constexpr const char* kEssenceOrbMesh = "EssenceOrbMesh";
// The paradox yard's meshes: the portal's blue disc, its grey arch and the violet flux sphere.
inline constexpr const char* kParadoxDiscMesh = "ParadoxDiscMesh";
inline constexpr const char* kParadoxArchMesh = "ParadoxArchMesh";
inline constexpr const char* kParadoxSphereMesh = "ParadoxSphereMesh";

// A model object of a unit-box mesh stretched from lo to hi (the object's axes carry the size).
tools::PakGameObj BoxModel(const std::string& name, const std::string& mesh, const float lo[3], const float hi[3]);
// A model object of the crate mesh (the scene's crates share its geometry).
tools::PakGameObj CrateModel(const std::string& name, float x, float y, float z);
// A standing walker (the walker mesh on its skeleton, without logic) at a position.
tools::PakGameObj WalkerModel(const std::string& name, float x, float y, float z);
// The crate as a rigid body turning freely, built from its unit box collision volume.
tools::PakGameObj PhysicCrateModel(const std::string& name, float x, float y, float z);
// A model of the scene's glass box (an opaque frame round a translucent pane) at a position.
tools::PakGameObj GlassModel(const std::string& name, float x, float y, float z);

}  // namespace scenedemo
