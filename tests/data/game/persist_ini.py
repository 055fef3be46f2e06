#!/usr/bin/python3
"""The settings file "pelmont.ini" as Python's configparser sees it:

    persist_ini.py dump FILE                 prints every section as "[name]" and every
                                             entry as "key=value", in file order, a value's
                                             enclosing double quotes (which the runner's INI
                                             writer adds) taken off
    persist_ini.py write FILE sec.key=value...   writes a file holding only those entries,
                                             sections in the order first named
"""
import configparser
import sys


def main(mode, path, *pairs):
    config = configparser.ConfigParser(interpolation=None)
    config.optionxform = str
    if mode == "dump":
        config.read(path, encoding="utf-8")
        for section in config.sections():
            print(f"[{section}]")
            for name, value in config[section].items():
                if len(value) >= 2 and value[0] == value[-1] == '"':
                    value = value[1:-1]
                print(f"{name}={value}")
    else:
        for pair in pairs:
            where, value = pair.split("=", 1)
            section, name = where.split(".", 1)
            if not config.has_section(section):
                config.add_section(section)
            config[section][name] = value
        with open(path, "w", encoding="utf-8") as f:
            config.write(f)


if __name__ == "__main__":
    main(*sys.argv[1:])
