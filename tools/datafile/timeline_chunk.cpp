// timeline_chunk.cpp - TMLN: the slot table, then each record with its moments' event records.
#include "datafile/timeline_chunk.h"

namespace datafile {

void WriteTimeLines(Writer& w, const std::vector<std::optional<TimeLineRecord>>& timeLines) {
    w.BeginChunk("TMLN");
    w.U32(uint32_t(timeLines.size()));
    std::vector<Label> records(timeLines.size());
    for (size_t i = 0; i < timeLines.size(); ++i) {
        if (!timeLines[i]) {
            w.U32(0);
            continue;
        }
        records[i] = w.NewLabel();
        w.Offset({records[i]});
    }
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
        // Event records as in OBJT: number, action count, action offsets; the code index sits
        // 32 bytes into the action.
        for (size_t m = 0; m < t.moments.size(); ++m) {
            w.Bind(events[m]);
            w.I32(t.moments[m].first);
            if (t.moments[m].second < 0) {
                w.U32(0);
                continue;
            }
            w.U32(1);
            Label action = w.NewLabel();
            w.Offset({action});
            w.Bind(action);
            w.Zeros(32);
            w.I32(t.moments[m].second);
        }
    }
    w.EndChunk();
}

}  // namespace datafile
