// CDS_Grid: see ds_grid.h.
#include "data/ds_grid.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/console.h"
#include "core/debug_flag.h"
#include "core/gc.h"
#include "core/memory_manager.h"
#include "core/random.h"
#include "core/rvalue_convert.h"
#include "data/ds_gc_proxy.h"
#include "data/ds_tables.h"
#include "data/stream.h"
#include "data/ds_values.h"
#include "data/value_stream.h"

namespace {

// The sort's comparator state, in a namespace of its own: the list's sort keeps a
// g_ascending of its own, and both files may be compiled as one unit.
namespace grid_sort {
// qsort passes its comparator no context, so the column, direction and grid travel in these
// globals. Sort fills them in before each run, and two sorts must not overlap.
int g_sortColumn = 0;
int g_ascending = 1;
// Non-null only while Sort is inside qsort.
const CDS_Grid* g_pCurrGrid = nullptr;

int FUNC_GridSort(const void* a, const void* b)
{
    if (g_pCurrGrid == nullptr || g_pCurrGrid->m_pCells == nullptr) return 0;
    // The elements being sorted are row numbers; each is turned into that row's cell in the sort
    // column.
    const int ra = *static_cast<const int*>(a), rb = *static_cast<const int*>(b);
    // The direction multiplies the comparison: 1 keeps the order, -1 reverses it, and 0 would make
    // all rows compare equal.
    return QFCompareVal(g_pCurrGrid->Cell(g_sortColumn, ra), g_pCurrGrid->Cell(g_sortColumn, rb), theprec, false) *
           g_ascending;
}
}  // namespace grid_sort

// A real bound clipped into [lo, hi] before it becomes an integer.
int Clip(double d, int lo, int hi)
{
    if (!(d >= lo)) return lo;                    // NaN too
    if (d > hi) return hi;
    // Only values within the limits reach the cast, since converting a double that int cannot hold
    // is undefined in C++.
    return int(d);
}

} // namespace

// ---------------------------------------------------------------- walks

template <class F> void CDS_Grid::ForRegion(int x1, int y1, int x2, int y2, F&& f) const
{
    if (m_pCells == nullptr) return;
    // Corners may come in either order and may lie outside. For x1 = 7, x2 = -2 and width 5 the
    // walk covers 0 to 4; for 8 to 9 it gets xa = 8 and xb = 4, so the loop does not run.
    const int xa = std::max(std::min(x1, x2), 0), xb = std::min(std::max(x1, x2), m_width - 1);
    const int ya = std::max(std::min(y1, y2), 0), yb = std::min(std::max(y1, y2), m_height - 1);
    // Goes column by column, y fastest. Search and Best depend on this order for which of several
    // equal cells they report.
    for (int x = xa; x <= xb; ++x)
        for (int y = ya; y <= yb; ++y) f(x, y);
}

template <class F> void CDS_Grid::ForDisk(double xm, double ym, double r, F&& f) const
{
    if (m_pCells == nullptr) return;
    // The limits differ so that a disk beside the grid gives an empty range. With width 10, xm =
    // 20 and r = 2, xa is 10 and xb is 9; with xm = -5, xa is 0 and xb is -1. A NaN centre also
    // ends as 0 to -1.
    const int xa = Clip(std::floor(xm - r), 0, m_width), xb = Clip(std::ceil(xm + r), -1, m_width - 1);
    const int ya = Clip(std::floor(ym - r), 0, m_height), yb = Clip(std::ceil(ym + r), -1, m_height - 1);
    for (int x = xa; x <= xb; ++x)
        for (int y = ya; y <= yb; ++y) {
            const double dx = x - xm, dy = y - ym;
            // Cells exactly on the rim count. For centre (2, 2) and r = 1, cell (3, 2) has
            // distance squared 1 and is visited, while (3, 3) has 2 and is not. fma rounds the sum
            // once, which can decide cells at the edge.
            if (r * r >= std::fma(dx, dx, dy * dy)) f(x, y);
        }
}

// ---------------------------------------------------------------- size and cells

CDS_Grid::CDS_Grid(int w, int h) { SetSize(w, h); }

