// load_csv against grids read by Python's csv module, and zip archives made by
// Python's zipfile expanded into the save area: their bytes, their permission bits, and
// the hostile ones (paths that climb out, damaged bytes, sizes that lie) refused
// without a byte written outside the target folder. Our own archives read back whole.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "data/csv_grid.h"
#include "data/ds_grid.h"
#include "data/ds_tables.h"
#include "data/zip_archives.h"
#include "files_support.h"
#include "support/suite_paths.h"

namespace {

struct CsvCase {
    const char* name;
    const char* text;
    int width, height;
    std::vector<const char*> cells;               // row by row; null: the grid's real 0
};

const CsvCase kCsvCases[] = {
#include "data/csv_cases.inc"
};

struct ZipFile {
    const char* path;                             // under the target folder
    const char* bytes;                            // null: must not be written
    size_t size;
    int mode;                                     // permission bits; 0: the default
};

struct ZipCase {
    const char* archive;
    int entries;
    std::vector<ZipFile> files;
};

const ZipCase kZipCases[] = {
#include "data/zip_cases.inc"
};

class CsvAndZip : public FileAreas {
protected:
    void WriteSaveFile(const std::string& name, const std::string& bytes)
    {
        std::filesystem::create_directories(m_save);
        std::ofstream(m_save + name, std::ios::binary) << bytes;
    }
};

TEST_F(CsvAndZip, CsvGridsMatchPythonsReader)
{
    for (const CsvCase& c : kCsvCases) {
        SCOPED_TRACE(c.name);
        WriteSaveFile("table.csv", c.text);
        RValue result = Call("load_csv", {Str("table.csv")});
        EXPECT_EQ(m_report, "");
        ASSERT_EQ(result.kind, VALUE_REF);
        const int id = int32_t(result.v64 & 0xFFFFFFFF);
        EXPECT_EQ(int32_t(result.v64 >> 32), REF_DS_GRID);
        if (c.height == 0) {
            EXPECT_EQ(id, -1);
            continue;
        }
        CDS_Grid* grid = Function_Data_Structures::thegrids.Get(id);
        ASSERT_NE(grid, nullptr);
        ASSERT_EQ(grid->m_width, c.width);
        ASSERT_EQ(grid->m_height, c.height);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const char* want = c.cells[size_t(y * c.width + x)];
                const RValue* cell = grid->Cell(x, y);
                if (want == nullptr) {
                    EXPECT_EQ(cell->kind, VALUE_REAL) << x << "," << y;
                    EXPECT_EQ(cell->val, 0.0) << x << "," << y;
                } else {
                    EXPECT_EQ(TextOf(*cell), want) << x << "," << y;
                }
            }
        delete grid;
        Function_Data_Structures::thegrids.m_slots[id] = nullptr;
    }
}

