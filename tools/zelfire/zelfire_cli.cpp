// The zelfire command line: commands, options, settings by name, and the three jobs (render an
// image, render the preview animation, make the sample image). Nothing is written until the whole
// command line has been understood.
#include <ctype.h>
#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>
#include "engine/fire_scale.h"
#include "presets/file_replace.h"
#include "presets/preset_codec.h"
#include "tools/zelfire/image_files.h"
#include "tools/zelfire/photo_source.h"
#include "tools/zelfire/zelfire.h"

namespace {

// Each command is one bit, so an option's set of commands is a mask tested with `&` in
// parseCommandLine; cmdAll is 1|2|4 = 7, for options every command accepts. A CommandLine holds
// exactly one of the single bits.
enum Command { cmdRender = 1, cmdAnimate = 2, cmdSample = 4, cmdAll = 7 };

// name, argument, commands it applies to, help
#define ZEL_OPTIONS(X)                                                                                         \
    X(optPreset, "--preset", "FILE", cmdRender | cmdAnimate, "apply the settings stored in a .zrv preset")      \
    X(optBlock, "--block", "FILE", cmdRender | cmdAnimate, "apply the settings of a saved 84-byte parameter block") \
    X(optSet, "--set", "NAME=VALUE", cmdRender | cmdAnimate,                                                    \
      "set one setting (names below; decimal, 0x hex, or #RRGGBB for colours); repeatable")                     \
    X(optScale, "--scale", "auto|PERCENT", cmdRender | cmdAnimate,                                              \
      "simulate the fire on a copy reduced to PERCENT (1 to 100), or at 768 pixels on its longer side (auto); fireScale") \
    X(optSavePreset, "--save-preset", "FILE", cmdRender | cmdAnimate,                                           \
      "write the effective settings as a .zrv preset (without IN OUT: only that)")                              \
    X(optRows, "--rows", "N", cmdRender,                                                                        \
      "strip height: the host offers memory for N rows (default: the whole filter rectangle, one strip)")       \
    X(optWalk, "--walk", "advance|continue", cmdRender,                                                         \
      "strip walk: inside start through advanceState (default), or one strip per continue call")                \
    X(optMask, "--mask", "FILE", cmdRender | cmdAnimate, "grey image of the same size used as the selection")   \
    X(optSource, "--source", "FILE|bright:L|edges:L", cmdRender | cmdAnimate,                                   \
      "where flames start: a grey image of the same size (white), the parts whose brightest channel is at "     \
      "least L, or the edges of strength at least L (0 to 255); the flames spread over the untouched photo")     \
    X(optRect, "--rect", "X,Y,W,H", cmdRender | cmdAnimate, "filter only this rectangle of the image")          \
    X(optFrames, "--frames", "N", cmdAnimate, "number of animation frames, 1 to 9999 (default 60)")             \
    X(optSize, "--size", "WxH", cmdAnimate | cmdSample,                                                         \
      "animate: the preview area (default 152x150); sample: the image size (default 480x240)")                  \
    X(optDialog, "--dialog", "", cmdRender,                                                                     \
      "Windows programs: open the filter's dialog over IN first and render the settings confirmed there")        \
    X(optPlugin, "--plugin", "PATH", cmdRender,                                                                 \
      "Windows programs: the module to load (default ZelVedu2.8bf beside the program)")                         \
    X(optQuiet, "--quiet", "", cmdAll, "no progress bar and no report on success")                             \
    X(optHelp, "--help", "", cmdAll, "show this text")

// The ids come from the same ZEL_OPTIONS expansion as optionInfos, so each id equals its row index
// there. parseCommandLine turns a found row back into an id by pointer difference, which only
// holds while both expansions use the one macro.
enum Option {
#define ZEL_ENUM(id, name, arg, cmds, help) id,
    ZEL_OPTIONS(ZEL_ENUM)
#undef ZEL_ENUM
        optionCount
};

// `commands` is a mask of Command bits. An empty `arg` string marks a flag that takes no value;
// findOption and parseCommandLine test that through `arg[0]`.
struct OptionInfo {
    const char* name;
    const char* arg;
    int commands;
    const char* help;
};

const OptionInfo optionInfos[] = {
#define ZEL_INFO(id, name, arg, cmds, help) {name, arg, cmds, help},
    ZEL_OPTIONS(ZEL_INFO)
#undef ZEL_INFO
};
static_assert(sizeof optionInfos / sizeof optionInfos[0] == optionCount, "one entry per option");

// Picks the help section a setting is printed in: groupDialog rows are listed apart as fields that
// do not change the picture.
enum SettingGroup { groupFire, groupDialog };

// What each setting does, for --help: name, group, meaning. The dialog's own fields change
// nothing in the picture and are listed apart.
#define ZEL_SETTING_HELP(X)                                                                              \
    X(oxygen, groupFire, "heat every hotter cell loses at each step: more gives shorter flames")       \
    X(turbulence, groupFire, "swirl of the flame blobs and randomness of the cooling")                  \
    X(speckle, groupFire, "size of the heat spot each flame blob leaves")                               \
    X(amplitude, groupFire, "radius of the circle each flame blob sways on")                            \
    X(customGradient, groupFire, "0 the built-in fire colours, 1 the four gradient colours")           \
    X(density, groupFire, "number of flame blobs across the image")                                     \
    X(gradientPos1, groupFire, "place of gradient colour 1 on the ramp")                                \
    X(gradientPos4, groupFire, "place of gradient colour 4 on the ramp")                                \
    X(dialogPage, groupDialog, "page the dialog opens on: 1 the first, 0 the second")                  \
    X(gradientPos2, groupFire, "place of gradient colour 2 on the ramp")                                \
    X(gradientPos3, groupFire, "place of gradient colour 3 on the ramp")                                \
    X(alpha, groupFire, "flame brightness from which a flame hides the image completely")               \
    X(invertSource, groupFire, "1 swaps the parts of the image that burn and those that do not")        \
    X(drops, groupFire, "1 adds falling drops")                                                         \
    X(sourceMode, groupFire,                                                                            \
      "where flames start / are painted: 0 outline / inside, 1 shape / outside, 2 shape / everywhere, " \
      "3 outline / everywhere")                                                                         \
    X(direction, groupFire, "where the heat travels: 0 up, then 45-degree steps counter-clockwise")     \
    X(glow, groupFire, "1 adds a glow around the fire")                                                 \
    X(sparkChaos, groupFire, "how often sparks sway sideways")                                          \
    X(glowSize, groupFire, "radius of the glow")                                                        \
    X(glowVolume, groupFire, "strength of the glow")                                                    \
    X(layers, groupFire, "extra flame layers painted over a final render")                              \
    X(fireScale, groupFire,                                                                             \
      "size of the simulation: 100 and above the image's own pixels, 1 to 99 a copy reduced to that "    \
      "percentage, 0 automatic: images larger than 768 pixels reduced to 768 on the longer side (--scale)") \
    X(sparkHeight, groupFire, "how long sparks fly, as a share of the image height")                    \
    X(sparkDensity, groupFire, "number of sparks, in tens")                                             \
    X(sparks, groupFire, "1 adds sparks")                                                               \
    X(burn, groupFire, "1 burns the image away behind a front lined with flames")                       \
    X(burnShape, groupFire, "shape of the burn front: 0 a band, 1 a wavy line, 2 and 3 a circle")      \
    X(burnDirection, groupFire, "direction of a straight burn front, in 45-degree steps")               \
    X(dropSize, groupFire, "size of the drops")                                                         \
    X(dropDensity, groupFire, "number of drops")                                                        \
    X(burnAnimated, groupFire, "1 lets the burn advance during a final render")                        \
    X(interfaceFlames, groupDialog, "animated flames on the dialog's own controls")                    \
    X(sound, groupDialog, "fire sound while the dialog is open")                                        \
    X(windAngle, groupFire, "direction of the wind, in degrees")                                        \
    X(windStrength, groupFire, "strength of the wind; 0 is none")                                       \
    X(iterations, groupFire, "simulation steps of a final render: more gives fuller flames and takes longer") \
    X(phase, groupFire, "how far the burn has gone, in thousandths")                                    \
    X(gradientColor1, groupFire, "gradient colour 1")                                                   \
    X(gradientColor2, groupFire, "gradient colour 2")                                                   \
    X(gradientColor3, groupFire, "gradient colour 3")                                                   \
    X(gradientColor4, groupFire, "gradient colour 4")                                                   \
    X(glowColor, groupFire, "colour of the glow")

// `name` is the stringized macro argument, so it must be spelled exactly as in settingInfos for
// settingHelpFor to find it. A setting without a row here is printed under the fire settings with
// an empty meaning.
struct SettingHelp {
    const char* name;
    SettingGroup group;
    const char* meaning;
};

const SettingHelp settingHelps[] = {
#define ZEL_SETTING_HELP_ROW(name, group, meaning) {#name, group, meaning},
    ZEL_SETTING_HELP(ZEL_SETTING_HELP_ROW)
#undef ZEL_SETTING_HELP_ROW
};

// Exact, case-sensitive linear search over settingHelps; nullptr when the name has no help row.
const SettingHelp* settingHelpFor(const char* name) {
    for (const SettingHelp& h : settingHelps)
        if (strcmp(h.name, name) == 0) return &h;
    return nullptr;
}

// Beyond these the render runs as asked, but the time it takes is announced first.
const int64_t dialogMostIterations = 350, dialogMostLayers = 5;

// Filled by parseCommandLine in argument order. `settings` starts from the defaults, and each
// --preset, --block or --set overwrites it in place as it is met, so later ones win. `positional`
// keeps pointers into argv rather than copies.
struct CommandLine {
    Command command = cmdRender;
    std::vector<const char*> positional;
    FireSettings settings;
    const char* savePreset = nullptr;
    int32_t rows = 0;
    bool continueWalk = false;
    const char* mask = nullptr;
    PhotoSource source;
    bool useRect = false;
    // Kept as given on the command line; loadInput checks it against the image and turns it into a
    // PIRect ordered top, left, bottom, right.
    int32_t rect[4] = {0, 0, 0, 0}; // x, y, w, h
    int frames = 60;
    // sizeW and sizeH are read only when haveSize is set; otherwise each command uses its own
    // default size.
    bool haveSize = false;
    int32_t sizeW = 0, sizeH = 0;
    const char* plugin = nullptr;
    bool dialog = false;
    bool quiet = false;
    bool help = false;
};

// Prints one "zelfire: "-prefixed line to stderr and returns nothing; the caller chooses the exit
// code.
void complain(const char* format, ...) {
    va_list args;
    va_start(args, format);
    fputs("zelfire: ", stderr);
    vfprintf(stderr, format, args);
    fputc('\n', stderr);
    va_end(args);
}

// Same output as complain plus the --help hint, and it returns exitUsage so callers can write
// `return usageError(...)`.
int usageError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    fputs("zelfire: ", stderr);
    vfprintf(stderr, format, args);
    fputs("\nTry 'zelfire --help'.\n", stderr);
    va_end(args);
    return exitUsage;
}

