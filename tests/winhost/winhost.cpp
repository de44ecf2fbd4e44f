// The test host on Windows: loads the real ZelVedu2.8bf, reads its PiPL, AETE and strings
// through the resource API, runs the selectors through the filter host and answers the
// message boxes it shows. One line per check, then "N passed, M failed"; exit code 1 on failure.
// Usage: winhost [path of ZelVedu2.8bf]   (default: beside this program)
#include <windows.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include "engine/settings.h"
#include "filterhost/filter_host.h"
#include "host/property_resources.h"
#include "tests/winhost/dialog_watch.h"

static int passedChecks = 0, failedChecks = 0;

static bool check(bool ok, const char* name, const char* detailFormat = nullptr, ...) {
    char detail[512] = {0};
    if (!ok && detailFormat) {
        va_list args;
        va_start(args, detailFormat);
        vsnprintf(detail, sizeof detail, detailFormat, args);
        va_end(args);
    }
    printf("%s %s%s%s\n", ok ? "PASS" : "FAIL", name, detail[0] ? ": " : "", detail);
    fflush(stdout);
    (ok ? passedChecks : failedChecks)++;
    return ok;
}

static const WORD englishUS = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US); // 1033

static const PiplTarget moduleTarget = sizeof(void*) == 8 ? piplX64 : piplX86;

static std::string modulePath(int argc, char** argv) {
    if (argc > 1) return argv[1];
    char self[MAX_PATH] = {0};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string path = self;
    size_t slash = path.find_last_of("\\/");
    return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "ZelVedu2.8bf";
}

// The bytes of a custom resource in language 1033, or an empty string.
static std::string resourceBytes(HMODULE module, const char* type, int id) {
    HRSRC info = FindResourceExA(module, type, MAKEINTRESOURCEA(id), englishUS);
    if (!info) return std::string();
    HGLOBAL loaded = LoadResource(module, info);
    const char* bytes = loaded ? (const char*)LockResource(loaded) : nullptr;
    DWORD size = SizeofResource(module, info);
    return bytes ? std::string(bytes, size) : std::string();
}

static uint32_t le32(const std::string& b, size_t at) {
    if (at + 4 > b.size()) return 0;
    const uint8_t* p = (const uint8_t*)b.data() + at;
    return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24);
}

static std::string osTypeAt(const std::string& b, size_t at) {
    if (at + 4 > b.size()) return "????";
    return std::string{b[at + 3], b[at + 2], b[at + 1], b[at]};
}

static void checkPipl(HMODULE module) {
    std::string pipl = resourceBytes(module, "PIPL", propertyResourceId);
    check(pipl.size() == piplResourceSize, "PiPL 16000 (language 1033) is 422 bytes", "%d bytes", (int)pipl.size());
    check(le32(pipl, 6) == piplPropertyCount, "PiPL lists exactly ten properties", "count %u", le32(pipl, 6));

    // Walk the list the way a host does: by the stored lengths.
    bool allAdobe = true, inside = true;
    int walked = 0;
    std::string entryKeyFound, entryName, otherKeyFound;
    size_t at = 10;
    for (uint32_t i = 0; i < le32(pipl, 6) && i < 64; i++) {
        if (at + 16 > pipl.size()) {
            inside = false;
            break;
        }
        if (osTypeAt(pipl, at) != "8BIM") allAdobe = false;
        std::string key = osTypeAt(pipl, at + 4);
        uint32_t length = le32(pipl, at + 12);
        if (at + 16 + length > pipl.size()) {
            inside = false;
            break;
        }
        if (key == "8664" || key == "wx86") {
            if (key == piplEntryKey(moduleTarget)) {
                entryKeyFound = key;
                entryName = std::string(pipl.data() + at + 16, strnlen(pipl.data() + at + 16, length));
            } else {
                otherKeyFound = key;
            }
        }
        at += 16 + length;
        walked++;
    }
    check(inside && walked == piplPropertyCount && at == pipl.size(), "PiPL properties end exactly at its end",
          "walked %d, ended at %d", walked, (int)at);
    check(allAdobe, "every PiPL property has the vendor '8BIM'");
    check(!entryKeyFound.empty() && otherKeyFound.empty(), "PiPL names the entry point under this machine's key",
          "want '%s', found '%s', other key '%s'", piplEntryKey(moduleTarget), entryKeyFound.c_str(), otherKeyFound.c_str());
    check(entryName == "ENTRYPOINT", "PiPL entry point name is \"ENTRYPOINT\"", "\"%s\"", entryName.c_str());

    ResourceBytes expected = buildPipl(moduleTarget);
    check(pipl == std::string((const char*)expected.bytes, (size_t)expected.size), "PiPL bytes equal the table");
}