// Quotes may open and close anywhere in a field; Python's reader takes them literally
// there, so these are checked by hand.
TEST_F(CsvAndZip, CsvQuotesInsideFields)
{
    struct Case {
        const char* row;
        std::vector<std::string> fields;
    };
    const Case cases[] = {
        {"a\"b\"c,d", {"abc", "d"}},
        {"\"a,b\"c,\"\"", {"a,bc", ""}},
        {"x,\"never closed, here", {"x", "never closed, here"}},
        {",", {"", ""}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(_SplitCSVLine(c.row), c.fields) << c.row;
        EXPECT_EQ(_GetNumEntriesInLine(c.row), int(c.fields.size())) << c.row;
    }
    // An unclosed quote takes the rest of the text, line ends included, as one row.
    EXPECT_EQ(_CountLinesInText("a\n\"b\nc\nd", 8), 2);
    // Filling a grid that is not there reports the failure the loader undoes.
    char row[] = "a,b";
    EXPECT_FALSE(_PopulateDSGrid({row}, 1, 0, -1));
}

TEST_F(CsvAndZip, CsvRefusals)
{
    RValue missing = Call("load_csv", {Str("no_such.csv")});
    EXPECT_EQ(int32_t(missing.v64 & 0xFFFFFFFF), -1);
    RValue number = Call("load_csv", {Real(3)});
    EXPECT_NE(m_report.find("load_csv - parameter should be a filename"), std::string::npos) << m_report;
    EXPECT_EQ(int32_t(number.v64 & 0xFFFFFFFF), -1);
    // A few kilobytes of text whose first row and line count ask for more cells than a
    // grid may hold: no grid, rather than gigabytes of empty cells.
    std::string wideText = std::string(8193, ',') + "\n";
    for (int row = 1; row <= 16384; ++row) wideText += "x\n";
    WriteSaveFile("wide.csv", wideText);
    RValue wide = Call("load_csv", {Str("wide.csv")});
    EXPECT_EQ(int32_t(wide.v64 & 0xFFFFFFFF), -1);
    // A file with no row in it gives no grid either.
    const struct {
        const char* what;
        std::string text;
    } empty[] = {{"empty", ""}, {"byte-order mark only", "\xEF\xBB\xBF"}, {"blank lines", "\n\n\r\n"},
                 {"mark and blank lines", "\xEF\xBB\xBF\n\n"}};
    for (const auto& c : empty) {
        WriteSaveFile("blank.csv", c.text);
        RValue grid = Call("load_csv", {Str("blank.csv")});
        EXPECT_EQ(RefType(grid), REF_DS_GRID) << c.what;
        EXPECT_EQ(int32_t(grid.v64 & 0xFFFFFFFF), -1) << c.what;
        EXPECT_EQ(m_report, "") << c.what;
    }
}

TEST_F(CsvAndZip, ZipArchivesExpandIntoTheSaveArea)
{
    for (const ZipCase& c : kZipCases) {
        SCOPED_TRACE(c.archive);
        const std::string target = "out_" + std::string(c.archive) + "/";
        WriteSaveFile(c.archive, ReadAll(std::string(TW_TEST_DATA) + "/zip/" + c.archive));
        const double entries = CallReal("zip_unzip", {Str(c.archive), Str(target.c_str())});
        EXPECT_EQ(entries, c.entries);
        for (const ZipFile& f : c.files) {
            SCOPED_TRACE(f.path);
            const std::string path = m_save + target + f.path;
            if (f.bytes == nullptr) {
                EXPECT_FALSE(Exists(path));
                continue;
            }
            EXPECT_EQ(ReadAll(path), std::string(f.bytes, f.size));
            if (f.mode != 0) {
                struct stat st;
                ASSERT_EQ(stat(path.c_str(), &st), 0);
                EXPECT_EQ(st.st_mode & 0777, mode_t(f.mode));
            }
        }
    }
    // Nothing climbed out of the targets: the save area holds the archives and the targets.
    for (const auto& e : std::filesystem::directory_iterator(m_save)) {
        const std::string name = e.path().filename().string();
        EXPECT_TRUE(name.rfind("out_", 0) == 0 || name.size() > 4) << name;
        EXPECT_EQ(name.find("evil"), std::string::npos) << name;
    }
    EXPECT_FALSE(Exists(m_root + "/data/evil.txt"));
    EXPECT_EQ(CallReal("zip_unzip", {Str("missing.zip"), Str("out")}), 0);
    EXPECT_NE(m_console.find("Unable to open"), std::string::npos);
}

// An entry's path in its folder is held to 1,023 bytes: the entry lands at the path cut
// there, and nothing is written under the whole one.
// An entry whose path in the folder runs past 1,023 bytes is passed over: cut to fit,
// it would write its bytes into a file of another name.
TEST_F(CsvAndZip, ZipEntryPathsPast1023BytesAreNotWritten)
{
    const std::string folder = "out_long";
    // Folders of 200 letters, the first one longer where the cut would end at a "/".
    const auto named = [](size_t first) {
        std::string name = std::string(first, 'a') + "/";
        for (int i = 1; i < 6; ++i) name += std::string(200, char('a' + i)) + "/";
        return name + "file.txt";
    };
    const std::string prefix = m_save + folder + "/";
    std::string name = named(200);
    if ((prefix + name)[1022] == '/' || (prefix + name)[1023] == '/') name = named(202);
    std::vector<uint8_t> archive;
    ASSERT_TRUE(ZipWriteToMemory({{name, {'o', 'k'}}}, &archive));
    WriteSaveFile("long.zip", std::string(archive.begin(), archive.end()));
    EXPECT_EQ(CallReal("zip_unzip", {Str("long.zip"), Str(folder.c_str())}), 1);
    // The folder reaches the unzip as its path in the save area.
    const std::string joined = prefix + name;
    EXPECT_FALSE(Exists(joined.substr(0, 1023))) << "no file under the cut name";
    EXPECT_FALSE(Exists(joined));
    EXPECT_NE(m_console.find("UNZIP: Suspicious zip entry file will be ignored: "), std::string::npos) << m_console;
}

// An entry whose path leaves the folder is passed over before it is read: only the
// suspicious-entry line is written for it, never what reading its bytes would report.
TEST_F(CsvAndZip, AnEntryThatLeavesTheFolderIsNotRead)
{
    std::vector<uint8_t> archive;
    ASSERT_TRUE(ZipWriteToMemory({{"../evil.txt", {'b', 'a', 'd'}}, {"kept.txt", {'o', 'k'}}}, &archive));
    // Both CRCs of the climbing entry spoiled (local header, then central directory), so
    // a read of it would report it damaged.
    const auto spoil = [&](uint32_t signature, size_t crcAt) {
        for (size_t i = 0; i + 4 <= archive.size(); ++i) {
            if ((archive[i] | archive[i + 1] << 8 | archive[i + 2] << 16 | uint32_t(archive[i + 3]) << 24) == signature) {
                archive[i + crcAt] ^= 0xFF;
                return;
            }
        }
        FAIL() << "no record " << std::hex << signature;
    };
    spoil(0x04034b50, 14);
    spoil(0x02014b50, 16);
    WriteSaveFile("climbs.zip", std::string(archive.begin(), archive.end()));
    EXPECT_EQ(CallReal("zip_unzip", {Str("climbs.zip"), Str("out_climbs")}), 2);
    EXPECT_NE(m_console.find("UNZIP: Suspicious zip entry file will be ignored: "), std::string::npos) << m_console;
    EXPECT_EQ(m_console.find("damaged"), std::string::npos) << m_console;
    EXPECT_EQ(ReadAll(m_save + "out_climbs/kept.txt"), "ok");
    EXPECT_FALSE(Exists(m_save + "evil.txt"));
}

TEST_F(CsvAndZip, ZipIntoAFolderOutsideTheSaveAreaWritesNothing)
{
    WriteSaveFile("plain.zip", ReadAll(std::string(TW_TEST_DATA) + "/zip/plain.zip"));
    const std::string outside = m_root + "/elsewhere/";
    // The archive is still opened and counted; every entry's write fails.
    EXPECT_EQ(CallReal("zip_unzip", {Str("plain.zip"), Str(outside.c_str())}), 7);
    EXPECT_NE(m_console.find("UNZIP: Failed to write compressed file entry :o\n"), std::string::npos) << m_console;
    EXPECT_FALSE(Exists(m_root + "/elsewhere"));
    std::vector<std::string> saved;
    for (const auto& e : std::filesystem::directory_iterator(m_save)) saved.push_back(e.path().filename().string());
    EXPECT_EQ(saved, std::vector<std::string>{"plain.zip"});
}

TEST(ZipPaths, ValidPathRules)
{
    struct Case {
        const char* path;
        bool valid;
    };
    const Case cases[] = {
        {"/save/out/a.txt", true},       {"/SAVE/out/a.txt", true},     {"/save/out/a..b", true},
        {"/save/out/../a.txt", false},   {"/save/out/x/../../a", false}, {"/save/out\\..\\a", false},
        {"/save/out/..", false},         {"/save/outer/a.txt", false},  {"/save/out", false},
        {"/elsewhere/out/a.txt", false}, {"/save/out/.../a", true},      {"/save/out/x/..\\..\\a", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isValidPath("/save/out", c.path), c.valid) << c.path;
}

TEST(ZipWriter, OurArchivesReadBackWhole)
{
    std::vector<ZipSourceEntry> entries = {
        {"a.txt", {'h', 'i', '\n'}},
        {"folder/b.bin", std::vector<uint8_t>(70000, 0x5A)},
        {"empty.txt", {}},
    };
    for (int i = 0; i < 256; ++i) entries[1].bytes[size_t(i) * 100] = uint8_t(i);
    std::vector<uint8_t> archive;
    ASSERT_TRUE(ZipWriteToMemory(entries, &archive));
    EXPECT_EQ(std::memcmp(archive.data(), "PK\3\4", 4), 0);
    std::vector<ZipEntryData> read;
    EXPECT_EQ(ZipReadEntries(archive.data(), archive.size(), [&](const ZipEntryData& e) { read.push_back(e); }), 3);
    ASSERT_EQ(read.size(), entries.size());
    for (size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].name, entries[i].name);
        EXPECT_EQ(read[i].bytes, entries[i].bytes) << entries[i].name;
    }
    // Not an archive at all, or a cut one.
    const uint8_t junk[] = "not a zip archive";
    EXPECT_EQ(ZipReadEntries(junk, sizeof junk, [](const ZipEntryData&) {}), -1);
    EXPECT_EQ(ZipReadEntries(archive.data(), archive.size() / 2, [](const ZipEntryData&) {}), -1);
}

}  // namespace
