// Package: loading on its own thread (top-level chunk walk), activation and destruction.
#include "Engine/Package/PKPackageBC.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "BaseUtils/Stream/BUStream.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameLogic/GLLogicMgr.h"
#include "Engine/GameLogic/GLParamBlockMgr.h"
#include "Engine/GameObj/GO3dObj.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgr.h"
#include "Engine/Graphics/GRFoliageMgr.h"
#include "Engine/Graphics/GRGraphicsMgr.h"
#include "Engine/KNEngineMgr.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Loading/LDCorruptionWatch.h"
#include "Engine/Loading/LDLoader.h"
#include "Engine/Loading/LDPakTree.h"
#include "Engine/Memory/MMMemoryMgr.h"
#include "Engine/Memory/MMWorkBuffer.h"
#include "Engine/Multithread/MTThreadMgr.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/Package/PKPackageLoadingThread.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Engine/Resources/RZHierarchy.h"
#include "Engine/Resources/RZLE.h"
#include "Engine/Resources/RZResource.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Engine/Streaming/STIOStream.h"
#include "Engine/Streaming/STStreamMgr.h"
#include "Platform/Os/Clock.h"
#include "Platform/Os/Log.h"
#include "Platform/Os/ThreadId.h"

namespace {
// Loads a package's file on a thread of its own, then activates, deactivates and destroys the
// package. Preload records the request and StartLoad makes the thread, whose entry function waits
// its turn and calls Load. Load walks the file's chunks through HandleChunk, waits for the
// dependencies' streamed data and initialises the objects. UpdateBC, called from the per-frame
// update, later runs the post-initialisation and switches the package on or off. The two threads
// meet in the state flags; the reason for a failed load is kept in szLoadError.
std::atomic<bool> sbChunkPause{true};
constexpr uint32_t kHeaderChunkSize = 264;
constexpr uint32_t kTextsChunkMax = 248;

// Stops at a zero byte, at the end of the source or one short of the destination, and then
// terminates: a 32-byte buffer takes at most 31 characters. dstSize must be at least 1.
void CopyText(char* dst, uint32_t dstSize, const uint8_t* src, uint32_t srcSize) {
    uint32_t n = 0;
    while (n + 1 < dstSize && n < srcSize && src[n]) {
        dst[n] = char(src[n]);
        ++n;
    }
    dst[n] = 0;
}
}  // namespace

// The stream is made once here and opened later by OpenAndReadFile. It is null when memory runs
// out.
PKPackageBC::PKPackageBC()
    : pNextLoaded(nullptr), mChunk37{}, uiLanguageColumns{}, uiActiveLanguageMask(1), uiRenderCamMask(15),
      uiState(0), uiLoadFlags(0), uiPriority(2), pStream(new (std::nothrow) STIOStream(STIOStream::kPriority_Normal, 2)),
      uiIndex(kNoIndex), szFileName{}, szLoadError{}, szUserTime{}, szInfo{}, hRequester(0xFFFFFFFFu), uiPausedMask(0),
      uiStringTablePos(~uint64_t(0)), fLoadElapsed(0.0f), iRefCount(1), fTimeScale(1.0f), fLoadTime(0.0f),
      pParents(nullptr), uiParentCount(0), pLoadingThread(nullptr), uiLoadingThreadId(0), bCorrupt(false) {}

// PKPackage's destructor has already waited for the loading thread to go, so nothing is still
// adding to these lists. Objects that RegisterGameObjs handed to the object manager are no longer
// in the package's list and are not touched here.
PKPackageBC::~PKPackageBC() {
    if (gpFoliageMgrPtr && uiIndex != kNoIndex) gpFoliageMgrPtr->DeleteFoliage(uiIndex);
    if (gpLogicMgrPtr) gpLogicMgrPtr->DiscardMessages(mPendingDelayed);
    // Objects that can go are killed and deleted, in passes while a pass deletes something;
    // the others wait in the package manager's deferred deletion list.
    for (bool deleted = true; deleted && pFirstGameObj;) {
        deleted = false;
        // link points at the pointer that leads to the current object, so the head and inner
        // objects are unlinked alike. It stays put after a removal because it then already leads
        // to the next object.
        GOGameObj** link = &pFirstGameObj;
        while (GOGameObj* obj = *link) {
            if (!obj->CanBeDeleted()) {
                link = &obj->mpNext;
                continue;
            }
            *link = obj->mpNext;
            if (obj->mpNext) obj->mpNext->mpPrev = obj->mpPrev;
            obj->mpNext = obj->mpPrev = nullptr;
            obj->Kill();
            delete obj;
            deleted = true;
        }
    }
    while (GOGameObj* obj = pFirstGameObj) {
        pFirstGameObj = obj->mpNext;
        if (gpPackageMgrPtr) {
            gpPackageMgrPtr->AddGOToDelete(obj);
        } else {
            obj->Kill();
            delete obj;
        }
    }
    // The passes above do not keep the tail up to date; it is reset once the list is empty.
    pLastGameObj = nullptr;
    if (gpResourceMgrPtr) gpResourceMgrPtr->RemovePackageRef(uiIndex);
    if (gpPackageMgrPtr) gpPackageMgrPtr->RemoveCRCFromPak(uiIndex);
    FreeEnvironments();
    FreeHUDWindows();
    FreeStringTables();
    if (pStream) {
        pStream->Close();
        delete pStream;
        pStream = nullptr;
    }
    delete[] pParents;
    pParents = nullptr;
    uiParentCount = 0;
}

