// Fuzz target: the texts scripts and the environment hand the platform services: URL slash
// clean-up and the scheme check, the UTF-16 units of a text, and locale names.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_harness.h"
#include "input/platform_services.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz_Guarded([&] {
        const std::string text(reinterpret_cast<const char*>(data), size);
        const std::string tidy = Platform_TidyUrl(text);
        if (tidy.size() > text.size()) __builtin_trap();  // the clean-up only ever removes
        Platform_UrlSchemeAllowed(tidy);
        const std::string units = Platform_Utf16Units(text.c_str());
        if (units.size() % 2 != 0) __builtin_trap();
        Platform_LanguageForId(Platform_LanguageIdOfLocale(text));
        Platform_RegionOfLocale(text);
        Platform_VersionOfRelease(text.c_str());
    });
    return 0;
}

void Fuzz_Seeds(std::vector<std::string>& out) {
    out.push_back("http://example.com//a\\b");
    out.push_back("da_DK.UTF-8@euro");
    out.push_back("6.1.0-18-amd64");
    out.push_back("A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF0\x9F");
}
