// temporary_names.cpp - making and recognising the temporaries' names.
#include "data/file/temporary_names.h"

#include <unistd.h>

#include <atomic>

namespace {

// Builds temporary names from a target name, a mark, the process id and a serial, and takes them
// apart again from the right. Both directions must agree on the format, so a change to one needs
// the other.
constexpr std::string_view kMark = ".tmp";

bool AllDigits(std::string_view text) {
    // Eighteen digits fit a 64-bit long, so reading the process id cannot overflow.
    if (text.empty() || text.size() > 18) return false;
    for (const char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

std::string TemporaryName_For(const std::string& name) {
    // Atomic, so threads naming the same target get different serials.
    static std::atomic<unsigned> serial{0};
    return name + std::string(kMark) + std::to_string(static_cast<long>(getpid())) + "-" + std::to_string(++serial);
}

bool TemporaryName_Is(std::string_view leaf, pid_t* owner) {
    const size_t dash = leaf.rfind('-');
    if (dash == std::string_view::npos || !AllDigits(leaf.substr(dash + 1))) return false;
    // For "save.ini.tmp1234-7" the mark is at 8 and the dash at 16, leaving "1234" as the process
    // id.
    const size_t mark = leaf.rfind(kMark, dash);
    // Something must stand before the mark: the name the temporary is written for.
    if (mark == std::string_view::npos || mark == 0) return false;
    const std::string_view pid = leaf.substr(mark + kMark.size(), dash - mark - kMark.size());
    if (!AllDigits(pid)) return false;
    if (owner) {
        long value = 0;
        for (const char c : pid) value = value * 10 + (c - '0');
        *owner = static_cast<pid_t>(value);
    }
    return true;
}

bool TemporaryName_EndsPath(std::string_view path) {
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    const size_t slash = path.rfind('/');
    return TemporaryName_Is(slash == std::string_view::npos ? path : path.substr(slash + 1));
}
