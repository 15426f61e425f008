// path_chunk.h - PATH: the path slots, each empty or a named path with its kind, closed flag,
// precision and control points.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "datafile/writer.h"

namespace datafile {

struct PathControlPoint {
    float x = 0, y = 0, speed = 100;
};

struct PathRecord {
    std::string name;
    uint32_t kind = 0;  // 0 straight, 1 smooth
    uint32_t closed = 0;
    uint32_t precision = 4;
    std::vector<PathControlPoint> points;
};

// `pointCountDelta` is added to every record's point count (a positive value makes a damaged file).
void WritePaths(Writer& w, const std::vector<std::optional<PathRecord>>& paths, int32_t pointCountDelta = 0);

}  // namespace datafile
