#!/usr/bin/python3
"""Writes flex_corpus.txt: random flexbox trees and the boxes Chromium lays them out in.

Each tree is rendered as HTML with the CSS that matches the flex panels' defaults
(column direction, flex-shrink 0, align-content flex-start, box-sizing border-box,
min sizes 0, position relative) and laid out by Debian's headless Chromium; the
border boxes come from getBoundingClientRect, relative to the tree's root.

Trees stay inside the region where CSS and the flex panels' rules agree:
percentages only against a parent whose size on that axis is given in points,
aspect ratios only on leaves with one given size and no stretching, wrapping
columns only with a given width. "text" leaves stand for measured content: a
fixed box of content that any size offered to them keeps.

With --positioned (written to flex_corpus_positioned.txt) the trees also have
static nodes (no containing block for absolute boxes below them, insets ignored),
baseline alignment (a leaf's baseline is its bottom edge: measured leaves are
blocks in the HTML, so Chromium synthesizes theirs from the border box too) and
the overflow style (scroll bars hidden).

Usage: make_flex_corpus.py [count] [seed] [--positioned]   (count trees that fit, out of 20 x count made)   (needs the chromium package)
Output lines:
  tree <id> <nodes> <root width> <root height>
  node <parent index, -1 for the root> key=value ...
  box <x> <y> <width> <height>          (one per node, in node order)
"""
import json
import os
import random
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))

ALIGN = ["flex-start", "flex-end", "center", "stretch"]
JUSTIFY = ["flex-start", "flex-end", "center", "space-between", "space-around", "space-evenly"]
CONTENT = ["flex-start", "flex-end", "center", "stretch", "space-between", "space-around", "space-evenly"]
DIRS = ["row", "row-reverse", "column", "column-reverse"]
WRAPS = ["nowrap", "wrap", "wrap-reverse"]


class Node:
    def __init__(self, parent):
        self.parent = parent
        self.style = {}
        self.children = []


def given(node, axis):
    """True when the node's size on the axis (0 width, 1 height) is in points."""
    key = "w" if axis == 0 else "h"
    v = node.style.get(key)
    return v is not None and not v.endswith("%")


def length(rng, lo, hi, percent_ok):
    if percent_ok and rng.random() < 0.3:
        return "%d%%" % rng.choice([10, 20, 25, 30, 40, 50, 60, 75])
    return str(rng.randint(lo, hi))


POSITIONED = "--positioned" in sys.argv


