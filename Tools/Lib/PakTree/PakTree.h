// The package dumper's and the chunk reader fuzz target's names for the engine's chunk tree walk
// (Engine/Loading/LDPakTree.h): pakdump reports a file corrupt exactly when the package load
// does, because both walk it with the same format.
#pragma once

#include <cstdint>

#include "Engine/Loading/LDPakTree.h"

namespace tools {

using PakTreeEntry = LDPakTreeEntry;
using PakTreeResults_e = LDPakTreeResults_e;
using enum LDPakTreeResults_e;
using PakTreeError = LDPakTreeError;
using PakTreeLayouts_e = LDPakTreeLayouts_e;
using enum LDPakTreeLayouts_e;
constexpr uint32_t kPakTreeAnyType = kLDPakTreeAnyType;
using PakTreeRow = LDPakTreeRow;
using PakTreeFormat = LDPakTreeFormat;
using PakTreeVisitor = LDPakTreeVisitor;

// The package file format.
const PakTreeFormat& PackageFormat();

// See LDWalkPakTree.
PakTreeResults_e WalkPakTree(BUStream& stream, uint64_t fileSize, PakTreeVisitor visit, void* user,
                             PakTreeError* error, const PakTreeFormat* format = nullptr);

}  // namespace tools
