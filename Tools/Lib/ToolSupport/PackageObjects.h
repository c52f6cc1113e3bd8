// Reading one package file of the ROM directory as a package loading thread would (resource
// libraries and the game object chunk) for tools that look at its objects.
#pragma once

#include <cstdint>

class PKPackage;
class STIOStream;

namespace tools {

// The package index given as the last argument (1 to 4,095), removed from argc; else fallback.
uint32_t TakePackageIndexArgument(int& argc, char** argv, uint32_t fallback);

// Reads the top-level chunks up to the streamed data area into a new package placed in the
// package manager's slot `index` (loaded and post-initialised). The package is returned even
// when a chunk fails (ok false); the caller frees it with ReleasePackage.
PKPackage* ReadPackageObjects(STIOStream& stream, uint32_t index, bool& ok);
void ReleasePackage(PKPackage* package);

}  // namespace tools