def make_tree(rng):
    root = Node(None)
    root.style["w"] = str(rng.randint(200, 400))
    root.style["h"] = str(rng.randint(200, 400))
    nodes = [root]

    def style(node, depth, leaf):
        s = node.style
        p = node.parent
        if rng.random() < 0.6:
            s["fd"] = rng.choice(DIRS)
        if rng.random() < 0.3:
            s["wrap"] = rng.choice(WRAPS[1:])
        if rng.random() < 0.5:
            s["jc"] = rng.choice(JUSTIFY)
        if rng.random() < 0.4:
            s["ai"] = rng.choice(ALIGN)
        if POSITIONED and s.get("wrap") != "wrap-reverse" and rng.random() < 0.2:
            s["ai"] = "baseline"
        if POSITIONED and rng.random() < 0.15:
            s["ov"] = rng.choice(["hidden", "scroll"])
        if rng.random() < 0.3:
            s["ac"] = rng.choice(CONTENT)
        if rng.random() < 0.25:
            s["gap"] = str(rng.randint(1, 12))
        if rng.random() < 0.15:
            s["rgap"] = str(rng.randint(1, 12))
        if rng.random() < 0.1:
            s["dir"] = rng.choice(["ltr", "rtl"])
        if p is None:
            return
        pw, ph = given(p, 0), given(p, 1)
        p_main = 0 if p.style.get("fd", "column").startswith("row") else 1
        if rng.random() < 0.25:
            s["as"] = rng.choice(ALIGN)
        if POSITIONED and p.style.get("wrap") != "wrap-reverse" and rng.random() < 0.1:
            s["as"] = "baseline"
        if rng.random() < 0.3:
            s["grow"] = str(rng.choice([1, 1, 2, 3]))
        if rng.random() < 0.2:
            s["shrink"] = str(rng.choice([1, 1, 2]))
        if (pw, ph)[p_main] and rng.random() < 0.3:
            # Only where the parent's main size is given: CSS sizes a parent by its
            # items' contents before their bases, the flex panels by the bases.
            s["basis"] = length(rng, 0, 60, True)
        if rng.random() < 0.45:
            s["w"] = length(rng, 10, 80, pw)
        if rng.random() < 0.45:
            s["h"] = length(rng, 10, 80, ph)
        if rng.random() < 0.1:
            s["minw"] = str(rng.randint(10, 60))
        if rng.random() < 0.1:
            s["maxw"] = str(rng.randint(20, 90))
        if rng.random() < 0.1:
            s["minh"] = str(rng.randint(10, 60))
        if rng.random() < 0.1:
            s["maxh"] = str(rng.randint(20, 90))
        if "basis" in s:
            s.pop(("w", "h")[p_main], None)
        for side in "ltrb":
            if rng.random() < 0.15:
                s["m" + side] = "auto" if rng.random() < 0.25 else length(rng, 0, 10, pw)
            if rng.random() < 0.12:
                s["p" + side] = length(rng, 0, 10, pw)
            if rng.random() < 0.1:
                s["b" + side] = str(rng.randint(1, 5))
        if rng.random() < 0.12:
            s["pos"] = "absolute"
            for side in "ltrb":
                if rng.random() < 0.35:
                    s["i" + side] = length(rng, 0, 30, pw if side in "lr" else ph)
            # Over-constrained boxes and self-alignment between insets are newer CSS
            # than the flex panels know; auto margins of absolute boxes are 0 there.
            for axis, (a, b) in enumerate(("lr", "tb")):
                if "i" + a in s and "i" + b in s:
                    for k in (("w", "minw", "maxw"), ("h", "minh", "maxh"))[axis]:
                        s.pop(k, None)
            if any("i" + side in s for side in "ltrb"):
                s.pop("as", None)
            for side in "ltrb":
                if s.get("m" + side) == "auto":
                    del s["m" + side]
        elif rng.random() < 0.15:
            for side in "ltrb":
                if rng.random() < 0.4:
                    s["i" + side] = str(rng.randint(-10, 20))
        if POSITIONED and s.get("pos") != "absolute" and rng.random() < 0.25:
            # Insets of a static node are ignored; it is no containing block.
            s["pos"] = "static"
        if rng.random() < 0.06:
            s["display"] = "none"
        if leaf and rng.random() < 0.25:
            s["text"] = "%dx%d" % (rng.randint(5, 60), rng.randint(5, 30))
        if leaf and "text" not in s and s.get("pos") != "absolute" and rng.random() < 0.1:
            # One given size, the other from the ratio, no stretching.
            s["ar"] = rng.choice(["0.5", "1", "1.5", "2"])
            s.pop("w", None), s.pop("h", None), s.pop("grow", None), s.pop("shrink", None), s.pop("basis", None)
            s.pop("minw", None), s.pop("maxw", None), s.pop("minh", None), s.pop("maxh", None)
            s["w" if rng.random() < 0.5 else "h"] = str(rng.randint(10, 60))
            s["as"] = rng.choice(["flex-start", "center", "flex-end"])
        if s.get("fd", "column").startswith("column") and "wrap" in s and not given(node, 0):
            if "basis" in s and p_main == 0:
                del s["wrap"]
            else:
                s["w"] = str(rng.randint(60, 160))

    def grow(node, depth):
        count = rng.randint(2 if depth == 0 else 0, 3) if depth < 3 else 0
        leaf = count == 0
        style(node, depth, leaf)
        if "text" in node.style:
            return
        for _ in range(count):
            c = Node(node)
            node.children.append(c)
            nodes.append(c)
            grow(c, depth + 1)

    grow(root, 0)
    # Node order: preorder, as appended; re-walk to be sure.
    order = []

    def walk(n):
        order.append(n)
        for c in n.children:
            walk(c)

    walk(root)
    return order


