// The atlas reader and the atlas attachment loader. The runner's page hooks are
// replaced here (this suite's own definitions win over the library's), so the test
// sees every page texture request and serves files from memory.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "skeleton/skeleton_atlas.h"

namespace {
// Written by the page hooks and shared by the tests here, so a test clears a list just before the
// call whose effects it compares; entries left by an earlier atlas would make the comparison fail.
std::vector<std::string> g_texturePaths;
std::vector<std::string> g_disposedPages;
std::map<std::string, std::string> g_files;
}  // namespace

// Receives the page's path already joined with its folder. Storing the page itself as the renderer
// object gives the tests a pointer they can check without a real texture.
void _spAtlasPage_createTexture(spAtlasPage* self, const char* path)
{
    g_texturePaths.push_back(path);
    self->rendererObject = self;
}

void _spAtlasPage_disposeTexture(spAtlasPage* self) { g_disposedPages.push_back(self->name); }

// Looks the path up by its exact text. An unknown path returns null and leaves *length as it was;
// a known one returns a buffer one byte longer than *length says, because the closing zero is
// copied too.
char* _spUtil_readFile(const char* path, int* length)
{
    const auto found = g_files.find(path);
    if (found == g_files.end()) return nullptr;
    *length = int(found->second.size());
    char* data = static_cast<char*>(_spMalloc(found->second.size() + 1, __FILE__, __LINE__));
    std::memcpy(data, found->second.c_str(), found->second.size() + 1);
    return data;
}

