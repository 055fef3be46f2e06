// The flex engine against Chromium: every tree of tests/data/flex/flex_corpus.txt
// and flex_corpus_positioned.txt (static nodes, baseline alignment, overflow; both
// made by make_flex_corpus.py) lays out into the boxes Chromium gave it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ui/flex/flex_layout.h"
#include "support/suite_paths.h"

namespace {

struct TextSize {
    float width, height;
};

// Gives the stored size whatever space is offered, so measuring wraps no text. The node's context
// must point to a TextSize.
YGSize MeasureText(YGNodeConstRef node, float, YGMeasureMode, float, YGMeasureMode)
{
    const auto* t = static_cast<const TextSize*>(YGNodeGetContext(node));
    return YGSize{t->width, t->height};
}

// The three vectors run in step: index i is the same node in each. Parent numbers are indexes too,
// and a negative one marks the root.
struct Case {
    int id = 0;
    float width = 0, height = 0;
    std::vector<int> parents;
    std::vector<std::map<std::string, std::string>> styles;
    std::vector<std::vector<float>> boxes;
};

// The first word of a line is its kind. A tree line opens a case, and node and box lines go to the
// latest one, so they must come after a tree line. A file that cannot be opened gives an empty
// list, which the test refuses.
std::vector<Case> LoadCorpus(const char* file)
{
    std::ifstream in(std::string(TW_TEST_DATA) + "/flex/" + file);
    std::vector<Case> cases;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "tree") {
            Case c;
            int count;
            words >> c.id >> count >> c.width >> c.height;
            cases.push_back(c);
        } else if (kind == "node") {
            int parent;
            words >> parent;
            std::map<std::string, std::string> style;
            std::string kv;
            while (words >> kv) {
                // Splits at the first equals sign: "w=50%" gives the key w and the value 50%.
                const size_t eq = kv.find('=');
                style[kv.substr(0, eq)] = kv.substr(eq + 1);
            }
            cases.back().parents.push_back(parent);
            cases.back().styles.push_back(style);
        } else if (kind == "box") {
            std::vector<float> box(4);
            words >> box[0] >> box[1] >> box[2] >> box[3];
            cases.back().boxes.push_back(box);
        }
    }
    return cases;
}

// Yoga has separate setters for points and percentages, so the caller passes both. strtof stops at
// the percent sign, and the percent setters take 50 for "50%", not 0.5.
template <typename Points, typename Percent>
void SetLength(const std::string& v, Points points, Percent percent)
{
    if (!v.empty() && v.back() == '%') percent(std::strtof(v.c_str(), nullptr));
    else points(std::strtof(v.c_str(), nullptr));
}

// An unknown name makes at() throw, which fails the test instead of laying the tree out with a
// default.
YGAlign AlignOf(const std::string& v)
{
    static const std::map<std::string, YGAlign> names{{"flex-start", YGAlignFlexStart}, {"flex-end", YGAlignFlexEnd},
        {"center", YGAlignCenter}, {"stretch", YGAlignStretch}, {"space-between", YGAlignSpaceBetween},
        {"space-around", YGAlignSpaceAround}, {"space-evenly", YGAlignSpaceEvenly}, {"auto", YGAlignAuto},
        {"baseline", YGAlignBaseline}};
    return names.at(v);
}