static void checkAete(HMODULE module) {
    std::string aete = resourceBytes(module, "AETE", propertyResourceId);
    check(aete.size() == aeteResourceSize, "AETE 16000 (language 1033) is 395 bytes", "%d bytes", (int)aete.size());
    ResourceBytes expected = buildAete();
    check(aete == std::string((const char*)expected.bytes, (size_t)expected.size), "AETE bytes equal the table");
}

static std::string moduleString(HMODULE module, int id) {
    char buf[512] = {0};
    int n = LoadStringA(module, (UINT)id, buf, sizeof buf);
    return n > 0 ? std::string(buf, (size_t)n) : std::string();
}

static void checkStrings(HMODULE module) {
    // Strings live in blocks of sixteen: 16000 and 16001 share block 1001.
    check(FindResourceExA(module, MAKEINTRESOURCEA(6) /* RT_STRING */, MAKEINTRESOURCEA(16000 / 16 + 1), englishUS) != nullptr,
          "string table block of 16000 is in language 1033");
    std::string caption = moduleString(module, 16001);
    check(caption == "ZEL Fire 2", "string 16001 is \"ZEL Fire 2\"", "\"%s\"", caption.c_str());
    std::string about = moduleString(module, 16000);
    size_t newline = about.find('\n');
    check(!about.empty() && about.size() < 255 && newline != std::string::npos && about.find('\n', newline + 1) == std::string::npos,
          "string 16000 holds two lines under 255 characters", "\"%s\"", about.c_str());
}

// Word 1 of a plug-in handle's master record holds "OTOF"; both blocks are movable global
// memory, locked once.
static bool isLockedGlobalBlock(const void* p) {
    HGLOBAL memory = p ? GlobalHandle(p) : nullptr;
    return memory && (GlobalFlags(memory) & GMEM_LOCKCOUNT) == 1;
}

static void checkPluginHandles(FilterEntryProc entry) {
    TestHost h;
    h.entry = entry;
    h.image = makeTestImage(9, 7, 3, 5);
    h.options.handleProcs = false; // the module must make the parameter block itself
    testHostSetUp(h);
    int16_t result = testHostCall(h, filterSelectorParameters);
    check(result == 0, "parameters selector without a handle suite returns 0", "%d", result);
    struct Case {
        const char* name;
        void* handle;
        size_t size;
    } cases[] = {{"state block in the data slot", (void*)h.data, 16}, {"parameter block", h.parameters, 84}};
    for (const Case& c : cases) {
        const char* master = (const char*)c.handle;
        bool tagged = master && memcmp(master + sizeof(void*), "OTOF", 4) == 0;
        void* data = master ? *(void* const*)master : nullptr;
        bool blocks = tagged && isLockedGlobalBlock(master) && isLockedGlobalBlock(data) &&
                      GlobalSize(GlobalHandle(data)) >= c.size;
        std::string name = std::string(c.name) + " is a plug-in handle of locked global memory";
        check(blocks, name.c_str(), "handle %p tagged %d", c.handle, (int)tagged);
    }
}

