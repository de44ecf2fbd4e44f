// Many files at once in the Windows programs: each file is rendered by a new zelfire.exe process
// (the loaded filter module keeps its state from run to run, so a run of its own is what gives a
// single run's bytes), as many at once as there are processors. A child prints its own line and
// ends with the single run's exit code.
#include <windows.h>
#include <direct.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <string>
#include "apps/zelfire/zelfire.h"

namespace {

// One argument as the C runtime splits a command line again: quotes around it, backslashes
// before a quote doubled.
void appendQuoted(std::string& line, const char* arg) {
    line += " \"";
    size_t slashes = 0;
    for (const char* p = arg; *p; p++) {
        if (*p == '\\') {
            slashes++;
            continue;
        }
        if (*p == '"') line.append(slashes * 2 + 1, '\\');
        else line.append(slashes, '\\');
        slashes = 0;
        line += *p;
    }
    line.append(slashes * 2, '\\');
    line += '"';
}

} // namespace

int processorCount() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors < 1 ? 1 : (int)info.dwNumberOfProcessors;
}

bool sameFile(const char* a, const char* b) {
    char fullA[MAX_PATH], fullB[MAX_PATH];
    DWORD n = GetFullPathNameA(a, MAX_PATH, fullA, nullptr), m = GetFullPathNameA(b, MAX_PATH, fullB, nullptr);
    return n > 0 && n < MAX_PATH && m > 0 && m < MAX_PATH && _stricmp(fullA, fullB) == 0;
}

bool makeFolder(const char* path, char* error, size_t errorSize) {
    DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) return true;
        snprintf(error, errorSize, "%s: not a folder", path);
        return false;
    }
    if (CreateDirectoryA(path, nullptr)) return true;
    snprintf(error, errorSize, "%s: the folder cannot be made (Windows error %lu)", path, (unsigned long)GetLastError());
    return false;
}

void runBatchProcesses(std::vector<BatchFile>* files, int workers, BatchRenderProc, const void*,
                       const std::vector<const char*>& passOn, bool quiet) {
    char program[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, program, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) {
        for (BatchFile& f : *files) f.status = exitFailed;
        fprintf(stderr, "zelfire: cannot find the program's own file\n");
        return;
    }
    std::vector<HANDLE> running;
    std::vector<size_t> which;
    size_t next = 0;
    while (next < files->size() || !running.empty()) {
        while ((int)running.size() < workers && next < files->size()) {
            BatchFile& f = (*files)[next];
            std::string line;
            appendQuoted(line, program);
            for (const char* arg : passOn) appendQuoted(line, arg);
            line += " --no-progress";
            if (quiet) line += " --quiet";
            line += " --";
            appendQuoted(line, f.in.c_str());
            appendQuoted(line, f.out.c_str());
            STARTUPINFOA startup;
            memset(&startup, 0, sizeof startup);
            startup.cb = sizeof startup;
            PROCESS_INFORMATION process;
            std::vector<char> writable(line.begin() + 1, line.end());
            writable.push_back('\0');
            fflush(stdout), fflush(stderr);
            if (CreateProcessA(program, writable.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
                CloseHandle(process.hThread);
                running.push_back(process.hProcess);
                which.push_back(next);
            } else {
                fprintf(stderr, "zelfire: %s: cannot start its render (Windows error %lu)\n", f.in.c_str(),
                        (unsigned long)GetLastError());
                f.status = exitFailed;
            }
            next++;
        }
        if (running.empty()) continue;
        DWORD got = WaitForMultipleObjects((DWORD)running.size(), running.data(), FALSE, INFINITE);
        if (got >= WAIT_OBJECT_0 + running.size()) break;
        const size_t k = got - WAIT_OBJECT_0;
        DWORD code = exitFailed;
        GetExitCodeProcess(running[k], &code);
        CloseHandle(running[k]);
        (*files)[which[k]].status = (int)code;
        running.erase(running.begin() + (ptrdiff_t)k);
        which.erase(which.begin() + (ptrdiff_t)k);
    }
}
