// Resource manager: library reading, the (CRC, type) name hash, handles, package records,
// streamed-data requests and the delayed delete list.
#include "Engine/Resources/RZResourceMgrBC.h"

#include <algorithm>
#include <new>

#include "BaseUtils/Containers/BUHandle.h"
#include "BaseUtils/Stream/BUStream.h"
#include "Engine/Loading/CMChunkTypes.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/GameLogic/GLLogicMgr.h"
#include "Engine/Graphics/GRGraphicsMgr.h"
#include "Engine/KNEngineMgr.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Engine/Resources/RZLE.h"
#include "Engine/Resources/RZBackgroundGate.h"
#include "Engine/Resources/RZDiscardableDataLoadingThread.h"
#include "Engine/Resources/RZGeometry.h"
#include "Engine/Resources/RZAnimGraph.h"
#include "Engine/Resources/RZAnimTree.h"
#include "Engine/Resources/RZAnimationCue.h"
#include "Engine/Audio/RZAudioCategory.h"
#include "Engine/Audio/RZAudioCue.h"
#include "Engine/Audio/RZAudioRPC.h"
#include "Engine/Audio/RZAudioSample.h"
#include "Engine/Audio/RZAudioSound.h"
#include "Engine/Resources/RZHAnim.h"
#include "Engine/Resources/RZHierarchy.h"
#include "Engine/Resources/RZLogicCode.h"
#include "Engine/Resources/RZParamBlock.h"
#include "Engine/Resources/RZParticleType.h"
#include "Engine/Resources/RZResChunkHeader.h"
#include "Engine/Resources/RZResourceDiscardable.h"
#include "Engine/Resources/RZCutScene.h"
#include "Engine/Resources/RZResourcesList.h"
#include "Engine/Resources/RZTexture.h"
#include "Engine/Resources/RZTextureFamily.h"
#include "Platform/Applet/Applet.h"
#include "Platform/Os/Clock.h"
#include "Platform/Os/Log.h"
#include "Platform/Os/ThreadId.h"

namespace {
// Turns library chunks into shared, reference-counted resources and carries them through to
// deletion. LoadChunkFor leads to LoadRezLibrary, which finds or creates each resource and links
// it to the package's record. Load and unload requests for streamed data then go to the loader
// thread, while resources waiting for deletion sit in a list that UpdateResToDelete empties after
// a delay. Name chains are guarded by mHashCS, handles by mHandleCS and the delete list by
// mDeleteCS. At destruction the threads stop first, then UnloadAllRes runs, then the package
// records go.
constexpr uint32_t kChunk_LibraryList = 10;

// True when an entry holds more after the part just read: another sub-chunk, or bytes too few
// for one (then the entry is marked corrupt).
bool HasMoreParts(LDChunk& entry, BUStream& stream) {
    // ReadSub moves the stream, so this test belongs after the last part the caller wants to read;
    // the sub-chunk it finds is thrown away.
    LDChunk extra;
    return entry.ReadSub(extra, stream) || entry.IsCorrupt();
}

// An entry is at least its own header and its resource header's.
constexpr uint32_t kMinEntryBytes = 24;

// One table serves the whole process. AddHandle, RemoveHandle and GetResourceByHandle take
// mHandleCS around each access to it.
BUHandle<RZResource, RZResourceMgrBC::kHandleSlots> sHandles;

// The first prime at or above n (n small enough that trial division is quick).
uint32_t PrimeAtLeast(uint32_t n) {
    // Tries divisors up to the square root of each candidate. From 15 it rejects 15 (divisible by
    // 3) and 16 (divisible by 2) and returns 17. Values below 2 are not taken as prime, so 0 and 1
    // lead to 2.
    for (;; ++n) {
        bool prime = n >= 2;
        for (uint32_t d = 2; prime && d * d <= n; ++d) prime = n % d != 0;
        if (prime) return n;
    }
}

// Decides which top-level chunks LoadChunkFor reads as a library of their own. Libraries inside a
// list chunk do not pass through this test; LoadRezLibrary looks up their type directly.
bool IsLibraryChunk(uint32_t t) {
    switch (t) {
        case 5: case 6: case 7: case 8: case 9: case 12: case 13: case 22: case 27: case 28: case 29:
        case 30: case 31: case 32: case 34: case 36: case 39: case 50: case 51: case 52: case 53:
        case 54: case 55: case 57: case 58: case 62:
            return true;
        default:
            return false;
    }
}

// Turns a package's loading priority round: 0 gives 3, 1 gives 2, 2 gives 1 and 3 gives 0.
// Anything from 4 up gives 1, which also keeps the subtraction from wrapping.
uint32_t DiscardablePriorityOf(uint32_t loading) { return loading < 4 ? 3 - loading : 1; }
}  // namespace

// The row number is the resource type and the first column is the chunk type of its library, so
// the order of rows matters: chunk 5 stands in row 2 and loads as type 2. Inserting a row in the
// middle would shift the type of those after it.
const RZResourceMgrBC::LibRow RZResourceMgrBC::siRezLibChunkSetup[kRes_Count] = {
    {kNoChunk, 0}, {8, -1},  {5, -1},  {7, -1},  {9, -1},  {6, -1},  {22, -1}, {12, -1},
    {13, -1},      {32, -1}, {kNoChunk, -1}, {27, -1}, {29, -1}, {28, -1}, {30, -1}, {31, -1},
    {kNoChunk, -1}, {36, -1}, {kNoChunk, -1}, {45, -1}, {kNoChunk, -1}, {50, -1}, {51, -1}, {52, -1},
    {53, -1},      {54, -1}, {55, -1}, {57, -1}, {58, -1}, {62, -1}};

RZResourceMgrBC::RZResourceMgrBC()
    : pPackages{}, bDeletionsPending(false), bRemovalInProgress(false), hNotification(0xFFFFFFFFu),
      pInitialBuckets{}, pBuckets(pInitialBuckets), uiBucketCount(kHashBuckets), uiHashCount(0),
      bThreadsRunning(false), uiLastLeft(0), uiLastCheckFrame(0) {
    mDeleteList.reserve(2048);
    RZHierarchy::StaticInit();
    RZGeometry::StaticInit();
    static const uint32_t kTypes[] = {5,  6,  7,  8,  9,  10, 12, 13, 15, 18, 20, 22, 27, 28, 29,
                                      30, 31, 32, 34, 36, 39, 50, 51, 52, 53, 54, 55, 57, 58, 62};
    // LoadChunkFor reads just the library types and the library list among these; the others, such
    // as 15, 18 and 20, are skipped there.
    for (uint32_t t : kTypes) Register(CMChunkTypes_e(t));
    mLoader.SetOwner(this);
}

RZResourceMgrBC::~RZResourceMgrBC() {
    // Requests pushed after the threads stopped (by Terminate) run now, and the loader's queue
    // gives its counts back, before the resources go.
    StopThreads();
    mRequests.Stop();
    mLoader.ClearQueues();
    // Has to come before the records are deleted, because it reaches the resources through the
    // package records as well as through the delete list.
    UnloadAllRes();
    for (RZPackageRez*& rec : pPackages) {
        delete rec;
        rec = nullptr;
    }
    // The first bucket table is a member array; a table made by HashGrow is on the heap and has to
    // be freed.
    if (pBuckets != pInitialBuckets) delete[] pBuckets;
}