// Appends at the tail, so the passes over the list run in the order of adding. The object's links
// belong to this list until RegisterGameObjs takes it out.
void PKPackageBC::AddGameObj(GOGameObj* obj) {
    obj->mpPrev = pLastGameObj;
    obj->mpNext = nullptr;
    if (pLastGameObj) pLastGameObj->mpNext = obj;
    else pFirstGameObj = obj;
    pLastGameObj = obj;
}

// Sees just the objects still in the package's own list; after activation they have moved to the
// object manager.
bool PKPackageBC::AnyPostMessagePending() const {
    for (const GOGameObj* obj = pFirstGameObj; obj; obj = obj->mpNext) {
        if (obj->GetPendingMessageCount() != 0) return true;
    }
    return false;
}

// Each step is a full pass over the objects before the next begins, so a logic constructor runs
// when the CRCs of every object in the list are resolved and the HUD windows are too.
void PKPackageBC::PostGameObjLoadChunk() {
    if (gpResourceMgrPtr) gpResourceMgrPtr->ResolveCRC(uiIndex);
    // Children hang below their parents before any object's Init runs.
    ProcessParentInfoForGO();
    for (GOGameObj* obj = pFirstGameObj; obj; obj = obj->mpNext) obj->ResolveCRC();
    ResolveHUDWindows();
    for (GOGameObj* obj = pFirstGameObj; obj; obj = obj->mpNext) {
        if (obj->GetFlags() & kGOFlag_Active) obj->LoadUsedResourcesDiscardableData(true, kResPriority_Normal, false);
    }
    for (GOGameObj* obj = pFirstGameObj; obj; obj = obj->mpNext) {
        if (GLLogicInstance* logic = obj->GetLogicInstance()) logic->Constructor();
    }
}

// Empties the package's list into the object manager at activation. An object that died while
// waiting is terminated and deleted instead of being registered.
void PKPackageBC::RegisterGameObjs() {
    while (GOGameObj* obj = pFirstGameObj) {
        pFirstGameObj = obj->mpNext;
        // Without this a later AddGameObj would append behind an object that has already left the
        // list.
        if (!pFirstGameObj) pLastGameObj = nullptr;
        obj->mpNext = obj->mpPrev = nullptr;
        if (obj->IsDying()) {
            if (GLLogicInstance* logic = obj->GetLogicInstance()) logic->Terminate();
            delete obj;
            continue;
        }
        if (gpGameObjMgrPtr) {
            gpGameObjMgrPtr->Register(obj);
            // Pause reaches objects only while the package is active, so an earlier mask is
            // applied here. An object mask of 0x2 against a package mask of 0x6 pauses the object;
            // 0x1 does not.
            obj->SetPackagePaused((obj->GetPauseMask() & uiPausedMask) != 0);
        }
    }
}

// Records the request without touching a thread or the file. The Loading flag comes last, once the
// index, requester, flags and priority are in place.
void PKPackageBC::Preload(uint32_t index, uint32_t requester, uint32_t loadFlags, LoadingPriorities_e priority) {
    uiIndex = index;
    hRequester = requester;
    uiLoadFlags.store(loadFlags, std::memory_order_release);
    SetLoadingPriority(priority);
    AddStateFlags(kPackageState_Loading);
}

void PKPackageBC::StartLoad() {
    // Set before the thread object exists: PKPackage::Update takes a thread object without this
    // flag as one that has ended, and would join it.
    AddStateFlags(kPackageState_ThreadStarted);
    const PKPackageInfo* info = gpPackageMgrPtr->GetPackageInfo(uiIndex);
    char name[160];
    std::snprintf(name, sizeof(name), "Package %s (%u) loading", info ? info->szFileName : "", uiIndex);
    pLoadingThread = new (std::nothrow) PKPackageLoadingThread(static_cast<PKPackage*>(this));
    if (!pLoadingThread) {
        VK_LOG("package", "package %u: no memory for its loading thread", uiIndex);
        // Failed is raised before the other two flags drop, so at no moment does the package look
        // neither loading nor failed.
        AddStateFlags(kPackageState_Failed);
        ClearStateFlags(kPackageState_Loading | kPackageState_ThreadStarted);
        return;
    }
    VK_LOG("package", "thread \"%s\" (priority 18) started", name);
    pLoadingThread->Create(18, 0x8000 + BUThreadBC::GetExtraStackSize(), name);
}

// The id is 0 until the thread's entry function stores it and again after the join, so 0 must not
// count as a match.
bool PKPackageBC::IsLoadingThread() const {
    const uint32_t id = uiLoadingThreadId.load(std::memory_order_acquire);
    return id != 0 && id == platform::CurrentThreadId();
}

