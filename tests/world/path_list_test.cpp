// The path list: the PATH chunk read from a game data image built here (records,
// empty slots, stored settings), damaged chunks refused with the list as it was,
// and the run-time changes (add, delete, duplicate, assign) with their names.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/game_chunk.h"
#include "support/game_image.h"
#include "support/output_capture.h"
#include "world/path.h"

namespace {

struct Record {
    const char* name;
    int32_t kind;
    uint32_t closed;
    int32_t precision;
    std::vector<CPathPoint> points;
};

uint32_t Bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Writes a path record and gives its offset.
uint32_t AddRecord(ImageWriter& image, const Record& r)
{
    const uint32_t name = image.Text(r.name);
    const uint32_t at = image.U32(name);
    image.I32(r.kind), image.U32(r.closed), image.I32(r.precision), image.I32(int32_t(r.points.size()));
    for (const CPathPoint& p : r.points) image.U32(Bits(p.x)), image.U32(Bits(p.y)), image.U32(Bits(p.speed));
    return at;
}

// Writes the chunk body (a count and the offsets) and hands it to Path_Load.
bool LoadChunk(ImageWriter& image, uint32_t count, const std::vector<uint32_t>& offsets)
{
    const uint32_t body = image.U32(count);
    for (uint32_t o : offsets) image.U32(o);
    WadScope wad(image);
    return Path_Load(image.At(body), image.Size() - body, image.Data());
}

const Record kRoute = {"pth_route", 1, 0, 3, {{0, 0, 100}, {100, 0, 50}, {100, 100, 150}}};
const Record kLoop = {"pth_loop", 0, 7, 20, {{5, 5, 100}, {15, 5, 100}}};   // precision kept as stored
const Record kNone = {"pth_none", 9, 0, -2, {}};

class PathList : public ::testing::Test {
protected:
    void SetUp() override
    {
        Path_Init();
        GameData_ClearError();
    }
    void TearDown() override
    {
        Path_Quit();
        GameData_ClearError();
    }
    OutputCapture output;
};

TEST_F(PathList, TheChunkFillsTheListWithItsPathsAndEmptySlots)
{
    ImageWriter image;
    const uint32_t route = AddRecord(image, kRoute), loop = AddRecord(image, kLoop), none = AddRecord(image, kNone);
    ASSERT_TRUE(LoadChunk(image, 4, {route, 0, loop, none})) << GameData_LastError();
    EXPECT_EQ(Path_Number(), 4);
    EXPECT_EQ(CountPaths(), 3);
    EXPECT_FALSE(Path_Exists(1));
    EXPECT_EQ(std::string(Path_Name(1)), "<undefined>");
    EXPECT_EQ(std::string(Path_Name(2)), "pth_loop");
    EXPECT_EQ(Path_Find("pth_none"), 3);
    std::vector<int32_t> ids;
    Path_List(ids);
    EXPECT_EQ(ids, (std::vector<int32_t>{0, 2, 3}));

    // A loaded path equals one built from the same points.
    const struct {
        int index;
        const Record& record;
    } cases[] = {{0, kRoute}, {2, kLoop}, {3, kNone}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record.name);
        const CPath* path = Path_Data(c.index);
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(path->GetKind(), c.record.kind);
        EXPECT_EQ(path->GetClosed(), c.record.closed != 0);
        EXPECT_EQ(path->GetPrecision(), c.record.precision);
        CPath built;
        built.SetClosed(c.record.closed != 0);
        built.SetKind(c.record.kind);
        built.SetPrecision(c.record.precision);
        for (const CPathPoint& p : c.record.points) built.AddPoint(p.x, p.y, p.speed);
        ASSERT_EQ(path->GetCount(), int(c.record.points.size()));
        for (int i = 0; i < path->GetCount(); ++i) EXPECT_EQ(path->GetPoint(i)->speed, c.record.points[size_t(i)].speed);
        if (c.record.precision >= 0 && c.record.precision <= 8) {
            EXPECT_EQ(path->GetComputedCount(), built.GetComputedCount());
            EXPECT_EQ(path->GetPathLength(), built.GetPathLength());
        }
    }
    EXPECT_EQ(Path_Data(0)->XPosition(1), 100.0f);   // an open smooth path ends on its last point

    // Run-time paths follow the loaded ones.
    EXPECT_EQ(Path_Add(), 4);
    EXPECT_EQ(std::string(Path_Name(4)), "__newpath4");
}