static void checkFullRun(FilterEntryProc entry, int planes, bool advance) {
    TestHost h;
    h.entry = entry;
    h.image = makeTestImage(31, 19, planes, (uint32_t)planes);
    TestImage original = h.image;
    h.options.advanceState = advance;
    h.options.poisonOutput = true;
    h.options.useFilterRect = true;
    h.options.filterRect = PIRect{2, 3, 19, 29};
    h.options.runParameters = false; // a repeated filter: no dialog
    int16_t result = testHostRun(h);
    int unwritten = 0, outsideChanged = 0;
    static const uint8_t poison[5] = {0xCD, 0xCD, 0xCD, 0xCD, 0xCD};
    for (int32_t y = 0; y < 19; y++)
        for (int32_t x = 0; x < 31; x++) {
            size_t i = ((size_t)y * 31 + x) * planes;
            bool inside = y >= 2 && x >= 3 && x < 29;
            if (inside && memcmp(&h.image.pixels[i], poison, (size_t)planes) == 0) unwritten++;
            if (!inside && memcmp(&original.pixels[i], &h.image.pixels[i], (size_t)planes) != 0) outsideChanged++;
        }
    char name[160];
    snprintf(name, sizeof name, "full run, %d planes, %s walk: result 0, every pixel of the filter rectangle written", planes,
             advance ? "advanceState" : "continue");
    bool walkRight = advance ? h.continueCalls == 0 : h.continueCalls > 0;
    check(result == 0 && unwritten == 0 && outsideChanged == 0 && walkRight, name,
          "result %d, %d unwritten, %d outside changed, %d continue calls", result, unwritten, outsideChanged, h.continueCalls);
}

// Offsets of the settings in the parameter block.
#define ZEL_BLOCK_OFFSET(name, type, offset, low, high, def) blockAt_##name = offset,
enum { ZEL_SETTINGS(ZEL_BLOCK_OFFSET) };
#undef ZEL_BLOCK_OFFSET

// A repeated filter (no dialog) with large heat spots, so that flames burn on a small image, at
// the given fire scale.
static int16_t runWithFlames(TestHost& h, uint8_t fireScale) {
    testHostSetUp(h);
    int16_t result = testHostCall(h, filterSelectorParameters);
    uint8_t* block = testHostBlock(h);
    if (result != noErr || !block) return result != noErr ? result : (int16_t)filterBadParameters;
    block[blockAt_speckle] = 255;
    block[blockAt_fireScale] = fireScale;
    writeLE16(block + blockAskForSettings, 0);
    h.options.runParameters = false;
    return testHostRun(h);
}

// A host whose padding refuses requests past the image unless the plug-in sets one (PSFilterPdn's
// default): the last strip of an image whose height is no multiple of the strip height, the walk
// that only reads for a reduced fire scale and the host's reduced copy are all delivered.
static void checkRefusingHost(FilterEntryProc entry) {
    const struct {
        bool advance;
        int32_t rows;
        bool mask;
        uint8_t fireScale;
        char sampling;
    } cases[] = {{true, 7, false, 100, 1}, {true, 5, true, 100, 1}, {false, 7, true, 100, 1},
                 {true, 7, false, 50, 1},  {true, 7, true, 50, 0},  {false, 5, false, 50, 1}};
    for (const auto& c : cases) {
        TestHost h;
        h.entry = entry;
        h.image = makeTestImage(23, 17, 3, 11);
        h.image.mask.assign(23 * 17, 255);
        const TestImage original = h.image;
        h.options.padding = paddingRefused;
        h.options.advanceState = c.advance;
        h.options.haveMask = c.mask;
        h.options.samplingSupport = c.sampling;
        h.options.maxSpace = c.rows * 7 * 23;
        int16_t result = runWithFlames(h, c.fireScale);
        const uint8_t* block = testHostBlock(h);
        int rows = block ? (int16_t)readLE16(block + blockRowsPerPass) : 0;
        char name[200];
        snprintf(name, sizeof name,
                 "host refusing requests past the image, %s walk, strips of %d rows%s, fire scale %d%s: result 0, "
                 "the image burns",
                 c.advance ? "advanceState" : "continue", c.rows, c.mask ? ", mask" : "", c.fireScale,
                 c.sampling ? "" : ", no sampling");
        check(result == 0 && rows == c.rows && h.image.pixels != original.pixels && h.record.inputPadding == 255 &&
                  h.record.outputPadding == 255 && h.record.maskPadding == 255,
              name, "result %d, strips of %d, paddings %d %d %d", result, rows, h.record.inputPadding,
              h.record.outputPadding, h.record.maskPadding);
    }
}

