// apitables: the facade's 37 tables as compiled: per table its slots, entry functions, stubs,
// not-initialised slots and slots still pending, then the totals.
//   apitables [--check] [--entries TABLE] [--probe-all]
// --check ends with status 1 when a table's slot count differs from the engine interface's
// table of counts; --entries lists one table's slots with their kinds; --probe-all runs every
// entry's generated probe in a headless engine.
#include <cstdio>
#include <cstring>
#include <string>

#include "Engine/GameLogic/GLAPIProbeAll.h"
#include "Engine/GameLogic/GLAPITables.h"
#include "Platform/Options.h"
#include "Platform/Os/Clock.h"
#include "Tools/Lib/ToolSupport/HeadlessEngine.h"
#include "Tools/Lib/ToolSupport/ToolHelp.h"

namespace {

constexpr char kUsage[] =
    "usage: apitables [--check] [--entries TABLE] [--probe-all]\n"
    "  prints the 37 facade tables in member order: slots, entry functions (stubs included),\n"
    "  stubs, not-initialised slots and slots still to be written, then the totals.\n"
    "  --check          exit 1 when a table's slot count differs from the interface's count\n"
    "  --probe-all      run every entry's generated probe in a headless engine, one line per\n"
    "                   table (\"probe APIZone 5/5 ok\"); exit 1 when a probe fails\n"
    "  --entries TABLE  list the slots of one table (APIGameObj, APILogic, ...)\n";

// Slot counts of the interface, in member order (the animation table's last slot, an event's
// parameter block, is this host's: a 64-bit event record cannot point to the block; so is the
// logic table's last, the size of the posted payload being handled).
const uint32_t kInterfaceCounts[kGLAPITableCount] = {68, 85, 69, 38, 95, 64, 137, 79, 107, 15, 26, 32, 31,
                                                     34, 12, 12, 22, 29, 12, 13, 72, 17, 23, 17, 62, 13,
                                                     19, 5,  7,  28, 42, 60, 5,  32, 3,  20, 10};

const char* KindName(uint8_t kind) {
    switch (kind) {
        case kGLAPISlot_Entry: return "entry";
        case kGLAPISlot_Stub: return "stub";
        case kGLAPISlot_NotInit: return "not-initialised";
        default: return "pending";
    }
}

int ListEntries(const char* name) {
    const GLAPITableInfo* info = GLAPIFindTableInfo(name);
    if (info == nullptr) {
        std::fprintf(stderr, "apitables: no table named '%s'\n", name);
        return 2;
    }
    for (uint32_t slot = 0; slot < info->uiCount; ++slot) {
        if (info->aszEntries == nullptr) {
            std::printf("%3u  Slot%u  not-initialised\n", slot, slot);
        } else {
            std::printf("%3u  %s  %s\n", slot, info->aszEntries[slot], KindName(info->aucKinds[slot]));
        }
    }
    return 0;
}

}  // namespace

// Runs every table's probes in a headless engine; 1 when a probe fails, 2 when the engine does
// not start.
int ProbeAll() {
    platform::Options options;
    platform::ManualClock clock;
    std::string dir;
    if (!tools::StartHeadlessEngine("apitables", options, &clock, &dir)) return 2;
    bool failed = false;
    for (uint32_t i = 0; i < kGLAPITableCount; ++i) {
        const GLAPITableInfo& info = *GLAPIGetTableInfo(i);
        const GLAPIProbeTableResult r = GLAPIProbeTable(info);
        const char* status = r.uiFailed != 0 ? "FAILED" : r.uiPending != 0 ? "pending" : "ok";
        std::printf("probe %s %u/%u %s", info.szName, r.uiPassed, r.uiSlots, status);
        if (r.uiPending != 0) std::printf(" (%u pending)", r.uiPending);
        if (r.uiFailed != 0) std::printf(" (%u failed)", r.uiFailed);
        std::printf("\n");
        failed = failed || r.uiFailed != 0;
    }
    tools::StopHeadlessEngine("apitables", dir);
    return failed ? 1 : 0;
}

int main(int argc, char** argv) {
    if (tools::AnswerHelp(argc, argv, kUsage)) return 0;
    bool check = false;
    bool probeAll = false;
    const char* entries = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--check") == 0) {
            check = true;
        } else if (std::strcmp(argv[i], "--probe-all") == 0) {
            probeAll = true;
        } else if (std::strcmp(argv[i], "--entries") == 0 && i + 1 < argc) {
            entries = argv[++i];
        } else {
            return tools::RefuseUsage(kUsage);
        }
    }
    if (entries != nullptr) return ListEntries(entries);
    if (probeAll) return ProbeAll();

    uint32_t slots = 0, functions = 0, stubs = 0, notInit = 0, pending = 0;
    bool mismatch = false;
    std::printf("%-22s %7s %9s %5s %8s %7s\n", "table", "entries", "functions", "stubs", "not-init", "pending");
    for (uint32_t i = 0; i < kGLAPITableCount; ++i) {
        const GLAPITableInfo& info = *GLAPIGetTableInfo(i);
        const uint32_t e = GLAPICountKind(info, kGLAPISlot_Entry);
        const uint32_t s = GLAPICountKind(info, kGLAPISlot_Stub);
        const uint32_t n = GLAPICountKind(info, kGLAPISlot_NotInit);
        const uint32_t p = GLAPICountKind(info, kGLAPISlot_Pending);
        std::printf("%-22s %7u %9u %5u %8u %7u\n", info.szName, info.uiCount, e + s, s, n, p);
        if (info.uiCount != kInterfaceCounts[i]) {
            std::printf("  %s: %u slots, the interface has %u\n", info.szName, info.uiCount, kInterfaceCounts[i]);
            mismatch = true;
        }
        slots += info.uiCount;
        functions += e + s;
        stubs += s;
        notInit += n;
        pending += p;
    }
    std::printf("tables: %u entries: %u functions: %u\n", kGLAPITableCount, slots, functions);
    (void)stubs;
    (void)notInit;
    (void)pending;
    return check && mismatch ? 1 : 0;
}
