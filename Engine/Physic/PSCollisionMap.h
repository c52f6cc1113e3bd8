// PSCollisionMap: the collision map of a level environment, kept whole for the collision code.
// The physics manager links registered maps into its list (the first field is the next map)
// and its box tree; the box of the octree root and the sphere query are the parts it uses.
#pragma once

#include <cstdint>

#include "BaseUtils/Containers/BUDbvtNode.h"
#include "BaseUtils/Math/BUAABB.h"
#include "BaseUtils/Math/BUSphere.h"
#include "Engine/Loading/LDRawPart.h"

// A sphere query for environment primitives: the sphere and the room of the caller's triangle
// array.
struct PSGetPrimInSphere {
    BUSphere sphere{BUVector3(0.0f, 0.0f, 0.0f), 0.0f};
    uint32_t uiTriangleCapacity = 0xFFFFFFFFu;
};

class PSCollisionMap : public LDRawPart<PSCollisionMap> {
public:
    explicit PSCollisionMap(uint32_t environment) : hEnvironment(environment) {}

    // Next registered map (the physics manager's list).
    PSCollisionMap* mpNextMap = nullptr;
    uint32_t hEnvironment;
    // The map's leaf in the physics manager's tree while registered.
    BUDbvtNode<PSCollisionMap>* mpMapTreeNode = nullptr;
    // Centre and half extents of the octree's root node.
    BUVector3 vRootCentre{0.0f, 0.0f, 0.0f};
    BUVector3 vRootHalfExtents{0.0f, 0.0f, 0.0f};

    // The environment primitives the sphere reaches: counts of triangles, primitives and
    // instances written. The triangle octree comes with the map's loader; until then a map
    // answers with no primitive and counts the queries it was asked.
    void GetPrimitivesInSphere(const PSGetPrimInSphere& q, uint32_t triangles, uint32_t primitives,
                               uint32_t instances, uint32_t& nT, uint32_t& nP, uint32_t& nI) {
        (void)q;
        (void)triangles;
        (void)primitives;
        (void)instances;
        nT = nP = nI = 0;
        ++muiSphereQueries;
    }
    // Clears the changed bit of every material.
    void ClearMaterialChangedBits() {}

    uint32_t GetSphereQueryCount() const { return muiSphereQueries; }

private:
    uint32_t muiSphereQueries = 0;
};
