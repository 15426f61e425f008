// model_text.cpp - the model text form, version 100: a version line, a command count, then one
// line per command (its kind and ten numbers with four decimals). Files end lines with CR LF;
// buffers hold each line as a string of its own. One reader serves both.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "data/buffer/buffer.h"
#include "data/buffer/buffer_table.h"
#include "data/file/file_names.h"
#include "draw/legacy3d/model.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/support/console.h"

namespace {

constexpr const char* kVersionLine = "100";

// The number written for value i: integer fields as their value made a float first.
double Printed(const ModelCommand& c, int i) {
    return ModelCommand_IsIntegerField(c.kind, i) ? double(float(c.I(i))) : double(c.F(i));
}

std::string CommandLine(const ModelCommand& c, const char* numberFormat) {
    std::string line = std::to_string(c.kind);
    char number[64];
    for (int i = 0; i < MODEL_COMMAND_VALUES; ++i) {
        std::snprintf(number, sizeof number, numberFormat, Printed(c, i));
        line += number;
    }
    return line;
}

// Lines end at CR, LF or NUL; empty lines are skipped. A line that runs to the end of the data
// loses its last character, as the format's reader always has.
class LineReader {
public:
    LineReader(const uint8_t* bytes, size_t size) : m_bytes(bytes), m_size(size) {}
    bool Next(std::string* line) {
        while (m_pos < m_size && IsEnd(m_bytes[m_pos])) ++m_pos;
        if (m_pos >= m_size) return false;
        const size_t start = m_pos;
        while (m_pos < m_size && !IsEnd(m_bytes[m_pos])) ++m_pos;
        size_t end = m_pos;
        if (m_pos < m_size) ++m_pos;  // the end byte
        else --end;                   // no end byte: the last character read is dropped
        if (end <= start) return Next(line);
        line->assign(reinterpret_cast<const char*>(m_bytes + start), end - start);
        return true;
    }
    size_t Remaining() const { return m_size - m_pos; }

private:
    static bool IsEnd(uint8_t b) { return b == '\r' || b == '\n' || b == 0; }
    const uint8_t* m_bytes;
    size_t m_size;
    size_t m_pos = 0;
};

// Out of range gives the end of the range on its side: a count too large for the text, or none.
int64_t LeadingInteger(const std::string& text) { return int64_t(std::strtoll(text.c_str(), nullptr, 10)); }

void Report(const char* what) { MainConsole->Output("Error loading 3D model: %s\n", what); }

}  // namespace

bool C3DModel_ParseText(C3DModel* model, const uint8_t* bytes, size_t size) {
    if (!model) return false;
    LineReader reader(bytes, size);
    std::string line;
    if (!reader.Next(&line) || line != kVersionLine) {
        Report("not model text of version 100");
        return false;
    }
    // A count of 0 or below is a model without commands.
    const int64_t count = std::max<int64_t>(reader.Next(&line) ? LeadingInteger(line) : 0, 0);
    // Every command takes a line of at least two bytes: a count the text cannot hold is damage,
    // found before anything is reserved for it.
    if (uint64_t(count) > reader.Remaining() / 2 + 1) {
        Report("the command count is larger than the text");
        return false;
    }
    std::vector<ModelCommand> commands;
    commands.reserve(size_t(count));
    // Values missing at the end of a line keep what an earlier line put in their place.
    float places[MODEL_COMMAND_VALUES] = {};
    for (int64_t i = 0; i < count; ++i) {
        if (!reader.Next(&line)) {
            Report("the text ends before its last command");
            return false;
        }
        ModelCommand c;
        int kind = 0;
        std::sscanf(line.c_str(), "%d %f %f %f %f %f %f %f %f %f %f", &kind, &places[0], &places[1], &places[2],
                    &places[3], &places[4], &places[5], &places[6], &places[7], &places[8], &places[9]);
        c.kind = kind;
        for (int v = 0; v < MODEL_COMMAND_VALUES; ++v) {
            if (!ModelCommand_IsIntegerField(kind, v)) {
                c.SetF(v, places[v]);
                continue;
            }
            const float f = places[v];
            c.SetI(v, f == f && f > -2147483648.0f && f < 2147483648.0f ? int32_t(f) : 0);
        }
        commands.push_back(c);
    }
    model->Clear();
    model->commands = std::move(commands);
    return true;
}

bool C3DModel_SaveFile(int32_t index, const char* path) {
    C3DModel* m = C3DModel_Get(index);
    if (!m || !path) return false;
    // Through a temporary renamed over the file: a save cut short keeps the previous one whole.
    return LoadSave_WriteSavePathWith(path, [m](FILE* f) {
        std::fprintf(f, "%s\r\n%d\r\n", kVersionLine, int32_t(m->commands.size()));
        for (const ModelCommand& c : m->commands) std::fprintf(f, "%s\r\n", CommandLine(c, " %10.4f").c_str());
        return !std::ferror(f);
    });
}

bool C3DModel_SaveBuffer(int32_t index, int32_t buffer) {
    C3DModel* m = C3DModel_Get(index);
    IBuffer* b = Buffer_Get(buffer);
    if (!m || !b) return false;
    b->WriteString("100\n");
    b->WriteString((std::to_string(m->commands.size()) + "\n").c_str());
    for (const ModelCommand& c : m->commands) b->WriteString((CommandLine(c, " %.4f") + "\n").c_str());
    b->Seek(0, 0);
    return true;
}

bool C3DModel_LoadFile(int32_t index, const char* path) {
    C3DModel* m = C3DModel_Get(index);
    if (!m || !path) return false;
    int64_t size = 0;
    uint8_t* bytes = LoadSave_ReadWholeFile(path, &size);
    if (!bytes || size <= 0) {
        if (bytes) MM_FREE(bytes);
        Report("the file is empty or cannot be read");
        return false;
    }
    const bool ok = C3DModel_ParseText(m, bytes, size_t(size));
    MM_FREE(bytes);
    return ok;
}

bool C3DModel_LoadBuffer(int32_t index, int32_t buffer) {
    C3DModel* m = C3DModel_Get(index);
    IBuffer* b = Buffer_Get(buffer);
    if (!m || !b || !b->m_data || b->m_used <= 0) return false;
    return C3DModel_ParseText(m, b->m_data, size_t(b->m_used));
}
