// Resampling between an image area and the reduced grid its fire is simulated on: the area
// average that reduces an image (a box filter, strip by strip), the smooth enlargement of a grid of
// values back to pixels, and the area average of a grid onto coarser pixels. Integer arithmetic
// only, so that every build gives the same bytes.
#pragma once
#include <stddef.h>
#include <stdint.h>

// One axis, in integer units common to both: pixel x of the area covers
// [x pixel + origin, (x + 1) pixel + origin) and cell i of the grid covers [i cell, (i + 1) cell).
struct AxisMap {
    int64_t pixel, cell, origin;
};
// A grid of `cells` cells tiling `size` pixels exactly.
inline AxisMap tilingMap(int32_t size, int32_t cells) { return AxisMap{cells, size, 0}; }

// The cell whose box holds the centre of pixel x, within 0..cells - 1.
int32_t cellOfPixel(const AxisMap& m, int32_t x, int32_t cells);
// Where the centre of pixel x falls between cell centres: the cell on its left (or at it) and the
// distance to the next centre in 256ths of a cell (0..255); clamped to the outer centres.
void cellPosition(const AxisMap& m, int32_t x, int32_t cells, int32_t* cell, int32_t* fraction);

// The area average of a whole area onto cellsX x cellsY cells, fed one source row at a time from
// the top (rows may come in strips of any height). Each cell is the average of the pixels its box
// covers, partly covered pixels counting with the share they lie inside, rounded to nearest. The
// mask, when there is one, is averaged like one more plane.
struct BoxReduction {
    int32_t width, height;   // the area
    int32_t cellsX, cellsY;  // the grid
    int32_t planes;
    uint8_t* pixels;         // cellsX x cellsY x planes
    uint8_t* mask;           // cellsX x cellsY, or null
    // Work: per source column its first cell and the weight it gives that cell (the rest goes to the
    // next); per grid row being gathered, weighted sums of every channel.
    int32_t* firstCell;
    uint32_t* firstWeight;
    uint32_t* rowSums;       // cellsX x channels
    int32_t* wholeStart;     // per cell, the columns wholly inside it: [wholeStart, wholeEnd)
    int32_t* wholeEnd;
    int32_t* cuts;           // the columns a cell boundary cuts, cutCount of them
    int32_t cutCount;
    uint64_t* sums;          // grid row sumRow's sums, cellsX x channels: one half of a block of two
    uint64_t* sumsNext;      // the next grid row's, the other half (the halves trade places)
    int32_t sumRow;          // the grid row held in sums
    int32_t nextRow;         // the source row expected next
    // The grid rows written (all of them, but a band's own in a band), and whether the tables and
    // the result are another reduction's (a band's: only its sums are its own).
    int32_t rowsFrom, rowsTo;
    bool band;
};
// False (nothing held) when a size is not positive, the grid is larger than the area, or memory
// is short.
bool beginBoxReduction(BoxReduction* b, int32_t width, int32_t height, int32_t cellsX, int32_t cellsY, int32_t planes,
                       bool mask);
// A band of `whole`'s grid, rows [rowsFrom, rowsTo), to be summed apart from the other bands (on
// another thread): it reads the source rows [*sourceFrom, *sourceTo) (the rows it shares with its
// neighbours too) and writes its grid rows of whole's result, the same bytes as whole would.
// False when memory is short.
bool beginBoxBand(BoxReduction* band, const BoxReduction& whole, int32_t rowsFrom, int32_t rowsTo, int32_t* sourceFrom,
                  int32_t* sourceTo);
// The next source row: width x planes bytes, and its mask row (null: nothing selected).
void addBoxRow(BoxReduction* b, const uint8_t* pixels, const uint8_t* mask);
// Writes the grid rows still gathered (rows never fed count as zero).
void finishBoxReduction(BoxReduction* b);
// Frees the work and the results.
void releaseBoxReduction(BoxReduction* b);

// Smooth enlargement of a cellsX x cellsY grid of bytes to the pixels of an area: Catmull-Rom
// cubic interpolation through the cell centres, one axis after the other, in fixed point, each
// axis's result kept between its two nearest cells (so that a sharp step gets no halo). Beyond
// the outer centres the edge value continues. The columns are set up once for the `count` pixels
// from column x0 on; each row is then one call, and the enlarged cell rows are kept for the rows
// that follow.
enum { cubicWeightBits = 12, enlargementRowCache = 4 };
struct Enlargement {
    int32_t count;
    int32_t* cells;    // count x 4 cell columns (clamped to the grid)
    int16_t* weights;  // count x 4 weights in 4096ths, summing to 4096
    // Cell rows enlarged across, 16 x the value (0..4080), with the grid and row they came from.
    uint16_t* rows[enlargementRowCache];
    const uint8_t* rowGrid[enlargementRowCache];
    int32_t rowIndex[enlargementRowCache];
    bool rowAny[enlargementRowCache];
    int32_t nextSlot;
};
bool beginEnlargement(Enlargement* e, const AxisMap& columns, int32_t cellsX, int32_t x0, int32_t count);
void releaseEnlargement(Enlargement* e);
// Pixel row y (in the row map's coordinates) into out[0..count). Returns whether any value is
// non-zero (a row whose nearby cell rows are all zero is zero without any arithmetic).
bool enlargeRow(const uint8_t* grid, int32_t cellsX, int32_t cellsY, Enlargement& columns, const AxisMap& rows,
                int32_t y, uint8_t* out);
// The Catmull-Rom weights for a position `fraction` 256ths past a cell centre, for the cells
// before it, at it, after it and the one after that; they sum to 4096.
void cubicWeights(int32_t fraction, int16_t w[4]);

// The area average of a grid onto pixels larger than its cells (the live preview's view of a
// whole simulation): each pixel is the mean of the cells its box covers, partly covered cells
// counting with the share they lie inside; a pixel beyond the grid is 0.
bool reduceGrid(const uint8_t* grid, int32_t cellsX, int32_t cellsY, const AxisMap& columns, const AxisMap& rows,
                int32_t width, int32_t height, uint8_t* out, int32_t outStride);
