// moviedemo's subtitles: the ROM's string tables installed package by package.
#include "Tools/Demos/moviedemo/MovieSubtitles.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "BaseUtils/BUCrc.h"
#include "Engine/Hud/HUDHandles.h"
#include "Engine/Loading/CMChunkTypes.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Engine/Package/PKStringTables.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/PakWriter/PakWriter.h"

namespace moviedemo {

namespace {

// Reduces each .pak file of the ROM to a small package in memory and looks rows up in the tables
// that come out of it. Start creates the two global managers, runs every file through
// StringPackage and records the installed slots in mPackages. Find walks those slots in that
// order, and Stop removes them before it deletes the managers. Find therefore needs a Start before
// it to have anything to search.
constexpr size_t kChunkHeader = 12;

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// The package of a file with only its header, language map and string table chunks, ending
// where its streamed data would start; false when the file has no package header with an index
// in range (or its chunks run past its end before one is found).
bool StringPackage(const std::vector<uint8_t>& file, std::vector<uint8_t>& out, uint32_t& index) {
    tools::PakWriter w;
    w.FileHeader();
    index = 0;
    // The walk begins after the file's own 12-byte header, since w.FileHeader() has already
    // written a new one. A chunk at 12 with size 20 puts the next one at 12 + 12 + 20 = 44.
    for (size_t at = kChunkHeader; file.size() - at >= kChunkHeader;) {
        const uint32_t type = Le32(file, at), size = Le32(file, at + 8);
        if (size > file.size() - at - kChunkHeader || type == kChunk_DiscardableData) break;
        if (type == kChunk_PackageHeader && size >= 4) index = Le32(file, at + kChunkHeader);
        if (type == kChunk_PackageHeader || type == kChunk_LanguageMap || type == kChunk_StringTableLib)
            w.Bytes(&file[at], kChunkHeader + size);
        at += kChunkHeader + size;
    }
    // index starts at 0, so a file without a package header and one that names slot 0 are refused
    // alike.
    if (index == 0 || index >= PKPackageMgrBC::kMaxPackages) return false;
    tools::WriteStreamedDataStart(w);
    out = w.Data();
    return true;
}

}  // namespace

void MovieSubtitles::Start(const std::string& romDir) {
    if (mbStarted) return;
    mbStarted = true;
    gpResourceMgrPtr = new RZResourceMgr();
    gpResourceMgrPtr->Init();
    gpPackageMgrPtr = new PKPackageMgr();
    // With ec, a missing Data directory gives an empty loop instead of an exception.
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(romDir) / "Data", ec)) {
        std::string ext = e.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        if (ext == ".pak") files.push_back(e.path());
    }
    // Directory order is unspecified. Sorting fixes which file wins when two name the same index:
    // the first one installed keeps the slot and the later one is skipped below.
    std::sort(files.begin(), files.end());
    for (const std::filesystem::path& f : files) {
        std::ifstream in(f, std::ios::binary);
        const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<uint8_t> bytes;
        uint32_t index = 0;
        if (!StringPackage(file, bytes, index) || gpPackageMgrPtr->GetPackage(index)) continue;
        if (gpPackageMgrPtr->InstallPackageFromMemory(index, bytes.data(), bytes.size(), PKPackageMgrBC::kInstall_Loaded))
            mPackages.push_back(index);
    }
}

uint32_t MovieSubtitles::Find(const std::string& row) const {
    // Rows are matched by CRC alone; the first match in install, table and row order is returned.
    const uint32_t crc = BUCRCGenerate(row.c_str());
    for (uint32_t index : mPackages) {
        const PKPackage* p = gpPackageMgrPtr->GetPackage(index);
        const PKStringTables* set = p ? p->GetStringTables() : nullptr;
        for (uint32_t t = 0; set && t < set->GetTableCount(); ++t) {
            const std::vector<PKStringTables::Row>& rows = set->GetTable(t).mRows;
            // The row has 16 bits in a string handle, so rows from 0x10000 on could not be
            // addressed.
            for (uint32_t r = 0; r < rows.size() && r < 0x10000; ++r) {
                if (rows[r].uiCRC == crc) return MakeStringHandle(index, t, r);
            }
        }
    }
    return kInvalidStringHandle;
}

void MovieSubtitles::Stop() {
    if (!mbStarted) return;
    // Cleared first, so the destructor's Stop after an explicit one returns at once.
    mbStarted = false;
    for (uint32_t index : mPackages) gpPackageMgrPtr->RemoveInstalledPackage(index);
    mPackages.clear();
    delete gpPackageMgrPtr;
    gpPackageMgrPtr = nullptr;
    gpResourceMgrPtr->Terminate();
    delete gpResourceMgrPtr;
    gpResourceMgrPtr = nullptr;
}

}  // namespace moviedemo
