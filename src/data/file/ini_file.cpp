// ini_file.cpp - the ini parser (sections, entries, quoting, comments), lookups, changes and the
// writer.
#include "data/file/ini_file.h"

#include <cstdlib>
#include <cstring>

#include "data/file/file_names.h"
#include "runtime/memory/memory_manager.h"

namespace {

// Reads ini text into sections of key/value entries, answers lookups, applies changes in memory
// and writes the text back. IniFile::Parse drives one IniParser over the whole buffer and copies
// what it finds, so the buffer can go afterwards. Sections and entries stay in file order, while
// lookups, deletions and the writer walk them from the end, so the last of several equal names
// counts. Changes set the dirty flag, which decides whether WriteText also writes the file.
bool Same(const std::string& a, const char* b) { return b && a == b; }

// One pass over a text: the cursor, the line count and the section and entry readers.
class IniParser {
public:
    // Starts after a UTF-8 signature, which would otherwise stand in front of the first section.
    IniParser(const char* text, size_t length) : m_text(text), m_length(length) {
        if (length >= 3 && static_cast<uint8_t>(text[0]) == 0xEF && static_cast<uint8_t>(text[1]) == 0xBB &&
            static_cast<uint8_t>(text[2]) == 0xBF)
            m_cursor = 3;
    }

    // kDropped means a key was consumed without a value, so Parse goes on; kNone means no entry
    // starts here.
    enum EntryResult { kNone, kDropped, kEntry };

    bool AtEnd() const { return m_cursor >= m_length; }
    bool OnSectionStart() const { return !AtEnd() && m_text[m_cursor] == '['; }

    // Blanks, line ends and comments (';' or '#' to the end of the line).
    void Skip() {
        while (!AtEnd()) {
            const char c = m_text[m_cursor];
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                if (c == '\n') ++m_line;
                ++m_cursor;
            } else if (c == ';' || c == '#') {
                while (!AtEnd() && m_text[m_cursor] != '\r' && m_text[m_cursor] != '\n') ++m_cursor;
            } else {
                break;
            }
        }
    }

    // The name between '[' and the next ']'; false when there is no '[' or it is never closed.
    bool ReadSection(std::string* name) {
        // Comments standing here are passed first, so a '[' inside them does not open a section.
        Skip();
        while (!AtEnd() && m_text[m_cursor] != '[') ++m_cursor;
        if (AtEnd()) return false;
        const char* start = m_text + m_cursor + 1;
        const void* close = std::memchr(start, ']', m_length - m_cursor - 1);
        if (!close) {
            // Moving to the end stops Parse's loop, as nothing after an unclosed '[' is read.
            m_cursor = m_length;
            return false;
        }
        name->assign(start, static_cast<const char*>(close) - start);
        for (char c : *name)
            if (c == '\n') ++m_line;
        m_cursor = static_cast<size_t>(static_cast<const char*>(close) - m_text) + 1;
        return true;
    }

    EntryResult ReadEntry(IniFile::Entry* entry) {
        Skip();
        if (AtEnd() || m_text[m_cursor] == '[') return kNone;
        // The search is not held to one line, so a key can contain line ends.
        const void* equals = std::memchr(m_text + m_cursor, '=', m_length - m_cursor);
        if (!equals) {
            m_cursor = m_length;
            return kNone;
        }
        const size_t eq = static_cast<size_t>(static_cast<const char*>(equals) - m_text);
        // Trims from the '=' backwards: "volume ;=5" gives the key "volume".
        size_t keyEnd = eq;
        while (keyEnd > m_cursor && std::strchr(" \t\r\n;#", m_text[keyEnd - 1])) --keyEnd;
        entry->key.assign(m_text + m_cursor, keyEnd - m_cursor);
        for (size_t i = m_cursor; i < eq; ++i)
            if (m_text[i] == '\n') ++m_line;
        m_cursor = eq + 1;
        const int lineBefore = m_line;
        Skip();
        // Skip has already moved to the next line's text, so the cursor stands where the next
        // entry or section is read.
        if (m_line != lineBefore) return kDropped;  // "key=" and nothing on its line
        entry->value.clear();
        // "key=" as the last bytes of the text is kept with an empty value; with a line end after
        // it, it is dropped above.
        if (AtEnd()) return kEntry;
        const char first = m_text[m_cursor];
        // Only the same quote character closes the value, so "it's; ok" in double quotes keeps
        // both the apostrophe and the ';'. An unclosed quote ends with its line.
        if (first == '"' || first == '\'') {
            const size_t start = ++m_cursor;
            while (!AtEnd() && m_text[m_cursor] != first && m_text[m_cursor] != '\r' && m_text[m_cursor] != '\n') ++m_cursor;
            entry->value.assign(m_text + start, m_cursor - start);
            while (!AtEnd() && m_text[m_cursor] != '\n') ++m_cursor;  // the rest of the line is ignored
            return kEntry;
        }
        // Unquoted values stop at a comment and lose trailing blanks: "speed= 12  ; fast" gives
        // "12".
        const size_t start = m_cursor;
        while (!AtEnd() && !std::strchr(";#\r\n", m_text[m_cursor])) ++m_cursor;
        size_t end = m_cursor;
        while (end > start && (m_text[end - 1] == ' ' || m_text[end - 1] == '\t')) --end;
        entry->value.assign(m_text + start, end - start);
        return kEntry;
    }

private:
    // Borrowed: the text must outlive the parser, and it needs no terminating zero because
    // m_length bounds the reading.
    const char* m_text;
    size_t m_length;
    size_t m_cursor = 0;
    // Serves only ReadEntry's test whether Skip crossed a line end after the '='.
    int m_line = 0;
};

}  // namespace

