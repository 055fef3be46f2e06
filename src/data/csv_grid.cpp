// CSV loading into a grid (see csv_grid.h).
#include "data/csv_grid.h"

#include <cstring>

#include "core/memory_manager.h"
#include "core/rvalue.h"
#include "core/rvalue_convert.h"
#include "data/ds_builtins.h"
#include "data/ds_grid.h"
#include "data/ds_tables.h"
#include "data/load_save.h"
#include "script/code_error.h"
#include "script/code_function.h"

using Function_Data_Structures::thegrids;

namespace {

// One step of the quoting rule at text[i]: true when the byte is taken as a literal
// character of a field (a doubled quote inside quotes takes two bytes).
struct QuoteWalker {
    // Carried from byte to byte: while set, commas and line ends are plain characters. Each scan
    // needs its own walker, starting outside quotes.
    bool inQuote = false;

    // Advances over text[*i]; sets *literal to the character it stands for, or to -1
    // when the byte only opens or closes a quoted section.
    void Step(const char* text, int* i, int* literal)
    {
        const char c = text[*i];
        if (c == '"') {
            // Reading text[*i + 1] needs a terminator after the last character. For "a""b" the
            // walker opens, gives a, then one quote for the doubled pair, then b, and closes.
            if (inQuote && text[*i + 1] == '"') {
                *literal = '"';
                *i += 2;
                return;
            }
            // A quote switches the state anywhere in a field, so ab"c,d" reads as the single field
            // abc,d.
            inQuote = !inQuote;
            *literal = -1;
            ++*i;
            return;
        }
        *literal = static_cast<unsigned char>(c);
        ++*i;
    }
};

bool EndsRow(char c) { return c == '\r' || c == '\n'; }

}  // namespace

// Counts rows that hold at least one byte; blank lines do not count. For a CR LF pair the CR ends
// the row and the LF finds an empty one, so the pair counts once.
int _CountLinesInText(const char* text, int length)
{
    int rows = 0;
    bool rowHasChars = false;
    QuoteWalker walk;
    for (int i = 0; i < length && text[i] != '\0';) {
        if (!walk.inQuote && EndsRow(text[i])) {
            if (rowHasChars) ++rows;
            rowHasChars = false;
            ++i;
            continue;
        }
        int literal;
        walk.Step(text, &i, &literal);
        rowHasChars = true;
    }
    return rowHasChars ? rows + 1 : rows;
}

// Cuts the text into rows in place by writing a terminator over the line end after each row. The
// pointers lead into text, which must outlive them. It skips blank lines by the same rule as
// _CountLinesInText, so row numbers agree.
std::vector<char*> _BuildLineList(char* text, int rowCount, int length)
{
    std::vector<char*> rows;
    if (rowCount < 1 || length < 1 || text[0] == '\0') return rows;
    rows.reserve(size_t(rowCount));
    char* start = nullptr;
    QuoteWalker walk;
    for (int i = 0; i < length && text[i] != '\0' && int(rows.size()) < rowCount;) {
        if (!walk.inQuote && EndsRow(text[i])) {
            if (start != nullptr) {
                text[i] = '\0';
                rows.push_back(start);
                start = nullptr;
            }
            ++i;
            continue;
        }
        if (start == nullptr) start = text + i;
        int literal;
        walk.Step(text, &i, &literal);
    }
    // The last row may lack a line end; the text's own terminator closes it.
    if (start != nullptr && int(rows.size()) < rowCount) rows.push_back(start);
    return rows;
}

// Counts the commas outside quotes plus one, so a trailing comma adds an empty entry: a,"b,c", has
// three.
int _GetNumEntriesInLine(const char* row)
{
    int entries = 1;
    QuoteWalker walk;
    for (int i = 0; row[i] != '\0';) {
        if (!walk.inQuote && row[i] == ',') {
            ++entries;
            ++i;
            continue;
        }
        int literal;
        walk.Step(row, &i, &literal);
    }
    return entries;
}

std::vector<std::string> _SplitCSVLine(const char* row)
{
    std::vector<std::string> fields;
    std::string field;
    // Rows are only cut outside quotes, so a fresh walker for each row starts in the right state.
    QuoteWalker walk;
    for (int i = 0; row[i] != '\0';) {
        if (!walk.inQuote && row[i] == ',') {
            fields.push_back(field);
            field.clear();
            ++i;
            continue;
        }
        int literal;
        walk.Step(row, &i, &literal);
        // Bytes above 127 arrive as positive values, so only the -1 for a bare quote is dropped.
        if (literal >= 0) field.push_back(char(literal));
    }
    // The last field has no comma after it, and an empty one is kept too.
    fields.push_back(field);
    return fields;
}

