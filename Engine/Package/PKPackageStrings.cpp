// Package languages and string tables: the language map, reading the tables of the active
// column, reloading them after a language change, and the text lookups.
#include <atomic>
#include <new>

#include "BaseUtils/Stream/BUStream.h"
#include "Engine/KNEngineMgr.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/Package/PKPackageBC.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Engine/Package/PKStringTables.h"
#include "Engine/Resources/RZLE.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Engine/Streaming/STIOStream.h"
#include "Platform/Os/Log.h"

namespace {

// Keeps a package's string tables in step with the active language. The language map chunk fills
// the column array and picks the active column and its one-bit mask; a language change picks again
// from that array and reads the tables anew from the package file. Each set read goes through
// PublishStringTables: the first is used at once, a later one waits as pending until
// SwapPendingStringTables installs it. Lookups read the current set through an atomic pointer
// without the lock, while mStringsCS guards changes of both pointers.
constexpr uint32_t kMaxColumns = 32;
const char16_t kEmptyString[1] = {0};

// Minus one means no override; zero or more replaces the engine's language for every package.
std::atomic<int> siLanguageForTest{-1};

Languages_e EngineLanguage() {
    const int forced = siLanguageForTest.load(std::memory_order_acquire);
    if (forced >= 0) return Languages_e(forced);
    return gpEngineMgrPtr ? gpEngineMgrPtr->GetActiveLanguage() : kLanguage_English;
}

}  // namespace

void PKPackageBC::SetLanguageForTest(int language) { siLanguageForTest.store(language, std::memory_order_release); }

// Failure leaves column 0 active with mask 1, so the mask always selects one column.
bool PKPackageBC::LoadLanguageMap(LDChunk& chunk, BUStream& stream) {
    uiActiveLanguageMask = 0;
    uiActiveColumn = 0;
    // Whole 4-byte entries only: a chunk of 10 bytes gives 2 columns. The limit below keeps the
    // read inside the 128-byte buffer.
    const uint32_t n = chunk.GetSize() / 4;
    if (n > kMaxColumns) {
        VK_LOG("string", "package %u: language map of %u columns (at most %u)", uiIndex, n, kMaxColumns);
        uiActiveLanguageMask = 1;
        return false;
    }
    uint8_t b[kMaxColumns * 4];
    if (n != 0 && (stream.Read(b, n * 4) != n * 4 || stream.Fail())) {
        uiActiveLanguageMask = 1;
        return false;
    }
    uiLanguageColumnCount = n;
    const Languages_e language = EngineLanguage();
    bool found = false;
    bool hasEnglish = false;
    for (uint32_t i = 0; i < kMaxColumns; ++i) {
        uint8_t id = 0;
        if (i < n) {
            const uint32_t v = RZReadLE32(b + 4 * i);
            // The codes 14 and 15 are folded into English and French, so a map of {14, 15} with
            // French active selects column 1 and mask 2.
            id = v == 14 ? uint8_t(kLanguage_English) : v == 15 ? uint8_t(kLanguage_French) : uint8_t(v);
        }
        // Slots past n are filled with 0, since PickLanguageColumn walks all 32.
        uiLanguageColumns[i] = id;
        if (i >= n) continue;
        if (id == language) {
            uiActiveColumn = i;
            found = true;
        }
        if (id == kLanguage_English) hasEnglish = true;
    }
    // If a language appears twice, the last matching column wins, here and in PickLanguageColumn.
    if (found) {
        uiActiveLanguageMask = 1u << uiActiveColumn;
    } else if (hasEnglish) {
        PickLanguageColumn();
        if (gpResourceMgrPtr) gpResourceMgrPtr->UpdatePackageActiveLanguage(uiIndex);
        // A position of all ones means there is nothing to read again.
        if (uiStringTablePos != ~uint64_t(0)) ReloadStringTables();
    } else {
        uiActiveColumn = 0;
        uiActiveLanguageMask = 1;
        // With neither the wanted language nor English present, the engine is switched to the
        // language of column 0. An empty map has only filler there, hence the test of n.
        if (gpEngineMgrPtr && n != 0) gpEngineMgrPtr->SetActiveLanguage(Languages_e(uiLanguageColumns[0]), false);
    }
    VK_LOG("string", "package %u: %u language columns, column %u (language %u) active", uiIndex, n, uiActiveColumn,
           uint32_t(uiLanguageColumns[uiActiveColumn]));
    return true;
}

void PKPackageBC::PickLanguageColumn() {
    const Languages_e language = EngineLanguage();
    int column = -1;
    for (uint32_t i = 0; i < kMaxColumns; ++i) {
        if (uiLanguageColumns[i] == language) column = int(i);
    }
    // Runs only when the first loop found nothing, and stops at the first English column; without
    // one, column 0 is used.
    for (uint32_t i = 0; column < 0 && i < kMaxColumns; ++i) {
        if (uiLanguageColumns[i] == kLanguage_English) column = int(i);
    }
    uiActiveColumn = column < 0 ? 0 : uint32_t(column);
    uiActiveLanguageMask = 1u << uiActiveColumn;
}

