// Replacing a file on Windows: the temporary is created with CREATE_NEW beside the target (so it is
// ours) and may be deleted while open, which lets an interrupted program remove it; MoveFileEx with
// MOVEFILE_REPLACE_EXISTING swaps the finished file in (rename() refuses an existing target there)
// and waits for it to reach the disk. A folder or a read-only file of the target's name is left alone.
#include <windows.h>
#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include "safewrite/file_replace.h"

// Maps a Windows error to a FileWriteError and an errno-style value, so describeWriteFailure has
// something to pass to strerror. Unlike noteError, it overwrites any earlier reason. Codes not
// listed become writeFailed with EIO.
static bool failWin32(ReplacingFile* f, DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH: f->error = writeMissingFolder, f->systemError = ENOENT; break;
    case ERROR_WRITE_PROTECT: f->error = writeReadOnlyDisk, f->systemError = EROFS; break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: f->error = writePermission, f->systemError = EACCES; break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: f->error = writeDiskFull, f->systemError = ENOSPC; break;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_INVALID_NAME: f->error = writeBadName, f->systemError = ENAMETOOLONG; break;
    default: f->error = writeFailed, f->systemError = EIO; break;
    }
    return false;
}

bool replacePrepareTarget(ReplacingFile* f, const char* target) {
    // The copy relies on replacingOpen having already rejected names of replacePathCapacity
    // characters or more.
    strcpy(f->target, target);
    DWORD attributes = GetFileAttributesA(f->target);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        DWORD error = GetLastError();
        // A missing file is not a failure, because the new file takes the name. A missing folder
        // or drive ends here as writeMissingFolder.
        return error == ERROR_FILE_NOT_FOUND ? true : failWin32(f, error);
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        f->error = writeIsFolder, f->systemError = EISDIR;
        return false;
    }
    // A read-only file is reported as permission denied; its attribute is left unchanged.
    if (attributes & FILE_ATTRIBUTE_READONLY) return failWin32(f, ERROR_ACCESS_DENIED);
    return true;
}

bool replaceCreateTemp(ReplacingFile* f) {
    // The temporary adds 14 characters (".zf-", six digits, ".tmp") to at most the target's
    // length, so a margin of 16 leaves room for them and the terminator.
    if (strlen(f->target) + 16 >= sizeof f->temp) return failWin32(f, ERROR_FILENAME_EXCED_RANGE);
    // counter persists across calls, so two temporaries made within the same GetTickCount value
    // still differ.
    static uint32_t counter;
    for (int attempt = 0; attempt < 100; attempt++) {
        uint32_t x = GetCurrentProcessId() * 2654435761u ^ GetTickCount() ^ (++counter * 40503u) ^ (uint32_t)attempt;
        x ^= x >> 15, x *= 0x2C1B3C6Du, x ^= x >> 12, x *= 0x297A2D39u, x ^= x >> 15;
        char unique[8];
        // Masking to 24 bits makes "%06lx" print exactly six hex digits, which fit in unique[8].
        snprintf(unique, sizeof unique, "%06lx", (unsigned long)(x & 0xFFFFFF));
        replaceTempName(f->target, unique, f->temp, sizeof f->temp);
        // CREATE_NEW fails on an existing name, so no file that was not created here is ever
        // opened. A name clash moves on to the next attempt; any other error ends the loop.
        HANDLE h = CreateFileA(f->temp, GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            DWORD error = GetLastError();
            f->temp[0] = '\0';
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
            return failWin32(f, error);
        }
        // Once _open_osfhandle succeeds, the descriptor owns the handle and only _close is used.
        // Before that, CloseHandle releases it.
        int fd = _open_osfhandle((intptr_t)h, _O_WRONLY | _O_BINARY);
        if (fd < 0) {
            CloseHandle(h);
            replaceRemoveTemp(f);
            // ERROR_TOO_MANY_OPEN_FILES is not listed in failWin32, so it becomes writeFailed with
            // EIO.
            return failWin32(f, ERROR_TOO_MANY_OPEN_FILES);
        }
        f->stream = _fdopen(fd, "wb");
        if (!f->stream) {
            _close(fd);
            replaceRemoveTemp(f);
            return failWin32(f, ERROR_TOO_MANY_OPEN_FILES);
        }
        return true;
    }
    // All 100 names were taken; this also falls through to writeFailed.
    return failWin32(f, ERROR_FILE_EXISTS);
}

bool replaceFlushToDisk(FILE* stream) {
    // FlushFileBuffers works on the handle, so it reaches only what fflush in replacingCommit has
    // already passed down from the stream's buffer.
    HANDLE h = (HANDLE)_get_osfhandle(_fileno(stream));
    return h != INVALID_HANDLE_VALUE && FlushFileBuffers(h) != 0;
}

bool replaceMoveIntoPlace(ReplacingFile* f) {
    if (MoveFileExA(f->temp, f->target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    // The error is read before GetFileAttributesA, which may replace it. A folder found at the
    // target afterwards is reported as writeIsFolder.
    DWORD error = GetLastError();
    DWORD attributes = GetFileAttributesA(f->target);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        f->error = writeIsFolder, f->systemError = EISDIR;
        return false;
    }
    return failWin32(f, error);
}

void replaceRemoveTemp(ReplacingFile* f) {
    // The result of DeleteFileA is ignored, and temp is emptied either way, so a second call
    // deletes nothing.
    if (f->temp[0]) DeleteFileA(f->temp);
    f->temp[0] = '\0';
}
