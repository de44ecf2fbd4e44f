// A watcher thread that answers every dialog box the test's main thread opens: it records the
// caption, the text and the icon, then presses OK, so that no test waits for a person.
#pragma once
#include <windows.h>

enum DialogIcon { dialogIconNone, dialogIconInformation, dialogIconWarning, dialogIconOther };

struct SeenDialog {
    char caption[128];
    char text[512];
    DialogIcon icon;
};

enum { seenDialogCapacity = 64 };

void dialogWatchStart(DWORD watchedThread);
void dialogWatchStop();
// Forgets what was seen so far.
void dialogWatchClear();
// Copies the dialogs seen since the last clear into `out`; returns how many were seen.
int dialogWatchSeen(SeenDialog* out, int capacity);
