// The terminal on POSIX systems: whether stderr is one, and what Ctrl-C does. SIGINT, SIGTERM and
// SIGHUP remove the temporary of the write in progress (unlink is safe in a handler), then the
// program ends as killed by that signal, which a shell reports as status 128 + n (130 for Ctrl-C).
#include <signal.h>
#include <stdio.h>
#include <unistd.h>
#include "presets/file_replace.h"
#include "tools/zelfire/zelfire.h"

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