// The switch is shared by all packages; it controls the 1 ms sleep before each non-empty chunk in
// LoadChunks.
void PKPackageBC::SetChunkPauseForTest(bool on) { sbChunkPause.store(on, std::memory_order_relaxed); }

void PKPackageBC::MarkCorrupt(uint32_t chunkType, uint64_t offset, const char* what) {
    // The exchange lets the first report through and drops later ones, so szLoadError keeps the
    // place where damage was first found.
    if (bCorrupt.exchange(true, std::memory_order_acq_rel)) return;
    FailLoad("is corrupt at offset 0x%llx, in chunk %u: %s", static_cast<unsigned long long>(offset), chunkType, what);
}

// Writes and logs the text but sets no state: the caller has to set bCorrupt or the Failed flag
// itself. Overlong text is cut to fit.
void PKPackageBC::FailLoad(const char* fmt, ...) {
    char what[128];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(what, sizeof(what), fmt, args);
    va_end(args);
    std::snprintf(szLoadError, sizeof(szLoadError), "package %u: \"%s\" %s; load failed (flag 0x100)", uiIndex,
                  szFileName, what);
    VK_LOG("package", "%s", szLoadError);
}

// Runs on the loading thread. When the file cannot be opened or read it returns early with the
// Failed flag set, and the objects are not initialised.
void PKPackageBC::Load() {
    const int64_t start = platform::GetTicks();
    // The name is copied: the information record is not looked at again while loading.
    if (const PKPackageInfo* info = gpPackageMgrPtr->GetPackageInfo(uiIndex)) {
        std::snprintf(szFileName, sizeof(szFileName), "%s", info->szFileName);
    }
    const char* name = szFileName;
    // Loading priorities 0 to 3 read at stream priorities 40, 30, 20 and 10.
    static const STIOStream::Priorities_e kStreamPriority[4] = {
        STIOStream::kPriority_Highest, STIOStream::kPriority_High, STIOStream::kPriority_Normal,
        STIOStream::kPriority_Low};
    const uint32_t prio = GetLoadingPriority();
    // A priority of 4 or more has no entry in the table and leaves the stream at the priority it
    // had.
    if (pStream && prio < 4) pStream->SetPriority(kStreamPriority[prio]);
    // Together with the 0x40 added below, the open mode is 0x51, or 0x59 for a cacheable file on
    // "L:".
    uint32_t mode = 0x11;
    if (std::strncmp(name, "L:", 2) == 0 && (uiLoadFlags & kLoad_Cacheable)) mode = 0x19;
    // A missing package file is reported through the package's failed state, not as a fatal
    // platform error: the open always allows the file to be missing.
    mode |= 0x40;
    if (uiLoadFlags & kLoad_NoFile) {
        // A package without a file: nothing is opened or read; it still prepares its (empty)
        // streamed data, waits for its dependencies' data and initialises its objects.
        VK_LOG("package", "package %u: load flag 0x80: no file read", uiIndex);
        gpResourceMgrPtr->ForcePrepareDiscardableLoad(uiIndex);
        AddStateFlags(kPackageState_ChunksRead);
        SetLoadElapsedTime(0.0f);
    } else if (!OpenAndReadFile(name, mode)) {
        return;
    }
    // The wait stands before the Init pass so that objects start with their dependencies' streamed
    // data present. An unload request makes the check answer true, which ends the wait.
    AddStateFlags(kPackageState_WaitingStreamedData);
    while (!IsAllDiscardableDataLoaded(nullptr)) platform::SleepMilliseconds(10);
    ClearStateFlags(kPackageState_WaitingStreamedData);
    AddStateFlags(kPackageState_InitObjects);
    // This pass runs on the loading thread; the matching PostInit pass waits for UpdateBC.
    for (GOGameObj* obj = pFirstGameObj; obj; obj = obj->mpNext) obj->Init();
    ClearStateFlags(kPackageState_InitObjects);
    // Includes the wait for the dependencies, not just the reading.
    fLoadTime = float(platform::TicksToSeconds(platform::GetTicks() - start));
    VK_LOG("package", "package %u: \"%s\" read in %.3f s", uiIndex, name, double(fLoadTime));
}

bool PKPackageBC::OpenAndReadFile(const char* name, uint32_t mode) {
    VK_LOG("package", "package %u: loading \"%s\"", uiIndex, name);
    // The test switch is looked at first, so a simulated failure does not open the stream.
    if (PKPackageMgrBC::IsLoadFailingForTest() || !pStream->OpenStream(name, mode, true, 0xFFFFFFFFu) ||
        pStream->Fail()) {
        std::snprintf(szLoadError, sizeof(szLoadError), "package %u: cannot open \"%s\": failed (flag 0x100)",
                      uiIndex, name);
        VK_LOG("package", "%s", szLoadError);
        AddStateFlags(kPackageState_Failed);
        return false;
    }
    // Held for the whole walk. PKPackage::Update takes the same lock before it asks the stream for
    // its state, because other loaders use the stream too.
    LockStream();
    LoadChunks(*pStream, false);
    UnlockStream();
    SetLoadElapsedTime(0.0f);
    if (pStream->Fail() || IsCorrupt()) {
        // MarkCorrupt has already written a message naming the place; the general text is for
        // plain read errors.
        if (!IsCorrupt()) FailLoad("cannot be read");
        AddStateFlags(kPackageState_Failed);
        return false;
    }
    // Reached on success only. After a failure the stream is left as it is, and
    // PKPackage::ReportFileError asks it for its last error.
    pStream->Close();
    return true;
}