CDS_Grid::~CDS_Grid()
{
    // Has to come before the sizes are zeroed, because ReleaseCells works out the number of cells
    // from them.
    ReleaseCells();
    m_width = m_height = 0;
    // The proxy may outlive the grid until the collector frees it, so it must forget this address.
    DSDetachProxy(m_pProxy);
}

void CDS_Grid::ReleaseCells()
{
    if (m_pCells != nullptr) {
        // Uses the current width and height, so it has to run before either is changed. The
        // product is taken in 64 bits to avoid int overflow.
        const int64_t n = int64_t(m_width) * m_height;
        for (int64_t i = 0; i < n; ++i) FREE_RValue(&m_pCells[i]);
    }
    MemoryManager::Free(m_pCells);
    m_pCells = nullptr;
}

// Discards the contents; Resize is the call that keeps them.
void CDS_Grid::SetSize(int w, int h)
{
    ReleaseCells();
    m_width = w;
    m_height = h;
    // A size below 1 or above kMaxCells is still recorded, but no cells exist. That is why the
    // walks and whole-grid methods test m_pCells and do not rely on the width and height.
    if (w < 1 || h < 1 || int64_t(w) * h > kMaxCells) return;
    m_pCells = static_cast<RValue*>(MemoryManager::Alloc(sizeof(RValue) * size_t(w) * size_t(h), __FILE__, __LINE__, true));
}

void CDS_Grid::Resize(int w, int h)
{
    RValue* old = m_pCells;
    const int ow = m_width, oh = m_height;
    // Detaches the old cells from the grid, or SetSize would release them before they are copied.
    m_pCells = nullptr;
    SetSize(w, h);
    if (old != nullptr) {
        if (m_pCells != nullptr) {
            // Makes the proxy the context owner while copying, so the write barrier records it for
            // objects placed in the new cells.
            DSProxyContext context(m_pProxy);
            // Copies only the overlap: going from 4 x 3 to 2 x 5 keeps columns 0 to 1 and rows 0
            // to 2. The old cells are addressed with the old width, ow.
            for (int y = 0; y < std::min(h, oh); ++y)
                for (int x = 0; x < std::min(w, ow); ++x) COPY_RValue(Cell(x, y), &old[x + y * ow]);
        }
        // Releases all old cells, including those that were copied, since the new ones hold their
        // own copies. If the new size got no cells, the contents are lost.
        for (int64_t i = 0; i < int64_t(ow) * oh; ++i) FREE_RValue(&old[i]);
        MemoryManager::Free(old);
    }
}

void CDS_Grid::Set(int x, int y, const RValue* value)
{
    RValue copy;                                  // value may be this very cell
    // COPY_RValue releases what its target held, so a fresh local must be made undefined first.
    SetUndefined(&copy);
    COPY_RValue(&copy, value);
    // There is no range check in this method; the coordinates have to be inside the grid already.
    DSStore(Cell(x, y), &copy, m_pProxy, DS_KIND_GRID, this);
    FREE_RValue(&copy);
}

void CDS_Grid::Clear(const RValue* value)
{
    if (m_pCells == nullptr) return;
    RValue copy;
    SetUndefined(&copy);
    // The value may be a cell of this grid, which the loop below would overwrite while still
    // reading it.
    COPY_RValue(&copy, value);
    const int64_t n = int64_t(m_width) * m_height;
    for (int64_t i = 0; i < n; ++i) DSStore(&m_pCells[i], &copy, m_pProxy, DS_KIND_GRID, this);
    FREE_RValue(&copy);
}

// ---------------------------------------------------------------- operations

void CDS_Grid::Cell_Operation(int id, int op, int x, int y, const RValue* value)
{
    // The id serves only the message. An outside cell is reported and the grid stays unchanged.
    if (!Inside(x, y)) {
        rel_csol->Output("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", id, x, y, m_width, m_height);
        return;
    }
    // The proxy must exist before the context is pushed, because the operation may store an array
    // or struct in the cell.
    DSEnsureProxy(m_pProxy, *value, DS_KIND_GRID, this);
    DSProxyContext context(m_pProxy);
    DoOperation(op, Cell(x, y), value);
}