// A whole decimal or 0x-hexadecimal number, optionally signed, and nothing else.
bool parseNumber(const char* text, int64_t* out) {
    // The sign is taken before the 0x prefix, so "-0x10" gives -16 while "0x-10" is refused,
    // because '-' is not a hex digit.
    const char* p = text;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') p++;
    int base = 10;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p += 2;
    }
    // Requiring a digit here keeps strtoull's own whitespace skipping and sign handling out of
    // play: " 5", "--5" and "" are all refused.
    if (!(base == 16 ? isxdigit((unsigned char)*p) : isdigit((unsigned char)*p))) return false;
    errno = 0;
    char* end = nullptr;
    unsigned long long v = strtoull(p, &end, base);
    // Trailing text such as "12abc" leaves `end` on 'a' and fails. Magnitudes above 2^40 are
    // refused, which keeps the negation in range and still covers every 32-bit storage range.
    if (errno != 0 || *end != '\0' || v > (1ULL << 40)) return false;
    *out = negative ? -(int64_t)v : (int64_t)v;
    return true;
}

// Inclusive bounds. When the number parses but is out of range, `*out` has already been written
// even though false is returned.
bool parseBounded(const char* text, int64_t low, int64_t high, int64_t* out) {
    return parseNumber(text, out) && *out >= low && *out <= high;
}

