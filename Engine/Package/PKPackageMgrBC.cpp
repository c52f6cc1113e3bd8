// Package manager: the package list, the load queue, reference counts and deletion passes.
#include "Engine/Package/PKPackageMgrBC.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "BaseUtils/Stream/BUMemStream.h"
#include "BaseUtils/Stream/BUStream.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/Resources/RZBackgroundGate.h"
#include "Engine/Resources/RZLE.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Engine/Streaming/STIOStream.h"
#include "Engine/Streaming/STStreamMgr.h"
#include "Platform/Os/Clock.h"
#include "Platform/Os/Log.h"

namespace {
// Shared by all managers and atomic, so it can be set on one thread and read on another without a
// lock.
std::atomic<bool> sbLoadFailsForTest{false};
// The 152 bytes are a 4-byte index, a 128-byte name, a 4-byte dependency count and eight 2-byte
// dependency indices: 4 + 128 + 4 + 16.
constexpr uint32_t kEntrySize = 152;
constexpr uint32_t kDirSuffix = 8;  // "Main.pak": the carrier's name without its directory

// The manager the stream workers ask about package loads. A worker may still be inside the
// query when the manager goes, so the query and the destructor meet under this lock.
BUCriticalSection sLoadQueryCS;
// Read and written under sLoadQueryCS; null while no manager exists, and the query then answers
// that nothing is pending.
const PKPackageMgrBC* spLoadQueryMgr = nullptr;

// The lock stays held during IsLoadPending itself, not just while the pointer is read. Otherwise
// the destructor could clear the pointer and go on to free the manager during the call.
bool IsPackageLoadPending() {
    sLoadQueryCS.Enter();
    const bool pending = spLoadQueryMgr && spLoadQueryMgr->IsLoadPending();
    sLoadQueryCS.Leave();
    return pending;
}
}  // namespace

// Only the main package gets a record here, because its file carries the list that describes the
// others. LoadPackage refuses an index without a record, so nothing else can load until that list
// has been read.
PKPackageMgrBC::PKPackageMgrBC() : pFirstLoaded(nullptr), uiQueueCount(0), pQueue{}, pLoading(nullptr) {
    for (auto& p : pPackages) p.store(nullptr, std::memory_order_relaxed);
    for (auto& info : pInfos) info.store(nullptr, std::memory_order_relaxed);
    Register(kChunk_PackageList);
    PKPackageInfo* main = new (std::nothrow) PKPackageInfo();
    if (main) std::strcpy(main->szFileName, "L:/Main.pak");
    pInfos[kMainPackage].store(main, std::memory_order_release);
    // The manager is published after its slots and the main record are filled, so a worker's first
    // query finds them set up.
    sLoadQueryCS.Enter();
    spLoadQueryMgr = this;
    sLoadQueryCS.Leave();
    if (gpStreamMgrPtr) gpStreamMgrPtr->SetPackageLoadQuery(&IsPackageLoadPending);
}

// The stream workers are cut off first, then packages, waiting objects and finally the package
// records are freed. Moving the query's removal further down would let a worker query a manager
// that is half gone.
PKPackageMgrBC::~PKPackageMgrBC() {
    if (gpStreamMgrPtr && gpStreamMgrPtr->GetPackageLoadQuery() == &IsPackageLoadPending) {
        gpStreamMgrPtr->SetPackageLoadQuery(nullptr);
    }
    sLoadQueryCS.Enter();
    // A manager constructed later may have put itself here; its pointer must survive the end of
    // this one.
    if (spLoadQueryMgr == this) spLoadQueryMgr = nullptr;
    sLoadQueryCS.Leave();
    while (pFirstLoaded) {
        PKPackage* p = pFirstLoaded;
        pFirstLoaded = static_cast<PKPackage*>(p->pNextLoaded);
        pPackages[p->GetIndex() < kMaxPackages ? p->GetIndex() : 0].store(nullptr, std::memory_order_release);
        delete p;
    }
    // Installed packages are never linked into the loaded list, so the loop above does not reach
    // them.
    for (uint32_t i = 0; i < kMaxPackages; ++i) RemoveInstalledPackage(i);
    UpdateGOToDelete(true);
    for (auto& info : pInfos) delete info.exchange(nullptr, std::memory_order_acq_rel);
}

void PKPackageMgrBC::SetLoadFailsForTest(bool fails) { sbLoadFailsForTest.store(fails, std::memory_order_release); }

bool PKPackageMgrBC::IsLoadFailingForTest() { return sbLoadFailsForTest.load(std::memory_order_acquire); }

PKPackageBC* PKPackageMgrBC::GetFirstLoaded() const { return pFirstLoaded; }

// The calling thread may already hold the slot lock, as it does when LoadPackage creates a
// package, so that lock has to be re-entrant. An index out of range is ignored.
void PKPackageMgrBC::SetPackageSlot(uint32_t index, PKPackage* package) {
    if (index >= kMaxPackages) return;
    LockSlots();
    pPackages[index].store(package, std::memory_order_release);
    UnlockSlots();
}

