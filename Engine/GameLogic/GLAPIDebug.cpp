// Facade table APIDebug: the entry bodies.
#include "Engine/GameLogic/GLAPIDebug.h"

// Backs the debug entries with shared state in this translation unit: ten file slots, 52 debug
// variables and the skip-asserts flag. A debug file is opened into a slot, and the handle returned
// then finds that slot again through SlotOf for reading, writing and closing. Memory statistics
// share HeapStat, and the existence tests share RomExists, which translates a path before looking
// it up. When a manager pointer is null, an entry answers 0, null or false, or does nothing.
// Nothing here locks, so calls from several threads need their own ordering.
#define VK_API_SERVICE Debug
#include "Engine/GameLogic/GLAPITableImpl.h"

#include <cstdio>
#include <cstring>

#include "BaseUtils/Stream/BUFileStream.h"
#include "Engine/GameLogic/GLParamBlockMgr.h"
#include "Engine/KNEngineMgr.h"
#include "Engine/Memory/MMHeap.h"
#include "Engine/Memory/MMMemoryMgr.h"
#include "Engine/Memory/MMMemoryMgrDebug.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Engine/Profile/PFProfileMgr.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Engine/Graphics/GRTexture.h"
#include "Engine/Resources/RZTexture.h"
#include "Engine/Streaming/STStreamMgr.h"
#include "Platform/Fs/DebugFile.h"

bool gbSkipAllAsserts = false;

namespace {

// The count must stay above 51, because the header gives indices 50 and 51 fixed meanings.
uint32_t gauiEngineVars[kGLDebugVarCount] = {};

struct BinFile {
    platform::DebugFile file;
    // Has meaning only while the file is open: closing leaves it as it was, and OpenBinFile sets
    // it again after the next successful open.
    bool bWrite = false;
};
BinFile gaBinFiles[kGLDebugBinFiles];

// The file entries refuse to work while the game-logic target byte is 1.
bool FilesRefused() { return gpEngineMgrPtr != nullptr && gpEngineMgrPtr->GetGameLogicTarget() == 1; }

// The slot of a debug file handle; kGLDebugBinFiles when it names none.
uint32_t SlotOf(uint32_t handle) {
    // The tag sits in the upper half and the slot in the lower, so 0xFABD0003 names slot 3. A
    // handle of 0 fails here, which lets OpenBinFile use 0 for failure.
    if ((handle >> 16) != kGLDebugBinFileTag) return kGLDebugBinFiles;
    const uint32_t slot = handle & 0xFFFFu;
    return slot < kGLDebugBinFiles ? slot : kGLDebugBinFiles;
}

// "T:name" or "T:/name" (either case) without the drive; null for any other drive.
const char* DebugName(const char* path) {
    // The tests run left to right and stop at the terminator: an empty path fails on its first
    // character and "T" on its second, so nothing past the end is read.
    if (path == nullptr || (path[0] != 'T' && path[0] != 't') || path[1] != ':') return nullptr;
    // One separator is dropped at most: "T:/a.bin" and "T:a.bin" both give "a.bin", while "T:"
    // gives an empty name.
    return path[2] == '/' || path[2] == '\\' ? path + 3 : path + 2;
}

// Sums a heap statistic over heaps 0 to 4 for -1, else the one heap's.
template <class Fn>
uint32_t HeapStat(MemoryHeaps_e heap, Fn fn) {
    if (gpMemoryMgr == nullptr) return 0;
    // -1 is compared as an int because it is passed in through the heap enumeration. Heaps that do
    // not exist add nothing to the sum.
    if (int(heap) == -1) {
        uint32_t sum = 0;
        for (int i = 0; i < kMemHeap_Count; ++i) {
            if (MMHeap<MMNode>* h = gpMemoryMgr->GetHeap(i)) sum += fn(*h);
        }
        return sum;
    }
    MMHeap<MMNode>* h = gpMemoryMgr->GetHeap(int(heap));
    return h != nullptr ? fn(*h) : 0u;
}

bool RomExists(const char* path, uint32_t capacity) {
    char translated[kSTMaxPath];
    // The capacity counts the terminator, so with 256 the longest path accepted has 255
    // characters.
    if (gpStreamMgrPtr == nullptr || std::strlen(path) >= capacity) return false;
    if (!gpStreamMgrPtr->TranslatePath(translated, path)) return false;
    return BUFileStream::Exists(translated, true);
}

}  // namespace

