// Many files at once on POSIX systems: each file is rendered in a child process forked from this
// one before any render ran here, so that it starts from the state a single run starts from; as
// many children run at once as there are cores. A child prints its own line (the file written, or
// why not) and ends with the single run's exit code.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include "apps/zelfire/zelfire.h"

int processorCount() {
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n < 1 ? 1 : (int)n;
}

bool sameFile(const char* a, const char* b) {
    struct stat x, y;
    return stat(a, &x) == 0 && stat(b, &y) == 0 && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

bool makeFolder(const char* path, char* error, size_t errorSize) {
    struct stat st;
    if (stat(path, &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        snprintf(error, errorSize, "%s: not a folder", path);
        return false;
    }
    if (mkdir(path, 0777) == 0) return true;
    snprintf(error, errorSize, "%s: the folder cannot be made (%s)", path, strerror(errno));
    return false;
}

void runBatchProcesses(std::vector<BatchFile>* files, int workers, BatchRenderProc render, const void* user,
                       const std::vector<const char*>&, bool) {
    std::vector<pid_t> running(files->size(), 0);
    size_t next = 0, active = 0;
    while (next < files->size() || active > 0) {
        while (active < (size_t)workers && next < files->size()) {
            BatchFile& f = (*files)[next];
            fflush(stdout), fflush(stderr);
            pid_t pid = fork();
            if (pid == 0) {
                int status = render(user, f.in.c_str(), f.out.c_str());
                fflush(stdout), fflush(stderr);
                _exit(status);
            }
            if (pid < 0) {
                fprintf(stderr, "zelfire: %s: cannot start its render (%s)\n", f.in.c_str(), strerror(errno));
                f.status = exitFailed;
            } else {
                running[next] = pid;
                active++;
            }
            next++;
        }
        if (active == 0) continue;
        int status = 0;
        pid_t done = waitpid(-1, &status, 0);
        if (done < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (size_t i = 0; i < files->size(); i++)
            if (running[i] == done) {
                (*files)[i].status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                running[i] = 0;
                active--;
            }
    }
}
