// The terminal on POSIX systems: whether stderr is one, and what Ctrl-C does. SIGINT, SIGTERM and
// SIGHUP remove the temporary of the write in progress (unlink is safe in a handler), then the
// program ends as killed by that signal, which a shell reports as status 128 + n (130 for Ctrl-C).
// A signal that was ignored when the program started (nohup, a background job) stays ignored.
#include <signal.h>
#include <stdio.h>
#include <unistd.h>
#include "apps/zelfire/zelfire.h"
#include "safewrite/file_replace.h"

const char ellipsis[] = "\xE2\x80\xA6"; // U+2026

bool stderrIsTerminal() { return isatty(fileno(stderr)) != 0; }

namespace {

const int handledSignals[] = {SIGINT, SIGTERM, SIGHUP};
ReplacingFile* volatile trackedOutput = nullptr;

void onSignal(int signalNumber) {
    ReplacingFile* f = trackedOutput;
    if (f && f->temp[0]) unlink(f->temp);
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

} // namespace

void interruptInstall() {
    for (int s : handledSignals) {
        // A signal the parent set to be ignored stays ignored: nohup, and the interrupt key of a
        // shell for the programs it started in the background with &.
        struct sigaction before = {};
        if (sigaction(s, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        struct sigaction action = {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        for (int t : handledSignals) sigaddset(&action.sa_mask, t);
        sigaction(s, &action, nullptr);
    }
}

void interruptTrack(ReplacingFile* f) { trackedOutput = f; }

void interruptHold() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : handledSignals) sigaddset(&set, s);
    sigprocmask(SIG_BLOCK, &set, nullptr);
}

void interruptRelease() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : handledSignals) sigaddset(&set, s);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}
