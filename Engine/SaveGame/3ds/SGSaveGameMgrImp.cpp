// The save-game service on this platform: "data:" over the host save directory. A save goes
// to a temporary file that replaces the old one only once it is complete and on the medium,
// so a failed or interrupted save leaves the previous file whole.
#include "Engine/SaveGame/3ds/SGSaveGameMgrImp.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "BaseUtils/BUScopedLock.h"
#include "Engine/3ds/KNEngineMgrImp.h"
#include "Engine/GameLogic/GLRegisteredLogic.h"
#include "Engine/EngineMessages.h"
#include "Platform/Fs/SaveData.h"
#include "Platform/Os/Clock.h"
#include "Platform/Os/Log.h"

using platform::FsResult;

// Carries out save, load, delete, exists and list requests on a service thread. A request stores
// its name and data and is posted by Accept; RunCommand then executes it under the engine's save
// lock, mounts the medium if needed and leaves the answer in mResult. Update sees the thread idle
// again and sends the message that belongs to the operation. The file name, the save request and
// mResult belong to the thread from the post until it is idle, so other code must leave them alone
// in that time.
alignas(16) unsigned char guiSaveGameMgrBuf[sizeof(SGSaveGameMgrImp)];
SGSaveGameMgrImp* gpSaveGameMgrPtr = nullptr;

namespace {

constexpr unsigned kThreadStack = 16 * 1024;
constexpr int kThreadPriority = 10;
// DoList holds 17 entries and then 16 more on the thread's stack, besides its path buffers, so
// raising this number may call for a larger kThreadStack.
constexpr unsigned kMaxListedEntries = 16;

struct OperationInfo {
    uint8_t operation;
    uint32_t message;
    const char* name;
};
// An operation passed to Accept must have an entry here: Accept uses the entry it finds
// unconditionally, and Update takes the message to send from it.
const OperationInfo kOperations[] = {
    {kSaveGameOp_Save, kMsg_SaveGameSaved, "save"},
    {kSaveGameOp_Load, kMsg_SaveGameLoaded, "load"},
    {kSaveGameOp_Delete, kMsg_SaveGameDeleted, "delete"},
    {kSaveGameOp_List, kMsg_SaveGameListed, "list"},
    {kSaveGameOp_Exists, kMsg_SaveGameExists, "exists"},
};

const OperationInfo* FindOperation(uint8_t operation) {
    for (const OperationInfo& o : kOperations) {
        if (o.operation == operation) return &o;
    }
    return nullptr;
}

// Copies at most size - 1 characters and terminates.
void CopyName(char* out, size_t size, const char* in) {
    // A null name becomes an empty string and a long one is cut: with a size of 8, "savegame1" is
    // stored as "savegam". The size must be at least 1, or size - 1 wraps around.
    size_t n = in ? strnlen(in, size - 1) : 0;
    if (n) std::memcpy(out, in, n);
    out[n] = 0;
}

}  // namespace

SGSaveGameMgrImp::SGSaveGameMgrImp() : mThread(this) {
    VK_LOG("engine", "construct SGSaveGameMgrImp");
    // The thread is created in the body, after the members that its commands work with have been
    // initialised.
    mThread.Create(kThreadPriority, kThreadStack + BUThreadBC::GetExtraStackSize(), "SaveGameMgrThread");
}

SGSaveGameMgrImp::~SGSaveGameMgrImp() {
    VK_LOG("engine", "destroy SGSaveGameMgrImp");
    ClearGameInfo();
    delete mpSaveRequest;
    mpSaveRequest = nullptr;
    mThread.RequestQuit();
    // The wake follows the quit request so that a thread asleep for want of commands gets to see
    // it. The join then keeps this object in existence until the thread has left it.
    mThread.Wake();
    mThread.JoinThread();
    // The base destructor frees the loaded and saving data.
}

int SGSaveGameMgrImp::Accept(uint8_t operation, SaveGameCommands_e command, const char* name) {
    mucPending.store(operation, std::memory_order_release);
    mResult.ucDeviceState = kDeviceState_Ok;
    CopyName(mszCurrentFileName, sizeof(mszCurrentFileName), name);
    // Remembers which file is the game's own, so DoList can look for it in a crowded directory. A
    // delete or a list leaves the earlier name in place.
    if (operation == kSaveGameOp_Save || operation == kSaveGameOp_Load || operation == kSaveGameOp_Exists)
        CopyName(mszGameFileName, sizeof(mszGameFileName), name);
    VK_LOG("savegame", "%s \"%s\" requested", FindOperation(operation)->name, mszCurrentFileName);
    // Posted last, because from here on the thread may read the names and the save request and
    // write mResult.
    mThread.Post(command);
    return kRequestAccepted;
}

