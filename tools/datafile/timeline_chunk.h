// timeline_chunk.h - TMLN: the time-line slots, each empty or a named list of moments whose event
// records run one code entry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "datafile/writer.h"

namespace datafile {

struct TimeLineRecord {
    std::string name;
    std::vector<std::pair<int32_t, int32_t>> moments;  // step, code index (-1: no action)
};

void WriteTimeLines(Writer& w, const std::vector<std::optional<TimeLineRecord>>& timeLines);

}  // namespace datafile
