// Facade table APIDebug, reached by game code through gpAPIDebug: printing, assertions,
// drawing, profiling and tool hooks (stubs here), engine versions, debug variables, memory
// statistics, debug binary files on T:, file and movie existence, package and texture
// queries. Slots: Tables/APIDebug.def.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "BaseUtils/Math/BUVector3.h"
#include "BaseUtils/Math/BUVector4.h"
#include "Engine/GameLogic/PSPhysicParams.h"
#include "Engine/GameObj/GOGameObjHandle.h"
#include "Engine/Memory/MMMemoryHeaps.h"

class BaseObject;
struct GetObjParams;
using ResourceHandle = uint32_t;
using EnvironmentHandle = uint32_t;

// Records and enumerations of the debug drawing and tool entries (no working entry reads them).
struct CMRGBA {
    uint8_t r, g, b, a;
};
struct DebugVertex {
    BUVector3 vPosition;
    CMRGBA colour;
};
struct DebugResInfo {
    uint32_t auiWords[8];
};
enum KNLogLevels_e : uint32_t { kLogLevel_None = 0 };
enum RegisterMemberTypes_e : uint32_t { kRegisterMember_Default = 0 };

// Modes of OpenBinFile: 1 writes, any other value reads.
enum GLBinFileOpenModes_e : uint32_t {
    kGLBinFile_Read = 0,
    kGLBinFile_Write = 1,
};

// Debug variables and files.
constexpr uint32_t kGLDebugVarCount = 52;
constexpr uint32_t kGLDebugBinFiles = 10;
constexpr uint32_t kGLDebugBinFileTag = 0xFABD;
// The debug variable in which the entry function leaves the CRC-32 of the area the input
// script starts in ("# start AREA"); 0 when the script names none.
constexpr uint32_t kGLDebugVar_StartArea = 50;
// The debug variable in which the entry function leaves 1 when the game is to boot straight into
// a new game at the start area (--quick-start, or the input script's "# quick-start" line).
constexpr uint32_t kGLDebugVar_QuickStart = 51;

// Engine version numbers the table reports.
constexpr uint32_t kGLAPIVersionMajor = 10;
constexpr uint32_t kGLAPIVersionMinor = 9;
constexpr uint32_t kGLEngineVersionMajor = 6;
constexpr uint32_t kGLEngineVersionMinor = 14;
constexpr uint32_t kGLEngineBuild = 1623;

// The skip-all-asserts flag AutoSkipAllAsserts stores.
extern bool gbSkipAllAsserts;

// Writes to an open debug binary file opened for writing (engine and tool code; game code
// has no write entry): the bytes written, 0 for a handle that names no such file.
uint32_t GLAPIDebugWriteBinFile(uint32_t handle, const void* data, uint32_t size);

#define VK_API_CLASS_EXTRA \
    /* Closes every debug binary file (end of the run). */ static void CloseAllBinFiles();
#define VK_API_SERVICE Debug
#include "Engine/GameLogic/GLAPITableDecl.h"