int SGSaveGameMgrImp::SaveGame(const char* name, const char* text, unsigned headerValue, const void* data,
                               unsigned length, SaveGameFlags_e flags) {
    if (!CanAccept(name, true)) return kRequestRefused;
    // Allocated before anything is changed, so running out of memory leaves the earlier request
    // and its data untouched.
    SGSaveRequest* request = new (std::nothrow) SGSaveRequest{text, headerValue, data, length, uint8_t(flags)};
    if (!request) {
        mResult.ucResult = kSaveGameResult_Failed;
        return kRequestRefused;
    }
    // A game may save the same buffer again; freeing it here would destroy the data about to be
    // written.
    if (data != mpSavingData) ReleaseCurrentSavingData();
    // The buffer now belongs to the manager and is freed by a later save with another buffer or by
    // the base destructor. The caller must not free it, nor change it while the save runs. A
    // refused request takes nothing over.
    mpSavingData = static_cast<uint8_t*>(const_cast<void*>(data));
    muiSavingSize = length;
    delete mpSaveRequest;
    mpSaveRequest = request;
    return Accept(kSaveGameOp_Save, kSaveGameCommand_Save, name);
}

int SGSaveGameMgrImp::LoadGame(const char* name) {
    if (!CanAccept(name, true)) return kRequestRefused;
    // Released only once accepted: a refused request must not free data a pending load fills.
    ReleaseGameData(mpLoadedData);
    return Accept(kSaveGameOp_Load, kSaveGameCommand_Load, name);
}

int SGSaveGameMgrImp::DeleteGame(const char* name) {
    if (!CanAccept(name, true)) return kRequestRefused;
    return Accept(kSaveGameOp_Delete, kSaveGameCommand_Delete, name);
}

int SGSaveGameMgrImp::SaveGameExists(const char* name) {
    if (!CanAccept(name, true)) return kRequestRefused;
    return Accept(kSaveGameOp_Exists, kSaveGameCommand_Exists, name);
}

int SGSaveGameMgrImp::RefreshGameList(bool) {
    if (!CanAccept(nullptr, false)) return kRequestRefused;
    ClearGameInfo();
    // The name given here becomes the directory DoList reads and the front of each path, so an
    // entry "slot1" is opened as "data:/slot1".
    return Accept(kSaveGameOp_List, kSaveGameCommand_List, "data:");
}

// Answers at once on the calling thread, without a command or a message.
uint8_t SGSaveGameMgrImp::HasEnoughRoomFor(unsigned size) {
    uint64_t freeBytes = 0;
    FsResult r = platform::SaveDataGetFreeBytes(&freeBytes);
    // A medium short of room reports device state 6 (full), so the game can say so and go on;
    // a medium that cannot be asked reports its own state.
    uint8_t device = kDeviceState_Ok;
    uint8_t result = GetSavegameResultFromNNResult(r, &device) == kSaveGameResult_Ok ? kSaveGameResult_Ok
                                                                                     : kSaveGameResult_Failed;
    // The size is compared as given, and exactly that much free space is enough. The header is not
    // added: a save of 1000 bytes writes 1004.
    if (result == kSaveGameResult_Ok && freeBytes < size) {
        result = kSaveGameResult_Failed;
        device = kDeviceState_Full;
    }
    if (result != kSaveGameResult_Ok) VK_LOG("savegame", "room for %u bytes: none (device state %u)", size, device);
    if (!IsBusy()) SetResult(result, device);  // a running operation's thread owns the result
    return result;
}