TEST_F(PathList, PrecisionsFromTheFileDoNotDriveTheCurvePastEightLevels)
{
    // One long piece: at depth 8 it adds 255 points; a stored 40 or -1 must not add more.
    for (int32_t precision : {40, -1, 8}) {
        SCOPED_TRACE(precision);
        ImageWriter image;
        const Record r = {"pth_deep", 1, 0, precision, {{0, 0, 100}, {1e6f, 0, 100}, {1e6f, 1e6f, 100}}};
        const uint32_t at = AddRecord(image, r);
        ASSERT_TRUE(LoadChunk(image, 1, {at}));
        EXPECT_EQ(Path_Data(0)->GetPrecision(), precision);
        EXPECT_EQ(Path_Data(0)->GetComputedCount(), 2 + 255);
    }
    // A curve through an infinite coordinate ends too.
    ImageWriter image;
    const Record r = {"pth_inf", 1, 1, -5, {{0, 0, 100}, {INFINITY, 0, 100}, {0, 10, 100}}};
    const uint32_t at = AddRecord(image, r);
    ASSERT_TRUE(LoadChunk(image, 1, {at}));
    EXPECT_LE(Path_Data(0)->GetComputedCount(), 3 * 255 + 1);
}

// A slot whose record does not lie in the file stays empty and the others load; slots
// may share a record, or read one inside another's, each building its own path.
TEST_F(PathList, SlotsPointingNowhereStayEmptyAndSharedRecordsLoad)
{
    struct Case {
        const char* what;
        std::function<bool(ImageWriter&)> load;
        std::vector<int> points;                  // per slot; -1 empty
    };
    const Case cases[] = {
        {"a record outside the file",
         [](ImageWriter& image) { return LoadChunk(image, 3, {AddRecord(image, kRoute), 0x7FFFFFF0u, AddRecord(image, kLoop)}); },
         {3, -1, 2}},
        {"a record header past the end",
         [](ImageWriter& image) {
             const uint32_t route = AddRecord(image, kRoute);
             const uint32_t body = image.U32(2);
             image.U32(route);
             image.U32(body + 12);                // the record starts on the last word
             image.U32(image.Text("x"));
             WadScope wad(image);
             return Path_Load(image.At(body), 12, image.Data());
         },
         {3, -1}},
        {"two slots sharing a record",
         [](ImageWriter& image) {
             const uint32_t at = AddRecord(image, kRoute);
             return LoadChunk(image, 3, {at, 0, at});
         },
         {3, -1, 3}},
        {"a record inside another's points",
         [](ImageWriter& image) {
             const uint32_t at = AddRecord(image, kRoute);
             return LoadChunk(image, 2, {at, at + 20});   // its point count is the y of point 2: 0
         },
         {3, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Path_Init();
        GameData_ClearError();
        ImageWriter image;
        ASSERT_TRUE(c.load(image)) << GameData_LastError();
        ASSERT_EQ(Path_Number(), int(c.points.size()));
        for (size_t i = 0; i < c.points.size(); ++i) {
            ASSERT_EQ(Path_Exists(int(i)), c.points[i] >= 0) << i;
            if (c.points[i] < 0) {
                EXPECT_EQ(std::string(Path_Name(int(i))), "<undefined>");
                continue;
            }
            EXPECT_EQ(Path_Data(int(i))->GetCount(), c.points[i]) << i;
        }
    }
    // Sharing slots own their paths: changing one leaves the other.
    Path_Init();
    ImageWriter image;
    const uint32_t at = AddRecord(image, kRoute);
    ASSERT_TRUE(LoadChunk(image, 2, {at, at}));
    EXPECT_EQ(std::string(Path_Name(1)), "pth_route");
    EXPECT_EQ(Path_Find("pth_route"), 0);
    Path_Data(0)->Shift(10, 0);
    EXPECT_EQ(Path_Data(1)->GetPoint(0)->x, 0.0f);
    EXPECT_EQ(Path_Data(0)->GetPoint(0)->x, 10.0f);
}

TEST_F(PathList, DamagedChunksAreRefusedAndTheListStaysAsItWas)
{
    struct Case {
        const char* what;
        std::function<bool(ImageWriter&)> load;
    };
    const Case cases[] = {
        {"no count",
         [](ImageWriter& image) {
             WadScope wad(image);
             return Path_Load(image.At(4), 0, image.Data());
         }},
        {"a count past the chunk", [](ImageWriter& image) { return LoadChunk(image, 3, {AddRecord(image, kRoute)}); }},
        {"a count past 2^30", [](ImageWriter& image) { return LoadChunk(image, 0x40000001u, {0}); }},
        {"a name outside the file",
         [](ImageWriter& image) {
             const uint32_t at = AddRecord(image, kRoute);
             image.Patch(at, 0xFFFFFF00u);
             return LoadChunk(image, 1, {at});
         }},
        {"an unterminated name",
         [](ImageWriter& image) {
             const uint32_t at = AddRecord(image, kLoop);
             const uint32_t body = image.U32(1);
             image.U32(at);
             image.Patch(at, image.Bytes("abc", 3));
             WadScope wad(image);
             return Path_Load(image.At(body), 8, image.Data());
         }},
        {"points past the file",
         [](ImageWriter& image) {
             const uint32_t at = AddRecord(image, kRoute);
             image.Patch(at + 16, 1000);
             return LoadChunk(image, 1, {at});
         }},
        {"a negative point count",
         [](ImageWriter& image) {
             const uint32_t at = AddRecord(image, kRoute);
             image.Patch(at + 16, 0xFFFFFFFFu);
             return LoadChunk(image, 1, {at});
         }},
        {"one long name named by every path",
         [](ImageWriter& image) {
             const uint32_t name = image.Text(std::string(300, 'n').c_str());
             std::vector<uint32_t> records;
             for (int i = 0; i < 8; ++i) {
                 records.push_back(image.U32(name));
                 image.I32(0), image.U32(0), image.I32(4), image.I32(0);
             }
             return LoadChunk(image, uint32_t(records.size()), records);
         }},
        {"many slots sharing one large record",
         [](ImageWriter& image) {
             Record big = {"pth_big", 0, 0, 0, std::vector<CPathPoint>(20000, CPathPoint{1, 2, 100})};
             const uint32_t at = AddRecord(image, big);
             return LoadChunk(image, 8, std::vector<uint32_t>(8, at));
         }},
        {"a huge point count",
         [](ImageWriter& image) {
             const uint32_t at = AddRecord(image, kRoute);
             image.Patch(at + 16, 0x7FFFFFFFu);
             return LoadChunk(image, 2, {AddRecord(image, kLoop), at});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Path_Init();
        const int before = Path_Add();
        Path_Data(before)->AddPoint(1, 2, 3);
        GameData_ClearError();
        ImageWriter image;
        EXPECT_FALSE(c.load(image));
        EXPECT_NE(std::string(GameData_LastError()).find("\"PATH\""), std::string::npos) << GameData_LastError();
        EXPECT_EQ(Path_Number(), 1);
        ASSERT_TRUE(Path_Exists(before));
        EXPECT_EQ(Path_Data(before)->GetCount(), 1);
        EXPECT_EQ(std::string(Path_Name(before)), "__newpath0");
    }
}

TEST_F(PathList, RunTimeChangesKeepIndicesAndNames)
{
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Path_Add(), i);
    Path_Data(1)->SetClosed(false);
    Path_Data(1)->AddPoint(0, 0, 100);
    Path_Data(1)->AddPoint(0, 25, 100);

    // Deleting leaves a hole that nothing fills.
    EXPECT_EQ(Path_Delete(0), 1);
    EXPECT_EQ(Path_Delete(0), 0);
    EXPECT_EQ(Path_Delete(-1), 0);
    EXPECT_EQ(Path_Delete(3), 0);
    EXPECT_EQ(std::string(Path_Name(0)), "<undefined>");
    EXPECT_EQ(Path_Find("__newpath0"), -1);
    EXPECT_EQ(Path_Find("__newpath2"), 2);
    EXPECT_EQ(CountPaths(), 2);

    // A duplicate is a new slot with its own name and a copy of the path.
    EXPECT_EQ(Path_Duplicate(0), -1);
    EXPECT_EQ(Path_Duplicate(7), -1);
    const int copy = Path_Duplicate(1);
    EXPECT_EQ(copy, 3);
    EXPECT_EQ(std::string(Path_Name(copy)), "__newpath3");
    EXPECT_NE(Path_Data(copy), Path_Data(1));
    EXPECT_EQ(Path_Data(copy)->GetPathLength(), 25.0f);
    EXPECT_FALSE(Path_Data(copy)->GetClosed());
    EXPECT_EQ(Path_Add(), 4);                    // the list grows on after an exact-size duplicate

    // Assigning: into a filled slot, into a hole (which then has a path but no name),
    // and the refusals.
    EXPECT_EQ(Path_Assign(2, 1), 1);
    EXPECT_EQ(Path_Data(2)->GetCount(), 2);
    EXPECT_EQ(std::string(Path_Name(2)), "__newpath2");
    EXPECT_EQ(Path_Assign(0, 1), 1);
    ASSERT_TRUE(Path_Exists(0));
    EXPECT_EQ(Path_Data(0)->GetPathLength(), 25.0f);
    EXPECT_EQ(std::string(Path_Name(0)), "<undefined>");
    EXPECT_EQ(Path_Find("<undefined>"), -1);
    const struct {
        int target, source;
    } refused[] = {{5, 1}, {-1, 1}, {1, 5}, {1, -1}};
    for (auto r : refused) EXPECT_EQ(Path_Assign(r.target, r.source), 0) << r.target << " from " << r.source;
    int result = -1;
    ErrorCapture errors;
    EXPECT_TRUE(ErrorCapture::Suppressed([&] { result = Path_Assign(1, 1); }));
    EXPECT_EQ(result, 0);

    // Many adds: every index valid through the table's growth.
    for (int i = 5; i < 60; ++i) ASSERT_EQ(Path_Add(), i);
    for (int i = 1; i < 60; ++i) EXPECT_TRUE(Path_Exists(i)) << i;
    EXPECT_EQ(std::string(Path_Name(59)), "__newpath59");
}

}  // namespace