// Builds a package on the calling thread, with no loading thread and no place in the queue or the
// loaded list. It fills an ordinary slot, so lookups by index find it, and pInstalled remembers it
// for RemoveInstalledPackage. Returns null, with the slot empty again, when anything fails.
PKPackage* PKPackageMgrBC::InstallPackageFromMemory(uint32_t index, const uint8_t* bytes, size_t size,
                                                    InstallStates_e state) {
    if (index == 0 || index >= kMaxPackages) {
        VK_LOG("package", "package %u: cannot be installed: no such slot", index);
        return nullptr;
    }
    if (GetPackage(index)) {
        VK_LOG("package", "package %u: cannot be installed: the slot is taken", index);
        return nullptr;
    }
    // The stream takes a 32-bit size, so larger buffers are refused before the cast below could
    // cut them short. A null pointer is accepted only together with size 0.
    if (size > 0xFFFFFFFFu || (size && !bytes)) {
        VK_LOG("package", "package %u: cannot be installed: %zu bytes", index, size);
        return nullptr;
    }
    PKPackage* package = new (std::nothrow) PKPackage();
    if (!package) return nullptr;
    package->Preload(index, kNoRequester, PKPackageBC::kLoad_NoFile, kLoadingPriority_2);
    // Both entries are made before the chunks are read: code that runs during the read can look
    // the package up by index, and a failed read can be undone with RemoveInstalledPackage.
    SetPackageSlot(index, package);
    pInstalled[index] = package;
    if (size) {
        // The stream only reads: the bytes stay the caller's and unchanged.
        BUMemStream stream;
        stream.Open(const_cast<uint8_t*>(bytes), uint32_t(size), BUStream::kAcc_Read);
        package->LoadChunks(stream, false);
        if (package->IsCorrupt() || stream.Fail()) {
            VK_LOG("package", "package %u: cannot be installed: %s", index,
                   package->GetLoadError()[0] ? package->GetLoadError() : "the bytes do not read whole");
            RemoveInstalledPackage(index);
            return nullptr;
        }
    } else {
        // With no bytes there are no chunks to parse, so the flag saying they were read is set by
        // hand.
        if (gpResourceMgrPtr) gpResourceMgrPtr->ForcePrepareDiscardableLoad(index);
        package->AddStateFlags(kPackageState_ChunksRead);
    }
    // kInstall_Loading leaves the flags as the steps above set them. The other states jump
    // straight to a finished load, and kInstall_Active alone adds the active flag.
    if (state != kInstall_Loading) {
        package->ClearStateFlags(kPackageState_Loading);
        package->AddStateFlags(kPackageState_Loaded | kPackageState_LoadFinished | kPackageState_PostInitDone |
                               (state == kInstall_Active ? kPackageState_Active : 0u));
    }
    VK_LOG("package", "package %u installed from %zu bytes in memory", index, size);
    return package;
}

// Returns false for an index out of range or one with nothing installed, which lets the destructor
// and Free call it for all indices without checking.
bool PKPackageMgrBC::RemoveInstalledPackage(uint32_t index) {
    PKPackage* package = index < kMaxPackages ? pInstalled[index] : nullptr;
    if (!package) return false;
    // The slot is emptied before the delete so that a lookup cannot return a freed package, and
    // only if it still holds this very package.
    if (GetPackage(index) == package) SetPackageSlot(index, nullptr);
    pInstalled[index] = nullptr;
    delete package;
    return true;
}

// The constructor registers this class for the package list chunk alone, so the chunk's type is
// not looked at here.
bool PKPackageMgrBC::LoadChunk(LDChunk& chunk, BUStream& stream, PKPackage* package) {
    return LoadPackagesInfo(chunk, stream, package);
}

