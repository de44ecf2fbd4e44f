// The portable half of writing a file through a temporary beside it: the order of flush, close and
// replace, the clean-up of our temporary, and the words for each kind of failure.
#include "safewrite/file_replace.h"
#include <errno.h>
#include <stdio.h>
#include <string.h>

static void noteError(ReplacingFile* f, int systemError) {
    if (f->error != writeOk) return; // the first failure is the one that explains the rest
    f->systemError = systemError;
    f->error = replaceClassifyErrno(systemError);
}

bool replacingOpen(ReplacingFile* f, const char* target) {
    // Every field is reset before any check, so replacingCommit or replacingAbandon after a failed
    // open find no stream and no temporary to remove.
    f->target[0] = '\0';
    f->temp[0] = '\0';
    f->stream = nullptr;
    f->error = writeOk;
    f->systemError = 0;
    if (!target || !*target || strlen(target) >= replacePathCapacity) {
        f->error = writeBadName;
        return false;
    }
    return replacePrepareTarget(f, target) && replaceCreateTemp(f);
}

// An errno of 0 is recorded as EIO, which classifies as writeFailed and still gives
// describeWriteFailure a system message.
void replacingNoteWriteError(ReplacingFile* f) { noteError(f, errno ? errno : EIO); }

bool replacingWrite(ReplacingFile* f, const void* bytes, size_t size) {
    if (!f->stream || f->error != writeOk) return false;
    // errno is cleared so that a value left by an earlier call is not taken as this write's
    // reason. A size of 0 succeeds without touching the stream.
    errno = 0;
    if (size == 0 || fwrite(bytes, 1, size, f->stream) == size) return true;
    replacingNoteWriteError(f);
    return false;
}

// The order is: flush the stream's buffer, check its sticky error, push to disk, close, replace.
// The stream is closed even after an earlier failure, but a close error is recorded only if
// nothing failed before it. The move runs only once the temporary is closed and complete.
bool replacingCommit(ReplacingFile* f) {
    bool ok = f->stream != nullptr && f->error == writeOk;
    if (f->stream) {
        errno = 0;
        if (ok && (fflush(f->stream) != 0 || ferror(f->stream) || !replaceFlushToDisk(f->stream))) {
            noteError(f, errno ? errno : EIO);
            ok = false;
        }
        errno = 0;
        if (fclose(f->stream) != 0 && ok) {
            noteError(f, errno ? errno : EIO);
            ok = false;
        }
        f->stream = nullptr;
    }
    if (ok) ok = replaceMoveIntoPlace(f);
    if (ok) {
        f->temp[0] = '\0'; // it is the target now
        return true;
    }
    // A failure that reaches here without a recorded reason, such as a commit with no stream, is
    // reported as writeFailed.
    if (f->error == writeOk) f->error = writeFailed;
    replaceRemoveTemp(f);
    return false;
}

// After a successful commit the stream is null and temp is empty, so this closes and removes
// nothing.
void replacingAbandon(ReplacingFile* f) {
    if (f->stream) fclose(f->stream);
    f->stream = nullptr;
    replaceRemoveTemp(f);
}

FileWriteError replaceClassifyErrno(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR: return writeMissingFolder;
    case EACCES:
    case EPERM: return writePermission;
    case EROFS: return writeReadOnlyDisk;
    case EISDIR: return writeIsFolder;
    case ENOSPC:
    case EFBIG:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return writeDiskFull;
    case ENAMETOOLONG: return writeBadName;
    default: return writeFailed;
    }
}

const char* fileWriteReason(FileWriteError error) {
    switch (error) {
    case writeOk: return "no error";
    case writeMissingFolder: return "the folder does not exist";
    case writePermission: return "permission denied";
    case writeReadOnlyDisk: return "the disk is read-only";
    case writeIsFolder: return "a folder of that name is in the way";
    case writeNotRegular: return "something other than a file (a device or a pipe) has that name";
    case writeDiskFull: return "the disk is full";
    case writeBadName: return "the file name is empty or too long";
    case writeFailed: break;
    }
    return "the system refused the write";
}

// Only writeFailed uses the system's own text, since every other kind has its own phrase.
// writeFailed with systemError 0 gets "the system refused the write".
void describeWriteFailure(const ReplacingFile* f, const char* path, char* out, size_t outSize) {
    if (f->error == writeFailed && f->systemError != 0)
        snprintf(out, outSize, "cannot write %s: %s", path, strerror(f->systemError));
    else
        snprintf(out, outSize, "cannot write %s: %s", path, fileWriteReason(f->error));
}

// folder ends just after the last '/' or '\\', so the temporary shares the target's folder.
// "presets/fire.zrv" with "ab12cd" gives "presets/.zf-ab12cd.tmp", and a bare "fire.zrv" gives
// ".zf-ab12cd.tmp".
void replaceTempName(const char* target, const char* unique, char* out, size_t outSize) {
    size_t folder = strlen(target);
    while (folder > 0 && target[folder - 1] != '/' && target[folder - 1] != '\\') folder--;
    snprintf(out, outSize, "%.*s.zf-%s.tmp", (int)folder, target, unique);
}
