"""The layer check behind scripts/check-layers.sh: BUILD_DIR LAYERS KNOWN."""
import collections
import pathlib
import re
import subprocess
import sys

WEAK_OR_UNDEFINED = set("UwWvVu")


def read_layers(path):
    """Library name -> its line's index, lowest first."""
    level = {}
    for index, line in enumerate(l for l in path.read_text().splitlines() if l.split('#')[0].strip()):
        for name in line.split('#')[0].split():
            level[name] = index
    return level


# Vtables and typeinfo are weak (a copy in every object that needs one, or in the one
# that defines the class's first non-inline virtual function), yet a library that uses
# one needs some library that defines it: these weak definitions count too.
EMITTED_WITH_A_CLASS = ('vtable for ', 'typeinfo for ', 'typeinfo name for ', 'VTT for ', 'construction vtable for ')


def symbols(archive, defined):
    """(symbol, weak) of the archive's definitions, or its undefined symbols."""
    option = '--defined-only' if defined else '--undefined-only'
    out = subprocess.run(['nm', '-C', '-g', option, str(archive)], check=True, capture_output=True, text=True).stdout
    for line in out.splitlines():
        parts = line.strip().split(' ', 2) if defined else line.strip().split(' ', 1)
        if defined and len(parts) == 3:
            if parts[1] not in WEAK_OR_UNDEFINED:
                yield parts[2], False
            elif parts[1] in 'VW' and parts[2].startswith(EMITTED_WITH_A_CLASS):
                yield parts[2], True
        elif not defined and len(parts) == 2 and parts[0] == 'U':
            yield parts[1]


def upward_uses(build, level):
    archives = {p.name[len('libtw_'):-len('.a')]: p for p in build.rglob('libtw_*.a')}
    unknown = sorted(set(archives) - set(level))
    if unknown:
        sys.exit(f"check-layers: libraries missing from the layer list: {', '.join(unknown)}")
    owner = {}
    weak_owners = collections.defaultdict(set)
    for name, archive in sorted(archives.items()):
        for symbol, weak in symbols(archive, True):
            if weak:
                weak_owners[symbol].add(name)
            else:
                owner.setdefault(symbol, name)
    uses = set()
    for name, archive in archives.items():
        for symbol in set(symbols(archive, False)):
            to = owner.get(symbol)
            if to is None and symbol in weak_owners and name not in weak_owners[symbol]:
                to = min(weak_owners[symbol], key=lambda other: level[other])   # the lowest copy serves
            if to is not None and to != name and level[to] >= level[name]:
                uses.add(f"{name} -> {to} {symbol}")
    return uses


def library_of(path, top, level):
    """The library a file below src/ or tools/ belongs to: its folder, or folder_subfolder."""
    parts = path.relative_to(top).parts
    if len(parts) > 2 and f"{parts[0]}_{parts[1]}" in level:
        return f"{parts[0]}_{parts[1]}"
    return parts[0] if parts[0] in level else None


def upward_includes(top, level):
    """The same rule for the sources: a file including a header of a library not below its own."""
    uses = set()
    include = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
    for root in (top / 'src', top / 'tools'):
        for path in sorted(root.rglob('*')):
            if path.suffix not in ('.h', '.cpp', '.inc'):
                continue
            name = library_of(path, root, level)
            if name is None:
                continue
            for header in include.findall(path.read_text(errors='replace')):
                target = root / header if (root / header).exists() else top / 'src' / header
                if not target.exists():
                    continue
                to = library_of(target, target.parents[len(pathlib.Path(header).parts) - 1], level)
                if to is not None and to != name and level[to] >= level[name]:
                    uses.add(f"{name} -> {to} #include \"{header}\" in {path.relative_to(top)}")
    return uses


def main(build, layers, known):
    build, layers, known = pathlib.Path(build), pathlib.Path(layers), pathlib.Path(known)
    level = read_layers(layers)
    uses = upward_uses(build, level) | upward_includes(layers.parent.parent, level)
    allowed = set()
    if known.exists():
        allowed = {l.strip() for l in known.read_text().splitlines() if l.strip() and not l.startswith('#')}
    new = sorted(uses - allowed)
    gone = sorted(allowed - uses)
    pairs = collections.Counter(u.split(' ', 3)[0] + ' -> ' + u.split(' ', 3)[2] + (' (includes)' if '#include' in u else '')
                                for u in uses)
    for pair, count in sorted(pairs.items()):
        print(f"{count:5}  {pair}")
    print(f"check-layers: {len(uses)} uses of a library on the same line or above, {len(allowed)} known")
    for use in new:
        print(f"upward: {use}")
    for use in gone:
        print(f"no longer used, remove it from {known.name}: {use}")
    return 1 if new or gone else 0


if __name__ == '__main__':
    sys.exit(main(*sys.argv[1:4]))
