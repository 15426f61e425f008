// assembler.cpp - parsing of program text and listings, encoding of instructions from the opcode
// table, and the data file written through the data-file writer.
#include "asm/assembler.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <sstream>

#include "datafile/code_chunks.h"
#include "datafile/writer.h"
#include "runtime/vm/vm_opcodes.h"

namespace bytecode {

namespace {

using datafile::Occurrence;

// Assembles program text into a data file in two stages. For each line, Program::Line splits the
// text into tokens and treats it as a label, a directive or an instruction, appending words to the
// newest code entry and noting what can't be settled yet: branch targets, calls, variables and
// texts. Program::Write runs after the last line, fills in branch distances and string indexes,
// then passes the chunks to the data-file writer, which links the call and variable operands.
// Errors in the text travel as a thrown Failure, which Assemble turns into false and a message.
// FromListing works apart from this, rebuilding bytecode from a listing's hex column.
struct Failure {
    std::string message;
};

[[noreturn]] void Fail(int line, const std::string& message) { throw Failure{"line " + std::to_string(line) + ": " + message}; }

// A quoted text becomes one token that keeps its opening quote and loses the closing one, so later
// code can tell a text from a word by its first character. No token is ever empty, since even ""
// leaves a lone quote, and callers index the first character on that ground.
std::vector<std::string> Tokens(const std::string& text, int line) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < text.size()) {
        if (std::isspace(static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        if (text[i] == ';') break;
        if (text[i] == '"') {
            std::string s = "\"";
            ++i;
            while (i < text.size() && text[i] != '"') {
                // A backslash yields newline for n, tab for t and otherwise the character itself,
                // which is how a quote or a backslash gets into a text.
                if (text[i] == '\\' && i + 1 < text.size()) {
                    ++i;
                    s += text[i] == 'n' ? '\n' : text[i] == 't' ? '\t' : text[i];
                } else {
                    s += text[i];
                }
                ++i;
            }
            if (i >= text.size()) Fail(line, "unterminated text");
            ++i;
            out.push_back(s);
            continue;
        }
        // A plain word also ends at ";", so "7;note" gives the token 7 and drops the rest.
        size_t j = i;
        while (j < text.size() && !std::isspace(static_cast<unsigned char>(text[j])) && text[j] != ';') ++j;
        out.push_back(text.substr(i, j - i));
        i = j;
    }
    return out;
}

// Base 0 accepts decimal, 0x hexadecimal and leading-zero octal, so "010" is 8. The whole token
// must be consumed; the empty string needs its own test because there *end is already the
// terminator.
int64_t ParseInt(const std::string& s, int line) {
    char* end = nullptr;
    const long long v = std::strtoll(s.c_str(), &end, 0);
    if (s.empty() || *end) Fail(line, "not a number: " + s);
    return v;
}

double ParseReal(const std::string& s, int line) {
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    if (s.empty() || *end) Fail(line, "not a number: " + s);
    return v;
}

// How many type suffixes the listing prints for an opcode byte.
int SuffixCount(uint32_t byte) { return (byte & 0xA0) == 0x80 ? 1 : (byte & 0xA0) == 0 ? 2 : 0; }

// The byte is the top byte of the instruction word, flag bits included. Types without a suffix in
// the text stay 0.
struct Mnemonic {
    uint32_t byte;
    int32_t type1 = 0, type2 = 0;
};

// Splits "push.l.v" into the mnemonic whose suffix count matches the remaining letters.
Mnemonic ParseMnemonic(const std::string& text, bool hasOperandHint, int line) {
    std::vector<std::string> parts;
    std::stringstream ss(text);
    for (std::string p; std::getline(ss, p, '.');) parts.push_back(p);
    // Longer names are tried first, and what is left over must be exactly the suffixes the opcode
    // takes. For "push.l.v" the names tried are "push.l.v", "push.l" and "push", with 0, 1 and 2
    // letters left.
    for (size_t k = parts.size(); k >= 1; --k) {
        std::string name = parts[0];
        for (size_t i = 1; i < k; ++i) name += "." + parts[i];
        // The hint only sets which form is tried first; the other form still gets its turn before
        // the name is shortened.
        for (bool withOperand : {hasOperandHint, !hasOperandHint}) {
            const int32_t byte = VM_OpcodeByName(name.c_str(), withOperand);
            // The suffix count comes from the flag bits of the byte: 0xC0 & 0xA0 is 0x80, one
            // suffix; 0x15 gives 0, two suffixes; 0xBB gives 0xA0, none.
            if (byte < 0 || static_cast<size_t>(SuffixCount(static_cast<uint32_t>(byte))) != parts.size() - k) continue;
            Mnemonic m{static_cast<uint32_t>(byte)};
            // At most two parts can remain after the check above, so i - k stays inside this
            // array. An unknown letter rejects only this candidate and the search goes on.
            int32_t types[2] = {0, 0};
            bool ok = true;
            for (size_t i = k; i < parts.size(); ++i) {
                const int32_t t = VM_TypeByLetter(parts[i].c_str());
                if (t < 0) ok = false;
                else types[i - k] = t;
            }
            if (!ok) continue;
            m.type1 = types[0];
            m.type2 = types[1];
            return m;
        }
    }
    Fail(line, "unknown instruction: " + text);
}

// Map order on this key is also the order of the variable records in the file: scope first (-7,
// -6, -5, -1), then name.
struct VarKey {
    int32_t scope;  // -5 global, -7 local, -1 instance, -6 built-in lookup
    std::string name;
    bool operator<(const VarKey& o) const { return scope != o.scope ? scope < o.scope : name < o.name; }
};

// One code entry while it grows. Label and fixup offsets are byte positions in its code, and a
// local's slot is its index in localNames.
struct Entry {
    std::string name;
    std::vector<uint8_t> code;
    uint16_t args = 0, flags = 0, locals = 0;
    std::map<std::string, int32_t> labels;
    std::vector<std::pair<int32_t, std::pair<std::string, int>>> branchFixups;  // offset, label, line
    std::vector<std::string> localNames;
};

// The last element of m_entries is the one being assembled. The other tables refer to entries by
// index, because a new entry may move the vector's storage.
class Program {
public:
    void Line(const std::string& text, int line);
    std::vector<uint8_t> Write(const GameParts& parts);

private:
    Entry& Current(int line) {
        if (m_entries.empty()) Fail(line, "instruction outside a .code entry");
        return m_entries.back();
    }
    // Slots follow first use within the entry: the names a, b, a give 0, 1, 0.
    int32_t LocalSlot(Entry& e, const std::string& name) {
        for (size_t i = 0; i < e.localNames.size(); ++i)
            if (e.localNames[i] == name) return static_cast<int32_t>(i);
        e.localNames.push_back(name);
        return static_cast<int32_t>(e.localNames.size() - 1);
    }
    void Emit(Entry& e, uint32_t v) { datafile::PutU32(e.code, v); }
    void Instruction(const std::vector<std::string>& t, int line);
    // The offset is that of the instruction word, not of the operand after it; the chain writer
    // adds the 4 bytes itself.
    uint32_t Reference(Entry& e, const std::string& text, int32_t* instance, int line, int32_t offset);
    void Directive(const std::vector<std::string>& t, int line);

    bool m_generational = false;
    std::vector<Entry> m_entries;
    std::vector<std::pair<std::string, int>> m_scripts;  // name, entry
    std::vector<int32_t> m_glob;
    std::vector<int32_t> m_zpen;
    // The map finds a function's calls by name but sorts them, so m_callOrder keeps the order of
    // first use for the function records.
    std::map<std::string, std::vector<Occurrence>> m_calls;
    std::vector<std::string> m_callOrder;
    std::map<VarKey, std::vector<Occurrence>> m_vars;
    std::map<VarKey, int32_t> m_varSlots;
    int32_t m_globals = 0, m_instances = 0;
    // Unlike an occurrence, this offset points at the operand word itself, where Write stores the
    // string index.
    struct StringUse {
        int entry;
        int32_t offset;
        std::string text;
    };
    std::vector<StringUse> m_stringUses;
};

void Program::Directive(const std::vector<std::string>& t, int line) {
    if (t[0] == ".generational") {
        m_generational = true;
    } else if (t[0] == ".code") {
        if (t.size() < 2) Fail(line, ".code needs a name");
        Entry e;
        e.name = t[1];
        for (size_t i = 2; i < t.size(); ++i) {
            const size_t eq = t[i].find('=');
            if (eq == std::string::npos) Fail(line, "expected key=value: " + t[i]);
            const std::string key = t[i].substr(0, eq);
            // The value goes through ParseInt and is then narrowed to 16 bits, so hexadecimal
            // works here too.
            const auto v = static_cast<uint16_t>(ParseInt(t[i].substr(eq + 1), line));
            if (key == "args") e.args = v;
            else if (key == "flags") e.flags = v;
            else if (key == "locals") e.locals = v;
            else Fail(line, "unknown key " + key);
        }
        m_entries.push_back(e);
    } else if (t[0] == ".script") {
        if (t.size() < 2) Fail(line, ".script needs a name");
        // Called for its check alone: without an earlier .code line there is no entry index to
        // record.
        Current(line);
        m_scripts.emplace_back(t[1], static_cast<int>(m_entries.size() - 1));
    } else if (t[0] == ".glob") {
        Current(line);
        m_glob.push_back(static_cast<int32_t>(m_entries.size() - 1));
    } else if (t[0] == ".zpen") {
        Current(line);
        m_zpen.push_back(static_cast<int32_t>(m_entries.size() - 1));
    } else {
        Fail(line, "unknown directive " + t[0]);
    }
}

// Encodes a variable reference; the instance goes to *instance when it is an immediate.
uint32_t Program::Reference(Entry& e, const std::string& text, int32_t* instance, int line, int32_t offset) {
    std::string ref = text;
    // Both flags start set and are cleared by the forms that take something from the stack: "[]"
    // clears the top one, a stack scope the other. So self.x starts from 0xA0000000, self.x[] from
    // 0x20000000 and stack.x[] from 0.
    uint32_t bits = 0x80000000u | 0x20000000u;
    // The brackets go before the name is cut out, so x and x[] share one variable record.
    if (ref.size() > 2 && ref.compare(ref.size() - 2, 2, "[]") == 0) {
        bits &= ~0x80000000u;
        ref.resize(ref.size() - 2);
    }
    // Only the first dot separates scope from name; later dots belong to the name.
    const size_t dot = ref.find('.');
    if (dot == std::string::npos) Fail(line, "expected SCOPE.NAME: " + text);
    const std::string scope = ref.substr(0, dot), name = ref.substr(dot + 1);
    static const std::map<std::string, int32_t> kScopes = {
        {"self", -1},       {"other", -2},       {"all", -3},       {"noone", -4},   {"global", -5},
        {"builtin", -6},    {"local", -7},       {"localself", -8}, {"stacktop", -9}, {"indexed", -10},
        {"globalchain", -11}, {"localchain", -12}, {"arg", -13},    {"unset", -14},
    };
    // "stacklocal": the instance on the stack (where a compiler pushes the local scope), the name
    // one of the entry's locals.
    const bool stackLocal = scope == "stacklocal";
    if (scope == "stack" || stackLocal) {
        bits &= ~0x20000000u;
        *instance = 0;
    } else if (scope.size() > 2 && scope.front() == '(' && scope.back() == ')') {
        *instance = static_cast<int32_t>(ParseInt(scope.substr(1, scope.size() - 2), line));
        // Numbers from 32768 up don't fit the signed 16-bit immediate, so they are stored less
        // 100000 with a flag: (100005) gives instance 5 and sets 0x40000000.
        if (*instance >= 32768) {
            *instance -= 100000;
            bits |= 0x40000000u;
        }
    } else if (auto it = kScopes.find(scope); it != kScopes.end()) {
        *instance = it->second;
    } else {
        Fail(line, "unknown scope " + scope);
    }
    // Arguments are encoded in the operand itself and get no variable record. The number takes the
    // low byte and the level the next, 0 when left out: arg.2:1 gives 0xA0000102.
    if (*instance == -13) {
        const size_t colon = name.find(':');
        const int64_t n = ParseInt(name.substr(0, colon), line);
        const int64_t level = colon == std::string::npos ? 0 : ParseInt(name.substr(colon + 1), line);
        return bits | static_cast<uint32_t>(n & 0xFF) | static_cast<uint32_t>((level & 0xFF) << 8);
    }
    // A raw number fills the low 28 bits beneath the flags and joins no occurrence chain.
    if (!name.empty() && name[0] == '#') return bits | (static_cast<uint32_t>(ParseInt(name.substr(1), line)) & 0x0FFFFFFFu);
    // The key decides which references share a slot. "@" is tested first and so overrides the
    // scope; global and globalchain meet under -5, the local scopes and stacklocal under -7, and
    // the remaining scopes under -1, where self.x and other.x are the same variable.
    VarKey key;
    if (!name.empty() && name[0] == '@') {
        key = {-6, name.substr(1)};
    } else if (*instance == -5 || *instance == -11) {
        key = {-5, name};
    } else if (*instance == -7 || *instance == -8 || *instance == -12 || stackLocal) {
        // The entry index keeps equal local names in different entries apart. Write cuts it off
        // again before the name reaches the file.
        key = {-7, name + "@" + std::to_string(m_entries.size() - 1)};
        if (!m_varSlots.count(key)) m_varSlots[key] = LocalSlot(e, name);
    } else {
        key = {-1, name};
    }
    // Globals and instance variables count up separately from 0, so global.a, self.b, global.c get
    // 0, 0, 1. Locals already have their slot from the line above, and built-ins take -6.
    if (!m_varSlots.count(key)) m_varSlots[key] = key.scope == -5 ? m_globals++ : key.scope == -1 ? m_instances++ : -6;
    // Occurrences are appended in program order. The low bits returned below stay 0 until the
    // chain writer puts in the distance to the next use.
    m_vars[key].push_back({static_cast<int>(m_entries.size() - 1), offset});
    return bits;
}

// Handles the opcode classes in turn: branches, other words with bit 0x20, calls, words without an
// operand, then operand forms by type. The order matters, since later cases rely on earlier ones
// having returned.
void Program::Instruction(const std::vector<std::string>& t, int line) {
    Entry& e = Current(line);
    std::vector<std::string> ops(t.begin() + 1, t.end());
    int32_t imm = 0;
    bool immGiven = false;
    // imm= may stand anywhere among the operands and is removed first, so the operand counts
    // tested below don't include it. A quoted text starting with imm= is left alone because its
    // token begins with the quote.
    for (auto it = ops.begin(); it != ops.end();) {
        if (it->rfind("imm=", 0) == 0) {
            imm = static_cast<int32_t>(ParseInt(it->substr(4), line));
            immGiven = true;
            it = ops.erase(it);
        } else {
            ++it;
        }
    }
    const std::string& text = t[0];
    // "call.v" and the operand-less forms are told apart by what follows.
    const bool callValue = text == "call.v";
    // For these names and call.v the form without an operand is looked up first.
    const bool pushv = text.rfind("pushv", 0) == 0 || text.rfind("popv", 0) == 0;
    Mnemonic m = ParseMnemonic(text, !callValue && !pushv, line);
    const uint32_t byte = m.byte;
    // From the top: opcode byte, second type, first type, 16-bit immediate. Byte 0xC0 with first
    // type 5 and immediate -1 gives 0xC005FFFF.
    auto word = [&](uint32_t b, int32_t immediate) {
        return (b << 24) | (static_cast<uint32_t>(m.type2 & 15) << 20) | (static_cast<uint32_t>(m.type1 & 15) << 16) |
               (static_cast<uint32_t>(immediate) & 0xFFFF);
    };
    // The low five bits select the operation; 0x20 and 0x40 above them tell whether types and an
    // operand word are in play.
    const uint32_t index = byte & 31;
    const int32_t offset = static_cast<int32_t>(e.code.size());
    if (byte & 0x20 && index >= 22 && index <= 27 && index != 25) {  // branches and with
        if (ops.empty()) Fail(line, "missing label");
        // Leaving early has no target, so a fixed word is written and no fixup is noted.
        if (index == 27 && ops[0] == "exit") {
            Emit(e, 0xBBF00000u);
            return;
        }
        uint32_t w = byte << 24;
        // Bit 23 lies just above the 23-bit distance, so filling in the distance later leaves it
        // intact.
        if (index == 26 && ops.size() > 1 && ops[1] == "obj") w |= 1u << 23;
        // A number is a raw distance in words (for code that jumps where no label can stand).
        if (std::isdigit(static_cast<unsigned char>(ops[0][0])) || ops[0][0] == '-') {
            // Negative distances keep their low 23 bits: -1 becomes 0x7FFFFF. A branch can't name
            // a label that starts with a digit or a minus sign, as it would be read as a number
            // here.
            Emit(e, w | (static_cast<uint32_t>(ParseInt(ops[0], line)) & 0x7FFFFF));
            return;
        }
        Emit(e, w);
        // The distance bits are still 0 and the label may come further down, so it is looked up in
        // Write. The line number is kept for the error message.
        e.branchFixups.push_back({offset, {ops[0], line}});
        return;
    }
    if (byte & 0x20) {  // break and the other operand-less words without types
        // The break opcode has the operand bit of its byte set: its type byte 0xFF ("e") says that
        // no operand follows.
        const uint32_t types = byte == 0xFF ? 0x00FF0000u : 0;
        // The immediate comes from imm= here: with byte 0xFF, imm=-5 gives 0xFFFFFFFB.
        Emit(e, (byte << 24) | types | (static_cast<uint32_t>(imm) & 0xFFFF));
        return;
    }
    if (index == 25) {  // call
        if (callValue) {
            if (ops.size() != 1) Fail(line, "call.v needs an argument count");
            // Byte 0x99 is the call without an operand word; 0xD9 below is the same index 25 with
            // 0x40 added. In both the immediate holds the argument count.
            Emit(e, word(0x99, static_cast<int32_t>(ParseInt(ops[0], line))));
            return;
        }
        if (ops.size() != 2) Fail(line, "call.i needs a function and an argument count");
        Emit(e, word(0xD9, static_cast<int32_t>(ParseInt(ops[1], line))) | VM_OPERAND_BIT);
        if (ops[0][0] == '#') {  // a raw function id, not bound by name
            Emit(e, static_cast<uint32_t>(ParseInt(ops[0].substr(1), line)));
            return;
        }
        // This test has to precede the next line, where the subscript creates the key and would
        // hide a first use.
        if (!m_calls.count(ops[0])) m_callOrder.push_back(ops[0]);
        m_calls[ops[0]].push_back({static_cast<int>(m_entries.size() - 1), offset});
        // Reserves the operand word that the function's chain runs through.
        Emit(e, 0);
        return;
    }
    const bool hasOperand = (byte & 0x40) != 0;
    if (!hasOperand) {
        // Operand-less words: the immediate comes from the operand text (set's comparison names).
        static const std::map<std::string, int32_t> kCompare = {{"lt", 1}, {"le", 2}, {"eq", 3}, {"ne", 4}, {"ge", 5}, {"gt", 6}};
        // An operand takes precedence over imm=. A comparison name goes into the second byte, so
        // gt gives 0x600; the two-number form of pop packs 5 and 2 as 0x205.
        int32_t value = imm;
        if (!ops.empty()) {
            auto it = kCompare.find(ops[0]);
            if (index == 21 && it != kCompare.end()) value = it->second << 8;
            else if (index == 5 && m.type1 == VM_TYPE_IMMEDIATE && ops.size() == 2)
                value = static_cast<int32_t>((ParseInt(ops[0], line) & 0xFF) | ((ParseInt(ops[1], line) & 0xFF) << 8));
            else value = static_cast<int32_t>(ParseInt(ops[0], line));
        }
        Emit(e, word(byte, value));
        return;
    }
    if (index == 5 && m.type1 == VM_TYPE_IMMEDIATE) {  // the swap form of pop: byte counts, no reference
        if (ops.size() != 2) Fail(line, "the swap form of pop needs two word counts");
        const auto value = static_cast<int32_t>((ParseInt(ops[0], line) & 0xFF) | ((ParseInt(ops[1], line) & 0xFF) << 8));
        // The operand bit is set, yet no operand word follows: both counts sit in the immediate.
        Emit(e, word(byte, value) | VM_OPERAND_BIT);
        return;
    }
    // Instructions with an operand: push forms and pop.
    if (m.type1 == VM_TYPE_VARIABLE || index == 5 || (index >= 1 && index <= 3)) {
        if (ops.empty()) Fail(line, "missing variable reference");
        int32_t instance = 0;
        // Runs before the instruction word is written, because it supplies the instance for the
        // immediate: 0xFFFF for self.x, 0 for stack.x. An explicit imm= replaces that value
        // without changing the reference.
        const uint32_t ref = Reference(e, ops[0], &instance, line, offset);
        Emit(e, word(byte, immGiven ? imm : instance) | VM_OPERAND_BIT);
        Emit(e, ref);
        return;
    }
    if (index == 4) {  // push.i: the immediate
        if (ops.empty()) Fail(line, "missing value");
        // The value travels in the immediate, so the operand bit is cleared and no second word
        // follows. Only 16 bits are kept, which makes 65535 and -1 the same word.
        Emit(e, word(byte, static_cast<int32_t>(ParseInt(ops[0], line))) & ~VM_OPERAND_BIT);
        return;
    }
    // Past this check ops[0] exists for every type but the immediate one, which falls back to
    // imm=.
    if (ops.empty() && m.type1 != VM_TYPE_IMMEDIATE) Fail(line, "missing value");
    switch (m.type1) {
    case VM_TYPE_REAL: {
        Emit(e, word(byte, imm) | VM_OPERAND_BIT);
        // The bit pattern is written low word first: 2.5 becomes 0x00000000, then 0x40040000.
        const double d = ParseReal(ops[0], line);
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        Emit(e, static_cast<uint32_t>(bits));
        Emit(e, static_cast<uint32_t>(bits >> 32));
        return;
    }
    case VM_TYPE_FLOAT: {
        Emit(e, word(byte, imm) | VM_OPERAND_BIT);
        // Narrowed to single precision before the bits are taken, so 2.5 is the one word
        // 0x40200000.
        const float f = static_cast<float>(ParseReal(ops[0], line));
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        Emit(e, bits);
        return;
    }
    case VM_TYPE_INT32:
        Emit(e, word(byte, imm) | VM_OPERAND_BIT);
        Emit(e, static_cast<uint32_t>(ParseInt(ops[0], line)));
        return;
    case VM_TYPE_INT64: {
        Emit(e, word(byte, imm) | VM_OPERAND_BIT);
        // Low word first as well: 4294967298 is written as 2, then 1.
        const auto v = static_cast<uint64_t>(ParseInt(ops[0], line));
        Emit(e, static_cast<uint32_t>(v));
        Emit(e, static_cast<uint32_t>(v >> 32));
        return;
    }
    case VM_TYPE_BOOL:
        Emit(e, word(byte, imm) | VM_OPERAND_BIT);
        Emit(e, ops[0] == "true" ? 1u : ops[0] == "false" ? 0u : static_cast<uint32_t>(ParseInt(ops[0], line)));
        return;
    case VM_TYPE_STRING:
        if (ops[0].empty() || ops[0][0] != '"') Fail(line, "expected a quoted text");
        Emit(e, word(byte, imm) | VM_OPERAND_BIT);
        // The size is read after the instruction word went out, so it is the operand's own
        // position. The leading quote from Tokens is dropped here.
        m_stringUses.push_back({static_cast<int>(m_entries.size() - 1), static_cast<int32_t>(e.code.size()), ops[0].substr(1)});
        Emit(e, 0);
        return;
    case VM_TYPE_IMMEDIATE:
        Emit(e, word(byte, ops.empty() ? imm : static_cast<int32_t>(ParseInt(ops[0], line))) | VM_OPERAND_BIT);
        return;
    default: Fail(line, "no operand form for this type");
    }
}

void Program::Line(const std::string& text, int line) {
    std::vector<std::string> t = Tokens(text, line);
    if (t.empty()) return;
    // Tested before directives, so a lone token ending in ":" is a label even if it begins with a
    // dot.
    if (t[0].back() == ':' && t.size() == 1) {
        Entry& e = Current(line);
        const std::string label = t[0].substr(0, t[0].size() - 1);
        if (e.labels.count(label)) Fail(line, "label defined twice: " + label);
        // A label marks the next word to be written, or the end of the code if nothing follows.
        // Names are per entry and may repeat in another one.
        e.labels[label] = static_cast<int32_t>(e.code.size());
        return;
    }
    if (t[0][0] == '.') Directive(t, line);
    else Instruction(t, line);
}

// Branches are settled first, then the header is written, then string indexes go into the code,
// and only then is the code copied out for its chunk. Patches made to m_entries after that copy
// would not reach the file.
std::vector<uint8_t> Program::Write(const GameParts& parts) {
    for (Entry& e : m_entries) {
        for (auto& [offset, target] : e.branchFixups) {
            auto it = e.labels.find(target.first);
            if (it == e.labels.end()) Fail(target.second, "unknown label " + target.first);
            // Counted in words from the branch itself: from offset 8, a label at 20 gives 3 and
            // one at 0 gives -2, stored as 0x7FFFFE.
            const int32_t distance = (it->second - offset) / 4;
            uint32_t w;
            std::memcpy(&w, &e.code[static_cast<size_t>(offset)], 4);
            w |= static_cast<uint32_t>(distance) & 0x7FFFFF;
            std::memcpy(&e.code[static_cast<size_t>(offset)], &w, 4);
        }
        // A declared count can only be raised: locals=5 with two names stays 5, while no
        // declaration with two names gives 2.
        e.locals = std::max<uint16_t>(e.locals, static_cast<uint16_t>(e.localNames.size()));
    }
    datafile::Writer w;
    datafile::CodeChunkWriter code(w, true);
    datafile::HeaderInfo header;
    if (m_generational) header.optionFlags |= 1u << 15;
    if (parts.header) {
        datafile::Gen8Info gen8;
        gen8.formatVersion = header.formatVersion;
        gen8.majorVersion = header.majorVersion;
        gen8.optionFlags = header.optionFlags;
        gen8.projectName = gen8.displayName = header.projectName;
        // The callback gets the defaults with the option bit already in place and may change them
        // before they are written.
        parts.header(gen8);
        datafile::WriteGen8(w, gen8);
    } else {
        datafile::WriteHeader(w, header);
    }
    if (parts.afterHeader) parts.afterHeader(w);
    // String operands take their indexes in the pooled list before the code is written.
    for (const StringUse& s : m_stringUses) {
        const uint32_t index = w.StringIndex(s.text);
        std::memcpy(&m_entries[static_cast<size_t>(s.entry)].code[static_cast<size_t>(s.offset)], &index, 4);
    }
    std::vector<datafile::CodeEntry> entries;
    uint16_t maxLocals = 0;
    for (const Entry& e : m_entries) {
        // Arguments take the low 13 bits and flags the three above: args=2 flags=1 gives 0x2002.
        entries.emplace_back(e.name, e.code, e.locals, static_cast<uint16_t>((e.args & 0x1FFF) | (e.flags << 13)));
        maxLocals = std::max(maxLocals, e.locals);
    }
    // Has to precede Func and Vari, whose occurrences refer to the code labels created here.
    code.Code(entries);
    std::vector<std::optional<datafile::ScriptRecord>> scripts;
    for (const auto& [name, entry] : m_scripts) scripts.push_back(datafile::ScriptRecord{name, static_cast<uint32_t>(entry)});
    if (!scripts.empty()) code.Scripts(scripts);
    std::vector<datafile::FuncRecord> funcs;
    for (const std::string& name : m_callOrder) funcs.emplace_back(name, m_calls[name]);
    std::vector<datafile::ScriptLocals> locals;
    for (const Entry& e : m_entries)
        if (!e.localNames.empty()) locals.push_back({e.name, e.localNames});
    code.Func(funcs, locals);
    std::vector<datafile::VariRecord> vars;
    for (auto& [key, occurrences] : m_vars) {
        const int32_t slot = m_varSlots[key];
        std::string name = key.name;
        // Cuts at the last "@", since the name itself may contain one.
        if (key.scope == -7) name = name.substr(0, name.rfind('@'));
        vars.emplace_back(name, key.scope, slot, occurrences);
    }
    code.Vari(static_cast<uint32_t>(m_globals), static_cast<uint32_t>(m_instances), maxLocals, vars);
    // This list and the next get no chunk when empty, like the script table above.
    if (!m_glob.empty()) code.CodeList("GLOB", m_glob);
    if (!m_zpen.empty()) code.CodeList("ZPEN", m_zpen);
    if (parts.chunks) parts.chunks(w);
    return w.Finish();
}

}  // namespace

bool Assemble(const std::string& source, std::vector<uint8_t>* file, std::string* error) {
    return Assemble(source, file, error, GameParts{});
}

// The output is assigned only once everything has succeeded, so a Failure leaves *file as it was;
// error may be null. Other exceptions, such as std::logic_error from the chunk writer, pass
// through to the caller.
bool Assemble(const std::string& source, std::vector<uint8_t>* file, std::string* error, const GameParts& parts) {
    try {
        Program program;
        std::stringstream in(source);
        int line = 0;
        for (std::string text; std::getline(in, text);) program.Line(text, ++line);
        *file = program.Write(parts);
        return true;
    } catch (const Failure& f) {
        if (error) *error = f.message;
        return false;
    }
}

// The output is cleared at the start and grows line by line, so after a false return it holds the
// instructions read up to then.
bool FromListing(const std::string& listing, std::vector<uint8_t>* bytecode, std::string* error) {
    bytecode->clear();
    std::stringstream in(listing);
    int line = 0;
    for (std::string text; std::getline(in, text);) {
        ++line;
        if (text.empty()) continue;
        const size_t colon = text.find(" : ");
        if (text[0] != '[' || colon == std::string::npos) {
            if (error) *error = "line " + std::to_string(line) + ": not a listing line";
            return false;
        }
        std::stringstream fields(text.substr(colon + 3));
        std::string hex, mnemonic;
        fields >> hex >> mnemonic;
        // At least four bytes are needed for the opcode lookup below, and an odd digit count would
        // split a byte.
        if (hex.size() < 8 || hex.size() % 2) {
            if (error) *error = "line " + std::to_string(line) + ": bad bytes column";
            return false;
        }
        const size_t start = bytecode->size();
        for (size_t i = 0; i < hex.size(); i += 2)
            bytecode->push_back(static_cast<uint8_t>(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
        // Words are stored low byte first, so the opcode is the fourth byte: 000005C0 has opcode
        // 0xC0.
        const uint32_t byte = (*bytecode)[start + 3];
        const std::string expected = VM_OpcodeName(byte);
        // Only the opcode name at the front is compared; type letters and operands play no part.
        if (mnemonic.compare(0, expected.size(), expected) != 0) {
            if (error) *error = "line " + std::to_string(line) + ": " + mnemonic + " does not match opcode " + expected;
            return false;
        }
    }
    return true;
}

}  // namespace bytecode