// "#RRGGBB" as the settings store colours: 0x00BBGGRR.
bool parseHexColour(const char* text, int64_t* out) {
    // Only '#' and exactly six hex digits are accepted; there is no 0x form and no three-digit
    // short form.
    if (text[0] != '#' || strlen(text) != 7) return false;
    uint32_t rgb = 0;
    for (int i = 1; i < 7; i++) {
        char c = text[i];
        // Either letter case is a digit; any other character maps to -1 and rejects the whole
        // colour.
        int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
        if (d < 0) return false;
        rgb = rgb << 4 | (uint32_t)d;
    }
    *out = (int64_t)(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16));
    return true;
}

// These are the bounds of what the field can hold, set by its byte width and signedness, not the
// dialog's RANGE. This is why --set accepts any value that fits. A 1-byte field is 0..255 whether
// or not it is signed.
void storageRange(const SettingInfo& info, int64_t* low, int64_t* high) {
    if (info.width == 1) {
        *low = 0, *high = 255;
    } else if (info.isSigned) {
        *low = INT32_MIN, *high = INT32_MAX;
    } else {
        *low = 0, *high = UINT32_MAX;
    }
}

// Any 4-byte unsigned field counts as a colour. That enables the #RRGGBB form in applySet and the
// hex default in printHelp.
bool isColour(const SettingInfo& info) { return info.width == 4 && !info.isSigned; }

// Wraps the name list before column 96. `n` counts a name plus the space in front of it, and
// continuation lines begin with one space, so the column restarts at 1.
void listSettingNames(FILE* out) {
    fputs("valid settings:", out);
    int column = 16;
    for (int i = 0; i < settingCount; i++) {
        int n = (int)strlen(settingInfos[i].name) + 1;
        if (column + n > 96) {
            fputs("\n ", out);
            column = 1;
        }
        fprintf(out, " %s", settingInfos[i].name);
        column += n;
    }
    fputc('\n', out);
}

// The name is everything before the first '='; an empty name or no '=' is a usage error. An
// unknown name also prints every valid name. The value is tried first as a number in the storage
// range, then, for colours, as #RRGGBB. Example: gradientColor1=#FF0000 stores 0x0000FF.
int applySet(const char* assignment, FireSettings* s) {
    const char* eq = strchr(assignment, '=');
    if (!eq || eq == assignment) return usageError("--set needs NAME=VALUE, not '%s'", assignment);
    std::string name(assignment, (size_t)(eq - assignment));
    const char* value = eq + 1;
    const SettingInfo* info = findSetting(name.c_str());
    if (!info) {
        complain("--set %s: unknown setting '%s'", assignment, name.c_str());
        listSettingNames(stderr);
        return exitUsage;
    }
    int64_t low, high, v;
    storageRange(*info, &low, &high);
    // A colour may equally be given as a plain number, which is taken as raw 0x00BBGGRR.
    bool ok = parseBounded(value, low, high, &v) || (isColour(*info) && parseHexColour(value, &v));
    if (!ok)
        return usageError("--set %s: '%s' is not a whole number from %lld to %lld%s for %s", assignment, value,
                          (long long)low, (long long)high, isColour(*info) ? " or #RRGGBB" : "", info->name);
    setSetting(s, *info, v);
    return exitOk;
}

// Reads up to `capacity` bytes of a file; false when it cannot be read.
bool readFileStart(const char* path, uint8_t* buf, size_t capacity, size_t* got) {
    FILE* f = fopen(path, "rb");
    if (!f) return false;
    *got = 0;
    while (*got < capacity) {
        size_t n = fread(buf + *got, 1, capacity - *got, f);
        if (n == 0) break;
        *got += n;
    }
    bool failed = ferror(f) != 0;
    fclose(f);
    return !failed;
}

// At least parameterBlockSize bytes are needed, and extra bytes are ignored. The block then
// overwrites every setting it carries.
int applyBlockFile(const char* path, FireSettings* s) {
    uint8_t block[parameterBlockSize];
    size_t got = 0;
    if (!readFileStart(path, block, sizeof block, &got)) {
        complain("%s: cannot read the parameter block", path);
        return exitFailed;
    }
    if (got < parameterBlockSize) {
        complain("%s: a parameter block has %d bytes, the file only %zu", path, (int)parameterBlockSize, got);
        return exitFailed;
    }
    settingsFromBlock(s, block);
    return exitOk;
}

// The real byte count is passed so decodePreset can refuse a short file. The message picks its
// reason from the length alone.
int applyPresetFile(const char* path, FireSettings* s) {
    uint8_t bytes[presetFileSize];
    size_t got = 0;
    if (!readFileStart(path, bytes, sizeof bytes, &got)) {
        complain("%s: cannot read the preset", path);
        return exitFailed;
    }
    if (!decodePreset(bytes, got, s)) {
        complain("%s: not a preset file (%s)", path,
                 got < presetFileSize ? "too short" : "it does not start with \"Vex Fire Param 2\"");
        return exitFailed;
    }
    return exitOk;
}

// Splits at the first separator, and each side must be 1 to 32767: "640x480" gives 640 and 480,
// while "640x" or "0x480" is refused.
bool parsePair(const char* text, char separator, int64_t* a, int64_t* b) {
    const char* sep = strchr(text, separator);
    if (!sep) return false;
    std::string first(text, (size_t)(sep - text));
    return parseBounded(first.c_str(), 1, 32767, a) && parseBounded(sep + 1, 1, 32767, b);
}

// Exactly four comma-separated fields. The test at the loop's top demands a comma after each of
// the first three and none after the fourth, so "1,2,3" and "1,2,3,4,5" both fail. X and Y may be
// 0, W and H start at 1. `rect` is written only after all four parse, so a failure leaves it
// unchanged.
bool parseRect(const char* text, int32_t rect[4]) {
    std::string s(text);
    int64_t v[4];
    size_t start = 0;
    for (int i = 0; i < 4; i++) {
        size_t comma = s.find(',', start);
        if ((i < 3) != (comma != std::string::npos)) return false;
        std::string part = s.substr(start, i < 3 ? comma - start : std::string::npos);
        if (!parseBounded(part.c_str(), i < 2 ? 0 : 1, 32767, &v[i])) return false;
        start = comma + 1;
    }
    for (int i = 0; i < 4; i++) rect[i] = (int32_t)v[i];
    return true;
}

