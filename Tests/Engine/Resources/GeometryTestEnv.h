// Shared set-up of the geometry and hierarchy tests: the package test environment, device
// memory behind a memory manager of the test's own, and loading of bodies through libraries.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Engine/Resources/RZGeometry.h"
#include "Engine/Resources/RZHierarchy.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Platform/Os/Memory.h"
#include "Support/ChunkBytes.h"
#include "Support/PackageTestEnv.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/ModelWriter/DeviceMemoryScope.h"
#include "Tools/Lib/ModelWriter/ModelWriter.h"

namespace geomtest {

constexpr uint32_t kHierarchyLib = 5;
constexpr uint32_t kGeometryLib = 7;

using DeviceMemoryScope = tools::DeviceMemoryScope;

// Loads one library entry of the type and returns the resource (count not kept), or null.
template <class T>
T* LoadEntry(test::PackageTestEnv& env, uint32_t libType, uint32_t resType, const std::string& name,
             const std::vector<uint8_t>& body) {
    tools::PakResource entry;
    entry.name = name;
    entry.body = body;
    tools::PakWriter w;
    tools::WriteLibrary(w, libType, {entry});
    env.LoadChunkBytes(w.Data(), 2);
    RZResource* r = env.Resources().GetResourceByCRC(resType, tools::PakCrc(name));
    if (r) r->Release();
    return static_cast<T*>(r);
}

inline RZHierarchy* LoadHierarchy(test::PackageTestEnv& env, const std::string& name, const tools::ModelHierarchy& h) {
    return LoadEntry<RZHierarchy>(env, kHierarchyLib, kRes_Hierarchy, name, tools::HierarchyBody(h));
}

inline RZGeometry* LoadGeometry(test::PackageTestEnv& env, const std::string& name, const tools::ModelGeometry& g) {
    return LoadEntry<RZGeometry>(env, kGeometryLib, kRes_Geometry, name, tools::GeometryBody(g));
}

// Hands the geometry its streamed data as the discardable data loader does.
inline bool LoadStreamed(RZGeometry& geometry, const std::vector<uint8_t>& chunk) {
    testsupport::ChunkBytes bytes(chunk);
    if (!bytes.IsOpen()) return false;
    LDChunk first;
    if (!bytes.Chunk().ReadSub(first, bytes.Stream())) return false;
    return geometry.LoadDiscardableData(bytes.Chunk(), bytes.Stream(), 0);
}

// Loads a body straight into a resource of our own (no library, no package).
template <class T>
bool LoadBody(T& resource, const std::vector<uint8_t>& body) {
    tools::PakWriter w;
    w.Chunk(1, 0, body.data(), body.size());
    testsupport::ChunkBytes bytes(w.Data());
    return bytes.IsOpen() && resource.Load(bytes.Chunk(), bytes.Stream());
}

}  // namespace geomtest
