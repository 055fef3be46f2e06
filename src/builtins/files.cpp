// Text and binary file built-ins, and the registration of the file family.
#include "builtins/files.h"
#include "builtins/http.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/console.h"
#include "core/memory_manager.h"
#include "core/rvalue_convert.h"
#include "data/buffer.h"
#include "data/csv_grid.h"
#include "data/json_encode.h"
#include "data/load_save.h"
#include "data/zip_archives.h"
#include "script/code_error.h"
#include "script/code_function.h"

namespace {

using Args = RValue*;

// Serves script calls on files through two tables of numbered slots, one for binary files and one
// for text files. An open call finds a free slot, settles the path, opens it through LoadSave and
// returns the slot number, or -1 on failure. Later calls pass that number back, and it is checked
// against the slot's status before the record behind it is used. InitFileFunctions has to run
// first, as it clears both tables and registers the calls; FINALIZE_Function_File closes what
// scripts left open.
constexpr int kSlots = 32;                        // slots 1 to 31 are used

// The path is kept for as long as the file is open because F_FileBinRewrite reopens the file by
// it. The mode is checked by the byte calls themselves, so a wrong direction is caught before
// LoadSave is asked.
struct BinFile {
    char* path;                                   // own copy
    int32_t mode;                                 // 0 read, 1 write, 2 read and write
    _QFFILE* file;
};

// Holds no direction: whether the file is read or written is told by g_textStatus alone.
struct TextFile {
    char* path;                                   // own copy, or "FileFromString"
    _QFFILE* file;
};

// The status arrays decide whether a slot is open, not the pointers beside them: after a failed
// open, a closed slot can still hold a path. Slot 0 is never handed out, so a script's 0 is not a
// valid file number.
BinFile g_binFiles[kSlots];
uint8_t g_binStatus[kSlots];                      // 1 open
TextFile g_textFiles[kSlots];
int32_t g_textStatus[kSlots];                     // 0 closed, 1 reading, 2 writing

// Prefers the save area's copy, then the game files'; the save-area path otherwise.
std::string ChoosePath(const char* name, bool saveWhenMissing)
{
    char path[2048];
    if (LoadSave::_TryGetSaveFilePath(name, path, sizeof path)) return path;
    if (LoadSave::_TryGetBundleFilePath(name, path, sizeof path)) return path;
    // With saveWhenMissing false, an empty string tells F_FileTextOpenRead that neither area has
    // the file. F_FileBinOpen passes true, so a name found nowhere still gets a path at which a
    // new file can be created.
    if (!saveWhenMissing) return std::string();
    LoadSave::_GetSaveFileName(path, sizeof path, name);
    return path;
}

// Used for text writing, which goes to the save area even when the game files hold the same name.
// An empty result means the name was refused.
std::string SavePathOf(const char* name)
{
    char path[2048];
    LoadSave::_GetSaveFileName(path, sizeof path, name);
    return path;
}

// Finds the lowest closed slot but does not mark it as taken. The caller sets the status only once
// the file is open, so any failure in between leaves the slot free. The path released here is one
// left by an earlier failed open.
int FreeBinSlot()
{
    for (int i = 1; i < kSlots; ++i) {
        if (g_binStatus[i] != 1) {
            MemoryManager::Free(g_binFiles[i].path);
            g_binFiles[i].path = nullptr;
            return i;
        }
    }
    QFError("Cannot open another file (maximum exceeded).");
    return -1;
}

// Works like FreeBinSlot: the slot stays free until the caller sets its status, and a path left by
// a failed open is released before the slot is reused.
int FreeTextSlot()
{
    for (int i = 1; i < kSlots; ++i) {
        if (g_textStatus[i] == 0) {
            MemoryManager::Free(g_textFiles[i].path);
            g_textFiles[i].path = nullptr;
            return i;
        }
    }
    QFError("Cannot open another file (maximum exceeded).");
    return -1;
}

// Gate for the calls that work on an open binary file. The range is tested before the status, so a
// number such as 0, -1 or 32 never indexes the table. Close and rewrite make the same test
// themselves to give their own messages.
BinFile* OpenBin(Args args)
{
    const int n = QFGetInt32(args, 0);
    if (n < 1 || n >= kSlots || g_binStatus[n] != 1) {
        QFError("File is not opened.");
        return nullptr;
    }
    return &g_binFiles[n];
}

// Requires one exact status: 1 for the reading calls, 2 for the writing ones. A file open in the
// other direction is therefore refused with the caller's message, just like a closed one.
_QFFILE* TextFor(Args args, int32_t status, const char* message)
{
    const int n = QFGetInt32(args, 0);
    if (n < 1 || n >= kSlots || g_textStatus[n] != status) {
        QFError("%s", message);
        return nullptr;
    }
    return g_textFiles[n].file;
}

// ---------------------------------------------------------------- binary files

void F_FileBinOpen(RValue& result, CInstance*, CInstance*, int, Args args)
{
    // Set first, so that every early return below reports failure. It also makes the result a
    // real, which is why success only has to overwrite val.
    SetReal(&result, -1.0);
    const char* name = QFGetString(args, 0);
    const int mode = QFGetInt32(args, 1);
    const int slot = FreeBinSlot();
    if (slot < 0 || name == nullptr) return;
    const std::string path = ChoosePath(name, true);
    // Stored before the open is tried. If that fails, the status stays 0 and the next FreeBinSlot
    // that picks this slot, or the shutdown, releases the copy.
    g_binFiles[slot].path = qf_strdup(path.c_str());
    // Reading creates nothing, so only the writing modes need the folder to exist.
    if (mode != 0) EnsureDirectoryIsCreated(path.c_str());
    _QFFILE* file = LoadSave::fopen(path.c_str(), mode == 0 ? "rb" : mode == 1 ? "wb" : "rw");
    if (file == nullptr) {
        dbg_csol->Output("Error opening binary file %s\n", name);
        return;
    }
    g_binFiles[slot].file = file;
    // Any number other than 0 and 1 is stored as 2, matching the mode string chosen above; mode 7,
    // for example, is kept as 2.
    g_binFiles[slot].mode = mode == 0 || mode == 1 ? mode : 2;
    g_binStatus[slot] = 1;
    result.val = slot;
}

void F_FileBinRewrite(RValue&, CInstance*, CInstance*, int, Args args)
{
    const int n = QFGetInt32(args, 0);
    if (n < 1 || n >= kSlots || g_binStatus[n] != 1) {
        QFError("Trying to rewrite unopened file.");
        return;
    }
    BinFile& f = g_binFiles[n];
    // The old handle is closed before the same path is opened again with \"wb+\", which empties
    // the file. Mode 1 is then recorded whatever the file was opened with, so F_FileBinReadByte
    // reports an error from here on.
    LoadSave::fclose(f.file);
    f.file = LoadSave::fopen(f.path, "wb+");
    LoadSave::fseek(f.file, 0, 0);
    f.mode = 1;
}

void F_FileBinClose(RValue& result, CInstance*, CInstance*, int, Args args)
{
    const int n = QFGetInt32(args, 0);
    if (n < 1 || n >= kSlots || g_binStatus[n] != 1) {
        QFError("Trying to close unopened file.");
        return;
    }
    BinFile& f = g_binFiles[n];
    // The result tells whether closing succeeded, but the slot is released either way, so a script
    // cannot retry a failed close on the same number.
    const bool saved = LoadSave::fclose(f.file);
    SetReal(&result, saved ? 1.0 : 0.0);
    f.file = nullptr;
    MemoryManager::Free(f.path);
    f.path = nullptr;
    g_binStatus[n] = 0;
}

void F_FileBinPosition(RValue& result, CInstance*, CInstance*, int, Args args)
{
    if (BinFile* f = OpenBin(args)) SetReal(&result, LoadSave::ftell(f->file));
}

// The bytes the file holds (the grow buffer behind it may be larger).
void F_FileBinSize(RValue& result, CInstance*, CInstance*, int, Args args)
{
    if (BinFile* f = OpenBin(args)) SetReal(&result, f->file->m_pBuffer->m_UsedSize);
}

void F_FileBinSeek(RValue&, CInstance*, CInstance*, int, Args args)
{
    if (BinFile* f = OpenBin(args)) LoadSave::fseek(f->file, QFGetInt32(args, 1), 0);
}

void F_FileBinReadByte(RValue& result, CInstance*, CInstance*, int, Args args)
{
    BinFile* f = OpenBin(args);
    if (f == nullptr) return;
    uint8_t byte = 0;
    // A file in mode 1 is refused before any read. Reading at the end yields no byte and takes the
    // same branch, so the script gets 0 together with the error; a 0 without an error is a real
    // zero byte.
    if (f->mode == 1 || LoadSave::fread(&byte, 1, 1, f->file) != 1) {
        SetReal(&result, 0.0);
        QFError("Error reading byte.");
        return;
    }
    SetReal(&result, byte);
}

void F_FileBinWriteByte(RValue&, CInstance*, CInstance*, int, Args args)
{
    BinFile* f = OpenBin(args);
    if (f == nullptr) return;
    // Only the low eight bits are kept: 300 is written as 44 and -1 as 255.
    const uint8_t byte = uint8_t(QFGetInt32(args, 1));
    // A file opened for reading ignores the write without an error.
    if (f->mode != 0) LoadSave::fwrite(&byte, 1, 1, f->file);
}

// ---------------------------------------------------------------- text files

void F_FileTextOpenFromString(RValue& result, CInstance*, CInstance*, int, Args args)
{
    SetReal(&result, -1.0);
    const int slot = FreeTextSlot();
    if (slot < 0) return;
    // The mask strips the flag bits so that only the value's kind is compared. Returning here
    // costs nothing, as the slot found above has not been marked.
    if ((args[0].kind & MASK_KIND_RVALUE) != VALUE_STRING) {
        dbg_csol->Output("ERROR!!! :: wrong type for filename\n");
        return;
    }
    const char* text = RValueText(args[0]);
    const int length = int(std::strlen(text));
    auto* buffer = new IBuffer(length, eBuffer_Format_Grow, 1);
    if (length > 0) std::memcpy(buffer->m_pData, text, size_t(length));
    // The read loops stop at m_UsedSize, not at the buffer's capacity, so it must be set to the
    // text's length or the text would not be seen. For empty text it is 0 and reading ends at
    // once.
    buffer->m_UsedSize = length;
    g_textFiles[slot].file = new _QFFILE{buffer, true, nullptr, false};
    g_textFiles[slot].path = qf_strdup("FileFromString");
    g_textStatus[slot] = 1;
    result.val = slot;
}

void F_FileTextOpenRead(RValue& result, CInstance*, CInstance*, int, Args args)
{
    SetReal(&result, -1.0);
    const char* name = QFGetString(args, 0);
    const int slot = FreeTextSlot();
    if (slot < 0) return;
    // A null name becomes an empty path and so shares the branch for a file that was not found.
    const std::string path = name != nullptr ? ChoosePath(name, false) : std::string();
    if (path.empty()) {
        dbg_csol->Output("ERROR!!! :: Failed to open file: %s\n", name != nullptr ? name : "");
        return;
    }
    g_textFiles[slot].path = qf_strdup(path.c_str());
    _QFFILE* file = LoadSave::fopen(path.c_str(), "rt");
    if (file == nullptr) {
        dbg_csol->Output("ERROR!!! :: Failed to open file: %s\n", path.c_str());
        return;
    }
    g_textFiles[slot].file = file;
    g_textStatus[slot] = 1;
    result.val = slot;
}

void OpenTextForWriting(RValue& result, Args args, bool append)
{
    SetReal(&result, -1.0);
    const char* name = QFGetString(args, 0);
    const int slot = FreeTextSlot();
    if (slot < 0 || name == nullptr) return;
    const std::string path = SavePathOf(name);
    // A name outside the file areas could never be saved: refused now, not lost at close.
    if (path.empty()) {
        dbg_csol->Output("ERROR!!! :: Failed to open file: %s\n", name);
        return;
    }
    // Appending to a file that exists only among the game files first copies it into the save
    // area, so the new text follows the shipped content. Once a saved copy exists, the copy is
    // skipped and earlier additions are kept.
    if (append && !LoadSave::SaveFileExists(name) && LoadSave::BundleFileExists(name)) {
        int size = 0;
        uint8_t* data = LoadSave::ReadBundleFile(name, &size);
        if (data != nullptr) LoadSave::WriteFile(path.c_str(), data, size);
        MemoryManager::Free(data);
    }
    EnsureDirectoryIsCreated(path.c_str());
    g_textFiles[slot].path = qf_strdup(path.c_str());
    _QFFILE* file = LoadSave::fopen(path.c_str(), append ? "a+" : "w");
    if (file == nullptr) return;
    g_textFiles[slot].file = file;
    g_textStatus[slot] = 2;
    result.val = slot;
}

void F_FileTextOpenWrite(RValue& result, CInstance*, CInstance*, int, Args args)
{
    OpenTextForWriting(result, args, false);
}

void F_FileTextOpenAppend(RValue& result, CInstance*, CInstance*, int, Args args)
{
    OpenTextForWriting(result, args, true);
}

void F_FileTextClose(RValue& result, CInstance*, CInstance*, int, Args args)
{
    const int n = QFGetInt32(args, 0);
    if (n < 1 || n >= kSlots) {
        QFError("Trying to close text file that has not been opened.");
        return;
    }
    SetReal(&result, 0.0);
    // A valid number whose slot is already closed is no error and gives 0; only a number outside 1
    // to 31 is reported. The result becomes 1 only when LoadSave::fclose succeeds.
    if (g_textStatus[n] == 1 || g_textStatus[n] == 2) {
        MemoryManager::Free(g_textFiles[n].path);
        g_textFiles[n].path = nullptr;
        if (LoadSave::fclose(g_textFiles[n].file)) result.val = 1.0;
        g_textFiles[n].file = nullptr;
    }
    g_textStatus[n] = 0;
}

void F_FileTextEof(RValue& result, CInstance*, CInstance*, int, Args args)
{
    if (_QFFILE* f = TextFor(args, 1, "File is not opened for reading.")) SetReal(&result, LoadSave::qffeof(f) ? 1.0 : 0.0);
}

void F_FileTextEoln(RValue& result, CInstance*, CInstance*, int, Args args)
{
    if (_QFFILE* f = TextFor(args, 1, "File is not opened for reading.")) SetReal(&result, LoadSave::qffeoln(f) ? 1.0 : 0.0);
}

void F_FileTextReadString(RValue& result, CInstance*, CInstance*, int, Args args)
{
    _QFFILE* f = TextFor(args, 1, "File is not opened for reading.");
    if (f == nullptr) return;
    std::string text;
    IBuffer* b = f->m_pBuffer;
    // Stops in front of the line break and leaves it unread, so repeated calls on the same line
    // give empty strings until F_FileTextReadln moves past it. With \"ab\\r\\ncd\", this returns
    // \"ab\", readln then returns \"\\r\\n\", and the next call returns \"cd\".
    while (b->m_Tell < b->m_UsedSize) {
        const uint8_t c = b->m_pData[b->m_Tell];
        if (c == '\r' || c == '\n') break;
        ++b->m_Tell;
        // Bytes of 0xFF are consumed but left out of the result.
        if (c != 0xFF) text += char(c);
    }
    QFCreateString(&result, text.c_str());
}

void F_FileTextReadln(RValue& result, CInstance*, CInstance*, int, Args args)
{
    _QFFILE* f = TextFor(args, 1, "File is not opened for reading.");
    if (f == nullptr) return;
    std::string text;
    IBuffer* b = f->m_pBuffer;
    while (b->m_Tell < b->m_UsedSize) {
        // Unlike F_FileTextReadString, this consumes the line feed and includes it in the result,
        // along with a carriage return before it. A last line without a line feed ends at
        // m_UsedSize.
        const uint8_t c = b->m_pData[b->m_Tell++];
        text += char(c);
        if (c == '\n') break;
    }
    QFCreateString(&result, text.c_str());
}

void F_FileTextReadReal(RValue& result, CInstance*, CInstance*, int, Args args)
{
    _QFFILE* f = TextFor(args, 1, "File is not opened for reading.");
    if (f == nullptr) return;
    // Starts at 0 so that the script gets a defined number even if freadreal stores nothing.
    double value = 0.0;
    LoadSave::freadreal(f, &value);
    SetReal(&result, value);
}

void F_FileTextWriteString(RValue&, CInstance*, CInstance*, int, Args args)
{
    _QFFILE* f = TextFor(args, 2, "File not opened for writing.");
    if (f == nullptr) return;
    LoadSave::fputs(f, QFGetString(args, 1));
}

void F_FileTextWriteReal(RValue&, CInstance*, CInstance*, int, Args args)
{
    _QFFILE* f = TextFor(args, 2, "File not opened for writing.");
    if (f == nullptr) return;
    char text[64];
    // The trailing space keeps consecutive numbers apart. %g keeps six significant digits, so
    // 1234567 is written as \"1.23457e+06 \" and does not read back exactly.
    snprintf(text, sizeof text, "%g ", QFGetReal(args, 1));
    LoadSave::fputs(f, text);
}

void F_FileTextWriteln(RValue&, CInstance*, CInstance*, int, Args args)
{
    if (_QFFILE* f = TextFor(args, 2, "File not opened for writing.")) LoadSave::fputs(f, "\r\n");
}

}  // namespace