// Stores the text as a string cell, with no conversion of numbers. Positions outside the grid are
// ignored.
void AddStringToGrid(CDS_Grid* grid, int column, int row, const char* text)
{
    if (grid == nullptr || !grid->Inside(column, row)) return;
    RValue cell;
    SetUndefined(&cell);
    QFSetString(&cell, text);
    grid->Set(column, row, &cell);
    FREE_RValue(&cell);
}

bool _PopulateDSGrid(const std::vector<char*>& rows, int rowCount, int, int gridId)
{
    CDS_Grid* grid = thegrids.Get(gridId);
    if (grid == nullptr) return false;
    for (int r = 0; r < rowCount && size_t(r) < rows.size(); ++r) {
        const std::vector<std::string> fields = _SplitCSVLine(rows[size_t(r)]);
        // Fields beyond the grid's width are dropped, and a shorter row leaves its remaining cells
        // unset.
        for (size_t c = 0; c < fields.size() && int(c) < grid->m_width; ++c) AddStringToGrid(grid, int(c), r, fields[c].c_str());
    }
    return true;
}

// Builds a grid from CSV bytes and returns its id, or -1 for empty, oversized or blank input. The
// first row fixes the width: a,b then 1,2,3 then 4 gives two columns and three rows, without the
// 3.
int LoadCSVFromBytes(const char* bytes, size_t length)
{
    if (bytes == nullptr || length > size_t(INT32_MAX) - 1) return -1;
    // A private copy, because _BuildLineList writes into the text; the added terminator also
    // serves the walker's look-ahead.
    std::vector<char> text(bytes, bytes + length);
    text.push_back('\0');
    char* start = text.data();
    int size = int(length);
    // Skips a UTF-8 byte order mark, which would otherwise become part of the first cell.
    if (size >= 3 && std::memcmp(start, "\xEF\xBB\xBF", 3) == 0) {
        start += 3;
        size -= 3;
    }
    if (size == 0 || start[0] == '\0') return -1;
    const int rowCount = _CountLinesInText(start, size);
    if (rowCount < 1) return -1;
    const std::vector<char*> rows = _BuildLineList(start, rowCount, size);
    if (rows.empty()) return -1;
    const int width = _GetNumEntriesInLine(rows[0]);
    // The same cell limit as "ds_grid_create": a larger grid would take the machine's memory.
    if (int64_t(width) * int64_t(rows.size()) > CDS_Grid::kMaxCells) return -1;
    // Held from finding the free slot until the grid is filled, so the slot cannot be given out
    // twice under this lock.
    DS_AutoMutex lock;
    const int id = thegrids.FindFree();
    thegrids.m_slots[id] = new CDS_Grid(width, int(rows.size()));
    if (!_PopulateDSGrid(rows, int(rows.size()), 0, id)) {
        delete thegrids.m_slots[id];
        thegrids.m_slots[id] = nullptr;
        return -1;
    }
    return id;
}

// Looks among the save files first and then in the bundle, and returns -1 when neither yields the
// file.
int LoadCSV(const char* name)
{
    int size = 0;
    uint8_t* bytes = nullptr;
    if (LoadSave::SaveFileExists(name)) bytes = LoadSave::ReadSaveFile(name, &size);
    else if (LoadSave::BundleFileExists(name)) bytes = LoadSave::ReadBundleFile(name, &size);
    if (bytes == nullptr) return -1;
    const int id = LoadCSVFromBytes(reinterpret_cast<const char*>(bytes), size_t(size));
    MemoryManager::Free(bytes);
    return id;
}

void F_LoadCSV(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Set before the argument check, so a bad call still leaves a grid handle of -1.
    DSSetHandle(result, REF_DS_GRID, -1);
    if (argc < 1 || args[0].Kind() != VALUE_STRING) {
        QFError("load_csv - parameter should be a filename");
        return;
    }
    DSSetHandle(result, REF_DS_GRID, LoadCSV(QFGetString(args, 0)));
}

void InitCsvFunctions() { Function_Add("load_csv", F_LoadCSV, 1, true); }
