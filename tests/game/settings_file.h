// The game's settings file as Python's configparser reads it
// (tests/data/game/persist_ini.py), and a command's output.
#pragma once

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>
#include "support/suite_paths.h"

inline std::string Shell(const std::string& command)
{
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    char buffer[512];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) out += buffer;
    return out;
}

// Each section as "[name]" and each entry as "key=value", in file order.
inline std::vector<std::string> SettingsLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::istringstream out(Shell("/usr/bin/python3 " + std::string(TW_TEST_DATA) + "/game/persist_ini.py dump " + path));
    for (std::string line; std::getline(out, line);) lines.push_back(line);
    return lines;
}

// The value of one entry, "<none>" when absent.
inline std::string SettingsValue(const std::string& path, const std::string& section, const std::string& key)
{
    std::string current;
    for (const std::string& line : SettingsLines(path)) {
        if (line.starts_with("[")) current = line.substr(1, line.size() - 2);
        else if (current == section && line.substr(0, line.find('=')) == key) return line.substr(line.find('=') + 1);
    }
    return "<none>";
}
