// builtin_table: prints docs/builtins.md, the built-ins a game's code can call, from the
// runtime's own registration. It registers them as the runner's start-up does (every
// area in order, then the views), marks where each area begins by the area's start-up
// text, and lists each name once, in the area whose row the name finally points at.
//
// Each built-in's line of what it does comes from descriptions/AREA.tsv beside this file
// ("name<TAB>what it does"); a built-in without one, or a line naming no built-in, is
// reported on standard error and fails the run.
//
//   builtin_table            the document, on standard output
//   builtin_table FILE       the same, written to FILE
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/runtime_error.h"
#include "draw/camera_manager.h"
#include "platform/builtin_registration.h"
#include "script/code_function.h"
#include "script/registration_rows.h"

namespace {

struct Area {
    std::string heading;
    int first;                                    // the area's first row in the function table
};

// Start-up texts are "Game..", "Math..": each one opens an area at the table's size.
class AreaMarks : public tagIConsole {
public:
    bool Create(const wchar_t*, bool) override { return true; }
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)))
    {
        char text[256];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        std::string line = text;
        if (line.size() > 2 && line.compare(line.size() - 2, 2, "..") == 0)
            areas.push_back({line.substr(0, line.size() - 2), the_numb});
    }

    std::vector<Area> areas;
};

// name -> its line, from every descriptions/*.tsv (files in name order, so a name given
// twice is a fault of the files, reported).
std::map<std::string, std::string> ReadDescriptions(std::vector<std::string>& faults)
{
    std::map<std::string, std::string> lines;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(TW_BUILTIN_DESCRIPTIONS))
        if (entry.path().extension() == ".tsv") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto& path : files) {
        std::ifstream in(path);
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            if (line.empty() || line[0] == '#') continue;
            const size_t tab = line.find('\t');
            const std::string where = path.filename().string() + ":" + std::to_string(number);
            if (tab == std::string::npos || tab == 0 || tab + 1 == line.size()) {
                faults.push_back(where + ": not \"name<TAB>what it does\"");
                continue;
            }
            std::string text;   // a bar would end the table's cell
            for (const char c : line.substr(tab + 1)) text += c == '|' ? std::string("\\|") : std::string(1, c);
            if (!lines.emplace(line.substr(0, tab), text).second)
                faults.push_back(where + ": " + line.substr(0, tab) + " is described twice");
        }
    }
    return lines;
}

std::string Document(std::vector<std::string>& faults)
{
    AreaMarks marks;
    tagIConsole* const console = init_csol;
    init_csol = &marks;
    // A name registered twice is reported and taken by the later row; the report is
    // not part of the table.
    g_fSuppressErrors = true;
    g_fInhibitDefaultOutput = true;
    InitTWSFunctions();
    marks.areas.push_back({"Views", the_numb});
    CCameraManager::SetupTWSFunctions();
    g_fSuppressErrors = false;
    init_csol = console;

    const std::map<std::string, std::string> descriptions = ReadDescriptions(faults);
    std::set<std::string> listed;

    std::ostringstream out;
    out << "# Built-in functions\n\n"
           "Every built-in a game's code can call through the function table (with the helpers,\n"
           "`GameFunc f{\"name\"}` and `Call(self, other, f, args...)`; by hand, `SQFFuncRef{\"name\", 0}`\n"
           "and `QFTWS_CallLegacyFunction` with its id), by the area that registers it, with the\n"
           "number of arguments it takes (\"any\": a variable number) and what it does. A name\n"
           "the runtime lacks ends the game's load with `Unable to find function NAME`.\n\n"
           "This file is printed by `tools/builtin_table` from the runtime's own registration\n"
           "(`build/test/bin/builtin_table docs/builtins.md`) and the lines of\n"
           "`tools/builtin_table/descriptions/`, and a test fails when the two differ: do not\n"
           "edit it by hand.\n";
    for (size_t a = 0; a < marks.areas.size(); ++a) {
        const int first = marks.areas[a].first;
        const int end = a + 1 < marks.areas.size() ? marks.areas[a + 1].first : the_numb;
        std::ostringstream rows;
        int count = 0;
        for (int id = first; id < end; ++id) {
            const char* name = nullptr;
            TRoutine routine = nullptr;
            int arguments = -100;
            Code_Function_GET_the_function(id, &name, &routine, &arguments);
            if (name == nullptr) continue;
            const int32_t* final = the_functions_lookup.Find(name);
            if (final == nullptr || *final != id) continue;   // listed where its later row is
            // A row kept for a built-in not yet made, or one that does nothing, says so itself.
            std::string line;
            if (const auto description = descriptions.find(name); description != descriptions.end())
                line = description->second;
            else if (routine == F_NotAvailableYet)
                line = std::string("Not available yet: raises \"") + name + " is not available yet\".";
            else if (routine == F_StubFuncReal)
                line = "Does nothing in this runner; answers 0.";
            else
                faults.push_back(std::string(name) + " has no description");
            listed.insert(name);
            rows << "| `" << name << "` | " << (arguments < 0 ? std::string("any") : std::to_string(arguments))
                 << " | " << line << " |\n";
            ++count;
        }
        if (count == 0) continue;
        out << "\n## " << marks.areas[a].heading << "\n\n" << count << " built-ins.\n\n"
            << "| Built-in | Arguments | What it does |\n|---|---|---|\n" << rows.str();
    }
    for (const auto& [name, line] : descriptions)
        if (!listed.count(name)) faults.push_back(name + " is described but not registered");
    return out.str();
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> faults;
    const std::string text = Document(faults);
    for (const std::string& fault : faults) std::cerr << "builtin_table: " << fault << "\n";
    if (argc < 2) {
        std::cout << text;
        return std::cout && faults.empty() ? 0 : 1;
    }
    std::ofstream file(argv[1], std::ios::binary);
    file << text;
    if (!file) {
        std::cerr << "builtin_table: cannot write " << argv[1] << "\n";
        return 1;
    }
    return faults.empty() ? 0 : 1;
}