// Turns the main package's list into one PKPackageInfo per entry. False means the data is damaged;
// a list that is refused or skipped still gives true, because the stream has been moved past it
// and reading can go on.
bool PKPackageMgrBC::LoadPackagesInfo(LDChunk& chunk, BUStream& stream, PKPackage* package) {
    if (!package || package->GetIndex() != kMainPackage) {
        VK_LOG("package", "package %u: a package list is only read from the main package: refused",
               package ? package->GetIndex() : kNoRequester);
        chunk.Skip(stream);
        return true;
    }
    const PKPackageInfo* carrier = GetPackageInfo(package->GetIndex());
    const char* carrierName = carrier ? carrier->szFileName : "";
    const size_t carrierLen = std::strlen(carrierName);
    if (carrierLen < kDirSuffix) {
        VK_LOG("package", "package list: carrier name \"%s\" is shorter than %u characters: list skipped",
               carrierName, kDirSuffix);
        chunk.Skip(stream);
        return true;
    }
    // What is left is the carrier's directory, which the listed files share. "L:/Main.pak" has 11
    // characters, so 3 remain, and an entry named "Foo" becomes "L:/Foo.pak".
    const size_t prefixLen = carrierLen - kDirSuffix;
    LDChunk entry;
    while (chunk.ReadSub(entry, stream)) {
        uint8_t b[kEntrySize];
        // A longer entry is accepted and only its first 152 bytes are used. A shorter one ends the
        // whole list, unlike a bad value inside an entry, which costs just that entry.
        if (entry.GetSize() < kEntrySize || stream.Read(b, kEntrySize) != kEntrySize || stream.Fail()) {
            VK_LOG("package", "package list: entry of %u bytes (%u needed)", entry.GetSize(), kEntrySize);
            LDChunk::ReportCorruption(entry.GetType(), entry.GetStartPos(), "package list entry too short");
            chunk.Skip(stream);
            return false;
        }
        // The index is at offset 0, the name at 4, the dependency count at 132 and the 16-bit
        // dependency indices from 136, all little-endian.
        const uint32_t index = RZReadLE32(b);
        const uint8_t* name = b + 4;
        const uint32_t depCount = RZReadLE32(b + 4 + 128);
        size_t nameLen = 0;
        while (nameLen < 128 && name[nameLen]) ++nameLen;
        // Holds the first reason to reject the entry, or null while it is good. The name scan
        // stops at 128, so a length of 128 means no terminator was found. In the file name test
        // the 4 is ".pak": with the 3-character prefix "L:/", a name may have up to 120
        // characters.
        const char* bad = nullptr;
        if (index >= kMaxPackages || index == 0) bad = "package index out of range";
        else if (index == kMainPackage) bad = "the main package's own record";
        else if (nameLen == 128) bad = "name not terminated";
        else if (nameLen == 0) bad = "empty name";
        else if (prefixLen + nameLen + 4 > 127) bad = "file name longer than 127 characters";
        else if (depCount > PKPackageInfo::kMaxDependencies) bad = "more than 8 dependencies";
        uint16_t deps[PKPackageInfo::kMaxDependencies] = {};
        // The test of bad also guards the array: a count above kMaxDependencies has set it
        // already, so the loop never runs past deps or the entry's bytes.
        for (uint32_t d = 0; !bad && d < depCount; ++d) {
            deps[d] = RZReadLE16(b + 4 + 128 + 4 + 2 * d);
            if (deps[d] >= kMaxPackages || deps[d] == 0) bad = "dependency index out of range";
            else if (deps[d] == index) bad = "package depends on itself";
        }
        if (bad) {
            VK_LOG("package", "package list: entry %u skipped: %s", index, bad);
            continue;
        }
        // The record is filled completely before it is exchanged into pInfos, so no reader can
        // find it half written.
        PKPackageInfo* info = new (std::nothrow) PKPackageInfo();
        if (!info) continue;
        std::snprintf(info->szFileName, sizeof(info->szFileName), "%.*s%.*s.pak", int(prefixLen), carrierName,
                      int(nameLen), reinterpret_cast<const char*>(name));
        info->uiDependencyCount = depCount;
        for (uint32_t d = 0; d < depCount; ++d) info->uiDependencies[d] = deps[d];
        // A package that exists keeps the record it was made from (its thread reads it).
        LockSlots();
        // The check and the exchange share one hold of the slot lock. LoadPackage takes the same
        // lock, so no package can be created from the old record between the two.
        const bool inUse = GetPackage(index) != nullptr;
        PKPackageInfo* old = inUse ? nullptr : pInfos[index].exchange(info, std::memory_order_acq_rel);
        UnlockSlots();
        if (inUse) {
            VK_LOG("package", "package list: entry %u skipped: that package is loading or loaded", index);
            delete info;
            continue;
        }
        // An index listed twice ends up with the later entry, as long as its package does not
        // exist yet; the earlier record is freed here.
        delete old;
        VK_LOG("package", "package list: %u = \"%s\", %u dependencies", index, info->szFileName, depCount);
    }
    // A dependency on an index the list does not hold is said now; loading such a package is
    // refused (LoadPackage).
    LockSlots();
    for (uint32_t i = 1; i < kMaxPackages; ++i) {
        const PKPackageInfo* info = pInfos[i];
        if (!info) continue;
        for (uint32_t d = 0; d < info->uiDependencyCount; ++d) {
            if (!pInfos[info->uiDependencies[d]]) {
                VK_LOG("package", "package list: package %u depends on package %u, which the list does not hold", i,
                       unsigned(info->uiDependencies[d]));
            }
        }
    }
    UnlockSlots();
    // Damage found while stepping through the entries makes the result false, but records already
    // stored from earlier entries stay in place.
    const bool damaged = chunk.IsCorrupt();
    chunk.Skip(stream);
    return !damaged && !stream.Fail();
}

// Searches depth first for a dependency without a record and stops at the first. If 5 needs 7, 7
// needs 9 and 9 has no record, from becomes 7 and missing 9. The caller passes kMaxPackages zeroed
// bytes in visited; from and missing are written only when the result is true.
bool PKPackageMgrBC::FindUnlistedDependency(uint32_t index, uint8_t* visited, uint32_t* from,
                                            uint32_t* missing) const {
    // A dependency shared by several packages is followed once.
    if (visited[index]) return false;
    visited[index] = 1;
    const PKPackageInfo* info = pInfos[index];
    if (!info) return false;
    for (uint32_t d = 0; d < info->uiDependencyCount; ++d) {
        const uint32_t dep = info->uiDependencies[d];
        if (!pInfos[dep]) {
            *from = index;
            *missing = dep;
            return true;
        }
        if (FindUnlistedDependency(dep, visited, from, missing)) return true;
    }
    return false;
}

// Depth-first search in which meeting a package still on the current path proves a cycle. With 3
// needing 4 and 4 needing 3, the second visit to 3 finds state 1 and returns true. The state array
// must start zeroed, and after a true result it still holds marks of the path.
bool PKPackageMgrBC::HasCycleFrom(uint32_t index, uint8_t* state) const {
    // state: 0 unseen, 1 on the current path, 2 done.
    if (state[index] == 1) return true;
    // Reaching a finished package again is no cycle: if 3 needs 4 and 5, and both need 6, the
    // second arrival at 6 ends here.
    if (state[index] == 2) return false;
    state[index] = 1;
    const PKPackageInfo* info = pInfos[index];
    if (info) {
        for (uint32_t d = 0; d < info->uiDependencyCount; ++d) {
            if (HasCycleFrom(info->uiDependencies[d], state)) return true;
        }
    }
    state[index] = 2;
    return false;
}