void CDS_Grid::Region_Operation(int op, int x1, int y1, int x2, int y2, const RValue* value)
{
    // The operand may be a cell inside the region. For an operation that adds, a cell (0, 0)
    // holding 2 would become 4 on the first step, and the other cells would then get 4 added
    // instead of 2.
    RValue copy;
    SetUndefined(&copy);
    COPY_RValue(&copy, value);
    DSEnsureProxy(m_pProxy, copy, DS_KIND_GRID, this);
    {
        DSProxyContext context(m_pProxy);
        ForRegion(x1, y1, x2, y2, [&](int x, int y) { DoOperation(op, Cell(x, y), &copy); });
    }
    FREE_RValue(&copy);
}

void CDS_Grid::Disk_Operation(int op, double xm, double ym, double r, const RValue* value)
{
    // Same reason as in Region_Operation: the operand must not change while the disk is walked.
    RValue copy;
    SetUndefined(&copy);
    COPY_RValue(&copy, value);
    DSEnsureProxy(m_pProxy, copy, DS_KIND_GRID, this);
    {
        DSProxyContext context(m_pProxy);
        ForDisk(xm, ym, r, [&](int x, int y) { DoOperation(op, Cell(x, y), &copy); });
    }
    FREE_RValue(&copy);
}

void CDS_Grid::Grid_Operation(int op, CDS_Grid* source, int x1, int y1, int x2, int y2, int x, int y)
{
    if (source == nullptr) return;
    // Source columns that would land left of the target are skipped: with x1 = 0 and x = -2, sx1
    // becomes 2 and dx becomes 0. Rows work the same way. In 64 bits, negating the smallest int
    // cannot overflow.
    const int64_t sx1 = int64_t(std::max(std::min(x1, x2), 0)) + (x < 0 ? -int64_t(x) : 0);
    const int64_t sy1 = int64_t(std::max(std::min(y1, y2), 0)) + (y < 0 ? -int64_t(y) : 0);
    const int64_t dx = std::max(x, 0), dy = std::max(y, 0);
    // The end is limited by the region, by the source's width and by the room left in the target.
    // With target width 5, dx = 3 and sx1 = 0, the last column is at most 1, so two columns fit.
    const int64_t sx2 = std::min<int64_t>(std::min(std::max(x1, x2), source->m_width - 1), sx1 + (m_width - 1 - dx));
    const int64_t sy2 = std::min<int64_t>(std::min(std::max(y1, y2), source->m_height - 1), sy1 + (m_height - 1 - dy));
    // The source's proxy shows that it has stored collected values, which may now come here.
    // Without a proxy of its own, this grid's copies would be invisible to the collector.
    if (m_pProxy == nullptr && source->m_pProxy != nullptr) m_pProxy = new DS_GCProxy(DS_KIND_GRID, this);
    if (sx1 > sx2 || sy1 > sy2 || m_pCells == nullptr || source->m_pCells == nullptr) return;
    DSProxyContext context(m_pProxy);
    // Matters when a grid is copied onto itself. Moving columns 0 to 2 to 1 to 3 has to run 2, 1,
    // 0, or column 1 would be overwritten before it is read. If the columns do not shift, the row
    // direction gives the same protection.
    const bool colsDown = sx1 < dx, rowsDown = sy1 < dy;
    for (int64_t ci = 0; ci <= sx2 - sx1; ++ci) {
        const int64_t i = colsDown ? sx2 - ci : sx1 + ci;
        for (int64_t cj = 0; cj <= sy2 - sy1; ++cj) {
            const int64_t j = rowsDown ? sy2 - cj : sy1 + cj;
            const int64_t tx = i + dx - sx1, ty = j + dy - sy1;
            if (!source->Inside(int(i), int(j)) || !Inside(int(tx), int(ty))) continue;
            DoOperation(op, Cell(int(tx), int(ty)), source->Cell(int(i), int(j)));
        }
    }
}

// ---------------------------------------------------------------- aggregates

void CDS_Grid::Get_Sum(RValue* out, int x1, int y1, int x2, int y2)
{
    double sum = 0.0;
    ForRegion(x1, y1, x2, y2, [&](int x, int y) { sum += QFGetReal(Cell(x, y), 0); });
    // SetReal overwrites without releasing, so the old result is released first, once the walk no
    // longer needs any cell.
    FREE_RValue(out);
    SetReal(out, sum);
}

