// GOGameObjMgrImp: the platform layer of the game object manager: the game object update pass.
#pragma once

#include "Engine/GameObj/GOGameObjMgrBC.h"

class GO3dObj;

// Main thread.
class GOGameObjMgrImp : public GOGameObjMgrBC {
public:
    // The game object pass: the auto-deactivation pass, then the active objects by type (3D
    // objects, emitters, lights, cameras, plain objects, zones, splines) in engine state
    // GameObjects, then a request pass in engine state Requests.
    void Update(float dt);

    // Number of objects each type list updated in the last pass (tests and tools).
    uint32_t GetLastUpdateCount(uint32_t typeIndex) const { return mauiLastUpdateCount[typeIndex]; }

private:
    // Updates one active list, head to tail, skipping paused and dying objects.
    void UpdateActiveList(uint32_t typeIndex, float dt, float engineTimeScale);
    // The 3D object's frame, then the instance or static list when it has children on bones.
    void Update3dObj(GO3dObj* obj, float dt);

    uint32_t mauiLastUpdateCount[kGOTypeCount] = {};
};