bool RZResourceMgrBC::StartThreads() {
    // A repeated call while both threads run returns true and creates nothing.
    if (bThreadsRunning) return true;
    const uint32_t extra = BUThreadBC::GetExtraStackSize();
    const bool a = mLoader.Create(18, 0x18000 + extra, "Discardable Data Loader");
    const bool b = mRequests.Create(17, 0x18000 + extra, "RefRes Request Async Processing");
    // Both Create calls are made whatever the first one answers, and the flag goes up only when
    // both succeed.
    bThreadsRunning = a && b;
    VK_LOG("resource", "threads started: \"Discardable Data Loader\" (18), \"RefRes Request Async Processing\" (17)");
    return bThreadsRunning;
}

void RZResourceMgrBC::StopThreads() {
    if (!bThreadsRunning) return;
    RZBackgroundGate::Open();
    // The request thread stops before the loader because it hands loads on to it; in the other
    // order a late request could reach a loader that has already stopped.
    mRequests.Stop();
    mLoader.Stop();
    bThreadsRunning = false;
    VK_LOG("resource", "threads stopped");
}

// Creates the record on first use. Null means an index at or above kMaxPackages or no memory, so
// callers have to test the result.
RZPackageRez* RZResourceMgrBC::MakePackageRez(uint32_t package) {
    if (package >= kMaxPackages) return nullptr;
    if (!pPackages[package]) pPackages[package] = new (std::nothrow) RZPackageRez();
    return pPackages[package];
}

bool RZResourceMgrBC::LoadChunk(LDChunk& chunk, BUStream& stream, PKPackage* package) {
    // A load without a package is booked under package 0.
    return LoadChunkFor(chunk, stream, package ? package->GetIndex() : 0);
}

// Returns false only for damage or failure in a library or library list. Other chunks, and chunks
// for which no package record can be made, are skipped and count as success, so they do not stop
// the package load.
bool RZResourceMgrBC::LoadChunkFor(LDChunk& chunk, BUStream& stream, uint32_t index) {
    if (!MakePackageRez(index)) {
        chunk.Skip(stream);
        return true;
    }
    const uint32_t type = chunk.GetType();
    bool ok = true;
    if (IsLibraryChunk(type)) {
        ok = LoadRezLibrary(chunk, stream, index);
    } else if (type == kChunk_LibraryList) {
        LDChunk lib;
        while (ok && chunk.ReadSub(lib, stream)) ok = LoadRezLibrary(lib, stream, index);
        // A library running past the list's end fails the list like a damaged library.
        if (chunk.IsCorrupt()) ok = false;
        // The loop leaves the stream inside the list when a library fails, so the rest of the list
        // is passed over before returning.
        chunk.Skip(stream);
    } else {
        chunk.Skip(stream);
    }
    return ok;
}

// Picks the class for a type, running StaticInit first for the classes that need it here. The
// types must stay in step with HasClass: LoadRezLibrary asks that first, and then takes a null
// from here as lack of memory.
RZResource* RZResourceMgrBC::CreateResource(uint32_t type, uint32_t crc) {
    // Textures, binary data, fonts, text styles, curves and motion trails.
    if (RZTextureFamilyHasClass(type)) return RZCreateTextureFamilyResource(type, crc);
    switch (type) {
        case kRes_LogicCode: return new (std::nothrow) RZLogicCode(crc);
        case kRes_ResourcesList: return new (std::nothrow) RZResourcesList(crc);
        case kRes_ParamBlock: return new RZParamBlock(crc);
        case kRes_Hierarchy: return new RZHierarchy(crc);
        case kRes_Geometry: return new RZGeometry(crc);
        case kRes_ParticleType:
            RZParticleType::StaticInit();
            return new RZParticleType(crc);
        case kRes_HAnim:
            RZHAnim::StaticInit();
            return new RZHAnim(crc);
        case kRes_AnimationCue:
            RZAnimationCue::StaticInit();
            return new RZAnimationCue(crc);
        case kRes_AnimTree:
            RZAnimTree::StaticInit();
            return new RZAnimTree(crc);
        case kRes_AnimGraph: return new (std::nothrow) RZAnimGraph(crc);
        case kRes_CutScene:
            RZCutScene::StaticInit();
            return new RZCutScene(crc);
        case kRes_AudioRPC:
            RZAudioRPC::StaticInit();
            return new RZAudioRPC(crc);
        case kRes_AudioReverb:
            RZAudioReverb::StaticInit();
            return new RZAudioReverb(crc);
        case kRes_AudioCategory:
            RZAudioCategory::StaticInit();
            return new RZAudioCategory(crc);
        case kRes_AudioSample:
            RZAudioSample::StaticInit();
            return new RZAudioSample(crc);
        case kRes_AudioSound:
            RZAudioSound::StaticInit();
            return new RZAudioSound(crc);
        case kRes_AudioCue:
            RZAudioCue::StaticInit();
            return new RZAudioCue(crc);
        default: return nullptr;
    }
}

// Lets LoadRezLibrary pass over a whole library of a type without a class before any references
// are allocated. A new case in CreateResource has no effect on libraries until its type is listed
// here as well.
bool RZResourceMgrBC::HasClass(uint32_t type) {
    if (RZTextureFamilyHasClass(type) || type == kRes_ParticleType) return true;
    return type == kRes_LogicCode || type == kRes_ResourcesList || type == kRes_ParamBlock ||
           type == kRes_Hierarchy || type == kRes_Geometry || type == kRes_HAnim || type == kRes_AnimationCue ||
           type == kRes_AnimTree || type == kRes_AnimGraph || type == kRes_AudioRPC || type == kRes_AudioReverb ||
           type == kRes_AudioCategory || type == kRes_AudioSample || type == kRes_AudioSound || type == kRes_AudioCue ||
           type == kRes_CutScene;
}