void InitFileFunctions()
{
    // Overwrites the records without closing or freeing anything, so this must not run while files
    // are open; FINALIZE_Function_File is the one that releases them.
    for (int i = 0; i < kSlots; ++i) {
        g_binFiles[i] = BinFile{nullptr, 0, nullptr};
        g_binStatus[i] = 0;
        g_textFiles[i] = TextFile{nullptr, nullptr};
        g_textStatus[i] = 0;
    }
    // The number is the argument count and has to cover the highest index the function reads:
    // file_bin_seek reads args[1] and so registers 2.
    Function_Add("file_bin_open", F_FileBinOpen, 2, false);
    Function_Add("file_bin_rewrite", F_FileBinRewrite, 1, false);
    Function_Add("file_bin_close", F_FileBinClose, 1, false);
    Function_Add("file_bin_position", F_FileBinPosition, 1, false);
    Function_Add("file_bin_size", F_FileBinSize, 1, false);
    Function_Add("file_bin_seek", F_FileBinSeek, 2, false);
    Function_Add("file_bin_read_byte", F_FileBinReadByte, 1, false);
    Function_Add("file_bin_write_byte", F_FileBinWriteByte, 2, false);
    Function_Add("file_text_open_from_string", F_FileTextOpenFromString, 1, false);
    Function_Add("file_text_open_read", F_FileTextOpenRead, 1, false);
    Function_Add("file_text_open_write", F_FileTextOpenWrite, 1, false);
    Function_Add("file_text_open_append", F_FileTextOpenAppend, 1, false);
    Function_Add("file_text_close", F_FileTextClose, 1, false);
    Function_Add("file_text_read_string", F_FileTextReadString, 1, false);
    Function_Add("file_text_read_real", F_FileTextReadReal, 1, false);
    Function_Add("file_text_readln", F_FileTextReadln, 1, false);
    Function_Add("file_text_eof", F_FileTextEof, 1, false);
    Function_Add("file_text_eoln", F_FileTextEoln, 1, false);
    Function_Add("file_text_write_string", F_FileTextWriteString, 2, false);
    Function_Add("file_text_write_real", F_FileTextWriteReal, 2, false);
    Function_Add("file_text_writeln", F_FileTextWriteln, 1, false);
    InitFileSystemFunctions();
    InitIniFunctions();
    InitHttpFunctions();
    InitJsonFunctions();
    InitZipFunctions();
    InitCsvFunctions();
}

// Text files are closed too: text written and never closed would be lost.
void FINALIZE_Function_File()
{
    for (int i = 1; i < kSlots; ++i) {
        // Only open slots have a file to close, but the paths are freed for closed slots too,
        // since a failed open can leave one behind. Resetting the records keeps a second run from
        // freeing them again.
        if (g_binStatus[i] == 1) LoadSave::fclose(g_binFiles[i].file);
        MemoryManager::Free(g_binFiles[i].path);
        g_binFiles[i] = BinFile{nullptr, 0, nullptr};
        g_binStatus[i] = 0;
        if (g_textStatus[i] != 0) LoadSave::fclose(g_textFiles[i].file);
        MemoryManager::Free(g_textFiles[i].path);
        g_textFiles[i] = TextFile{nullptr, nullptr};
        g_textStatus[i] = 0;
    }
    // ... and so is the open INI file: edits not yet closed would be lost with the game.
    QFFree(QFTWS_ini_close());
    FINALIZE_FileSystemFunctions();
    // The asynchronous request list is left as it is: forgetting its head would lose
    // every record on it (a gamepad's connect events, buffer saves and loads with their
    // copies) for good, as nothing frees them afterwards.
}
