// seam_registry.cpp - the rows of the seam registry, linked as their storage is made.
#include "runtime/support/seam_registry.h"

namespace {

// Starts as a constant null, set before any constructor runs, so rows that are globals in other
// source files can link themselves in whatever order those files initialise.
SeamRow* g_firstSeamRow = nullptr;

}  // namespace

// Links at the head, so a walk meets the newest row first: A then B gives B, A.
SeamRow::SeamRow(const char* name, SeamNeed need, EmptyFn empty, const void* storage)
    : name_(name), need_(need), empty_(empty), storage_(storage) {
    next_ = g_firstSeamRow;
    if (next_) next_->previous_ = this;
    g_firstSeamRow = this;
}

SeamRow::~SeamRow() {
    // With no predecessor, the head moves on only if it is this row.
    if (previous_) previous_->next_ = next_;
    else if (g_firstSeamRow == this) g_firstSeamRow = next_;
    if (next_) next_->previous_ = previous_;
}

const SeamRow* SeamRow::First() { return g_firstSeamRow; }

std::vector<std::string> SeamRegistry_EmptyRows(bool windowed) {
    std::vector<std::string> empty;
    for (const SeamRow* row = SeamRow::First(); row; row = row->Next()) {
        // Windowed rows count only when `windowed` is true; optional ones never do.
        if (row->Need() == SeamNeed::kOptional || (row->Need() == SeamNeed::kWindowed && !windowed)) continue;
        const std::string what = row->Empty();
        if (!what.empty()) empty.push_back(std::string(row->Name()) + ": " + what);
    }
    return empty;
}

namespace seam_detail {

// Indices count from 0 but print from 1: {0, 2} of 5 gives "pointer members #1, #3 of 5 empty".
std::string DescribeEmptyMembers(const std::vector<size_t>& emptyMembers, size_t memberCount) {
    if (emptyMembers.empty()) return "";
    std::string text = "pointer member";
    text += emptyMembers.size() > 1 ? "s " : " ";
    for (size_t i = 0; i < emptyMembers.size(); ++i) text += (i ? ", #" : "#") + std::to_string(emptyMembers[i] + 1);
    return text + " of " + std::to_string(memberCount) + " empty";
}

}  // namespace seam_detail