PKPackage* PKPackageMgrBC::LoadPackage(uint32_t index, uint32_t requester, uint32_t loadFlags, LoadingPriorities_e priority) {
    // The slot lock keeps the package list from changing records while they are followed.
    LockSlots();
    PKPackage* p = LoadPackageLocked(index, requester, loadFlags, priority);
    UnlockSlots();
    return p;
}

// Checks the whole dependency tree before anything is created, so a refused load leaves no
// packages behind. The caller must hold the slot lock.
PKPackage* PKPackageMgrBC::LoadPackageLocked(uint32_t index, uint32_t requester, uint32_t loadFlags,
                                             LoadingPriorities_e priority) {
    if (index >= kMaxPackages || !pInfos[index]) {
        VK_LOG("package", "load of package %u refused: no such package in the list", index);
        return nullptr;
    }
    // A package that exists passed these checks when it was created, so a further load request
    // goes straight to its reference count.
    if (!GetPackage(index)) {
        uint8_t* state = new (std::nothrow) uint8_t[kMaxPackages]();
        // If the state array cannot be allocated, the load is refused as if there were a cycle.
        // LoadPackageInternal fills a package's slot only after its dependencies, so on a real
        // cycle it would recurse without end.
        const bool cycle = !state || HasCycleFrom(index, state);
        uint32_t from = 0, missing = 0;
        // The cycle search leaves its done marks behind, and the next search would take any
        // nonzero byte for visited and find nothing.
        if (state && !cycle) std::memset(state, 0, kMaxPackages);
        const bool unlisted = state && !cycle && FindUnlistedDependency(index, state, &from, &missing);
        delete[] state;
        if (cycle) {
            VK_LOG("package", "load of package %u refused: its dependencies form a cycle", index);
            return nullptr;
        }
        if (unlisted) {
            VK_LOG("package", "load of package %u refused: package %u depends on package %u, which the list does not hold",
                   index, from, missing);
            return nullptr;
        }
    }
    return LoadPackageInternal(index, requester, loadFlags, priority);
}

// Returns the existing package with one more reference, or creates the package after its
// dependencies. In both cases the caller owes one UnloadPackage. It recurses with no check of its
// own against cycles, which LoadPackageLocked has ruled out.
PKPackage* PKPackageMgrBC::LoadPackageInternal(uint32_t index, uint32_t requester, uint32_t loadFlags,
                                               LoadingPriorities_e priority) {
    const PKPackageInfo* info = GetPackageInfo(index);
    if (!info) return nullptr;
    if (PKPackage* p = GetPackage(index)) {
        // When the count reached zero, UnloadPackage also took one reference from each dependency.
        // Reviving the package gives those back, so the counts balance again.
        if (p->GetStateFlags() & kPackageState_UnloadRequested) {
            p->ClearStateFlags(kPackageState_UnloadRequested);
            for (uint32_t d = 0; d < info->uiDependencyCount; ++d) UnkillPackage(info->uiDependencies[d]);
            VK_LOG("package", "package %u revived", index);
        }
        const int n = p->AddReference();
        VK_LOG("package", "package %u already loaded: reference count %d", index, n);
        return p;
    }
    // Dependencies come first so that they stand ahead in the queue, which is first in, first out:
    // if 5 needs 7, then 7 is queued and started before 5. A dependency that already exists gains
    // a reference on behalf of this package.
    for (uint32_t d = 0; d < info->uiDependencyCount; ++d) {
        LoadPackageInternal(info->uiDependencies[d], kNoRequester, 0, priority);
    }
    PKPackage* p = new (std::nothrow) PKPackage();
    if (!p || !p->GetStream()) {
        delete p;
        VK_LOG("package", "package %u: out of memory", index);
        return nullptr;
    }
    // The list lock is needed because the loading thread may be walking the list in
    // UpdateActiveLanguage. Appending at the end keeps newly created dependencies ahead of the
    // packages that need them.
    mLoadedCS.Enter();
    if (!pFirstLoaded) {
        pFirstLoaded = p;
    } else {
        PKPackageBC* last = pFirstLoaded;
        while (last->pNextLoaded) last = last->pNextLoaded;
        last->pNextLoaded = p;
    }
    mLoadedCS.Leave();
    SetPackageSlot(index, p);
    // The flags kept in the package's record are added to the caller's. Dependencies are loaded
    // with none from the caller, so they get just their own.
    p->Preload(index, requester, info->uiLoadFlags | loadFlags, priority);
    pQueue[uiQueueCount++] = p;
    // The delay counts from the request, not from the moment the package reaches the head of the
    // queue.
    if (LoadDelay* d = FindLoadDelay(index)) {
        d->uiAskedFrame = RZResourceMgrBC::GetEngineFrame();
        VK_LOG("package", "package %u: load asked at frame %u, held %u frames", index, d->uiAskedFrame, d->uiFrames);
    }
    VK_LOG("package", "package %u \"%s\" created and queued (%u waiting)", index, info->szFileName, GetQueueCount());
    return p;
}

// Refuses a package that is absent, still loading, or neither loaded nor through its post-init
// step; false tells the caller that nothing changed.
bool PKPackageMgrBC::ActivatePackage(uint32_t index, bool on) {
    PKPackage* p = GetPackage(index);
    if (!p) return false;
    const uint32_t f = p->GetStateFlags();
    if ((f & kPackageState_Loading) || !(f & (kPackageState_Loaded | kPackageState_PostInitDone))) {
        return false;
    }
    p->Activate(on);
    return true;
}

