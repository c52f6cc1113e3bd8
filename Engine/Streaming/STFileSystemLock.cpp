// The file-system lock used by streamed files.
#include "Engine/Streaming/STFileSystemLock.h"

namespace {
// Stands for KNEngineMgrImp::smFileSystemCS until the engine manager's platform class defines
// it; then this returns that lock.
BUCriticalSection sFileSystemCS;
}  // namespace

BUCriticalSection& STGetFileSystemCS() { return sFileSystemCS; }