// A name matches only when the argument ends right after it or continues with '=' for an option
// that takes a value. So "--sets" does not match "--set", and "--quiet=1" is an unknown option.
// "-h" is accepted as --help.
const OptionInfo* findOption(const char* arg, const char** inlineValue) {
    *inlineValue = nullptr;
    for (const OptionInfo& o : optionInfos) {
        size_t n = strlen(o.name);
        if (strncmp(arg, o.name, n) != 0) continue;
        if (arg[n] == '\0') return &o;
        if (arg[n] == '=' && o.arg[0]) {
            *inlineValue = arg + n + 1;
            return &o;
        }
    }
    if (strcmp(arg, "-h") == 0) return &optionInfos[optHelp];
    return nullptr;
}

// Anything other than animate or sample reads as "render".
const char* commandName(Command c) { return c == cmdAnimate ? "animate" : (c == cmdSample ? "sample" : "render"); }

// An optional command word must come first. Without one, render is assumed and the first argument
// is parsed like any other. The word "help" sets `help` but leaves the command at render, so
// options meant only for animate or sample are still refused after it.
int parseCommandLine(int argc, char** argv, CommandLine* cl) {
    defaultSettings(&cl->settings);
    int i = 1;
    if (i < argc) {
        if (strcmp(argv[i], "render") == 0) cl->command = cmdRender, i++;
        else if (strcmp(argv[i], "animate") == 0) cl->command = cmdAnimate, i++;
        else if (strcmp(argv[i], "sample") == 0) cl->command = cmdSample, i++;
        else if (strcmp(argv[i], "help") == 0) cl->help = true, i++;
    }
    for (; i < argc; i++) {
        const char* arg = argv[i];
        // A word not starting with '-', or a lone "-", is positional; positionals and options may
        // be mixed in any order.
        if (arg[0] != '-' || arg[1] == '\0') {
            cl->positional.push_back(arg);
            continue;
        }
        const char* value = nullptr;
        const OptionInfo* o = findOption(arg, &value);
        if (!o) return usageError("unknown option '%s'", arg);
        // The pointer difference is the Option id because optionInfos and Option expand the same
        // macro in the same order.
        Option id = (Option)(o - optionInfos);
        // Checked against the command known so far, which is why a command word after an option is
        // too late.
        if (!(o->commands & cl->command))
            return usageError("%s does not apply to the %s command", o->name, commandName(cl->command));
        // With no inline "=VALUE", the next argument is taken as the value even when it starts
        // with '-'.
        if (o->arg[0] && !value) {
            if (i + 1 >= argc) return usageError("%s needs %s", o->name, o->arg);
            value = argv[++i];
        }
        int64_t a = 0, b = 0;
        int status = exitOk;
        // --preset, --block and --set read and apply at once, during parsing, so their order on
        // the command line decides which value wins; a failure comes back through `status` below.
        switch (id) {
        case optPreset: status = applyPresetFile(value, &cl->settings); break;
        case optBlock: status = applyBlockFile(value, &cl->settings); break;
        case optSet: status = applySet(value, &cl->settings); break;
        // "auto" stores fireScaleAutomatic; a number from 1 to fireScaleFull is stored as the
        // percentage itself.
        case optScale:
            if (strcmp(value, "auto") == 0)
                cl->settings.fireScale = fireScaleAutomatic;
            else if (parseBounded(value, 1, fireScaleFull, &a))
                cl->settings.fireScale = (uint8_t)a;
            else
                return usageError("--scale: '%s' is neither auto nor a percentage from 1 to 100", value);
            break;
        case optSavePreset: cl->savePreset = value; break;
        case optRows:
            if (!parseBounded(value, 1, 32767, &a)) return usageError("--rows: '%s' is not a number from 1 to 32767", value);
            cl->rows = (int32_t)a;
            break;
        case optWalk:
            if (strcmp(value, "advance") == 0) cl->continueWalk = false;
            else if (strcmp(value, "continue") == 0) cl->continueWalk = true;
            else return usageError("--walk: '%s' is neither advance nor continue", value);
            break;
        case optMask: cl->mask = value; break;
        case optSource: {
            // parsePhotoSource writes its own reason into `why`, and that text becomes the usage
            // message.
            char why[300];
            if (!parsePhotoSource(value, &cl->source, why, sizeof why)) return usageError("%s", why);
            break;
        }
        case optRect:
            if (!parseRect(value, cl->rect))
                return usageError("--rect: '%s' is not X,Y,W,H (X, Y from 0, W, H from 1, each at most 32767)", value);
            cl->useRect = true;
            break;
        case optFrames:
            if (!parseBounded(value, 1, 9999, &a)) return usageError("--frames: '%s' is not a number from 1 to 9999", value);
            cl->frames = (int)a;
            break;
        case optSize:
            // The separator may be a lowercase or an uppercase x.
            if (!parsePair(value, 'x', &a, &b) && !parsePair(value, 'X', &a, &b))
                return usageError("--size: '%s' is not WxH (each 1 to 32767)", value);
            cl->haveSize = true;
            cl->sizeW = (int32_t)a, cl->sizeH = (int32_t)b;
            break;
        case optPlugin: cl->plugin = value; break;
        case optDialog: cl->dialog = true; break;
        case optQuiet: cl->quiet = true; break;
        case optHelp: cl->help = true; break;
        // findOption never yields optionCount; the case only keeps the switch complete.
        case optionCount: break;
        }
        if (status != exitOk) return status;
    }
    // With help asked for, nothing further is checked, so missing IN or OUT is not reported.
    if (cl->help) return exitOk;
    if (cl->dialog && !pluginHasDialog())
        return usageError("--dialog: the filter's dialog is shown by the Windows programs (zelfire.exe)");
    if (cl->dialog && cl->positional.empty()) return usageError("--dialog needs IN and OUT");
    // sample takes OUT only, the others IN and OUT. render or animate with --save-preset and no
    // positionals is the preset-only form, which writes just the preset.
    size_t wanted = cl->command == cmdSample ? 1 : 2;
    bool presetOnly = cl->command != cmdSample && cl->savePreset && cl->positional.empty();
    // Names the first argument beyond the expected count.
    if (cl->positional.size() > wanted) return usageError("unexpected argument '%s'", cl->positional[wanted]);
    if (!presetOnly && cl->positional.size() != wanted)
        return usageError(cl->command == cmdSample ? "sample needs OUT" : "%s needs IN and OUT",
                          commandName(cl->command));
    // A still image in a format zelfire does not write is refused before anything is rendered.
    const char* still = cl->command == cmdRender && wanted == cl->positional.size() ? cl->positional[1]
                        : cl->command == cmdSample                                 ? cl->positional[0]
                                                                                   : nullptr;
    // The format is checked before any file is read, so a wrong extension costs no rendering.
    if (still && outputFormatFor(still) == outputRefused)
        return usageError("%s: zelfire writes PNG, JPEG (.jpg) and BMP images", still);
    return exitOk;
}

