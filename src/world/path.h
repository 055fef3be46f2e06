// Paths (CPath) and the path list, as instances follow them: the length of a
// path and the point and speed factor at a relative position along it.
//
// Not done yet: curves, closed paths, precision, the path chunk loader, names,
// editing and drawing. A path is the open polyline through its points.
#pragma once

#include <cstdint>

#include "core/game_chunk.h"

struct CPathPoint {
    float x, y;
    float speed;                                  // speed factor in percent, 100 unchanged
    float distance;                               // polyline length from the first point to this one
};

class CPath {
public:
    CPath() = default;
    ~CPath();
    CPath(const CPath&) = delete;
    CPath& operator=(const CPath&) = delete;

    int AddPoint(float x, float y, float speed);  // the new point's index

    float GetPathLength() const { return m_length; }
    int GetCount() const { return m_count; }
    // Point and speed factor at a position 0..1 (clamped), uniform in length;
    // 0, 0 and 100 for a path without points.
    void GetPosition(float position, float& x, float& y, float& speed) const;
    float XPosition(float position) const;
    float YPosition(float position) const;

private:
    CPathPoint* m_points = nullptr;               // memory-manager block
    int32_t m_count = 0;
    int32_t m_capacity = 0;
    float m_length = 0.0f;
};

CPath* Path_Data(int index);                      // null out of range or for an empty slot
bool Path_Exists(int index);
int Path_Add();                                   // index of a new empty path
void Path_Quit();                                 // deletes every path and empties the list
// The PATH chunk as the chunk walk met it. TODO: the path chunk loader reads it into
// the list; until then it is only recorded.
extern GameDataChunk g_PathChunk;
void Path_Init();
bool Path_Load(uint8_t* chunk, uint32_t length, uint8_t* base);
void INITIALIZE_Path();                          // the path module's start-up state
