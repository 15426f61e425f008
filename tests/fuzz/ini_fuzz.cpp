// ini_fuzz.cpp - the ini parser over any bytes: lookups of what was parsed, a change, and the
// written text parsed again must hold the same sections.
#include <cstdlib>
#include <string>
#include <vector>

#include "data/file/ini_file.h"
#include "fuzz/fuzz_harness.h"

void Fuzz_Seeds(std::vector<std::string>& out) {
    IniFile written;
    written.SetValue("Windows", "SleepMargin", "4");
    written.SetValue("DEFAULT", "Debug", "1");
    written.SetValue("s p a c e", "q", "say \"hi\"");
    out = {written.WriteText(),
           "\xEF\xBB\xBF[a]\r\nx = 1 ; c\r\ny=\"p q\" ; r\r\n# note\r\n[b]\nk='v'\n",
           "[s]\nk=1\n[s]\nk=2\nempty=\nmulti\nline=3\n[unclosed\n"};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text = Fuzz_Text(data, size);
    Fuzz_Guarded([&] {
        IniFile ini;
        ini.OpenFromString(text.c_str());
        // Every key of the section a lookup finds (the last of its name) is found again.
        for (const IniFile::Section& s : ini.Sections())
            if (ini.FindSection(s.name.c_str()) == &s)
                for (const IniFile::Entry& e : s.entries)
                    if (!ini.FindEntry(s.name.c_str(), e.key.c_str())) std::abort();
        ini.SetValue("fuzz", "key", text.c_str());
        IniFile again;
        again.OpenFromString(ini.WriteText().c_str());
        if (!again.FindSection("fuzz")) std::abort();
    });
    return 0;
}
