// The host-error table of the file-system results.
#include "Platform/Fs/FsResult.h"

#include <cerrno>

namespace platform {
namespace {

// Each row pairs an errno value with a result description and a text. Several errors may share a
// description, as ENOSPC and EDQUOT do, so a description cannot be mapped back to one errno. The
// search stops at the first match, so a second row for the same errno would have no effect on
// results.
const FsHostErrorRow kTable[] = {
    {ENOENT, kFsDesc_NotFound, "no such file or directory"},
    {ENOTDIR, kFsDesc_NotADirectory, "a path component is not a directory"},
    {ENXIO, kFsDesc_MediumNotPresent, "no such device"},
    {ENODEV, kFsDesc_MediumNotPresent, "no such device"},
    {EIO, kFsDesc_MediumFault, "input/output error"},
    {EEXIST, kFsDesc_AlreadyExists, "already exists"},
    {ENOTEMPTY, kFsDesc_DirectoryNotEmpty, "directory not empty"},
    {ENOSPC, kFsDesc_NotEnoughSpace, "no space left"},
    {EDQUOT, kFsDesc_NotEnoughSpace, "quota exceeded"},
    {EFBIG, kFsDesc_FileTooLarge, "file too large"},
    {EMFILE, kFsDesc_TooManyOpenFiles, "too many open files"},
    {ENFILE, kFsDesc_TooManyOpenFiles, "too many open files in the system"},
    {EACCES, kFsDesc_AccessDenied, "permission denied"},
    {EPERM, kFsDesc_AccessDenied, "operation not permitted"},
    {EROFS, kFsDesc_WriteProtected, "read-only file system"},
    {EISDIR, kFsDesc_IsADirectory, "is a directory"},
    {ENAMETOOLONG, kFsDesc_InvalidPath, "name too long"},
    {EINVAL, kFsDesc_InvalidPath, "invalid argument"},
    {ELOOP, kFsDesc_InvalidPath, "too many symbolic links"},
};

}  // namespace

const FsHostErrorRow* FsHostErrorTable(size_t* count) {
    *count = sizeof(kTable) / sizeof(kTable[0]);
    // The array is static and constant: the pointer stays valid for the whole run and must not be
    // freed.
    return kTable;
}

FsResult FsResultFromHostError(int hostError) {
    if (hostError == 0) return kFsSuccess;
    for (const FsHostErrorRow& row : kTable) {
        if (row.hostError == hostError) return FsMakeFailure(row.description);
    }
    // An errno without a row still becomes a failure, never success.
    return FsMakeFailure(kFsDesc_Unknown);
}

}  // namespace platform