def css(node):
    s = node.style
    out = ["position:%s" % s.get("pos", "relative")]
    if "ov" in s:
        out.append("overflow:" + s["ov"])
    if "fd" in s:
        out.append("flex-direction:" + s["fd"])
    if "wrap" in s:
        out.append("flex-wrap:" + s["wrap"])
    if "jc" in s:
        out.append("justify-content:" + s["jc"])
    if "ai" in s:
        out.append("align-items:" + s["ai"])
    if "as" in s:
        out.append("align-self:" + s["as"])
    if "ac" in s:
        out.append("align-content:" + s["ac"])
    if "gap" in s:
        out.append("gap:%spx" % s["gap"])
    if "rgap" in s:
        out.append("row-gap:%spx" % s["rgap"])
    if "dir" in s:
        out.append("direction:" + s["dir"])
    if "grow" in s:
        out.append("flex-grow:" + s["grow"])
    if "shrink" in s:
        out.append("flex-shrink:" + s["shrink"])
    if "ar" in s:
        out.append("aspect-ratio:" + s["ar"])
    if "display" in s:
        out.append("display:none")

    def px(v):
        return v if v.endswith("%") or v == "auto" else v + "px"

    names = {"basis": "flex-basis", "w": "width", "h": "height", "minw": "min-width", "maxw": "max-width",
             "minh": "min-height", "maxh": "max-height"}
    for k, prop in names.items():
        if k in s:
            out.append("%s:%s" % (prop, px(s[k])))
    sides = {"l": "left", "t": "top", "r": "right", "b": "bottom"}
    for side, name in sides.items():
        if "m" + side in s:
            out.append("margin-%s:%s" % (name, px(s["m" + side])))
        if "p" + side in s:
            out.append("padding-%s:%s" % (name, px(s["p" + side])))
        if "b" + side in s:
            out.append("border-%s-width:%spx" % (name, s["b" + side]))
        if "i" + side in s:
            out.append("%s:%s" % (name, px(s["i" + side])))
    return ";".join(out)