// Returns nothing: the caller learns the outcome from the stream's Fail and from IsCorrupt.
void PKPackageBC::LoadChunks(BUStream& stream, bool inMemory) {
    (void)inMemory;  // payloads are always read from the package stream itself
    // Fills in the name when Load has not done so, because the error messages quote it.
    if (!szFileName[0]) {
        if (const PKPackageInfo* info = gpPackageMgrPtr->GetPackageInfo(uiIndex)) {
            std::snprintf(szFileName, sizeof(szFileName), "%s", info->szFileName);
        }
    }
    // Damage found at any depth by any reader of this walk is recorded here and fails the load.
    LDCorruptionWatch damage;
    LDChunk fileHeader;
    const bool headerRead = fileHeader.Read(stream);
    const uint64_t size = stream.GetSize();
    const bool sizeKnown = size != ~uint64_t(0);
    bool sawStreamed = false;
    bool sawPackageList = false;
    // Runs before headerRead is looked at, so an empty file gets its own message instead of the
    // one for a short header.
    bool stop = !CheckFileHeader(fileHeader, stream);
    if (!stop && (!headerRead || stream.Fail())) {
        if (!headerRead) MarkCorrupt(0, 0, "the file is shorter than its 12-byte header");
        stop = true;
    }
    // The whole tree is checked before the first chunk is handled, so damage deep in the file is
    // found before a loader has built anything from it.
    if (!stop && sizeKnown && !CheckStructure(stream, size)) stop = true;
    while (!stop) {
        LDChunk chunk;
        const uint64_t at = stream.GetPos();
        if (!chunk.Read(stream) || stream.Fail()) {
            // In a file of 1000 bytes a failed read at 1000 is the normal end; at 995 the 5 bytes
            // left cannot hold a header, which is damage.
            if (sizeKnown && at < size) MarkCorrupt(0, at, "chunk header cut short by the end of the file");
            break;
        }
        if (chunk.GetType() == kChunk_PackageList) sawPackageList = true;  // an empty list is a list
        if (chunk.GetSize() == 0) continue;
        // Summed in 64 bits so that a huge size field cannot wrap. A chunk at 100 with 200 bytes
        // ends at 312, which is past the end of a 300-byte file.
        if (sizeKnown && at + 12 + uint64_t(chunk.GetSize()) > size) {
            MarkCorrupt(chunk.GetType(), at, "chunk runs past the end of the file");
            break;
        }
        if (sbChunkPause.load(std::memory_order_relaxed)) platform::SleepMilliseconds(1);
        if (chunk.GetType() == kChunk_DiscardableData) sawStreamed = true;
        const bool handled = HandleChunk(chunk, stream, &stop);
        // Tested before the handler's answer, because the watch knows the exact nested place, and
        // a handler may return true although damage was seen below it.
        if (damage.Found()) {
            MarkCorrupt(damage.GetChunkType(), damage.GetOffset(), damage.GetWhat());
        } else if (!handled) {
            MarkCorrupt(chunk.GetType(), at, stream.Fail() ? "read failed" : "chunk contents unreadable");
        }
        // A container stays open so that its children are read as the next chunks of this loop.
        // After a stop the position is left in the streamed data chunk for
        // LoadDiscardableDataChunk below.
        if (chunk.GetType() != kChunk_Container && !stop) chunk.Close(stream);
        if (stream.Fail() || IsCorrupt()) break;
    }
    // The main package carries the package list: without it no other package can be found.
    if (!IsCorrupt() && !stream.Fail() && uiIndex == PKPackageMgrBC::kMainPackage && !sawPackageList) {
        // Set directly because there is no offset to report, and FailLoad alone would not make the
        // load fail.
        bCorrupt.store(true, std::memory_order_release);
        FailLoad("has no package list (chunk %u): the game cannot start", unsigned(kChunk_PackageList));
    }
    // HandleChunk does this when it meets the streamed data chunk; here it covers files without
    // one and walks that ended early, so the preparation is done on every path.
    if (!sawStreamed) gpResourceMgrPtr->ForcePrepareDiscardableLoad(uiIndex);
    AddStateFlags(kPackageState_ChunksRead);
    if (!IsCorrupt() && !stream.Fail()) {
        gpResourceMgrPtr->LoadDiscardableDataChunk(stream, uiIndex);
        // Streamed data read with the package is part of the file: damage there fails it too.
        if (damage.Found()) MarkCorrupt(damage.GetChunkType(), damage.GetOffset(), damage.GetWhat());
    }
}