// Drops one reference and, at zero, only marks the package; the deletion passes in Update free it
// later. Until then a new load can revive it. A package already marked is left alone, so surplus
// calls do not drive its count below zero.
void PKPackageMgrBC::UnloadPackage(uint32_t index) {
    PKPackage* p = GetPackage(index);
    if (!p || (p->GetStateFlags() & kPackageState_UnloadRequested)) return;
    const int n = p->DropReference();
    VK_LOG("package", "package %u unloaded: reference count %d", index, n);
    if (n > 0) return;
    p->AddStateFlags(kPackageState_UnloadRequested);
    VK_LOG("package", "package %u marked for deletion", index);
    // Gives back the references taken at load. If 5 needs 7 and each has a count of 1, unloading 5
    // marks both; had 7 also been loaded by itself, its count would go from 2 to 1 and it would
    // stay.
    if (const PKPackageInfo* info = pInfos[index]) {
        for (uint32_t d = 0; d < info->uiDependencyCount; ++d) UnloadPackage(info->uiDependencies[d]);
    }
}

// Marks a package and whatever depends on it, however many references they have. If the visited
// array cannot be allocated, nothing is unloaded.
void PKPackageMgrBC::ForceUnloadPackage(uint32_t index) {
    uint8_t* visited = new (std::nothrow) uint8_t[kMaxPackages]();
    if (!visited) return;
    ForceUnloadInternal(index, visited);
    delete[] visited;
}

void PKPackageMgrBC::ForceUnloadInternal(uint32_t index, uint8_t* visited) {
    if (index >= kMaxPackages || visited[index]) return;
    visited[index] = 1;
    PKPackage* p = GetPackage(index);
    if (!p || (p->GetStateFlags() & kPackageState_UnloadRequested)) return;
    // Dependents are forced out first, and each one marked returns its reference on this package.
    // The walk can go on through the recursion because unloading only marks packages and never
    // unlinks them.
    for (PKPackageBC* q = pFirstLoaded; q; q = q->pNextLoaded) {
        const PKPackageInfo* info = pInfos[q->GetIndex() < kMaxPackages ? q->GetIndex() : 0];
        if (!info) continue;
        for (uint32_t d = 0; d < info->uiDependencyCount; ++d) {
            if (info->uiDependencies[d] == index) ForceUnloadInternal(q->GetIndex(), visited);
        }
    }
    while (GetPackage(index) == p && !(p->GetStateFlags() & kPackageState_UnloadRequested)) UnloadPackage(index);
}

// The reverse of UnloadPackage: it adds a reference, and goes down to the dependencies only if the
// package was marked. An unmarked package never gave up its references on them, so a second one
// would keep them alive for good.
void PKPackageMgrBC::UnkillPackage(uint32_t index) {
    PKPackage* p = GetPackage(index);
    if (!p) return;
    p->AddReference();
    if (!(p->GetStateFlags() & kPackageState_UnloadRequested)) return;
    p->ClearStateFlags(kPackageState_UnloadRequested);
    VK_LOG("package", "package %u revived", index);
    if (const PKPackageInfo* info = pInfos[index]) {
        for (uint32_t d = 0; d < info->uiDependencyCount; ++d) UnkillPackage(info->uiDependencies[d]);
    }
}

// The flags are read when a package is created, so a change does not touch one that already
// exists. The lock keeps the package list from replacing the record during the write.
void PKPackageMgrBC::SetPackageLoadFlags(uint32_t index, uint32_t flags) {
    LockSlots();
    if (index < kMaxPackages && pInfos[index]) pInfos[index].load()->uiLoadFlags = flags;
    UnlockSlots();
}

// True when a depends on b, directly or through others. With 5 needing 7 and 7 needing 9, (5, 9)
// is true and (9, 5) is false. A failed allocation also gives false.
bool PKPackageMgrBC::IsChildOf(uint32_t a, uint32_t b) const {
    uint8_t* visited = new (std::nothrow) uint8_t[kMaxPackages]();
    if (!visited) return false;
    const bool r = IsChildOfInternal(a, b, visited);
    delete[] visited;
    return r;
}

bool PKPackageMgrBC::IsChildOfInternal(uint32_t a, uint32_t b, uint8_t* visited) const {
    // The visited mark ends the search even on a list whose dependencies form a cycle, since
    // records are stored without a check for one.
    if (a >= kMaxPackages || visited[a] || !pInfos[a]) return false;
    visited[a] = 1;
    const PKPackageInfo* info = pInfos[a];
    for (uint32_t d = 0; d < info->uiDependencyCount; ++d) {
        if (info->uiDependencies[d] == b || IsChildOfInternal(info->uiDependencies[d], b, visited)) return true;
    }
    return false;
}

// The wait has no time limit. Queued packages count as loading too, and they are started from
// Update, so a waiting caller depends on the thread that runs Update to make progress.
void PKPackageMgrBC::UpdateActiveLanguage(bool wait) {
    // The loading thread calls this while the main thread links and unlinks packages: the walk
    // holds the list lock, and the wait for loads to finish happens outside it.
    for (bool loading = wait; loading;) {
        mLoadedCS.Enter();
        loading = false;
        for (PKPackageBC* p = pFirstLoaded; p && !loading; p = p->pNextLoaded) {
            loading = (p->GetStateFlags() & kPackageState_Loading) != 0;
        }
        mLoadedCS.Leave();
        if (loading) platform::SleepMilliseconds(10);
    }
    mLoadedCS.Enter();
    for (PKPackageBC* p = pFirstLoaded; p; p = p->pNextLoaded) p->UpdateActiveLanguage();
    mLoadedCS.Leave();
}

