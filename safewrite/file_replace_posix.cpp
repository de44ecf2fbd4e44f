// Replacing a file on POSIX systems: the temporary is created with O_EXCL in the target's folder (so
// it is ours), takes the permissions of the file it replaces, reaches the disk before rename() swaps
// it in atomically. A symbolic link of the target's name is replaced itself, as mv does, so that a
// link planted in a shared folder cannot send the write elsewhere; anything but a regular file (a
// folder, a device, a pipe, or a link to one of them) is left alone.
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <initializer_list>
#include "safewrite/file_replace.h"

static bool fail(ReplacingFile* f, int error) {
    f->systemError = error;
    f->error = replaceClassifyErrno(error);
    return false;
}

bool replacePrepareTarget(ReplacingFile* f, const char* target) {
    if (strlen(target) >= sizeof f->target) return fail(f, ENAMETOOLONG);
    strcpy(f->target, target);
    struct stat link;
    const bool isLink = lstat(target, &link) == 0 && S_ISLNK(link.st_mode);
    // The system's own names for devices and descriptors (/dev/stdout is a link to
    // /proc/self/fd/1, which may lead to a regular file): never replaced, whatever they lead to.
    char linked[512] = "";
    if (isLink) {
        ssize_t n = readlink(target, linked, sizeof linked - 1);
        linked[n > 0 ? n : 0] = '\0';
    }
    for (const char* system : {"/dev/", "/proc/"})
        if (strncmp(target, system, strlen(system)) == 0 || strncmp(linked, system, strlen(system)) == 0) {
            f->error = writeNotRegular;
            return false;
        }
    struct stat st;
    if (stat(f->target, &st) != 0) {
        // Nothing there, or a link to nothing: either way a new file takes the name (a missing
        // folder shows when the temporary is created).
        return errno == ENOENT ? true : fail(f, errno);
    }
    if (S_ISDIR(st.st_mode)) return fail(f, EISDIR);
    if (!S_ISREG(st.st_mode)) {
        f->error = writeNotRegular;
        return false;
    }
    // A link is replaced by the new file, not written through: the file it names is not touched.
    if (!isLink && access(f->target, W_OK) != 0) return fail(f, errno);
    return true;
}

// A name no other file has yet, most likely; O_EXCL makes sure.
static void tempName(char* out, size_t size, const char* target, uint64_t attempt) {
    static uint64_t counter;
    uint64_t x = (uint64_t)getpid() << 32 ^ (uint64_t)time(nullptr) ^ (++counter << 16) ^ attempt ^ (uintptr_t)out;
    x += 0x9E3779B97F4A7C15ull; // splitmix64 step
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    x ^= x >> 31;
    static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    char unique[7];
    for (int i = 0; i < 6; i++, x /= 36) unique[i] = digits[x % 36];
    unique[6] = '\0';
    replaceTempName(target, unique, out, size);
}

bool replaceCreateTemp(ReplacingFile* f) {
    if (strlen(f->target) + 16 >= sizeof f->temp) return fail(f, ENAMETOOLONG);
    struct stat st;
    bool keepMode = lstat(f->target, &st) == 0 && S_ISREG(st.st_mode); // not through a link
    for (int attempt = 0; attempt < 100; attempt++) {
        tempName(f->temp, sizeof f->temp, f->target, (uint64_t)attempt);
        int fd = open(f->temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            int error = errno;
            f->temp[0] = '\0';
            if (error == EEXIST) continue;
            return fail(f, error);
        }
        // The permissions of the file replaced, never its set-user-ID, set-group-ID or sticky bits:
        // new content must not run with someone else's rights.
        if (keepMode) (void)!fchmod(fd, st.st_mode & 0777);
        f->stream = fdopen(fd, "wb");
        if (!f->stream) {
            int error = errno;
            close(fd);
            replaceRemoveTemp(f);
            return fail(f, error);
        }
        return true;
    }
    return fail(f, EEXIST);
}

bool replaceFlushToDisk(FILE* stream) { return fsync(fileno(stream)) == 0 || errno == EINVAL || errno == EROFS; }

bool replaceMoveIntoPlace(ReplacingFile* f) {
    if (rename(f->temp, f->target) != 0) return fail(f, errno);
    return true;
}

void replaceRemoveTemp(ReplacingFile* f) {
    if (f->temp[0]) unlink(f->temp);
    f->temp[0] = '\0';
}
