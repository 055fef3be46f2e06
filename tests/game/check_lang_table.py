#!/usr/bin/env python3
"""Checks the game's text table (game/foundation/lang_table.inc).

Usage: python3 tests/game/check_lang_table.py PATH/TO/lang_table.inc

Parses the LANG_TEXT rows and checks the rules every text must follow: the
key set and its order, the sprite font's character set, the blanks that
callers rely on when they join texts with numbers and names, the help
screen's line length and marks, and the texts other code searches or shows
as they are. Prints one line per fault, then "N passed, M failed" (N and M
count rules); exits 1 if any rule failed.
"""

import re
import sys

LANGS = ("de", "en", "fr")
KEY_COUNT = 352
DISTINCT_TEXTS = 913  # planned count of distinct texts; reported, not enforced
MAX_LEN = 63  # longest text that still fits the screens that wrap it
HELP_MAX_LEN = 39  # the help screen's line width
ROW = re.compile(r'^LANG_TEXT\("([^"\\]*)", "([^"\\]*)", "([^"\\]*)", "([^"\\]*)"\)$')
KEY = re.compile(r"^[a-z0-9_]+$")
CHARSET = re.compile(r"^[A-Z0-9 !%()+,\-./:=>?]*$")
HELP_KEY = re.compile(r"^help[0-9]+_[0-9]+$")
HELP_MARK = re.compile(r"%[A-Z]")
EDGE_KEYS = 20
# Hints that name two inputs; the screens rely on the three-blank gap.
GAP_KEYS = ("hint_bind_col", "hint_garage_nav", "hint_lr_open", "hint_name_col",
            "hint_options", "hint_select", "lan_hint_ip", "press_key",
            "press_pad", "sc_paging")
# Ability texts name the horn's default key, which is not replaced.
H_KEYS = ("veh_hand", "veh_horn", "veh_siren", "veh_warp")
CHEAT_NAMES = ("cheat_dmc", "cheat_fest", "cheat_ghost", "cheat_police", "cheat_turbo")
OWN_NAMES = {"lang_de": ("de", "DEUTSCH"), "lang_en": ("en", "ENGLISH"),
             "lang_fr": ("fr", "FRANCAIS")}


def parse(path):
    """Returns (rows, bad_lines): rows is a list of (line_no, key, {lang: text})."""
    rows, bad = [], []
    with open(path, encoding="ascii", errors="replace") as f:
        for no, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("//"):
                continue
            m = ROW.match(line)
            if m:
                rows.append((no, m.group(1), dict(zip(LANGS, m.groups()[1:]))))
            else:
                bad.append((no, line))
    return rows, bad