// Splits one platform result into what happened to the file and what state the medium is in.
// Description 205 gives failed with the medium full, 120 gives not found and 395 gives damaged,
// the last two with the medium in order. The state is written on every path, so deviceState must
// not be null.
uint8_t SGSaveGameMgrImp::GetSavegameResultFromNNResult(FsResult result, uint8_t* deviceState) {
    *deviceState = kDeviceState_Ok;
    if (!platform::FsFailed(result)) return kSaveGameResult_Ok;
    // The description ranges below have their meaning only within the file system's own module, so
    // a failure from elsewhere stays a plain failure.
    if (platform::FsResultModule(result) != platform::kFsModule) return kSaveGameResult_Failed;
    uint32_t d = platform::FsResultDescription(result);
    if ((d >= 130 && d <= 179) || (d >= 280 && d <= 339)) {
        *deviceState = kDeviceState_Unusable;
        return kSaveGameResult_Failed;
    }
    if (d >= 390 && d <= 399) return kSaveGameResult_Damaged;
    if (d >= 100 && d <= 129) return kSaveGameResult_NotFound;
    if (d >= 200 && d <= 219) {
        *deviceState = kDeviceState_Full;
        return kSaveGameResult_Failed;
    }
    return kSaveGameResult_Failed;
}

void SGSaveGameMgrImp::SetResult(FsResult result) {
    uint8_t device = kDeviceState_Ok;
    uint8_t r = GetSavegameResultFromNNResult(result, &device);
    SetResult(r, device);
}

void SGSaveGameMgrImp::SetResult(uint8_t result, uint8_t deviceState) {
    mResult.ucResult = result;
    mResult.ucDeviceState = deviceState;
}

bool SGSaveGameMgrImp::BuildPath(char* out, unsigned size) const {
    // snprintf returns the length the whole path needs, so a result of size or more means it was
    // cut. In a buffer of 300, a name of 293 characters fits (299 with "data:/") and one of 294 is
    // refused, which keeps a cut name from reaching another file.
    int n = std::snprintf(out, size, "%s/%s", "data:", mszCurrentFileName);
    return n > 0 && unsigned(n) < size;
}

uint8_t SGSaveGameMgrImp::Mount() {
    FsResult r = platform::SaveDataMount();
    if (platform::FsFailed(r) && platform::FsResultModule(r) == platform::kFsModule &&
        platform::FsResultDescription(r) >= 340 && platform::FsResultDescription(r) <= 399) {
        // The archive is missing or damaged: format it and try again.
        VK_LOG("savegame", "formatting data: (result 0x%08x)", r);
        r = platform::SaveDataFormat(10, 10);
        // The mount is retried once, and r keeps the result of the last step tried, so the check
        // below covers a failed format as well as a failed second mount.
        if (!platform::FsFailed(r)) r = platform::SaveDataMount();
    }
    if (platform::FsFailed(r)) {
        if (platform::FsResultDescription(r) == platform::kFsDesc_NotADirectory) {
            VK_LOG("savegame", "cannot mount data: the save directory is a file, not a directory (result 0x%08x)", r);
        } else {
            VK_LOG("savegame", "cannot mount data: (result 0x%08x)", r);
        }
        // The full answer is set here, so RunCommand can return straight away when the mount
        // fails.
        SetResult(kSaveGameResult_Failed, kDeviceState_Unusable);
        return kSaveGameResult_Failed;
    }
    mbMounted.store(1, std::memory_order_release);
    return kSaveGameResult_Ok;
}

void SGSaveGameMgrImp::RunCommand(uint8_t command) {
    // Resets the stage to 0 on every way out, including the early return after a failed mount. It
    // is declared before the lock, so it is destroyed after it and the stage drops to 0 only once
    // the lock is released.
    struct Stage {
        std::atomic<uint8_t>& stage;
        ~Stage() { stage.store(0, std::memory_order_release); }
    } stage{mucThreadStage};
    // Stage 1 means waiting for the save lock and stage 2 means holding it. Update reads the
    // difference to decide whether waiting for this thread is worthwhile.
    mucThreadStage.store(1, std::memory_order_release);
    BUScopedLock<BUCriticalSection> lock(KNEngineMgrImp::smSaveGameCS);
    mucThreadStage.store(2, std::memory_order_release);
    // The medium is mounted by the first command that needs it, and a failed mount is tried again
    // by the next one. Quitting needs no medium.
    if (!IsMounted() && command != kSaveGameCommand_Quit && Mount() != kSaveGameResult_Ok) return;
    switch (command) {
        case kSaveGameCommand_Save:
            DoSave();
            break;
        case kSaveGameCommand_Load:
            DoLoad();
            break;
        case kSaveGameCommand_Delete:
            DoDelete();
            break;
        case kSaveGameCommand_Exists:
            DoExists();
            break;
        case kSaveGameCommand_List:
            DoList();
            break;
        default:
            SetResult(kSaveGameResult_Ok, kDeviceState_Ok);
            break;
    }
}

