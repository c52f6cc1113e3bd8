// logictrace: runs the engine headless on a small generated level of trace classes (a
// hierarchical state machine on two layers, a ping-pong pair over every posted queue and
// delayed clock, a module owner, and an object of a package that is loaded but not active)
// with a manual clock and a fixed frame count, and writes the trace of their callbacks,
// messages and passes. The trace is deterministic; scripts/smoke compares it with
// ExpectedTrace.txt.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "BaseUtils/BUCrc.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameLogic/GLLogicMgr.h"
#include "Engine/GameLogic/GLParamBlock.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgr.h"
#include "Engine/KNEngineMgr.h"
#include "Engine/KNMain.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Platform/Fs/Rom.h"
#include "Platform/Options.h"
#include "Platform/Os/Clock.h"
#include "Platform/Os/Log.h"
#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"
#include "Tools/Lib/GameSandbox/LogicTraceSink.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/PakWriter/HostFile.h"

namespace {

// Writes two small packages to a temporary directory, mounts it as the ROM and runs the engine on
// it for a fixed number of frames while a sink gathers the trace in memory. The second package is
// loaded before the first frame but activated only during the run. Before the loop and after each
// frame ReportLists adds what changed in the update list and the message queues. The clock and the
// sink are installed before the engine starts and removed after it ends, and the text is written
// last.
constexpr uint32_t kLogicLibrary = 8;
constexpr uint32_t kLatePackage = 2;
constexpr uint32_t kFrames = 26;
// This and the next number count passes of the main loop from 1, not the engine's own frame
// counter. Both must lie between 1 and kFrames, or their step never happens.
constexpr uint32_t kNormalTimeScaleFrame = 9;
constexpr uint32_t kActivateFrame = 18;

tools::LogicTraceSink gSink;

void Note(const std::string& line) { gSink.Note(line); }

// Stores the value in the first four of 16 bytes, lowest byte first, and leaves the rest zero: 9
// becomes 09 00 00 00 followed by twelve zero bytes.
std::vector<uint8_t> Blob(uint32_t value) {
    std::vector<uint8_t> content(16, 0);
    for (uint32_t i = 0; i < 4; ++i) content[i] = uint8_t(value >> (8 * i));
    return tools::PakParamBlock::Blob(content);
}

// Every class named through this function is also listed as a logic resource in the library of the
// same package; keep the two in step when adding an object.
tools::PakGameObj Object(const std::string& name, const std::string& className) {
    tools::PakGameObj o;
    o.name = name;
    o.hasLogic = true;
    o.logic.className = className;
    return o;
}

// The main package lists the late one by number and name, and the late package's header repeats
// that number. The late file is saved only if the main one was, and false means that at least one
// of them is missing.
bool WriteRom(const std::string& root) {
    tools::PakWriter main;
    main.FileHeader();
    tools::WritePackageHeader(main, 1, "trace", "logic trace: main package");
    tools::WritePackageList(main, {{kLatePackage, "Late", {}}});
    tools::WriteLibrary(main, kLogicLibrary,
                        {tools::LogicResource("TraceHierarchy"), tools::LogicResource("TracePinger"),
                         tools::LogicResource("TracePonger"), tools::LogicResource("TraceModuleOwner")});
    // Ping and Pong carry parameter blocks with one identifier: they share one block.
    tools::PakGameObj ping = Object("Ping", "TracePinger");
    ping.logic.hasParamBlock = true;
    ping.logic.paramBlock = {7, Blob(9)};
    tools::PakGameObj pong = Object("Pong", "TracePonger");
    pong.logic.hasParamBlock = true;
    pong.logic.paramBlock = {7, Blob(9)};
    tools::WriteGameObjChunk(main, {Object("Tree", "TraceHierarchy"), ping, pong, Object("Owner", "TraceModuleOwner")});
    tools::WriteStreamedDataStart(main);

    tools::PakWriter late;
    late.FileHeader();
    tools::WritePackageHeader(late, kLatePackage, "trace", "logic trace: late package");
    tools::WriteLibrary(late, kLogicLibrary, {tools::LogicResource("TraceSleeper")});
    tools::WriteGameObjChunk(late, {Object("Sleeper", "TraceSleeper")});
    tools::WriteStreamedDataStart(late);
    return main.SaveToRom(root, "Data/Main.pak") && late.SaveToRom(root, "Data/Late.pak");
}

// Turns name checksums back into text for the trace. An object added to WriteRom needs an entry
// here too, or it shows up as "?".
const std::map<uint32_t, std::string>& Names() {
    static const std::map<uint32_t, std::string> names = {
        {BUCRCGenerate("Tree"), "Tree"},   {BUCRCGenerate("Ping"), "Ping"},
        {BUCRCGenerate("Pong"), "Pong"},   {BUCRCGenerate("Owner"), "Owner"},
        {BUCRCGenerate("Sleeper"), "Sleeper"}};
    return names;
}

std::string NameOf(const GOGameObj* object) {
    auto it = Names().find(object->GetNameCRC());
    return it != Names().end() ? it->second : "?";
}

// The lookup gives a handle first, which is then resolved to a pointer. The result may be null,
// and main tests it before use.
GOGameObj* FindObject(const char* name) {
    const GameObjHandle h = gpGameObjMgrPtr->FindGameObjFromCRC(kGOType_Any, BUCRCGenerate(name), false);
    return GOGameObjMgrBC::GetObj(h, nullptr, nullptr, kGOType_Any, false, true);
}

// Reports who joined and left the update list, and changes of the messages waiting in the
// queues.
void ReportLists(std::set<std::string>& listed, uint32_t* waiting) {
    // A set sorts the names, so the trace does not depend on the order of the update list, and
    // objects sharing a name count as one. If Ping and Tree were listed and now Owner and Tree
    // are, the line reads " +Owner -Ping".
    std::set<std::string> now;
    for (GLLogicInstance* it = gpLogicMgrPtr->GetFirstInUpdateList(); it; it = it->GetNext()) {
        // Instances without an owner have no name to report, and NameOf would dereference the null
        // pointer.
        if (it->GetOwner() != nullptr) now.insert(NameOf(it->GetOwner()));
    }
    std::string changes;
    for (const std::string& n : now) {
        if (!listed.count(n)) changes += " +" + n;
    }
    for (const std::string& n : listed) {
        if (!now.count(n)) changes += " -" + n;
    }
    if (!changes.empty()) Note("  update list:" + changes);
    // The caller keeps this set, so the next call reports changes since this one.
    listed = now;
    // The caller's array needs one element for each of these three queues. A count is noted only
    // when it differs from the last one seen, which includes falling back to 0.
    for (uint32_t q = 0; q < 3; ++q) {
        const uint32_t count = gpLogicMgrPtr->GetQueueCount(q);
        if (count != waiting[q]) {
            Note("  queue " + std::to_string(q) + " holds " + std::to_string(count) + " stalled message(s)");
            waiting[q] = count;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const char* out = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
            out = argv[++i];
        } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf("usage: logictrace [--out FILE]\n"
                        "Runs the engine with a manual clock on a generated level of trace classes and writes\n"
                        "their trace to stdout.\noptions:\n"
                        "  --help             print this help and exit\n"
                        "  --out FILE         write the trace to FILE instead\n");
            return 0;
        } else {
            std::fprintf(stderr, "logictrace: unknown option %s\nusage: logictrace [--out FILE]\n", argv[i]);
            return 2;
        }
    }
    char dirTemplate[] = "/tmp/logictrace.XXXXXX";
    // mkdtemp replaces the X characters in place and returns the same array, so the template must
    // be writable and must outlive every use of dir.
    const char* dir = mkdtemp(dirTemplate);
    if (dir == nullptr || !WriteRom(dir)) {
        std::fprintf(stderr, "logictrace: cannot write the trace packages\n");
        return 1;
    }
    platform::Options options;
    options.romDir = dir;
    std::string error;
    if (!platform::ApplyOptions(options, &error)) {
        std::fprintf(stderr, "logictrace: %s\n", error.c_str());
        return 1;
    }
    platform::ManualClock clock;
    // The clock lives on main's stack, so it has to be taken out again with SetClock(nullptr)
    // before main returns.
    platform::SetClock(&clock);
    // Installed before the engine starts, so that what happens during start-up and loading is
    // traced too.
    gSink.Install(true);
    KNStartUp();
    platform::RomMount(dir);

