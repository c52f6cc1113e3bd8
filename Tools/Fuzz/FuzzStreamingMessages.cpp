// Fuzz target: the level streaming manager (beside the level manager) in the logic sandbox fed
// a sequence of messages read from the input: each step is a selector byte, then the payload
// its message takes (a section record, a section id, a prerequisite pair, a query), then one
// frame. Section ids, package counts and prerequisites out of their tables must be refused and
// every query answered without reading past the section table. With libFuzzer (the sanitizer
// build) it is a libFuzzer target; otherwise a driver that runs seeded mutations of the seeds
// (--runs N) or each INPUT file once.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "GameAssets/GameLogic/Common/Manager/LevelStreamingManager.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Tools/Fuzz/FuzzDriver.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

struct StreamingSandbox {
    sandbox::LogicSandbox sb;
    sandbox::Obj lsm;
};

// One sandbox for the process: the engine starts once; the manager is reset before each input.
StreamingSandbox& Sandbox() {
    static StreamingSandbox* s = [] {
        StreamingSandbox* made = new StreamingSandbox;
        made->sb.Spawn("LevelManager", {}, {.package = 6});
        made->lsm = made->sb.Spawn("LevelStreamingManager", {}, {.package = 5});
        if (!made->sb.Start() || !made->lsm.Valid()) std::abort();
        return made;
    }();
    return *s;
}

// The messages a step may send, with their payload sizes.
struct Step {
    uint32_t uiMessage;
    uint32_t uiSize;
};
constexpr Step kSteps[] = {
    {kMsg_AddSection, sizeof(StreamedSection)},
    {kMsg_SetCurrentSection, 4},
    {kMsg_StreamingUnload, 0},
    {kMsg_StreamingReset, 0},
    {kMsg_ResetCurrentSection, 0},
    {kMsg_SectionActivated, 0},
    {kMsg_AddPackagePrerequisite, 8},
    {kMsg_IsSectionReady, 5},
    {kMsg_IsSectionStreamingFinished, 4},
    {kMsg_IsPackageOnSection, 8},
    {kMsg_IsCurrentSectionActivated, 0},
    {kMsg_GetCurrentSection, 0},
};

std::vector<uint8_t> SectionSeed(uint32_t id, uint32_t count, uint32_t firstPackage) {
    StreamedSection s;
    s.uiSectionId = id;
    s.uiPackageCount = count;
    for (uint32_t i = 0; i < StreamedSection::kMaxPackages; ++i) {
        s.aPackages[i].uiPackage = firstPackage + i;
        s.aPackages[i].ucFlags = uint8_t(i % 2 == 0 ? 0x2 : 0x3);
    }
    std::vector<uint8_t> bytes(1 + sizeof s, 0);
    std::memcpy(bytes.data() + 1, &s, sizeof s);
    return bytes;
}

// A step: its selector (an index into kSteps) and its payload words.
void AddStep(std::vector<uint8_t>& out, uint8_t selector, std::initializer_list<uint32_t> words) {
    out.push_back(selector);
    for (uint32_t w : words) {
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(w >> (8 * i)));
    }
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> Seeds() {
    // Two sections sharing a package, made current in turn, a prerequisite, the queries, the
    // unloading.
    std::vector<uint8_t> two = SectionSeed(1, 2, 20);
    const std::vector<uint8_t> other = SectionSeed(2, 3, 21);
    two.insert(two.end(), other.begin(), other.end());
    AddStep(two, 1, {1});
    AddStep(two, 6, {22, 20});
    AddStep(two, 1, {2});
    AddStep(two, 7, {2});
    two.push_back(0);
    AddStep(two, 8, {1});
    AddStep(two, 9, {2, 22});
    two.push_back(10);
    two.push_back(11);
    two.push_back(2);
    return {{"two sections", two}, {"one section", SectionSeed(7, 1, 30)}, {"empty", {}}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x2000) return 0;
    StreamingSandbox& s = Sandbox();
    s.sb.Send(s.lsm, kMsg_StreamingReset);
    size_t at = 0;
    while (at < size) {
        const Step& step = kSteps[data[at++] % (sizeof kSteps / sizeof kSteps[0])];
        std::vector<uint8_t> payload(step.uiSize, 0);
        const size_t take = size - at < step.uiSize ? size - at : step.uiSize;
        if (take != 0) std::memcpy(payload.data(), data + at, take);
        at += take;
        s.sb.SendQuery(s.lsm, step.uiMessage, &payload);
        s.sb.Step();
    }
    s.sb.ClearRecord();
    return 0;
}

#ifndef VK_LIBFUZZER
int main(int argc, char** argv) {
    const fuzz::DriverSetup setup{
        "fuzz_streaming_messages",
        "usage: fuzz_streaming_messages [--runs N] | INPUT...\n"
        "  feeds the level streaming manager N seeded mutations of message sequences in the logic\n"
        "  sandbox (default 300), or each INPUT file once\n",
        300, 1000000ul};
    unsigned long runs = 0;
    const int status = fuzz::DriverArgs(argc, argv, setup, LLVMFuzzerTestOneInput, &runs);
    if (status >= 0) return status;
    fuzz::RunMutations(Seeds(), runs, 0x5EC7, 4, LLVMFuzzerTestOneInput);
    std::printf("fuzz_streaming_messages: %lu mutated inputs ok\n", runs);
    return 0;
}
#endif