// Reads the entry count, allocates one reference per entry, then walks the entries. For each it
// shares the resource already known under (CRC, type) or creates and loads a new one, and links it
// to the package through AddRezRef. False means damage or lack of memory; what was read before
// that stays in the package record, to be released by RemovePackageRef.
bool RZResourceMgrBC::LoadRezLibrary(LDChunk& library, BUStream& stream, uint32_t package) {
    const uint32_t chunkType = library.GetType();
    // Stays 0 when no row of the setup table matches the chunk type.
    uint32_t type = 0;
    for (uint32_t row = 0; row < kRes_Count; ++row) {
        if (siRezLibChunkSetup[row].uiChunkType == chunkType) {
            type = row;
            break;
        }
    }
    // A stream reporting a size of all ones gives no end to compare with, so the check is left out
    // for it.
    if (stream.GetSize() != ~uint64_t(0) && library.GetEndPos() > stream.GetSize()) {
        VK_LOG("resource", "package %u: library chunk %u runs past the end of its data", package, chunkType);
        LDChunk::ReportCorruption(chunkType, library.GetStartPos(), "library runs past the end of the file");
        library.Skip(stream);
        return false;
    }
    LDChunk countChunk;
    uint8_t b[4];
    if (!library.ReadSub(countChunk, stream) || countChunk.GetSize() < 4 || stream.Read(b, 4) != 4 ||
        stream.Fail()) {
        VK_LOG("resource", "package %u: library chunk %u without its count", package, chunkType);
        LDChunk::ReportCorruption(chunkType, library.GetStartPos(), "library without its entry count");
        library.Skip(stream);
        return false;
    }
    const uint32_t count = RZReadLE32(b);
    // An empty library is valid and adds no block to the package record.
    if (count == 0) {
        library.Skip(stream);
        return true;
    }
    // Checked before the allocation, so a damaged count cannot ask for a huge array. With 24 bytes
    // as the least entry, a library of 240 bytes may declare 10 entries at most, and 11 is
    // refused.
    if (count > library.GetSize() / kMinEntryBytes) {
        VK_LOG("resource", "package %u: library chunk %u declares %u entries in %u bytes", package, chunkType,
               count, library.GetSize());
        LDChunk::ReportCorruption(chunkType, countChunk.GetStartPos(), "entry count larger than the library holds");
        library.Skip(stream);
        return false;
    }
    if (!HasClass(type)) {
        VK_LOG("resource", "package %u: library chunk %u (type %u) has no resource class: %u entries skipped",
               package, chunkType, type, count);
        library.Skip(stream);
        return true;
    }
    RZPackageRez* rec = MakePackageRez(package);
    if (!rec) {
        library.Skip(stream);
        return false;
    }
    // Every library gets its own block, so a second library of the type appends to the first.
    RZPackageRezType& t = rec->mTypes[type];
    // Only the array of block descriptions is replaced by one a place longer. The reference arrays
    // stay at their addresses, which matters because resources keep pointers to the RZRef objects
    // inside them.
    RZRefBlock* blocks = new (std::nothrow) RZRefBlock[t.uiBlockCount + 1];
    RZRef* refs = new (std::nothrow) RZRef[count];
    // Nothing in the record has changed yet, so a failed allocation leaves the earlier blocks of
    // this type usable. Deleting the null one of the two pointers has no effect.
    if (!blocks || !refs) {
        delete[] blocks;
        delete[] refs;
        library.Skip(stream);
        return false;
    }
    for (uint32_t i = 0; i < t.uiBlockCount; ++i) blocks[i] = t.pBlocks[i];
    delete[] t.pBlocks;
    t.pBlocks = blocks;
    RZRefBlock& block = t.pBlocks[t.uiBlockCount++];
    block.pRefs = refs;
    block.uiCapacity = count;
    block.uiCount = 0;

    // Index of the next free reference. Entries refused by language, beyond the count or without
    // memory do not advance it, so the filled references stay without gaps.
    uint32_t slot = 0;
    PKPackage* pkg = gpPackageMgrPtr ? gpPackageMgrPtr->GetPackage(package) : nullptr;
    LDChunk entry;
    bool ok = true;
    while (library.ReadSub(entry, stream)) {
        // The auto-preload list ends the walk: entries after it would not be read. It names
        // resources by CRC, so those of this library have to be created before it.
        if (entry.GetType() == kSubChunk_AutoPreload) {
            if (!LoadAutoPreloadRezList(entry, stream, package, type)) ok = false;
            break;
        }
        // A sub-chunk of another type ends the walk without an error, and the Skip after the loop
        // passes over the rest.
        if (entry.GetType() != kSubChunk_LibraryEntry) break;
        LDChunk sub;
        RZResChunkHeader header;
        if (!entry.ReadSub(sub, stream)) {
            VK_LOG("resource", "package %u: library chunk %u entry without header", package, chunkType);
            LDChunk::ReportCorruption(chunkType, entry.GetStartPos(), "entry without its header");
            ok = false;
            break;
        }
        if (!header.Load(sub, stream, pkg)) {
            // Load answers false in two cases. A corrupt header or failed stream ends the library,
            // while a header refused by language merely drops this entry.
            if (header.bCorrupt || stream.Fail()) {
                LDChunk::ReportCorruption(sub.GetType(), sub.GetStartPos(), "resource header too short");
                ok = false;
                break;
            }
            VK_LOG("resource", "package %u: '%s' (%08X, type %u) refused by language", package, header.szName,
                   header.uiCRC, type);
            // The refused entry is not loaded, but its remaining parts are still checked, so
            // damage shows up whichever language is in use.
            if (!entry.CheckRemainingSubs(stream)) {
                ok = false;
                break;
            }
            continue;
        }
        // Guards the reference array, which has exactly as many elements as the declared count.
        // With a count of 3, a fourth accepted entry is logged and passed over.
        if (slot >= block.uiCapacity) {
            VK_LOG("resource", "package %u: library chunk %u has more entries than its count %u: '%s' skipped",
                   package, chunkType, block.uiCapacity, header.szName);
            continue;
        }
        bool haveSub = entry.ReadSub(sub, stream);
        RZResource* res = nullptr;
        // The search and the added reference share one lock, so the resource cannot leave the
        // table or lose its last reference between being found and being counted.
        mHashCS.Enter();
        res = HashFind(type, header.uiCRC);
        if (res) res->Get();
        mHashCS.Leave();
        if (res) {
            // AddRezRef takes the package's own reference. The one from the lookup is then given
            // back, which is why the logged count is one lower than GetRefCount at that moment.
            AddRezRef(res, type, package, &block.pRefs[slot], header);
            VK_LOG("resource", "package %u: '%s' (%08X, type %u) shared, count %d", package, header.szName,
                   header.uiCRC, type, res->GetRefCount() - 1);
            res->Release();
            // The shared resource is not read again, but its entry must still be whole: its
            // reference list and parameter block, then the body as the last part.
            while (haveSub && (sub.GetType() == kSubChunk_RefList || sub.GetType() == kSubChunk_ParamBlock))
                haveSub = entry.ReadSub(sub, stream);
            if (entry.IsCorrupt() || (haveSub && (sub.GetType() != kSubChunk_EntryBody || HasMoreParts(entry, stream)))) {
                VK_LOG("resource", "package %u: '%s' (%08X, type %u): stray data after the resource body", package,
                       header.szName, header.uiCRC, type);
                LDChunk::ReportCorruption(chunkType, entry.GetStartPos(), "stray data after the resource body");
                ok = false;
            }
        } else {
            res = CreateResource(type, header.uiCRC);
            if (!res) {
                VK_LOG("resource", "package %u: '%s': out of memory", package, header.szName);
                continue;
            }
            // Resources with the anonymous CRC get no handle, so GetResourceByHandle cannot reach
            // them.
            if (header.uiCRC != RZResource::kAnonymousCRC) {
                res->SetHandle(AddHandle(res));
            }
            // Must be set before AddRezRef, which compares this value with the header's. Left at
            // its initial all ones, it would look like different content and send AddRezRef
            // searching for another package's data.
            if (RZIsStreamedType(type)) static_cast<RZResourceDiscardable*>(res)->uiDiscardableId = header.uiDiscardableId;
            // Every part is read exactly: a reference list or body its reader refuses (a record
            // too short, a count larger than its sub-chunk), one read short of its end, and
            // anything after the body in the entry are damage to the file, not an empty resource.
            const char* damage = nullptr;
            uint64_t damageAt = 0;
            uint32_t damageType = chunkType;
            // The parts are expected in a fixed order: reference list, parameter block, body. Each
            // optional part that is present moves on to the next sub-chunk, so whatever is left in
            // sub afterwards is taken as the body.
            if (haveSub && sub.GetType() == kSubChunk_RefList) {
                if (!res->LoadRefResourceArray(sub, stream) || stream.GetPos() != sub.GetEndPos()) {
                    damage = "reference list not read exactly";
                    damageAt = sub.GetStartPos();
                    damageType = sub.GetType();
                }
                haveSub = entry.ReadSub(sub, stream);
            }
            if (!damage && haveSub && res->LoadParamBlock(sub, stream)) haveSub = entry.ReadSub(sub, stream);
            // Done before the body is read and even after damage, so the package owns the new
            // resource in either case and RemovePackageRef releases it later.
            AddRezRef(res, type, package, &block.pRefs[slot], header);
            LDChunk none;
            // An entry without a body still gets its Load call, with an empty chunk, and the
            // resource class decides whether that is acceptable.
            LDChunk& body = haveSub ? sub : none;
            if (!damage) {
                damageAt = haveSub ? sub.GetStartPos() : entry.GetStartPos();
                damageType = haveSub ? sub.GetType() : chunkType;
                if (!res->Load(body, stream)) {
                    damage = type == kRes_Geometry    ? "geometry body unreadable"
                             : type == kRes_Hierarchy ? "hierarchy body unreadable"
                                                      : "resource body unreadable";
                } else if (haveSub && stream.GetPos() != sub.GetEndPos()) {
                    damage = "resource body not read exactly";
                } else if (HasMoreParts(entry, stream)) {
                    damage = "stray data after the resource body";
                }
            }
            if (damage) {
                VK_LOG("resource", "package %u: '%s' (%08X, type %u): %s", package, header.szName, header.uiCRC, type,
                       damage);
                LDChunk::ReportCorruption(damageType, damageAt, damage);
                ok = false;
            }
            VK_LOG("resource", "package %u: '%s' (%08X, type %u) created, handle %08X, count %d", package,
                   header.szName, header.uiCRC, type, res->GetHandle(), res->GetRefCount());
        }
        // Counts the entry even when it was damaged, since its reference is already linked. The
        // block count follows at once, so it covers the filled references wherever the loop ends.
        ++slot;
        block.uiCount = slot;
        if (!ok || stream.Fail() || entry.IsCorrupt()) {
            ok = false;
            break;
        }
    }
    block.uiCount = slot;
    // Damage anywhere in the library (an entry or one of its parts past its parent) fails it.
    if (library.IsCorrupt() || entry.IsCorrupt()) ok = false;
    // Puts the stream at the end of the library however the loop ended, so the caller can go on
    // with the next chunk.
    library.Skip(stream);
    return ok && !stream.Fail();
}

