// The demo walker's scene shared by the animation demos: the walker (the skinned mesh of the demo
// animation package on a skeleton) drawn by the renderer's object pass beside flat-shaded
// geometry, the ground square, the camera looking at it, and the pictures and bone CSV written
// per frame.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "BaseUtils/Math/BUVector3.h"
#include "Engine/Graphics/GRImp.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Tools/Lib/FlatScene/FlatScene.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"

class ANAnimationHandler;
class GO3dObj;

namespace tools {

// Reads a whole file; false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out);

// Writes the entries as a resource library of `type` in memory and loads it for `package`.
bool LoadResourceLibrary(uint32_t type, const std::vector<PakResource>& entries, unsigned package);

// The resource of `type` named `name`, marked loaded (as the package's loader leaves it), or null.
template <class T>
T* FindLoadedResource(uint32_t type, const std::string& name) {
    RZResource* r = gpResourceMgrPtr->GetResourceByCRC(type, PakCrc(name));
    if (r) r->Release();
    if (r) r->SetFlags(RZResource::kFlag_Loaded | RZResource::kFlag_DataPresent);
    return static_cast<T*>(r);
}

// Draws the walker through the renderer's object pass (its skinned sub-meshes read the bone
// palette of its posed hierarchy; it writes depth), then the flat batches behind it in order.
class WalkerCamera : public GRMainCamera {
public:
    GO3dObj* walker = nullptr;
    std::vector<const std::vector<FlatBatch>*> flats;
    void Render() override;
};

// The camera of the walker's scene on the upper display at `eye` looking at `target` (upright),
// with the clip distance of `walker` from it set.
WalkerCamera* AddWalkerCamera(GO3dObj* walker, const BUVector3& eye, const BUVector3& target);

// The flat scene's sun as a directional light and the sky's light as an ambient one, of light
// group 1, registered with the game object manager as objects of `package` (the lights manager
// lists the scene's lights from there; the package deletes them when it goes), so that the
// walker's shaded material is lit as the ground is; the walker's light mask is set to 1.
void AddWalkerLights(GO3dObj* walker, unsigned package);

// The grass square of side 12 around the origin on the ground plane.
void AddWalkerGround(std::vector<FlatBatch>& out);

// The shown upper display written as the picture of `frame` (the names the engine's own PNG
// output uses); false with a line on stderr naming `tool` when it cannot be written.
bool WriteShownPng(const char* tool, const std::string& dir, uint32_t frame);

// One frame's bone matrices, bounding sphere and move-by-animation accumulators as CSV lines.
void WriteBonesCsv(std::FILE* f, uint32_t frame, const ANAnimationHandler& h);

}  // namespace tools
