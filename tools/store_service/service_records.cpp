// service_records.cpp - reading and writing the text records of the store service's folder.
#include "service_records.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <sstream>

namespace store_service {

bool Records_ParseStats(const std::string& text, StatTable* stats, AchievementTable* achievements) {
    stats->clear();
    achievements->clear();
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty()) continue;
        std::istringstream in(line);
        std::string kind, name;
        in >> kind >> name;
        if (!ValidKey(name.c_str())) return false;
        if (kind == "ach") {
            int v = -1;
            if (!(in >> v) || (v != 0 && v != 1)) return false;
            (*achievements)[name].achieved = v == 1;
        } else {
            Stat s;
            if (kind == "int") {
                s.kind = STAT_INT;
                if (!(in >> s.i)) return false;
            } else if (kind == "float") {
                s.kind = STAT_FLOAT;
                if (!(in >> s.f) || !std::isfinite(s.f)) return false;
            } else if (kind == "avg") {
                s.kind = STAT_AVG;
                if (!(in >> s.count >> s.duration) || !std::isfinite(s.count) || !std::isfinite(s.duration)) return false;
            } else {
                return false;
            }
            (*stats)[name] = s;
        }
        std::string rest;
        if (in >> rest) return false;
    }
    return true;
}

std::string Records_StatsText(const StatTable& stats, const AchievementTable& achievements) {
    std::ostringstream out;
    out.precision(17);
    for (const auto& [name, s] : stats) {
        if (s.kind == STAT_INT) out << "int " << name << ' ' << s.i << '\n';
        else if (s.kind == STAT_FLOAT) out << "float " << name << ' ' << s.f << '\n';
        else out << "avg " << name << ' ' << s.count << ' ' << s.duration << '\n';
    }
    for (const auto& [name, a] : achievements) out << "ach " << name << ' ' << (a.achieved ? 1 : 0) << '\n';
    return out.str();
}

bool Records_ParseBoard(const std::string& text, Board* b) {
    b->entries.clear();
    std::istringstream lines(text);
    std::string line;
    if (!std::getline(lines, line)) return false;
    {
        std::istringstream head(line);
        std::string word;
        if (!(head >> word >> b->sort >> b->display) || word != "board" || (b->sort != 1 && b->sort != 2)) return false;
    }
    while (std::getline(lines, line)) {
        if (line.empty()) continue;
        std::istringstream in(line);
        std::string word;
        BoardEntry e;
        int32_t count = 0;
        if (!(in >> word >> e.user >> e.score >> count) || word != "entry" || count < 0 || count > kMaxDetails) return false;
        e.details.resize(size_t(count));
        for (int32_t& d : e.details)
            if (!(in >> d)) return false;
        if (in >> word) return false;
        b->entries.push_back(std::move(e));
    }
    return true;
}

std::string Records_BoardText(const Board& b) {
    std::ostringstream out;
    out << "board " << b.sort << ' ' << b.display << '\n';
    for (const BoardEntry& e : b.entries) {
        out << "entry " << e.user << ' ' << e.score << ' ' << e.details.size();
        for (int32_t d : e.details) out << ' ' << d;
        out << '\n';
    }
    return out.str();
}

std::string Records_ItemText(const Item& it) {
    std::ostringstream out;
    out << "app=" << it.app << "\ntype=" << it.type << "\nowner=" << it.owner << "\ncreated=" << it.created
        << "\nupdated=" << it.updated << "\nvisibility=" << it.visibility << "\ntitle=" << EscapeLine(it.title)
        << "\ndescription=" << EscapeLine(it.description) << "\ntags=" << EscapeLine(it.tags) << "\nfile=" << EscapeLine(it.file)
        << "\npreview=" << EscapeLine(it.preview) << "\n";
    return out.str();
}

bool Records_Number(const std::string& text, uint64_t* out) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *out);
    return error == std::errc() && end == text.data() + text.size();
}


bool Records_ParseSubscriptions(const std::string& text, std::set<StoreItemId>* ids) {
    ids->clear();
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        uint64_t id = 0;
        if (!Records_Number(line, &id)) {
            ids->clear();
            return false;
        }
        ids->insert(id);
    }
    return true;
}

std::string Records_SubscriptionsText(const std::set<StoreItemId>& ids) {
    std::string text;
    for (StoreItemId id : ids) text += std::to_string(id) + "\n";
    return text;
}

bool Records_ParseItem(const std::string& text, StoreItemId id, Item* it) {
    std::map<std::string, std::string> fields;
    std::istringstream lines(text);
    std::string line;
    bool ok = true;
    while (ok && std::getline(lines, line)) {
        const size_t eq = line.find('=');
        std::string value;
        if (eq == std::string::npos || !UnescapeLine(line.substr(eq + 1), &value)) ok = false;
        else fields[line.substr(0, eq)] = value;
    }
    uint64_t n[6] = {};
    const char* numbers[] = {"app", "type", "owner", "created", "updated", "visibility"};
    for (int i = 0; ok && i < 6; ++i) ok = Records_Number(fields[numbers[i]], &n[i]);
    for (const char* key : {"title", "description", "tags", "file", "preview"}) ok = ok && fields.count(key);
    const std::string& file = fields["file"];
    if (file.find('/') != std::string::npos || file == "." || file == "..") ok = false;
    if (!ok || n[0] > UINT32_MAX || n[1] > 1000 || n[3] > UINT32_MAX || n[4] > UINT32_MAX || n[5] > 3) {
        return false;
    }
    *it = Item{id, uint32_t(n[0]), int32_t(n[1]), n[2], uint32_t(n[3]), uint32_t(n[4]), int32_t(n[5]),
               fields["title"], fields["description"], fields["tags"], fields["file"], fields["preview"]};
    return true;
}

bool ValidKey(const char* name) {
    if (!name) return false;
    const size_t n = strnlen(name, 128);
    if (n == 0 || n > 127) return false;
    for (size_t i = 0; i < n; ++i)
        if (static_cast<unsigned char>(name[i]) <= ' ' || static_cast<unsigned char>(name[i]) >= 0x7F) return false;
    return true;
}

std::string EscapeLine(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
    return out;
}

bool UnescapeLine(const std::string& line, std::string* out) {
    out->clear();
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '\\') {
            *out += line[i];
            continue;
        }
        if (++i == line.size()) return false;
        if (line[i] == '\\') *out += '\\';
        else if (line[i] == 'n') *out += '\n';
        else if (line[i] == 'r') *out += '\r';
        else return false;
    }
    return true;
}

uint64_t Hash64(const std::string& text) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
    return h ? h : 1;
}

}  // namespace store_service