void SGSaveGameMgrImp::DoSave() {
    char path[300];
    if (!BuildPath(path, sizeof(path)) || !mpSaveRequest) {
        SetResult(kSaveGameResult_Failed, kDeviceState_Ok);
        return;
    }
    // Every step is checked: a failed header write, data write or commit is a failed save,
    // and the previous file then stays as it was.
    platform::SaveDataFile file;
    FsResult r = file.OpenWrite(path);
    if (!platform::FsFailed(r)) {
        uint32_t h = mpSaveRequest->uiHeader;
        // The header is stored low byte first whatever the machine's byte order: 0x12345678
        // becomes 78 56 34 12. DoList puts it together in the same order, so the two must change
        // together.
        const uint8_t header[4] = {uint8_t(h), uint8_t(h >> 8), uint8_t(h >> 16), uint8_t(h >> 24)};
        r = file.Write(header, sizeof(header));
    }
    if (!platform::FsFailed(r) && mpSaveRequest->uiLength > 0) {
        // Null data with a length above 0 is turned into a failure, so the commit below is
        // skipped.
        r = mpSaveRequest->pData ? file.Write(mpSaveRequest->pData, mpSaveRequest->uiLength)
                                 : platform::FsMakeFailure(platform::kFsDesc_InvalidPath);
    }
    if (!platform::FsFailed(r)) r = file.Commit();
    file.Close();
    SetResult(r);
    VK_LOG("savegame", "saved %s: %u + 4 bytes, result %u", path, mpSaveRequest->uiLength, mResult.ucResult);
}

void SGSaveGameMgrImp::DoLoad() {
    char path[300];
    if (!BuildPath(path, sizeof(path))) {
        SetResult(kSaveGameResult_Failed, kDeviceState_Ok);
        return;
    }
    platform::SaveDataFile file;
    int64_t size = 0;
    FsResult r = file.OpenRead(path);
    if (!platform::FsFailed(r)) r = file.GetSize(&size);
    if (platform::FsFailed(r)) {
        SetResult(r);
        return;
    }
    // The first 4 bytes are the header, so the smallest file that loads has 5 bytes and yields 1
    // byte of data.
    if (size <= 4) {
        SetResult(kSaveGameResult_Damaged, kDeviceState_Ok);
        VK_LOG("savegame", "load %s: %lld bytes, too short for its header", path, (long long)size);
        return;
    }
    // Keeps the length within 31 bits, so the narrowing to unsigned below loses nothing.
    if (size - 4 > int64_t(0x7FFFFFFF)) {
        SetResult(kSaveGameResult_Failed, kDeviceState_Ok);
        return;
    }
    unsigned length = unsigned(size - 4);
    uint8_t* data = new (std::nothrow) uint8_t[length];
    if (!data) {
        SetResult(kSaveGameResult_Failed, kDeviceState_Ok);
        return;
    }
    size_t got = 0;
    // The header is skipped and not handed to the game by a load; DoList is where its value is
    // reported.
    r = file.Seek(4);
    if (!platform::FsFailed(r)) r = file.Read(data, length, &got);
    // Only the whole file counts as a load: a short read is damaged data.
    if (!platform::FsFailed(r) && got != length) r = platform::FsMakeFailure(platform::kFsDesc_DataDamaged);
    if (platform::FsFailed(r)) {
        delete[] data;
        mpLoadedData = nullptr;
        muiLoadedSize = 0;
        SetResult(r);
    } else {
        // The buffer passes to the manager here, after the whole read has succeeded, so the game
        // never gets to see a partly filled one. The next accepted load releases it.
        mpLoadedData = data;
        muiLoadedSize = length;
        SetResult(kSaveGameResult_Ok, kDeviceState_Ok);
    }
    VK_LOG("savegame", "loaded %s: %zu of %u bytes, result %u", path, got, length, mResult.ucResult);
}

void SGSaveGameMgrImp::DoDelete() {
    char path[300];
    if (!BuildPath(path, sizeof(path))) {
        SetResult(kSaveGameResult_Failed, kDeviceState_Ok);
        return;
    }
    SetResult(platform::SaveDataDeleteFile(path));
}