// The last strip reaches past the filter rectangle's bottom; the host applies the results only
// inside the rectangle, as an image editor applies a filter through its selection.
static void checkOnlyTheFilterRectIsApplied(FilterEntryProc entry) {
    for (bool advance : {true, false})
        for (int32_t rows : {7, 9, 10}) {
            TestHost h;
            h.entry = entry;
            h.image = makeSquaresImage(30, 40);
            const TestImage original = h.image;
            h.options.advanceState = advance;
            h.options.useFilterRect = true;
            h.options.filterRect = PIRect{4, 2, 26, 27}; // 22 rows: every strip height above ends past it
            h.options.maxSpace = rows * 7 * 25;
            int16_t result = runWithFlames(h, 100);
            int inside, outside;
            countChangedPixels(original, h.image, h.options.filterRect, &inside, &outside);
            char name[160];
            snprintf(name, sizeof name,
                     "%s walk, strips of %d rows past the filter rectangle: only pixels inside it change",
                     advance ? "advanceState" : "continue", rows);
            check(result == 0 && outside == 0 && inside > 25 * 22 / 4, name, "result %d, %d changed inside, %d outside",
                  result, inside, outside);
        }
}

// A host that stops the run: abortProc says so at once or after a few calls, in either walk. The
// run ends with -128, finish still returns 0 and the host takes the image back whole.
static void checkAbort(FilterEntryProc entry) {
    for (bool advance : {true, false})
        for (int abortAfter : {0, 3}) {
            TestHost h;
            h.entry = entry;
            h.image = makeSquaresImage(24, 40);
            const TestImage original = h.image;
            h.options.advanceState = advance;
            h.options.maxSpace = 7 * 24 * 6; // strips of 6 rows
            h.options.abortAfter = abortAfter;
            h.options.runParameters = false;
            int16_t result = testHostRun(h);
            char name[160];
            snprintf(name, sizeof name, "abort %s, %s walk: result -128, finish 0, the image as it was",
                     abortAfter ? "after three questions" : "at once", advance ? "advanceState" : "continue");
            check(result == userCanceledErr && h.results.back() == 0 && h.image.pixels == original.pixels, name,
                  "result %d, finish %d", result, h.results.empty() ? -1 : h.results.back());
        }
}

// Hosts that lack a callback use the continue walk; the padding of every strip is 255.
static void checkHostsWithoutCallbacks(FilterEntryProc entry) {
    const struct {
        bool advance, display;
        const char* what;
    } cases[] = {{false, true, "without advanceState"}, {true, false, "without displayPixels"}};
    for (const auto& c : cases) {
        TestHost h;
        h.entry = entry;
        h.image = makeSquaresImage(20, 30);
        const TestImage original = h.image;
        h.options.advanceState = c.advance;
        h.options.displayPixels = c.display;
        h.options.maxSpace = 7 * 20 * 8;
        int16_t result = runWithFlames(h, 100);
        const uint8_t* block = testHostBlock(h);
        char name[160];
        snprintf(name, sizeof name, "host %s: the continue walk in strips of 8 rows, padding 255, the image burns", c.what);
        check(result == 0 && block && block[blockUseAdvanceState] == 0 && h.continueCalls == 4 &&
                  h.record.outputPadding == 255 && h.image.pixels != original.pixels,
              name, "result %d, %d continue calls", result, h.continueCalls);
    }
}

