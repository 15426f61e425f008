// csv_fuzz.cpp - load_csv's reader over any text, with a grid that records its cells.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/fuzz_harness.h"
#include "runtime/support/csv.h"

namespace {

std::string g_text;
std::map<std::pair<int32_t, int32_t>, std::string> g_cells;
int32_t g_width = 0, g_height = 0;

bool ReadText(const char*, std::string* text) {
    *text = g_text;
    return true;
}
int32_t GridCreate(int32_t width, int32_t height) {
    // Every cell is memory in a real grid: a request beyond the reader's bound is a fault.
    if (width < 0 || height < 0 || int64_t{width} * height > (int64_t{1} << 24)) __builtin_trap();
    g_width = width, g_height = height;
    g_cells.clear();
    return 0;
}
bool GridSetCell(int32_t, int32_t x, int32_t y, const char* text) {
    // A cell outside the grid the reader asked for is a fault of the reader.
    if (x < 0 || y < 0 || x >= g_width || y >= g_height) __builtin_trap();
    g_cells[{x, y}] = text;
    return true;
}
void GridDestroy(int32_t) { g_cells.clear(); }

const CsvHost kHost{&ReadText, &GridCreate, &GridSetCell, &GridDestroy};

}  // namespace

void Fuzz_Seeds(std::vector<std::string>& out) {
    out = {"a,b,c\n1,2,3\n",
           "\"quoted, field\",\"say \"\"hi\"\"\"\r\nx,y\r\n",
           "one\rtwo\r\n\r\nthree",
           ",,,\n,\n\"\n",
           "name,score\nann,10\nbob,\"20\"\n"};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    g_text = Fuzz_Text(data, size);
    CSV_SetHost(&kHost);
    Fuzz_Guarded([] {
        CSV_Load("fuzz.csv");
        CSV_CountLines(g_text);
    });
    CSV_SetHost(nullptr);
    g_cells.clear();
    return 0;
}
