#include "world/path.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/growing_array.h"
#include "core/memory_manager.h"
#include "core/rvalue.h"

// ---------------------------------------------------------------- the list

static CPath** s_paths = nullptr;                 // memory-manager block; null entries are empty slots
static int32_t s_number = 0;                      // slots in use
static int32_t s_capacity = 0;
static char** s_names = nullptr;                  // one owned text per slot, beside s_paths; null: no name
static int32_t s_namesCapacity = 0;

// ---------------------------------------------------------------- CPath

CPath::~CPath() { MemoryManager::Free(m_points); }

int CPath::AddPoint(float x, float y, float speed)
{
    float distance = 0.0f;
    if (m_count > 0) {
        const CPathPoint& last = m_points[m_count - 1];
        const float dx = x - last.x, dy = y - last.y;
        distance = last.distance + std::sqrt(dx * dx + dy * dy);
    }
    AppendToArray(m_points, m_count, m_capacity, CPathPoint{x, y, speed, distance});
    m_length = m_count > 1 ? distance : 0.0f;
    return m_count - 1;
}

void CPath::GetPosition(float position, float& x, float& y, float& speed) const
{
    x = 0.0f;
    y = 0.0f;
    speed = 100.0f;
    if (m_count == 0) return;
    const CPathPoint* p = m_points;
    if (m_count == 1 || m_length == 0.0f) {
        x = p[0].x, y = p[0].y, speed = p[0].speed;
        return;
    }
    if (!(position > 0.0f)) position = 0.0f;      // NaN starts the path too
    if (position > 1.0f) position = 1.0f;
    if (position == 0.0f) {
        x = p[0].x, y = p[0].y, speed = p[0].speed;
        return;
    }
    if (position == 1.0f) {
        x = p[m_count - 1].x, y = p[m_count - 1].y, speed = p[m_count - 1].speed;
        return;
    }
    const float d = position * m_length;
    int i = 0;
    while (i + 1 < m_count - 1 && !(p[i + 1].distance > d)) ++i;
    x = p[i].x, y = p[i].y, speed = p[i].speed;
    const float span = p[i + 1].distance - p[i].distance;
    if (span == 0.0f) return;
    const float part = d - p[i].distance;
    x += part * (p[i + 1].x - p[i].x) / span;
    y += part * (p[i + 1].y - p[i].y) / span;
    speed += part * (p[i + 1].speed - p[i].speed) / span;
}

float CPath::XPosition(float position) const
{
    float x, y, speed;
    GetPosition(position, x, y, speed);
    return x;
}

float CPath::YPosition(float position) const
{
    float x, y, speed;
    GetPosition(position, x, y, speed);
    return y;
}

// ---------------------------------------------------------------- list functions

CPath* Path_Data(int index) { return index >= 0 && index < s_number ? s_paths[index] : nullptr; }

bool Path_Exists(int index) { return Path_Data(index) != nullptr; }

int Path_Number() { return s_number; }

const char* Path_Name(int index)
{
    return Path_Exists(index) && s_names[index] != nullptr ? s_names[index] : "<undefined>";
}

int Path_Find(const char* name)
{
    if (name == nullptr) return -1;
    for (int32_t i = 0; i < s_number; ++i)
        if (s_paths[i] != nullptr && s_names[i] != nullptr && std::strcmp(s_names[i], name) == 0) return i;
    return -1;
}

void Path_List(std::vector<int32_t>& indices)
{
    for (int32_t i = 0; i < s_number; ++i)
        if (s_paths[i] != nullptr) indices.push_back(i);
}

int Path_Add()
{
    const int32_t index = s_number;
    GrowArray(s_paths, s_capacity, int32_t(index + 1));
    GrowArray(s_names, s_namesCapacity, int32_t(index + 1));
    s_paths[index] = new CPath();
    char name[32];
    std::snprintf(name, sizeof name, "__newpath%d", index);
    s_names[index] = QFStrDup(name);
    s_number = index + 1;
    return index;
}

GameDataChunk g_PathChunk;

void INITIALIZE_Path() { Path_Quit(); }

void Path_Init()
{
    Path_Quit();
    g_PathChunk.Forget();
}

bool Path_Load(uint8_t* chunk, uint32_t length, uint8_t*) { return g_PathChunk.Record(chunk, length); }

void Path_Quit()
{
    for (int32_t i = 0; i < s_number; ++i) {
        delete s_paths[i];
        QFStrFree(s_names[i]);
    }
    MemoryManager::Free(s_paths);
    MemoryManager::Free(s_names);
    s_paths = nullptr;
    s_names = nullptr;
    s_number = 0;
    s_capacity = 0;
    s_namesCapacity = 0;
}