// Takes no list lock, so it has to run on the thread that links and unlinks packages.
void PKPackageMgrBC::SwapPendingStringTables() {
    for (PKPackageBC* p = pFirstLoaded; p; p = p->pNextLoaded) p->SwapPendingStringTables();
}

// An invalid handle or a package that is not present gives a static empty string instead of null.
const char16_t* PKPackageMgrBC::GetLocalizedString(StringHandle handle, uint32_t sub) const {
    static const char16_t kEmpty[1] = {0};
    PKPackage* p = handle == kInvalidStringHandle ? nullptr : GetPackage(StringHandlePackage(handle));
    return p ? p->GetLocalizedString(StringHandleTable(handle), StringHandleRow(handle), sub) : kEmpty;
}

void PKPackageMgrBC::RemoveCRCFromPak(uint32_t package) {
    if (PKPackage* p = GetPackage(package)) p->ForgetEnvironmentNames();
}

void PKPackageMgrBC::NotifyHUDRemovedFromPackage(uint32_t package, uint32_t window) {
    PKPackage* p = GetPackage(package);
    // A window destroyed while its package is being deleted (by the logic of the package's own
    // objects): its slot is cleared too, or the package would delete it a second time.
    if (!p && mpDeleting && mpDeleting->GetIndex() == package) p = mpDeleting;
    if (p) p->ClearHUDWindowSlot(window);
}

// 0xFFFFFFFF means that the name is not registered.
uint32_t PKPackageMgrBC::FindEnvironmentHandle(uint32_t crc) const {
    uint32_t h = 0xFFFFFFFFu;
    return mEnvironmentNames.Find(crc, &h) ? h : 0xFFFFFFFFu;
}

// The upper 16 bits of a handle are its package, so 0x00050002 belongs to package 5. The name
// stays when another package has registered it since.
void PKPackageMgrBC::RemoveEnvironmentOfPackage(uint32_t crc, uint32_t package) {
    const uint32_t h = FindEnvironmentHandle(crc);
    if (h != 0xFFFFFFFFu && (h >> 16) == package) mEnvironmentNames.Remove(crc);
}

// Links the object in at the head through its own mpPrev and mpNext, so it must not be in another
// list that uses them.
void PKPackageMgrBC::AddGOToDelete(GOGameObj* obj) {
    obj->mpPrev = nullptr;
    obj->mpNext = pGOToDelete;
    pGOToDelete = obj;
}

// Walks by the address of the link, which lets an object be taken out without tracking the one
// before it. Objects that cannot be deleted yet stay listed for a later call; passing true takes
// them regardless.
void PKPackageMgrBC::UpdateGOToDelete(bool all) {
    GOGameObj** link = &pGOToDelete;
    while (GOGameObj* obj = *link) {
        if (!all && !obj->CanBeDeleted()) {
            link = &obj->mpNext;
            continue;
        }
        *link = obj->mpNext;
        // The object is out of the list before Kill and the destructor run, so the list never
        // holds a freed object.
        obj->mpNext = nullptr;
        obj->Kill();
        delete obj;
    }
}

// Starts at most one load per call and none while another is under way. A load counts as under way
// until both its loading flag and its request for the post-load step are gone.
void PKPackageMgrBC::ProcessLoadQueue(bool force) {
    if (PKPackage* current = GetLoadingPackage()) {
        if (current->GetStateFlags() & (kPackageState_Loading | kPackageState_PostLoadRequested)) return;
        pLoading.store(nullptr, std::memory_order_release);
    }
    // New loads wait while resources are being removed, unless the caller forces them.
    if (!force && (gpResourceMgrPtr->IsRemovalInProgress() || gpResourceMgrPtr->IsDeletionPending())) return;
    if (uiQueueCount == 0) return;
    PKPackage* next = pQueue[0];
    // A delayed load holds the queue until its frame.
    if (IsLoadDelayed(next->GetIndex(), RZResourceMgrBC::GetEngineFrame())) return;
    // The delay is used up for this load; its length stays, and the next load request starts it
    // again.
    if (LoadDelay* d = FindLoadDelay(next->GetIndex())) d->uiAskedFrame = 0xFFFFFFFFu;
    // Published before the queue shrinks, so that the stream workers never see a gap.
    pLoading.store(next, std::memory_order_release);
    for (uint32_t i = 1; i < uiQueueCount; ++i) pQueue[i - 1] = pQueue[i];
    pQueue[--uiQueueCount] = nullptr;
    next->StartLoad();
    // On a clock that follows the frames the load, and the resource threads' work it causes,
    // run while the main thread waits, so that neither the frame it ends in nor what the rest of
    // this frame sees of it follows the host's speed (its post-load step comes in the next
    // frame's update, as after any load).
    if (platform::ClockFollowsFrames()) {
        RZBackgroundGate::Open();
        next->WaitForLoadingThread();
        gpResourceMgrPtr->WaitForBackgroundWork();
    }
}

PKPackageMgrBC::LoadDelay* PKPackageMgrBC::FindLoadDelay(uint32_t index) {
    for (uint32_t i = 0; i < uiDelayCount; ++i) {
        if (mDelays[i].uiIndex == index) return &mDelays[i];
    }
    return nullptr;
}