// Lists options in table order, then the settings in settingInfos order, split into the fire group
// and the dialog group.
void printHelp() {
    printf("zelfire: sets an image on fire with the ZEL Fire 2 filter, as a host would run it.\n\n"
           "usage:\n"
           "  zelfire [render] IN OUT [options]   filter IN (PNG, JPEG or BMP) and write OUT\n"
           "                                      (PNG; JPEG or BMP when OUT ends in .jpg, .jpeg or .bmp)\n"
           "  zelfire animate IN OUT [options]    the dialog's preview animation: frames OUT-0001.png ...,\n"
           "                                      or an animated GIF (25 ms a frame) when OUT ends in .gif\n"
           "  zelfire sample OUT [--size WxH]     write the built-in sample image (bright text on dark)\n"
           "  zelfire --save-preset FILE [--preset FILE] [--block FILE] [--set NAME=VALUE ...]\n"
           "                                      only write the effective settings as a preset\n\n"
           "Images: each side 1 to %d pixels, at most %lld pixels in all. An image with alpha is\n"
           "filtered as 4 planes (alpha in plane 3), others as 3. Every file is written to a temporary\n"
           "file beside OUT and replaces OUT only when it is complete.\n"
           "Settings start from the defaults; --preset, --block and --set apply in the order given.\n\n"
           "options:\n",
           (int)maxImageSide, (long long)maxImagePixels);
    for (const OptionInfo& o : optionInfos) {
        char head[48];
        // Builds "NAME ARG"; snprintf cuts it at 47 characters.
        snprintf(head, sizeof head, "%s%s%s", o.name, o.arg[0] ? " " : "", o.arg);
        printf("  %-26s %s\n", head, o.help);
    }
    for (SettingGroup group : {groupFire, groupDialog}) {
        if (group == groupFire)
            printf("\nfire settings (RANGE is the dialog's; any value that fits the field is used as it is;\n"
                   "iterations above %lld or layers above %lld run as asked, with the expected time announced):\n",
                   (long long)dialogMostIterations, (long long)dialogMostLayers);
        else
            printf("\ndialog fields (kept in the parameter block, not in presets; they change nothing in the picture):\n");
        printf("  %-16s %-18s %-9s %s\n", "NAME", "RANGE", "DEFAULT", "MEANING");
        for (int i = 0; i < settingCount; i++) {
            const SettingInfo& info = settingInfos[i];
            const SettingHelp* help = settingHelpFor(info.name);
            // Settings without a help row count as fire settings here.
            if ((help ? help->group : groupFire) != group) continue;
            char range[40], def[24];
            // Colours show their default as six hex digits in the stored 0x00BBGGRR order.
            if (isColour(info)) {
                snprintf(range, sizeof range, "colour 0x00BBGGRR");
                snprintf(def, sizeof def, "0x%06llX", (unsigned long long)info.def);
            } else {
                snprintf(range, sizeof range, "%lld..%lld", (long long)info.low, (long long)info.high);
                snprintf(def, sizeof def, "%lld", (long long)info.def);
            }
            printf("  %-16s %-18s %-9s %s\n", info.name, range, def, help ? help->meaning : "");
        }
    }
    printf("\nexit codes: 0 done; 1 a file could not be read or written, or the filter failed;\n"
           "            2 the command line is wrong (unknown option or setting, bad value);\n"
           "            3 the filter's dialog was cancelled (--dialog);\n"
           "            130 interrupted (Ctrl-C): no partial file is left under OUT's name.\n");
}

// Returns exitOk without --save-preset. Each command calls it last, after its image is written, so
// a run that fails before that leaves no preset.
int savePresetIfAsked(const CommandLine& cl, const FireSettings& settings) {
    if (!cl.savePreset) return exitOk;
    uint8_t bytes[presetFileSize];
    encodePreset(settings, bytes);
    char error[600];
    if (!writeWholeFile(cl.savePreset, bytes, sizeof bytes, error, sizeof error)) {
        complain("%s", error);
        return exitFailed;
    }
    if (!cl.quiet) printf("zelfire: wrote preset %s\n", cl.savePreset);
    return exitOk;
}

// Makes sure the output can be created before any time is spent rendering: a temporary is
// created beside it and removed again.
int checkWritable(const char* path) {
    // outputOpen creates the temporary beside `path`, and outputAbandon removes it again; only
    // whether it could be created matters.
    ReplacingFile probe;
    char error[600];
    if (!outputOpen(&probe, path, error, sizeof error)) {
        complain("%s", error);
        return exitFailed;
    }
    outputAbandon(&probe);
    return exitOk;
}

