// csv.h - the CSV reader behind load_csv: rows and fields of a text file into a new ds_grid.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// What the reader needs from the file areas and the ds_grid containers, installed by the
// subsystem that owns them.
struct CsvHost {
    // The whole file: from the save area when it is there, else the game's read area. False
    // when neither has it.
    bool (*readFile)(const char* name, std::string* text);
    // A new grid of width x height; its index, or -1.
    int32_t (*gridCreate)(int32_t width, int32_t height);
    // Stores the text as a string in cell (x, y); false when it cannot.
    bool (*gridSetCell)(int32_t grid, int32_t x, int32_t y, const char* text);
    void (*gridDestroy)(int32_t grid);
};

// Null removes the host; CSV_Load then answers -1.
void CSV_SetHost(const CsvHost* host);

// The index of a new grid holding the file's fields, or -1 for a missing or empty file.
int32_t CSV_Load(const char* name);

// The row count of a text: CR, LF and CR LF each end a row, and a text not ending in a line
// break has one more.
int32_t CSV_CountLines(std::string_view text);
// The fields of one row: commas outside quotes separate them; a quote opens only at the start
// of a field and closes only before a comma or the end of the row.
int32_t CSV_CountFields(std::string_view row);
