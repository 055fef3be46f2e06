#!/usr/bin/python3
"""The bindings' section of the settings file, as Python's configparser sees it:

    keys_ini.py read FILE             prints "name=value" per entry of section "keys",
                                      a value's enclosing double quotes (which the
                                      runner's INI writer adds) taken off
    keys_ini.py write FILE name=value...   writes a file holding only those entries
"""
import configparser
import sys


def main(mode, path, *pairs):
    config = configparser.ConfigParser()
    config.optionxform = str
    if mode == "read":
        config.read(path, encoding="utf-8")
        for name, value in config["keys"].items():
            if len(value) >= 2 and value[0] == value[-1] == '"':
                value = value[1:-1]
            print(f"{name}={value}")
    else:
        config["keys"] = dict(pair.split("=", 1) for pair in pairs)
        with open(path, "w", encoding="utf-8") as f:
            config.write(f)


if __name__ == "__main__":
    main(*sys.argv[1:])
