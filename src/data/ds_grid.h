// CDS_Grid: the script's two-dimensional array of values ("ds_grid"), cell (x, y) at
// x + y * width. Works on single cells, inclusive rectangular regions, disks (cells
// whose centres lie within a radius) and regions of another grid, with the cell
// arithmetic of ds_values.h; sums, means, extremes and searches over regions and
// disks; sorts whole rows by one column; shuffles cells. Regions and disks are walked
// column by column (x outer, y inner) and clipped silently to the grid.
// Relies on the value comparison, the collector proxy and the value streams.
#pragma once

#include <cstdint>

#include "core/rvalue.h"

class DS_GCProxy;
class CGCGeneration;

class CDS_Grid {
public:
    RValue* m_pCells = nullptr;                   // width * height; null when either is below 1
    int32_t m_width = 0;
    int32_t m_height = 0;
    DS_GCProxy* m_pProxy = nullptr;

    CDS_Grid(int w, int h);
    ~CDS_Grid();
    CDS_Grid(const CDS_Grid&) = delete;
    CDS_Grid& operator=(const CDS_Grid&) = delete;

    // Grids larger than this many cells are not made (the size is kept, with no cells).
    static constexpr int64_t kMaxCells = int64_t(1) << 27;

    void SetSize(int w, int h);                   // every cell released; fresh real 0 cells
    void Resize(int w, int h);                    // keeps the cells inside both sizes
    void Set(int x, int y, const RValue* value);  // caller checks the bounds
    RValue* Cell(int x, int y) const { return &m_pCells[x + y * m_width]; }
    bool Inside(int x, int y) const { return m_pCells != nullptr && x >= 0 && y >= 0 && x < m_width && y < m_height; }
    void Clear(const RValue* value);

    void Cell_Operation(int id, int op, int x, int y, const RValue* value);
    void Region_Operation(int op, int x1, int y1, int x2, int y2, const RValue* value);
    void Disk_Operation(int op, double xm, double ym, double r, const RValue* value);
    void Grid_Operation(int op, CDS_Grid* source, int x1, int y1, int x2, int y2, int x, int y);

    void Get_Sum(RValue* out, int x1, int y1, int x2, int y2);
    void Get_Mean(RValue* out, int x1, int y1, int x2, int y2);
    void Get_Max(RValue* out, int x1, int y1, int x2, int y2);
    void Get_Min(RValue* out, int x1, int y1, int x2, int y2);
    void Get_Disk_Sum(RValue* out, double xm, double ym, double r);
    void Get_Disk_Mean(RValue* out, double xm, double ym, double r);
    void Get_Disk_Max(RValue* out, double xm, double ym, double r);
    void Get_Disk_Min(RValue* out, double xm, double ym, double r);
    void Value_Exists(RValue* out, int x1, int y1, int x2, int y2, const RValue* value);
    void Value_X(RValue* out, int x1, int y1, int x2, int y2, const RValue* value);
    void Value_Y(RValue* out, int x1, int y1, int x2, int y2, const RValue* value);
    void Value_Disk_Exists(RValue* out, double xm, double ym, double r, const RValue* value);
    void Value_Disk_X(RValue* out, double xm, double ym, double r, const RValue* value);
    void Value_Disk_Y(RValue* out, double xm, double ym, double r, const RValue* value);

    void Sort(int column, int direction);         // +1 ascending, -1 descending
    void Shuffle();
    void Assign(const CDS_Grid* other);

    char* WriteToString() const;
    bool ReadFromString(const char* text, bool legacy);

    void Mark4GC(uint32_t* map, int count);
    void Add4GC(CGCGeneration* generation);
    void MarkOnlyChildren4GC(uint32_t* map, int count);

    // Calls f(x, y) for each cell of the clipped inclusive region, x outer.
    template <class F> void ForRegion(int x1, int y1, int x2, int y2, F&& f) const;
    // Calls f(x, y) for each cell of the disk, x outer.
    template <class F> void ForDisk(double xm, double ym, double r, F&& f) const;

private:
    void Best(RValue* out, bool disk, int x1, int y1, int x2, int y2, double xm, double ym, double r, bool max);
    void Search(RValue* out, bool disk, int x1, int y1, int x2, int y2, double xm, double ym, double r,
                const RValue* value, int what);
    void ReleaseCells();
};