// Memory the host offers or refuses: strips of one row when it offers almost nothing, one strip
// and no overflow when it offers nearly 2 GB for a large rectangle, a handle suite that fails.
static void checkMemoryOffers(FilterEntryProc entry) {
    {
        TestHost h;
        h.entry = entry;
        h.image = makeSquaresImage(16, 12);
        h.options.maxSpace = 1;
        int16_t result = runWithFlames(h, 100);
        const uint8_t* block = testHostBlock(h);
        check(result == 0 && block && readLE16(block + blockRowsPerPass) == 1 && h.advanceCalls == 12,
              "an offer of 1 byte: strips of one row, every row rendered", "result %d, %d strips", result, h.advanceCalls);
    }
    const struct {
        int16_t width, height, planes;
        int32_t offer;
    } offers[] = {{30000, 30000, 4, 0x7FFFFFFF}, {32767, 32767, 3, 0x7FFFFF00}, {4000, 3000, 3, 0x7FFFFFFF}};
    for (const auto& o : offers) {
        TestHost h;
        h.entry = entry;
        h.image.width = o.width; // the prepare selector reads only the geometry
        h.image.height = o.height;
        h.image.planes = o.planes;
        h.options.maxSpace = o.offer;
        testHostSetUp(h);
        int16_t result = testHostCall(h, filterSelectorPrepare);
        const uint8_t* block = testHostBlock(h);
        int64_t perRow = (2 * (int64_t)o.planes + 1) * o.width;
        int32_t rows = block ? (int16_t)readLE16(block + blockRowsPerPass) : 0;
        int64_t want = (int64_t)rows * perRow;
        if (want > INT32_MAX) want = INT32_MAX;
        bool rowsRight = rows >= 1 && rows <= o.height && ((int64_t)(rows - 1) * perRow < o.offer || rows == 1) &&
                         (rows == o.height || (int64_t)rows * perRow >= o.offer);
        char name[160];
        snprintf(name, sizeof name, "an offer of %d bytes for %d x %d x %d: the rows that fit, no overflow", (int)o.offer,
                 o.width, o.height, o.planes);
        check(result == 0 && rowsRight && h.record.maxSpace == want && h.record.maxSpace > 0, name,
              "result %d, %d rows, maxSpace %d", result, rows, (int)h.record.maxSpace);
    }
    for (int failAfter : {0, 1}) {
        TestHost h;
        h.entry = entry;
        h.image = makeSquaresImage(12, 10);
        h.options.failNewHandleAfter = failAfter;
        h.options.runParameters = false; // no dialog
        int16_t result = testHostRun(h);
        char name[120];
        snprintf(name, sizeof name, "a handle suite that fails after %d handles: the run renders, no handle left", failAfter);
        check(result == 0 && h.liveHandles == 0 && testHostBlock(h) != nullptr, name, "result %d, %d live handles", result,
              h.liveHandles);
    }
}

static void checkBadSelectors(FilterEntryProc entry) {
    for (int16_t selector : {(int16_t)6, (int16_t)-1}) {
        TestHost h;
        h.entry = entry;
        h.image = makeTestImage(5, 4, 3, 1);
        testHostSetUp(h);
        int16_t result = testHostCall(h, selector);
        char name[64];
        snprintf(name, sizeof name, "selector %d returns -30100", selector);
        check(result == filterBadParameters, name, "%d", result);
    }
}

static void checkAbout(HMODULE module, FilterEntryProc entry) {
    dialogWatchClear();
    TestHost h;
    h.entry = entry;
    int16_t result = testHostAbout(h);
    check(result == 0, "About selector returns 0", "%d", result);
    SeenDialog seen[4];
    int n = dialogWatchSeen(seen, 4);
    if (!check(n == 1, "About selector shows one message box", "%d boxes", n)) return;
    check(strcmp(seen[0].caption, "ZEL Fire 2") == 0, "About box caption is \"ZEL Fire 2\"", "\"%s\"", seen[0].caption);
    std::string expected = moduleString(module, 16000);
    check(!expected.empty() && expected == seen[0].text, "About box text is string 16000", "\"%s\"", seen[0].text);
    check(seen[0].icon == dialogIconInformation, "About box shows the information icon", "icon kind %d", (int)seen[0].icon);
}

// Images that are not RGB are passed through with a warning from the render pass.
static void checkWarning(FilterEntryProc entry) {
    dialogWatchClear();
    TestHost h;
    h.entry = entry;
    h.image = makeTestImage(6, 5, 1, 2);
    h.options.imageMode = 1; // grayscale
    TestImage original = h.image;
    int16_t result = testHostRun(h);
    check(result == 0 && h.image.pixels == original.pixels, "grayscale run returns 0 and leaves the image as it was",
          "result %d", result);
    SeenDialog seen[4];
    int n = dialogWatchSeen(seen, 4);
    bool ok = n >= 1 && strcmp(seen[0].caption, "Sory") == 0 && strcmp(seen[0].text, "I'm work only this 24 Bit's images") == 0 &&
              seen[0].icon == dialogIconWarning;
    check(ok, "grayscale run shows the warning box \"Sory\" with the warning icon", "%d boxes, first \"%s\": \"%s\" icon %d", n,
          n ? seen[0].caption : "", n ? seen[0].text : "", n ? (int)seen[0].icon : -1);
}

// The settings dialog of the real module, as an image editor shows it: a thread timer of this
// program (dispatched by the dialog's modal loop) looks at the dialog and ends it.
static struct {
    UINT endWith; // IDOK or IDCANCEL
    bool seen;
    char caption[64];
    int width, children;
} dialogRun;

static BOOL CALLBACK countChild(HWND, LPARAM count) {
    (*(int*)count)++;
    return TRUE;
}

