// The level's scripted ferry (area Scripted, 20 x 50 m far west, start facing +Z): FerryCall
// (3 to 5 m ahead) calls the ferry Ferry, a 4 m boat of two bones east of the way (6 m east, 8
// ahead), which plays its scripted events: FerryIn (on request, 3.0 s: it slides 4 m north),
// FerryBob (the hero in FerryDock, 10 to 12 m: a looping bob the next zone may cut short),
// FerryTurn (the hero in FerryBoard, 18 to 20 m: a 2.0 s turn whose camera events register
// FerryCam, 8 m east of the boat looking west at it, at priority 20 from 0.2 s to 1.8 s) and
// FerryOut (after the turn, 1.5 s: it slides on 6 m). The bell FerryBell listens.
#pragma once

#include <cstddef>
#include <vector>

#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"
#include "Tools/Lib/ModelWriter/ModelWriter.h"
#include "Tools/Lib/PakWriter/PakWriter.h"
#include "Tools/Lib/TexResFixtures/TexResFixtures.h"

namespace tools {
struct ColMapData;
}

namespace scripted {

// Where FerryCam stands and looks, from the area's start.
constexpr float kFerryCamEast = 14.0f, kFerryCamUp = 3.0f, kFerryCamAhead = 12.0f;

// The ground: flat at height 0 over the whole area.
void AddScriptedGround(tools::ColMapData& map);
// The ferry, its zones, its call and its bell (FerryCam is the level's camera writer's).
void AddScriptedArea(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes);

// The ferry's skeleton, mesh, clips, cues and tree, written before the package's objects; the
// mesh's and the clips' data follow in the streamed part.
struct FerryPatches {
    tools::ModelGeometry mesh;
    size_t meshOffsetWord = 0;
    std::vector<tools::PakStreamedEntry> clips;
    std::vector<size_t> clipPatches;
};
FerryPatches WriteFerryModel(tools::PakWriter& w);
void WriteFerryModelStreamed(tools::PakWriter& w, const FerryPatches& patches);

}  // namespace scripted