IniFile::IniFile(const char* fileName) {
    if (!fileName) return;
    // Kept even when no file is found, so that a new ini can still be written under this name.
    m_fileName = fileName;
    m_hasName = true;
    int64_t size = 0;
    uint8_t* bytes = LoadSave_SaveFileExists(fileName) ? LoadSave_LoadSaveFile(fileName, &size)
                                                       : LoadSave_LoadBundleFile(fileName, &size);
    if (!bytes) return;
    Parse(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size));
    MM_FREE(bytes);
}

void IniFile::OpenFromString(const char* text) {
    // Parse appends, so the old sections go first; the file name and dirty flag stay as they are.
    m_sections.clear();
    if (text) Parse(text, std::strlen(text));
}

void IniFile::Parse(const char* text, size_t length) {
    IniParser parser(text, length);
    Section first;
    // Entries need a section to go into: text before the first '[' is passed over, and a text
    // without one gives an empty ini.
    if (!parser.ReadSection(&first.name)) return;
    m_sections.push_back(std::move(first));
    while (!parser.AtEnd()) {
        Entry entry;
        const IniParser::EntryResult r = parser.ReadEntry(&entry);
        if (r == IniParser::kEntry) {
            m_sections.back().entries.push_back(std::move(entry));
        } else if (parser.OnSectionStart()) {
            Section next;
            if (!parser.ReadSection(&next.name)) break;
            m_sections.push_back(std::move(next));
        } else if (r == IniParser::kNone) {
            // Neither an entry nor a section starts here, so the cursor would not move again.
            break;
        }
    }
}

const IniFile::Section* IniFile::FindSection(const char* section) const {
    for (auto it = m_sections.rbegin(); it != m_sections.rend(); ++it)
        if (Same(it->name, section)) return &*it;
    return nullptr;
}

IniFile::Section* IniFile::FindSectionMutable(const char* section) {
    return const_cast<Section*>(FindSection(section));
}

// Looks only in the last section of that name: with [a] x=1 and a later [a] y=2, x is not found.
const IniFile::Entry* IniFile::FindEntry(const char* section, const char* key) const {
    const Section* s = FindSection(section);
    if (!s) return nullptr;
    for (auto it = s->entries.rbegin(); it != s->entries.rend(); ++it)
        if (Same(it->key, key)) return &*it;
    return nullptr;
}

// The result points into the entry and holds until that entry is changed or removed; the default
// is handed back as given.
const char* IniFile::ReadString(const char* section, const char* key, const char* defaultText) const {
    const Entry* e = FindEntry(section, key);
    return e ? e->value.c_str() : defaultText;
}

int IniFile::ReadInt(const char* section, const char* key, int defaultValue) const {
    const Entry* e = FindEntry(section, key);
    // The default serves only a missing key: "12px" reads as 12, and text without a leading number
    // as 0.
    return e ? std::atoi(e->value.c_str()) : defaultValue;
}

bool IniFile::SetValue(const char* section, const char* key, const char* value) {
    // Set before the command test, since WriteText writes the file only when dirty; a flush
    // therefore writes even an unchanged ini that has a name.
    m_dirty = true;
    if (section && std::strcmp(section, "SYSTEM_COMMAND") == 0) {
        if (key && value && std::strcmp(key, "INI_FILE_FLUSH") == 0 && std::strcmp(value, "NOW") == 0) WriteText();
        return true;
    }
    if (!section || !key) return false;
    Section* s = FindSectionMutable(section);
    if (!s) {
        // Added last in file order, so it comes out first in WriteText.
        m_sections.push_back(Section{section, {}});
        s = &m_sections.back();
    }
    Entry* e = nullptr;
    for (auto it = s->entries.rbegin(); it != s->entries.rend() && !e; ++it)
        if (it->key == key) e = &*it;
    if (!e) {
        s->entries.push_back(Entry{key, ""});
        e = &s->entries.back();
    }
    e->value = value ? value : "";
    return true;
}

// Removes one entry, the last of that name, so an earlier equal key in the section becomes the one
// lookups find.
bool IniFile::DeleteKey(const char* section, const char* key) {
    Section* s = FindSectionMutable(section);
    if (!s) return false;
    // Steps back with a forward iterator because erase does not take a reverse one.
    for (auto it = s->entries.end(); it != s->entries.begin();) {
        --it;
        if (Same(it->key, key)) {
            s->entries.erase(it);
            m_dirty = true;
            return true;
        }
    }
    return false;
}

// Takes the section's entries with it; an earlier section of the same name then answers lookups.
bool IniFile::DeleteSection(const char* section) {
    for (auto it = m_sections.end(); it != m_sections.begin();) {
        --it;
        if (Same(it->name, section)) {
            m_sections.erase(it);
            m_dirty = true;
            return true;
        }
    }
    return false;
}

std::string IniFile::WriteText() {
    std::string text;
    // Both levels go out backwards: keys a, b in file order are written b, a.
    for (auto s = m_sections.rbegin(); s != m_sections.rend(); ++s) {
        text += "[" + s->name + "]\r\n";
        for (auto e = s->entries.rbegin(); e != s->entries.rend(); ++e) text += e->key + "=\"" + e->value + "\"\r\n";
    }
    // The text is built and returned in any case; an ini without a name writes no file and stays
    // dirty.
    if (m_dirty && m_hasName) {
        // The file goes into the save area; only there are missing folders created.
        LoadSave_WriteSaveFile(m_fileName.c_str(), text.data(), static_cast<int64_t>(text.size()));
        m_dirty = false;
    }
    return text;
}
