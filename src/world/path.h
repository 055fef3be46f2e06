// Paths (CPath) and the path list. A path holds defined points and computes from
// them a polyline: the points themselves (straight) or a smooth curve through them
// subdivided to a precision, open or closed, with the length along it. Positions at a
// fraction of that length serve instances that follow paths, the path built-ins and
// drawing; the motion planners write their routes into paths.
//
// The list addresses paths by index; deleted slots stay empty and indices never move.
// Paths come from the game data's PATH chunk (Path_Load) or are made at run time.
#pragma once

#include <cstdint>
#include <vector>

struct CPathPoint {                               // a defined point
    float x, y;
    float speed;                                  // speed factor in percent, 100 unchanged
};

struct CPathComputed {                            // a point of the computed polyline
    float x, y;
    float speed;
    float distance;                               // polyline length from the first computed point
};

// The shared point GetPoint gives for an index out of range.
extern CPathPoint g_wayPoint;

class CPath {
public:
    CPath() = default;
    ~CPath();
    CPath(const CPath&) = delete;
    CPath& operator=(const CPath&) = delete;

    void Clear();                                 // both arrays go; kind, closed and precision stay
    void Free() { delete this; }

    // Fills the path from the path record at `record` of the game data [base, base + size)
    // (kind, closed, precision, points). False, with the path left unchanged, when the
    // points run past the data or their count is negative.
    bool LoadFromChunk(const uint8_t* record, const uint8_t* base, uint64_t size);
    void Assign(const CPath* other);              // kind, closed, precision and points of other

    int AddPoint(float x, float y, float speed);  // the new point's index
    void InsertPoint(int index, float x, float y, float speed);   // index 0..count, else nothing
    void ChangePoint(int index, float x, float y, float speed);   // index 0..count-1, else nothing
    void DeletePoint(int index);                  // index 0..count-1, else nothing
    const CPathPoint* GetPoint(int index) const;  // &g_wayPoint out of range

    void SetKind(int kind);                       // 1 smooth; any other value stores 0 (straight)
    void SetClosed(bool closed);
    void SetPrecision(int precision);             // clamped to 0..8

    // Point and speed factor at a fraction 0..1 (clamped) of the length, uniform in
    // length along the computed polyline; 0, 0 and 100 for a path without points.
    void GetPosition(float t, float& x, float& y, float& speed) const;
    float XPosition(float t) const;
    float YPosition(float t) const;
    float Speed(float t) const;
    void Center(float& x, float& y) const;        // centre of the defined points' box; (0, 0) without points

    void Reverse();
    void Mirror();                                // x about the centre
    void Flip();                                  // y about the centre
    void Shift(float dx, float dy);
    void Rotate(float degrees);                   // about the centre; counter-clockwise on screen
    void Scale(float sx, float sy);               // about the centre
    void Append(const CPath* other);              // other's points after these; other may be this path

    // A line strip of rint(length / 4) samples (one more when closed) in the drawing
    // colour: at the path's positions offset by (x, y) when absolute, else moved so
    // that the path starts at (x, y).
    void Draw(float x, float y, bool absolute) const;

    float GetPathLength() const { return m_length; }
    int GetCount() const { return m_count; }
    int GetKind() const { return m_kind; }
    bool GetClosed() const { return m_closed; }
    int GetPrecision() const { return m_precision; }
    int GetComputedCount() const { return m_computedCount; }
    const CPathComputed* GetComputed() const { return m_computed; }

private:
    void Compute();
    void ComputeLinear();
    void ComputeCurved();
    void HandlePiece(int depth, CPathPoint p1, CPathPoint p2, CPathPoint p3);
    void AddComputed(float x, float y, float speed);
    void Reserve(int count);                      // room for count defined points
    // Position at d along the polyline, searching from segment `from` on; the segment found.
    int PositionAt(float d, int from, float& x, float& y, float& speed) const;
    // Every point p becomes c + f(p - c), c the centre, then the path is recomputed.
    template <class F>
    void AboutCenter(F f);

    int32_t m_capacity = 0;                       // defined points the array holds
    CPathPoint* m_points = nullptr;               // memory-manager block
    int32_t m_computedCapacity = 0;
    CPathComputed* m_computed = nullptr;          // memory-manager block
    int32_t m_count = 0;                          // defined points
    int32_t m_kind = 0;                           // 1 smooth, other values straight
    bool m_closed = true;
    int32_t m_precision = 4;                      // subdivision depth; from the game data as stored
    int32_t m_computedCount = 0;
    float m_length = 0.0f;                        // of the computed polyline
};

// ---------------------------------------------------------------- the list

void INITIALIZE_Path();                           // empties the list at start-up
void Path_Init();                                 // frees every path and name; number 0
void Path_Quit();                                 // the same at shut-down
// The PATH chunk: a count, then that many record offsets (0: an empty slot). False,
// with the error reported and the list as it was, when the chunk or a record is damaged.
bool Path_Load(uint8_t* chunk, uint32_t length, uint8_t* base);

int Path_Number();                                // slots in use
bool Path_Exists(int index);
CPath* Path_Data(int index);                      // null out of range or for an empty slot
const char* Path_Name(int index);                 // "<undefined>" out of range, empty or unnamed
int Path_Find(const char* name);                  // lowest filled slot with exactly that name; -1
void Path_List(std::vector<int32_t>& indices);    // appends every filled slot, in order
int Path_Add();                                   // index of a new empty path named "__newpath<index>"
int Path_Delete(int index);                       // 1 when a path was freed, else 0
int Path_Duplicate(int index);                    // index of the copy, -1 when there is no source
int Path_Assign(int target, int source);          // 1 on success; assigning to itself raises an error
int CountPaths();                                 // filled slots
