// Plays a user at the filter's dialog from outside its process, for the tests of
// "zelfire --dialog": waits for the dialog "Tessaravel Fire 2.0", clicks controls by their
// identifiers, opens the dialogs that a click brings up and closes them, and ends it with OK or
// Cancel.
// Usage: dialogclick [--wait SECONDS] [click ID | nested ID CAPTION CLOSE-ID]... [ok|cancel]
//   nested: a click on control ID must bring up a dialog captioned CAPTION, owned by the filter's
//           dialog ("-": no caption, as the About box); it is closed with the command CLOSE-ID
//           (1 OK or Close, 2 Cancel)
// Exit code 0 when every step found its window.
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

struct Nested {
    HWND owner;
    const char* caption;
    HWND found;
};

static BOOL CALLBACK findNested(HWND w, LPARAM param) {
    Nested* n = (Nested*)param;
    char cls[16] = {0}, text[128] = {0};
    GetClassNameA(w, cls, sizeof cls);
    if (strcmp(cls, "#32770") != 0 || w == n->owner || !IsWindowVisible(w) || GetWindow(w, GW_OWNER) != n->owner)
        return TRUE;
    GetWindowTextA(w, text, sizeof text);
    if (strcmp(text, n->caption) != 0) return TRUE;
    n->found = w;
    return FALSE;
}

static HWND nestedDialog(HWND owner, const char* caption) {
    Nested n = {owner, caption, nullptr};
    EnumWindows(findNested, (LPARAM)&n);
    return n.found;
}

// Clicks control `id`, waits for the dialog it brings up, closes it and waits until it is gone.
static bool openAndClose(HWND dialog, int id, const char* caption, int closeId, int waitTenths) {
    if (!clickControl(dialog, id)) {
        printf("no control %d in the dialog\n", id);
        return false;
    }
    HWND nested = nullptr;
    for (int i = 0; i < waitTenths && !nested; i++) {
        nested = nestedDialog(dialog, caption);
        if (!nested) Sleep(100);
    }
    if (!nested) {
        printf("control %d brought up no dialog \"%s\"\n", id, caption);
        return false;
    }
    Sleep(1000); // it builds its controls and starts its animation
    PostMessageA(nested, WM_COMMAND, MAKEWPARAM(closeId, BN_CLICKED), 0);
    for (int i = 0; i < waitTenths && IsWindow(nested) && IsWindowVisible(nested); i++) Sleep(100);
    if (IsWindow(nested) && IsWindowVisible(nested)) {
        printf("the dialog \"%s\" did not close\n", caption);
        return false;
    }
    printf("dialog \"%s\" opened and closed\n", caption[0] ? caption : "(About)");
    fflush(stdout);
    return true;
}

int main(int argc, char** argv) {
    int first = 1, waitTenths = 600;
    if (argc > 2 && strcmp(argv[1], "--wait") == 0) {
        waitTenths = atoi(argv[2]) * 10;
        first = 3;
    }
    HWND dialog = nullptr;
    for (int i = 0; i < waitTenths && !dialog; i++) {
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
    for (int i = first; i < argc; i++) {
        if (strcmp(argv[i], "nested") == 0 && i + 3 < argc) {
            int id = atoi(argv[i + 1]), closeId = atoi(argv[i + 3]);
            const char* caption = strcmp(argv[i + 2], "-") == 0 ? "" : argv[i + 2];
            if (!openAndClose(dialog, id, caption, closeId, waitTenths)) return 1;
            i += 3;
        } else if (strcmp(argv[i], "click") == 0 && i + 1 < argc) {
            int id = atoi(argv[++i]);
            if (!clickControl(dialog, id)) {
                printf("no control %d in the dialog\n", id);
                return 1;
            }
        } else if (strcmp(argv[i], "ok") == 0 || strcmp(argv[i], "cancel") == 0) {
            PostMessageA(dialog, WM_COMMAND, strcmp(argv[i], "ok") == 0 ? IDOK : IDCANCEL, 0);
        } else {
            printf("usage: dialogclick [--wait SECONDS] [click ID | nested ID CAPTION CLOSE-ID]... [ok|cancel]\n");
            return 2;
        }
    }
    return 0;
}
