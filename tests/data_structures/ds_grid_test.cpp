// Grids: region and disk sums and means against numpy on a random grid, clipping,
// disk membership, grid-to-grid copies within one grid, resizing, row sorts against
// sorted(), extremes and searches, and the guarded cell built-ins.
#include <functional>
#include <vector>

#include "core/debug_flag.h"
#include "ds_support.h"

namespace {

#include "data/ds_vectors.inc"

using DSGrid = DSTest;

void Fill(CDS_Grid& g)
{
    for (int y = 0; y < kGridH; ++y)
        for (int x = 0; x < kGridW; ++x) {
            RValue v = Real(kGridCells[y * kGridW + x]);
            g.Set(x, y, &v);
        }
}

TEST_F(DSGrid, RegionAndDiskAggregatesMatchNumpy)
{
    CDS_Grid g(kGridW, kGridH);
    Fill(g);
    for (const RegionCase& c : kRegions) {
        SCOPED_TRACE(::testing::Message() << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2);
        Owned sum, mean;
        g.Get_Sum(&sum.v, c.x1, c.y1, c.x2, c.y2);
        g.Get_Mean(&mean.v, c.x1, c.y1, c.x2, c.y2);
        EXPECT_DOUBLE_EQ(sum.Real(), c.sum);
        EXPECT_DOUBLE_EQ(mean.Real(), c.mean);
    }
    for (const DiskCase& c : kDisks) {
        SCOPED_TRACE(::testing::Message() << c.xm << "," << c.ym << " r " << c.r);
        Owned sum, mean;
        g.Get_Disk_Sum(&sum.v, c.xm, c.ym, c.r);
        g.Get_Disk_Mean(&mean.v, c.xm, c.ym, c.r);
        EXPECT_DOUBLE_EQ(sum.Real(), c.sum);
        EXPECT_DOUBLE_EQ(mean.Real(), c.mean);
    }
}

std::vector<std::pair<int, int>> Covered(std::function<void(CDS_Grid&)> op)
{
    CDS_Grid g(3, 3);
    op(g);
    std::vector<std::pair<int, int>> cells;
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 3; ++y)
            if (g.Cell(x, y)->val != 0) cells.emplace_back(x, y);
    return cells;
}

TEST_F(DSGrid, RegionsAndDisksCoverTheRightCells)
{
    RValue one = Real(1);
    using Cells = std::vector<std::pair<int, int>>;
    Cells all;
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 3; ++y) all.emplace_back(x, y);
    EXPECT_EQ(Covered([&](CDS_Grid& g) { g.Region_Operation(1, 2, 2, 0, 0, &one); }), all);
    EXPECT_EQ(Covered([&](CDS_Grid& g) { g.Region_Operation(1, -5, -5, 10, 10, &one); }), all);
    EXPECT_EQ(Covered([&](CDS_Grid& g) { g.Disk_Operation(1, 1, 1, 1, &one); }),
              Cells({{0, 1}, {1, 0}, {1, 1}, {1, 2}, {2, 1}}));
    EXPECT_EQ(Covered([&](CDS_Grid& g) { g.Disk_Operation(1, 1, 1, 1.5, &one); }), all);
    EXPECT_EQ(Covered([&](CDS_Grid& g) { g.Disk_Operation(1, 1e300, 1e300, 1, &one); }), Cells());
}

// A region or disk that covers no cell leaves a maximum or minimum as it was, makes sums
// and means 0 and finds nothing (0 for exists, -1 for the positions).
TEST_F(DSGrid, AnEmptyRegionOrDiskAggregatesNothing)
{
    CDS_Grid g(3, 3);
    RValue five = Real(5);
    g.Region_Operation(0, 0, 0, 2, 2, &five);
    const struct {
        const char* what;
        std::function<void(RValue*)> op;
        double expected;
    } cases[] = {
        {"max", [&](RValue* o) { g.Get_Max(o, 10, 10, 12, 12); }, 42},
        {"min", [&](RValue* o) { g.Get_Min(o, 10, 10, 12, 12); }, 42},
        {"sum", [&](RValue* o) { g.Get_Sum(o, 10, 10, 12, 12); }, 0},
        {"mean", [&](RValue* o) { g.Get_Mean(o, -5, -5, -1, -1); }, 0},
        {"exists", [&](RValue* o) { g.Value_Exists(o, 10, 10, 12, 12, &five); }, 0},
        {"x", [&](RValue* o) { g.Value_X(o, 10, 10, 12, 12, &five); }, -1},
        {"y", [&](RValue* o) { g.Value_Y(o, 10, 10, 12, 12, &five); }, -1},
        {"disk max", [&](RValue* o) { g.Get_Disk_Max(o, 100, 100, 1); }, 42},
        {"disk min", [&](RValue* o) { g.Get_Disk_Min(o, 100, 100, 1); }, 42},
        {"disk sum", [&](RValue* o) { g.Get_Disk_Sum(o, 100, 100, 1); }, 0},
        {"disk mean", [&](RValue* o) { g.Get_Disk_Mean(o, 100, 100, 1); }, 0},
        {"disk exists", [&](RValue* o) { g.Value_Disk_Exists(o, 100, 100, 1, &five); }, 0},
        {"disk x", [&](RValue* o) { g.Value_Disk_X(o, 100, 100, 1, &five); }, -1},
        {"disk y", [&](RValue* o) { g.Value_Disk_Y(o, 100, 100, 1, &five); }, -1},
    };
    for (const auto& c : cases) {
        Owned out(Real(42));
        c.op(&out.v);
        EXPECT_EQ(out.Real(), c.expected) << c.what;
    }
}

