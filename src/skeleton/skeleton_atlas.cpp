/*
 * Reads atlas text into a linked list of pages and one of regions, and builds attachments from
 * those regions by name. Lines hands out trimmed lines, ReadEntry splits those with a colon into
 * key and values, and the Apply functions store them in the current page or region. A blank line
 * closes a page; the first name after it opens the next, and later names are its regions. A page's
 * entries and texture come before its regions, since FinishRegion divides by the page's size.
 * Attachments point at regions the atlas owns, so it must stay alive while they are used.
 */
#include "skeleton_atlas.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The position in the list is the value stored in the page, so the order must stay. Position 0 is
// the empty name, which IndexOf also returns for an unknown one.
const char* const kFormatNames[] = {"", "Alpha", "Intensity", "LuminanceAlpha", "RGB565", "RGBA4444", "RGB888", "RGBA8888"};
const char* const kFilterNames[] = {"", "Nearest", "Linear", "MipMap", "MipMapNearestNearest", "MipMapLinearNearest",
                                    "MipMapNearestLinear", "MipMapLinearLinear"};

// A piece of the text: [begin, end).
struct Span {
    // Both ends point into text owned elsewhere, with no terminator, so a Span may be used no
    // longer than that text lives.
    const char* begin = nullptr;
    const char* end = nullptr;
    bool Empty() const { return begin == end; }
    bool Is(const char* text) const
    {
        const size_t n = std::strlen(text);
        // The length is compared first, so a prefix does not match; the test for n == 0 keeps
        // memcmp away from the null pointers of a default Span.
        return size_t(end - begin) == n && (n == 0 || std::memcmp(begin, text, n) == 0);
    }
    bool Contains(char c) const { return !Empty() && std::memchr(begin, c, size_t(end - begin)) != nullptr; }
    // Makes a terminated copy that outlives the text; whoever takes it must free it. An empty Span
    // gives an empty string, while null means that the allocation failed.
    char* Copy() const
    {
        char* text = static_cast<char*>(_spMalloc(size_t(end - begin) + 1, __FILE__, __LINE__));
        if (text == nullptr) return nullptr;
        std::memcpy(text, begin, size_t(end - begin));
        text[end - begin] = 0;
        return text;
    }
    // Base 10 from the start, an optional sign, up to the first non-digit. Digits past
    // the largest int hold it there: a longer number would overflow the sum.
    int32_t Int() const
    {
        // "-12px" gives -12, and text without leading digits, an empty Span included, gives 0.
        const char* p = begin;
        bool negative = false;
        if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
        // 64 bits leave room for one digit past the limit: 214748365 followed by 0 becomes
        // 2147483650, which is then lowered to 2147483647.
        int64_t n = 0;
        for (; p < end && *p >= '0' && *p <= '9'; ++p)
            if (n < INT32_MAX) n = n * 10 + (*p - '0');
        if (n > INT32_MAX) n = INT32_MAX;
        return int32_t(negative ? -n : n);
    }
};

// Leading white space and trailing carriage returns go; trailing spaces stay.
Span Trim(Span s)
{
    while (s.begin < s.end && std::isspace(static_cast<unsigned char>(*s.begin))) ++s.begin;
    while (s.end > s.begin && s.end[-1] == '\r') --s.end;
    return s;
}

// The text's lines, one at a time.
class Lines {
public:
    Lines(const char* data, int length) : m_at(data), m_end(data + (length > 0 ? length : 0)) {}
    // Returns false at the end and leaves line as it was. A last line without a newline still
    // counts, but a newline at the very end adds no empty line after it.
    bool Next(Span& line)
    {
        if (m_at >= m_end) return false;
        const char* nl = static_cast<const char*>(std::memchr(m_at, '\n', size_t(m_end - m_at)));
        const char* stop = nl != nullptr ? nl : m_end;
        line = Trim({m_at, stop});
        m_at = nl != nullptr ? nl + 1 : m_end;
        return true;
    }

private:
    const char* m_at;
    const char* m_end;
};

// An entry line: its key and up to four values.
struct Entry {
    Span key;
    Span values[4];
    int count = 0;
};

// Splits at the first colon. A line without one returns false and leaves entry alone, which is how
// the callers notice that the next name has come.
bool ReadEntry(const Span& line, Entry& entry)
{
    const char* colon = static_cast<const char*>(std::memchr(line.begin, ':', size_t(line.end - line.begin)));
    if (colon == nullptr) return false;
    // The same Entry serves line after line; without this reset a short line would keep values of
    // the one before. Values not given stay empty and read as 0.
    entry = Entry{};
    entry.key = {line.begin, colon};
    const char* at = colon + 1;
    // Values past the fourth are dropped. Nothing after the colon still counts as one, empty,
    // value.
    while (entry.count < 4) {
        const char* comma = static_cast<const char*>(std::memchr(at, ',', size_t(line.end - at)));
        const char* stop = comma != nullptr ? comma : line.end;
        entry.values[entry.count++] = Trim({at, stop});
        if (comma == nullptr) break;
        at = comma + 1;
    }
    return true;
}