void SGSaveGameMgrImp::DoExists() {
    char path[300];
    if (!BuildPath(path, sizeof(path))) {
        SetResult(kSaveGameResult_Failed, kDeviceState_Ok);
        return;
    }
    platform::SaveDataFile file;
    // A file exists if it can be opened for reading. Its contents are not looked at, so one that a
    // load would call damaged still counts.
    SetResult(file.OpenRead(path));
}

void SGSaveGameMgrImp::DoList() {
    char dirPath[300];
    std::snprintf(dirPath, sizeof(dirPath), "%s/", mszCurrentFileName);
    platform::SaveDataDirectory dir;
    // The first 16 entries in name order, and one more slot for the game's own file when it
    // sorts after them: a directory crowded by other files must not hide the game's save.
    platform::SaveDataEntry entries[kMaxListedEntries + 1];
    uint32_t count = 0;
    uint32_t cut = 0;
    FsResult r = dir.Open(dirPath);
    if (!platform::FsFailed(r)) r = dir.Read(entries, kMaxListedEntries, &count);
    // With no game file name known yet there is nothing to search for, so the spare slot stays
    // unused.
    bool ownListed = mszGameFileName[0] == 0;
    for (uint32_t i = 0; i < count && !ownListed; ++i) ownListed = std::strcmp(entries[i].name, mszGameFileName) == 0;
    // Only a full first read can mean that more entries follow; a shorter one has reached the end
    // of the directory.
    if (!platform::FsFailed(r) && count == kMaxListedEntries) {
        platform::SaveDataEntry rest[kMaxListedEntries];
        uint32_t got = 0;
        // Reads on until a batch comes back short. With 20 entries the second read gets 4 and ends
        // the loop; if the game's own file is among them, count becomes 17 and cut 3.
        do {
            r = dir.Read(rest, kMaxListedEntries, &got);
            for (uint32_t i = 0; !platform::FsFailed(r) && i < got; ++i) {
                if (!ownListed && std::strcmp(rest[i].name, mszGameFileName) == 0) {
                    // This lands in the spare slot at index 16. ownListed then stops a second
                    // match from writing past the array.
                    entries[count++] = rest[i];
                    ownListed = true;
                } else {
                    ++cut;
                }
            }
        } while (!platform::FsFailed(r) && got == kMaxListedEntries);
    }
    dir.Close();
    if (platform::FsFailed(r)) {
        SetResult(r);
        return;
    }
    if (cut > 0) {
        VK_LOG("savegame", "list: %u entries past the first %u left out%s", cut, kMaxListedEntries,
               count > kMaxListedEntries ? " (the game's own file is listed)" : "");
    }
    unsigned files = 0;
    // The lists are sized by the regular files alone, the same test that lets an entry through in
    // the loop below, so filled cannot exceed files.
    for (uint32_t i = 0; i < count; ++i) files += entries[i].isRegular ? 1 : 0;
    if (!InitGameInfo(files)) {
        SetResult(kSaveGameResult_Failed, kDeviceState_Ok);
        return;
    }
    // Each regular file is listed. One too short to be a save (4 bytes or less: a load refuses
    // it) or whose header cannot be read is listed marked damaged, so the game can show it;
    // anything that is not a regular file (FIFO, link, device) is reported and left out.
    unsigned filled = 0;
    unsigned damaged = 0;
    unsigned leftOut = 0;
    r = platform::kFsSuccess;
    for (uint32_t i = 0; i < count; ++i) {
        if (entries[i].isDirectory) continue;
        if (!entries[i].isRegular) {
            VK_LOG("savegame", "list: \"%s\" is not a regular file: left out", entries[i].name);
            ++leftOut;
            continue;
        }
        char path[sizeof(mszCurrentFileName) + sizeof(entries[i].name) + 2];
        int length = std::snprintf(path, sizeof(path), "%s/%s", mszCurrentFileName, entries[i].name);
        platform::SaveDataFile file;
        // Starts at zero so that a file whose header could not be read is listed with a defined
        // header value.
        uint8_t header[4] = {0};
        size_t got = 0;
        int64_t size = 0;
        FsResult fr = length > 0 && size_t(length) < sizeof(path) ? file.OpenRead(path)
                                                                 : platform::FsMakeFailure(platform::kFsDesc_InvalidPath);
        if (!platform::FsFailed(fr)) fr = file.GetSize(&size);
        if (!platform::FsFailed(fr)) fr = file.Read(header, sizeof(header), &got);
        if (!platform::FsFailed(fr) && (got != sizeof(header) || size <= 4))
            fr = platform::FsMakeFailure(platform::kFsDesc_DataDamaged);
        // A file that cannot be opened counts as damaged too, and the loop goes on: one bad file
        // does not fail the whole list.
        const bool isDamaged = platform::FsFailed(fr);
        if (isDamaged) {
            VK_LOG("savegame", "list: \"%s\" is damaged (result 0x%08x, %lld bytes): listed as damaged", entries[i].name,
                   fr, (long long)size);
            ++damaged;
        }
        SGGameInfo* info = new (std::nothrow) SGGameInfo;
        if (!info) {
            // Running out of memory ends the list early. The entries made so far stay in it, and
            // the failed result tells that it is incomplete.
            r = platform::FsMakeFailure(platform::kFsDesc_Unknown);
            break;
        }
        CopyName(info->szFileName, sizeof(info->szFileName), entries[i].name);
        CopyName(info->szName, sizeof(info->szName), entries[i].name);
        info->uiHeader = uint32_t(header[0]) | uint32_t(header[1]) << 8 | uint32_t(header[2]) << 16 |
                         uint32_t(header[3]) << 24;
        // The mark and the entry share one index, so filled may advance only after both are
        // stored.
        mpucGameDamaged[filled] = isDamaged ? 1 : 0;
        mppGameList[filled++] = info;
    }
    // Counts what was really stored, since after an early end the lists have room for more entries
    // than they hold.
    muiGameCount = filled;
    SetResult(r);
    VK_LOG("savegame", "listed %u saved games of %u entries (%u damaged, %u left out), result %u", filled, count,
           damaged, leftOut, mResult.ucResult);
}