namespace {

// Bounds are x, y, width, height; offsets are x, y, untrimmed width, untrimmed height. The head
// entry covers what arm does not: an indented line, no offsets, and a pad line with one number
// more than the four that are kept.
const char kHero[] =
    "hero.png\n"
    "size: 256, 128\n"
    "format: RGBA8888\n"
    "filter: Linear, MipMapLinearLinear\n"
    "pma: true\n"
    "arm\n"
    "bounds: 2, 2, 60, 20\n"
    "offsets: 1, 3, 64, 24\n"
    "rotate: 90\n"
    "head\n"
    "  bounds: 24, 2, 40, 40\n"
    "split: 1, 2, 3, 4\n"
    "pad: 5, 6, 7, 8, 9\n"
    "index: 3\n";

std::string WithCrLf(const std::string& text)
{
    std::string out;
    for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

TEST(SkeletonAtlas, ReadsPagesAndRegions)
{
    for (const std::string& text : {std::string(kHero), WithCrLf(kHero)}) {
        g_texturePaths.clear();
        spAtlas* atlas = spAtlas_create(text.data(), int(text.size()), "skel", nullptr);
        ASSERT_NE(atlas->pages, nullptr);
        const spAtlasPage* page = atlas->pages;
        EXPECT_STREQ(page->name, "hero.png");
        EXPECT_EQ(page->width, 256);
        EXPECT_EQ(page->height, 128);
        // Names in the text come back as numbers: RGBA8888 as 7, Linear as 2 and
        // MipMapLinearLinear as 7. The first filter name is the one for minification.
        EXPECT_EQ(page->format, 7);
        EXPECT_EQ(page->minFilter, 2);
        EXPECT_EQ(page->magFilter, 7);
        EXPECT_EQ(page->pma, 1);
        EXPECT_EQ(page->uWrap, 0);
        EXPECT_EQ(page->next, nullptr);
        EXPECT_EQ(g_texturePaths, (std::vector<std::string>{"skel/hero.png"}));
        EXPECT_EQ(page->rendererObject, page);

        const spAtlasRegion* arm = spAtlas_findRegion(atlas, "arm");
        ASSERT_NE(arm, nullptr);
        EXPECT_EQ(arm->degrees, 90);
        EXPECT_EQ(arm->offsetY, 3);
        EXPECT_EQ(arm->origWidth, 64);
        // x and y are divided by the page size. The region is turned by 90, so its far corner is
        // (2 + 20, 2 + 60) = (22, 62) instead of (62, 22).
        EXPECT_FLOAT_EQ(arm->u, 2.0f / 256);
        EXPECT_FLOAT_EQ(arm->v, 2.0f / 128);
        EXPECT_FLOAT_EQ(arm->u2, 22.0f / 256);   // turned: the height runs along u
        EXPECT_FLOAT_EQ(arm->v2, 62.0f / 128);

        const spAtlasRegion* head = spAtlas_findRegion(atlas, "head");
        ASSERT_NE(head, nullptr);
        EXPECT_EQ(head->origWidth, 40);          // no orig: the packed size
        EXPECT_EQ(head->origHeight, 40);
        EXPECT_EQ(head->index, 3);
        EXPECT_FLOAT_EQ(head->u2, 64.0f / 256);
        // The split and pad entries are kept here in file order, while bounds and index went into
        // the region's own fields.
        ASSERT_EQ(head->keyValues->size, 2);
        EXPECT_STREQ(head->keyValues->items[0].name, "split");
        EXPECT_EQ(std::vector<float>(head->keyValues->items[0].values, head->keyValues->items[0].values + 4),
                  (std::vector<float>{1, 2, 3, 4}));
        EXPECT_EQ(std::vector<float>(head->keyValues->items[1].values, head->keyValues->items[1].values + 5),
                  (std::vector<float>{5, 6, 7, 8, 0}));   // the fifth value is dropped
        EXPECT_EQ(spAtlas_findRegion(atlas, "HEAD"), nullptr);
        g_disposedPages.clear();
        spAtlas_dispose(atlas);
        EXPECT_EQ(g_disposedPages, (std::vector<std::string>{"hero.png"}));
    }
}

TEST(SkeletonAtlas, PagesWrapsAndHeaders)
{
    // A blank line ends a page, so the next line names a new one. Region r1 uses separate xy and
    // size lines in place of bounds; the same size key means the page's size before the first
    // region and the region's size after one.
    const char text[] =
        "\n\nversion: 4\nscale: 1\n\n"   // a header of entries before the first page
        "a.png\nsize: 10, 10\nrepeat: xy\npma: TRUE\nr1\nxy: 1, 1\nsize: 2, 2\n\n"
        "b.png\nsize: 20, 20\nrepeat: none\nr2\nbounds: 4, 4, 2, 2\n\n"
        "c.png\nr3\n";
    g_texturePaths.clear();
    spAtlas* atlas = spAtlas_create(text, int(std::strlen(text)), "", nullptr);
    const spAtlasPage* a = atlas->pages;
    ASSERT_NE(a, nullptr);
    const spAtlasPage* b = a->next;
    ASSERT_NE(b, nullptr);
    const spAtlasPage* c = b->next;
    ASSERT_NE(c, nullptr);
    // "repeat: xy" gives 2 on both axes, "none" gives 1, and page c, with no repeat line, stays at
    // 0, so a stated none differs from a missing line.
    EXPECT_EQ((std::vector<int>{a->uWrap, a->vWrap, b->uWrap, b->vWrap, c->uWrap}), (std::vector<int>{2, 2, 1, 1, 0}));
    EXPECT_EQ(a->pma, 0);   // only "true" counts
    EXPECT_EQ(spAtlas_findRegion(atlas, "r1")->page, a);
    EXPECT_EQ(spAtlas_findRegion(atlas, "r2")->page, b);
    EXPECT_FLOAT_EQ(spAtlas_findRegion(atlas, "r2")->u, 0.2f);
    EXPECT_EQ(g_texturePaths, (std::vector<std::string>{"a.png", "b.png", "c.png"}));
    spAtlas_dispose(atlas);

    spAtlas* empty = spAtlas_create("", 0, "", nullptr);
    EXPECT_EQ(empty->pages, nullptr);
    spAtlas_dispose(empty);
}

TEST(SkeletonAtlas, NumbersPastTheLargestIntHoldAtIt)
{
    const char text[] = "p.png\nsize: 2147483647, 1\nbig\nbounds: 2147483000, 0, 1000, 1\nindex: 99999999999\n"
                        "rotate: -99999999999\n";
    // 2147483000 + 1000 is 353 past the largest int, so the sum cannot be formed in an int. The
    // negative number holds at -2147483647, one above the smallest int.
    spAtlas* atlas = spAtlas_create(text, int(std::strlen(text)), "", nullptr);
    const spAtlasRegion* big = spAtlas_findRegion(atlas, "big");
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->index, 2147483647);
    EXPECT_EQ(big->degrees, -2147483647);
    EXPECT_GT(big->u2, big->u);   // the sum x + width does not wrap round to a negative
    spAtlas_dispose(atlas);
}

TEST(SkeletonAtlas, FilesAndTheirFolder)
{
    struct Case {
        const char* path;
        const char* texture;
    };
    const Case cases[] = {
        {"skel/hero.atlas", "skel/hero.png"},
        {"/hero.atlas", "/hero.png"},
        {"hero.atlas", "hero.png"},
        {"a\\b/c\\hero.atlas", "a\\b/c/hero.png"},   // the folder then "/"
    };
    for (const Case& c : cases) {
        g_files = {{c.path, "hero.png\nsize: 8, 8\n"}};
        g_texturePaths.clear();
        spAtlas* atlas = spAtlas_createFromFile(c.path, nullptr);
        ASSERT_NE(atlas, nullptr) << c.path;
        EXPECT_EQ(g_texturePaths, (std::vector<std::string>{c.texture})) << c.path;
        spAtlas_dispose(atlas);
    }
    // The read hook's null for an unknown path comes out as a null atlas.
    EXPECT_EQ(spAtlas_createFromFile("missing.atlas", nullptr), nullptr);
}

TEST(SkeletonAtlas, LoaderMakesRegionAndMeshAttachments)
{
    spAtlas* atlas = spAtlas_create(kHero, int(std::strlen(kHero)), "", nullptr);
    spAtlasAttachmentLoader* loader = spAtlasAttachmentLoader_create(atlas);
    spAttachmentLoader* base = &loader->super;

    spAttachment* a = spAttachmentLoader_createAttachment(base, nullptr, SP_ATTACHMENT_REGION, "left arm", "arm");
    ASSERT_NE(a, nullptr);
    spRegionAttachment* region = reinterpret_cast<spRegionAttachment*>(a);
    EXPECT_STREQ(a->name, "left arm");
    // The attachment points at the atlas's own region and does not copy it, so the atlas has to
    // stay until the attachments are gone.
    EXPECT_EQ(region->rendererObject, spAtlas_findRegion(atlas, "arm"));
    EXPECT_EQ(region->regionOrigHeight, 24);
    EXPECT_FLOAT_EQ(region->uvs[0], 22.0f / 256);   // turned: bottom-left is (u2, v)
    EXPECT_FLOAT_EQ(region->uvs[1], 2.0f / 128);

    // A request for a linked mesh is answered with an ordinary mesh; its region fields come from
    // head, whose packed width is 40.
    spAttachment* m = spAttachmentLoader_createAttachment(base, nullptr, SP_ATTACHMENT_LINKED_MESH, "m", "head");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->type, SP_ATTACHMENT_MESH);
    EXPECT_EQ(reinterpret_cast<spMeshAttachment*>(m)->regionWidth, 40);

    // The lookup uses the last argument, the path, and not the attachment's name; "Head" fails
    // because the match is case-sensitive.
    EXPECT_EQ(spAttachmentLoader_createAttachment(base, nullptr, SP_ATTACHMENT_REGION, "x", "Head"), nullptr);
    EXPECT_STREQ(base->error1, "Region not found: ");
    EXPECT_STREQ(base->error2, "Head");
    spAttachment* point = spAttachmentLoader_createAttachment(base, nullptr, SP_ATTACHMENT_POINT, "p", "p");
    EXPECT_EQ(base->error1, nullptr);   // cleared by the next request
    EXPECT_EQ(spAttachmentLoader_createAttachment(base, nullptr, 9, "x", "x"), nullptr);
    EXPECT_STREQ(base->error2, "9");

    for (spAttachment* made : {a, m, point}) spAttachment_dispose(made);
    spAttachmentLoader_dispose(base);
    spAtlas_dispose(atlas);
}

}  // namespace
