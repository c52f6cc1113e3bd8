// libFuzzer target: arbitrary bytes as "L:/Streams.dat", parsed for English and for French
// (records, languages, multi-stream groups and their validation, every lookup of what was
// read), and the same bytes as a streamed subtitle block handed to a subtitle slot (the block
// of the active language picked, its lines and times read back).
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Audio/ADAudioMgr.h"
#include "Engine/Audio/ADStreamsTable.h"
#include "Tools/Lib/soundbank/SoundBank.h"

namespace {

void ParseAs(const uint8_t* data, size_t size, Languages_e language) {
    BUMemStream stream;
    stream.Open(const_cast<uint8_t*>(data), uint32_t(size), BUStream::kAcc_Read);
    ADStreamsTable table;
    const char* why = nullptr;
    uint64_t at = 0;
    if (table.Parse(stream, size, language, &why, &at) != ADStreamsTable::kParse_Ok) {
        if (!why) __builtin_trap();
        if (table.GetUsedRecordCount() != 0 || table.GetGroupCount() != 0) __builtin_trap();
        return;
    }
    if (table.GetLanguageIndex() != 0 && table.GetLanguageIndex() >= table.GetLanguages().size()) __builtin_trap();
    if (table.ValidateGroups() > table.GetGroupCount()) __builtin_trap();
    uint32_t used = 0;
    for (uint32_t i = 0; i < table.GetRecordCount(); ++i) {
        const ADStreamRecord& r = table.GetRecord(i);
        if (r.GetKey() == ADStreamRecord::kNoStream) continue;
        ++used;
        if (table.FindRecord(r.GetKey()) == nullptr) __builtin_trap();
        volatile double d = r.GetDuration();
        (void)d;
    }
    if (used != table.GetUsedRecordCount()) __builtin_trap();
    for (uint32_t i = 0; i < table.GetGroupCount(); ++i) {
        const ADMultiStreamsData& g = table.GetGroup(i);
        if (table.FindGroup(g.uiKey) == nullptr) __builtin_trap();
        for (uint32_t k = 0; k < g.uiCount; ++k) table.FindRecord(g.puiKeys[k]);
    }
}

// The manager, with a table of two languages (English, French) parsed for French: the slots
// pick the French block of a per-language subtitle block.
void MakeManager() {
    gpAudioMgrPtr = new (guiAudioMgrBuf) ADAudioMgr();
    soundbank::StreamsFile f;
    soundbank::Stream s;
    s.name = "A";
    f.perLanguage = {{s}, {s}};
    std::vector<uint8_t> file = soundbank::StreamsDat(f);
    BUMemStream stream;
    stream.Open(file.data(), uint32_t(file.size()), BUStream::kAcc_Read);
    gpAudioMgrPtr->SetStreamsLanguage(kLanguage_French);
    if (!gpAudioMgrPtr->ParseStreamsFrom(stream, file.size(), "fuzz table")) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    if (!gpAudioMgrPtr) MakeManager();
    ParseAs(data, size, kLanguage_English);
    ParseAs(data, size, kLanguage_French);
    // The bytes as a subtitle block: every line the slot answers is read.
    const int32_t slot = gpAudioMgrPtr->GetStreamingStringFreeIndex(nullptr);
    if (slot < 0) __builtin_trap();
    if (gpAudioMgrPtr->SetStreamingStringInfo(uint32_t(slot), data, uint32_t(size), nullptr)) {
        const uint32_t lines = gpAudioMgrPtr->GetStreamingSubStringCount(uint32_t(slot));
        for (uint32_t l = 0; l <= lines && l < 4096; ++l) {
            float a = 0, b = 0;
            const bool got = gpAudioMgrPtr->GetStreamingSubStringTimes(uint32_t(slot), l, a, b);
            if (got != (l < lines)) __builtin_trap();
            const char16_t* text = gpAudioMgrPtr->GetStreamingLocalizedString(uint32_t(slot), l);
            if (!text) __builtin_trap();
            size_t n = 0;
            while (text[n] != 0) ++n;
            volatile size_t length = n;
            (void)length;
        }
    }
    gpAudioMgrPtr->SetStreamingStringInfo(uint32_t(slot), nullptr, 0, nullptr);
    return 0;
}