TEST_F(DSGrid, CopiesWithinOneGridReadBeforeTheyWrite)
{
    CDS_Grid g(3, 1);
    Owned a = Str("a"), b = Str("b"), c = Str("c");
    g.Set(0, 0, &a.v);
    g.Set(1, 0, &b.v);
    g.Set(2, 0, &c.v);
    g.Grid_Operation(1, &g, 0, 0, 1, 0, 1, 0);
    EXPECT_EQ(std::string(RValueText(*g.Cell(0, 0))) + RValueText(*g.Cell(1, 0)) + RValueText(*g.Cell(2, 0)), "aab");
    // and leftwards
    g.Grid_Operation(1, &g, 1, 0, 2, 0, 0, 0);
    EXPECT_EQ(std::string(RValueText(*g.Cell(0, 0))) + RValueText(*g.Cell(1, 0)) + RValueText(*g.Cell(2, 0)), "abb");
    // a negative destination clips the source
    CDS_Grid d(2, 2);
    g.Grid_Operation(1, &g, 0, 0, 2, 0, -1, 0);
    EXPECT_EQ(RValueText(*g.Cell(0, 0)), std::string("b"));
    d.Grid_Operation(1, &g, 0, 0, 2, 0, 5, 5);   // entirely outside: nothing
}

TEST_F(DSGrid, ResizeSortExtremesAndSearches)
{
    CDS_Grid g(2, 2);
    RValue v[4] = {Real(1), Real(2), Real(3), Real(4)};
    g.Set(0, 0, &v[0]);
    g.Set(1, 0, &v[1]);
    g.Set(0, 1, &v[2]);
    g.Set(1, 1, &v[3]);
    g.Resize(3, 1);
    EXPECT_EQ(g.Cell(0, 0)->val, 1);
    EXPECT_EQ(g.Cell(1, 0)->val, 2);
    EXPECT_EQ(g.Cell(2, 0)->val, 0);

    // rows sorted by column 0 against sorted(); each row's other cell moves with it
    const int n = int(std::size(kSortInput));
    CDS_Grid s(2, n);
    for (int r = 0; r < n; ++r) {
        RValue key = Real(kSortInput[r]), tag = Real(kSortInput[r] * 2);
        s.Set(0, r, &key);
        s.Set(1, r, &tag);
    }
    s.Sort(0, 1);
    for (int r = 0; r < n; ++r) {
        EXPECT_EQ(s.Cell(0, r)->val, kSortAscending[r]);
        EXPECT_EQ(s.Cell(1, r)->val, kSortAscending[r] * 2);
    }
    s.Sort(0, -1);
    EXPECT_EQ(s.Cell(0, 0)->val, kSortAscending[n - 1]);
    s.Sort(7, 1);                                 // no such column: nothing
    s.Sort(-1, 1);

    CDS_Grid e(3, 1);
    RValue five = Real(5), seven = Real(7), seven2 = Real(7.000000001);
    e.Set(0, 0, &five);
    e.Set(1, 0, &seven);
    e.Set(2, 0, &seven2);
    Owned best;
    e.Get_Max(&best.v, 0, 0, 2, 0);
    EXPECT_EQ(best.Real(), 7);                    // the first of the tie
    Owned x, y, exists;
    e.Value_X(&x.v, 0, 0, 2, 0, &seven);
    e.Value_Exists(&exists.v, 0, 0, 2, 0, Str("9").p());
    EXPECT_EQ(x.Real(), 1);
    EXPECT_EQ(exists.Real(), 0);
    e.Value_Y(&y.v, 0, 0, 2, 0, Str("nothing").p());
    EXPECT_EQ(y.Real(), -1);
    // disks skip what is not a plain real; regions convert it
    Owned text = Str("5");
    e.Set(0, 0, &text.v);
    Owned ds, rs;
    e.Get_Disk_Sum(&ds.v, 0, 0, 0);
    e.Get_Sum(&rs.v, 0, 0, 0, 0);
    EXPECT_EQ(ds.Real(), 0);
    EXPECT_EQ(rs.Real(), 5);
}