int32_t IndexOf(const Span& name, const char* const* names, int count)
{
    for (int i = 0; i < count; ++i)
        if (name.Is(names[i])) return i;
    return 0;
}

void ApplyPageEntry(spAtlasPage* page, const Entry& e)
{
    if (e.key.Is("size")) {
        page->width = e.values[0].Int();
        page->height = e.values[1].Int();
    } else if (e.key.Is("format")) {
        page->format = IndexOf(e.values[0], kFormatNames, 8);
    } else if (e.key.Is("filter")) {
        page->minFilter = IndexOf(e.values[0], kFilterNames, 8);
        page->magFilter = IndexOf(e.values[1], kFilterNames, 8);
    } else if (e.key.Is("repeat")) {
        // "x" gives 2 and 1, "xy" gives 2 and 2, and a value with neither letter, such as "none",
        // gives 1 and 1.
        page->uWrap = e.values[0].Contains('x') ? 2 : 1;
        page->vWrap = e.values[0].Contains('y') ? 2 : 1;
    } else if (e.key.Is("pma")) {
        page->pma = e.values[0].Is("true");
    }
}

// The region keys whose values are whole numbers, with the fields they fill in order.
struct RegionKey {
    // Fields not listed in a table row are null, and the first null ends the row.
    const char* key;
    int32_t spAtlasRegion::*fields[4];
};
// "bounds" does the work of "xy" and "size" together, and "offsets" that of "offset" and "orig",
// so both ways of writing a region fill the same fields.
constexpr RegionKey kRegionKeys[] = {
    {"xy", {&spAtlasRegion::x, &spAtlasRegion::y}},
    {"size", {&spAtlasRegion::width, &spAtlasRegion::height}},
    {"bounds", {&spAtlasRegion::x, &spAtlasRegion::y, &spAtlasRegion::width, &spAtlasRegion::height}},
    {"offset", {&spAtlasRegion::offsetX, &spAtlasRegion::offsetY}},
    {"orig", {&spAtlasRegion::origWidth, &spAtlasRegion::origHeight}},
    {"offsets", {&spAtlasRegion::offsetX, &spAtlasRegion::offsetY, &spAtlasRegion::origWidth, &spAtlasRegion::origHeight}},
    {"index", {&spAtlasRegion::index}},
};

void ApplyRegionEntry(spAtlasRegion* region, const Entry& e)
{
    for (const RegionKey& k : kRegionKeys) {
        if (!e.key.Is(k.key)) continue;
        // Goes by the number of fields, not of values: "xy: 5" sets x to 5 and y to 0.
        for (int i = 0; i < 4 && k.fields[i] != nullptr; ++i) region->*k.fields[i] = e.values[i].Int();
        return;
    }
    if (e.key.Is("rotate")) {
        // "true" stands for 90, "false" leaves the 0 of a new region, and anything else is read as
        // a number of degrees.
        if (e.values[0].Is("true")) region->degrees = 90;
        else if (!e.values[0].Is("false")) region->degrees = e.values[0].Int();
        return;
    }
    // Any other key is kept with the region as whole numbers turned to float: "split: 1, 2" is
    // stored as 1, 2, 0, 0, 0. The key copy is freed in spAtlasRegion_dispose.
    spKeyValue kv{e.key.Copy(), {0, 0, 0, 0, 0}};
    for (int i = 0; i < e.count; ++i) kv.values[i] = float(e.values[i].Int());
    spKeyValueArray_add(region->keyValues, kv);
}

void FinishRegion(spAtlasRegion* region)
{
    // Without an original size the image counts as untrimmed, its full size being the packed one.
    // This also gives later divisions by the original size a usable value.
    if (region->origWidth == 0 && region->origHeight == 0) {
        region->origWidth = region->width;
        region->origHeight = region->height;
    }
    // Whole-number sums, in 64 bits so that no text can overflow them.
    const float pw = float(region->page->width), ph = float(region->page->height);
    const int64_t x = region->x, y = region->y;
    region->u = float(x) / pw;
    region->v = float(y) / ph;
    // Width and height are those of the upright image, so a quarter turn swaps them on the page.
    // With x 10, y 20, width 30, height 40 on a 100 by 100 page, u2 is 0.5 and v2 is 0.5; unturned
    // they are 0.4 and 0.6.
    if (region->degrees == 90) {
        region->u2 = float(x + region->height) / pw;
        region->v2 = float(y + region->width) / ph;
    } else {
        region->u2 = float(x + region->width) / pw;
        region->v2 = float(y + region->height) / ph;
    }
}

