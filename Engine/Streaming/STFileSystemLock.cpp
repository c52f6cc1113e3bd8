// The file-system lock used by streamed files: the engine manager's file-system section.
#include "Engine/Streaming/STFileSystemLock.h"

#include "Engine/3ds/KNEngineMgrImp.h"

BUCriticalSection& STGetFileSystemCS() { return KNEngineMgrImp::smFileSystemCS; }