// Input image, mask and filter rectangle, checked against each other.
int loadInput(const CommandLine& cl, TestImage* image, RunSetup* setup) {
    // Errors from files are exitFailed, while a rectangle past the image edge is exitUsage.
    char error[600];
    if (!loadImageFile(cl.positional[0], image, error, sizeof error)) {
        complain("%s", error);
        return exitFailed;
    }
    if (cl.mask) {
        if (!loadMaskFile(cl.mask, image->width, image->height, &image->mask, error, sizeof error)) {
            complain("%s", error);
            return exitFailed;
        }
        setup->useMask = true;
    }
    if (cl.useRect) {
        const int32_t* r = cl.rect;
        // Summed in 64 bits so x+w cannot overflow before the comparison.
        if ((int64_t)r[0] + r[2] > image->width || (int64_t)r[1] + r[3] > image->height)
            return usageError("--rect %d,%d,%d,%d reaches past the %d x %d image", r[0], r[1], r[2], r[3],
                              image->width, image->height);
        setup->useRect = true;
        // x,y,w,h become top, left, bottom, right: --rect 10,20,30,40 gives top 20, left 10,
        // bottom 60, right 40.
        setup->rect = PIRect{(int16_t)r[1], (int16_t)r[0], (int16_t)(r[1] + r[3]), (int16_t)(r[0] + r[2])};
    }
    setup->settings = cl.settings;
    return exitOk;
}

// With --source the filter works on the photo as a layer that is opaque only where flames start;
// `photo` keeps the untouched photo to lay the result over.
int applyPhotoSource(const CommandLine& cl, TestImage* image, TestImage* photo) {
    // Without --source nothing changes and `photo` stays empty. Otherwise the original is copied
    // into `photo` before `image` is replaced by the source layer built from the mask, so the
    // order of these two steps matters.
    if (cl.source.kind == photoSourceNone) return exitOk;
    char error[600];
    std::vector<uint8_t> mask;
    if (!makeSourceMask(cl.source, *image, &mask, error, sizeof error)) {
        complain("%s", error);
        return exitFailed;
    }
    *photo = *image;
    *image = sourceLayer(*photo, mask);
    return exitOk;
}

} // namespace

// Inputs are clamped: iterations to at least 1, layers to at least 0, and a cellScale below 1 (NaN
// included, by the negated test) to 1.
double expectedRenderSeconds(int64_t pixels, int64_t iterations, int64_t layers, double cellScale) {
    if (iterations < 1) iterations = 1;
    if (layers < 0) layers = 0;
    if (!(cellScale >= 1.0)) cellScale = 1.0;
    // Nanoseconds per pixel on one core of the build machine (zelbench): a fixed part, a part
    // per simulation step, and per extra layer the same again for its own steps. At a reduced
    // fire scale the steps run on the cells, the fixed parts still on every pixel.
    const double fixedNs = renderFixedNs, stepNs = renderStepNs, layerNs = renderLayerNs, layerStepNs = renderLayerStepNs;
    // Each pixel's share of simulation cells is 1/scale²: at cellScale 2 a step costs a quarter,
    // so 100 iterations weigh as 25 full-scale steps, while the fixed part stays per pixel.
    const double cells = 1.0 / (cellScale * cellScale);
    double ns = fixedNs + stepNs * (double)iterations * cells +
                (double)layers * (layerNs + layerStepNs * (double)iterations * cells);
    return ns * (double)pixels / 1e9;
}