uint32_t GLAPIDebugWriteBinFile(uint32_t handle, const void* data, uint32_t size) {
    const uint32_t slot = SlotOf(handle);
    // The slot test must come first, since SlotOf answers the array's size for a bad handle and
    // indexing with that would run past the end.
    if (slot >= kGLDebugBinFiles || !gaBinFiles[slot].bWrite || data == nullptr) return 0;
    return gaBinFiles[slot].file.Write(data, size);
}

void GLAPIDebug::CloseAllBinFiles() {
    // Unlike CloseBinFile this adds no padding and does not ask for the game-logic target.
    for (BinFile& f : gaBinFiles) f.file.Close();
}

// An index past the 51 variables names nothing.
void GLAPIDebug::SetDebugVar(uint32_t index, uint32_t value) {
    // Index 51 is the last one stored; 52 and above are ignored.
    if (index < kGLDebugVarCount) gauiEngineVars[index] = value;
}

uint32_t GLAPIDebug::GetDebugVar(uint32_t index) { return index < kGLDebugVarCount ? gauiEngineVars[index] : 0u; }

float GLAPIDebug::GetFPS() { return gpProfileMgr != nullptr ? gpProfileMgr->GetFPS() : 0.0f; }

// The outputs keep the caller's values when the handle names no texture, so a caller should preset
// them.
void GLAPIDebug::TextureGetSize(ResourceHandle texture, uint32_t* width, uint32_t* height) {
    RZResource* r = gpResourceMgrPtr != nullptr ? gpResourceMgrPtr->GetResourceByHandle(texture) : nullptr;
    if (r == nullptr) return;
    // The type must be checked before the cast, as a handle can name a resource of another kind.
    if (r->GetType() == kRes_Texture) {
        if (GRTexture* t = static_cast<RZTexture*>(r)->GetTexture()) {
            if (width != nullptr) *width = t->GetWidth();
            if (height != nullptr) *height = t->GetHeight();
        }
    }
    // Stands outside the type test so that the reference from the lookup is given back for other
    // resource types too.
    r->Release();
}

void GLAPIDebug::EngineGetAPIVersion(uint32_t* major, uint32_t* minor) {
    if (major != nullptr) *major = kGLAPIVersionMajor;
    if (minor != nullptr) *minor = kGLAPIVersionMinor;
}

void GLAPIDebug::EngineGetVersion(uint32_t* major, uint32_t* minor) {
    if (major != nullptr) *major = kGLEngineVersionMajor;
    if (minor != nullptr) *minor = kGLEngineVersionMinor;
}

void GLAPIDebug::EngineGetFullVersion(uint32_t* major, uint32_t* minor, uint32_t* build) {
    EngineGetVersion(major, minor);
    if (build != nullptr) *build = kGLEngineBuild;
}

void GLAPIDebug::AddMemoryWatch(const void* address, uint32_t size, const char* name) {
    if (gpMemoryMgr != nullptr) gpMemoryMgr->AddMemoryWatch(address, size, name);
}

void GLAPIDebug::AutoSkipAllAsserts(bool on) { gbSkipAllAsserts = on; }

// Takes the first slot whose file is closed and returns tag and slot as the handle. The answer is
// 0 when files are refused, the drive is wrong, the open fails or the ten slots are in use.
uint32_t GLAPIDebug::OpenBinFile(const char* path, GLBinFileOpenModes_e mode) {
    if (FilesRefused()) return 0;
    const char* name = DebugName(path);
    if (name == nullptr) {
        platform::Log("api", "APIDebug.OpenBinFile: '%s' is not on T:", path != nullptr ? path : "");
        return 0;
    }
    for (uint32_t slot = 0; slot < kGLDebugBinFiles; ++slot) {
        BinFile& f = gaBinFiles[slot];
        if (f.file.IsOpen()) continue;
        const bool write = mode == kGLBinFile_Write;
        if (!f.file.Open(name, write)) return 0;
        // Set after the open has succeeded, so a failed open leaves the slot unchanged.
        f.bWrite = write;
        // Slot 2 gives 0xFABD0002. A reused slot yields the same value again, so a caller must
        // drop its copy once it has closed the file.
        return (kGLDebugBinFileTag << 16) | slot;
    }
    return 0;
}

// Pads a written file with spaces to a multiple of 4 bytes, then closes it.
void GLAPIDebug::CloseBinFile(uint32_t handle) {
    if (FilesRefused()) return;
    const uint32_t slot = SlotOf(handle);
    if (slot >= kGLDebugBinFiles) return;
    BinFile& f = gaBinFiles[slot];
    if (!f.file.IsOpen()) return;
    const uint32_t rest = uint32_t(f.file.GetPosition() & 3u);
    // After 10 bytes the rest is 2 and two spaces follow, making 12. A rest of 0 is left out
    // because it would add four needless spaces.
    if (f.bWrite && rest != 0) f.file.Write("    ", 4 - rest);
    f.file.Close();
}

