// Paths: the computed polyline of a CPath, its positions, edits and transforms, its
// drawing, and the path list with the PATH chunk loader.
//
// Both point arrays grow by half again plus a little slack: a smooth curve at precision 8
// appends 255 points per defined point, and growing by a fixed step would copy the
// array over and over.
//
// A precision read from the game data is stored as it is, but the smooth subdivision
// never goes deeper than 8 levels (the most SetPrecision allows): a larger or negative
// stored value would otherwise let a few bytes of data ask for millions of points, or
// never end on a curve with an infinite coordinate.
#include "world/path.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "core/game_chunk.h"
#include "core/memory_manager.h"
#include "core/rvalue.h"
#include "draw/draw_state.h"
#include "gfx/graphics_frame.h"
#include "gfx/vertex_batch.h"
#include "script/code_error.h"

CPathPoint g_wayPoint = {0.0f, 0.0f, 1.0f};

namespace {

constexpr int kMaxDepth = 8;                      // deepest smooth subdivision
constexpr int kMaxDrawSamples = 1 << 20;          // a longer path is drawn with longer steps
constexpr int kMaxComputed = 1 << 26;           // computed points a path may hold (1 GiB)
constexpr int kRecordHeader = 20;                 // bytes of a path record before its points
constexpr int kPointBytes = 12;

float ReadF32(const uint8_t* p)
{
    float f;
    std::memcpy(&f, p, sizeof f);
    return f;
}
int32_t ReadS32(const uint8_t* p) { return int32_t(ReadU32(p)); }

CPathPoint Mid(CPathPoint a, CPathPoint b) { return {(a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f, (a.speed + b.speed) / 2.0f}; }

float SquaredLeg(CPathPoint a, CPathPoint b)
{
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

}  // namespace

// ---------------------------------------------------------------- CPath: points

CPath::~CPath() { Clear(); }

void CPath::Clear()
{
    MemoryManager::Free(m_points);
    MemoryManager::Free(m_computed);
    m_points = nullptr;
    m_computed = nullptr;
    m_capacity = m_count = 0;
    m_computedCapacity = m_computedCount = 0;
    m_length = 0.0f;
}

void CPath::Reserve(int count)
{
    if (count <= m_capacity) return;
    const int grown = count + 5 + count / 2;      // half again over count + 5: see the file's head
    MemoryManager::SetLength(reinterpret_cast<void**>(&m_points), sizeof(CPathPoint) * size_t(grown), __FILE__,
                             __LINE__);
    m_capacity = grown;
}

bool CPath::LoadFromChunk(const uint8_t* record, const uint8_t* base, uint64_t size)
{
    const uint64_t at = uint64_t(record - base);
    if (record < base || DataRange(base, size, at, kRecordHeader) == nullptr) return false;
    const int32_t n = ReadS32(record + 16);
    if (n < 0) return false;
    const uint8_t* points = DataRange(base, size, at + kRecordHeader, uint64_t(n) * kPointBytes);
    if (points == nullptr) return false;
    Clear();
    m_kind = ReadS32(record + 4);
    m_closed = ReadU32(record + 8) != 0;
    m_precision = ReadS32(record + 12);
    Reserve(n);
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t* p = points + size_t(i) * kPointBytes;
        m_points[i] = {ReadF32(p), ReadF32(p + 4), ReadF32(p + 8)};
    }
    m_count = n;
    Compute();
    return true;
}

void CPath::Assign(const CPath* other)
{
    if (other == nullptr || other == this) return;
    m_kind = other->m_kind;
    m_closed = other->m_closed;
    m_precision = other->m_precision;
    m_count = 0;
    Reserve(other->m_count);
    if (other->m_count > 0) std::memcpy(m_points, other->m_points, sizeof(CPathPoint) * size_t(other->m_count));
    m_count = other->m_count;
    Compute();
}

int CPath::AddPoint(float x, float y, float speed)
{
    InsertPoint(m_count, x, y, speed);
    return m_count - 1;
}

void CPath::InsertPoint(int index, float x, float y, float speed)
{
    if (index < 0 || index > m_count) return;
    Reserve(m_count + 1);
    std::memmove(m_points + index + 1, m_points + index, sizeof(CPathPoint) * size_t(m_count - index));
    m_points[index] = {x, y, speed};
    ++m_count;
    Compute();
}

void CPath::ChangePoint(int index, float x, float y, float speed)
{
    if (index < 0 || index >= m_count) return;
    m_points[index] = {x, y, speed};
    Compute();
}

void CPath::DeletePoint(int index)
{
    if (index < 0 || index >= m_count) return;
    std::memmove(m_points + index, m_points + index + 1, sizeof(CPathPoint) * size_t(m_count - index - 1));
    --m_count;
    Compute();
}

const CPathPoint* CPath::GetPoint(int index) const
{
    return index >= 0 && index < m_count ? &m_points[index] : &g_wayPoint;
}

void CPath::SetKind(int kind)
{
    m_kind = kind == 1 ? 1 : 0;
    Compute();
}

void CPath::SetClosed(bool closed)
{
    m_closed = closed;
    Compute();
}

void CPath::SetPrecision(int precision)
{
    m_precision = precision < 0 ? 0 : precision > kMaxDepth ? kMaxDepth : precision;
    Compute();
}

// ---------------------------------------------------------------- CPath: the computed polyline

void CPath::AddComputed(float x, float y, float speed)
{
    if (m_computedCount >= kMaxComputed) return;
    if (m_computedCount >= m_computedCapacity) {
        const int grown = m_computedCount + 10 + m_computedCount / 2;   // half again over count + 10
        MemoryManager::SetLength(reinterpret_cast<void**>(&m_computed), sizeof(CPathComputed) * size_t(grown),
                                 __FILE__, __LINE__);
        m_computedCapacity = grown;
    }
    m_computed[m_computedCount++] = {x, y, speed, 0.0f};
}

void CPath::Compute()
{
    m_computedCount = 0;
    if (m_kind == 1) ComputeCurved();
    else ComputeLinear();
    m_length = 0.0f;
    if (m_computedCount == 0) return;
    m_computed[0].distance = 0.0f;
    for (int i = 1; i < m_computedCount; ++i) {
        const float dx = m_computed[i].x - m_computed[i - 1].x, dy = m_computed[i].y - m_computed[i - 1].y;
        m_computed[i].distance = m_computed[i - 1].distance + std::sqrt(dx * dx + dy * dy);
    }
    if (m_computedCount > 1) m_length = m_computed[m_computedCount - 1].distance;
}

void CPath::ComputeLinear()
{
    for (int i = 0; i < m_count; ++i) AddComputed(m_points[i].x, m_points[i].y, m_points[i].speed);
    if (m_closed && m_count > 0) AddComputed(m_points[0].x, m_points[0].y, m_points[0].speed);
}

void CPath::ComputeCurved()
{
    const int n = m_count;
    if (n < 1) return;
    if (!m_closed) AddComputed(m_points[0].x, m_points[0].y, m_points[0].speed);
    const int depth = m_precision < 0 || m_precision > kMaxDepth ? kMaxDepth : m_precision;
    const int last = m_closed ? n - 1 : n - 3;
    for (int i = 0; i <= last; ++i) {
        const CPathPoint u = m_points[i % n], v = m_points[(i + 1) % n], w = m_points[(i + 2) % n];
        HandlePiece(depth, Mid(u, v), v, Mid(v, w));
    }
    if (m_closed) {
        if (m_computedCount > 0) AddComputed(m_computed[0].x, m_computed[0].y, m_computed[0].speed);
    } else {
        AddComputed(m_points[n - 1].x, m_points[n - 1].y, m_points[n - 1].speed);
    }
}

void CPath::HandlePiece(int depth, CPathPoint p1, CPathPoint p2, CPathPoint p3)
{
    if (depth == 0) return;
    const CPathPoint m = {(p1.x + 2.0f * p2.x + p3.x) / 4.0f, (p1.y + 2.0f * p2.y + p3.y) / 4.0f,
                          (p1.speed + 2.0f * p2.speed + p3.speed) / 4.0f};
    if (SquaredLeg(p1, p2) > 16.0f) HandlePiece(depth - 1, p1, Mid(p1, p2), m);
    AddComputed(m.x, m.y, m.speed);
    if (SquaredLeg(p2, p3) > 16.0f) HandlePiece(depth - 1, m, Mid(p2, p3), p3);
}

// ---------------------------------------------------------------- CPath: positions

int CPath::PositionAt(float t, int from, float& x, float& y, float& speed) const
{
    x = 0.0f;
    y = 0.0f;
    speed = 100.0f;
    if (m_computedCount == 0) return 0;
    const CPathComputed* p = m_computed;
    const int last = m_computedCount - 1;
    auto take = [&](int i) { x = p[i].x, y = p[i].y, speed = p[i].speed; };
    if (m_computedCount == 1 || m_length == 0.0f) {
        take(0);
        return 0;
    }
    if (!(t > 0.0f)) t = 0.0f;                    // NaN starts the path too
    if (t > 1.0f) t = 1.0f;
    if (t == 0.0f) {
        take(0);
        return 0;
    }
    if (t == 1.0f) {
        take(last);
        return from;
    }
    const float d = t * m_length;
    int i = from;
    while (i + 1 < last && !(p[i + 1].distance > d)) ++i;
    take(i);
    const float span = p[i + 1].distance - p[i].distance;
    if (span == 0.0f) return i;
    const float part = d - p[i].distance;
    x += part * (p[i + 1].x - p[i].x) / span;
    y += part * (p[i + 1].y - p[i].y) / span;
    speed += part * (p[i + 1].speed - p[i].speed) / span;
    return i;
}

void CPath::GetPosition(float t, float& x, float& y, float& speed) const { PositionAt(t, 0, x, y, speed); }

float CPath::XPosition(float t) const
{
    float x, y, speed;
    GetPosition(t, x, y, speed);
    return x;
}

float CPath::YPosition(float t) const
{
    float x, y, speed;
    GetPosition(t, x, y, speed);
    return y;
}

float CPath::Speed(float t) const
{
    float x, y, speed;
    GetPosition(t, x, y, speed);
    return speed;
}

void CPath::Center(float& x, float& y) const
{
    x = y = 0.0f;
    if (m_count == 0) return;
    float maxX = -100000000.0f, minX = 100000000.0f, maxY = -100000000.0f, minY = 100000000.0f;
    for (int i = 0; i < m_count; ++i) {
        maxX = std::fmax(maxX, m_points[i].x), minX = std::fmin(minX, m_points[i].x);
        maxY = std::fmax(maxY, m_points[i].y), minY = std::fmin(minY, m_points[i].y);
    }
    x = (maxX + minX) / 2.0f;
    y = (maxY + minY) / 2.0f;
}

// ---------------------------------------------------------------- CPath: transforms

template <class F>
void CPath::AboutCenter(F f)
{
    float cx, cy;
    Center(cx, cy);
    for (int i = 0; i < m_count; ++i) {
        float x = m_points[i].x - cx, y = m_points[i].y - cy;
        f(x, y);
        m_points[i].x = x + cx;
        m_points[i].y = y + cy;
    }
    Compute();
}

void CPath::Reverse()
{
    if (m_count < 2) return;
    for (int i = 0, j = m_count - 1; i < j; ++i, --j) std::swap(m_points[i], m_points[j]);
    Compute();
}

void CPath::Mirror()
{
    AboutCenter([](float& x, float&) { x = -x; });
}

void CPath::Flip()
{
    AboutCenter([](float&, float& y) { y = -y; });
}

void CPath::Scale(float sx, float sy)
{
    AboutCenter([=](float& x, float& y) { x *= sx, y *= sy; });
}

void CPath::Rotate(float degrees)
{
    const float r = (degrees * 3.1415927f) / 180.0f;
    const float c = std::cos(r), s = std::sin(r);
    AboutCenter([=](float& x, float& y) {
        const float x0 = x;
        x = c * x0 + s * y;
        y = c * y - s * x0;
    });
}

void CPath::Shift(float dx, float dy)
{
    for (int i = 0; i < m_count; ++i) m_points[i].x += dx, m_points[i].y += dy;
    Compute();
}

void CPath::Append(const CPath* other)
{
    if (other == nullptr || other->m_count == 0) return;
    const int n = other->m_count;
    Reserve(m_count + n);                         // may move other's points when other is this path
    std::memcpy(m_points + m_count, other->m_points, sizeof(CPathPoint) * size_t(n));
    m_count += n;
    Compute();
}

// ---------------------------------------------------------------- CPath: drawing

void CPath::Draw(float x, float y, bool absolute) const
{
    float sx, sy, ss;
    GetPosition(0.0f, sx, sy, ss);
    const float ox = absolute ? x : x - sx, oy = absolute ? y : y - sy;
    // An infinite length has no step to sample by, and its count no int to hold it.
    if (!std::isfinite(m_length)) return;
    const float samples = std::rint(m_length / 4.0f);
    int k = samples > float(kMaxDrawSamples) ? kMaxDrawSamples : int(samples);
    if (k == 0) return;
    if (m_closed) ++k;
    struct V16 {
        float x, y, z;
        uint32_t colour;
    };
    auto* v = static_cast<V16*>(Graphics::AllocVerts(ePT_LineStrip, g_SolidWhiteTexturePtr, 16, k));
    if (v == nullptr) return;
    const float step = 1.0f / float(k);
    float t = 0.0f;
    int segment = 0;
    for (int j = 0; j < k; ++j, t += step) {
        float px, py, speed;
        segment = PositionAt(t, segment, px, py, speed);
        v[j] = {ox + px, oy + py, GR_Depth, Draw_Color};
    }
}

// ---------------------------------------------------------------- the list

namespace Path_Main {
int32_t number = 0;                               // slots in use
char** names = nullptr;                           // owned texts beside the table; null: none
}  // namespace Path_Main

namespace {

using Path_Main::names;
using Path_Main::number;

CPath** s_paths = nullptr;                        // memory-manager block; null entries are empty slots
int32_t s_capacity = 0;                           // entries of s_paths and names

void ResizeTable(int32_t entries)
{
    MemoryManager::SetLength(reinterpret_cast<void**>(&s_paths), sizeof(CPath*) * size_t(entries), __FILE__, __LINE__);
    MemoryManager::SetLength(reinterpret_cast<void**>(&names), sizeof(char*) * size_t(entries), __FILE__, __LINE__);
    s_capacity = entries;
}

char* NewPathName(int index)
{
    char name[32];
    std::snprintf(name, sizeof name, "__newpath%d", index);
    return QFStrDup(name);
}

// Frees the paths and names of a table of `count` slots and the table itself.
void FreeTable(CPath** paths, char** texts, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        delete paths[i];
        QFStrFree(texts[i]);
    }
    MemoryManager::Free(paths);
    MemoryManager::Free(texts);
}

}  // namespace

