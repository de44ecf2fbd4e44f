// zelbench: how fast the filter renders and how much memory it takes. A final render of a large
// procedural image (bright lettering on a dark ground) with the defaults, with sparks and glow,
// and with two layers, then at reduced fire scales (automatic, with the host's reduced copy or the
// plug-in's own reduction of the strips, and 25 %); then preview frames at the dialog's size. It
// measures and prints; it is no test and checks nothing.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <chrono>
#include "engine/render.h"
#include "tools/zelfire/zelfire.h"

namespace {

double nowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Processor time of this process (user and system), in ms: on a machine shared with other work
// it says what one core spent, where the wall clock also counts the waiting.
double cpuMs() {
    struct rusage u;
    if (getrusage(RUSAGE_SELF, &u) != 0) return 0;
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

// Peak resident memory since the last reset, in MiB (-1 when the system does not say).
double peakRssMiB() {
    FILE* f = fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    double kib = -1;
    while (fgets(line, sizeof line, f))
        if (strncmp(line, "VmHWM:", 6) == 0) kib = atof(line + 6);
    fclose(f);
    return kib < 0 ? -1 : kib / 1024.0;
}

// Lets the next peak start from what is resident now (Linux 4.0 and later).
bool resetPeakRss() {
    FILE* f = fopen("/proc/self/clear_refs", "w");
    if (!f) return false;
    bool ok = fputs("5", f) >= 0;
    return (fclose(f) == 0) && ok;
}

struct Case {
    const char* name;
    void (*adjust)(FireSettings* s);
    bool continueWalk;
};

void asDefault(FireSettings*) {}
void withSparksAndGlow(FireSettings* s) { s->sparks = 1, s->glow = 1; }
void withTwoLayers(FireSettings* s) { s->layers = 2; }
void atAutomaticScale(FireSettings* s) { s->fireScale = 0, s->density = 100; }
void atAutomaticScaleWithEverything(FireSettings* s) {
    s->fireScale = 0, s->density = 100, s->sparks = 1, s->glow = 1, s->layers = 2, s->drops = 1;
}
void atQuarterScale(FireSettings* s) { s->fireScale = 25; }

struct FrameClock {
    double start, first = 0, last = 0;
    int count = 0;
};

bool timeFrame(void* user, const PreviewFrame&) {
    FrameClock& c = *(FrameClock*)user;
    double t = nowMs();
    if (c.count++ == 0) c.first = t - c.start;
    c.last = t;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    int32_t width = 6000, height = 4000;
    int frames = 100;
    const char* only = nullptr;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--size") == 0 && i + 1 < argc && sscanf(argv[i + 1], "%dx%d", &width, &height) == 2) {
            i++;
        } else if (strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
            only = argv[++i];
        } else if (strcmp(argv[i], "--frames") == 0 && i + 1 < argc && (frames = atoi(argv[i + 1])) >= 2) {
            i++;
        } else {
            fprintf(stderr, "usage: zelbench [--size WxH] [--frames N] [--only TEXT]   (defaults 6000x4000, 100 preview "
                            "frames; --only: the final renders whose name holds TEXT, and no preview)\n");
            return 2;
        }
    }
    if (width < 1 || height < 1 || width > 32767 || height > 32767) {
        fprintf(stderr, "zelbench: each side must be 1 to 32767\n");
        return 2;
    }
    const TestImage source = makeSampleImage(width, height);
    const double megapixels = (double)width * height / 1e6;
    bool peakResets = resetPeakRss();
    printf("zelbench: %d x %d RGB (%.1f megapixels), procedural lettering on a dark ground\n", width, height,
           megapixels);
    printf("%-34s %8s %8s %8s %13s %10s %14s %12s\n", "final render", "ms", "cpu ms", "MP/s", "peak RSS MiB",
           "strip rows", "sim B/strip px", "engine B/px");

    const Case cases[] = {
        {"defaults", asDefault, false},
        {"sparks + glow", withSparksAndGlow, false},
        {"layers 2", withTwoLayers, false},
        {"scale auto (density 100)", atAutomaticScale, false},
        {"scale auto, own reduction", atAutomaticScale, true},
        {"scale auto, all layers and glow", atAutomaticScaleWithEverything, false},
        {"scale 25 %", atQuarterScale, false},
        {"scale 25 %, own reduction", atQuarterScale, true},
    };
    for (const Case& c : cases) {
        if (only && !strstr(c.name, only)) continue;
        TestHost host;
        host.image = source;
        host.entry = pluginOpen(nullptr, nullptr, 0);
        RunSetup setup;
        defaultSettings(&setup.settings);
        c.adjust(&setup.settings);
        setup.continueWalk = c.continueWalk;
        pluginPrepareRun();
        resetPeakRss();
        engineMemory.peak = engineMemory.inUse;
        double t0 = nowMs(), c0 = cpuMs();
        int16_t result = runFilter(host, setup);
        double ms = nowMs() - t0, cpu = cpuMs() - c0;
        int32_t rows = lastRunRows(host);
        if (rows > height) rows = height;
        // At the full scale, the four simulation buffers of one strip: (W + 4) x (rows + 5) bytes
        // each, per pixel of the strip. And everything the engine held at its peak (simulation
        // buffers, reduced copy, kept fire, row buffers), per pixel of the image.
        char perStrip[32] = "-";
        if (setup.settings.fireScale >= 100 && rows > 0)
            snprintf(perStrip, sizeof perStrip, "%.2f", 4.0 * (width + 4.0) * (rows + 5.0) / ((double)width * rows));
        double enginePerPixel = (double)(engineMemory.peak - engineMemory.inUse) / ((double)width * height);
        printf("%-34s %8.0f %8.0f %8.2f %13.1f %10d %14s %12.3f%s\n", c.name, ms, cpu, megapixels / (cpu / 1000.0),
               peakRssMiB(), rows, perStrip, enginePerPixel, result == noErr ? "" : "  (the filter reported an error)");
    }

    if (only) return 0;
    TestHost host;
    host.image = source;
    FireSettings settings;
    defaultSettings(&settings);
    pluginPrepareRun();
    resetPeakRss();
    FrameClock clock;
    char error[300] = "";
    const double previewCpu = cpuMs();
    clock.start = nowMs();
    bool ok = pluginPreviewAnimation(host, settings, 152, 150, frames, timeFrame, &clock, error, sizeof error);
    if (!ok || clock.count < 2) {
        printf("preview: %s\n", error);
        return 1;
    }
    int32_t pw = host.record.outRect.right - host.record.outRect.left;
    int32_t ph = host.record.outRect.bottom - host.record.outRect.top;
    double later = (clock.last - clock.start - clock.first) / (clock.count - 1);
    printf("\npreview at 152 x 150 (%d x %d delivered): first frame %.2f ms (with the host's reduction), "
           "later frames %.3f ms each (%d frames; all frames %.3f ms of processor time each), peak RSS %.1f MiB\n",
           pw, ph, clock.first, later, clock.count - 1, (cpuMs() - previewCpu) / clock.count, peakRssMiB());
    if (!peakResets) printf("(peak RSS could not be reset between runs: each figure is the peak so far)\n");
    return 0;
}