// Walks the chunk tree from offset 0 and then puts the stream back where it was, since LoadChunks
// goes on reading from there.
bool PKPackageBC::CheckStructure(BUStream& stream, uint64_t size) {
    const uint64_t resume = stream.GetPos();
    LDCorruptionWatch damage;
    LDPakTreeError error;
    // Starts as a failure so that an unsuccessful seek to the start cannot pass for a good tree.
    LDPakTreeResults_e result = kPakTree_ReadFailed;
    if (stream.SetPos(0, BUStream::kOri_Begin) == 0) result = LDWalkPakTree(stream, size, nullptr, nullptr, &error);
    if (result == kPakTree_Ok && !stream.Fail() && stream.SetPos(resume, BUStream::kOri_Begin) == resume) return true;
    if (damage.Found()) {
        MarkCorrupt(damage.GetChunkType(), damage.GetOffset(), damage.GetWhat());
    } else if (result != kPakTree_Ok) {
        MarkCorrupt(error.type, error.offset, error.what);
    } else {
        // The tree itself was fine, but the stream failed or could not go back. With no place to
        // name, the text and the flag are set separately.
        FailLoad("cannot be read");
        bCorrupt.store(true, std::memory_order_release);
    }
    return false;
}

// A size field of 0 is accepted as not given. Otherwise it must match the file: 1000 bytes need
// 988 in the header.
bool PKPackageBC::CheckFileHeader(const LDChunk& header, BUStream& stream) {
    const uint64_t size = stream.GetSize();
    const bool sizeKnown = size != ~uint64_t(0);
    if (sizeKnown && size < LDChunk::kHeaderSize) {
        MarkCorrupt(0, 0,
                    size == 0 ? "the file is empty (0 bytes)" : "the file is shorter than its 12-byte header");
        return false;
    }
    // No damage is marked for a read error; OpenAndReadFile reports it as a file that cannot be
    // read.
    if (stream.Fail()) return false;
    if (sizeKnown && header.GetSize() != 0 && uint64_t(header.GetSize()) != size - LDChunk::kHeaderSize) {
        char what[96];
        std::snprintf(what, sizeof(what), "the file header gives %u bytes after it, the file has %llu",
                      header.GetSize(), static_cast<unsigned long long>(size - LDChunk::kHeaderSize));
        MarkCorrupt(header.GetType(), 0, what);
        return false;
    }
    return true;
}

// True means the chunk was read, skipped or left for the walk to continue in; false makes
// LoadChunks mark the package corrupt. Types without a case of their own go to the registered
// loaders.
bool PKPackageBC::HandleChunk(LDChunk& chunk, BUStream& stream, bool* stop) {
    const uint32_t type = chunk.GetType();
    switch (type) {
        case kChunk_PackageHeader: return ReadHeaderChunk(chunk, stream);
        case kChunk_EngineTexts: return ReadTextsChunk(chunk, stream);
        case kChunk_Record37:
            // A longer chunk is accepted: the first bytes are kept and Close passes over the rest.
            if (chunk.GetSize() < sizeof(mChunk37) || stream.Read(mChunk37, sizeof(mChunk37)) != sizeof(mChunk37)) {
                return false;
            }
            chunk.Close(stream);
            return true;
        case kChunk_DiscardableData:
            gpResourceMgrPtr->ForcePrepareDiscardableLoad(uiIndex);
            *stop = true;
            return true;
        case kChunk_Container:
            return true;
        case kChunk_StringTableLib:
            // The stream is just past the 12-byte header, so this is the offset of the header
            // itself: a payload at 112 gives 100.
            uiStringTablePos = stream.GetPos() - 12;
            return LoadStringTableLibrary(chunk, stream);
        case kChunk_LanguageMap:
            return LoadLanguageMap(chunk, stream);
        case kChunk_ParamBlockNames:
            if (gpParamBlockMgrPtr) {
                gpParamBlockMgrPtr->LoadNameTable(chunk, stream);
                return true;
            }
            chunk.Skip(stream);
            return true;
        case kChunk_Environments:
            return LoadEnvironments(chunk, stream);
        case kChunk_LightGrids:
            return LoadEnvironmentLightGrids(chunk, stream);
        case kChunk_HUDWindowLib:
            return LoadHUDWindowsLib(chunk, stream);
        case kChunk_Foliage:
            if (gpFoliageMgrPtr) return gpFoliageMgrPtr->Load(chunk, stream, uiIndex);
            chunk.Skip(stream);
            return true;
        case kChunk_Skipped35:
        case kChunk_Skipped60:
            chunk.Skip(stream);
            return true;
        case kChunk_OfflineCacheData:
            return ReadOfflineCacheChunk(chunk, stream);
        default:
            break;
    }
    // The range is tested before the cast, so a type number beyond the table is treated as one
    // without a loader, and the chunk is skipped without failing the package.
    LDLoader* loader = type < kChunk_TypeCount ? LDLoader::GetLoader(CMChunkTypes_e(type)) : nullptr;
    if (!loader) {
        VK_LOG("package", "package %u: chunk %u has no loader: skipped", uiIndex, type);
        chunk.Skip(stream);
        return true;
    }
    return loader->LoadChunk(chunk, stream, static_cast<PKPackage*>(this));
}