// Fills a package's reference and links it to the resource. It takes one count on the resource
// and, for a preload, one load request; RemovePackageRef gives both back, so the two methods have
// to change together.
void RZResourceMgrBC::AddRezRef(RZResource* resource, uint32_t type, uint32_t package, RZRef* ref,
                                const RZResChunkHeader& header) {
    ref->uiDiscardableOffset = header.uiDiscardableOffset;
    ref->uiPackage = uint16_t(package);
    // Only the low 8 bits count: 0x0103 is stored as 3, while 0x0100 becomes 0 and asks for no
    // preload. Audio cues are stored with 0 whatever their header says.
    ref->uiPreload = type == kRes_AudioCue ? 0 : uint16_t(header.uiPreload & 0xFF);
    // A shared resource may carry another content identity than this package's header. The
    // reference then points to the data of a package that already holds the resource, so that
    // offset and package match the content in use. The place is asked for before AddRef links this
    // reference, so it comes from an earlier one.
    if (RZIsStreamedType(type) &&
        static_cast<RZResourceDiscardable*>(resource)->uiDiscardableId != header.uiDiscardableId) {
        uint32_t offset = 0, package = 0;
        if (resource->GetFirstPackageRefPlace(&offset, &package)) {
            ref->uiDiscardableOffset = offset;
            ref->uiPackage = uint16_t(package);
        }
    }
    ref->pResource = resource;
    resource->Get();
    resource->AddRef(ref);
    if (ref->uiPreload) {
        // The reference is linked by now, so the request can find a package place for the data.
        RZRefResource r = RZRefResource::ForResource(resource);
        RZRefResourceArray::RequestLoad(r, kResPriority_High);
    }
}

// Reads a list of CRCs and keeps the resources found, each with a counted reference. A CRC that
// matches nothing leaves a null in the list, which the users of the list pass over. On a short
// read the list is still stored, with nulls from the failing entry on.
bool RZResourceMgrBC::LoadAutoPreloadRezList(LDChunk& chunk, BUStream& stream, uint32_t package, uint32_t type) {
    RZPackageRez* rec = MakePackageRez(package);
    if (!rec || type >= kRes_Count) return false;
    // Four bytes make one CRC, and a remainder is not read: a chunk of 10 bytes gives 2 entries.
    const uint32_t n = chunk.GetSize() / 4;
    RZResource** list = n ? new (std::nothrow) RZResource*[n] : nullptr;
    if (n && !list) return false;
    bool ok = true;
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t b[4];
        list[i] = nullptr;
        // After a failure the loop runs on just to set the remaining elements to null, because the
        // array comes uninitialised from new.
        if (!ok || stream.Read(b, 4) != 4 || stream.Fail()) {
            ok = false;
            continue;
        }
        list[i] = GetResourceByCRC(type, RZReadLE32(b));
    }
    RZPackageRezType& t = rec->mTypes[type];
    // The old list is released after the new one has taken its references, so a resource named in
    // both does not drop to a count of zero in between.
    for (uint32_t i = 0; i < t.uiAutoPreloadCount; ++i) {
        if (t.ppAutoPreload[i]) t.ppAutoPreload[i]->Release();
    }
    delete[] t.ppAutoPreload;
    t.ppAutoPreload = list;
    t.uiAutoPreloadCount = n;
    return ok;
}

// The caller holds mHashCS. No reference is added, so a caller that keeps the result has to call
// Get before leaving the lock.
RZResource* RZResourceMgrBC::HashFind(uint32_t type, uint32_t crc) {
    for (RZResource* r = pBuckets[Bucket(type, crc)]; r; r = r->pNextInHash) {
        if (r->GetCRC() == crc && r->GetType() == type) return r;
    }
    return nullptr;
}

void RZResourceMgrBC::HashGrow() {
    // Roughly doubles the table: 7 buckets give 2 * 7 + 1 = 15, and the next prime is 17.
    // HashInsert calls this with mHashCS held, since every chain is relinked.
    const uint32_t count = PrimeAtLeast(uiBucketCount * 2 + 1);
    RZResource** buckets = new (std::nothrow) RZResource*[count]();
    if (!buckets) {  // the table stays as it is: longer chains, the same answers
        VK_LOG("resource", "name table: no memory to grow to %u buckets", count);
        return;
    }
    for (uint32_t b = 0; b < uiBucketCount; ++b) {
        for (RZResource* r = pBuckets[b]; r;) {
            // The link is saved first because the next lines reuse pNextInHash for the new chain.
            RZResource* next = r->pNextInHash;
            // Has to give the same bucket as Bucket does once uiBucketCount is updated, or
            // HashFind would search the wrong chain. A CRC of 20 with type 3 in 17 buckets lands
            // in 23 % 17 = 6.
            RZResource*& head = buckets[(r->GetCRC() + r->GetType()) % count];
            r->pNextInHash = head;
            head = r;
            r = next;
        }
    }
    if (pBuckets != pInitialBuckets) delete[] pBuckets;
    pBuckets = buckets;
    uiBucketCount = count;
}

