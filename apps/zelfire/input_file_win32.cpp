// Reading an input file (image, mask, preset, parameter block) in the Windows programs: only a
// regular file is read (not a device such as CON or NUL, nor a pipe).
#include <windows.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include "apps/zelfire/zelfire.h"

// Checks the path with _stat64 before opening it, so a missing path, a folder, a device or pipe,
// or (without prefix) a file over most bytes fails with a message in error and nothing is read.
// With prefix set, a larger file is not refused: only its first most bytes are kept. Every failure
// leaves bytes empty and returns false.
bool readInputFile(const char* path, int64_t most, bool prefix, std::vector<uint8_t>* bytes, char* error,
                   size_t errorSize) {
    bytes->clear();
    struct _stat64 st;
    if (_stat64(path, &st) != 0) {
        int e = errno;
        if (e == ENOENT || e == ENOTDIR) snprintf(error, errorSize, "%s: not found", path);
        else if (e == EACCES) snprintf(error, errorSize, "%s: permission denied", path);
        else snprintf(error, errorSize, "%s: cannot be read (%s)", path, strerror(e));
        return false;
    }
    if (st.st_mode & _S_IFDIR) {
        snprintf(error, errorSize, "%s: is a folder, not a file", path);
        return false;
    }
    if (!(st.st_mode & _S_IFREG)) {
        snprintf(error, errorSize, "%s: is not a regular file (a device or a pipe); zelfire reads files only", path);
        return false;
    }
    // With prefix the size is not checked here; the read loop below cuts the data at most bytes
    // instead.
    if (!prefix && (int64_t)st.st_size > most) {
        snprintf(error, errorSize, "%s: too large: the file has %lld bytes, zelfire reads at most %lld", path,
                 (long long)st.st_size, (long long)most);
        return false;
    }
    FILE* f = fopen(path, "rb");
    if (!f) {
        int e = errno;
        if (e == EACCES || e == EPERM) snprintf(error, errorSize, "%s: permission denied", path);
        else snprintf(error, errorSize, "%s: cannot be read (%s)", path, strerror(e));
        return false;
    }
    // Reserves the smaller of the stated size and the limit, e.g. a 10,000,000-byte file with most
    // 4,194,304 reserves 4,194,304.
    bytes->reserve((size_t)(st.st_size < most ? st.st_size : most));
    uint8_t chunk[1 << 16];
    bool ok = true;
    for (;;) {
        // fread returns 0 both at end of file and on a read error; ferror after the loop tells the
        // two apart.
        size_t n = fread(chunk, 1, sizeof chunk, f);
        if (n == 0) break;
        // E.g. with most 100,000, after one full 65,536-byte chunk a second would reach 131,072;
        // with prefix n becomes 34,464 and the loop then stops at the limit.
        if ((int64_t)(bytes->size() + n) > most) {
            if (!prefix) {
                snprintf(error, errorSize, "%s: too large: zelfire reads files of at most %lld bytes", path,
                         (long long)most);
                ok = false;
                break;
            }
            n = (size_t)(most - (int64_t)bytes->size());
        }
        bytes->insert(bytes->end(), chunk, chunk + n);
        if (prefix && (int64_t)bytes->size() >= most) break;
    }
    // Tested only while ok, so a too-large message already written is not replaced.
    if (ok && ferror(f)) {
        snprintf(error, errorSize, "%s: cannot be read (%s)", path, strerror(errno));
        ok = false;
    }
    fclose(f);
    // A partial read is never handed back.
    if (!ok) bytes->clear();
    return ok;
}
