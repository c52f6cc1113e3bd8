// The escort yard.
#include "Tools/MakeDemo/EscortArea.h"

#include <string>

#include "GameAssets/GameLogic/BaseGameplay/Objects/Cart/Cart.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/PickDropObject/PickDropObject.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Tools/Lib/GameObjFixtures/GameObjKindFixtures.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"
#include "Tools/MakeDemo/AreaObjects.h"
#include "Tools/MakeDemo/ArenaAreas.h"
#include "Tools/MakeDemo/SceneDemo.h"

namespace escortarea {

namespace {

// Stands for "no reference" in the cart's and fuse's parameter blocks.
constexpr uint32_t kNone = 0xFFFFFFFFu;
// Clears bits 19 and 21 only; the masks of the enemy yards clear bit 27 as well.
constexpr uint32_t kYardMask = 0xFFD7FFFFu;

const arena::Area& Area() { return arena::RequireArea("Escort"); }
uint32_t Crc(const std::string& name) { return tools::PakCrc(name); }

// The track: its nodes' data carry the cart's node actions.
tools::PakGameObj Track(const arena::Area& a) {
    // Indexed by node, in step with kTrackNodes: entry 2 is the stop 17 m ahead and has to stay
    // the node kObstacleNode names, or the fuse would clear a different one.
    constexpr uint32_t kActions[5] = {Cart::kAction_KeepGoing, Cart::kAction_KeepGoing, Cart::kAction_Obstacle,
                                      Cart::kAction_KeepGoing, Cart::kAction_WaitForPlug};
    const float x = a.startX + kTrackEast, y = 0.0f;
    const float z0 = a.startZ + kTrackNodes[0], z1 = a.startZ + kTrackNodes[4];
    tools::PakGameObj spline;
    spline.name = "CartTrack";
    spline.type = 263;
    tools::PakSpline sp;
    sp.subdivisions = 8;
    sp.nodeCount = 5;
    // The sphere is centred midway between the end nodes and reaches both: nodes at 5 and 35 m
    // give a centre 20 m ahead and a radius of 15 m. This relies on kTrackNodes ascending.
    sp.sphereCentre = {x, y, 0.5f * (z0 + z1)};
    sp.sphereRadius = 0.5f * (z1 - z0);
    spline.recordTail = tools::SplineRecordTail(sp);
    for (uint32_t i = 0; i < 5; ++i) {
        const float z = a.startZ + kTrackNodes[i];
        // The node's action is the last word of its 16-byte block.
        tools::ParamBlockBuilder node(16);
        node.U32(12, kActions[i]);
        // The points 1 m before and after the node lie on the same x and y, which keeps the track
        // straight.
        spline.infoSubChunks.push_back(tools::SplineNodeSubChunkWithBlock(
            {x, y, z - 1.0f}, {x, y, z}, {x, y, z + 1.0f}, Crc("CartTrackNode" + std::to_string(i)), node.Bytes()));
    }
    return spline;
}

}  // namespace

void AddEscortGround(tools::ColMapData& map) {
    const arena::Area& a = Area();
    const uint32_t ground = arena::YardMaterial(map, "EscortGround", kYardMask);
    arena::YardBox(map, ground, a.minX, -0.5f, a.minZ, a.maxX, 0.0f, a.maxZ);
}

// The objects refer to each other by the CRC of their names: the cart to CartTrack, the pad and
// the fuse to Cart. Renaming one means changing each Crc call that names it.
void AddEscortArea(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    for (const char* name : {"Cart", "PickDropObject"}) classes.push_back(tools::LogicResource(name));
    const arena::Area& a = Area();
    objects.push_back(Track(a));
    // The cart: 100 hit points, up to 3 m/s, stopping for enemies within 4 m; no plug object, so
    // it plugs in as it reaches the socket; no sounds or lights.
    tools::ParamBlockBuilder cart(Cart::kOffPluggedLight + 4);
    // Has to run before the writes below, which replace the words that do have a value; after them
    // it would wipe them out. The bound is inclusive, hence the 4 bytes added to the block's size.
    for (uint32_t off = 12; off <= Cart::kOffPluggedLight; off += 4) cart.U32(off, kNone);
    cart.U32(Cart::kOffSpline, Crc("CartTrack"));
    cart.U32(Cart::kOffNoSplineAction, Cart::kAction_KeepGoing);
    cart.U32(Cart::kOffHitPoints, kCartHitPoints);
    cart.F32(Cart::kOffTopSpeed, kCartTopSpeed);
    cart.F32(Cart::kOffEnemyRadius, kCartEnemyRadius);
    cart.Actions(Cart::kOffPluggedActions, {});
    cart.Actions(Cart::kOffDestroyedActions, {});
    // Starts on the track's first node, 5 m ahead and just past the pad's far edge at 4 m.
    tools::PakGameObj c = arena::MeshModel("Cart", a, scenedemo::kArenaBlockMesh, kTrackEast, 0.0f, kTrackNodes[0]);
    arena::AddBoxBody(c, 0.5f, 0.5f, 0.5f, 0.5f);
    objects.push_back(arena::WithLogic(c, "Cart", cart.Bytes()));
    // Crossing the pad starts it.
    arena::AddPadTrigger(objects, "CartPad", a, kPadZ0, kPadZ1, Crc("Cart"), kAction_CartStart, 0);
    // The fuse: reached from 2 m; picked up (it has no animations), it clears the obstacle.
    tools::ParamBlockBuilder fuse(PickDropObject::kOffRemoveWithReward + 4);
    // This block is not filled with kNone first, so each absent reference is set by hand.
    fuse.F32(PickDropObject::kOffReach, kFuseReach);
    fuse.F32(PickDropObject::kOffHandValue, 0.0f);
    fuse.U32(PickDropObject::kOffObjectAnim, kNone);
    fuse.U32(PickDropObject::kOffHandAnim, kNone);
    fuse.U32(PickDropObject::kOffShownAtReset, 1);
    fuse.U32(PickDropObject::kOffDetectAtReset, 1);
    fuse.Actions(PickDropObject::kOffStartActions, {});
    // Sent when the pick-up is done, not when it starts; the argument is the index of the node to
    // clear.
    fuse.Actions(PickDropObject::kOffDoneActions, {{Crc("Cart"), kAction_CartClearObstacle, {kObstacleNode}}});
    fuse.Actions(PickDropObject::kOffRestartActions, {});
    fuse.U32(PickDropObject::kOffStages, 0);
    fuse.U32(PickDropObject::kOffStageBone, kNone);
    fuse.U32(PickDropObject::kOffRewardIndex, PickDropObject::kRewardPastEnd);
    fuse.U32(PickDropObject::kOffRemoveWithReward, 0);
    objects.push_back(arena::WithLogic(arena::MeshModel("Fuse", a, scenedemo::kDebrisLootMesh, kFuseEast, 0.8f, kFuseAhead),
                                       "PickDropObject", fuse.Bytes()));
}

}  // namespace escortarea