const PKPackageMgrBC::LoadDelay* PKPackageMgrBC::FindLoadDelay(uint32_t index) const {
    return const_cast<PKPackageMgrBC*>(this)->FindLoadDelay(index);
}

// Changing a delay keeps its start frame, so a load already being held follows the new length.
// Entries are never removed: a delay of 0 holds nothing but still takes one of the kMaxLoadDelays
// places.
bool PKPackageMgrBC::SetLoadDelay(uint32_t index, uint32_t frames) {
    if (LoadDelay* d = FindLoadDelay(index)) {
        d->uiFrames = frames;
        return true;
    }
    if (uiDelayCount == kMaxLoadDelays) {
        VK_LOG("package", "load delay of package %u refused: %u packages are delayed already", index, kMaxLoadDelays);
        return false;
    }
    // 0xFFFFFFFF means that no load has been asked since the delay was set, so a load queued
    // before this call is not held by it.
    mDelays[uiDelayCount++] = {index, frames, 0xFFFFFFFFu};
    return true;
}

uint32_t PKPackageMgrBC::GetLoadDelay(uint32_t index) const {
    const LoadDelay* d = FindLoadDelay(index);
    return d != nullptr ? d->uiFrames : 0;
}

// A load asked at frame 100 with a delay of 30 is held through frame 129 and may start at 130. The
// sum is made in 64 bits so that a large delay cannot wrap round and end at once.
bool PKPackageMgrBC::IsLoadDelayed(uint32_t index, uint32_t frame) const {
    const LoadDelay* d = FindLoadDelay(index);
    return d != nullptr && d->uiAskedFrame != 0xFFFFFFFFu && uint64_t(frame) < uint64_t(d->uiAskedFrame) + d->uiFrames;
}

// Also gives up the loading place if this package has it, as ProcessLoadQueue would otherwise read
// the flags of a deleted package.
void PKPackageMgrBC::RemoveFromQueue(PKPackage* package) {
    for (uint32_t i = 0; i < uiQueueCount; ++i) {
        if (pQueue[i] != package) continue;
        for (uint32_t j = i + 1; j < uiQueueCount; ++j) pQueue[j - 1] = pQueue[j];
        pQueue[--uiQueueCount] = nullptr;
        break;
    }
    if (GetLoadingPackage() == package) pLoading.store(nullptr, std::memory_order_release);
}

// A package that is not in the list leaves the list unchanged.
void PKPackageMgrBC::Unlink(PKPackage* package) {
    mLoadedCS.Enter();
    PKPackageBC** link = reinterpret_cast<PKPackageBC**>(&pFirstLoaded);
    while (*link && *link != package) link = &(*link)->pNextLoaded;
    if (*link) *link = package->pNextLoaded;
    package->pNextLoaded = nullptr;
    mLoadedCS.Leave();
}

// The package leaves the queue, the loaded list and its slot before it is deleted, so none of them
// can lead to freed memory. The index is copied first because the log line needs it after the
// delete.
void PKPackageMgrBC::DeletePackage(PKPackage* p) {
    const uint32_t index = p->GetIndex();
    RemoveFromQueue(p);
    LockSlots();
    gpResourceMgrPtr->SetRemovalInProgress();
    UnlockSlots();
    Unlink(p);
    if (index < kMaxPackages && GetPackage(index) == p) SetPackageSlot(index, nullptr);
    // The slot is empty by now, so this pointer is how NotifyHUDRemovedFromPackage still finds the
    // package while its destructor runs.
    mpDeleting = p;
    delete p;
    mpDeleting = nullptr;
    VK_LOG("package", "package %u deleted", index);
}

// Packages are updated first, then marked ones deleted, and the queue is served last, so a load is
// started after this frame's deletions.
void PKPackageMgrBC::Update(float dt, bool force) {
    VK_LOG("passes", "PKPackageMgrBC::Update %.9g %d", double(dt), force ? 1 : 0);
    for (PKPackageBC* p = pFirstLoaded; p; p = p->pNextLoaded) static_cast<PKPackage*>(p)->Update();
    UpdateGOToDelete(false);
    gpResourceMgrPtr->GetRefResRequestThread().HoldSignals();
    uint32_t lastMarked = 0xFFFFFFFFu;
    // Deleting a package can free its dependencies for deletion, so passes repeat until the number
    // of marked packages stops falling. If 5 needs 7 and 7 stands first in the list, pass one
    // counts 2 and deletes 5, pass two counts 1 and deletes 7, and pass three counts 0 and ends.
    for (;;) {
        uint32_t marked = 0;
        PKPackageBC* p = pFirstLoaded;
        while (p) {
            PKPackage* pkg = static_cast<PKPackage*>(p);
            // The next package is taken before this one may be deleted.
            p = p->pNextLoaded;
            const uint32_t f = pkg->GetStateFlags();
            if (!(f & kPackageState_UnloadRequested)) continue;
            ++marked;
            if ((f & kPackageState_StreamInUse) || pkg->IsStreamHeld() || pkg->HasDependentPackage()) {
                // Logged in the first pass only, so that repeated passes do not repeat the line.
                if (lastMarked == 0xFFFFFFFFu) VK_LOG("package", "package %u marked: waits for its dependents", pkg->GetIndex());
                continue;
            }
            // A package that cannot go yet is cleaned up again in later passes and frames, so
            // CleanUp has to bear repeated calls. The flags are read afresh below because f was
            // taken before it ran.
            pkg->CleanUp();
            if (pkg->AnyPostMessagePending() || pkg->HasLoadingThread() ||
                (pkg->GetStateFlags() & kPackageState_PostLoadRequested)) {
                continue;
            }
            DeletePackage(pkg);
        }
        if (marked == 0 || marked == lastMarked) break;
        lastMarked = marked;
    }
    gpResourceMgrPtr->GetRefResRequestThread().ReleaseSignals();
    ProcessLoadQueue(force);
}

