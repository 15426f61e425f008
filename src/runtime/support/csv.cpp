// csv.cpp - splitting a text into rows and quoted fields and filling a ds_grid with them.
#include "runtime/support/csv.h"

#include <vector>

#include "runtime/support/seam_registry.h"

namespace {
Seam<const CsvHost*> g_csvHost{"CSV_SetHost"};

// The non-empty runs between line breaks. A text ending in a line break gets a final empty
// row when the counted rows leave room for it.
std::vector<std::string_view> CSV_SplitLines(std::string_view text, int32_t countedRows) {
    std::vector<std::string_view> rows;
    size_t begin = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '\r' && text[i] != '\n') continue;
        if (i > begin) rows.push_back(text.substr(begin, i - begin));
        begin = i + 1;
    }
    const bool endsWithBreak = !text.empty() && (text.back() == '\r' || text.back() == '\n');
    if (endsWithBreak && static_cast<int32_t>(rows.size()) < countedRows) rows.push_back(std::string_view());
    return rows;
}

// Fields of one row with quotes resolved. An empty row has no fields.
std::vector<std::string> CSV_ParseRow(std::string_view row) {
    std::vector<std::string> fields;
    if (row.empty()) return fields;
    size_t i = 0;
    while (true) {
        std::string field;
        const bool quoted = i < row.size() && row[i] == '"';
        if (quoted) ++i;
        bool inQuotes = quoted;
        while (i < row.size()) {
            const char c = row[i];
            if (c == ',' && !inQuotes) break;
            if (c != '"') {
                field += c;
                ++i;
                continue;
            }
            const bool next = i + 1 < row.size();
            if (next && row[i + 1] == '"') {  // a doubled quote is one quote, inside or out
                field += '"';
                i += 2;
            } else {
                // Inside quotes, a quote before a comma or the end closes them; any other
                // single quote is dropped.
                if (inQuotes && (!next || row[i + 1] == ',')) inQuotes = false;
                ++i;
            }
        }
        fields.push_back(std::move(field));
        if (i >= row.size()) break;
        ++i;  // the comma
        if (i == row.size()) {
            fields.emplace_back();  // a trailing comma ends an empty last field
            break;
        }
    }
    return fields;
}
// Every cell of a grid is memory: a text asks for a grid only as large as it could fill in a
// sensible share (a wide first row over short rows stays possible), and never beyond a fixed
// bound. A few bytes of commas and line breaks could otherwise ask for billions of cells.
constexpr int64_t kCsvMaxCells = int64_t{1} << 24;
constexpr int64_t kCsvCellsPerByte = 16;

bool CSV_GridSizeSane(int32_t width, int32_t height, size_t textBytes) {
    const int64_t cells = int64_t{width} * height;
    return cells <= kCsvMaxCells && cells <= (static_cast<int64_t>(textBytes) + 1) * kCsvCellsPerByte;
}
}  // namespace

int32_t CSV_CountLines(std::string_view text) {
    int32_t rows = 0;
    bool afterCR = false;
    for (const char c : text) {
        if (c == '\r') {
            if (!afterCR) ++rows;
            afterCR = true;
        } else if (c == '\n') {
            if (!afterCR) ++rows;
        } else {
            afterCR = false;
        }
    }
    if (!afterCR) ++rows;
    return rows;
}

int32_t CSV_CountFields(std::string_view row) {
    int32_t fields = 1;
    bool inQuotes = false;
    bool fieldStart = true;
    for (size_t i = 0; i < row.size(); ++i) {
        const char c = row[i];
        if (c == '"') {
            if (fieldStart) {
                inQuotes = true;
            } else if (inQuotes && (i + 1 == row.size() || row[i + 1] == ',')) {
                inQuotes = false;
            }
            fieldStart = false;
        } else if (c == ',' && !inQuotes) {
            ++fields;
            fieldStart = true;
        } else {
            fieldStart = false;
        }
    }
    return fields;
}

void CSV_SetHost(const CsvHost* host) { g_csvHost = host; }

int32_t CSV_Load(const char* name) {
    const CsvHost* host = g_csvHost;
    if (!host || !name) return -1;
    std::string text;
    if (!host->readFile(name, &text)) return -1;

    const int32_t rowCount = CSV_CountLines(text);
    const std::vector<std::string_view> rows = CSV_SplitLines(text, rowCount);
    if (rows.empty() || (rows.size() == 1 && rows[0].empty())) return -1;
    const int32_t width = CSV_CountFields(rows[0]);
    if (!CSV_GridSizeSane(width, rowCount, text.size())) return -1;

    const int32_t grid = host->gridCreate(width, rowCount);
    if (grid < 0) return -1;
    for (size_t y = 0; y < rows.size() && static_cast<int32_t>(y) < rowCount; ++y) {
        const std::vector<std::string> fields = CSV_ParseRow(rows[y]);
        // Fields beyond the grid's width are dropped; short rows leave cells as they are.
        for (size_t x = 0; x < fields.size() && static_cast<int32_t>(x) < width; ++x) {
            if (!host->gridSetCell(grid, static_cast<int32_t>(x), static_cast<int32_t>(y), fields[x].c_str())) {
                host->gridDestroy(grid);
                return -1;
            }
        }
    }
    return grid;
}