bool PKPackageBC::ReadOfflineCacheChunk(LDChunk& chunk, BUStream& stream) {
    if (!gpStreamMgrPtr || !gpStreamMgrPtr->IsOfflineCacheEnabled()) {
        chunk.Skip(stream);
        return true;
    }
    // Only a thread with its own record has a work buffer; a foreign thread must not take one
    // of the few static records for this.
    return ReadThroughChunk(chunk, stream, MTThreadMgr::GetOwnThreadData() ? MMMemoryMgr::GetWorkBuffer() : nullptr);
}

// Reads the rest of the chunk piece by piece into scratch memory and discards it. A missing or
// full buffer is not an error: the remainder is skipped and the answer is still true.
bool PKPackageBC::ReadThroughChunk(LDChunk& chunk, BUStream& stream, MMWorkBuffer* buffer) {
    const uint64_t at = stream.GetPos();
    // Both positions are unsigned, so a stream already past the end must give 0 and not a wrapped
    // difference.
    uint64_t left = at < chunk.GetEndPos() ? chunk.GetEndPos() - at : 0;
    while (left > 0) {
        uint32_t piece = left < kReadThroughPiece ? uint32_t(left) : kReadThroughPiece;
        // A smaller buffer (the loading thread has 0x18000 bytes) takes smaller pieces.
        const uint32_t room = buffer ? (buffer->GetSize() - buffer->GetTop()) & ~15u : 0;
        if (room != 0 && room < piece) piece = room;
        void* block = buffer ? buffer->Get(piece) : nullptr;
        if (!block) {
            VK_LOG("package", "chunk %u: no work buffer room for %u bytes: the rest is skipped", chunk.GetType(),
                   piece);
            chunk.Skip(stream);
            return true;
        }
        const uint32_t got = stream.Read(block, piece);
        // Given back before the result is checked, so a failed read does not leave the block
        // taken.
        buffer->Free(piece, block);
        if (got != piece || stream.Fail()) return false;
        left -= piece;
    }
    return true;
}

bool PKPackageBC::ReadHeaderChunk(LDChunk& chunk, BUStream& stream) {
    uint8_t b[kHeaderChunkSize];
    if (chunk.GetSize() < kHeaderChunkSize || stream.Read(b, kHeaderChunkSize) != kHeaderChunkSize ||
        stream.Fail()) {
        return false;
    }
    const uint32_t index = RZReadLE32(b);
    // The index given to Preload wins; the one in the file counts only for a package that has none
    // yet. An index beyond the slot table is kept but gets no slot.
    if (uiIndex == kNoIndex) {
        uiIndex = index;
        if (index < PKPackageMgrBC::kMaxPackages) gpPackageMgrPtr->SetPackageSlot(index, static_cast<PKPackage*>(this));
    }
    CopyText(szUserTime, kTextSize, b + 8, kTextSize);
    CopyText(szInfo, kTextSize, b + 8 + kTextSize, kTextSize);
    VK_LOG("package", "package %u: header \"%s\" \"%s\"", uiIndex, szUserTime, szInfo);
    return true;
}

bool PKPackageBC::ReadTextsChunk(LDChunk& chunk, BUStream& stream) {
    uint8_t b[kTextsChunkMax];
    const uint32_t n = chunk.GetSize() < kTextsChunkMax ? chunk.GetSize() : kTextsChunkMax;
    if (stream.Read(b, n) != n || stream.Fail()) return false;
    // The payload "A", 0, "BC", 0 gives "A", "BC" and an empty third text. A text of over 31
    // characters is cut in the copy, but pos still moves past all of it, so the next one starts in
    // the right place.
    uint32_t pos = 0;
    for (uint32_t i = 0; i < 3; ++i) {
        char text[32];
        CopyText(text, sizeof(text), b + pos, n - pos);
        while (pos < n && b[pos]) ++pos;
        if (pos < n) ++pos;
        if (gpEngineMgrPtr) gpEngineMgrPtr->SetText(i, text);
    }
    return true;
}

