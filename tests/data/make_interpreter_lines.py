#!/usr/bin/python3
# Line numbers of character positions in a source text, by Python's own line
# splitting, for the interpreter's line lookup. A position on a line feed belongs to
# the line the feed starts. A "#line name N" directive that follows a line feed after
# one more byte renumbers from its own line. Writes interpreter_lines.inc:
#   {position, line, "file name"}, and the text itself under INTERPRETER_LINE_TEXT
TEXT = "a = 1;\nb = 2;\n\nc = a + b;\nx#line foo 10\nd = 4;\n#line bar 7\ne = 5;"

lines = TEXT.split("\n")
rows = []
number, name, pos = 1, "", 0
for i, line in enumerate(lines):
    if i > 0:
        directive = line[1:].startswith("#line ")
        if directive:
            token, value = line[7:].split()[:2]
            number, name = int(value), token
        else:
            number += 1
    # the line feed before this line (if any) belongs to it, then its characters
    start = pos - 1 if i > 0 else 0
    for p in range(start, pos + len(line)):
        rows.append((p, number, name))
    pos += len(line) + 1
with open(__file__.replace("make_interpreter_lines.py", "interpreter_lines.inc"), "w") as f:
    f.write("// Made by make_interpreter_lines.py; do not edit.\n")
    f.write("#ifdef INTERPRETER_LINE_TEXT\n")
    f.write("constexpr const char* kLineText = %s;\n" % ('"' + TEXT.replace("\n", "\\n") + '"'))
    f.write("#else\n")
    for p, n, name in rows:
        f.write('{%d, %d, "%s"},\n' % (p, n, name))
    f.write("#endif\n")
