#!/usr/bin/python3
"""Expected values for the runner's start-up tests, from Python's own modules:

    start_up/options.ini         written by configparser (key case kept)
    start_up/expected.json       its sections and keys as configparser reads them back,
                                 shlex.split of command lines, and the header's time lines
                                 from datetime for a set of time stamps.

Run with Debian's /usr/bin/python3; the output is committed."""

import configparser
import datetime
import json
import os
import shlex

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "start_up")


def main():
    os.makedirs(OUT, exist_ok=True)
    ini = configparser.ConfigParser()
    ini.optionxform = str
    ini["Mac"] = {"DisplayName": "Pelmont Racer", "Copyright": "(c) 2026 Pelmont", "MajorVersion": "3",
                  "MinorVersion": "14", "BuildVersion": "159", "OrientLandscape": "0", "OrientPortrait": "True",
                  "Debug": "1", "Trace": "0", "PreGraphicsInitFile": "libone.so", "PreGraphicsInitArg": "first arg"}
    ini["IPAD_OPTIONS"] = {"CLICK_ON_TAP": "1"}
    ini["Extra"] = {"PreGraphicsInitFile": "libtwo.so"}
    path = os.path.join(OUT, "options.ini")
    with open(path, "w") as out:
        ini.write(out)
    back = configparser.ConfigParser()
    back.optionxform = str
    back.read(path)
    sections = {name: dict(back[name]) for name in back.sections()}

    lines = [
        '-game "/tmp/a folder/game.ios" -debug',
        '-debug -game file.ios',
        'a"b c"d',
        '  -noaudio\t-inawindow   -sleepmargin 4  ',
        '-monitor main -profiledump "out put.txt" 250',
        'x "" y',
        '"-ga"me quoted_switch',
        'one two three four five six seven eight nine ten',
    ]
    tokens = [{"line": line, "tokens": shlex.split(line)} for line in lines]

    stamps = [0, 1, 59, 86399, 86400, 951782400, 1700000000, 1709208000, 2147483647, 4102444800, -1, -86401]
    times = []
    for stamp in stamps:
        t = datetime.datetime(1970, 1, 1, tzinfo=datetime.timezone.utc) + datetime.timedelta(seconds=stamp)
        times.append({"stamp": stamp, "line": "written - %d/%d/%d %d:%d:%d\n" % (
            t.day, t.month - 1, t.year - 1900, t.hour, t.minute, t.second)})

    with open(os.path.join(OUT, "expected.json"), "w") as out:
        json.dump({"ini": sections, "tokens": tokens, "times": times}, out, indent=1, sort_keys=True)
        out.write("\n")


if __name__ == "__main__":
    main()