// Looks through the dependencies, and theirs in turn, for streamed resources still pending. The
// outermost call passes null and lends its own visited bits to the nested calls.
bool PKPackageBC::IsAllDiscardableDataLoaded(std::atomic<uint8_t>* visited) const {
    const PKPackageInfo* info = gpPackageMgrPtr->GetPackageInfo(uiIndex);
    if (!info || info->uiDependencyCount == 0 || (GetStateFlags() & kPackageState_UnloadRequested)) return true;
    static constexpr uint32_t kBytes = PKPackageMgrBC::kMaxPackages / 8;
    std::atomic<uint8_t> local[kBytes];
    if (!visited) {
        for (auto& v : local) v.store(0, std::memory_order_relaxed);
        visited = local;
    }
    for (uint32_t d = 0; d < info->uiDependencyCount; ++d) {
        const uint32_t dep = info->uiDependencies[d];
        if (dep >= PKPackageMgrBC::kMaxPackages) continue;
        // One bit per package: dependency 13 is bit 5 (0x20) of byte 1.
        const uint8_t bit = uint8_t(1u << (dep & 7));
        // fetch_or returns the old bits. Marking before the descent ends circular dependencies and
        // keeps a shared one from being examined twice.
        if (visited[dep >> 3].fetch_or(bit) & bit) continue;
        PKPackage* p = gpPackageMgrPtr->GetPackage(dep);
        // A dependency that is not loaded holds nothing up.
        if (!p) continue;
        if (!p->IsAllDiscardableDataLoaded(visited)) return false;
        RZPackageRez* rec = gpResourceMgrPtr->GetPackageRez(dep);
        if (!rec) continue;
        // Every resource that must load is looked at: one still pending keeps the answer false.
        bool pending = false;
        for (uint32_t type = 0; type < kRes_Count && !pending; ++type) {
            if (!RZIsStreamedType(type)) continue;
            rec->mTypes[type].ForEachRef([&](RZRef& ref) {
                RZResource* r = ref.pResource;
                if (!pending && r && r->MustLoad() && (r->GetFlags() & RZResource::kFlag_LoaderMask)) pending = true;
            });
        }
        if (pending) return false;
    }
    return true;
}

// Called by PKPackage::Update once the thread has ended without failure. It does not itself set
// the Loaded flag that UpdateBC waits for before the post-initialisation.
void PKPackageBC::PostLoad() {
    AddStateFlags(kPackageState_PostLoadRequested);
    gpResourceMgrPtr->PostLoadPackage(uiIndex);
    gpGraphicsMgrPtr->PostLoadPackage(uiIndex);
}

// Only notes the wish; UpdateBC acts on it, so switching on and off again between two updates
// changes nothing.
void PKPackageBC::Activate(bool on) {
    if (on) AddStateFlags(kPackageState_ActivationWanted);
    else ClearStateFlags(kPackageState_ActivationWanted);
}

void PKPackageBC::CleanUp() {
    // Makes a second call harmless.
    if (!(GetStateFlags() & kPackageState_Active)) return;
    ClearStateFlags(kPackageState_Active);
    ApplyEnvironments(false);
    if (gpFoliageMgrPtr) gpFoliageMgrPtr->UnregisterFoliage(uiIndex);
    ActivateHUDWindows(false);
    // The objects leave before the resources are switched off, the reverse of the order in
    // UpdateBC.
    if (gpGameObjMgrPtr) gpGameObjMgrPtr->UnregisterAllPackageObjs(static_cast<PKPackage*>(this));
    gpResourceMgrPtr->UpdatePackageActivation(uiIndex, false);
    VK_LOG("package", "package %u deactivated", uiIndex);
}

// One update either switches an active package off or moves an inactive one forward, so switching
// off and on again takes two. Pending string tables are swapped in every update, whatever the
// state.
void PKPackageBC::UpdateBC() {
    SwapPendingStringTables();
    const uint32_t f = GetStateFlags();
    if (f & kPackageState_Active) {
        if (!(f & kPackageState_ActivationWanted)) CleanUp();
        return;
    }
    // PostInitDone makes this block run once in the package's life, however often it is activated
    // later.
    if ((f & kPackageState_Loaded) && !(f & kPackageState_PostInitDone)) {
        for (GOGameObj* obj = pFirstGameObj; obj; obj = obj->mpNext) obj->PostInit();
        // Messages posted during loading were held in this list; they are handed over after the
        // PostInit pass, with the logic manager's present frame count.
        if (gpLogicMgrPtr) gpLogicMgrPtr->HandOverDelayedMessages(mPendingDelayed, gpLogicMgrPtr->GetFrameCounter());
        // The table was emptied after the object chunk was loaded; this call handles links added
        // since then.
        ProcessParentInfoForGO();
        AddStateFlags(kPackageState_PostInitDone);
        VK_LOG("package", "package %u post-initialised", uiIndex);
    }
    // The flags are read again because the calls above may have changed them. Loaded is not tested
    // here, so activation should be asked for only once the package can take it.
    if (GetStateFlags() & kPackageState_ActivationWanted) {
        AddStateFlags(kPackageState_Active);
        ApplyEnvironments(true);
        if (gpFoliageMgrPtr) gpFoliageMgrPtr->RegisterFoliage(uiIndex);
        // Comes before RegisterGameObjs so that the package's resources are active when its
        // objects enter the object manager.
        gpResourceMgrPtr->UpdatePackageActivation(uiIndex, true);
        RegisterGameObjs();
        ActivateHUDWindows(true);
        ClearStateFlags(kPackageState_CamMaskChanged);
        VK_LOG("package", "package %u activated", uiIndex);
    }
}

// The mask is kept even when the package is inactive; RegisterGameObjs applies it on activation.
void PKPackageBC::Pause(uint32_t mask) {
    if (mask == uiPausedMask) return;
    uiPausedMask = mask;
    if ((GetStateFlags() & kPackageState_Active) && gpGameObjMgrPtr) gpGameObjMgrPtr->PauseAllPackageObjs(uiIndex, mask);
}