void INITIALIZE_Path() { Path_Quit(); }

void Path_Init() { Path_Quit(); }

void Path_Quit()
{
    FreeTable(s_paths, names, number);
    s_paths = nullptr;
    names = nullptr;
    number = 0;
    s_capacity = 0;
}

namespace {

// Which filled slots read a record that another slot's record shares or overlaps. The
// format allows it (each such slot builds a path of its own), so those slots load, but
// each pays what it reads and makes to the chunk's budget: unbounded, slots that all
// name one large record would make a small chunk cost memory and time with the square
// of its size. Of records that coincide, the one read first in file order is not
// counted, so a file whose records lie apart is charged nothing here.
std::vector<bool> RepeatedRecords(const uint8_t* chunk, uint32_t count, const uint8_t* base)
{
    struct Span {
        uint64_t start, end;
        uint32_t slot;
    };
    std::vector<Span> spans;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = ReadU32(chunk + 4 + 4 * size_t(i));
        const uint8_t* record = at != 0 ? DataRange(base, g_nWADSize, at, kRecordHeader) : nullptr;
        if (record == nullptr) continue;
        const int32_t n = ReadS32(record + 16);
        spans.push_back({at, uint64_t(at) + kRecordHeader + uint64_t(n > 0 ? n : 0) * kPointBytes, i});
    }
    std::sort(spans.begin(), spans.end(),
              [](const Span& a, const Span& b) { return a.start != b.start ? a.start < b.start : a.slot < b.slot; });
    std::vector<bool> repeated(count, false);
    uint64_t reach = 0;                           // the furthest end of the records before
    for (const Span& span : spans) {
        if (span.start < reach) repeated[span.slot] = true;
        reach = std::max(reach, span.end);
    }
    return repeated;
}