// The compiled code's cell access: in debug mode a grid that does not exist is an
// error, which ends the call; otherwise it is passed over quietly and reads as nothing.
TEST_F(DSGrid, CompiledCellAccessToAMissingGrid)
{
    const bool debug = g_DebugMode;
    Owned g = Call("ds_grid_create", F_DsGridCreate, {Real(2), Real(2)});
    RValue nine = Real(9);
    for (const bool mode : {true, false}) {
        SCOPED_TRACE(mode ? "debug" : "release");
        g_DebugMode = mode;
        auto expect = [&](const std::string& report) {
            if (mode) {
                EXPECT_NE(report.find("Data structure with index does not exist."), std::string::npos) << report;
            } else {
                EXPECT_EQ(report, "");
            }
        };
        expect(errors_.During([&] { QFTWS_ds_grid_set(7, 0, 0, &nine); }));
        Owned got(Real(3));
        expect(errors_.During([&] { QFTWS_ds_grid_get(got.v, 7, 0, 0); }));
        if (!mode) {
            EXPECT_EQ(got->Kind(), uint32_t(VALUE_UNDEFINED)) << "nothing read";
        }
        EXPECT_EQ(Call("ds_grid_get", F_DsGridGet_release, {g.v, Real(0), Real(0)}).Real(), 0) << "the grid there is untouched";
    }
    g_DebugMode = debug;
}

TEST_F(DSGrid, GuardedCellsAndCreation)
{
    Owned g = Call("ds_grid_create", F_DsGridCreate, {Real(3), Real(2)});
    EXPECT_EQ(Call("ds_grid_width", F_DsGridWidth, {g.v}).Real(), 3);
    EXPECT_EQ(Call("ds_grid_height", F_DsGridHeight, {g.v}).Real(), 2);
    OutputCapture::Clear();
    Call("ds_grid_set", F_DsGridSet_debug, {g.v, Real(3), Real(0), Real(9)});
    EXPECT_NE(OutputCapture::Text().find("Grid 0, index out of bounds writing [3,0] - size is [3,2]"), std::string::npos);
    OutputCapture::Clear();
    EXPECT_EQ(Call("ds_grid_get", F_DsGridGet_debug, {g.v, Real(0), Real(-1)})->Kind(), VALUE_UNDEFINED);
    EXPECT_NE(OutputCapture::Text().find("index out of bounds reading [0,-1]"), std::string::npos);
    Call("ds_grid_set", F_DsGridSet_release, {g.v, Real(-1), Real(99), Real(9)});  // ignored
    EXPECT_EQ(Call("ds_grid_get", F_DsGridGet_release, {g.v, Real(99), Real(0)})->Kind(), VALUE_UNDEFINED);
    Call("ds_grid_set", F_DsGridSet_debug, {g.v, Real(1), Real(1), Real(4)});
    EXPECT_EQ(Call("ds_grid_set_post", F_DsGridSetPost, {g.v, Real(1), Real(1), Real(5)}).Real(), 4);
    EXPECT_EQ(Call("ds_grid_set_pre", F_DsGridSetPre, {g.v, Real(1), Real(1), Real(6)}).Real(), 6);
    OutputCapture::Clear();
    Call("ds_grid_add", F_DsGridAdd, {g.v, Real(3), Real(0), Real(1)});
    EXPECT_NE(OutputCapture::Text().find("Grid 0, index out of bounds writing [3,0] - size is [3,2]"), std::string::npos);
    Call("ds_grid_resize", F_DsGridResize, {g.v, Real(4), Real(4)});
    EXPECT_EQ(Call("ds_grid_width", F_DsGridWidth, {g.v}).Real(), 4);

    std::string error = ErrorOf("ds_grid_create", F_DsGridCreate, {Real(-1), Real(5)});
    EXPECT_NE(error.find("ds_grid_create :: invalid ds_grid size (-1, 5)"), std::string::npos);
    Owned bad;
    ErrorCapture::Suppressed([&] { bad = Call("ds_grid_create", F_DsGridCreate, {Real(-1), Real(5)}); });
    EXPECT_EQ(RefIndex(bad.v), -1);
    EXPECT_EQ(RefType(bad.v), REF_DS_GRID);
    EXPECT_EQ(Call("ds_exists", F_DsExists, {bad.v, Real(5)}).Real(), 0);
    // too many cells is refused, not allocated
    EXPECT_NE(ErrorOf("ds_grid_create", F_DsGridCreate, {Real(1 << 20), Real(1 << 20)}).find("invalid ds_grid size"), std::string::npos);
    // a hand-over without its motion grid is refused before the missing argument is read
    EXPECT_NE(ErrorOf("ds_grid_to_mp_grid", F_DsGridToMpGrid, {g.v}).find("Invalid source or destination grid"), std::string::npos);
}

} // namespace
