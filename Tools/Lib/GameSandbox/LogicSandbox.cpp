// The logic sandbox.
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "API/BaseObject.h"
#include "BaseUtils/BUCrc.h"
#include "Engine/EngineStates.h"
#include "Engine/GameLogic/GLPostedMessage.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameLogic/GLLogicMgr.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgr.h"
#include "Engine/KNEngineMgr.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/Package/PKPackageMgr.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "Platform/Options.h"
#include "Platform/Os/Clock.h"
#include "Platform/Os/Log.h"
#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"
#include "Tools/Lib/GameSandbox/LogicTraceSink.h"
#include "Tools/Lib/GameSandbox/SandboxClasses.h"
#include "Tools/Lib/GameSandbox/SandboxMessages.h"
#include "Tools/Lib/GameSandbox/SandboxTables.h"
#include "Tools/Lib/HudDemoData/HudDemoData.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/ToolSupport/HeadlessEngine.h"

namespace sandbox {
namespace {

// Package loads and unloads are pumped in host time (the manual clock makes no one wait): a
// short pause between two pumps, at most 20 s in all. Each load takes a few pumps, so the
// pause is most of its time.
constexpr auto kPumpPause = std::chrono::microseconds(100);
// 200000 pauses of 100 microseconds make 20 s; the time spent in the pumps themselves comes on
// top.
constexpr int kPumpLimit = 200000;

// The CRC an object is named by: a name written 0x followed by eight hex digits is that CRC
// itself (objects whose level name only the CRC gives), any other name its CRC-32.
uint32_t NameCRC(const std::string& name) {
    if (name.size() == 10 && name[0] == '0' && (name[1] == 'x' || name[1] == 'X')) {
        char* end = nullptr;
        const unsigned long v = std::strtoul(name.c_str() + 2, &end, 16);
        // "0x0000012C" gives 300. A ten-character name with a stray letter, such as "0x0000012G",
        // stops the parse early and is hashed as text like any other name.
        if (end != nullptr && *end == '\0') return uint32_t(v);
    }
    return BUCRCGenerate(name.c_str());
}

constexpr uint32_t kLogicLibrary = 8;
// Start writes this package itself, so Spawn refuses it as a home for objects.
constexpr uint32_t kMainPackage = 1;
// Package indices listed by the main package: the fixed roles, then a range for objects
// spawned while the sandbox runs.
constexpr uint32_t kListedRoles[] = {2, 3, 4, 10, 11, 101, 999};
// Spawn hands out 1000 to 1255 from here. Unload also uses this bound to tell which indices go
// back to the free list.
constexpr uint32_t kFirstLate = 1000;
constexpr uint32_t kLateCount = 256;
constexpr uint32_t kNoHandle = 0xFFFFFFFFu;

// The hooks put into the logic table and the observers carry no user argument, so they reach the
// sandbox through this pointer. The constructor sets it only when it is null and the same
// sandbox's destructor clears it, so one sandbox at most is active.
LogicSandbox* gActive = nullptr;

std::string PackageName(uint32_t index) { return "P" + std::to_string(index); }

// The logic table's real entries while the sandbox traces messages.
APILogic gRealLogic;

// The line is written before the call is forwarded, so whatever the handler sends in turn appears
// after its cause. A send has no size argument, so the size comes from the message table.
// Forwarding must go through gRealLogic: the live table now holds this very function and would
// recurse.
int32_t TracedSendMessage(GameObjHandle h, GetObjParams* p, uint32_t message, void* data) {
    if (gActive != nullptr && gActive->Tracing()) gActive->OnLogicCall("send", h, message, data, MessagePayloadSize(message));
    return gRealLogic.SendMessage(h, p, message, data);
}

void TracedPostMessage(GameObjHandle h, GetObjParams* p, uint32_t message, const void* data, uint32_t size,
                       EngineStates_e queue) {
    // Tracing is tested here as well as in OnLogicCall to spare building the queue text in
    // untraced runs.
    if (gActive != nullptr && gActive->Tracing()) {
        const std::string kind = "post q" + std::to_string(int32_t(queue));
        gActive->OnLogicCall(kind.c_str(), h, message, data, size);
    }
    gRealLogic.PostMessage(h, p, message, data, size, queue);
}

void TracedPostMessageLight(GameObjHandle h, GetObjParams* p, uint32_t message, void* data, EngineStates_e queue) {
    if (gActive != nullptr && gActive->Tracing()) {
        const std::string kind = "post q" + std::to_string(int32_t(queue));
        // A light post has no size argument, so size 0 is passed and its payload is shown as "-".
        gActive->OnLogicCall(kind.c_str(), h, message, data, 0);
    }
    gRealLogic.PostMessageLight(h, p, message, data, queue);
}

void TracedPostDelayedMessage(GameObjHandle h, GetObjParams* p, uint32_t message, void* data, uint32_t size,
                              uint32_t frames, MsgTimeDelayTypes_e clock, float delay, uint32_t cancelMask) {
    if (gActive != nullptr) gActive->OnLogicCall("delayed", h, message, data, size);
    gRealLogic.PostDelayedMessage(h, p, message, data, size, frames, clock, delay, cancelMask);
}

void ObserveMessage(GLLogicInstance* instance, uint32_t message, void* data, int32_t result) {
    if (gActive != nullptr) gActive->OnMessage(instance, message, data, result);
}

void ObserveState(GLLogicInstance* instance, uint32_t layer, uint32_t from, uint32_t to) {
    if (gActive != nullptr) gActive->OnState(instance, layer, from, to);
}

// `user` is the sandbox that the constructor gave to SetOtherChannels; OnLogLine decides which
// channels are kept.
void OtherChannel(const char* channel, const char* line, void* user) {
    static_cast<LogicSandbox*>(user)->OnLogLine(channel, line);
}

// The game's log channels written into the trace.
constexpr const char* kGameChannels[] = {"game", "gamehud", "level", "gameinput", "zone", "gameaudio", "vo", "trigger", "section", "fx", "camera", "postfx", "timescale", "cameraview", "gamemovie", "gamecutscene", "hero", "heroframe", "aoe", "bullets", "dot", "dmgsurf", "health", "shield", "hits", "ctx", "cooldown", "mash", "target", "special", "flux", "combat", "enemy", "enemyframe", "frontend", "path", "reminder", "enemygroup", "scripted", "costume", "debris", "pickable", "sense", "props", "tentacle", "heroobj", "projectile", "turret", "weapon", "mine", "rocket", "breakables", "spawn", "dialog", "pip", "web", "collect", "doors", "cart", "pickdrop", "hazard", "paradox", "prompt", "fight", "gallery", "boss", "challenge"};

}  // namespace

// Writes the bytes in memory order, two digits each: 0x01, 0xAB gives "01ab", and the 32-bit value
// 1 gives "01000000" on a little-endian host. Null or empty data gives "-".
std::string PayloadHex(const void* data, uint32_t size) {
    if (data == nullptr || size == 0) return "-";
    static const char kHex[] = "0123456789abcdef";
    std::string s;
    const uint8_t* b = static_cast<const uint8_t*>(data);
    for (uint32_t i = 0; i < size; ++i) {
        s += kHex[b[i] >> 4];
        s += kHex[b[i] & 15];
    }
    return s;
}

namespace {

// The sandbox's clock moves with its frames: by each frame's step, and by the sleeps the
// engine takes inside a frame on the thread that runs it. Start-up and package loads poll
// through sleeps a number of times that follows the host's speed (on the loading threads and
// on this one); were those sleeps to move the clock, the same script could see its timers end a
// frame apart from run to run. They only give the host processor up for a moment.
class SandboxClock : public platform::ManualClock {
public:
    // Advances the manual clock only for the owner thread inside a frame; any other sleep is a
    // real one cut to 50 microseconds, so a request for 10000 waits about 50. The thread is tested
    // first, so other threads never read mbInFrame, which has no lock or atomic to guard it.
    void SleepMicroseconds(int64_t us) override {
        if (std::this_thread::get_id() == mOwner && mbInFrame) {
            platform::ManualClock::SleepMicroseconds(us);
        } else {
            platform::HostSleepMicroseconds(std::min<int64_t>(us, kHostSleepUs));
        }
    }
    void SetInFrame(bool inFrame) { mbInFrame = inFrame; }

private:
    static constexpr int64_t kHostSleepUs = 50;
    // The thread that builds the sandbox is taken as the one that steps it. Stepping from another
    // thread would leave the sleeps inside a frame out of the clock.
    const std::thread::id mOwner = std::this_thread::get_id();
    bool mbInFrame = false;
};

}  // namespace

struct LogicSandbox::Impl {
    // Constructors run on a package's loading thread: their calls and lines are taken under it.
    std::recursive_mutex lock;
    SandboxClock clock;
    tools::LogicTraceSink sink;
    std::string dir;
    // This flag and the next record how far Start got, so that the destructor undoes only what was
    // done.
    bool engineUp = false;
    bool logicWrapped = false;
    // Payload of the sandbox's own Send, for the `recv` line.
    const void* sendData = nullptr;
    uint32_t sendSize = 0;
    uint32_t sendMessage = 0;
};

LogicSandbox::LogicSandbox(const std::string& tempDir) : mImpl(new Impl), mTempBase(tempDir) {
    if (mTempBase.empty()) {
        const char* env = std::getenv("TMPDIR");
        mTempBase = env != nullptr && *env != 0 ? env : "/tmp";
    }
    // A second sandbox is marked failed and leaves the first one's hooks alone. With mbFailed set,
    // Spawn, Start and the senders do nothing and return their failure values.
    if (gActive != nullptr) {
        std::fprintf(stderr, "logic sandbox: another sandbox is running\n");
        mbFailed = true;
        return;
    }
    gActive = this;
    RegisterSandboxClasses();
    mImpl->sink.SetOtherChannels(&OtherChannel, this);
}

LogicSandbox::~LogicSandbox() {
    // A refused sandbox stops here, since the tables, the observers and the engine belong to the
    // active one.
    if (gActive != this) return;
    if (mImpl->engineUp) {
        RestoreTables();
        if (mImpl->logicWrapped && gpAPILogic != nullptr) *gpAPILogic = gRealLogic;
        // The observers are cleared before the engine stops, so messages and state changes during
        // the shutdown no longer reach the sandbox.
        GLLogicInstance::spfnMessageObserver = nullptr;
        GLLogicInstance::spfnStateObserver = nullptr;
        tools::StopHeadlessEngine("logic sandbox", "");
    }
    // This stands outside the engineUp test because Start installs the sink before the engine, and
    // a failed engine start must still take it out.
    mImpl->sink.Remove();
    if (!mImpl->dir.empty()) {
        // Removed in-process: a shell per sandbox cost a fork of the whole process (tens of
        // milliseconds, far more under AddressSanitizer) for every test that starts one.
        std::error_code ec;
        std::filesystem::remove_all(mImpl->dir, ec);
        if (ec) {
            std::fprintf(stderr, "logic sandbox: could not remove %s\n", mImpl->dir.c_str());
        }
    }
    gActive = nullptr;
}

// Before Start the object is only noted, and Start later loads it with the others of its package.
// Once the sandbox runs, the object is written to a package of its own and loaded before this
// returns. An empty Obj reports a refused package index, no free index or a failed load.
Obj LogicSandbox::Spawn(const std::string& className, const std::vector<uint8_t>& params,
                        const SpawnOptions& options) {
    if (mbFailed || options.package == kMainPackage || options.package == 0 || options.package >= 4096) return Obj{};
    Spawned s;
    s.className = className;
    s.name = !options.name.empty() ? options.name : className;
    camlog::AddKnownName(s.name.c_str());
    s.params = params;
    s.options = options;
    mObjects.push_back(s);
    // The id is the index in mObjects. Unload keeps the entry and only clears its loaded mark and
    // handle, so the ids of other objects stay valid.
    const Obj o{uint32_t(mObjects.size() - 1)};
    if (!mbStarted) return o;
    // Running: the object gets a package of its own, at its index when that one is free.
    uint32_t index = options.package;
    bool listed = false;
    for (uint32_t r : kListedRoles) listed = listed || r == index;
    // The requested index survives only if it is a fixed role that is not loaded yet. Asking for
    // 10 while 10 is loaded leads to an index of the late range instead.
    for (uint32_t loaded : mLoadedPackages) listed = listed && loaded != index;
    if (!listed) {
        // Indices freed by Unload are used up before new ones are drawn, so the limit of 256
        // applies to late packages loaded at once, not to all spawns of a run.
        if (!mFreeLate.empty()) {
            index = mFreeLate.back();
            mFreeLate.pop_back();
        } else if (muiNextLate < kLateCount) {
            index = kFirstLate + muiNextLate++;
        } else {
            // The entry was added above, so it is taken back when no index is left.
            mObjects.pop_back();
            return Obj{};
        }
    }
    // Replaces the requested index with the one in use, because Unload finds the package through
    // this field.
    mObjects.back().options.package = index;
    if (!LoadPackage(index, {o.id})) return Obj{};
    return o;
}

Obj LogicSandbox::Find(const std::string& name) const {
    // Searches from the newest entry, so of several objects with one name the latest is found,
    // even if it has been unloaded. The decrement inside the test lets the unsigned index end at 0
    // and handles an empty list.
    for (size_t i = mObjects.size(); i-- > 0;) {
        if (mObjects[i].name == name) return Obj{uint32_t(i)};
    }
    return Obj{};
}

Obj LogicSandbox::SpawnHelper(const std::string& name, uint32_t package) {
    SpawnOptions options;
    options.package = package;
    options.name = name;
    // With no class name LoadPackage gives the object no logic, and Watched passes over it when it
    // looks for the class under test.
    return Spawn("", {}, options);
}

std::string LogicSandbox::Prefix() const { return "F" + std::to_string(muiFrame) + " "; }

void LogicSandbox::SetTracing(bool on) {
    mbTracing = on;
    // Before the start only the flag is kept; Start applies it to the channels after installing
    // the sink.
    if (mbStarted) {
        for (const char* channel : kGameChannels) platform::LogSetEnabled(channel, on);
    }
}

void LogicSandbox::Note(const std::string& line) {
    if (!mbTracing) return;
    std::lock_guard<std::recursive_mutex> guard(mImpl->lock);
    mImpl->sink.Note(line);
}

const std::vector<std::string>& LogicSandbox::Trace() const { return mImpl->sink.Lines(); }

std::string LogicSandbox::TraceText() const { return mImpl->sink.Text(); }

// Runs once. The flag is set first, so a failed start is not tried again and later calls report
// the failure. Handle, BeginFrame and Step call this themselves, so an explicit call is optional.
// The order matters: the main package must be on disk before the engine starts, and the hooks must
// be in place before the object packages load.
bool LogicSandbox::Start() {
    if (mbStarted) return !mbFailed;
    mbStarted = true;
    if (mbFailed) return false;
    std::string pattern = mTempBase + "/logicsandbox.XXXXXX";
    // mkdtemp replaces the X's in place, so it needs the writable string, and it gives each
    // sandbox a directory of its own.
    const char* made = mkdtemp(pattern.data());
    if (made == nullptr) {
        mbFailed = true;
        return false;
    }
    mImpl->dir = made;
    // The main package lists every package a spawned object may use.
    std::vector<uint32_t> indices(std::begin(kListedRoles), std::end(kListedRoles));
    for (const Spawned& s : mObjects) {
        bool known = false;
        for (uint32_t i : indices) known = known || i == s.options.package;
        if (!known) indices.push_back(s.options.package);
    }
    // The late range is listed now although its files do not exist yet: LoadPackage writes each
    // one when Spawn needs it, while the main package is written only here.
    for (uint32_t i = 0; i < kLateCount; ++i) indices.push_back(kFirstLate + i);
    std::vector<tools::PakListEntry> list;
    for (uint32_t i : indices) list.push_back({i, PackageName(i), {}});
    tools::PakWriter main;
    main.FileHeader();
    tools::WritePackageHeader(main, kMainPackage, "sandbox", "logic sandbox: main package");
    tools::WritePackageList(main, list);
    tools::WriteStreamedDataStart(main);
    if (!main.SaveToRom(mImpl->dir, "Data/Main.pak")) {
        mbFailed = true;
        return false;
    }
    mImpl->sink.Install(false);
    for (const char* channel : kGameChannels) platform::LogSetEnabled(channel, mbTracing);
    mImpl->sink.SetTraceIndent(Prefix() + "[trace] ");
    platform::Options options;
    options.romDir = mImpl->dir;
    std::string ignored;
    if (!tools::StartHeadlessEngine("logic sandbox", options, &mImpl->clock, &ignored)) {
        mbFailed = true;
        return false;
    }
    mImpl->engineUp = true;
    // The recording entries and the message trace go in before any object is built.
    InstallRecorders();
    // The copy has to be taken before the four entries are replaced. Taken afterwards it would
    // hold the wrappers, which would then call themselves without end.
    gRealLogic = *gpAPILogic;
    gpAPILogic->SendMessage = &TracedSendMessage;
    gpAPILogic->PostMessage = &TracedPostMessage;
    gpAPILogic->PostMessageLight = &TracedPostMessageLight;
    gpAPILogic->PostDelayedMessage = &TracedPostDelayedMessage;
    mImpl->logicWrapped = true;
    GLLogicInstance::spfnMessageObserver = &ObserveMessage;
    GLLogicInstance::spfnStateObserver = &ObserveState;
    // One package per index, holding its objects.
    std::vector<uint32_t> packages;
    for (const Spawned& s : mObjects) {
        bool known = false;
        for (uint32_t i : packages) known = known || i == s.options.package;
        if (!known) packages.push_back(s.options.package);
    }
    for (uint32_t index : packages) {
        std::vector<size_t> objects;
        // Objects of one package load together, and packages follow the order of their first
        // object: indices 10, 11, 10 give package 10 with objects 0 and 2, then package 11 with
        // object 1.
        for (size_t k = 0; k < mObjects.size(); ++k) {
            if (mObjects[k].options.package == index) objects.push_back(k);
        }
        // A package that fails does not stop the rest from loading, but it makes the whole start
        // fail.
        if (!LoadPackage(index, objects)) mbFailed = true;
    }
    // The loading time is no part of the first frame.
    gpEngineMgrPtr->GetFrameTimer().Start();
    gpEngineMgrPtr->GetWorkTimer().Start();
    return !mbFailed;
}

// Writes the given objects of mObjects into a package file, loads it, waits for it and then looks
// up the handles. Start uses it for the first packages and Spawn for later ones. The handles can
// only be found at the end, since the engine's objects do not exist before the load.
bool LogicSandbox::LoadPackage(uint32_t index, const std::vector<size_t>& objects) {
    tools::PakWriter w;
    w.FileHeader();
    tools::WritePackageHeader(w, index, "sandbox", "logic sandbox: objects");
    std::vector<tools::PakResource> library;
    std::vector<tools::PakGameObj> placed;
    for (size_t k : objects) {
        const Spawned& s = mObjects[k];
        tools::PakGameObj o;
        o.name = s.name;
        o.crc = NameCRC(s.name);
        o.type = s.options.type;
        if (!s.options.objectActive) o.flags &= ~0x1u;
        // Objects of this type are given a zone: a square of side 2 around the origin, with height
        // 2.
        if (o.type == 262) {
            o.zone.height = 2.0f;
            o.zone.points = {{-1.0f, 0.0f, -1.0f}, {1.0f, 0.0f, -1.0f}, {1.0f, 0.0f, 1.0f}, {-1.0f, 0.0f, 1.0f}};
        }
        if (!s.className.empty()) {
            // The class resource is written once per package, however many of its objects share
            // the class.
            bool have = false;
            for (const tools::PakResource& r : library) have = have || r.name == s.className;
            if (!have) library.push_back(tools::LogicResource(s.className));
            o.hasLogic = true;
            o.logic.className = s.className;
            if (!s.params.empty()) {
                o.logic.hasParamBlock = true;
                // k is the index in mObjects, so the parameter blocks get distinct ids across all
                // packages: object 3 gets 1003.
                o.logic.paramBlock = {uint32_t(1000 + k), tools::PakParamBlock::Blob(s.params)};
            }
        }
        placed.push_back(o);
    }
    // The objects' own resources go ahead of the logic library and the object chunk; their
    // streamed data has to wait until the streamed part has been started below.
    for (size_t k : objects) {
        if (mObjects[k].options.resources) mObjects[k].options.resources(w);
    }
    if (!library.empty()) tools::WriteLibrary(w, kLogicLibrary, library);
    tools::WriteGameObjChunk(w, placed);
    tools::WriteStreamedDataStart(w);
    for (size_t k : objects) {
        if (mObjects[k].options.streamed) mObjects[k].options.streamed(w);
    }
    if (!w.SaveToRom(mImpl->dir, "Data/" + PackageName(index) + ".pak")) return false;
    // Entered before the load has finished, so a role index counts as taken for Spawn even if the
    // load then times out.
    mLoadedPackages.push_back(index);
    gpPackageMgrPtr->LoadPackage(index, PKPackageMgrBC::kNoRequester, 0, kLoadingPriority_2);
    // The manual clock makes no one wait: pump in real time until the package has loaded and
    // run its post-initialisation (at most 20 s).
    bool done = false;
    for (int i = 0; i < kPumpLimit && !done; ++i) {
        PKPackage* p = gpPackageMgrPtr->GetPackage(index);
        done = p != nullptr && (p->GetStateFlags() & kPackageState_PostInitDone) != 0;
        if (!done) {
            gpPackageMgrPtr->Update(0.0f, true);
            std::this_thread::sleep_for(kPumpPause);
        }
    }
    if (!done) {
        Note(Prefix() + "package " + std::to_string(index) + " did not load");
        return false;
    }
    bool activate = false;
    for (size_t k : objects) activate = activate || mObjects[k].options.active;
    // Activation works on the whole package: one object that asks for it activates the package for
    // its neighbours too.
    if (activate) gpPackageMgrPtr->ActivatePackage(index, true);
    for (size_t k : objects) {
        Spawned& s = mObjects[k];
        // The lookup uses the CRC that was written to the file. Two objects with the same name
        // share that CRC, so the lookup cannot tell them apart.
        s.handle = gpGameObjMgrPtr->FindGameObjFromCRC(kGOType_Any, NameCRC(s.name), false);
        s.loaded = true;
        GOGameObj* o = GOGameObjMgrBC::GetObj(s.handle, nullptr, nullptr, kGOType_Any, false, true);
        // A group or a group mask of 0 means that none was asked for, and the object keeps what it
        // loaded with.
        if (o != nullptr && s.options.group != 0) o->SetIdentifier(s.options.group);
        if (s.options.groupMask != 0 && gpAPIGameObj != nullptr) gpAPIGameObj->AddGroupMask(s.handle, nullptr, s.options.groupMask);
    }
    return true;
}

// Unloads the object's whole package, so objects that share it lose their handles as well, and a
// later call for one of them returns false. The result tells whether the package was gone before
// the pump limit.
bool LogicSandbox::Unload(Obj o) {
    if (!mbStarted || mbFailed || o.id >= mObjects.size() || !mObjects[o.id].loaded) return false;
    const uint32_t index = mObjects[o.id].options.package;
    gpPackageMgrPtr->ForceUnloadPackage(index);
    bool gone = false;
    for (int i = 0; i < kPumpLimit && !gone; ++i) {
        gone = gpPackageMgrPtr->GetPackage(index) == nullptr;
        if (!gone) {
            gpPackageMgrPtr->Update(0.0f, true);
            std::this_thread::sleep_for(kPumpPause);
        }
    }
    for (Spawned& s : mObjects) {
        if (s.loaded && s.options.package == index) {
            s.loaded = false;
            s.handle = kNoHandle;
        }
    }
    for (size_t i = 0; i < mLoadedPackages.size(); ++i) {
        if (mLoadedPackages[i] == index) mLoadedPackages.erase(mLoadedPackages.begin() + long(i));
    }
    // Late indices return to the free list. A fixed role needs no entry there: leaving
    // mLoadedPackages is enough to make it available to Spawn again.
    if (index >= kFirstLate) mFreeLate.push_back(index);
    return gone;
}

// Clears the trace lines and the recorded calls; overrides, objects and the frame number stay.
void LogicSandbox::ClearRecord() {
    mImpl->sink.Clear();
    mCalls.clear();
}

uint32_t LogicSandbox::Handle(Obj o) {
    // Starting on demand means that the first use of a handle settles which objects go into the
    // initial packages; later spawns get packages of their own.
    Start();
    return o.id < mObjects.size() ? mObjects[o.id].handle : kNoHandle;
}

// Pushes the object's logic instance as the current one, so that a test can call into its logic
// object directly, and LeaveLogic must follow. If the object or its logic is missing, nothing is
// pushed, and a LeaveLogic would pop an instance that this call did not push.
BaseObject* LogicSandbox::EnterLogic(Obj o) {
    GOGameObj* g = GOGameObjMgrBC::sHandles.Get(Handle(o));
    if (g == nullptr || g->GetLogicInstance() == nullptr) return nullptr;
    GLLogicMgrBC::PushLogicInstance(g->GetLogicInstance());
    return g->GetLogicInstance()->GetLogicObj();
}

void LogicSandbox::LeaveLogic() { GLLogicMgrBC::PopLogicInstance(); }

// Gives the spawn name of a loaded object, else the handle in hex: an unmatched 300 gives "0x12C".
std::string LogicSandbox::TargetName(uint32_t handle) const {
    for (const Spawned& s : mObjects) {
        if (s.loaded && s.handle == handle && handle != kNoHandle) return s.name;
    }
    char text[16];
    std::snprintf(text, sizeof(text), "0x%X", handle);
    return text;
}

std::string LogicSandbox::MessageName(uint32_t message) {
    const char* name = MessageNameOf(message);
    if (name != nullptr) return name;
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08X", message);
    return text;
}

// The payload is a copy, so whatever the handler writes into it is dropped; SendQuery is the way
// to read an answer back.
int32_t LogicSandbox::Send(Obj o, uint32_t message, std::vector<uint8_t> payload) {
    return SendQuery(o, message, &payload);
}

// Delivers the message at once and copies the first `size` bytes back into the caller's payload,
// whose length stays the same. Anything the handler writes beyond them is lost.
int32_t LogicSandbox::SendQuery(Obj o, uint32_t message, std::vector<uint8_t>* payload) {
    const uint32_t h = Handle(o);
    // The failure flag is tested after Handle, because Handle may start the sandbox and set it.
    if (mbFailed || h == kNoHandle) return 0;
    const uint32_t size = uint32_t(payload->size());
    // A sent message carries no size (its senders are code), so a handler reads its whole
    // record: room behind the payload, larger than the largest record, lets it read zeros.
    std::vector<uint8_t> data(*payload);
    data.resize(size + 4096, 0);
    // OnMessage recognises this delivery by the buffer's address and the message, and then shows
    // the bytes really given instead of the table's size.
    mImpl->sendData = data.data();
    mImpl->sendSize = size;
    mImpl->sendMessage = message;
    // Calls the real entry, so the trace gets no "send" line for the test's own message; the
    // "recv" line still comes through the observer.
    const int32_t r = gRealLogic.SendMessage(h, nullptr, message, data.data());
    // The buffer dies with this call and its address may be used again, so a stale pointer could
    // match an unrelated message.
    mImpl->sendData = nullptr;
    std::copy(data.begin(), data.begin() + size, payload->begin());
    return r;
}

void LogicSandbox::Post(Obj o, int32_t queue, uint32_t message, const std::vector<uint8_t>& payload) {
    const uint32_t h = Handle(o);
    if (mbFailed || h == kNoHandle) return;
    // Unlike SendQuery this goes through the live table, so the post itself shows up in the trace.
    gpAPILogic->PostMessage(h, nullptr, message, payload.empty() ? nullptr : payload.data(), uint32_t(payload.size()),
                            EngineStates_e(uint32_t(queue)));
}

void LogicSandbox::PostDelayed(Obj o, uint32_t message, const std::vector<uint8_t>& payload, uint32_t frames) {
    const uint32_t h = Handle(o);
    if (mbFailed || h == kNoHandle) return;
    // The table entry takes a non-const pointer, hence the copy. The delay is counted in frames
    // only: the clock kind is none and the time is 0.
    std::vector<uint8_t> copy = payload;
    gpAPILogic->PostDelayedMessage(h, nullptr, message, copy.empty() ? nullptr : copy.data(), uint32_t(copy.size()),
                                   frames, kMsgTimeDelay_None, 0.0f, 0);
}

void LogicSandbox::SetTimeScale(float scale) {
    mWorld.SetTimeScale(scale);
    // Before the start there is no engine to tell, so only the fake world takes the scale.
    if (mbStarted && !mbFailed) gpEngineMgrPtr->SetRequestedTimeScale(scale);
}

void LogicSandbox::BeginFrame() {
    // Does nothing while a frame is open. A test can therefore open the frame, post messages that
    // are traced under its number, and then call Step, which runs that same frame instead of
    // counting another.
    if (!Start() || mbFrameOpen) return;
    mbFrameOpen = true;
    ++muiFrame;
    mImpl->sink.SetTraceIndent(Prefix() + "[trace] ");
    std::vector<WorldMessage> due;
    mWorld.BeginFrame(muiFrame, &due);
    // The world's answers are posted untraced: their delivery is what the object sees.
    for (WorldMessage& m : due) {
        gRealLogic.PostMessage(m.hTarget, nullptr, m.uiMessage, m.payload.data(), uint32_t(m.payload.size()),
                                EngineStates_e(0xFFFFFFFFu));
    }
}

// Runs one engine frame of dt seconds. The clock advances before RunFrame, so the engine already
// sees the new time, and sleeps inside the frame add to it: a step of 0.033 s with 2 ms of sleep
// on this thread moves the clock by 35 ms.
bool LogicSandbox::Step(float dt) {
    if (!Start()) return false;
    BeginFrame();
    mbFrameOpen = false;
    mWorld.SetFrameTime(dt);
    mImpl->clock.AdvanceSeconds(dt);
    mImpl->clock.SetInFrame(true);
    const bool ran = gpEngineMgrPtr->RunFrame();
    mImpl->clock.SetInFrame(false);
    return ran;
}

// Returns the entry only for the instance under test, which keeps the trace to one object.
// Instances owned by another instance are refused.
const LogicSandbox::Spawned* LogicSandbox::Watched(GLLogicInstance* logic) const {
    if (logic->GetOwnerInstance() != nullptr || logic->GetOwner() == nullptr) return nullptr;
    // The class under test: the first object spawned with a class.
    for (const Spawned& s : mObjects) {
        if (s.className.empty()) continue;
        // The loop ends at the first entry with a class, loaded or not. Later objects are never
        // watched, even after the first has been unloaded.
        return s.loaded && s.handle == logic->GetOwner()->GetHandle() ? &s : nullptr;
    }
    return nullptr;
}

void LogicSandbox::OnState(GLLogicInstance* logic, uint32_t layer, uint32_t from, uint32_t to) {
    if (!mbTracing) return;
    if (Watched(logic) == nullptr) return;
    // State 0xFFFF is written as "none", so entering state 0 from it in frame 3 gives "F3 state
    // none -> 0". Layer 0 is left out of the text.
    auto text = [](uint32_t st) { return st == 0xFFFF ? std::string("none") : std::to_string(st); };
    std::string line = Prefix() + "state " + text(from) + " -> " + text(to);
    if (layer > 0) line += " (layer " + std::to_string(layer) + ")";
    Note(line);
}

namespace {

// A payload for the trace: kMsg_DoAction's record pointer is shown as the action it names (the
// host address would differ from run to run).
std::string TracePayload(uint32_t message, const void* data, uint32_t size) {
    constexpr uint32_t kDoAction = 0x7C40FC59u;
    // The record pointer takes bytes 8 to 15 on a 64-bit host, so a shorter payload is shown as
    // plain hex instead of being read past its end.
    if (message != kDoAction || data == nullptr || size < 16) return PayloadHex(data, size);
    uint32_t sender = 0;
    const void* record = nullptr;
    // The fields are copied out with memcpy because the payload is plain bytes and need not be
    // aligned for a pointer.
    std::memcpy(&sender, data, 4);
    std::memcpy(&record, static_cast<const uint8_t*>(data) + 8, sizeof record);
    uint32_t action = 0;
    if (record != nullptr) std::memcpy(&action, static_cast<const uint8_t*>(record) + 4, 4);
    return "{sender=" + PayloadHex(&sender, 4) + ",action=" + LogicSandbox::MessageName(action) + "}";
}

}  // namespace

// The result is already known here, so the handler has run, and lines it caused stand before its
// own "recv" line. The size shown starts from the message table, is replaced by the real one for
// SendQuery's buffer, and is cut to the posted size: a 16-byte record posted with 4 bytes shows 4.
void LogicSandbox::OnMessage(void* instance, uint32_t message, void* data, int32_t result) {
    if (!mbTracing) return;
    if (Watched(static_cast<GLLogicInstance*>(instance)) == nullptr) return;
    uint32_t size = MessagePayloadSize(message);
    if (mImpl->sendData != nullptr && data == mImpl->sendData && message == mImpl->sendMessage) size = mImpl->sendSize;
    // A posted payload may be shorter than the table's record (the handler refuses it): the trace
    // shows only the bytes posted.
    const uint32_t posted = GLPostedMessage::DeliveringSize();
    // 0xFFFFFFFF is the value that sets no limit, so the size chosen above stays.
    if (posted != 0xFFFFFFFFu && posted < size) size = posted;
    Note(Prefix() + "recv " + MessageName(message) + " " + TracePayload(message, data, size) + " = " + std::to_string(result));
}

void LogicSandbox::OnLogicCall(const char* kind, uint32_t target, uint32_t message, const void* data, uint32_t size) {
    if (!mbTracing) return;
    Note(Prefix() + kind + " " + MessageName(message) + " -> " + TargetName(target) + " " + TracePayload(message, data, size));
}

void LogicSandbox::OnLogLine(const char* channel, const char* line) {
    if (!mbTracing) return;
    // Lines from channels outside the game's list are dropped, which keeps the engine's own
    // logging out of the trace.
    for (const char* game : kGameChannels) {
        if (std::strcmp(channel, game) == 0) {
            Note(Prefix() + "[" + channel + "] " + line);
            return;
        }
    }
}

// Decides the reply to a recorded call: first the overrides, then the fake world, else None, for
// which the recording entry returns its stub value. The lock is held throughout, also while an
// override runs, and must be recursive because Note takes it again.
sandbox::Answer LogicSandbox::Record(CallIn& in) {
    std::lock_guard<std::recursive_mutex> guard(mImpl->lock);
    const std::string_view table = in.pInfo->szName;
    const std::string_view entry = in.pInfo->aszEntries[in.uiSlot];
    // With tracing off nothing is kept, so the call record is only built when an override is
    // asked (untraced runs such as the benchmarks pay no copies for it).
    std::optional<Call> call;
    // Builds the record on first use and returns the same one afterwards, so the trace line and
    // several overrides share one copy of the arguments.
    auto made = [&]() -> Call& {
        if (!call) {
            call.emplace();
            call->table = table;
            call->entry = entry;
            call->args = in.args;
            call->frame = muiFrame;
            call->values.assign(in.values.begin(), in.values.end());
        }
        return *call;
    };
    // "APIAudio" is written as its table class, "GLAPIAudio".
    if (mbTracing) {
        const Call& c = made();
        Note(Prefix() + "call GL" + c.table + "." + c.entry + (c.args.empty() ? "" : " " + c.args));
    }
    sandbox::Answer answer;
    // Searched from the newest, so a later override hides an earlier one for the same entry. An
    // override that returns no value passes the call on to the next older one.
    for (auto it = mOverrides.rbegin(); it != mOverrides.rend(); ++it) {
        const std::string_view key = it->first;
        // Compares the key in pieces, so no "table.entry" string is built per call. The length
        // test comes first and keeps the index of the dot within the key.
        if (key.size() != table.size() + 1 + entry.size() || key.substr(0, table.size()) != table ||
            key[table.size()] != '.' || key.substr(table.size() + 1) != entry) {
            continue;
        }
        std::optional<Value> v = it->second(made());
        if (v) {
            answer.eReply = Reply::Value;
            answer.value = *v;
            if (mbTracing) mCalls.push_back(std::move(*call));
            return answer;
        }
    }
    // The record may be moved away here because the world is asked with `in`, not with it.
    if (mbTracing) mCalls.push_back(std::move(made()));
    if (mWorld.Answer(in, &answer)) return answer;
    return sandbox::Answer{};
}

// Returns copies of the calls recorded while tracing was on. The key may carry the "GL" that the
// trace prints, and an empty key gives every call.
std::vector<Call> LogicSandbox::Calls(const std::string& key) const {
    std::string k = key.compare(0, 2, "GL") == 0 ? key.substr(2) : key;
    std::vector<Call> out;
    for (const Call& c : mCalls) {
        if (k.empty() || c.table + "." + c.entry == k) out.push_back(c);
    }
    return out;
}

void LogicSandbox::Answer(const std::string& key, Override fn) {
    // The key is stored without checking it, so a misspelled one simply never matches;
    // IsRecordedEntry can tell beforehand.
    mOverrides.emplace_back(key.compare(0, 2, "GL") == 0 ? key.substr(2) : key, std::move(fn));
}

void LogicSandbox::AnswerValue(const std::string& key, Value value) {
    // The value is copied into the override, but a pointer in it is not followed. What it points
    // to must outlive the calls, since Convert reads a class result through it.
    Answer(key, [value](const Call&) -> std::optional<Value> { return value; });
}

// Only slots of the entry and stub kinds count, and a table without kinds has none, so a name that
// merely occurs in a table can still give false.
bool LogicSandbox::IsRecordedEntry(const std::string& key) {
    const std::string k = key.compare(0, 2, "GL") == 0 ? key.substr(2) : key;
    for (const GLAPITableInfo* info : RecordedTables()) {
        for (uint32_t i = 0; i < info->uiCount; ++i) {
            if (info->aucKinds != nullptr &&
                (info->aucKinds[i] == kGLAPISlot_Entry || info->aucKinds[i] == kGLAPISlot_Stub) &&
                k == std::string(info->szName) + "." + info->aszEntries[i]) {
                return true;
            }
        }
    }
    return false;
}

bool RecordingArgs() { return gActive == nullptr || gActive->Tracing(); }

Answer RecordCall(CallIn& call) {
    // With no sandbox alive the default answer is None, so the recording entry falls back on its
    // stub value.
    if (gActive == nullptr) return Answer{};
    return gActive->Record(call);
}

void AddGameHudResources(SpawnOptions& options, const std::vector<std::pair<uint32_t, std::u16string>>& labels) {
    // Both callbacks hold the shared data, so it lives as long as any copy of the options,
    // including the one Spawn keeps. Callbacks set earlier on these options are replaced.
    auto data = std::make_shared<huddemo::GameHudData>();
    for (const auto& [crc, text] : labels) data->SetLabel(crc, text);
    options.resources = [data](tools::PakWriter& w) { data->WriteResources(w); };
    options.streamed = [data](tools::PakWriter& w) { data->WriteStreamed(w); };
}

}  // namespace sandbox
