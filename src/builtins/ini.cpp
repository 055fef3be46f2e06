// The INI built-ins: one IniFile open at a time for scripts and compiled code.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "builtins/files.h"
#include "core/rvalue_convert.h"
#include "data/ini_file.h"
#include "script/code_error.h"
#include "script/code_function.h"

// Null while no file is open. The open functions create the object and CloseOpenIni deletes it, so
// a pointer returned by QFTWS_ini_open is valid until the next open or close.
IniFile* g_IniFile = nullptr;

namespace {

using Args = RValue*;

// Writes (when changed and named) and frees the open file; its written form.
std::string CloseOpenIni(bool* wasOpen)
{
    *wasOpen = g_IniFile != nullptr;
    if (g_IniFile == nullptr) return std::string();
    // The text has to be taken before the delete, as it comes from the object itself.
    std::string text = g_IniFile->WriteIniFile(true);
    delete g_IniFile;
    // The other functions test this pointer to learn whether a file is open, so it must not
    // outlive the object.
    g_IniFile = nullptr;
    return text;
}

void F_IniOpenFromString(RValue&, CInstance*, CInstance*, int, Args args)
{
    const uint32_t kind = args[0].kind & MASK_KIND_RVALUE;
    // An undefined or unset argument opens an empty file instead of being converted to text.
    const char* text = kind == VALUE_UNDEFINED || kind == VALUE_UNSET ? "" : QFGetString(args, 0);
    QFTWS_ini_open_from_string(text);
}

void F_IniOpen(RValue&, CInstance*, CInstance*, int, Args args)
{
    QFTWS_ini_open(QFGetString(args, 0));
}

void F_IniClose(RValue& result, CInstance*, CInstance*, int, Args)
{
    bool wasOpen;
    const std::string text = CloseOpenIni(&wasOpen);
    // With no file open the script gets an empty string and no error; QFTWS_ini_close tells that
    // case apart by returning null.
    QFCreateString(&result, text.c_str());
}

void F_IniReadString(RValue& result, CInstance*, CInstance*, int, Args args)
{
    if (g_IniFile == nullptr) {
        QFError("Trying to read from undefined INI file");
        return;
    }
    // Both names are copied before the next conversion, so neither depends on how long the
    // converted text lives.
    const std::string section = QFGetString(args, 0);
    const std::string key = QFGetString(args, 1);
    if (const IniFile::Key* k = g_IniFile->GetKey(section.c_str(), key.c_str())) {
        QFCreateString(&result, k->value.c_str());
        return;
    }
    // The default may be of another type than string, so it is turned into text, and this happens
    // only when the key is missing.
    ValueText text(args[2]);
    QFCreateString(&result, text.c_str());
}

void F_IniReadReal(RValue& result, CInstance*, CInstance*, int, Args args)
{
    const std::string section = QFGetString(args, 0);
    const std::string key = QFGetString(args, 1);
    const double def = QFGetReal(args, 2);
    // The check for an open file is left to the shared function, which reports the error and hands
    // back the default.
    SetReal(&result, QFTWS_ini_read_real(section.c_str(), key.c_str(), def));
}

void F_IniWriteString(RValue&, CInstance*, CInstance*, int, Args args)
{
    const std::string section = QFGetString(args, 0);
    const std::string key = QFGetString(args, 1);
    const std::string value = QFGetString(args, 2);
    // Tested after the arguments are converted, so an error in an argument comes up before this
    // one.
    if (g_IniFile == nullptr) {
        QFError("Trying to write to undefined INI file");
        return;
    }
    g_IniFile->SetKey(section.c_str(), key.c_str(), value.c_str());
}

void F_IniWriteReal(RValue&, CInstance*, CInstance*, int, Args args)
{
    const std::string section = QFGetString(args, 0);
    const std::string key = QFGetString(args, 1);
    QFTWS_ini_write_real(section.c_str(), key.c_str(), QFGetReal(args, 2));
}

void F_IniKeyExists(RValue& result, CInstance*, CInstance*, int, Args args)
{
    const std::string section = QFGetString(args, 0);
    const std::string key = QFGetString(args, 1);
    if (g_IniFile == nullptr) {
        QFError("Trying to read from undefined INI file");
        return;
    }
    SetReal(&result, g_IniFile->GetKey(section.c_str(), key.c_str()) != nullptr ? 1.0 : 0.0);
}

void F_IniSectionExists(RValue& result, CInstance*, CInstance*, int, Args args)
{
    const std::string section = QFGetString(args, 0);
    if (g_IniFile == nullptr) {
        QFError("Trying to read from undefined INI file");
        return;
    }
    SetReal(&result, g_IniFile->GetSection(section.c_str()) != nullptr ? 1.0 : 0.0);
}

void F_IniKeyDelete(RValue&, CInstance*, CInstance*, int, Args args)
{
    const std::string section = QFGetString(args, 0);
    const std::string key = QFGetString(args, 1);
    if (g_IniFile == nullptr) {
        QFError("Trying to change undefined INI file");
        return;
    }
    g_IniFile->DeleteKey(section.c_str(), key.c_str());
}

void F_IniSectionDelete(RValue&, CInstance*, CInstance*, int, Args args)
{
    const std::string section = QFGetString(args, 0);
    if (g_IniFile == nullptr) {
        QFError("Trying to change undefined INI file");
        return;
    }
    g_IniFile->DeleteSection(section.c_str());
}

}  // namespace