// The most the point arrays of a path read from this record can hold: its points, and
// the computed points its kind and precision allow, each array grown half again.
uint64_t MostBytesOf(const uint8_t* record)
{
    const int32_t n = ReadS32(record + 16);
    if (n <= 0) return 0;
    uint64_t computed = uint64_t(n) + 1;
    if (ReadS32(record + 4) == 1) {
        const int32_t precision = ReadS32(record + 12);
        const int depth = precision < 0 || precision > kMaxDepth ? kMaxDepth : precision;
        computed = uint64_t(n) * ((1u << depth) - 1) + 2;
    }
    computed = std::min<uint64_t>(computed, kMaxComputed);
    auto grown = [](uint64_t count) { return count + count / 2 + 10; };
    return grown(uint64_t(n)) * sizeof(CPathPoint) + grown(computed) * sizeof(CPathComputed);
}

}  // namespace

bool Path_Load(uint8_t* chunk, uint32_t length, uint8_t* base)
{
    if (length < 4) {
        GameData_Error("chunk \"PATH\" has no path count (%u bytes)", length);
        return false;
    }
    const uint32_t count = ReadU32(chunk);
    if (uint64_t(count) * 4 > uint64_t(length) - 4) {
        GameData_Error("chunk \"PATH\" is shorter than its count of %u paths says", count);
        return false;
    }
    const std::vector<bool> repeated = RepeatedRecords(chunk, count, base);
    // Built apart and put in place only when every record reads, within the chunk's
    // budget. The names of records that lie apart may not add up to more than the file
    // either, however often one text is named: distinct paths' names could not.
    ChunkBudget budget("PATH", length);
    if (!budget.Make(uint64_t(count) * 2 * sizeof(void*))) return false;
    auto** paths = static_cast<CPath**>(MemoryManager::Alloc(sizeof(CPath*) * count, __FILE__, __LINE__, true));
    auto** texts = static_cast<char**>(MemoryManager::Alloc(sizeof(char*) * count, __FILE__, __LINE__, true));
    auto drop = [&] {                             // the reason is reported already
        FreeTable(paths, texts, int32_t(count));
        return false;
    };
    auto refuse = [&](const char* format, uint32_t slot) {
        if (!budget.Over()) GameData_Error(format, slot);
        return drop();
    };
    uint64_t nameBytes = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = ReadU32(chunk + 4 + 4 * size_t(i));
        // An offset of 0, or one whose record does not lie in the file, leaves the slot
        // empty; the other slots load.
        const uint8_t* record = at != 0 ? DataRange(base, g_nWADSize, at, kRecordHeader) : nullptr;
        if (record == nullptr) continue;
        const uint32_t nameAt = ReadU32(record);
        const char* name = nullptr;
        if (repeated[i]) {
            const int32_t n = ReadS32(record + 16);
            if (n >= 0 && !budget.Read(kRecordHeader + uint64_t(n) * kPointBytes)) return drop();
            name = budget.Text(base, g_nWADSize, nameAt);
        } else {
            name = DataString(base, g_nWADSize, nameAt);
            nameBytes += name != nullptr ? std::strlen(name) + 1 : 0;
        }
        if (name == nullptr || nameBytes > g_nWADSize)
            return refuse("chunk \"PATH\": path %u is damaged (its name lies outside the file, or the names add up "
                          "to more than the file)",
                          i);
        if (!budget.Make(sizeof(CPath) + std::strlen(name) + 1) || (repeated[i] && !budget.Make(MostBytesOf(record))))
            return drop();
        paths[i] = new CPath();
        if (!paths[i]->LoadFromChunk(record, base, g_nWADSize))
            return refuse("chunk \"PATH\": path %u is damaged (its points lie outside the file)", i);
        texts[i] = QFStrDup(name);
    }
    Path_Quit();
    s_paths = paths;
    names = texts;
    number = s_capacity = int32_t(count);
    return true;
}

