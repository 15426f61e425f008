// timeline_chunk.cpp - TMLN: the slot table, then each record with its moments' event records.
#include "datafile/timeline_chunk.h"

#include "datafile/object_chunk.h"

namespace datafile {

// Writes the TMLN chunk in passes, the slot table first and then each filled slot's record, whose
// moment table points to event records placed right behind it.
void WriteTimeLines(Writer& w, const std::vector<std::optional<TimeLineRecord>>& timeLines) {
    w.BeginChunk("TMLN");
    const std::vector<Label> records = WriteSlotTable(w, timeLines);
    for (size_t i = 0; i < timeLines.size(); ++i) {
        if (!timeLines[i]) continue;
        const TimeLineRecord& t = *timeLines[i];
        w.Bind(records[i]);
        w.String(t.name);
        w.U32(uint32_t(t.moments.size()));
        std::vector<Label> events(t.moments.size());
        for (size_t m = 0; m < t.moments.size(); ++m) {
            w.I32(t.moments[m].first);
            events[m] = w.NewLabel();
            w.Offset({events[m]});
        }
        // A second loop, because the step and offset pairs must stay together as one table; each
        // event record then binds the label its pair refers to.
        for (size_t m = 0; m < t.moments.size(); ++m) {
            w.Bind(events[m]);
            WriteEventRecord(w, t.moments[m].first, t.moments[m].second);
        }
    }
    w.EndChunk();
}

}  // namespace datafile