void GLAPIDebug::ReadBinFile(uint32_t handle, void* destination, uint32_t size) {
    if (FilesRefused() || destination == nullptr) return;
    const uint32_t slot = SlotOf(handle);
    if (slot >= kGLDebugBinFiles || gaBinFiles[slot].bWrite) return;
    gaBinFiles[slot].file.Read(destination, size);
}

uint32_t GLAPIDebug::GetUsedMem(MemoryHeaps_e heap) {
    return HeapStat(heap, [](MMHeap<MMNode>& h) { return h.GetUsed(); });
}

uint32_t GLAPIDebug::GetTotalMem(MemoryHeaps_e heap) {
    return HeapStat(heap, [](MMHeap<MMNode>& h) { return h.GetSize(); });
}

// For -1 the separate peaks are added up. Heaps can peak at different moments, so the sum may
// exceed what was ever in use at one time.
uint32_t GLAPIDebug::GetUsedMemPeak(MemoryHeaps_e heap) {
    return HeapStat(heap, [](MMHeap<MMNode>& h) { return h.GetPeak(); });
}

// The heaps' big-chunk query reports nothing here.
uint32_t GLAPIDebug::GetLargestFreeNodeSize(MemoryHeaps_e) { return 0; }

const char* GLAPIDebug::GetPackageUserTime(uint32_t package) {
    PKPackage* p = gpPackageMgrPtr != nullptr ? gpPackageMgrPtr->GetPackage(package) : nullptr;
    return p != nullptr ? p->GetUserTime() : nullptr;
}

const char* GLAPIDebug::GetPackageInfo(uint32_t package) {
    PKPackage* p = gpPackageMgrPtr != nullptr ? gpPackageMgrPtr->GetPackage(package) : nullptr;
    return p != nullptr ? p->GetInfo() : nullptr;
}

void GLAPIDebug::ResetUsedMemPeak(MemoryHeaps_e heap) {
    // Uses HeapStat for its heap selection alone: the 0 just satisfies the sum, and -1 resets the
    // peak of each heap that exists.
    HeapStat(heap, [](MMHeap<MMNode>& h) {
        h.ResetPeak();
        return 0u;
    });
}

const char* GLAPIDebug::EngineGetConsoleHostName() { return ""; }

bool GLAPIDebug::FileExists(const char* path) {
    // Comes before the null test, so while files are refused even a null path counts as present.
    if (FilesRefused()) return true;
    return path != nullptr && RomExists(path, 256);
}

void GLAPIDebug::SetAssertFilterPrefix(const char* prefix) {
    if (gpEngineMgrPtr != nullptr && prefix != nullptr) gpEngineMgrPtr->SetAssertFilterPrefix(prefix);
}

const char* GLAPIDebug::GetParamDescName(uint32_t crc) {
    (void)crc;  // no parameter-name table is loaded on this console
    return nullptr;
}

uint32_t GLAPIDebug::HaltExecution(bool halt, const char* format, ...) {
    if (!halt || format == nullptr) return 0;
    char message[256];
    va_list args;
    va_start(args, format);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // The arguments are still read here, so they must match the format although the text goes
    // nowhere. Text beyond 255 characters is cut.
    std::vsnprintf(message, sizeof(message), format, args);
#pragma GCC diagnostic pop
    va_end(args);
    return 0;  // the message is dropped; execution never halts
}

bool GLAPIDebug::MovieExists(const char* name) {
    if (FilesRefused()) return true;
    if (name == nullptr) return false;
    char withExt[BUFileStream::kMaxPath];
    // "intro" becomes "intro.moflex", while a name that already contains the extension in all
    // lower or all upper case is copied unchanged.
    const int n = std::strstr(name, ".moflex") || std::strstr(name, ".MOFLEX")
                      ? std::snprintf(withExt, sizeof(withExt), "%s", name)
                      : std::snprintf(withExt, sizeof(withExt), "%s.moflex", name);
    // snprintf returns the length the full name needs, so a result at or above the buffer size
    // means the name was cut, and a cut name must not be looked up.
    if (n < 0 || size_t(n) >= sizeof(withExt)) return false;
    return RomExists(withExt, BUFileStream::kMaxPath);
}
