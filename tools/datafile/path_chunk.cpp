// path_chunk.cpp - PATH: the slot table, then each record with its points.
#include "datafile/path_chunk.h"

#include "datafile/object_chunk.h"

namespace datafile {

// Writes the PATH chunk in two passes over the slots: WriteSlotTable supplies one label per slot,
// then each filled slot binds its label and writes its fields and points.
void WritePaths(Writer& w, const std::vector<std::optional<PathRecord>>& paths, int32_t pointCountDelta) {
    w.BeginChunk("PATH");
    const std::vector<Label> records = WriteSlotTable(w, paths);
    for (size_t i = 0; i < paths.size(); ++i) {
        if (!paths[i]) continue;
        const PathRecord& p = *paths[i];
        w.Bind(records[i]);
        w.String(p.name);
        w.U32(p.kind);
        w.U32(p.closed);
        w.U32(p.precision);
        // The delta alters only the stored count: 3 points with a delta of -1 store 2, yet all 3
        // points follow.
        w.U32(uint32_t(int64_t(p.points.size()) + pointCountDelta));
        for (const PathControlPoint& point : p.points) {
            w.F32(point.x);
            w.F32(point.y);
            w.F32(point.speed);
        }
    }
    w.EndChunk();
}

}  // namespace datafile
