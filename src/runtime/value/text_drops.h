// text_drops.h - text references dropped on one thread and handed to another to drop: the
// collector's thread drops none of the script's counts itself (see StringRecord::DecRef).
#pragma once

#include <vector>

#include "runtime/value/value.h"

class StringDropList {
public:
    void Add(StringRecord* rec) { m_records.push_back(rec); }
    // Drops every reference handed over, on the thread that may change their counts (the list's
    // filler is done with it: its wake-up ended before).
    void DropAll();

private:
    std::vector<StringRecord*> m_records;
};

// The calling thread's text drops go to `list` from now on (null: dropped in place again).
void StringRecord_HandDropsTo(StringDropList* list);