namespace {

// iterations above 350 or layers above 5 run as asked, after saying how long they take.
void announceLongRender(const CommandLine& cl, const TestImage& img, const RunSetup& setup) {
    // The area is the filter rectangle when one is set, otherwise the whole image, which is the
    // source layer when --source is used.
    const FireSettings& s = cl.settings;
    const bool manySteps = s.iterations > dialogMostIterations, manyLayers = s.layers > dialogMostLayers;
    if (cl.quiet || (!manySteps && !manyLayers)) return;
    int64_t w = setup.useRect ? setup.rect.right - setup.rect.left : img.width;
    int64_t h = setup.useRect ? setup.rect.bottom - setup.rect.top : img.height;
    char what[160];
    if (manySteps && manyLayers)
        snprintf(what, sizeof what, "iterations %d and layers %d are beyond the dialog's %lld and %lld",
                 (int)s.iterations, (int)s.layers, (long long)dialogMostIterations, (long long)dialogMostLayers);
    else if (manySteps)
        snprintf(what, sizeof what, "iterations %d is beyond the dialog's %lld", (int)s.iterations,
                 (long long)dialogMostIterations);
    else
        snprintf(what, sizeof what, "layers %d is beyond the dialog's %lld", (int)s.layers, (long long)dialogMostLayers);
    const double cellScale = fireSimulationScale(s.fireScale, (int32_t)w, (int32_t)h);
    double seconds = expectedRenderSeconds(w * h, s.iterations, s.layers, cellScale);
    char when[40];
    // Under 90 s the time is shown in seconds, at least 1; under 5400 s (90 min) in minutes;
    // beyond that in hours. Example: 200 s prints "3 min".
    if (seconds < 90) snprintf(when, sizeof when, "%.0f s", seconds < 1 ? 1.0 : seconds);
    else if (seconds < 5400) snprintf(when, sizeof when, "%.0f min", seconds / 60);
    else snprintf(when, sizeof when, "%.1f h", seconds / 3600);
    complain("%s: the render runs as asked and takes about %s for %lld x %lld pixels", what, when, (long long)w,
             (long long)h);
}

// At full scale the fire is drawn in pixels: on a large image its flames come out small. One line
// of advice points to the automatic scale.
void adviseFireScale(const CommandLine& cl, const TestImage& img, const RunSetup& setup) {
    // Only at full scale (fireScale at or above fireScaleFull) and when the longer side of the
    // area exceeds twice automaticFireSide; --quiet suppresses it.
    if (cl.quiet || cl.settings.fireScale < fireScaleFull) return;
    const int64_t w = setup.useRect ? setup.rect.right - setup.rect.left : img.width;
    const int64_t h = setup.useRect ? setup.rect.bottom - setup.rect.top : img.height;
    if ((w > h ? w : h) <= 2 * automaticFireSide) return;
    complain("note: at fire scale 100 the flames are drawn in pixels and look small on %lld x %lld; --scale auto "
             "gives them the look they have at %d pixels",
             (long long)w, (long long)h, (int)automaticFireSide);
}

// Input, source layer and output path are all checked before the module is opened, so bad input or
// an unwritable OUT costs no module load and no render.
int renderCommand(const CommandLine& cl) {
    // The preset-only form: nothing to render, just the preset from the command-line settings.
    if (cl.positional.empty()) return savePresetIfAsked(cl, cl.settings);
    char error[600];
    TestHost host;
    RunSetup setup;
    int status = loadInput(cl, &host.image, &setup);
    if (status != exitOk) return status;
    TestImage photo;
    status = applyPhotoSource(cl, &host.image, &photo);
    if (status != exitOk) return status;
    const char* outPath = cl.positional[1];
    status = checkWritable(outPath);
    if (status != exitOk) return status;
    // Module-wide state is put back to its load-time state before the entry point is fetched, so
    // each run starts the same.
    pluginPrepareRun();
    host.entry = pluginOpen(cl.plugin, error, sizeof error);
    if (!host.entry) {
        complain("%s", error);
        return exitFailed;
    }
    announceLongRender(cl, host.image, setup);
    adviseFireScale(cl, host.image, setup);
    setup.rows = cl.rows;
    setup.continueWalk = cl.continueWalk;
    setup.progressBar = !cl.quiet && stderrIsTerminal();
    setup.showDialog = cl.dialog;
    int16_t result = runFilter(host, setup);
    // With the dialog the settings are those confirmed in it, as the module stored them.
    FireSettings used = cl.settings;
    // With no block from the host, `used` stays the command-line settings.
    if (const uint8_t* block = testHostBlock(host)) settingsFromBlock(&used, block);
    // Taken before pluginReleaseRun, while the run's host state is still there.
    const int32_t rows = lastRunRows(host);
    pluginReleaseRun(host);
    // exitCancelled is used only with --dialog; without it a cancel result is reported as an
    // ordinary filter failure.
    if (cl.dialog && result == userCanceledErr) {
        complain("the dialog was cancelled; nothing written");
        return exitCancelled;
    }
    if (result != noErr) {
        complain("%s: the filter failed with result %d; nothing written", cl.positional[0], result);
        return exitFailed;
    }
    // With --source the filtered layer, 4 bytes per pixel, is laid over the photo in place, and
    // the photo becomes the image that is written.
    if (cl.source.kind != photoSourceNone) {
        const TestImage& layer = host.image;
        layOverPhoto(layer.pixels.data(), layer.width * 4, photo.pixels.data(), photo.width * photo.planes,
                     photo.planes, photo.width, photo.height, photo.pixels.data(), photo.width * photo.planes);
        host.image = photo;
    }
    const TestImage& img = host.image;
    // The "writing" line appears only where the progress bar does, so piped output stays quiet.
    if (setup.progressBar) {
        fprintf(stderr, "writing %s%s\n", outPath, ellipsis);
        fflush(stderr);
    }
    if (!saveImageFile(outPath, img.pixels.data(), img.width, img.height, img.planes, img.width * img.planes, error,
                       sizeof error)) {
        complain("%s", error);
        return exitFailed;
    }
    if (!cl.quiet)
        printf("zelfire: %s -> %s (%d x %d, %d planes, strips of %d rows)\n", cl.positional[0], outPath, img.width,
               img.height, img.planes, rows);
    // The preset holds `used`, so with --dialog it carries the settings confirmed there.
    return savePresetIfAsked(cl, used);
}

// Shared by animateCommand and writeFrame through the `user` pointer. The GIF is opened at the
// first frame, when its size is known. `stem` is OUT without ".png". `written` counts frames
// saved, and `reduction` keeps the last frame's value for the report.
struct AnimationOutput {
    GifWriter* gif = nullptr;
    const char* gifPath = nullptr;
    std::string stem;
    std::vector<uint8_t> rgb;
    int frames = 0;
    bool bar = false;
    int written = 0;
    char error[600] = "";
    double reduction = 1.0; // preview pixels per simulation cell
    bool overPhoto = false;       // --source: each frame is laid over the photo under it
    std::vector<uint8_t> composed;
};

// The frame over black, as the dialog shows a frame with alpha.
void frameToRgb(const PreviewFrame& f, std::vector<uint8_t>* rgb) {
    // Premultiplies by alpha over black: a value of 200 at alpha 128 becomes 200*128/255 = 100.
    // Frames with fewer than 4 planes use alpha 255 and are copied unchanged. Rows step by
    // rowBytes, so row padding is skipped.
    rgb->resize((size_t)f.width * f.height * 3);
    for (int32_t y = 0; y < f.height; y++)
        for (int32_t x = 0; x < f.width; x++) {
            const uint8_t* p = f.pixels + (size_t)y * f.rowBytes + (size_t)x * f.planes;
            uint8_t* q = &(*rgb)[((size_t)y * f.width + x) * 3];
            int a = f.planes >= 4 ? p[3] : 255;
            for (int c = 0; c < 3; c++) q[c] = (uint8_t)(p[c] * a / 255);
        }
}

// Index 0 gives stem + "-0001.png"; frames stop at 9999, so the number always fits four digits.
std::string frameName(const std::string& stem, int index) {
    char number[24];
    snprintf(number, sizeof number, "-%04d.png", index + 1);
    return stem + number;
}

// The sink for pluginPreviewAnimation, called once per frame with `out` as its user pointer. It
// returns whether this frame was written.
bool writeFrame(void* user, const PreviewFrame& rendered) {
    AnimationOutput& out = *(AnimationOutput*)user;
    PreviewFrame frame = rendered;
    if (out.overPhoto && frame.planes == 4 && frame.input) {
        // The input's transparency is the source, not the photo's: the photo shows opaque.
        out.composed.resize((size_t)frame.width * frame.height * 3);
        for (int32_t y = 0; y < frame.height; y++) {
            const uint8_t* l = frame.pixels + (size_t)y * frame.rowBytes;
            const uint8_t* p = frame.input + (size_t)y * frame.inputRowBytes;
            uint8_t* o = &out.composed[(size_t)y * frame.width * 3];
            for (int32_t x = 0; x < frame.width; x++, l += 4, p += 4, o += 3) {
                const uint32_t a = l[3];
                // Blends the flame layer over the frame's input pixels by layer alpha, rounding to
                // nearest: l=200, p=100, a=128 gives (25600+12700+127)/255 = 150.
                for (int ch = 0; ch < 3; ch++) o[ch] = (uint8_t)((l[ch] * a + p[ch] * (255 - a) + 127) / 255);
            }
        }
        frame.pixels = out.composed.data();
        frame.rowBytes = frame.width * 3;
        // The blended frame is opaque RGB, so frameToRgb copies it without darkening.
        frame.planes = 3;
    }
    bool ok;
    if (out.gifPath) {
        if (!out.gif) out.gif = gifOpen(out.gifPath, frame.width, frame.height, out.error, sizeof out.error);
        frameToRgb(frame, &out.rgb);
        // GIF delays are in hundredths: alternating 3 and 2 keeps 25 ms a frame on average.
        ok = out.gif && gifAddFrame(out.gif, out.rgb.data(), frame.index % 2 == 0 ? 3 : 2);
    } else {
        std::string name = frameName(out.stem, frame.index);
        ok = saveImageFile(name.c_str(), frame.pixels, frame.width, frame.height, frame.planes, frame.rowBytes,
                           out.error, sizeof out.error);
    }
    if (ok) out.written++;
    out.reduction = frame.simulationReduction;
    if (out.bar) {
        // "\r" rewrites the same terminal line for each frame.
        fprintf(stderr, "\rframe %d of %d", frame.index + 1, out.frames);
        fflush(stderr);
    }
    return ok;
}

int animateCommand(const CommandLine& cl) {
    if (cl.positional.empty()) return savePresetIfAsked(cl, cl.settings);
    TestHost host;
    RunSetup setup;
    int status = loadInput(cl, &host.image, &setup);
    if (status != exitOk) return status;
    TestImage photo;
    status = applyPhotoSource(cl, &host.image, &photo);
    if (status != exitOk) return status;
    // The preview takes the rectangle and mask through host.options; `setup` is used only to carry
    // them from loadInput.
    host.options.useFilterRect = setup.useRect;
    host.options.filterRect = setup.rect;
    host.options.haveMask = setup.useMask;

    const char* outPath = cl.positional[1];
    AnimationOutput out;
    out.overPhoto = cl.source.kind != photoSourceNone;
    out.frames = cl.frames;
    out.bar = !cl.quiet && stderrIsTerminal();
    out.stem = outPath;
    // OUT.gif gives one animated GIF. OUT.png drops the extension to form the stem; any other name
    // is used whole, so "out" gives out-0001.png.
    if (endsWithNoCase(outPath, ".gif")) {
        out.gifPath = outPath;
    } else if (endsWithNoCase(outPath, ".png")) {
        out.stem.resize(out.stem.size() - 4);
    }
    // Probes the file that will actually be written first: the GIF itself or the first frame's
    // name.
    status = checkWritable(out.gifPath ? out.gifPath : frameName(out.stem, 0).c_str());
    if (status != exitOk) return status;

    char error[600] = "";
    pluginPrepareRun();
    // The preview area defaults to 152 x 150 pixels.
    int32_t areaW = cl.haveSize ? cl.sizeW : 152, areaH = cl.haveSize ? cl.sizeH : 150;
    bool ok = pluginPreviewAnimation(host, cl.settings, areaW, areaH, cl.frames, writeFrame, &out, error, sizeof error);
    if (out.bar) fprintf(stderr, "\n");
    // A write error from writeFrame takes the place of the animation's own message.
    if (out.error[0]) snprintf(error, sizeof error, "%s", out.error); // the write's own reason
    if (out.gif) {
        // The GIF is finished only when every frame went well; otherwise it is abandoned.
        if (ok) ok = gifClose(out.gif, error, sizeof error);
        else gifAbandon(out.gif);
    }
    if (!ok) {
        complain("%s", error);
        return exitFailed;
    }
    if (!cl.quiet) {
        char scale[80] = "";
        // The cell size is reported only when the simulation ran on cells larger than a preview
        // pixel.
        if (out.reduction > 1.0)
            snprintf(scale, sizeof scale, ", fire simulated on cells of %.2f preview pixels", out.reduction);
        if (out.gifPath)
            printf("zelfire: %s -> %s (%d frames%s)\n", cl.positional[0], out.gifPath, out.written, scale);
        else
            printf("zelfire: %s -> %s-0001.png ... (%d frames%s)\n", cl.positional[0], out.stem.c_str(), out.written,
                   scale);
    }
    return savePresetIfAsked(cl, cl.settings);
}

int sampleCommand(const CommandLine& cl) {
    // The sample is always written as 3 planes, at 480 x 240 unless --size is given.
    TestImage img = makeSampleImage(cl.haveSize ? cl.sizeW : 480, cl.haveSize ? cl.sizeH : 240);
    char error[600];
    if (!saveImageFile(cl.positional[0], img.pixels.data(), img.width, img.height, 3, img.width * 3, error,
                       sizeof error)) {
        complain("%s", error);
        return exitFailed;
    }
    if (!cl.quiet) printf("zelfire: wrote sample %s (%d x %d)\n", cl.positional[0], img.width, img.height);
    return exitOk;
}

} // namespace

// The --help meaning text for a setting name, or nullptr when it has none.
const char* settingMeaning(const char* name) {
    const SettingHelp* help = settingHelpFor(name);
    return help ? help->meaning : nullptr;
}

// True only for names whose help row is in groupDialog; unknown names give false.
bool isDialogField(const char* name) {
    const SettingHelp* help = settingHelpFor(name);
    return help && help->group == groupDialog;
}

// The interrupt handler is installed first. The whole command line is parsed and checked before
// any job starts, and --help wins over every command. Any command other than animate or sample
// runs as render.
int zelfireMain(int argc, char** argv) {
    interruptInstall();
    CommandLine cl;
    if (argc < 2) return usageError("nothing to do");
    int status = parseCommandLine(argc, argv, &cl);
    if (status != exitOk) return status;
    if (cl.help) {
        printHelp();
        return exitOk;
    }
    switch (cl.command) {
    case cmdAnimate: return animateCommand(cl);
    case cmdSample: return sampleCommand(cl);
    default: return renderCommand(cl);
    }
}