    Note("== start: Main.pak loads on its loading thread");
    // Built in a static buffer by placement new, so it is ended with Terminate and must not be
    // deleted.
    gpEngineMgrPtr = new (guiEngineMgrBuf) KNEngineMgr();
    bool ok = gpEngineMgrPtr->Init();
    if (ok) {
        // Requested before the main loop begins, so the first frame already runs at half speed.
        gpEngineMgrPtr->SetRequestedTimeScale(0.5f);
        ok = gpEngineMgrPtr->BeginMainLoop();
    }
    if (ok) {
        GOGameObj* ping = FindObject("Ping");
        GOGameObj* pong = FindObject("Pong");
        GLParamBlock* a = ping ? ping->GetLogicInstance()->GetParamBlock() : nullptr;
        GLParamBlock* b = pong ? pong->GetLogicInstance()->GetParamBlock() : nullptr;
        // If an object was not found its block is null, and two null blocks do not count as
        // shared: the line then says "do not share" and gives 0 for the number and the references.
        Note(std::string("== Main.pak active; Ping and Pong ") + (a && a == b ? "share" : "do not share") +
             " parameter block " + std::to_string(a ? a->GetId() : 0) + " (" +
             std::to_string(a ? a->GetRefCount() : 0) + " references)");
        Note("== Late.pak loads on its loading thread and is left inactive");
        gpPackageMgrPtr->LoadPackage(kLatePackage, PKPackageMgrBC::kNoRequester, 0, kLoadingPriority_2);
        // The manual clock does not make anyone wait: pump in real time until the package has
        // loaded and run its post-initialisation (at most 20 s).
        for (int i = 0; i < 20000; ++i) {
            PKPackage* late = gpPackageMgrPtr->GetPackage(kLatePackage);
            if (late && (late->GetStateFlags() & kPackageState_PostInitDone)) break;
            gpPackageMgrPtr->Update(0.0f, true);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        gSink.ClearPendingMarker();
        // The loading time is no part of the first frame.
        gpEngineMgrPtr->GetFrameTimer().Start();
        gpEngineMgrPtr->GetWorkTimer().Start();
        std::set<std::string> listed;
        uint32_t waiting[3] = {0, 0, 0};
        // The set is still empty, so this call reports everyone already listed as joined and gives
        // the frames a starting point to compare with.
        ReportLists(listed, waiting);
        gSink.SetInFrames(true);
        Note("== time scale 0.5");
        for (uint32_t frame = 1; frame <= kFrames && ok; ++frame) {
            if (frame == kNormalTimeScaleFrame) {
                Note("== time scale 1.0 from this frame on");
                gpEngineMgrPtr->SetRequestedTimeScale(1.0f);
            }
            if (frame == kActivateFrame) {
                Note("== Late.pak is activated");
                gpPackageMgrPtr->ActivatePackage(kLatePackage, true);
            }
            // Prints the engine's own counter, which need not equal the loop's frame number.
            Note("frame " + std::to_string(gpEngineMgrPtr->GetFrameCounter()));
            // A false result ends the loop, but only after the changes made by this last frame
            // have been reported.
            ok = gpEngineMgrPtr->RunFrame();
            ReportLists(listed, waiting);
        }
        gSink.SetInFrames(false);
        gpEngineMgrPtr->EndMainLoop();
        // From here on success means that the engine started; a run whose loop stopped early still
        // ends with status 0 if its trace can be written.
        ok = true;
    }
    Note("== end");
    // Terminate comes before the sink is removed, so lines noted during shutdown still reach the
    // trace. The clock and the ROM stay in place until the engine has finished with them.
    gpEngineMgrPtr->Terminate();
    gSink.Remove();
    platform::SetClock(nullptr);
    platform::RomUnmount();
    std::string cleanup = std::string("rm -rf '") + dir + "'";
    if (std::system(cleanup.c_str()) != 0) std::fprintf(stderr, "logictrace: could not remove %s\n", dir);

    const std::string text = gSink.Text();
    // The trace is written in one piece at the end. A file that cannot be written gives status 1,
    // whereas a directory that could not be removed gave only a message.
    if (!out) std::fwrite(text.data(), 1, text.size(), stdout);
    else if (!tools::WriteHostFile(out, text)) return 1;
    return ok ? 0 : 1;
}