void RZResourceMgrBC::HashInsert(RZResource* resource) {
    mHashCS.Enter();
    // Grows once there are as many resources as buckets, before the bucket is worked out, because
    // the new size changes it. There is no test for an existing (CRC, type) pair; Validate reports
    // such a double.
    if (uiHashCount >= uiBucketCount) HashGrow();
    RZResource*& head = pBuckets[Bucket(resource->GetType(), resource->GetCRC())];
    resource->pNextInHash = head;
    head = resource;
    ++uiHashCount;
    mHashCS.Leave();
}

// Walks the links rather than the nodes, so the head of a chain and a later node are unhooked in
// the same way. A resource that is not in the table changes neither the chains nor the count.
void RZResourceMgrBC::HashRemove(RZResource* resource) {
    mHashCS.Enter();
    RZResource** link = &pBuckets[Bucket(resource->GetType(), resource->GetCRC())];
    while (*link && *link != resource) link = &(*link)->pNextInHash;
    if (*link) {
        *link = resource->pNextInHash;
        resource->pNextInHash = nullptr;
        --uiHashCount;
    }
    mHashCS.Leave();
}

ResourceHandle RZResourceMgrBC::AddHandle(RZResource* resource) {
    mHandleCS.Enter();
    const uint32_t h = sHandles.Add(resource);
    mHandleCS.Leave();
    // A handle of 0 from the table is given to callers as kInvalidResourceHandle, the one value
    // the other handle methods test for.
    return h == 0 ? kInvalidResourceHandle : h;
}

void RZResourceMgrBC::RemoveHandle(ResourceHandle handle) {
    if (handle == kInvalidResourceHandle) return;
    mHandleCS.Enter();
    sHandles.Remove(handle);
    mHandleCS.Leave();
}

// The reference is added inside the lock, so RemoveHandle cannot come between the lookup and the
// count. The caller owes a Release for a non-null result.
RZResource* RZResourceMgrBC::GetResourceByHandle(ResourceHandle handle) {
    if (handle == kInvalidResourceHandle) return nullptr;
    mHandleCS.Enter();
    RZResource* r = sHandles.Get(handle);
    if (r) r->Get();
    mHandleCS.Leave();
    return r;
}

// A non-null result carries a reference that the caller must release. LoadAutoPreloadRezList, for
// one, keeps it until the list is replaced or the package is removed.
RZResource* RZResourceMgrBC::GetResourceByCRC(uint32_t type, uint32_t crc, bool) {
    mHashCS.Enter();
    RZResource* r = HashFind(type, crc);
    if (r) r->Get();
    mHashCS.Leave();
    return r;
}

ResourceHandle RZResourceMgrBC::GetResourceHandleByCRC(uint32_t type, uint32_t crc, bool) {
    RZResource* r = GetResourceByCRC(type, crc);
    if (!r) return kInvalidResourceHandle;
    const ResourceHandle h = r->GetHandle();
    // The handle does not hold the resource: once this reference is gone it may be deleted, so
    // callers have to look the handle up again each time.
    r->Release();
    return h;
}

void RZResourceMgrBC::ResolveCRC(uint32_t package) {
    RZPackageRez* rec = GetPackageRez(package);
    if (!rec) return;
    for (uint32_t type = 0; type < kRes_Count; ++type) {
        rec->mTypes[type].ForEachRef([package](RZRef& ref) {
            RZResource* r = ref.pResource;
            // A resource shared by several packages is resolved by the first one to get here. The
            // flag is cleared again when the resource is unresolved on its way to deletion.
            if (r && !(r->GetFlags() & RZResource::kFlag_Resolved)) {
                r->ResolveCRC(package);
                r->SetFlags(RZResource::kFlag_Resolved);
            }
        });
    }
}

void RZResourceMgrBC::ForcePrepareDiscardableLoad(uint32_t package) {
    RZPackageRez* rec = GetPackageRez(package);
    if (!rec) return;
    PKPackage* pkg = gpPackageMgrPtr ? gpPackageMgrPtr->GetPackage(package) : nullptr;
    // Without a package the loading priority is taken as 2, which gives a streaming priority of 1.
    const auto priority = RZResDiscardablePriority_e(DiscardablePriorityOf(pkg ? pkg->GetLoadingPriority() : 2));
    for (RZPackageRezType& t : rec->mTypes) {
        for (uint32_t i = 0; i < t.uiAutoPreloadCount; ++i) {
            if (!t.ppAutoPreload[i]) continue;
            RZRefResource r = RZRefResource::ForResource(t.ppAutoPreload[i]);
            // Each call adds a load request on the resource; RemovePackageRef makes the matching
            // unload request for each element of the list.
            RZRefResourceArray::RequestLoadImmediate(r, priority);
        }
    }
}

