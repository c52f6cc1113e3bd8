// Reading one package file of the ROM directory into a package, as a package load would, for
// tools that look at its objects.
#pragma once

#include <cstdint>
#include <vector>

class PKPackage;
class RZResourceDiscardable;
class STIOStream;

namespace tools {

// The package index given as the last argument (1 to 4,095), removed from argc; else fallback.
uint32_t TakePackageIndexArgument(int& argc, char** argv, uint32_t fallback);

// Reads the whole package file of the stream and installs it into the package manager's slot
// `index` (loaded and post-initialised) through the package manager's install from memory. Null
// (with a line on stderr) when the file cannot be read or does not read whole. The caller frees
// it with ReleasePackage.
PKPackage* ReadPackageObjects(STIOStream& stream, uint32_t index);
void ReleasePackage(PKPackage* package);

// Loads the discardable data of a resource of a package file held whole in `pak` (installed from
// that memory), read at the offset its first package reference records, and marks the resource
// loaded. False when it has no such offset inside the file or its data does not read.
bool LoadPackageData(RZResourceDiscardable& r, const std::vector<uint8_t>& pak);

}  // namespace tools