def html_of(trees):
    parts = ["<!DOCTYPE html><html><head><style>",
             "body{margin:0} .c{position:relative;width:1200px;height:1200px;overflow:hidden}",
             ".n{display:flex;flex-direction:column;flex-shrink:0;align-content:flex-start;box-sizing:border-box;"
             "min-width:0;min-height:0;border:0 solid;margin:0;padding:0;scrollbar-width:none}",
             ".n.b{display:block}",
             ".t{flex-shrink:0;align-self:flex-start}",
             "</style></head><body>"]
    for ti, order in enumerate(trees):
        index = {id(n): i for i, n in enumerate(order)}

        def emit(n):
            moved = any("i" + side in n.style for side in "ltrb")
            leaf_block = POSITIONED and "text" in n.style
            attrs = 'class="n%s" id="t%d_%d" style="%s"%s' % (" b" if leaf_block else "", ti, index[id(n)], css(n),
                                                            ' data-moved="1"' if moved else "")
            parts.append("<div %s>" % attrs)
            if "text" in n.style:
                w, h = n.style["text"].split("x")
                parts.append('<div class="t" style="width:%spx;height:%spx"></div>' % (w, h))
            for c in n.children:
                emit(c)
            parts.append("</div>")

        parts.append('<div class="c">')
        emit(order[0])
        parts.append("</div>")
    counts = [len(o) for o in trees]
    parts.append("<script>const counts=%s;const out=[];" % json.dumps(counts))
    parts.append("""for(let t=0;t<counts.length;t++){const r=document.getElementById('t'+t+'_0').getBoundingClientRect();
const boxes=[];let fits=true;for(let i=0;i<counts[t];i++){const e=document.getElementById('t'+t+'_'+i);const b0=e.getBoundingClientRect(),b=b0;
boxes.push([b.left-r.left,b.top-r.top,b.width,b.height]);
const st=getComputedStyle(e);if(i>0&&st.display!='none'&&st.position!='absolute'){
const p=e.parentElement,ps=getComputedStyle(p),pb=p.getBoundingClientRect(),f=parseFloat;
const dx=e.dataset.moved?f(st.left):0,dy=e.dataset.moved?f(st.top):0;
const b={left:b0.left-dx,right:b0.right-dx,top:b0.top-dy,bottom:b0.bottom-dy};
const cl=pb.left+f(ps.borderLeftWidth)+f(ps.paddingLeft),cr=pb.right-f(ps.borderRightWidth)-f(ps.paddingRight);
const ct=pb.top+f(ps.borderTopWidth)+f(ps.paddingTop),cb=pb.bottom-f(ps.borderBottomWidth)-f(ps.paddingBottom);
if(b.left-f(st.marginLeft)<cl-0.05||b.right+f(st.marginRight)>cr+0.05||b.top-f(st.marginTop)<ct-0.05||b.bottom+f(st.marginBottom)>cb+0.05)fits=false;}
if(i>0&&st.display!='none'&&st.position=='absolute'){
const p=e.offsetParent||e.parentElement,ps=getComputedStyle(p),pb=p.getBoundingClientRect(),f=parseFloat;
if(b.left<pb.left+f(ps.borderLeftWidth)-0.05||b.right>pb.right-f(ps.borderRightWidth)+0.05||b.top<pb.top+f(ps.borderTopWidth)-0.05||b.bottom>pb.bottom-f(ps.borderBottomWidth)+0.05)fits=false;}}
out.push({fits:fits,boxes:boxes});}
const p=document.createElement('pre');p.id='out';p.textContent=JSON.stringify(out);document.body.appendChild(p);
</script></body></html>""")
    return "".join(parts)


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    count = int(args[0]) if len(args) > 0 else 400
    seed = int(args[1]) if len(args) > 1 else 2026
    rng = random.Random(seed)
    trees = [make_tree(rng) for _ in range(count * 20)]
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "corpus.html")
        with open(path, "w") as f:
            f.write(html_of(trees))
        dom = subprocess.run(["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--dump-dom",
                              "--window-size=1400,1400", "file://" + path],
                             capture_output=True, text=True, check=True).stdout
    start = dom.index('<pre id="out">') + len('<pre id="out">')
    laid = json.loads(dom[start:dom.index("</pre>", start)])
    # Content that overflows a box that sizes itself is where CSS and the flex panels
    # part: CSS lets the box grow past the space it was offered, the flex panels keep
    # it within. Trees with a box outside its parent's content box (an absolute box:
    # its padding box) are left out.
    kept = [(order, tree["boxes"]) for order, tree in zip(trees, laid) if tree["fits"]][:count]
    name = "flex_corpus_positioned.txt" if POSITIONED else "flex_corpus.txt"
    with open(os.path.join(HERE, name), "w") as f:
        f.write("# Made by make_flex_corpus.py %d %d%s from Chromium's layout; do not edit.\n" %
                (count, seed, " --positioned" if POSITIONED else ""))
        for ti, (order, boxes) in enumerate(kept):
            index = {id(n): i for i, n in enumerate(order)}
            f.write("tree %d %d %s %s\n" % (ti, len(order), order[0].style["w"], order[0].style["h"]))
            for n in order:
                parent = -1 if n.parent is None else index[id(n.parent)]
                f.write("node %d %s\n" % (parent, " ".join("%s=%s" % kv for kv in sorted(n.style.items()))))
            for b in boxes:
                f.write("box %s\n" % " ".join(repr(round(v, 4)) for v in b))


if __name__ == "__main__":
    main()
