// The dumper's entry points into the engine's chunk tree walk.
#include "Tools/Lib/PakTree/PakTree.h"

namespace tools {

const PakTreeFormat& PackageFormat() { return LDPackageFormat(); }

PakTreeResults_e WalkPakTree(BUStream& stream, uint64_t fileSize, PakTreeVisitor visit, void* user,
                             PakTreeError* error, const PakTreeFormat* format) {
    return LDWalkPakTree(stream, fileSize, visit, user, error, format);
}

}  // namespace tools
