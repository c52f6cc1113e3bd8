// libFuzzer target: arbitrary bytes as the payload of a string table library (chunk 18, version
// 4) in package 2, installed from memory: the count, resource headers, row CRCs, the timed
// sub-string records and their text. Every row that was kept is then read as subtitles are: its
// sub-string count, the times and text of each sub-string and of one past the last, and its
// announcement as a movie's subtitles to a receiver, which checks the times first.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Engine/GameObj/GOGameObj.h"
#include "Engine/Hud/HUDHandles.h"
#include "Engine/Hud/HUDTxtMgrBC.h"
#include "Engine/Loading/CMChunkTypes.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Engine/Package/PKStringTables.h"
#include "Support/LogicTestEnv.h"
#include "Support/RecorderLogic.h"
#include "Tools/Fuzz/FuzzSupport.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/PakWriter/PakWriter.h"

namespace {

constexpr uint32_t kStringPackage = 2;

// The receiver of the announcements, made once.
GameObjHandle Receiver() {
    static const GameObjHandle h = [] {
        test::RecorderLogic::Register();
        GOGameObj* o = fuzz::Env().MakeObject("SubtitleReceiver", "RecorderLogic");
        return o ? o->GetHandle() : kInvalidGameObjHandle;
    }();
    return h;
}

// Reads every character of a text up to its end (the sanitizer sees any read past the block).
uint32_t Length(const char16_t* s) {
    uint32_t n = 0;
    while (s[n]) ++n;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x100000) return 0;
    fuzz::Env();
    GetHUDTxtMgr().SetSubtitleReceiver(Receiver(), nullptr);
    tools::PakWriter w;
    w.FileHeader();
    tools::WritePackageHeader(w, kStringPackage, "fuzz", "string tables");
    const std::vector<uint8_t> library = fuzz::WrapChunk(kChunk_StringTableLib, PKStringTables::kLibraryVersion, data, size);
    w.Bytes(library.data(), library.size());
    tools::WriteStreamedDataStart(w);
    const std::vector<uint8_t> bytes = w.Data();
    PKPackage* p = gpPackageMgrPtr->InstallPackageFromMemory(kStringPackage, bytes.data(), bytes.size(),
                                                            PKPackageMgrBC::kInstall_Loaded);
    const PKStringTables* set = p ? p->GetStringTables() : nullptr;
    uint32_t sum = 0;
    for (uint32_t t = 0; set && t < set->GetTableCount(); ++t) {
        const uint32_t rows = uint32_t(set->GetTable(t).mRows.size());
        for (uint32_t r = 0; r < rows && r < 0x10000; ++r) {
            const StringHandle h = MakeStringHandle(kStringPackage, t, r);
            uint32_t count = 0;
            float start = 0.0f, end = 0.0f;
            HUDTxtMgrBC::GetSubtitleTimes(h, 0, count, start, end);
            if (count != p->GetSubStringCount(t, r)) __builtin_trap();
            for (uint32_t i = 0; i <= count; ++i) {
                const bool there = p->GetSubStringTimes(t, r, i, start, end);
                if (there != (i < count)) __builtin_trap();
                sum += Length(p->GetLocalizedString(t, r, i));
            }
            GetHUDTxtMgr().CheckForSubtitleInMovie(h, 1, 1.0f, "fuzz");
        }
    }
    if (p && !gpPackageMgrPtr->RemoveInstalledPackage(kStringPackage)) __builtin_trap();
    test::RecorderLogic::Log().clear();
    fuzz::Settle();
    static volatile uint32_t sink = 0;
    sink = sink + sum;
    return 0;
}
