// platform_services.cpp - the operating-system side of the platform-service built-ins: locale,
// kernel version, machine id, URL opening and the UTF-16 form of texts.
#include "input/platform_services.h"

#include <sys/utsname.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/process_spawn.h"
#include "runtime/support/console.h"
#include "runtime/support/error.h"
#include "runtime/support/seam_registry.h"

namespace {

// Searched in order; ids 3 and 46 occur twice and the first pair wins.
const LanguagePair kLanguages[] = {
    {54, "af"},   {28, "sq"},  {132, "gsw"}, {94, "am"},  {1, "ar"},    {43, "hy"},  {77, "as"},   {44, "az"},
    {109, "ba"},  {45, "eu"},  {35, "be"},   {69, "bn"},  {126, "br"},  {2, "bg"},   {146, "ku"},  {92, "chr"},
    {3, "ca"},    {4, "zh"},   {131, "co"},  {26, "hr"},  {5, "cs"},    {6, "da"},   {140, "prs"}, {101, "dv"},
    {19, "nl"},   {9, "en"},   {37, "et"},   {56, "fo"},  {100, "fil"}, {11, "fi"},  {12, "fr"},   {98, "fy"},
    {86, "gl"},   {55, "ka"},  {7, "de"},    {8, "el"},   {111, "kl"},  {71, "gu"},  {104, "ha"},  {117, "haw"},
    {13, "he"},   {57, "hi"},  {14, "hu"},   {15, "is"},  {112, "ig"},  {33, "id"},  {93, "iu"},   {60, "ga"},
    {52, "xh"},   {53, "zu"},  {16, "it"},   {17, "ja"},  {75, "kn"},   {63, "kk"},  {83, "kh"},   {134, "qut"},
    {135, "rw"},  {87, "kok"}, {18, "ko"},   {64, "ky"},  {84, "lo"},   {38, "lv"},  {39, "lt"},   {46, "dsb"},
    {110, "lb"},  {47, "mk"},  {62, "ms"},   {76, "ml"},  {58, "mt"},   {129, "mi"}, {122, "arn"}, {78, "mr"},
    {124, "moh"}, {80, "mn"},  {97, "ne"},   {20, "no"},  {130, "oc"},  {72, "or"},  {99, "ps"},   {21, "pl"},
    {22, "pt"},   {103, "ff"}, {70, "pa"},   {107, "quz"}, {24, "ro"},  {23, "rm"},  {25, "ru"},   {133, "sah"},
    {59, "smn"},  {79, "sa"},  {108, "nso"}, {50, "tn"},  {91, "si"},   {27, "sk"},  {36, "sl"},   {10, "es"},
    {65, "sw"},   {29, "sv"},  {90, "syr"},  {40, "tg"},  {95, "tzm"},  {73, "ta"},  {68, "tt"},   {74, "te"},
    {30, "th"},   {81, "bo"},  {115, "ti"},  {31, "tr"},  {66, "tk"},   {34, "uk"},  {46, "hsb"},  {32, "ur"},
    {128, "ug"},  {67, "uz"},  {3, "ca"},    {42, "vi"},  {82, "cy"},   {136, "wo"}, {120, "ii"},  {106, "yo"},
};
// The count is pinned at 15 rows of 8, so a pair dropped or added by accident stops the build.
static_assert(sizeof kLanguages / sizeof kLanguages[0] == 120);

// POSIX language codes that the table spells differently.
struct LanguageAlias {
    const char* posix;
    int32_t id;
};
// Consulted before the main table. Both "nb" and "nn" give 20, the id listed there as "no"; "km"
// gives 83, listed as "kh".
const LanguageAlias kAliases[] = {{"nb", 20}, {"nn", 20}, {"km", 83}, {"quc", 134}};

const char* const DEFAULT_MACHINE_ID_PATH = "/etc/machine-id";
// Kept as a variable so that Platform_SetMachineIdPath can redirect the read; passing null there
// restores the default.
std::string g_machineIdPath = DEFAULT_MACHINE_ID_PATH;

Seam<PlatformServiceSeams> g_seams{"PlatformServices_SetSeams"};

// The language part of a locale name: up to '_', '.', '@' or the end, lower case.
std::string LanguageOf(const std::string& locale) {
    // "en_US.UTF-8" gives "en". A name that starts with a separator, or an empty one, gives an
    // empty string.
    std::string lang;
    for (char c : locale) {
        if (c == '_' || c == '.' || c == '@') break;
        lang += char(std::tolower(static_cast<unsigned char>(c)));
    }
    return lang;
}

// Only the text is lowered, so the prefix must be passed in lower case.
bool StartsWithNoCase(const std::string& text, const char* prefix) {
    const size_t n = std::strlen(prefix);
    if (text.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

void OpenFailed(const char* message) {
    MainConsole->Output("%s\n", message);
    Error_Report("Could not launch openUrl", false);
}

}  // namespace

const LanguagePair* Platform_LanguageTable(int* count) {
    *count = int(sizeof kLanguages / sizeof kLanguages[0]);
    return kLanguages;
}

// A linear search in table order, so 46 answers "dsb". The -1 of an unknown locale matches no
// entry and comes out as "--".
const char* Platform_LanguageForId(int32_t primaryId) {
    for (const LanguagePair& p : kLanguages)
        if (p.id == primaryId) return p.code;
    return "--";
}

// For "nb_NO.UTF-8" the language part is "nb", which the aliases turn into 20. A locale such as
// "C" becomes "c", matches neither table and gives -1.
int32_t Platform_LanguageIdOfLocale(const std::string& locale) {
    const std::string lang = LanguageOf(locale);
    if (lang.empty()) return -1;
    for (const LanguageAlias& a : kAliases)
        if (lang == a.posix) return a.id;
    for (const LanguagePair& p : kLanguages)
        if (lang == p.code) return p.id;
    return -1;
}

// "de_at.UTF-8" gives "AT": the copy starts after the first underscore and stops at the encoding
// or modifier. Without an underscore there is no region.
std::string Platform_RegionOfLocale(const std::string& locale) {
    const size_t underscore = locale.find('_');
    if (underscore == std::string::npos) return "";
    std::string region;
    for (size_t i = underscore + 1; i < locale.size() && locale[i] != '.' && locale[i] != '@'; ++i)
        region += char(std::toupper(static_cast<unsigned char>(locale[i])));
    return region;
}

std::string Platform_UserLocale() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        // A variable that is set but empty counts as unset, so the search moves on to the next,
        // less specific one.
        if (value && *value) return value;
    }
    return "";
}