// "ui" and "a.png" give "ui/a.png"; a folder that ends in a separator gets no second one, and an
// empty or null folder leaves the name alone.
std::string PagePath(const char* dir, const Span& name)
{
    std::string path = dir != nullptr ? dir : "";
    if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
    path.append(name.begin, name.end);
    return path;
}

spAttachment* CreateAttachment(spAttachmentLoader* loader, spSkin*, int32_t type, const char* name, const char* path)
{
    // Valid because super is the first member of the loader and this function is installed by
    // spAtlasAttachmentLoader_create alone.
    spAtlas* atlas = reinterpret_cast<spAtlasAttachmentLoader*>(loader)->atlas;
    switch (type) {
    case SP_ATTACHMENT_REGION: {
        spAtlasRegion* region = spAtlas_findRegion(atlas, path);
        if (region == nullptr) {
            _spAttachmentLoader_setError(loader, "Region not found: ", path);
            return nullptr;
        }
        spRegionAttachment* attachment = spRegionAttachment_create(name);
        attachment->rendererObject = region;
        // The corners can be set at once here, but the offsets cannot:
        // spRegionAttachment_updateOffset needs the fields below as well as the attachment's own
        // size and placement.
        spRegionAttachment_setUVs(attachment, region->u, region->v, region->u2, region->v2, region->degrees);
        attachment->regionOffsetX = region->offsetX;
        attachment->regionOffsetY = region->offsetY;
        attachment->regionWidth = region->width;
        attachment->regionHeight = region->height;
        attachment->regionOrigWidth = region->origWidth;
        attachment->regionOrigHeight = region->origHeight;
        return &attachment->super;
    }
    // Both mesh kinds start the same way. The page coordinates are merely stored, since
    // spMeshAttachment_updateUVs also needs the mesh's regionUVs, which are not there yet.
    case SP_ATTACHMENT_MESH:
    case SP_ATTACHMENT_LINKED_MESH: {
        spAtlasRegion* region = spAtlas_findRegion(atlas, path);
        if (region == nullptr) {
            _spAttachmentLoader_setError(loader, "Region not found: ", path);
            return nullptr;
        }
        spMeshAttachment* attachment = spMeshAttachment_create(name);
        attachment->rendererObject = region;
        attachment->regionU = region->u;
        attachment->regionV = region->v;
        attachment->regionU2 = region->u2;
        attachment->regionV2 = region->v2;
        attachment->regionDegrees = region->degrees;
        attachment->regionOffsetX = region->offsetX;
        attachment->regionOffsetY = region->offsetY;
        attachment->regionWidth = region->width;
        attachment->regionHeight = region->height;
        attachment->regionOrigWidth = region->origWidth;
        attachment->regionOrigHeight = region->origHeight;
        return &attachment->super.super;
    }
    // The remaining kinds draw no image, so path is ignored and no region is looked up.
    case SP_ATTACHMENT_BOUNDING_BOX: return &spBoundingBoxAttachment_create(name)->super.super;
    case SP_ATTACHMENT_PATH: return &spPathAttachment_create(name)->super.super;
    case SP_ATTACHMENT_POINT: return &spPointAttachment_create(name)->super;
    case SP_ATTACHMENT_CLIPPING: return &spClippingAttachment_create(name)->super.super;
    default: _spAttachmentLoader_setUnknownTypeError(loader, type); return nullptr;
    }
}

}  // namespace

spAtlas* spAtlas_create(const char* data, int length, const char* dir, void* rendererObject)
{
    spAtlas* self = SP_CALLOC(spAtlas, 1);
    // Set before the first page is read, because the texture hook looks at it through page->atlas.
    self->rendererObject = rendererObject;
    if (data == nullptr) return self;
    Lines lines(data, length);
    Span line;
    // From here on, while have is true, line is the next line not yet dealt with. Entries ahead of
    // the first page name are read and dropped.
    bool have = lines.Next(line);
    while (have && line.Empty()) have = lines.Next(line);
    Entry entry;
    while (have && !line.Empty() && ReadEntry(line, entry)) have = lines.Next(line);   // the file's header

    spAtlasPage* page = nullptr;
    // Each points at the link to fill next, at first the list head, so appending keeps the order
    // of the text and needs no walk.
    spAtlasPage** lastPage = &self->pages;
    spAtlasRegion** lastRegion = &self->regions;
    while (have) {
        if (line.Empty()) {
            page = nullptr;
            have = lines.Next(line);
            continue;
        }
        // Kept apart because the loops below overwrite line; the characters themselves stay in
        // data.
        const Span name = line;
        if (page == nullptr) {
            page = SP_CALLOC(spAtlasPage, 1);
            page->atlas = self;
            page->name = name.Copy();
            while ((have = lines.Next(line)) && !line.Empty() && ReadEntry(line, entry)) ApplyPageEntry(page, entry);
            // Called after the page's entries and before its regions, so a size that the hook puts
            // in the page is the one the regions are divided by.
            _spAtlasPage_createTexture(page, PagePath(dir, name).c_str());
            *lastPage = page;
            lastPage = &page->next;
        } else {
            spAtlasRegion* region = spAtlasRegion_create();
            region->name = name.Copy();
            region->page = page;
            while ((have = lines.Next(line)) && !line.Empty() && ReadEntry(line, entry)) ApplyRegionEntry(region, entry);
            // Waits for all entries, as size, position and rotation may come in any order.
            FinishRegion(region);
            *lastRegion = region;
            lastRegion = &region->next;
        }
    }
    return self;
}

