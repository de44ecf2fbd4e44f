// Writing a file without ever losing the old one: the bytes go to a new temporary file beside the
// target, created by us under a name nobody else has, and that file replaces the target only when
// every write and the close succeeded. A failed or abandoned write removes only that temporary;
// the target is never removed. Used by the preset writer and by every output of zelfire.
#pragma once
#include <stddef.h>
#include <stdio.h>

enum { replacePathCapacity = 4096 };

// Why a write failed, in words a user can act on (fileWriteReason).
enum FileWriteError {
    writeOk = 0,
    writeMissingFolder, // the folder the file should go into does not exist
    writePermission,    // the folder or the existing file may not be written
    writeReadOnlyDisk,  // the disk or file system is read-only (mounted so, or write-protected)
    writeIsFolder,      // a folder of that name is in the way
    writeNotRegular,    // a device, pipe or socket of that name is in the way
    writeDiskFull,      // no space left (or the file is larger than the disk takes)
    writeBadName,       // the name is empty or longer than the system takes
    writeFailed         // anything else the system reported
};

struct ReplacingFile {
    char target[replacePathCapacity]; // the file that is replaced; a symbolic link is replaced itself
    char temp[replacePathCapacity];   // our temporary beside it; empty when none exists
    FILE* stream;                     // open while writing
    FileWriteError error;
    int systemError; // errno (or the Windows error code) behind `error`, 0 if none
};

// Checks the target (it may not be a folder or anything but a regular file; an existing file must
// be writable), then creates the temporary. False with f->error set when either fails.
bool replacingOpen(ReplacingFile* f, const char* target);
// Flushes and closes the stream (a write error seen by the stream counts) and moves the temporary
// over the target. On any failure the temporary is removed and f->error says why.
bool replacingCommit(ReplacingFile* f);
// Closes and removes the temporary; the target stays as it was. Safe to call after a commit.
void replacingAbandon(ReplacingFile* f);
// Writes to f->stream; a failure is recorded with its reason (and later writes are skipped).
bool replacingWrite(ReplacingFile* f, const void* bytes, size_t size);
// Records the error of a failed write made by the caller through f->stream (from errno).
void replacingNoteWriteError(ReplacingFile* f);

// A short phrase: "the folder does not exist", "permission denied", "a folder of that name is in
// the way", "the disk is full", ...
const char* fileWriteReason(FileWriteError error);
// "cannot write PATH: REASON" (with the system's words for an error of no known kind).
void describeWriteFailure(const ReplacingFile* f, const char* path, char* out, size_t outSize);

// The temporary's name: a short one in the target's folder (".zf-UNIQUE.tmp"), so that a target
// whose own name is as long as the system allows can still be written.
void replaceTempName(const char* target, const char* unique, char* out, size_t outSize);

// Platform parts (safewrite/file_replace_posix.cpp, safewrite/file_replace_win32.cpp).
// Looks at the target and fills f->target; false with f->error when it cannot be replaced. A
// symbolic link is itself replaced (as mv does), never followed to the file it names.
bool replacePrepareTarget(ReplacingFile* f, const char* target);
// Creates f->temp beside f->target exclusively (never an existing file) and opens f->stream.
bool replaceCreateTemp(ReplacingFile* f);
// Moves the closed temporary over the target.
bool replaceMoveIntoPlace(ReplacingFile* f);
// Removes the temporary we created (nothing else).
void replaceRemoveTemp(ReplacingFile* f);
// Pushes the written bytes to the disk before the stream is closed.
bool replaceFlushToDisk(FILE* stream);
// Classifies an errno value.
FileWriteError replaceClassifyErrno(int error);
