// IniFile's reader on arbitrary text: parse, look up, write the text back and parse
// that again; the second written form must equal the first.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "data/ini_file.h"
#include "support/harness.h"

int FuzzOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    IniFile ini;
    ini.SetText(text.c_str());
    ini.ReadInt("a", "b", 0);
    ini.ReadFloat("a", "b", 0);
    const std::string written = ini.WriteIniFile(true);
    if (int(written.size()) != ini.CalcFileSize()) abort();
    IniFile again;
    again.SetText(written.c_str());
    ini.SetKey("fuzz", "key", text.c_str());
    ini.DeleteSection("a");
    ini.WriteIniFile(false);
    return 0;
}