spAtlas* spAtlas_createFromFile(const char* path, void* rendererObject)
{
    const char* slash = std::strrchr(path, '/');
    const char* backslash = std::strrchr(path, '\\');
    // The later of the two separators wins: "a/b\c.atlas" gives the folder "a/b".
    const char* last = slash == nullptr ? backslash : (backslash == nullptr || slash > backslash ? slash : backslash);
    std::string dir;
    // A separator at the very start would leave an empty folder, which PagePath takes as no folder
    // at all.
    if (last == path) dir = "/";
    else if (last != nullptr) dir.assign(path, last);
    int length = 0;
    char* data = _spUtil_readFile(path, &length);
    // An unreadable file gives null, whereas spAtlas_create itself turns null data into an empty
    // atlas.
    if (data == nullptr) return nullptr;
    spAtlas* atlas = spAtlas_create(data, length, dir.c_str(), rendererObject);
    // Names and keys were copied, so nothing in the atlas points into the text any more.
    _spFree(data);
    return atlas;
}

spAtlasRegion* spAtlas_findRegion(const spAtlas* self, const char* name)
{
    // The search is case-sensitive and returns the first match in text order, so a later region of
    // the same name is not found.
    if (name == nullptr) return nullptr;
    for (spAtlasRegion* r = self->regions; r != nullptr; r = r->next)
        if (r->name != nullptr && std::strcmp(r->name, name) == 0) return r;
    return nullptr;
}

void spAtlas_dispose(spAtlas* self)
{
    for (spAtlasPage* page = self->pages; page != nullptr;) {
        // The link is read before the page that holds it is freed.
        spAtlasPage* next = page->next;
        spAtlasPage_dispose(page);
        page = next;
    }
    for (spAtlasRegion* region = self->regions; region != nullptr;) {
        spAtlasRegion* next = region->next;
        spAtlasRegion_dispose(region);
        region = next;
    }
    SP_FREE(self);
}

// The page is not added to the atlas's list; a caller who wants spAtlas_dispose to free it must
// link it.
spAtlasPage* spAtlasPage_create(spAtlas* atlas, const char* name)
{
    spAtlasPage* self = SP_CALLOC(spAtlasPage, 1);
    self->atlas = atlas;
    self->name = _spStrdup(name);
    return self;
}

void spAtlasPage_dispose(spAtlasPage* self)
{
    // The hook needs the page whole, so the texture goes before the memory.
    _spAtlasPage_disposeTexture(self);
    SP_FREE(self->name);
    SP_FREE(self);
}

spAtlasRegion* spAtlasRegion_create()
{
    spAtlasRegion* self = SP_CALLOC(spAtlasRegion, 1);
    // The array must exist from the start, as ApplyRegionEntry adds to it and
    // spAtlasRegion_dispose reads it without a check.
    self->keyValues = spKeyValueArray_create(2);
    return self;
}

void spAtlasRegion_dispose(spAtlasRegion* self)
{
    SP_FREE(self->name);
    for (int i = 0; i < self->keyValues->size; ++i) SP_FREE(self->keyValues->items[i].name);
    spKeyValueArray_dispose(self->keyValues);
    SP_FREE(self);
}

spAtlasAttachmentLoader* spAtlasAttachmentLoader_create(spAtlas* atlas)
{
    spAtlasAttachmentLoader* self = SP_CALLOC(spAtlasAttachmentLoader, 1);
    // No configure or dispose hook is needed; the dispatchers skip null ones. The atlas is
    // borrowed, and disposing of the loader leaves it alone.
    _spAttachmentLoader_init(&self->super, _spAttachmentLoader_deinit, CreateAttachment, nullptr, nullptr);
    self->atlas = atlas;
    return self;
}