// Looks at direct dependencies of loaded packages only. If C needs B and B needs A, it is B that
// makes the answer true for A, not C.
bool PKPackageBC::HasDependentPackage() const {
    for (PKPackageBC* p = gpPackageMgrPtr->GetFirstLoaded(); p; p = p->pNextLoaded) {
        if (p == this) continue;
        const PKPackageInfo* info = gpPackageMgrPtr->GetPackageInfo(p->uiIndex);
        if (!info) continue;
        for (uint32_t d = 0; d < info->uiDependencyCount; ++d) {
            if (info->uiDependencies[d] == uiIndex) return true;
        }
    }
    return false;
}

// A parent CRC of 0 or 0xFFFFFFFF means no parent. The table is allocated in full at the first
// link and freed by ProcessParentInfoForGO; false means that no link was recorded.
bool PKPackageBC::AddParentInfoForGO(uint32_t child, uint32_t parentCrc, uint32_t boneCrc) {
    if (parentCrc == 0 || parentCrc == 0xFFFFFFFFu) return false;
    if (uiParentCount >= kMaxParentRecords) {
        VK_LOG("package", "package %u: more than %u parent links: child %08X left unparented", uiIndex,
               kMaxParentRecords, child);
        return false;
    }
    if (!pParents) {
        pParents = new (std::nothrow) ParentRecord[kMaxParentRecords];
        if (!pParents) return false;
    }
    pParents[uiParentCount++] = {child, parentCrc, boneCrc};
    return true;
}

void PKPackageBC::ProcessParentInfoForGO() {
    // Each child hangs below the object named by its parent CRC (any type), on a bone when the
    // parent is a 3D object whose hierarchy has the named bone.
    for (uint32_t i = 0; i < uiParentCount && gpGameObjMgrPtr; ++i) {
        const ParentRecord& r = pParents[i];
        const GameObjHandle hParent = gpGameObjMgrPtr->FindGameObjFromCRC(kGOType_Any, r.uiParentCRC, true);
        GOGameObj* parent = GOGameObjMgrBC::GetObj(hParent, nullptr, nullptr, kGOType_Any);
        GOGameObj* child = GOGameObjMgrBC::GetObj(r.hChild, nullptr, nullptr, kGOType_Any);
        // An object naming itself is refused too, as it would become its own child.
        if (!parent || !child || parent == child) {
            VK_LOG("package", "package %u: parent %08X of object %08X not found: left unparented", uiIndex,
                   r.uiParentCRC, r.hChild);
            continue;
        }
        // A bone name CRC hangs the child on that bone of a 3D parent's hierarchy.
        const uint32_t bone = r.uiBoneCRC != 0xFFFFFFFFu && parent->GetType() == kGOType_3dObj &&
                                      static_cast<GO3dObj*>(parent)->GetHierarchy()
                                  ? static_cast<GO3dObj*>(parent)->GetHierarchy()->FindBoneIndexFromCRC(r.uiBoneCRC)
                                  : RZHierarchy::kNoBone;
        // A missing hierarchy or an unknown bone name still links the child, to the parent as a
        // whole.
        if (bone != RZHierarchy::kNoBone) static_cast<GO3dObj*>(parent)->AddChild(child, bone);
        else parent->AddChild(child);
    }
    // All records are dropped, including those whose parent was not found; they are not tried
    // again.
    delete[] pParents;
    pParents = nullptr;
    uiParentCount = 0;
}

int PKPackageLoadingThread::MainThreadEntryFn() {
    PKPackageBC* pkg = pPackage;
    // Stored first, so that IsLoadingThread answers true for everything called from Load.
    pkg->uiLoadingThreadId.store(platform::CurrentThreadId(), std::memory_order_release);
    for (;;) {
        PKPackage* current = gpPackageMgrPtr->GetLoadingPackage();
        // Waits while another package is still loading. The turn comes when no package is current,
        // when this one is, or when the current one has dropped its Loading flag.
        if (!current || current == pPackage || !(current->GetStateFlags() & kPackageState_Loading)) break;
        platform::SleepMilliseconds(10);
    }
    // The loader's scratch (chunk 61 is read through it); without it such chunks are skipped.
    // Engine threads have their own record once the memory manager is up.
    if (MTThreadMgr::GetOwnThreadData()) {
        MMWorkBuffer* buffer = MMMemoryMgr::GetWorkBuffer();
        if (!buffer || !buffer->Init(kLoadingWorkBufferSize)) {
            VK_LOG("package", "package %u: no work buffer", pkg->GetIndex());
        }
    }
    // Delayed messages posted while the package loads wait in its pending list.
    GLLogicMgrBC::SetThreadDelayedList(&pkg->mPendingDelayed);
    pkg->Load();
    // Detached before the flags are cleared, because UpdateBC may then hand the list over on the
    // main thread.
    GLLogicMgrBC::SetThreadDelayedList(nullptr);
    // The last step, also after a failed load: once ThreadStarted is gone, PKPackage::Update goes
    // on with the package and joins this thread.
    pkg->ClearStateFlags(kPackageState_Loading | kPackageState_ThreadStarted);
    return 0;
}