IniFile* QFTWS_ini_open(const char* name)
{
    // Without a name nothing is closed: the file that was open stays open, and null is returned.
    if (name == nullptr || name[0] == '\0') return nullptr;
    const std::string copy = name;   // the name may live in the text nursery
    bool wasOpen;
    // The previous file is written out before the new one is read, so reopening the same name sees
    // the changes just made.
    CloseOpenIni(&wasOpen);
    g_IniFile = new IniFile(copy.c_str(), true, false);
    return g_IniFile;
}

int QFTWS_ini_open_from_string(const char* text)
{
    // Copied before the close, which may release or reuse the memory the caller's text lives in.
    // Null counts as empty text.
    const std::string copy = text != nullptr ? text : "";
    bool wasOpen;
    CloseOpenIni(&wasOpen);
    g_IniFile = new IniFile();
    g_IniFile->SetText(copy.c_str());
    return 1;
}

char* QFTWS_ini_close()
{
    bool wasOpen;
    const std::string text = CloseOpenIni(&wasOpen);
    // The local string ends with this function, so the caller receives a separate copy.
    return wasOpen ? QFStrDup(text.c_str()) : nullptr;
}

double QFTWS_ini_read_real(const char* section, const char* key, double def)
{
    if (g_IniFile == nullptr) {
        QFError("Trying to read from undefined INI file");
        return def;
    }
    const IniFile::Key* k = g_IniFile->GetKey(section, key);
    // A key that exists but does not start with a number gives 0, not the default; "12abc" gives
    // 12.
    return k != nullptr ? std::strtod(k->value.c_str(), nullptr) : def;
}

void QFTWS_ini_write_real(const char* section, const char* key, double value)
{
    if (g_IniFile == nullptr) {
        QFError("Trying to write to undefined INI file");
        return;
    }
    // "%f" is the stored form; where it would lose the value (a tiny real printed
    // as zero, or one too long for the text) the shortest exact form is stored.
    char text[256];
    // Six decimals are kept, so 0.1234567 is stored as "0.123457". The returned length is what the
    // full text would need, even when it was cut.
    const int length = snprintf(text, sizeof text, "%f", value);
    // For example 1e-7 prints as "0.000000" and reads back as 0, and 1e300 needs 308 characters;
    // both are printed again with "%.17g", which fits. A true zero keeps the first form.
    const bool lost = length >= int(sizeof text) || (value != 0.0 && std::strtod(text, nullptr) == 0.0);
    if (lost) snprintf(text, sizeof text, "%.17g", value);
    g_IniFile->SetKey(section, key, text);
}

void InitIniFunctions()
{
    // The handlers index their arguments without looking at the count, so the number registered
    // has to cover the highest index used: ini_read_string reads args[2] and takes 3.
    Function_Add("ini_open_from_string", F_IniOpenFromString, 1, false);
    Function_Add("ini_open", F_IniOpen, 1, false);
    Function_Add("ini_close", F_IniClose, 0, false);
    Function_Add("ini_read_string", F_IniReadString, 3, false);
    Function_Add("ini_read_real", F_IniReadReal, 3, false);
    Function_Add("ini_write_string", F_IniWriteString, 3, false);
    Function_Add("ini_write_real", F_IniWriteReal, 3, false);
    Function_Add("ini_key_exists", F_IniKeyExists, 2, false);
    Function_Add("ini_section_exists", F_IniSectionExists, 1, false);
    Function_Add("ini_key_delete", F_IniKeyDelete, 2, false);
    Function_Add("ini_section_delete", F_IniSectionDelete, 1, false);
}
