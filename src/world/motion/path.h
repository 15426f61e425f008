// path.h - paths: control points {x, y, speed factor} drawn as straight lines or a smooth curve,
// open or closed, with the computed points, length and time they give; the path table that owns
// them by index; and the PATH chunk reader.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/instance/instance_services.h"

class DataImage;
struct DataChunk;

struct PathPoint {
    float x = 0, y = 0, speed = 100;
};

class CPath : public IPath {
public:
    CPath() = default;

    // Kind, closed flag, precision and control points of another path.
    void Assign(const CPath& source);
    // Appends the new point; answers its index.
    int32_t AddPoint(float x, float y, float speed);
    // Before point n (0 <= n <= count, else nothing).
    void InsertPoint(int32_t n, float x, float y, float speed);
    void ChangePoint(int32_t n, float x, float y, float speed);
    void DeletePoint(int32_t n);
    void Clear();
    // Copies of the other path's control points after this one's (the other may be this path).
    void Append(const CPath* other);
    void Reverse();
    void Shift(float dx, float dy);
    // About the centre of the control points' bounding box.
    void Scale(float sx, float sy);
    void Rotate(float angle);
    void Mirror();
    void Flip();
    void SetKind(int32_t kind);
    void SetClosed(bool closed);
    void SetPrecision(int32_t precision);
    // Several settings at once with one recomputation (the data file's records).
    void Set(int32_t kind, bool closed, int32_t precision, std::vector<PathPoint> points);

    // Control point n; out of range the default point {0, 0, 1}.
    PathPoint GetPoint(int32_t n) const;
    PathPoint Position(float t) const;
    // Draws the path as one line strip in the current colour: at its own coordinates when
    // absolute, else moved so that its start lies at (x, y).
    void Draw(float x, float y, bool absolute) const;
    float GetX(float t) const { return Position(t).x; }
    float GetY(float t) const { return Position(t).y; }
    float GetSpeed(float t) const { return Position(t).speed; }

    int32_t PointCount() const { return int32_t(m_points.size()); }
    int32_t Kind() const { return m_kind; }
    bool Closed() const { return m_closed; }
    int32_t Precision() const { return m_precision; }
    float Length() const { return m_length; }
    float Time() const { return m_time; }
    struct Computed {
        float x, y, speed, distance;
    };
    const std::vector<Computed>& ComputedPoints() const { return m_computed; }

    // IPath, for the instance's path motion.
    float GetLength() const override { return m_length; }
    void GetPosition(float position, float* x, float* y, float* speed) const override;

private:
    void Recompute();
    void BuildStraight();
    void BuildSmooth();
    void Subdivide(Computed s, Computed c, Computed e, int32_t depth);
    void MeasureLength();
    // The centre of the control points' bounding box (0, 0 without points).
    void Centre(float* cx, float* cy) const;

    std::vector<PathPoint> m_points;
    std::vector<Computed> m_computed;
    int32_t m_kind = 0;  // 0 straight, 1 smooth
    bool m_closed = true;
    int32_t m_precision = 4;
    float m_length = 0;
    float m_time = 0;
};

// The table. Init frees every path and installs the table as the instances' path library.
void Path_Init();
void Path_FreeAll();
// PATH: the slots, each empty or a named path; false after reporting a record that leaves the chunk.
bool Path_Load(const DataImage& image, const DataChunk& chunk);
// A new empty path named "__newpath%d" with its index; answers the index.
int32_t Path_Add();
// A copy of the path in a new slot; -1 for a missing path.
int32_t Path_Duplicate(int32_t index);
// False when the source is missing or the target index is outside the table; a path assigned to
// itself reports the error and answers false.
bool Path_Assign(int32_t target, int32_t source);
bool Path_Delete(int32_t index);
CPath* Path_Get(int32_t index);
bool Path_Exists(int32_t index);
int32_t Path_Find(const char* name);
// The name, or "<undefined>".
const char* Path_GetName(int32_t index);
int32_t Path_SlotCount();
// Slots holding a path (the debug resource counts).
int32_t Path_Count();