// Turns one node's corpus keys into Yoga setter calls. texts owns the sizes that nodes point to
// through their contexts, so it must outlive the layout.
void ApplyStyle(YGNodeRef n, const std::map<std::string, std::string>& style, std::vector<std::unique_ptr<TextSize>>& texts)
{
    static const std::map<std::string, YGFlexDirection> dirs{{"row", YGFlexDirectionRow},
        {"row-reverse", YGFlexDirectionRowReverse}, {"column", YGFlexDirectionColumn},
        {"column-reverse", YGFlexDirectionColumnReverse}};
    static const std::map<std::string, YGJustify> justify{{"flex-start", YGJustifyFlexStart},
        {"flex-end", YGJustifyFlexEnd}, {"center", YGJustifyCenter}, {"space-between", YGJustifySpaceBetween},
        {"space-around", YGJustifySpaceAround}, {"space-evenly", YGJustifySpaceEvenly}};
    static const std::map<char, YGEdge> sides{{'l', YGEdgeLeft}, {'t', YGEdgeTop}, {'r', YGEdgeRight}, {'b', YGEdgeBottom}};
    for (const auto& [k, v] : style) {
        // Parsed for words too, where strtof gives 0; the branches that expect a word do not use
        // it.
        const float num = std::strtof(v.c_str(), nullptr);
        if (k == "fd") YGNodeStyleSetFlexDirection(n, dirs.at(v));
        else if (k == "wrap") YGNodeStyleSetFlexWrap(n, v == "wrap" ? YGWrapWrap : YGWrapWrapReverse);
        else if (k == "jc") YGNodeStyleSetJustifyContent(n, justify.at(v));
        else if (k == "ai") YGNodeStyleSetAlignItems(n, AlignOf(v));
        else if (k == "as") YGNodeStyleSetAlignSelf(n, AlignOf(v));
        else if (k == "ac") YGNodeStyleSetAlignContent(n, AlignOf(v));
        else if (k == "gap") YGNodeStyleSetGap(n, YGGutterAll, num);
        else if (k == "rgap") YGNodeStyleSetGap(n, YGGutterRow, num);
        else if (k == "dir") YGNodeStyleSetDirection(n, v == "rtl" ? YGDirectionRTL : YGDirectionLTR);
        else if (k == "grow") YGNodeStyleSetFlexGrow(n, num);
        else if (k == "shrink") YGNodeStyleSetFlexShrink(n, num);
        else if (k == "ar") YGNodeStyleSetAspectRatio(n, num);
        else if (k == "display") YGNodeStyleSetDisplay(n, YGDisplayNone);
        else if (k == "pos") YGNodeStyleSetPositionType(n, v == "static" ? YGPositionTypeStatic : YGPositionTypeAbsolute);
        else if (k == "ov") YGNodeStyleSetOverflow(n, v == "hidden" ? YGOverflowHidden : YGOverflowScroll);
        else if (k == "basis") SetLength(v, [&](float x) { YGNodeStyleSetFlexBasis(n, x); }, [&](float x) { YGNodeStyleSetFlexBasisPercent(n, x); });
        else if (k == "w") SetLength(v, [&](float x) { YGNodeStyleSetWidth(n, x); }, [&](float x) { YGNodeStyleSetWidthPercent(n, x); });
        else if (k == "h") SetLength(v, [&](float x) { YGNodeStyleSetHeight(n, x); }, [&](float x) { YGNodeStyleSetHeightPercent(n, x); });
        else if (k == "minw") YGNodeStyleSetMinWidth(n, num);
        else if (k == "maxw") YGNodeStyleSetMaxWidth(n, num);
        else if (k == "minh") YGNodeStyleSetMinHeight(n, num);
        else if (k == "maxh") YGNodeStyleSetMaxHeight(n, num);
        else if (k == "text") {
            // Held by pointer so the address given to the node stays valid when texts grows.
            // "80x20" reads as width 80 and height 20. Yoga allows a measure function only on a
            // node without children, so this key belongs on leaves.
            texts.push_back(std::make_unique<TextSize>());
            std::sscanf(v.c_str(), "%fx%f", &texts.back()->width, &texts.back()->height);
            YGNodeSetContext(n, texts.back().get());
            YGNodeSetMeasureFunc(n, MeasureText);
        } else if (k.size() == 2 && sides.count(k[1])) {
            // The first letter picks the property and the second the edge: mt is the top margin,
            // il the left inset. This branch comes after the named keys because ar, the aspect
            // ratio, also ends in an edge letter.
            const YGEdge e = sides.at(k[1]);
            if (k[0] == 'm') {
                // Without this case strtof would turn auto into a margin of 0.
                if (v == "auto") YGNodeStyleSetMarginAuto(n, e);
                else SetLength(v, [&](float x) { YGNodeStyleSetMargin(n, e, x); }, [&](float x) { YGNodeStyleSetMarginPercent(n, e, x); });
            } else if (k[0] == 'p') {
                SetLength(v, [&](float x) { YGNodeStyleSetPadding(n, e, x); }, [&](float x) { YGNodeStyleSetPaddingPercent(n, e, x); });
            } else if (k[0] == 'b') {
                YGNodeStyleSetBorder(n, e, num);
            } else if (k[0] == 'i') {
                SetLength(v, [&](float x) { YGNodeStyleSetPosition(n, e, x); }, [&](float x) { YGNodeStyleSetPositionPercent(n, e, x); });
            } else {
                ADD_FAILURE() << "unknown key " << k;
            }
        } else {
            ADD_FAILURE() << "unknown key " << k;
        }
    }
}

