// Plays a user at the filter's dialog from outside its process, for the tests of
// "zelfire --dialog": waits for the dialog "Tessaravel Fire 2.0", clicks controls by their
// identifiers and ends it with OK or Cancel.
// Usage: dialogclick [click ID]... ok|cancel     (exit code 0 when every step found its window)
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

struct Search {
    int id;
    HWND found;
};

static BOOL CALLBACK findChild(HWND w, LPARAM param) {
    Search* s = (Search*)param;
    if (GetDlgCtrlID(w) == s->id && IsWindowVisible(w)) {
        s->found = w;
        return FALSE;
    }
    return TRUE;
}

static LPARAM at(int x, int y) { return MAKELPARAM(x, y); }

static bool clickControl(HWND dialog, int id) {
    Search s = {id, nullptr};
    EnumChildWindows(dialog, findChild, (LPARAM)&s);
    if (!s.found) return false;
    RECT r;
    GetClientRect(s.found, &r);
    int x = r.right / 2, y = r.bottom / 2;
    PostMessageA(s.found, WM_MOUSEMOVE, 0, at(x, y));
    Sleep(100);
    PostMessageA(s.found, WM_LBUTTONDOWN, MK_LBUTTON, at(x, y));
    Sleep(100);
    PostMessageA(s.found, WM_LBUTTONUP, 0, at(x, y));
    Sleep(300);
    return true;
}

int main(int argc, char** argv) {
    HWND dialog = nullptr;
    for (int i = 0; i < 600 && !dialog; i++) {
        dialog = FindWindowA("#32770", "Tessaravel Fire 2.0");
        if (!dialog || !IsWindowVisible(dialog)) {
            dialog = nullptr;
            Sleep(100);
        }
    }
    if (!dialog) {
        printf("no dialog \"Tessaravel Fire 2.0\" appeared\n");
        return 1;
    }
    Sleep(500); // the dialog builds its controls and burns a few frames
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "click") == 0 && i + 1 < argc) {
            int id = atoi(argv[++i]);
            if (!clickControl(dialog, id)) {
                printf("no control %d in the dialog\n", id);
                return 1;
            }
        } else if (strcmp(argv[i], "ok") == 0 || strcmp(argv[i], "cancel") == 0) {
            PostMessageA(dialog, WM_COMMAND, strcmp(argv[i], "ok") == 0 ? IDOK : IDCANCEL, 0);
        } else {
            printf("usage: dialogclick [click ID]... ok|cancel\n");
            return 2;
        }
    }
    return 0;
}
