// ini_file.h - IniFile, the engine's ini format: named sections of key/value pairs, parsed whole
// when opened, changed in memory and written back whole into the save area.
#pragma once

#include <string>
#include <vector>

class IniFile {
public:
    struct Entry {
        std::string key;
        std::string value;
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;  // file order; the list order is the reverse
    };

    IniFile() = default;
    // Parses the save-area copy of the file when there is one, else the game folder's copy; a
    // missing file gives an empty ini.
    explicit IniFile(const char* fileName);

    void OpenFromString(const char* text);

    // Lookups find the last of several equal names in the file (names compare byte for byte).
    const Section* FindSection(const char* section) const;
    const Entry* FindEntry(const char* section, const char* key) const;
    const char* ReadString(const char* section, const char* key, const char* defaultText) const;
    int ReadInt(const char* section, const char* key, int defaultValue) const;

    // Section "SYSTEM_COMMAND" is a command: key "INI_FILE_FLUSH" with value "NOW" writes the
    // file at once. Otherwise false for a missing section or key name.
    bool SetValue(const char* section, const char* key, const char* value);
    bool DeleteKey(const char* section, const char* key);
    bool DeleteSection(const char* section);

    // The whole text (sections and keys in list order, every value in double quotes, CR LF line
    // ends); writes the file into the save area first when the ini is dirty and has a name.
    std::string WriteText();

    bool Dirty() const { return m_dirty; }
    bool HasName() const { return m_hasName; }
    const std::string& FileName() const { return m_fileName; }
    const std::vector<Section>& Sections() const { return m_sections; }  // file order

private:
    void Parse(const char* text, size_t length);
    Section* FindSectionMutable(const char* section);

    std::string m_fileName;
    bool m_hasName = false;
    std::vector<Section> m_sections;  // file order; the list order is the reverse
    bool m_dirty = false;
};