int Path_Number() { return number; }

CPath* Path_Data(int index) { return index >= 0 && index < number ? s_paths[index] : nullptr; }

bool Path_Exists(int index) { return Path_Data(index) != nullptr; }

const char* Path_Name(int index)
{
    return Path_Exists(index) && names[index] != nullptr ? names[index] : "<undefined>";
}

int Path_Find(const char* name)
{
    if (name == nullptr) return -1;
    for (int32_t i = 0; i < number; ++i)
        if (s_paths[i] != nullptr && names[i] != nullptr && std::strcmp(names[i], name) == 0) return i;
    return -1;
}

void Path_List(std::vector<int32_t>& indices)
{
    for (int32_t i = 0; i < number; ++i)
        if (s_paths[i] != nullptr) indices.push_back(i);
}

int Path_Add()
{
    const int32_t index = number;
    ++number;
    if (index >= s_capacity) {
        int32_t grown = s_capacity * 3 / 2;
        if (grown <= index) grown = index + 11;
        ResizeTable(grown);
    }
    names[index] = NewPathName(index);
    s_paths[index] = new CPath();
    return index;
}

int Path_Delete(int index)
{
    if (!Path_Exists(index)) return 0;
    delete s_paths[index];
    QFStrFree(names[index]);
    s_paths[index] = nullptr;
    names[index] = nullptr;
    return 1;
}

int Path_Duplicate(int index)
{
    const CPath* source = Path_Data(index);
    if (source == nullptr) return -1;
    const int32_t copy = number;
    number = copy + 1;
    ResizeTable(number);
    names[copy] = NewPathName(copy);
    s_paths[copy] = new CPath();
    s_paths[copy]->Assign(source);
    return copy;
}

int Path_Assign(int target, int source)
{
    if (!Path_Exists(source) || target < 0 || target >= number) return 0;
    if (target == source) {
        QFError("ERROR: Can not assign a path to itself!");
        return 0;
    }
    if (s_paths[target] == nullptr) s_paths[target] = new CPath();
    s_paths[target]->Assign(s_paths[source]);
    return 1;
}

int CountPaths()
{
    int n = 0;
    for (int32_t i = 0; i < number; ++i) n += s_paths[i] != nullptr ? 1 : 0;
    return n;
}
