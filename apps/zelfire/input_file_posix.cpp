// Reading an input file (image, mask, preset, parameter block) on POSIX systems: only a regular
// file is read, so that a pipe or a device named as input neither blocks nor streams forever; the
// file is opened without blocking and checked on the open descriptor, not by its name.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include "apps/zelfire/zelfire.h"
#include "host/large_buffers.h"

bool readInputFile(const char* path, int64_t most, bool prefix, std::vector<uint8_t>* bytes, char* error,
                   size_t errorSize) {
    bytes->clear();
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        int e = errno;
        if (e == ENOENT || e == ENOTDIR) snprintf(error, errorSize, "%s: not found", path);
        else if (e == EACCES || e == EPERM) snprintf(error, errorSize, "%s: permission denied", path);
        else snprintf(error, errorSize, "%s: cannot be read (%s)", path, strerror(e));
        return false;
    }
    struct stat st;
    bool ok = fstat(fd, &st) == 0;
    if (!ok) {
        snprintf(error, errorSize, "%s: cannot be read (%s)", path, strerror(errno));
    } else if (S_ISDIR(st.st_mode)) {
        snprintf(error, errorSize, "%s: is a folder, not a file", path);
        ok = false;
    } else if (!S_ISREG(st.st_mode)) {
        snprintf(error, errorSize, "%s: is not a regular file (a device, a pipe or a socket); zelfire reads files only",
                 path);
        ok = false;
    } else if (!prefix && (int64_t)st.st_size > most) {
        snprintf(error, errorSize, "%s: too large: the file has %lld bytes, zelfire reads at most %lld", path,
                 (long long)st.st_size, (long long)most);
        ok = false;
    }
    if (ok) {
        // The size fstat gave is a hint; a file that grows is read up to the limit and no further.
        reserveOnLargePages(bytes, (size_t)(st.st_size < most ? st.st_size : most));
        uint8_t chunk[1 << 16];
        for (;;) {
            ssize_t n = read(fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                snprintf(error, errorSize, "%s: cannot be read (%s)", path, strerror(errno));
                ok = false;
                break;
            }
            if (n == 0) break;
            size_t take = (size_t)n;
            if ((int64_t)(bytes->size() + take) > most) {
                if (!prefix) {
                    snprintf(error, errorSize, "%s: too large: zelfire reads files of at most %lld bytes", path,
                             (long long)most);
                    ok = false;
                    break;
                }
                take = (size_t)(most - (int64_t)bytes->size());
            }
            bytes->insert(bytes->end(), chunk, chunk + take);
            if (prefix && (int64_t)bytes->size() >= most) break;
        }
    }
    close(fd);
    if (!ok) bytes->clear();
    return ok;
}