// Visible boxes only: Chromium gives hidden subtrees empty boxes at the origin.
bool HiddenInCase(const Case& c, int i)
{
    // Starts at the node itself and climbs to the root, since a hidden ancestor hides the node as
    // well.
    for (; i >= 0; i = c.parents[i]) {
        auto it = c.styles[i].find("display");
        if (it != c.styles[i].end()) return true;
    }
    return false;
}

class FlexCorpus : public ::testing::TestWithParam<const char*> {};

TEST_P(FlexCorpus, LayoutEqualsChromium)
{
    const std::vector<Case> cases = LoadCorpus(GetParam());
    ASSERT_FALSE(cases.empty());
    YGConfigRef config = YGConfigNew();
    YGConfigSetPointScaleFactor(config, 0);  // Chromium keeps fractions too
    for (const Case& c : cases) {
        std::vector<YGNodeRef> nodes;
        std::vector<std::unique_ptr<TextSize>> texts;
        for (size_t i = 0; i < c.parents.size(); ++i) {
            YGNodeRef n = YGNodeNewWithConfig(config);
            ApplyStyle(n, c.styles[i], texts);
            if (c.parents[i] >= 0) {
                // Parents must come before their children in the corpus, or this lookup would run
                // past the nodes built so far. Inserting at the end keeps siblings in file order.
                YGNodeRef p = nodes[c.parents[i]];
                YGNodeInsertChild(p, n, YGNodeGetChildCount(p));
            }
            nodes.push_back(n);
        }
        YGNodeCalculateLayout(nodes[0], c.width, c.height, YGDirectionLTR);
        std::vector<float> absX(nodes.size()), absY(nodes.size());
        std::ostringstream diff;
        for (size_t i = 0; i < nodes.size(); ++i) {
            const int p = c.parents[i];
            // Yoga's left and top count from the parent, so they are summed down the tree: a child
            // at 5 in a parent at 10 lies at 15. The root counts as 0, 0, and a parent's sum is
            // ready because its index is lower.
            absX[i] = (p >= 0 ? absX[p] : 0) + (p >= 0 ? YGNodeLayoutGetLeft(nodes[i]) : 0);
            absY[i] = (p >= 0 ? absY[p] : 0) + (p >= 0 ? YGNodeLayoutGetTop(nodes[i]) : 0);
            if (HiddenInCase(c, int(i))) continue;
            const float ours[4] = {absX[i], absY[i], YGNodeLayoutGetWidth(nodes[i]), YGNodeLayoutGetHeight(nodes[i])};
            for (int k = 0; k < 4; ++k) {
                // Up to half a pixel of difference passes: 10.4 against 10 does, 10.6 does not.
                // The first value that is off writes out the whole box, and the break keeps the
                // node from being listed again.
                if (std::fabs(ours[k] - c.boxes[i][k]) > 0.5f) {
                    diff << " node " << i << ": ours " << ours[0] << "," << ours[1] << " " << ours[2] << "x" << ours[3]
                         << " chromium " << c.boxes[i][0] << "," << c.boxes[i][1] << " " << c.boxes[i][2] << "x"
                         << c.boxes[i][3] << ";";
                    break;
                }
            }
        }
        // One failure per tree lists its mismatched nodes, and the loop goes on to the next tree.
        if (!diff.str().empty()) {
            ADD_FAILURE() << "tree " << c.id << ":" << diff.str();
        }
        // YGNodeFree releases one node and not its children, so each needs its own call. The
        // config is freed after them, as the nodes refer to it.
        for (YGNodeRef n : nodes) YGNodeFree(n);
    }
    YGConfigFree(config);
}

INSTANTIATE_TEST_SUITE_P(Corpora, FlexCorpus, ::testing::Values("flex_corpus.txt", "flex_corpus_positioned.txt"));

}  // namespace