void CDS_Grid::Get_Mean(RValue* out, int x1, int y1, int x2, int y2)
{
    double sum = 0.0;
    int64_t n = 0;
    ForRegion(x1, y1, x2, y2, [&](int x, int y) {
        sum += QFGetReal(Cell(x, y), 0);
        ++n;
    });
    FREE_RValue(out);
    // A region that covers no cell gives 0 rather than a division by zero.
    SetReal(out, n > 0 ? sum / double(n) : 0.0);
}

void CDS_Grid::Get_Disk_Sum(RValue* out, double xm, double ym, double r)
{
    double sum = 0.0;
    ForDisk(xm, ym, r, [&](int x, int y) {
        // Only cells of kind real count here, whereas Get_Sum converts each cell with QFGetReal.
        // For a real 2, an int64 3 and a real 4 the disk sum is 6.
        if (Cell(x, y)->kind == VALUE_REAL) sum += Cell(x, y)->val;
    });
    FREE_RValue(out);
    SetReal(out, sum);
}

void CDS_Grid::Get_Disk_Mean(RValue* out, double xm, double ym, double r)
{
    double sum = 0.0;
    int64_t n = 0;
    ForDisk(xm, ym, r, [&](int x, int y) {
        // Skipped cells are left out of the count as well, so a real 2, an int64 3 and a real 4
        // average to 6 / 2 = 3.
        if (Cell(x, y)->kind != VALUE_REAL) return;
        sum += Cell(x, y)->val;
        ++n;
    });
    FREE_RValue(out);
    SetReal(out, n > 0 ? sum / double(n) : 0.0);
}

void CDS_Grid::Best(RValue* out, bool disk, int x1, int y1, int x2, int y2, double xm, double ym, double r, bool max)
{
    // Points into the grid during the walk; the value is copied only once, at the end.
    const RValue* best = nullptr;
    bool mixed = false;
    auto visit = [&](int x, int y) {
        const RValue* cell = Cell(x, y);
        if (best == nullptr) {
            best = cell;
            return;
        }
        if ((best->kind == VALUE_STRING) != (cell->kind == VALUE_STRING)) mixed = true;
        const int c = QFCompareVal(best, cell, theprec, false);
        // The comparison is strict, so among equal cells the first visited is kept.
        if (max ? c < 0 : c > 0) best = cell;
    };
    if (disk) ForDisk(xm, ym, r, visit);
    else ForRegion(x1, y1, x2, y2, visit);
    // When the walk reached no cell, out is left as the caller prepared it.
    if (best != nullptr) COPY_RValue(out, best);
    if (g_DebugMode && mixed) {
        const char* name = max ? "ds_grid_get_max" : disk ? "ds_grid_get_disk_min" : "ds_grid_get_min";
        rel_csol->Output("Warning:: %s called on grid with mix of strings and numerical values\n", name);
    }
}

// These four share Best: the flag selects region or disk, and the zeros fill the arguments of the
// shape that is not used.
void CDS_Grid::Get_Max(RValue* out, int x1, int y1, int x2, int y2) { Best(out, false, x1, y1, x2, y2, 0, 0, 0, true); }
void CDS_Grid::Get_Min(RValue* out, int x1, int y1, int x2, int y2) { Best(out, false, x1, y1, x2, y2, 0, 0, 0, false); }
void CDS_Grid::Get_Disk_Max(RValue* out, double xm, double ym, double r) { Best(out, true, 0, 0, 0, 0, xm, ym, r, true); }
void CDS_Grid::Get_Disk_Min(RValue* out, double xm, double ym, double r) { Best(out, true, 0, 0, 0, 0, xm, ym, r, false); }

// what: 0 exists, 1 x, 2 y.
void CDS_Grid::Search(RValue* out, bool disk, int x1, int y1, int x2, int y2, double xm, double ym, double r,
                      const RValue* value, int what)
{
    // The answer when nothing matches: 0 for existence, -1 for a coordinate, which no real cell
    // can have.
    double result = what == 0 ? 0.0 : -1.0;
    bool found = false;
    auto visit = [&](int x, int y) {
        // The walks cannot be stopped early, so after the first match the remaining cells are
        // passed over. With matches at (0, 5) and (1, 0) the first is (0, 5), and separate x and y
        // searches agree on that cell.
        if (found || QFCompareVal(Cell(x, y), value, theprec, false) != 0) return;
        found = true;
        result = what == 0 ? 1.0 : what == 1 ? x : y;
    };
    if (disk) ForDisk(xm, ym, r, visit);
    else ForRegion(x1, y1, x2, y2, visit);
    FREE_RValue(out);
    SetReal(out, result);
}