def edges(text):
    return len(text) - len(text.lstrip(" ")), len(text) - len(text.rstrip(" "))


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    try:
        rows, bad_lines = parse(argv[1])
    except OSError as e:
        print("cannot read the text table %s: %s" % (argv[1], e.strerror), file=sys.stderr)
        return 2
    table = {}
    for _, key, texts in rows:
        table.setdefault(key, texts)  # duplicates are reported below
    keys = [key for _, key, _ in rows]
    results = []  # (rule, [fault lines])

    def rule(name, faults):
        results.append((name, faults))

    rule("every line is a comment or a LANG_TEXT row",
         ["line %d: %s" % (no, text) for no, text in bad_lines])
    rule("%d keys" % KEY_COUNT,
         [] if len(keys) == KEY_COUNT else ["%d keys found" % len(keys)])
    seen, dups = set(), []
    for key in keys:
        if key in seen:
            dups.append("%s: listed twice" % key)
        seen.add(key)
    rule("each key once", dups)
    rule("keys ascending by bytes",
         ["%s: not after %s" % (b, a) for a, b in zip(keys, keys[1:])
          if a.encode() >= b.encode()])
    rule("key pattern [a-z0-9_]+",
         ["%s: bad key" % k for k in keys if not KEY.match(k)])
    rule("no empty text",
         ["%s %s: empty" % (k, l) for k, t in table.items() for l in LANGS if not t[l]])
    rule("font character set",
         ["%s %s: %r" % (k, l, t[l]) for k, t in table.items() for l in LANGS
          if not CHARSET.match(t[l])])
    rule("at most %d characters" % MAX_LEN,
         ["%s %s: %d characters" % (k, l, len(t[l])) for k, t in table.items()
          for l in LANGS if len(t[l]) > MAX_LEN])

    edge_keys = sorted(k for k, t in table.items() if edges(t["en"]) != (0, 0))
    rule("%d keys with edge blanks" % EDGE_KEYS,
         [] if len(edge_keys) == EDGE_KEYS else
         ["%d English texts begin or end with a blank: %s" % (len(edge_keys), " ".join(edge_keys))])
    faults = []
    for k, t in table.items():
        for l in ("de", "fr"):
            if edges(t[l]) != edges(t["en"]):
                faults.append("%s %s: blanks (leading, trailing) %s, English %s"
                              % (k, l, edges(t[l]), edges(t["en"])))
    rule("edge blanks as in English", faults)
    goals = table.get("goals_found")
    rule("goals_found ends with two blanks",
         ["goals_found: missing"] if goals is None else
         ["goals_found %s: %r" % (l, goals[l]) for l in LANGS
          if edges(goals[l])[1] != 2])

    faults = []
    for k in GAP_KEYS:
        if k not in table:
            faults.append("%s: missing" % k)
            continue
        faults += ["%s %s: no three-blank gap" % (k, l) for l in LANGS
                   if "   " not in table[k][l]]
    rule("two-input hints keep the three-blank gap", faults)
    rule("three blanks only in two-input hints",
         ["%s %s: %r" % (k, l, t[l]) for k, t in table.items() if k not in GAP_KEYS
          for l in LANGS if "   " in t[l].strip(" ")])

    help_keys = sorted(k for k in table if HELP_KEY.match(k))
    wanted = sorted("help%d_%d" % (p, n) for p in range(3) for n in range(6))
    rule("help lines help0_0..help2_5",
         ["help keys are %s" % " ".join(help_keys)] if help_keys != wanted else [])
    rule("help lines at most %d characters" % HELP_MAX_LEN,
         ["%s %s: %d characters" % (k, l, len(table[k][l])) for k in help_keys
          for l in LANGS if len(table[k][l]) > HELP_MAX_LEN])
    faults = []
    for k in help_keys:
        marks_en = set(HELP_MARK.findall(table[k]["en"]))
        for l in ("de", "fr"):
            marks = set(HELP_MARK.findall(table[k][l]))
            # The French line has no room for the horn key's name.
            want = marks_en - {"%H"} if (k, l) == ("help2_0", "fr") else marks_en
            if marks != want:
                faults.append("%s %s: marks %s, want %s"
                              % (k, l, sorted(marks), sorted(want)))
    rule("help marks as in English", faults)
    rule("help paragraphs open as in English",
         ["%s %s: '>' differs from English" % (k, l) for k in help_keys
          for l in ("de", "fr")
          if table[k][l].startswith(">") != table[k]["en"].startswith(">")])

    faults = []
    if "key_unknown" in table and "cheat_unknown" in table:
        for l in LANGS:
            unknown = table["key_unknown"][l]
            if unknown not in table["cheat_unknown"][l]:
                faults.append("cheat_unknown %s: lacks %r" % (l, unknown))
            for msg in ("cheat_found", "cheat_already"):
                for name in CHEAT_NAMES:
                    shown = table.get(msg, {}).get(l, "") + table.get(name, {}).get(l, "")
                    if unknown in shown:
                        faults.append("%s %s: %r holds %r" % (msg, l, shown, unknown))
    else:
        faults.append("key_unknown or cheat_unknown missing")
    rule("only cheat_unknown holds key_unknown's text", faults)
    rule("ability texts begin with the key H",
         ["%s %s: %r" % (k, l, table.get(k, {}).get(l)) for k in H_KEYS for l in LANGS
          if not table.get(k, {}).get(l, "").startswith("H ")])
    rule("each language named in itself",
         ["%s %s: %r, want %r" % (k, l, table.get(k, {}).get(l), name)
          for k, (l, name) in OWN_NAMES.items() if table.get(k, {}).get(l) != name])

    failed = 0
    for name, faults in results:
        if faults:
            failed += 1
            for fault in faults:
                print("FAIL %s: %s" % (name, fault))

    distinct = {t[l] for t in table.values() for l in LANGS}
    print("info: %d distinct texts (planned %d)" % (len(distinct), DISTINCT_TEXTS))
    for l in LANGS:
        if table:
            k = max(table, key=lambda k: (len(table[k][l]), k))
            print("info: longest %s text: %s, %d characters" % (l, k, len(table[k][l])))
    print("%d passed, %d failed" % (len(results) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
