// CSV loading into a grid: load_csv reads a comma-separated text file from the save
// area (else the game's files) into a new ds grid of strings, one row per text row and
// one column per field of the first row.
//
// Quoting: outside quotes a double quote opens a quoted section; inside one, two
// double quotes stand for one and any other double quote closes it. Commas and line
// ends inside quotes are ordinary characters. Outside quotes every CR and every LF
// ends a row; rows with no characters are skipped.
//
// The parsing works in place on the file's bytes, which must end with a zero byte.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class CInstance;
struct RValue;

// Rows of the text (at most length bytes, ending at a zero byte before that).
int _CountLinesInText(const char* text, int length);
// Cuts the text into rows in place (a zero over each closing line end) and returns the
// start of each, at most rowCount of them; empty for an empty text or rowCount < 1.
std::vector<char*> _BuildLineList(char* text, int rowCount, int length);
// 1 + the commas outside quotes.
int _GetNumEntriesInLine(const char* row);
// The fields of one row with the quotes resolved.
std::vector<std::string> _SplitCSVLine(const char* row);
// Stores the fields of every row into the grid as strings (those past its width are
// dropped); false when the id names no grid. The third argument is not read.
bool _PopulateDSGrid(const std::vector<char*>& rows, int rowCount, int unused, int gridId);
// One string into a cell, when the cell lies inside the grid.
class CDS_Grid;
void AddStringToGrid(CDS_Grid* grid, int column, int row, const char* text);

// The grid made from the bytes (a copy is parsed; a leading byte-order mark skipped):
// its id, or -1 when there is no row.
int LoadCSVFromBytes(const char* bytes, size_t length);
// The named file's grid id, or -1.
int LoadCSV(const char* name);

// "load_csv"
void F_LoadCSV(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Registers load_csv (flag 1), the last of the file area's rows.
void InitCsvFunctions();