void CDS_Grid::Value_Exists(RValue* out, int x1, int y1, int x2, int y2, const RValue* v) { Search(out, false, x1, y1, x2, y2, 0, 0, 0, v, 0); }
void CDS_Grid::Value_X(RValue* out, int x1, int y1, int x2, int y2, const RValue* v) { Search(out, false, x1, y1, x2, y2, 0, 0, 0, v, 1); }
void CDS_Grid::Value_Y(RValue* out, int x1, int y1, int x2, int y2, const RValue* v) { Search(out, false, x1, y1, x2, y2, 0, 0, 0, v, 2); }
void CDS_Grid::Value_Disk_Exists(RValue* out, double xm, double ym, double r, const RValue* v) { Search(out, true, 0, 0, 0, 0, xm, ym, r, v, 0); }
void CDS_Grid::Value_Disk_X(RValue* out, double xm, double ym, double r, const RValue* v) { Search(out, true, 0, 0, 0, 0, xm, ym, r, v, 1); }
void CDS_Grid::Value_Disk_Y(RValue* out, double xm, double ym, double r, const RValue* v) { Search(out, true, 0, 0, 0, 0, xm, ym, r, v, 2); }

// ---------------------------------------------------------------- order

void CDS_Grid::Sort(int column, int direction)
{
    if (column < 0 || column >= m_width || m_pCells == nullptr) return;
    grid_sort::g_sortColumn = column;
    grid_sort::g_ascending = direction;
    grid_sort::g_pCurrGrid = this;
    std::vector<int> order(static_cast<size_t>(m_height));
    // Sorts row numbers instead of rows, so each row is moved only once however many comparisons
    // are made. qsort does not promise to keep equal rows in their earlier order.
    for (int r = 0; r < m_height; ++r) order[size_t(r)] = r;
    std::qsort(order.data(), order.size(), sizeof(int), grid_sort::FUNC_GridSort);
    grid_sort::g_pCurrGrid = nullptr;
    const size_t row = sizeof(RValue) * size_t(m_width);
    // Cells are moved bit for bit. Each value ends in exactly one slot, so no reference count
    // changes and the old array must not be released value by value.
    std::vector<RValue> old(m_pCells, m_pCells + size_t(m_width) * size_t(m_height));
    // order[r] names the row that belongs at r: {2, 0, 1} puts old row 2 on top, then rows 0 and
    // 1.
    for (int r = 0; r < m_height; ++r)
        std::memcpy(static_cast<void*>(&m_pCells[size_t(r) * size_t(m_width)]), &old[size_t(order[size_t(r)]) * size_t(m_width)], row);
}

void CDS_Grid::Shuffle()
{
    if (m_pCells == nullptr) return;
    // Makes eight random swaps per cell, so a 4 x 5 grid gets 160 attempts, some of which pick the
    // same cell twice and do nothing.
    const int64_t n = 8 * int64_t(m_width) * m_height;
    RValue t;
    SetUndefined(&t);
    for (int64_t i = 0; i < n; ++i) {
        const int xa = int(QFRandom(m_width)), xb = int(QFRandom(m_width));
        const int ya = int(QFRandom(m_height)), yb = int(QFRandom(m_height));
        if (xa == xb && ya == yb) continue;
        // t keeps the first cell's value alive while Set overwrites that cell; the last value left
        // in t is released after the loop.
        COPY_RValue(&t, Cell(xa, ya));
        Set(xa, ya, Cell(xb, yb));
        Set(xb, yb, &t);
    }
    FREE_RValue(&t);
}