// Tears down all packages at once, blocking where Update would wait for a later frame. The package
// records are kept; the destructor frees them. False means that some package still had its stream
// flagged in use with no loader holding it.
bool PKPackageMgrBC::Free() {
    VK_LOG("engine", "PKPackageMgrBC::Free");
    bool clean = true;
    if (PKPackage* current = GetLoadingPackage()) {
        if (current->GetStateFlags() & kPackageState_Loading) {
            current->AddStateFlags(kPackageState_UnloadRequested);
            // A failed load may keep its loading flag, so the failed flag ends the wait as well
            // and the flag is cleared by hand afterwards.
            while ((current->GetStateFlags() & kPackageState_Loading) && !(current->GetStateFlags() & kPackageState_Failed)) {
                platform::SleepMilliseconds(10);
            }
            current->ClearStateFlags(kPackageState_Loading | kPackageState_ThreadStarted);
        }
    }
    while (pFirstLoaded) {
        PKPackage* victim = nullptr;
        for (PKPackageBC* p = pFirstLoaded; p; p = p->pNextLoaded) {
            // Takes the first package that nothing depends on. If there is none, the last in the
            // list is taken anyway, so each round removes one package and the loop ends.
            if (!p->HasDependentPackage()) {
                victim = static_cast<PKPackage*>(p);
                break;
            }
            if (!p->pNextLoaded) victim = static_cast<PKPackage*>(p);
        }
        victim->Activate(false);
        victim->Update();
        victim->AddStateFlags(kPackageState_UnloadRequested);
        LockSlots();
        gpResourceMgrPtr->SetRemovalInProgress();
        UnlockSlots();
        // A loader stuck on a failed stream does not hold the termination up, nor does the
        // in-use flag without a loader holding the stream: the package is marked, so no loader
        // can take it any more and nothing would ever clear that flag.
        // The wait is on the holders' count: a loader's last touch of the package is its release
        // of that count, so the package is deleted only after it.
        while (victim->IsStreamHeld() && !(victim->GetStream() && victim->GetStream()->Fail())) {
            platform::SleepMilliseconds(10);
        }
        if (!victim->IsStreamHeld() && (victim->GetStateFlags() & kPackageState_StreamInUse)) {
            platform::LogAlways("package", "package %u: stream flagged in use with no loader holding it; not waited for",
                                victim->GetIndex());
            clean = false;
        }
        DeletePackage(victim);
        UpdateGOToDelete(true);
    }
    // Installed packages have to be deleted before the slots are wiped; the loop above does not
    // see them, since they are not in the loaded list.
    for (uint32_t i = 0; i < kMaxPackages; ++i) RemoveInstalledPackage(i);
    for (auto& p : pPackages) p.store(nullptr, std::memory_order_release);
    uiQueueCount = 0;
    pLoading.store(nullptr, std::memory_order_release);
    return clean;
}

// Returns null when the bookkeeping agrees, otherwise a text for the first rule found broken. It
// changes nothing.
const char* PKPackageMgrBC::Validate() const {
    uint32_t listed = 0;
    for (PKPackageBC* p = pFirstLoaded; p; p = p->pNextLoaded) {
        ++listed;
        const uint32_t index = p->GetIndex();
        if (index >= kMaxPackages || GetPackage(index) != p) return "loaded package not in its slot";
        const uint32_t f = p->GetStateFlags();
        // The mark and the count must agree both ways: a marked package has no references left,
        // and an unmarked one has at least one.
        if ((f & kPackageState_UnloadRequested) && p->GetReferenceCount() > 0) return "marked package still referenced";
        if (!(f & kPackageState_UnloadRequested) && p->GetReferenceCount() <= 0) return "unmarked package without reference";
        const PKPackageInfo* info = pInfos[index];
        if (!info) return "loaded package without information";
        if (!(f & kPackageState_UnloadRequested)) {
            for (uint32_t d = 0; d < info->uiDependencyCount; ++d) {
                // Marked packages are exempt from this test, as they have already given up their
                // references on their dependencies.
                if (pInfos[info->uiDependencies[d]] && !GetPackage(info->uiDependencies[d])) {
                    return "live package with a missing dependency";
                }
            }
        }
    }
    uint32_t slots = 0;
    for (uint32_t i = 0; i < kMaxPackages; ++i) {
        if (GetPackage(i)) ++slots;
    }
    if (slots != listed) return "slots and loaded list differ";
    for (uint32_t i = 0; i < uiQueueCount; ++i) {
        if (!(pQueue[i]->GetStateFlags() & kPackageState_Loading)) return "queued package without flag 0x4";
    }
    uint8_t* state = new (std::nothrow) uint8_t[kMaxPackages]();
    bool cycle = false;
    // One state array serves all starting points, so packages finished in one search are not
    // followed again in the next. If it could not be allocated, the cycle check is left out.
    for (PKPackageBC* p = pFirstLoaded; p && state && !cycle; p = p->pNextLoaded) cycle = HasCycleFrom(p->GetIndex(), state);
    delete[] state;
    if (cycle) return "dependency cycle among loaded packages";
    return nullptr;
}