std::string Platform_Language() { return Platform_LanguageForId(Platform_LanguageIdOfLocale(Platform_UserLocale())); }

std::string Platform_Region() { return Platform_RegionOfLocale(Platform_UserLocale()); }

// Packs major and minor as major * 65536 + minor: "6.8.0-45-generic" gives 6 * 65536 + 8 = 393224.
// Whatever follows the minor number is ignored, and a missing minor counts as 0.
int32_t Platform_VersionOfRelease(const char* release) {
    char* end = nullptr;
    const long major = std::strtol(release, &end, 10);
    // No digits were read, so the text does not begin with a number.
    if (end == release) return 0;
    long minor = 0;
    if (*end == '.') minor = std::strtol(end + 1, nullptr, 10);
    // Numbers that do not fit the packed form give no version.
    if (major < 0 || major > 32767 || minor < 0 || minor > 65535) return 0;
    // The limits above keep this inside int32_t: 32767 * 65536 + 65535 is exactly 2147483647.
    return int32_t(major * 65536 + minor);
}

int32_t Platform_OSVersion() {
    utsname name{};
    if (uname(&name) != 0) return 0;
    return Platform_VersionOfRelease(name.release);
}

// The file is opened on every call, so a changed path takes effect at once. Only the first line is
// used, with trailing white space removed; an unreadable file and a blank line both answer "NOT
// SUPPORTED".
std::string Platform_GetDeviceId() {
    std::ifstream in(g_machineIdPath);
    std::string id;
    if (!in || !std::getline(in, id)) return "NOT SUPPORTED";
    while (!id.empty() && std::isspace(static_cast<unsigned char>(id.back()))) id.pop_back();
    return id.empty() ? "NOT SUPPORTED" : id;
}