void SGSaveGameMgrImp::Update(float dt) {
    VK_LOG("passes", "SGSaveGameMgrImp::Update %.9g", dt);
    uint8_t pending = mucPending.load(std::memory_order_acquire);
    if (pending == kSaveGameOp_None) return;
    // On a clock that is not the host's (the frame clock of repeatable runs) the result is
    // delivered on the first pass after the request, however busy the machine is: the pass
    // waits for the service's thread (bounded; a medium that hangs is answered later). A thread
    // kept waiting for the save lock (held while the platform has control, as during a sleep) is
    // not waited for: its result comes on a later pass.
    int lockWaitMs = 0;
    // Gives up after 5000 sleeps of a millisecond, about five seconds or somewhat more. On the
    // host clock the condition fails at once and there is no waiting.
    for (int i = 0; i < 5000 && !platform::UsingHostClock() && mThread.GetCommand() != kSaveGameCommand_Idle; ++i) {
        // Only an unbroken wait for the lock counts: reaching another stage sets the counter back
        // to 0, and the 21st check in a row at stage 1 ends the waiting.
        if (mucThreadStage.load(std::memory_order_acquire) != 1) lockWaitMs = 0;
        else if (++lockWaitMs > 20) break;
        platform::SleepMilliseconds(1);
    }
    // The operation stays pending, so a later pass checks again and delivers the result then.
    if (mThread.GetCommand() != kSaveGameCommand_Idle) return;
    // Cleared before the message is sent, because its receiver may start the next request straight
    // away and clearing afterwards would wipe that one out.
    mucPending.store(kSaveGameOp_None, std::memory_order_release);
    const OperationInfo* op = FindOperation(pending);
    if (!op) return;
    VK_LOG("savegame", "%s \"%s\" done: result %u, device state %u; message %u", op->name, mszCurrentFileName,
           mResult.ucResult, mResult.ucDeviceState, op->message);
    GLSendToRegisteredLogic(&mhLogicSaveGameMgr, op->message, &mResult);
}

void SGSaveGameMgrImp::Terminate() {
    VK_LOG("engine", "SGSaveGameMgrImp::Terminate");
    while (mThread.GetCommand() != kSaveGameCommand_Idle) platform::SleepMilliseconds(10);
    // Posted once the thread is idle, so an operation that was running has finished and its
    // command is not overwritten.
    mThread.Post(kSaveGameCommand_Quit);
    mThread.JoinThread();
    // Reached after the join, when the service thread can no longer be using the medium. The
    // commit has to come before the unmount, while the medium is still available.
    if (IsMounted()) {
        platform::SaveDataCommit();
        platform::SaveDataUnmount();
        mbMounted.store(0, std::memory_order_release);
    }
}
