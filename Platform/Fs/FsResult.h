// Result codes of the file-system services and the published table from host errors to them.
//
// A result is 0 on success. A failure has bit 31 set, the module number in bits 10 to 17 (17,
// the file system, for every result made here) and a description in bits 0 to 9. The
// descriptions are grouped in ranges that callers may test:
//   100-129 the file or directory does not exist
//   130-179 the medium cannot be reached or read
//   180-199 the target already exists
//   200-219 the medium is full
//   220-279 resource limits of the file system
//   280-339 the medium refuses the access (protected, read-only, absent)
//   340-389 the archive is not formatted (missing)
//   390-399 the data is damaged
//   600-799 the request itself is wrong (bad path, directory where a file was expected)
//   1000    anything else
//
// Host error (errno) to description:
//   ENOENT 120, ENOTDIR 121, ENXIO 140, ENODEV 140, EIO 150, EEXIST 190, ENOTEMPTY 191,
//   ENOSPC 210, EDQUOT 210, EFBIG 211, EMFILE 230, ENFILE 230, EACCES 290, EPERM 290, EROFS 300,
//   EISDIR 600, ENAMETOOLONG 700, EINVAL 700, ELOOP 700, any other 1000.
// Conditions found by the save-data layer itself: no save directory configured 320, save
// directory missing 340, data shorter than required 395, archive not mounted 710.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

using FsResult = uint32_t;

constexpr FsResult kFsSuccess = 0;
constexpr uint32_t kFsModule = 17;

enum FsDescription : uint16_t {
    kFsDesc_NotFound = 120,
    kFsDesc_NotADirectory = 121,
    kFsDesc_MediumNotPresent = 140,
    kFsDesc_MediumFault = 150,
    kFsDesc_AlreadyExists = 190,
    kFsDesc_DirectoryNotEmpty = 191,
    kFsDesc_NotEnoughSpace = 210,
    kFsDesc_FileTooLarge = 211,
    kFsDesc_TooManyOpenFiles = 230,
    kFsDesc_AccessDenied = 290,
    kFsDesc_WriteProtected = 300,
    kFsDesc_NoSaveMedium = 320,
    kFsDesc_NotFormatted = 340,
    kFsDesc_DataDamaged = 395,
    kFsDesc_IsADirectory = 600,
    kFsDesc_InvalidPath = 700,
    kFsDesc_NotMounted = 710,
    kFsDesc_Unknown = 1000,
};

// A failure of the file-system module with the given description.
constexpr FsResult FsMakeFailure(uint32_t description) {
    return 0x80000000u | (kFsModule << 10) | (description & 0x3FFu);
}
constexpr bool FsFailed(FsResult r) { return r != kFsSuccess; }
constexpr uint32_t FsResultModule(FsResult r) { return (r >> 10) & 0xFFu; }
constexpr uint32_t FsResultDescription(FsResult r) { return r & 0x3FFu; }

// One row of the published table.
struct FsHostErrorRow {
    int hostError;
    FsDescription description;
    const char* meaning;
};

// The table from host errors to descriptions, as listed above. Any thread.
const FsHostErrorRow* FsHostErrorTable(size_t* count);

// The result for a host error: success for 0, the table's description for a listed error,
// kFsDesc_Unknown for any other. Any thread.
FsResult FsResultFromHostError(int hostError);

}  // namespace platform