// Collects the package's streamed references, sorts them by file offset and goes through them
// twice: first to check the data not wanted now, then to load the data that is. It relies on the
// load requests made while the libraries were read, since MustLoad is what tells the two groups
// apart.
void RZResourceMgrBC::LoadDiscardableDataChunk(BUStream& stream, uint32_t package) {
    RZPackageRez* rec = GetPackageRez(package);
    if (!rec) return;
    uint32_t n = 0;
    for (uint32_t type = 0; type < kRes_Count; ++type) {
        if (RZIsStreamedType(type)) n += rec->mTypes[type].CountRefs();
    }
    delete[] rec->pDiscardable;
    rec->pDiscardable = n ? new (std::nothrow) RZResourceDiscardableWithOffset[n] : nullptr;
    // Without memory the count is 0 and the passes below find nothing to do.
    rec->uiDiscardableCount = rec->pDiscardable ? n : 0;
    uint32_t k = 0;
    for (uint32_t type = 0; type < kRes_Count; ++type) {
        const bool streamed = RZIsStreamedType(type);
        rec->mTypes[type].ForEachRef([&](RZRef& ref) {
            RZResource* r = ref.pResource;
            if (!r) return;
            if (streamed) {
                if (k < rec->uiDiscardableCount) {
                    rec->pDiscardable[k++] = {r, ref.uiDiscardableOffset, ref.uiPackage,
                                              RZResourceDiscardableWithOffset::kOp_Load, 0, 0};
                }
            } else if (r->MustLoad()) {
                // Resources that are not streamed have no data to fetch here, so a wanted one is
                // marked as loaded straight away.
                r->SetFlags(RZResource::kFlag_Loaded | RZResource::kFlag_DataPresent);
            }
        });
    }
    RZResourceDiscardableWithOffset* recs = rec->pDiscardable;
    // Ascending offsets let the file be read forwards, and the size prediction below takes the
    // next record's offset as the end of the current one.
    std::sort(recs, recs + rec->uiDiscardableCount,
              [](const auto& a, const auto& b) { return a.uiOffset < b.uiOffset; });
    PKPackage* pkg = gpPackageMgrPtr ? gpPackageMgrPtr->GetPackage(package) : nullptr;
    if (!pkg) return;
    pkg->LockStream();
    // The ranges about to be read, in file order, each up to the next record's offset (the last
    // one to the end of the file), so that the stream reads ahead exactly what is needed.
    std::vector<BUStream::OffsetAndSize> predicted;
    const uint64_t fileSize = stream.GetSize();
    for (uint32_t i = 0; i < rec->uiDiscardableCount; ++i) {
        const RZResourceDiscardableWithOffset& d = recs[i];
        // Records whose data lies in another package's file, as AddRezRef may arrange, cannot be
        // read from this stream.
        if (d.uiPackage != package || !d.pResource->MustLoad()) continue;
        uint64_t end = fileSize;
        if (i + 1 < rec->uiDiscardableCount) end = recs[i + 1].uiOffset;
        // With records at 1000 and 1500 in a file of 4000 bytes the sizes are 500 and 2500. An end
        // at or before the offset gives 0 instead of wrapping, and the next line limits the size
        // to 32 bits.
        const uint64_t size = end > d.uiOffset ? end - d.uiOffset : 0;
        predicted.push_back({d.uiOffset, uint32_t(size < 0xFFFFFFFFu ? size : 0xFFFFFFFFu)});
    }
    if (!predicted.empty()) stream.SetPredictedOffsets(predicted.data(), unsigned(predicted.size()));
    // Streamed data not wanted now is still walked, so that damage in it fails the package load.
    for (uint32_t i = 0; i < rec->uiDiscardableCount; ++i) {
        const RZResourceDiscardableWithOffset& d = recs[i];
        if (d.uiPackage != package || d.pResource->MustLoad()) continue;
        // One damaged record is enough to end the checking pass.
        if (!RZDiscardableDataLoadingThread::CheckDiscardableData(stream, d)) break;
    }
    for (uint32_t i = 0; i < rec->uiDiscardableCount; ++i) {
        RZResourceDiscardableWithOffset& d = recs[i];
        if (d.uiPackage != package || !d.pResource->MustLoad()) continue;
        // Set before the data is read: MustLoad then answers false, so a second record of the same
        // resource is not loaded again.
        d.pResource->SetFlags(RZResource::kFlag_DataPresent);
        RZDiscardableDataLoadingThread::LoadDiscardableData(stream, &d, pkg, true);
    }
    // Withdrawn while the stream is still locked, so the next user of the stream does not inherit
    // the predictions.
    if (!predicted.empty()) stream.SetPredictedOffsets(nullptr, 0);
    pkg->UnlockStream();
}

int RZResourceMgrBC::LoadDiscardableData(RZResource* resource, RZResDiscardablePriority_e priority) {
    // This reference lasts as long as the data is wanted and is given back by
    // UnloadDiscardableData, so the two calls have to stay paired.
    resource->Get();
    PKPackage* loading = gpPackageMgrPtr ? gpPackageMgrPtr->GetLoadingPackage() : nullptr;
    // While a package is still reading its chunks on its own loading thread, a resource it lists
    // needs no queued request: LoadDiscardableDataChunk picks it up later in file order through
    // MustLoad. The reference taken above stays.
    if (loading && loading->IsLoadingThread() &&
        !(loading->GetStateFlags() & kPackageState_ChunksRead)) {
        bool listed = false;
        RZPackageRez* rec = GetPackageRez(loading->GetIndex());
        if (rec) {
            for (RZPackageRezType& t : rec->mTypes) {
                t.ForEachRef([&](RZRef& ref) { listed = listed || ref.pResource == resource; });
            }
        }
        if (listed) return 1;
    }
    if (RZIsStreamedType(resource->GetType())) {
        uint32_t offset = 0, package = 0;
        // When no package offers a place for the data, nothing is queued, yet the result is still
        // 1.
        if (resource->GetFirstPackageRefPlace(&offset, &package)) {
            RZResourceDiscardableWithOffset req{resource, offset, uint16_t(package),
                                                RZResourceDiscardableWithOffset::kOp_Load, 0, 0};
            mLoader.AddResToProcess(req, priority, 0);
        }
    } else {
        resource->SetFlags(RZResource::kFlag_Loaded | RZResource::kFlag_DataPresent);
    }
    return 1;
}

int RZResourceMgrBC::UnloadDiscardableData(RZResource* resource) {
    // Restarts the delay that UpdateResToDelete measures before it deletes the resource.
    resource->SetReleaseStamp(GetGraphicsFrame());
    if (RZIsStreamedType(resource->GetType())) {
        // While everything is unloaded at destruction the loader no longer runs: unload at once.
        if (!IsEngineQuitting() && !bUnloadingAll) {
            // An unload reads no file, so offset and package are filled with all ones. The loader
            // does the work later, and the state flags are therefore not cleared on this path.
            RZResourceDiscardableWithOffset req{resource, 0xFFFFFFFFu, 0xFFFF,
                                                RZResourceDiscardableWithOffset::kOp_Unload, 0, 0};
            mLoader.AddResToProcess(req, kResPriority_High, 0);
            resource->Release();
            return 1;
        }
        static_cast<RZResourceDiscardable*>(resource)->UnloadDiscardableData();
    }
    resource->ClearFlags(RZResource::kFlag_Loaded | RZResource::kFlag_Loaded2 | RZResource::kFlag_TypePending |
                         RZResource::kFlag_DataPresent);
    resource->Release();
    return 1;
}

void RZResourceMgrBC::AcquireDiscardableData(RZResource* resource, RZResDiscardablePriority_e priority, bool immediate) {
    if (!resource) return;
    // Both paths count a load request on the resource; immediate decides whether it is handled in
    // this call or queued. Each acquire needs one matching ReleaseDiscardableData.
    RZRefResource r = RZRefResource::ForResource(resource);
    if (immediate) RZRefResourceArray::RequestLoadImmediate(r, priority);
    else RZRefResourceArray::RequestLoad(r, priority);
}

void RZResourceMgrBC::ReleaseDiscardableData(RZResource* resource, bool immediate) {
    if (!resource) return;
    RZRefResource r = RZRefResource::ForResource(resource);
    if (immediate) RZRefResourceArray::RequestUnloadImmediate(r);
    else RZRefResourceArray::RequestUnload(r);
}

void RZResourceMgrBC::AcquireDiscardableData(ResourceHandle handle, bool, RZResDiscardablePriority_e priority) {
    // The lookup's reference protects the resource only during this call. An unknown or outdated
    // handle is ignored.
    RZResource* r = GetResourceByHandle(handle);
    if (!r) return;
    AcquireDiscardableData(r, priority, false);
    r->Release();
}

void RZResourceMgrBC::ReleaseDiscardableData(ResourceHandle handle, bool) {
    RZResource* r = GetResourceByHandle(handle);
    if (!r) return;
    ReleaseDiscardableData(r, false);
    r->Release();
}

bool RZResourceMgrBC::AddResToRefresh(RZResourceDiscardable* resource, RZResDiscardablePriority_e priority,
                                      uint32_t frame) {
    uint32_t offset = 0, package = 0;
    // A refresh re-reads the data from a package file, so it is refused when no package refers to
    // the resource.
    if (!resource->GetFirstPackageRefPlace(&offset, &package)) return false;
    RZResourceDiscardableWithOffset req{resource, offset, uint16_t(package),
                                        RZResourceDiscardableWithOffset::kOp_Refresh, 0, 0};
    mLoader.AddResToProcess(req, priority, frame);
    return true;
}