static void CALLBACK lookAtDialog(HWND, UINT, UINT_PTR id, DWORD) {
    HWND dialog = FindWindowA("#32770", "Tessaravel Fire 2.0");
    if (!dialog || !IsWindowVisible(dialog)) return; // not shown yet: the timer comes again
    KillTimer(nullptr, id);
    dialogRun.seen = true;
    GetWindowTextA(dialog, dialogRun.caption, sizeof dialogRun.caption);
    RECT r;
    GetWindowRect(dialog, &r);
    dialogRun.width = r.right - r.left;
    EnumChildWindows(dialog, countChild, (LPARAM)&dialogRun.children);
    PostMessageA(dialog, WM_COMMAND, dialogRun.endWith, 0);
}

static void checkSettingsDialog(FilterEntryProc entry, UINT endWith) {
    memset(&dialogRun, 0, sizeof dialogRun);
    dialogRun.endWith = endWith;
    TestHost h;
    h.entry = entry;
    h.image = makeTestImage(120, 80, 3, 9);
    TestImage original = h.image;
    UINT_PTR timer = SetTimer(nullptr, 0, 50, lookAtDialog);
    int16_t result = testHostRun(h); // parameters asks for the settings; start shows the dialog
    KillTimer(nullptr, timer);
    const char* how = endWith == IDOK ? "OK" : "Cancel";
    char name[160];
    snprintf(name, sizeof name, "the settings dialog opens in the start selector (%s run)", how);
    // The backdrop, the preview, two pages, 72 controls, the ramp editor with its 11 children, the dial.
    check(dialogRun.seen && dialogRun.width == 508 && dialogRun.children >= 88, name, "seen %d, width %d, %d windows",
          (int)dialogRun.seen, dialogRun.width, dialogRun.children);
    const uint8_t* block = testHostBlock(h);
    if (endWith == IDOK) {
        check(result == 0 && h.image.pixels != original.pixels && block && readLE16(block + blockAskForSettings) == 0,
              "OK in the dialog: the run renders and the question is cleared", "result %d", result);
    } else {
        check(result == -128 && h.image.pixels == original.pixels && block && readLE32(block + blockSignature) == 0,
              "Cancel in the dialog: result -128, no pixel changed, signature 0", "result %d", result);
    }
}

