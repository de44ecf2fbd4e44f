// Rows spread over the worker threads a caller lends the engine (EngineWorkers): the rows are cut
// into bands of consecutive rows, several per thread so that a thread slowed by other work on the
// machine leaves its share to the others. A band writes only its own rows, so the bytes do not
// depend on how many bands there are or which thread takes which.
#include "engine/render.h"

namespace {

enum { bandsPerThread = 4, mostBands = 256 };

struct Bands {
    int32_t rows, count;
    BandTask task;
    void* context;
};

void runBand(void* context, int32_t index) {
    const Bands& b = *(const Bands*)context;
    const int32_t y0 = (int32_t)((int64_t)b.rows * index / b.count);
    const int32_t y1 = (int32_t)((int64_t)b.rows * (index + 1) / b.count);
    if (y0 < y1) b.task(b.context, index, y0, y1);
}

} // namespace

int32_t bandCount(const EngineState& e, int32_t rows, int32_t minRows) {
    const EngineWorkers& w = e.workers;
    if (!w.run || w.threads <= 1 || rows <= 0) return 1;
    int64_t n = (int64_t)w.threads * bandsPerThread;
    if (n > mostBands) n = mostBands;
    const int64_t most = rows / (minRows < 1 ? 1 : minRows);
    if (n > most) n = most;
    return n < 1 ? 1 : (int32_t)n;
}

void forEachBand(const EngineState& e, int32_t rows, int32_t bands, BandTask task, void* context) {
    if (rows <= 0 || !task) return;
    if (bands <= 1 || !e.workers.run || e.workers.threads <= 1) {
        task(context, 0, 0, rows);
        return;
    }
    if (bands > rows) bands = rows;
    Bands b = {rows, bands, task, context};
    e.workers.run(e.workers.user, e.workers.threads, bands, runBand, &b);
}