void Platform_SetMachineIdPath(const char* path) { g_machineIdPath = path ? path : DEFAULT_MACHINE_ID_PATH; }

std::string Platform_TidyUrl(const std::string& url) {
    std::string s = url;
    for (char& c : s)
        if (c == '\\') c = '/';
    size_t i = 0;
    // Written as i + 1 < size because size() - 1 would wrap round on an empty string.
    while (i + 1 < s.size()) {
        if (s[i] == '/' && s[i + 1] == '/') {
            if (i > 0 && s[i - 1] == ':') {
                ++i;
            } else {
                // The index stays put after the erase, so the next pass compares the same slash
                // with its new neighbour and a longer run shrinks fully.
                s.erase(i, 1);
            }
        } else {
            ++i;
        }
    }
    return s;
}

bool Platform_UrlSchemeAllowed(const std::string& url) {
    // The colon is part of the prefix, so a longer scheme that merely begins with "http" does not
    // match.
    return StartsWithNoCase(url, "http:") || StartsWithNoCase(url, "https:");
}

int32_t Platform_OpenUrl(const std::string& url) {
    // Tidied before the scheme check, so the string that is checked is the very one handed to the
    // opener.
    const std::string tidy = Platform_TidyUrl(url);
    if (!Platform_UrlSchemeAllowed(tidy)) {
        OpenFailed("OpenURL: Only http and https URLs are opened.");
        return 1;
    }
    if (!PlatformUrl_Open(tidy)) {
        OpenFailed("OpenURL: Failed to start the desktop opener.");
        return 1;
    }
    return 0;
}

int32_t Platform_OpenLocalFile(const std::string& path) {
    // Percent-encoded so that the opener reads the path back exactly.
    static const char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (unsigned char c : path) {
        // strchr also finds the terminating NUL, so without the c != 0 test a zero byte would be
        // copied raw instead of written as "%00".
        if (std::isalnum(c) || (c != 0 && std::strchr("/-._~", c))) {
            url += char(c);
        } else {
            url += '%';
            url += kHex[c >> 4];
            url += kHex[c & 15];
        }
    }
    if (!PlatformUrl_Open(url)) {
        OpenFailed("OpenURL: Failed to start the desktop opener.");
        return 1;
    }
    return 0;
}

// Each unit is written low byte first, so "A" becomes the bytes 41 00. The result holds zero bytes
// and gets no terminating unit: callers must go by its size, not treat it as a C string.
std::string Platform_Utf16Units(const char* text) {
    std::string out;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    auto unit = [&out](uint32_t u) {
        out += char(u & 0xFF);
        out += char((u >> 8) & 0xFF);
    };
    while (*p) {
        uint32_t c = *p;
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        // Strips the length marker from the lead byte. For E2 82 AC, extra is 2 and the mask 0x0F,
        // leaving 2; the two following bytes then build it up to 0x20AC.
        if (extra) c &= 0x3Fu >> extra;
        ++p;
        // Stops at the first byte that is not a continuation. The closing NUL is not one, so a
        // sequence cut short at the end never reads past the text.
        for (int k = 0; k < extra && (*p & 0xC0) == 0x80; ++k, ++p) c = c << 6 | (*p & 0x3Fu);
        if (c > 0xFFFF) {
            unit(c & 0xFFFF);
            unit(c >> 16);
        } else {
            unit(c);
        }
    }
    return out;
}

void PlatformServices_SetSeams(const PlatformServiceSeams& seams) { g_seams = seams; }

const PlatformServiceSeams& PlatformServices_Seams() { return g_seams; }