void CDS_Grid::Assign(const CDS_Grid* other)
{
    // A copy onto itself keeps the contents: releasing each old slot first would free
    // the values about to be copied.
    if (other == this || other == nullptr) return;
    // Releases the old contents and takes over the size, even when the other grid has no cells.
    SetSize(other->m_width, other->m_height);
    if (other->m_pProxy != nullptr && m_pProxy == nullptr) m_pProxy = new DS_GCProxy(DS_KIND_GRID, this);
    if (m_pCells == nullptr || other->m_pCells == nullptr) return;
    DSProxyContext context(m_pProxy);
    const int64_t n = int64_t(m_width) * m_height;
    // Both grids now have the same width, so one flat index addresses the same cell in each.
    for (int64_t i = 0; i < n; ++i) COPY_RValue(&m_pCells[i], &other->m_pCells[i]);
}

// ---------------------------------------------------------------- text form

char* CDS_Grid::WriteToString() const
{
    CStream stream;
    stream.WriteInteger(603);
    // The reader expects this order: width, height, then the values column by column. Changing the
    // loops here means changing them in ReadFromString too.
    stream.WriteInteger(m_width);
    stream.WriteInteger(m_height);
    if (m_pCells != nullptr)
        for (int x = 0; x < m_width; ++x)
            for (int y = 0; y < m_height; ++y) WriteValue(&stream, Cell(x, y));
    return DSStreamText(stream);
}

bool CDS_Grid::ReadFromString(const char* text, bool legacy)
{
    CStream stream;
    int version;
    int32_t w, h;
    if (!DSReadHeader(stream, text, 600, legacy, &version) || !DSReadInt(stream, &w) || !DSReadInt(stream, &h)) return false;
    if (w < 0 || h < 0) return false;
    // A zero width or height is a valid empty grid: 0 x 5 reads no values but still yields width 0
    // and height 5.
    const int64_t cells = (w == 0 || h == 0) ? 0 : int64_t(w) * h;
    // Both limits are checked before any cells are allocated, so a short text that claims a huge
    // size is refused early.
    if (cells > kMaxCells || !DSTextCountAllowed(stream, cells)) return false;
    // Values go into a temporary grid. If one of them fails to read, its destructor discards the
    // partial contents and this grid keeps what it had.
    CDS_Grid read(w, h);
    RValue value;
    SetUndefined(&value);
    for (int x = 0; x < w && cells > 0; ++x)
        for (int y = 0; y < h; ++y) {
            if (!ReadValue(&value, &stream, version)) return false;
            read.Set(x, y, &value);
        }
    FREE_RValue(&value);
    // Only from here on does this grid change. Its cells must go while its old width and height
    // still stand.
    ReleaseCells();
    DSDetachProxy(m_pProxy);
    m_pCells = read.m_pCells;
    m_width = read.m_width;
    m_height = read.m_height;
    m_pProxy = read.m_pProxy;
    // The proxy was made for the temporary and still points at it; unless redirected, marking
    // would follow an address that dies on return.
    if (m_pProxy != nullptr) m_pProxy->m_pOwner = this;
    // Both pointers now belong to this grid. Left in the temporary, its destructor would release
    // the cells and detach the proxy.
    read.m_pCells = nullptr;
    read.m_pProxy = nullptr;
    return true;
}

// ---------------------------------------------------------------- collector

void CDS_Grid::Mark4GC(uint32_t*, int)
{
    if (m_pCells == nullptr) return;
    // Each cell is reported with the proxy as its holder. DS_GCProxy::Mark4GC gets here through
    // the kind it stores.
    for (int y = 0; y < m_height; ++y)
        for (int x = 0; x < m_width; ++x) AddGCRefRValue(Cell(x, y), m_pProxy);
}

void CDS_Grid::Add4GC(CGCGeneration* generation)
{
    if (m_pCells == nullptr) return;
    const int64_t n = int64_t(m_width) * m_height;
    // Registers the cells for one generation, identified to the macro by its index.
    for (int64_t i = 0; i < n; ++i) RVALUE_GC_ADDROOT(&m_pCells[i], generation->m_index);
}

void CDS_Grid::MarkOnlyChildren4GC(uint32_t* map, int count)
{
    if (m_pCells == nullptr) return;
    const int64_t n = int64_t(m_width) * m_height;
    // The caller's mark map and count are passed on unchanged for each cell.
    for (int64_t i = 0; i < n; ++i) RVALUE_GC_THISONLY(&m_pCells[i], map, count);
}