void RZResourceMgrBC::AddResToDelete(RZResource* resource) {
    mDeleteCS.Enter();
    // The flag, tested and set under the lock, keeps a resource from being listed twice, which
    // would lead to a double delete. The release stamp is likewise set only on the first call.
    if (!(resource->GetFlags() & RZResource::kFlag_QueuedForDelete)) {
        resource->SetReleaseStamp(GetGraphicsFrame());
        mDeleteList.push_back(resource);
        resource->SetFlags(RZResource::kFlag_QueuedForDelete);
        VK_LOG("resource", "%08X (type %u) unlisted: queued for deletion at frame %u (delay %d)",
               resource->GetCRC(), resource->GetType(), resource->GetReleaseStamp(), resource->GetDeleteDelay());
    }
    mDeleteCS.Leave();
}

uint32_t RZResourceMgrBC::GetDeleteListCount() {
    mDeleteCS.Enter();
    const uint32_t n = uint32_t(mDeleteList.size());
    mDeleteCS.Leave();
    return n;
}

void RZResourceMgrBC::Update(float dt) {
    VK_LOG("passes", "RZResourceMgrImp::Update %.9g", double(dt));
    UpdateResToDelete();
}

// Opens the gate so that queued work can run, then looks once per millisecond whether both workers
// are settled. CloseIf takes the test as a callback, so the gate closes only when it holds. On
// return the gate is closed, unless the applet was ordered to close.
void RZResourceMgrBC::WaitForBackgroundWork() {
    RZBackgroundGate::Open();
    // The request thread hands its loads to the loader, so it is asked first.
    const auto settled = [](void* self) {
        RZResourceMgrBC* mgr = static_cast<RZResourceMgrBC*>(self);
        return mgr->mRequests.GetQueuedCount() == 0 && mgr->mLoader.IsSettled(GetEngineFrame());
    };
    // After a close order the gate stays open: termination waits for the threads.
    while (!platform::AppletIsCloseOrdered() && !RZBackgroundGate::CloseIf(settled, this)) {
        platform::SleepMilliseconds(1);
    }
}

// Both callers hold mDeleteCS and drop the pointer from the list by not keeping it. Unload comes
// first, while the object is still complete.
void RZResourceMgrBC::DeleteResource(RZResource* r) {
    VK_LOG("resource", "%08X (type %u) deleted at frame %u (released at %u, delay %d)", r->GetCRC(), r->GetType(),
           GetGraphicsFrame(), r->GetReleaseStamp(), r->GetDeleteDelay());
    r->Unload();
    delete r;
}

// Each pass moves the survivors to the front of the list and cuts off the rest. A resolved
// resource needs at least two passes: the first queues its unresolve request and keeps it, and a
// later one may delete it.
void RZResourceMgrBC::UpdateResToDelete() {
    mDeleteCS.Enter();
    if (mDeleteList.empty()) {
        mDeleteCS.Leave();
        return;
    }
    const uint32_t frame = GetGraphicsFrame();
    // The request thread still works on a resource it was given (and drops its reference
    // last): nothing is deleted while a request is queued or in flight.
    const bool requestsPending = mRequests.GetQueuedCount() != 0;
    mRequests.HoldSignals();
    size_t keep = 0;
    for (size_t i = 0; i < mDeleteList.size(); ++i) {
        RZResource* r = mDeleteList[i];
        const uint32_t flags = r->GetFlags();
        if (r->GetRefArray().GetLoadRequestCount() == 0 && (flags & RZResource::kFlag_Resolved)) {
            // Cleared before the request is pushed, so the next pass does not push a second one.
            r->ClearFlags(RZResource::kFlag_Resolved);
            RZRefResource ref = RZRefResource::ForResource(r);
            mRequests.PushRequest(ref, RZRefResourceProcessRequestThread::kOp_Unresolve, kResPriority_Normal);
            mDeleteList[keep++] = r;
        } else if (requestsPending || r->GetRefCount() != 0 ||
                   !(frame - uint32_t(int32_t(r->GetDeleteDelay())) > r->GetReleaseStamp())) {
            mDeleteList[keep++] = r;
        } else {
            DeleteResource(r);
        }
    }
    mRequests.ReleaseSignals();
    mDeleteList.resize(keep);
    const uint32_t engineFrame = GetEngineFrame();
    if (mDeleteList.empty()) {
        bDeletionsPending.store(false, std::memory_order_release);
    } else if (engineFrame - uiLastCheckFrame > 60) {
        if (uiLastLeft == keep) bDeletionsPending.store(false, std::memory_order_release);
        uiLastLeft = uint32_t(keep);
        uiLastCheckFrame = engineFrame;
    }
    mDeleteCS.Leave();
}

void RZResourceMgrBC::UpdatePackageActivation(uint32_t package, bool active) {
    // A package with high-resolution texture loading gives its textures back to reduced
    // quality when it goes inactive: each texture in use resets its upload state (a texture
    // queues its own reduced-quality refresh; a type that answers true is queued here).
    if (active) return;
    RZPackageRez* rec = GetPackageRez(package);
    PKPackage* pkg = gpPackageMgrPtr ? gpPackageMgrPtr->GetPackage(package) : nullptr;
    if (!rec || !pkg || !(pkg->GetLoadFlags() & PKPackage::kLoad_HiResTextures)) return;
    rec->mTypes[kRes_Texture].ForEachRef([this](RZRef& ref) {
        RZResource* r = ref.pResource;
        // ResetUploadState changes the resource, so it stands last in the condition and runs only
        // for streamed types.
        if (r && RZIsStreamedType(r->GetType()) && r->ResetUploadState()) {
            AddResToRefresh(static_cast<RZResourceDiscardable*>(r), kResPriority_High, 0);
        }
    });
}

void RZResourceMgrBC::UpdatePackageActiveLanguage(uint32_t package) {
    RZPackageRez* rec = GetPackageRez(package);
    if (!rec) return;
    // Only audio sounds are told about the package's new language.
    rec->mTypes[kRes_AudioSound].ForEachRef([](RZRef& ref) {
        if (ref.pResource) ref.pResource->UpdateLanguage();
    });
}

void RZResourceMgrBC::PostLoadPackage(uint32_t package) {
    RZPackageRez* rec = GetPackageRez(package);
    if (!rec) return;
    rec->mTypes[kRes_AudioCategory].ForEachRef([](RZRef& ref) {
        if (ref.pResource) ref.pResource->PostLoadPackage();
    });
}