// The column must be picked first, because the resource update and the reload that follow are
// meant for the new column.
void PKPackageBC::UpdateActiveLanguage() {
    PickLanguageColumn();
    VK_LOG("string", "package %u: language %u picks column %u", uiIndex, uint32_t(EngineLanguage()), uiActiveColumn);
    if (gpResourceMgrPtr) gpResourceMgrPtr->UpdatePackageActiveLanguage(uiIndex);
    if (uiStringTablePos != ~uint64_t(0)) ReloadStringTables();
}

// Any failure on the way leaves the current set in use, as nothing is published until a library
// has been read whole.
void PKPackageBC::ReloadStringTables() {
    const PKPackageInfo* info = gpPackageMgrPtr ? gpPackageMgrPtr->GetPackageInfo(uiIndex) : nullptr;
    STIOStream* stream = new (std::nothrow) STIOStream(STIOStream::kPriority_Highest, 2);
    if (!stream) return;
    LDChunk chunk;
    // The file may be missing (an error is reported through the answer, not as fatal).
    if (stream->OpenStream(info ? info->szFileName : "", 0x1 | 0x40, true, 0xFFFFFFFFu) && !stream->Fail()) {
        stream->SetPos(uiStringTablePos, BUStream::kOri_Begin);
        if (chunk.Read(*stream) && !stream->Fail()) {
            if (!LoadStringTableLibrary(chunk, *stream)) {
                VK_LOG("string", "package %u: string tables could not be read again", uiIndex);
            }
        }
    } else {
        VK_LOG("string", "package %u: file not opened to read its string tables again", uiIndex);
    }
    stream->Close();
    delete stream;
}

// Ownership of the new set passes to PublishStringTables on success; a set that failed to load is
// deleted here and never becomes visible.
bool PKPackageBC::LoadStringTableLibrary(LDChunk& chunk, BUStream& stream) {
    PKStringTables* set = new (std::nothrow) PKStringTables;
    if (!set) return false;
    if (!set->LoadLibrary(chunk, stream, static_cast<PKPackage*>(this))) {
        delete set;
        return false;
    }
    PublishStringTables(set);
    return true;
}

void PKPackageBC::PublishStringTables(PKStringTables* set) {
    mStringsCS.Enter();
    if (!pStrings.load(std::memory_order_acquire)) {
        // Nobody can be reading a set that does not exist yet.
        set->EnterIntoHash(uiIndex);
        pStrings.store(set, std::memory_order_release);
    } else {
        // A pending set that was never swapped in has no hash entries and no readers, so two
        // language changes in a row can simply drop the first result.
        delete pPendingStrings;
        pPendingStrings = set;
    }
    mStringsCS.Leave();
}

bool PKPackageBC::HasPendingStringTables() {
    mStringsCS.Enter();
    const bool pending = pPendingStrings != nullptr;
    mStringsCS.Leave();
    return pending;
}

void PKPackageBC::SwapPendingStringTables() {
    mStringsCS.Enter();
    PKStringTables* old = nullptr;
    if (pPendingStrings) {
        old = pStrings.load(std::memory_order_acquire);
        // The old rows must leave the hash before the new ones enter: removal goes by CRC and
        // package index, which both sets share, so the reverse order would take out the new
        // handles.
        if (old) old->RemoveFromHash(uiIndex);
        pPendingStrings->EnterIntoHash(uiIndex);
        pStrings.store(pPendingStrings, std::memory_order_release);
        pPendingStrings = nullptr;
        VK_LOG("string", "package %u: string tables of column %u in use", uiIndex, uiActiveColumn);
    }
    mStringsCS.Leave();
    // Deleted after the lock is released, so a thread publishing a set does not wait for the
    // freeing. Text pointers obtained from the old set end here.
    delete old;
}

void PKPackageBC::FreeStringTables() {
    mStringsCS.Enter();
    delete pPendingStrings;
    pPendingStrings = nullptr;
    PKStringTables* old = pStrings.exchange(nullptr, std::memory_order_acq_rel);
    mStringsCS.Leave();
    // Only the published set was entered in the hash; the pending one needs no removal.
    if (old) old->RemoveFromHash(uiIndex);
    delete old;
}

// The text belongs to the current set, so the pointer must not be kept across
// SwapPendingStringTables or FreeStringTables.
const char16_t* PKPackageBC::GetLocalizedString(uint32_t table, uint32_t row, uint32_t sub) const {
    const PKStringTables* set = pStrings.load(std::memory_order_acquire);
    return set ? set->GetLocalizedString(table, row, sub) : kEmptyString;
}

uint32_t PKPackageBC::GetSubStringCount(uint32_t table, uint32_t row) const {
    const PKStringTables* set = pStrings.load(std::memory_order_acquire);
    return set ? set->GetSubStringCount(table, row) : 0;
}

bool PKPackageBC::GetSubStringTimes(uint32_t table, uint32_t row, uint32_t sub, float& start, float& end) const {
    start = end = 0.0f;
    const PKStringTables* set = pStrings.load(std::memory_order_acquire);
    return set && set->GetSubStringTimes(table, row, sub, start, end);
}
