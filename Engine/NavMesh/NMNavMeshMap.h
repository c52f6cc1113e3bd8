// NMNavMeshMap: the navigation mesh map of a level environment, kept whole for the path
// finder; the navigation mesh manager's registration of it is recorded here.
#pragma once

#include <cstdint>

#include "Engine/Loading/LDRawPart.h"

class NMNavMeshMap : public LDRawPart<NMNavMeshMap> {
public:
    explicit NMNavMeshMap(uint32_t environment) : hEnvironment(environment) {}
    uint32_t hEnvironment;
};