// The settings dialog cannot be made: a window hook of this thread refuses the dialog's window
// (as a missing template, no memory or no desktop would), or the host names an owner window that
// is gone. The start selector fails with -30100, asks for no strip and writes no pixel.
static LRESULT CALLBACK refuseDialogWindows(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND) {
        const CBT_CREATEWNDA* create = (const CBT_CREATEWNDA*)lParam;
        if (create && create->lpcs && create->lpcs->lpszClass == MAKEINTATOM(32770)) return 1;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

static void checkDialogThatCannotOpen(FilterEntryProc entry) {
    for (int how = 0; how < 2; how++) {
        memset(&dialogRun, 0, sizeof dialogRun);
        dialogRun.endWith = IDOK;
        TestHost h;
        h.entry = entry;
        h.image = makeTestImage(120, 80, 3, 9);
        const TestImage original = h.image;
        h.options.revertOnFailure = false; // a pixel written would stay
        HHOOK hook = nullptr;
        if (how == 0) {
            hook = SetWindowsHookExA(WH_CBT, refuseDialogWindows, nullptr, GetCurrentThreadId());
        } else {
            HWND gone = CreateWindowA("STATIC", "host", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
            DestroyWindow(gone);
            h.options.hwnd = (intptr_t)gone;
        }
        UINT_PTR timer = SetTimer(nullptr, 0, 50, lookAtDialog);
        int16_t result = testHostRun(h);
        KillTimer(nullptr, timer);
        if (hook) UnhookWindowsHookEx(hook);
        const uint8_t* block = testHostBlock(h);
        char name[200];
        snprintf(name, sizeof name,
                 "the settings dialog cannot be made (%s): start fails with -30100, no strip, no pixel changed",
                 how == 0 ? "its window refused" : "the owner window is gone");
        check(result == filterBadParameters && !dialogRun.seen && h.advanceCalls == 0 && h.continueCalls == 0 &&
                  h.image.pixels == original.pixels && block && readLE16(block + blockAskForSettings) == 0,
              name, "result %d, dialog seen %d, %d strips", result, (int)dialogRun.seen, h.advanceCalls + h.continueCalls);
    }
}

#if defined(__i386__)
// The stack at the entry point: hosts built by other compilers call with only 4-byte alignment.
// callEntryAt calls ENTRYPOINT with the stack pointer `offset` bytes below a 16-byte boundary
// and returns how far the stack pointer moved across the call (0: the caller removes the
// arguments, as the 32-bit interface's cdecl convention says).
extern "C" int32_t callEntryAt(FilterEntryProc entry, uint32_t offset, int32_t selector, void* record, intptr_t* data,
                               int16_t* result);
__asm__(".text\n"
        ".globl _callEntryAt\n"
        "_callEntryAt:\n"
        "  pushl %ebp\n"
        "  movl %esp, %ebp\n"
        "  pushl %esi\n"
        "  pushl %edi\n"
        "  pushl %ebx\n"
        "  movl %esp, %esi\n"
        "  andl $-16, %esp\n"
        "  subl 12(%ebp), %esp\n"
        "  movl %esp, %edi\n"
        "  pushl 28(%ebp)\n"
        "  pushl 24(%ebp)\n"
        "  pushl 20(%ebp)\n"
        "  pushl 16(%ebp)\n"
        "  call *8(%ebp)\n"
        "  addl $16, %esp\n"
        "  movl %esp, %eax\n"
        "  subl %edi, %eax\n"
        "  movl %esi, %esp\n"
        "  popl %ebx\n"
        "  popl %edi\n"
        "  popl %esi\n"
        "  popl %ebp\n"
        "  ret\n");

static struct {
    FilterEntryProc entry;
    uint32_t offset;
    int drifts;
} offsetCall;

static void PI_CALL entryAtOffset(int16_t selector, void* record, intptr_t* data, int16_t* result) {
    if (callEntryAt(offsetCall.entry, offsetCall.offset, selector, record, data, result) != 0) offsetCall.drifts++;
}

// One run through a fresh instance of the module (a copy loaded and unloaded again): its random
// sequence starts where it does at load, so that two runs compare pixel for pixel. `offset` < 0
// calls the entry point directly.
static int16_t runFreshModule(const std::string& copy, int offset, bool advance, TestImage* image) {
    HMODULE fresh = LoadLibraryA(copy.c_str());
    FilterEntryProc entry = fresh ? (FilterEntryProc)(void*)GetProcAddress(fresh, "ENTRYPOINT") : nullptr;
    if (!entry) {
        if (fresh) FreeLibrary(fresh);
        return filterBadParameters;
    }
    offsetCall.entry = entry;
    offsetCall.offset = offset < 0 ? 0 : (uint32_t)offset;
    TestHost h;
    h.entry = offset < 0 ? entry : entryAtOffset;
    h.image = makeSquaresImage(40, 30);
    h.options.advanceState = advance;
    h.options.maxSpace = 7 * 40 * 11;
    int16_t result = runWithFlames(h, 100);
    *image = h.image;
    FreeLibrary(fresh);
    return result;
}

static void checkStackAtTheEntryPoint(const std::string& path) {
    char folder[MAX_PATH] = {0};
    GetTempPathA(MAX_PATH, folder);
    std::string copy = std::string(folder) + "zelvedu2-stack-check.8bf";
    if (!check(CopyFileA(path.c_str(), copy.c_str(), FALSE) != 0, "a copy of the module for fresh instances",
               "error %lu", GetLastError()))
        return;
    for (bool advance : {true, false}) {
        TestImage plain;
        int16_t want = runFreshModule(copy, -1, advance, &plain);
        for (int offset : {0, 4, 8, 12}) {
            offsetCall.drifts = 0;
            TestImage image;
            int16_t result = runFreshModule(copy, offset, advance, &image);
            char name[160];
            snprintf(name, sizeof name,
                     "entry called with the stack %d bytes off 16, %s walk: cdecl, the same pixels as a direct call",
                     offset, advance ? "advanceState" : "continue");
            check(want == 0 && result == 0 && offsetCall.drifts == 0 && image.pixels == plain.pixels &&
                      image.pixels != makeSquaresImage(40, 30).pixels,
                  name, "result %d (direct %d), %d calls moved the stack, pixels %s", result, want, offsetCall.drifts,
                  image.pixels == plain.pixels ? "the same" : "differ");
        }
    }
    DeleteFileA(copy.c_str());
}

// A 32-bit host whose address space is nearly used up: the module's own buffers cannot be had.
// The run must end without a crash and leave the image whole; with the space back, it burns.
static void checkAddressSpaceRunsOut(FilterEntryProc entry) {
    TestHost h;
    h.entry = entry;
    h.image = makeSquaresImage(1400, 1000); // simulation buffers of 1.4 MB each
    const TestImage original = h.image;
    h.options.revertOnFailure = false;
    h.options.runParameters = false;
    // Everything the host itself needs during the run is allocated before the space runs out.
    h.selectors.reserve(4096);
    h.results.reserve(4096);
    h.progress.reserve(1 << 16);
    h.requestedOut.reserve(4096);
    testHostSetUp(h);
    int16_t first = testHostCall(h, filterSelectorParameters);
    writeLE16(testHostBlock(h) + blockAskForSettings, 0);
    h.inBuffer.reserve(original.pixels.size() + 4096);
    h.outBuffer.reserve(original.pixels.size() + 4096);
    h.maskBuffer.reserve(1400 * 1000 + 4096);

    static void* reserved[65536];
    int count = 0;
    for (SIZE_T size = (SIZE_T)1 << 30; size >= 64 * 1024; size /= 2)
        while (count < 65536) {
            void* p = VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS);
            if (!p) break;
            reserved[count++] = p;
        }
    void* probe = malloc(1400 * 1005);
    int16_t result = testHostRun(h);
    bool whole = h.image.pixels == original.pixels;
    for (int i = 0; i < count; i++) VirtualFree(reserved[i], 0, MEM_RELEASE);
    free(probe);
    check(first == 0 && probe == nullptr && (result == 0 || result == memFullErr) && whole,
          "the address space runs out: the run ends without a crash, result 0 or -108, the image whole",
          "parameters %d, %d regions reserved, a probe block %s, result %d, image %s", first, count,
          probe ? "still had" : "refused", result, whole ? "whole" : "changed");
    TestHost again;
    again.entry = entry;
    again.image = original;
    again.parameters = h.parameters;
    again.data = h.data;
    int16_t later = runWithFlames(again, 100);
    check(later == 0 && again.image.pixels != original.pixels, "with the space back the same module burns the image",
          "result %d", later);
}
#endif

int main(int argc, char** argv) {
    std::string path = modulePath(argc, argv);
    HMODULE module = LoadLibraryA(path.c_str());
    if (!check(module != nullptr, "module loads", "LoadLibrary(%s) error %lu", path.c_str(), GetLastError())) {
        printf("%d passed, %d failed\n", passedChecks, failedChecks);
        return 1;
    }
    FilterEntryProc entry = (FilterEntryProc)(void*)GetProcAddress(module, "ENTRYPOINT");
    check(entry != nullptr, "export ENTRYPOINT is found by its undecorated name");

    checkPipl(module);
    checkAete(module);
    checkStrings(module);

    if (entry) {
        dialogWatchStart(GetCurrentThreadId());
        checkBadSelectors(entry);
        checkPluginHandles(entry);
        for (int planes : {3, 4})
            for (bool advance : {true, false}) checkFullRun(entry, planes, advance);
        checkRefusingHost(entry);
        checkOnlyTheFilterRectIsApplied(entry);
        checkAbort(entry);
        checkHostsWithoutCallbacks(entry);
        checkMemoryOffers(entry);
#if defined(__i386__)
        checkStackAtTheEntryPoint(path);
        checkAddressSpaceRunsOut(entry);
#endif
        checkAbout(module, entry);
        checkWarning(entry);
        check(GetProcAddress(module, "DissolveProc") != nullptr, "export DissolveProc is found by its undecorated name");
        checkSettingsDialog(entry, IDOK);
        checkSettingsDialog(entry, IDCANCEL);
        checkDialogThatCannotOpen(entry);
        checkSettingsDialog(entry, IDOK); // the module opens its dialog again after the failures
        dialogWatchStop();
    }

    printf("%d passed, %d failed\n", passedChecks, failedChecks);
    return failedChecks == 0 ? 0 : 1;
}