void RZResourceMgrBC::RemovePackageRef(uint32_t package) {
    RZPackageRez* rec = GetPackageRez(package);
    if (!rec) {
        // The flag is lowered on this path too, so a removal of a package without a record also
        // counts as finished.
        bRemovalInProgress.store(false, std::memory_order_release);
        return;
    }
    // Both locks are held for the whole removal, mDeleteCS taken first and released last. Code
    // that needs both has to keep this order, or two threads could block each other.
    mDeleteCS.Enter();
    mHashCS.Enter();
    uint32_t dropped = 0;
    for (RZPackageRezType& t : rec->mTypes) {
        t.ForEachRef([&](RZRef& ref) {
            RZResource* r = ref.pResource;
            if (!r) return;
            // The resource's link to this reference must go before the record is deleted, because
            // the reference lives in memory owned by the record.
            r->RemoveRef(&ref);
            if (ref.uiPreload) {
                RZRefResource rr = RZRefResource::ForResource(r);
                RZRefResourceArray::RequestUnload(rr);
            }
            // The log below still reads the resource after this Release. That works because
            // deletion goes through the delete list, and mDeleteCS, held here, keeps
            // UpdateResToDelete out.
            const int n = r->Release();
            VK_LOG("resource", "package %u: %08X (type %u) released, count %d", package, r->GetCRC(),
                   r->GetType(), n);
            ref.pResource = nullptr;
            ++dropped;
        });
        for (uint32_t i = 0; i < t.uiAutoPreloadCount; ++i) {
            RZResource* r = t.ppAutoPreload[i];
            if (!r) continue;
            RZRefResource rr = RZRefResource::ForResource(r);
            RZRefResourceArray::RequestUnload(rr);
            r->Release();
            t.ppAutoPreload[i] = nullptr;
        }
    }
    delete rec;
    pPackages[package] = nullptr;
    mHashCS.Leave();
    // Tells those watching the flag that the removal has left resources to be deleted by later
    // updates.
    if (!mDeleteList.empty()) bDeletionsPending.store(true, std::memory_order_release);
    mDeleteCS.Leave();
    bRemovalInProgress.store(false, std::memory_order_release);
    VK_LOG("resource", "package %u: %u references removed", package, dropped);
}

void RZResourceMgrBC::SendMessage(uint32_t msg, void* payload) {
    // All ones means that no object has been set to receive notifications.
    if (hNotification == 0xFFFFFFFFu) return;
    GLLogicMgr::SendMessageToObject(hNotification, msg, payload);
}

void RZResourceMgrBC::UnloadAllRes() {
    // Makes UnloadDiscardableData free streamed data directly instead of queuing it for the loader
    // thread.
    bUnloadingAll = true;
    for (RZPackageRez* rec : pPackages) {
        if (!rec) continue;
        for (RZPackageRezType& t : rec->mTypes) {
            t.ForEachRef([](RZRef& ref) {
                if (ref.pResource) ref.pResource->Unload();
            });
        }
    }
    mDeleteCS.Enter();
    bool deleted = true;
    // Deleting one resource can release others it refers to, so the list is gone through again
    // until a pass deletes nothing. If A holds B and B stands earlier in the list, B goes in the
    // second pass.
    while (deleted && !mDeleteList.empty()) {
        deleted = false;
        size_t keep = 0;
        for (size_t i = 0; i < mDeleteList.size(); ++i) {
            RZResource* r = mDeleteList[i];
            if (r->GetRefArray().GetLoadRequestCount() == 0 && (r->GetFlags() & RZResource::kFlag_Resolved)) {
                // Unresolved on the spot, whereas UpdateResToDelete leaves this to the request
                // thread. The count is tested afterwards, and no frame delay applies here.
                r->UnresolveCRC();
                r->ClearFlags(RZResource::kFlag_Resolved);
            }
            if (r->GetRefCount() == 0) {
                DeleteResource(r);
                deleted = true;
            } else {
                mDeleteList[keep++] = r;
            }
        }
        mDeleteList.resize(keep);
    }
    // What remains still has a count above zero, for example resources that refer to each other.
    // They are deleted regardless of their counts.
    for (RZResource* r : mDeleteList) {
        r->ClearFlags(RZResource::kFlag_RecursiveLoad);
        RZRefResource rr = RZRefResource::ForResource(r);
        // Repeats the unload request until the data is gone, as several load requests may be
        // outstanding. The limit of 0x8000, or 32768, rounds ends the loop if the flag does not
        // clear.
        for (int guard = 0; (r->GetFlags() & RZResource::kFlag_DataPresent) && guard < 0x8000; ++guard) {
            RZRefResourceArray::RequestUnloadImmediate(rr);
        }
        r->UnresolveCRC();
        DeleteResource(r);
    }
    mDeleteList.clear();
    bDeletionsPending.store(false, std::memory_order_release);
    mDeleteCS.Leave();
    bUnloadingAll = false;
}

// Checks the name table and the package references against each other and returns the text of the
// first error, or null when they agree. It takes mHashCS, and its search for doubles compares each
// resource with the rest of its chain, so long chains make it slow.
const char* RZResourceMgrBC::Validate() {
    mHashCS.Enter();
    const char* error = nullptr;
    uint32_t counted = 0;
    for (uint32_t b = 0; b < uiBucketCount && !error; ++b) {
        for (RZResource* r = pBuckets[b]; r && !error; r = r->pNextInHash) {
            ++counted;
            if (Bucket(r->GetType(), r->GetCRC()) != b) error = "resource in the wrong bucket";
            for (RZResource* o = r->pNextInHash; o && !error; o = o->pNextInHash) {
                if (o->GetCRC() == r->GetCRC() && o->GetType() == r->GetType()) error = "(CRC, type) hashed twice";
            }
        }
    }
    if (!error && counted != uiHashCount) error = "hash count differs from the chains";
    for (uint32_t p = 0; p < kMaxPackages && !error; ++p) {
        RZPackageRez* rec = pPackages[p];
        if (!rec) continue;
        for (RZPackageRezType& t : rec->mTypes) {
            for (uint32_t bl = 0; bl < t.uiBlockCount && !error; ++bl) {
                if (t.pBlocks[bl].uiCount > t.pBlocks[bl].uiCapacity) error = "more references than capacity";
            }
            t.ForEachRef([&](RZRef& ref) {
                // ForEachRef goes on to the end of the list, so after the first error the
                // remaining calls return at once and keep its text.
                if (error || !ref.pResource) return;
                bool linked = false;
                // Linking has to hold both ways: the package's reference names the resource, and
                // the resource's own chain must contain that same RZRef. A resource referenced by
                // two packages must also have a count of at least 2.
                for (RZRef* l = ref.pResource->GetFirstPackageRef(); l; l = l->pNext) linked = linked || l == &ref;
                if (!linked) error = "package reference not linked from its resource";
                else if (ref.pResource->GetRefCount() < int(ref.pResource->CountPackageRefs()))
                    error = "resource count below its package references";
            });
        }
    }
    mHashCS.Leave();
    return error;
}

// Release stamps and deletion delays are measured in these render frames, whereas the loader and
// the pending check use GetEngineFrame. The two counters must not be mixed. Without a graphics
// manager the frame is 0.
uint32_t RZResourceMgrBC::GetGraphicsFrame() { return gpGraphicsMgrPtr ? gpGraphicsMgrPtr->GetRenderFrameCounter() : 0; }

uint32_t RZResourceMgrBC::GetEngineFrame() { return gpEngineMgrPtr ? gpEngineMgrPtr->GetFrameCounter() : 0; }

// Without an engine manager the answer is false, so UnloadDiscardableData then depends on
// bUnloadingAll alone to choose the direct path.
bool RZResourceMgrBC::IsEngineQuitting() { return gpEngineMgrPtr && gpEngineMgrPtr->IsQuitRequested(); }

void RZResourceMgrBC::NotifyLanguageChanged() {
    if (gpEngineMgrPtr) gpEngineMgrPtr->SetLanguageChanged();
}
