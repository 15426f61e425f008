// vm_verify.cpp - the load-time bytecode verifier. Each code entry is walked from its entry point
// along every path (fall-through, both sides of each branch, the with-loops' jumps, and the
// handlers that the try hooks name), with a model of the value stack: one element per entry,
// holding its kind (the typed entries of their widths, a 16-byte value, a string handle, or a
// with-record) and, for the constants the code pushes, their value. Where two paths meet, their
// models must agree. The stack effect of every instruction is the one its routine has on the
// path that goes on to the next instruction; paths that end in a runtime error or a thrown
// exception never reach the next instruction, so their effect does not matter. A form that is
// nothing but a runtime error where it runs (pop in a stack order other than i or v, conv of a
// value to a value or of types out of range, the swap form of dup on a plain type, call of a type
// other than i or v) is no damage: it loads, and its effect is the one its routine has when the
// error is captured, as the debugger's evaluations capture it: no entry touched, the stack as it
// was (which is also what a stopped run releases there). So are the forms the interpreter passes
// over (dup and popz of a type above s): the stack as it was.
#include "runtime/vm/vm_verify.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <deque>
#include <optional>
#include <vector>

#include "runtime/code/code_chunks.h"
#include "runtime/code/function_registry.h"
#include "runtime/code/script.h"
#include "runtime/vm/vm_internal.h"

namespace {

// Entry kinds: the type codes 0-6 of the entries the instructions push, and the with-record.
enum Kind : uint8_t {
    KIND_REAL_ENTRY = VM_TYPE_REAL,
    KIND_FLOAT_ENTRY = VM_TYPE_FLOAT,
    KIND_INT32_ENTRY = VM_TYPE_INT32,
    KIND_INT64_ENTRY = VM_TYPE_INT64,
    KIND_BOOL_ENTRY = VM_TYPE_BOOL,
    KIND_VALUE_ENTRY = VM_TYPE_VARIABLE,
    KIND_STRING_ENTRY = VM_TYPE_STRING,
    KIND_WITH_RECORD = 7,
};

const char* const kVerifyKindNames[] = {"real", "float", "int32", "int64", "bool", "value", "string", "with-record"};
// A with-record holds three to five 8-byte words; the depth bound counts it at its largest.
constexpr int32_t kWithRecordBytes = 40;

// Opcode indexes (the low five bits of the opcode byte).
enum Op : uint32_t {
    OP_PUSH = 0, OP_PUSH_LOCAL = 1, OP_PUSH_GLOBAL = 2, OP_PUSH_BUILTIN = 3, OP_PUSH_IMMEDIATE = 4,
    OP_POP = 5, OP_DUP = 6, OP_CONV = 7, OP_MUL = 8, OP_DIV = 9, OP_REM = 10, OP_MOD = 11, OP_ADD = 12,
    OP_SUB = 13, OP_AND = 14, OP_OR = 15, OP_XOR = 16, OP_NEG = 17, OP_NOT = 18, OP_SHL = 19, OP_SHR = 20,
    OP_SET = 21, OP_B = 22, OP_BT = 23, OP_BF = 24, OP_CALL = 25, OP_PUSHENV = 26, OP_POPENV = 27,
    OP_RET = 28, OP_EXIT = 29, OP_POPZ = 30, OP_BREAK = 31,
};

constexpr uint32_t kWithObjectValue = 1u << 23;
constexpr uint32_t kEarlyExitType = 0xF0;
constexpr int32_t kVerifyScriptExecuteId = FUNCTION_ID_EXTENSION_BASE - 1;

struct Entry {
    uint8_t kind = KIND_VALUE_ENTRY;
    bool known = false;  // a constant the code pushed
    double constant = 0;

    bool operator==(const Entry& o) const {
        return kind == o.kind && known == o.known && (!known || constant == o.constant);
    }
};
using Stack = std::vector<Entry>;  // back() is the top

Entry Make(uint8_t kind) { return Entry{kind, false, 0}; }
Entry Constant(uint8_t kind, double value) { return Entry{kind, std::isfinite(value), value}; }

int32_t Width(uint8_t kind) { return kind == KIND_WITH_RECORD ? kWithRecordBytes : VM_StackSize(kind); }
bool IsRaw(uint8_t kind) { return kind != KIND_VALUE_ENTRY && kind != KIND_STRING_ENTRY && kind != KIND_WITH_RECORD; }

int32_t Bytes(const Stack& s) {
    int32_t total = 0;
    for (const Entry& e : s) total += Width(e.kind);
    return total;
}

// An entry read as the declared type: values and strings only as themselves (their bytes hold a
// counted reference); the plain numbers of one width read one another's bytes harmlessly.
bool Accepts(int32_t type, uint8_t kind) {
    if (type == VM_TYPE_VARIABLE) return kind == KIND_VALUE_ENTRY;
    if (type == VM_TYPE_STRING) return kind == KIND_STRING_ENTRY;
    return type >= 0 && type <= VM_TYPE_STRING && IsRaw(kind) && Width(kind) == VM_StackSize(type);
}

// Computing instructions that work in the script object model for this mode (else typed).
bool ScriptMode(uint32_t op, int32_t mode) {
    switch (op) {
    case OP_ADD: return mode == 1 || mode == 2;
    case OP_SUB: case OP_MUL: case OP_DIV: case OP_MOD: return mode == 1;
    case OP_REM: return false;
    default: return mode != 0;  // and, or, xor, shl, shr
    }
}

// The result type of a typed binary operation on two typed (non-value) entries. Pairs an
// operation does not list end the run with its error; its result would be a real.
int32_t TypedResult(uint32_t op, int32_t left, int32_t right) {
    if (op != OP_ADD && op != OP_MUL) {
        // These read strings as numbers.
        if (left == VM_TYPE_STRING) left = VM_TYPE_REAL;
        if (right == VM_TYPE_STRING) right = VM_TYPE_REAL;
    }
    const int32_t pair = (left << 4) | right;
    if (pair == 0x22) return VM_TYPE_INT32;
    if (pair == 0x23 || pair == 0x32 || pair == 0x33) return VM_TYPE_INT64;
    if (op == OP_REM && pair == 0x03) return VM_TYPE_INT64;
    if (op == OP_ADD) {
        if (pair == 0x66) return VM_TYPE_STRING;
        if (pair == 0x26) return VM_TYPE_INT32;
        if (pair == 0x36) return VM_TYPE_INT64;
    }
    if (op == OP_MUL && (pair == 0x06 || pair == 0x26)) return VM_TYPE_STRING;
    if ((op == OP_AND || op == OP_OR || op == OP_XOR) && pair == 0x44) return VM_TYPE_BOOL;
    return VM_TYPE_REAL;
}

class Verifier {
public:
    Verifier(const uint8_t* code, int32_t length, const VMVerifyEnv& env) : m_code(code), m_length(length), m_env(env) {}

    // The model at the start of the instruction at `position`: its kinds and the entries that
    // instruction leaves in place (see VM_StackShapeAt).
    bool ShapeAt(int32_t entry, int32_t position, std::vector<uint8_t>* kinds, int32_t* untouched) {
        m_probe = position;
        if (!Walk(entry) || !m_probeFound) return false;
        kinds->clear();
        for (const Entry& e : m_probeStack) kinds->push_back(e.kind);
        *untouched = static_cast<int32_t>(m_probeUntouched);
        return true;
    }

    bool Run(int32_t entry, VMVerifyFailure* failure) {
        const bool ok = Walk(entry);
        if (!ok && failure) {
            failure->position = m_position;
            failure->reason = m_reason;
        }
        return ok;
    }

private:
    const uint8_t* m_code;
    int32_t m_length;
    const VMVerifyEnv& m_env;
    std::vector<uint8_t> m_starts;   // 1 at the words where the interpreter's walk puts an instruction
    // Where paths may meet (the entry, jump and with targets, try handlers): the stack model is
    // kept there only; between them a path is walked straight on.
    std::vector<uint8_t> m_leaders;
    std::vector<std::optional<Stack>> m_states;
    std::deque<int32_t> m_work;
    bool m_newLeader = false;  // a handler found a meeting point that an earlier path may have walked through
    int32_t m_position = 0;
    std::string m_reason;
    // The probe of ShapeAt: the position asked about, and what the first path to reach it saw.
    int32_t m_probe = -1;
    bool m_probeFound = false;
    Stack m_probeStack;
    size_t m_probeUntouched = 0;
    // The fewest entries the instruction being stepped left below what it popped or moved.
    size_t m_lowWater = 0;

    [[gnu::format(printf, 2, 3)]] bool Fail(const char* format, ...) {
        char text[256];
        va_list ap;
        va_start(ap, format);
        std::vsnprintf(text, sizeof text, format, ap);
        va_end(ap);
        m_reason = text;
        return false;
    }

    bool Walk(int32_t entry) {
        if (m_length < 0) return Fail("negative code length");
        m_starts.assign(static_cast<size_t>(m_length) / 4 + 1, 0);
        m_states.assign(static_cast<size_t>(m_length) / 4 + 1, std::nullopt);
        // The instructions as the interpreter's preparation finds them: one after another from 0.
        for (int64_t pos = 0; pos < m_length;) {
            m_starts[static_cast<size_t>(pos) / 4] = 1;
            if (m_length - pos < 4) break;
            pos += VM_InstructionSize(VM_Load<uint32_t>(m_code + pos));
        }
        m_position = entry;
        if (entry < 0 || entry > m_length || !IsStart(entry)) return Fail("the entry point is not the start of an instruction");
        MarkLeaders(entry);
        // A handler that makes a new meeting point sends the walk round once more, so that the
        // paths that went through it before are joined there too; meeting points only grow.
        do {
            m_newLeader = false;
            m_work.clear();
            m_states.assign(static_cast<size_t>(m_length) / 4 + 1, std::nullopt);
            if (!Reach(entry, Stack{})) return false;
            while (!m_work.empty()) {
                const int32_t pos = m_work.front();
                m_work.pop_front();
                if (!WalkFrom(pos, *m_states[static_cast<size_t>(pos) / 4])) return false;
            }
        } while (m_newLeader);
        return true;
    }

    void MarkLeaders(int32_t entry) {
        m_leaders.assign(static_cast<size_t>(m_length) / 4 + 1, 0);
        if (entry < m_length) m_leaders[static_cast<size_t>(entry) / 4] = 1;
        for (int64_t pos = 0; pos + 4 <= m_length; pos += VM_InstructionSize(VM_Load<uint32_t>(m_code + pos))) {
            const uint32_t word = VM_Load<uint32_t>(m_code + pos);
            const uint32_t op = VM_OpcodeIndex(word);
            if (op != OP_B && op != OP_BT && op != OP_BF && op != OP_PUSHENV && op != OP_POPENV) continue;
            const int64_t target = pos + 4ll * VM_Distance(word);
            if (target < m_length && IsStart(target)) m_leaders[static_cast<size_t>(target) / 4] = 1;
        }
    }

    // One path from a meeting point, instruction by instruction, until it ends or meets another.
    bool WalkFrom(int32_t pos, Stack s) {
        for (;;) {
            m_position = pos;
            // Entries are 4 to 40 bytes: the exact sum is needed only near the bound.
            if (s.size() * 4 > VM_VERIFY_MAX_STACK_BYTES ||
                (s.size() * kWithRecordBytes > VM_VERIFY_MAX_STACK_BYTES && Bytes(s) > VM_VERIFY_MAX_STACK_BYTES))
                return Fail("the stack grows past %d bytes", VM_VERIFY_MAX_STACK_BYTES);
            int64_t next = -1;
            const bool probed = pos == m_probe && !m_probeFound;
            if (probed) m_probeStack = s;
            m_lowWater = s.size();
            if (!Step(pos, s, &next)) return false;
            if (probed) {
                m_probeFound = true;
                m_probeUntouched = std::min(m_lowWater, m_probeStack.size());
            }
            if (next < 0) return true;
            if (next == m_length || m_leaders[static_cast<size_t>(next) / 4]) return Reach(next, s);
            pos = static_cast<int32_t>(next);
        }
    }

    bool IsStart(int64_t pos) const {
        return pos == m_length || (pos >= 0 && pos < m_length && (pos & 3) == 0 && m_starts[static_cast<size_t>(pos) / 4]);
    }

    // A path arrives at `target` with stack s: the end of the code, or an instruction whose model
    // is joined with it.
    bool Reach(int64_t target, const Stack& s) {
        if (!IsStart(target))
            return Fail("a jump to %lld leaves the code or lands inside an instruction", static_cast<long long>(target));
        if (Bytes(s) > VM_VERIFY_MAX_STACK_BYTES) return Fail("the stack grows past %d bytes", VM_VERIFY_MAX_STACK_BYTES);
        if (target == m_length) return ResultReadable(s);
        if (!m_leaders[static_cast<size_t>(target) / 4]) {
            m_leaders[static_cast<size_t>(target) / 4] = 1;
            m_newLeader = true;
        }
        std::optional<Stack>& state = m_states[static_cast<size_t>(target) / 4];
        if (!state) {
            state = s;
            m_work.push_back(static_cast<int32_t>(target));
            return true;
        }
        if (state->size() != s.size()) return Mismatch(target);
        bool changed = false;
        for (size_t i = 0; i < s.size(); ++i) {
            Entry& have = (*state)[i];
            if (have.kind != s[i].kind) return Mismatch(target);
            if (have.known && !(have == s[i])) {
                have.known = false;  // paths that push different constants leave none known
                changed = true;
            }
        }
        if (changed) m_work.push_back(static_cast<int32_t>(target));
        return true;
    }

    bool Mismatch(int64_t target) {
        return Fail("paths meet at %lld with different stacks", static_cast<long long>(target));
    }

    // At depth 0 the run's result is read from the top 16 bytes when there are that many.
    bool ResultReadable(const Stack& s) {
        if (!s.empty() && Bytes(s) >= 16 && s.back().kind != KIND_VALUE_ENTRY)
            return Fail("the code ends with a %s entry on top, where the run's result is read", kVerifyKindNames[s.back().kind]);
        return true;
    }

    // ----- stack operations of the model -----

    bool Pop(Stack& s, int32_t type, Entry* out = nullptr) {
        if (s.empty()) return Fail("pops below the frame");
        const Entry top = s.back();
        if (!Accepts(type, top.kind)) {
            static const char* const kTypes[] = {"d", "f", "i", "l", "b", "v", "s"};
            return Fail("pops a %s entry as type %s", kVerifyKindNames[top.kind], type >= 0 && type <= 6 ? kTypes[type] : "?");
        }
        if (out) *out = top;
        s.pop_back();
        m_lowWater = std::min(m_lowWater, s.size());
        return true;
    }
    bool PopInt(Stack& s) { return Pop(s, VM_TYPE_INT32); }
    bool PopValues(Stack& s, int32_t n) {
        for (int32_t i = 0; i < n; ++i)
            if (!Pop(s, VM_TYPE_VARIABLE)) return Fail("pops %d arguments where fewer values are on the stack", n);
        return true;
    }
    // An operand of the script modes: types 0-6 take their entry, every other type none.
    bool PopScriptOperand(Stack& s, int32_t type) { return type < 0 || type > VM_TYPE_STRING || Pop(s, type); }

    // The entries that cover exactly `length` bytes starting `offset` bytes below the top, as
    // the index range [*first, *last) of the model; false when the bytes split an entry or reach
    // past a with-record or below the frame.
    bool Cover(const Stack& s, int64_t offset, int64_t length, size_t* first, size_t* last) {
        int64_t at = 0;
        size_t i = s.size();
        size_t end = s.size();
        while (at < offset) {
            if (i == 0 || s[i - 1].kind == KIND_WITH_RECORD) return false;
            at += Width(s[--i].kind);
        }
        if (at != offset) return false;
        end = i;
        while (at < offset + length) {
            if (i == 0 || s[i - 1].kind == KIND_WITH_RECORD) return false;
            at += Width(s[--i].kind);
        }
        if (at != offset + length) return false;
        *first = i;
        *last = end;
        return true;
    }

    // Pops the parts of a variable reference: the index, then the instance, then the container
    // values of the stack-top and indexed scopes (only a scope the word names has them).
    bool PopRef(Stack& s, uint32_t word, uint32_t ref, int32_t* instance, bool* known) {
        if (!(ref & VM_REF_NO_INDEX) && !PopInt(s)) return false;
        if (!(ref & VM_REF_IMMEDIATE)) {
            *known = false;
            return PopInt(s);
        }
        *known = true;
        *instance = VM_Immediate(word) + ((ref & VM_REF_ID_OFFSET) ? 100000 : 0);
        if (*instance == -9) return Pop(s, VM_TYPE_VARIABLE);
        if (*instance == -10) return Pop(s, VM_TYPE_VARIABLE) && Pop(s, VM_TYPE_VARIABLE);
        return true;
    }

    bool NeedOperand(uint32_t word) {
        if (!(word & VM_OPERAND_BIT) || VM_ExecOperandSize(VM_Type1(word)) < 4) return Fail("the instruction has no operand");
        return true;
    }

    // ----- instructions -----

    // Checks the instruction at pos on stack s and applies its effect. Jumps are joined at their
    // targets; *next becomes the position a path goes on to (left negative when none does).
    bool Step(int32_t pos, Stack& s, int64_t* next) {
        if (m_length - pos < 4) return Fail("an instruction word runs past the end of the code");
        const uint32_t word = VM_Load<uint32_t>(m_code + pos);
        const int32_t size = VM_InstructionSize(word);
        if (size > m_length - pos) return Fail("the operand runs past the end of the code");
        const int64_t following = pos + size;
        const int64_t target = pos + 4ll * VM_Distance(word);
        const uint8_t* operand = m_code + pos + 4;
        const uint32_t op = VM_OpcodeIndex(word);
        const int32_t t1 = VM_Type1(word), t2 = VM_Type2(word);
        switch (op) {
        case OP_PUSH:
            if (!Push(word, operand, s)) return false;
            break;
        case OP_PUSH_LOCAL:
        case OP_PUSH_GLOBAL:
        case OP_PUSH_BUILTIN:
            if (!NeedOperand(word)) return false;
            s.push_back(Make(KIND_VALUE_ENTRY));
            break;
        case OP_PUSH_IMMEDIATE: s.push_back(Constant(KIND_INT32_ENTRY, VM_Immediate(word))); break;
        case OP_POP:
            if (!PopInstruction(word, operand, s)) return false;
            break;
        case OP_DUP:
            if (!Dup(word, s)) return false;
            break;
        case OP_CONV:
            if (!Conv(word, s)) return false;
            break;
        case OP_MUL: case OP_DIV: case OP_REM: case OP_MOD: case OP_ADD: case OP_SUB:
        case OP_AND: case OP_OR: case OP_XOR: case OP_SHL: case OP_SHR:
            if (!Binary(op, word, s)) return false;
            break;
        case OP_NEG:
        case OP_NOT:
            if (!Unary(op, word, s)) return false;
            break;
        case OP_SET:
            if (VM_Mode(word) >= 7) {
                if (!PopScriptOperand(s, t1) || !PopScriptOperand(s, t2)) return false;
            } else {
                if (t1 > VM_TYPE_STRING || t2 > VM_TYPE_STRING) return Fail("a comparison of types out of range");
                if (!Pop(s, t1) || !Pop(s, t2)) return false;
            }
            s.push_back(Make(KIND_BOOL_ENTRY));
            break;
        case OP_B: return Reach(target, s);
        case OP_BT:
        case OP_BF:
            if (!PopInt(s) || !Reach(target, s)) return false;
            break;
        case OP_CALL:
            if (!Call(word, operand, s)) return false;
            break;
        case OP_PUSHENV:
            if (!((word & kWithObjectValue) ? Pop(s, VM_TYPE_VARIABLE) : PopInt(s))) return false;
            s.push_back(Make(KIND_WITH_RECORD));
            if (!Reach(target, s)) return false;
            break;
        case OP_POPENV:
            if (s.empty() || s.back().kind != KIND_WITH_RECORD) return Fail("popenv without a with-record on top");
            if (((word >> 16) & 0xFF) != kEarlyExitType && !Reach(target, s)) return false;
            s.pop_back();
            break;
        case OP_RET: {
            const int32_t type = static_cast<int32_t>((word >> 16) & 0xFF);
            if (type == VM_TYPE_IMMEDIATE) return true;
            if (type > VM_TYPE_STRING) return Fail("ret of type %d", type);
            return Pop(s, type);
        }
        case OP_EXIT: return ResultReadable(s);
        case OP_POPZ:
        case OP_BREAK:
            if (VM_OpcodeByte(word) == 0xFF) break;  // a breakpoint word changes nothing
            if (t1 > VM_TYPE_STRING) break;           // a type without an entry: nothing is dropped
            if (!Pop(s, t1)) return false;
            break;
        default: return Fail("unknown opcode");
        }
        *next = following;
        return true;
    }

    bool Push(uint32_t word, const uint8_t* operand, Stack& s) {
        if (!(word & VM_OPERAND_BIT)) {
            // A variable of the scope the immediate names, without an index.
            s.push_back(Make(KIND_VALUE_ENTRY));
            return true;
        }
        switch (VM_Type1(word)) {
        case VM_TYPE_REAL: s.push_back(Constant(KIND_REAL_ENTRY, VM_Load<double>(operand))); return true;
        case VM_TYPE_INT64: s.push_back(Make(KIND_INT64_ENTRY)); return true;
        case VM_TYPE_INT32: s.push_back(Constant(KIND_INT32_ENTRY, VM_Load<int32_t>(operand))); return true;
        case VM_TYPE_BOOL: s.push_back(Make(KIND_BOOL_ENTRY)); return true;
        case VM_TYPE_FLOAT: s.push_back(Make(KIND_FLOAT_ENTRY)); return true;
        case VM_TYPE_IMMEDIATE: s.push_back(Constant(KIND_INT32_ENTRY, VM_Immediate(word))); return true;
        case VM_TYPE_STRING:
        case VM_TYPE_DEBUG_STRING: s.push_back(Make(KIND_STRING_ENTRY)); return true;
        case VM_TYPE_VARIABLE: {
            int32_t instance = 0;
            bool known = false;
            if (!PopRef(s, word, VM_Load<uint32_t>(operand), &instance, &known)) return false;
            s.push_back(Make(KIND_VALUE_ENTRY));
            return true;
        }
        default: return Fail("push of type %d", VM_Type1(word));
        }
    }

    bool PopInstruction(uint32_t word, const uint8_t* operand, Stack& s) {
        const int32_t t1 = VM_Type1(word), t2 = VM_Type2(word);
        if (t1 == VM_TYPE_IMMEDIATE) return Swap(word, s);
        // Any other stack order is a runtime error where the form runs, touching no entry.
        if (t1 != VM_TYPE_INT32 && t1 != VM_TYPE_VARIABLE) return true;
        const bool valueFirst = t1 == VM_TYPE_INT32;
        bool deleteForm = false;
        int32_t instance = VM_Immediate(word);
        bool known = true;
        auto value = [&]() {
            if (t2 <= VM_TYPE_STRING) return Pop(s, t2);
            if (!valueFirst && t2 == VM_TYPE_DELETE) return deleteForm = true;
            if (!valueFirst && t2 == VM_TYPE_UNDEFINED) return true;
            return Fail("pop of a value of type %d", t2);
        };
        auto reference = [&]() {
            return !(word & VM_OPERAND_BIT) || PopRef(s, word, VM_Load<uint32_t>(operand), &instance, &known);
        };
        if (valueFirst ? !(value() && reference()) : !(reference() && value())) return false;
        if (deleteForm) {
            if (!known) return Fail("a delete whose scope is taken from the stack");
            // These scopes answer the delete with a value.
            if (instance == -7 || instance == -9 || instance == -10 || instance == -11 || instance == -12 ||
                instance == -13)
                s.push_back(Make(KIND_VALUE_ENTRY));
        }
        return true;
    }

    // pop.e: the top entry moves below the L bytes under it, then the top moves by D bytes.
    bool Swap(uint32_t word, Stack& s) {
        const int32_t t2 = VM_Type2(word);
        const int32_t size = VM_StackSize(t2);
        const int32_t l = 4 * static_cast<int8_t>(word & 0xFF);
        const int32_t d = 4 * static_cast<int8_t>((word >> 8) & 0xFF);
        if (size > 0 && l >= 0) {
            if (s.empty() || !Accepts(t2, s.back().kind)) return Fail("the swap form's top entry is not of type %d", t2);
            const Entry top = s.back();
            s.pop_back();
            size_t first, last;
            if (!Cover(s, 0, l, &first, &last)) return Fail("the swap form moves %d bytes that are not whole entries", l);
            s.insert(s.begin() + static_cast<ptrdiff_t>(first), top);
            m_lowWater = std::min(m_lowWater, first);
        }
        if (d < 0) return Fail("the swap form moves the stack top past what was pushed");
        size_t first, last;
        if (!Cover(s, 0, d, &first, &last)) return Fail("the swap form drops %d bytes that are not whole entries", d);
        s.resize(first);
        m_lowWater = std::min(m_lowWater, first);
        return true;
    }

    bool Dup(uint32_t word, Stack& s) {
        const int32_t type = static_cast<int32_t>((word >> 16) & 0xFF);
        // A type without an entry (the whole type byte, so also any with a second type) copies
        // nothing, in either mode.
        if (type > VM_TYPE_STRING) return true;
        if (word & 0x7F00) {
            // The interpreter reports this form as a runtime error where it runs, touching no
            // entry; a captured error goes on at the next instruction with the stack as it was.
            if (type != VM_TYPE_VARIABLE) return true;
            const size_t a = (word >> 4) & 0xF, b = word & 0xF;
            if (s.size() < a + b) return Fail("dup rotates more values than are on the stack");
            for (size_t i = s.size() - a - b; i < s.size(); ++i)
                if (s[i].kind != KIND_VALUE_ENTRY) return Fail("dup rotates a %s entry as a value", kVerifyKindNames[s[i].kind]);
            m_lowWater = std::min(m_lowWater, s.size() - a - b);
            std::rotate(s.end() - static_cast<ptrdiff_t>(a + b), s.end() - static_cast<ptrdiff_t>(a), s.end());
            return true;
        }
        const int64_t size = VM_StackSize(type);
        const int64_t n = word & 0x7FFF;
        const int64_t offset = (word & 0x8000) ? n * size : 0;
        const int64_t length = (word & 0x8000) ? size : (n + 1) * size;
        size_t first, last;
        if (!Cover(s, offset, length, &first, &last)) return Fail("dup copies bytes that are not whole entries");
        for (size_t i = first; i < last; ++i) {
            const bool fits = (type == VM_TYPE_VARIABLE || type == VM_TYPE_STRING) ? Accepts(type, s[i].kind) : IsRaw(s[i].kind);
            if (!fits) return Fail("dup copies a %s entry as type %d", kVerifyKindNames[s[i].kind], type);
        }
        const Stack copies(s.begin() + static_cast<ptrdiff_t>(first), s.begin() + static_cast<ptrdiff_t>(last));
        s.insert(s.end(), copies.begin(), copies.end());
        return true;
    }

    bool Conv(uint32_t word, Stack& s) {
        const int32_t source = VM_Type1(word), target = VM_Type2(word);
        if (VM_Mode(word) & 3) {
            if (!PopScriptOperand(s, source)) return false;
            s.push_back(Make((VM_Mode(word) & 1) ? KIND_BOOL_ENTRY : KIND_VALUE_ENTRY));
            return true;
        }
        // A value to a value, or types out of range, touch no entry: the interpreter reports them
        // as a runtime error where they run (equal types out of range it passes over).
        const bool outOfRange = source > VM_TYPE_STRING || target > VM_TYPE_STRING;
        if (outOfRange || (source == VM_TYPE_VARIABLE && target == VM_TYPE_VARIABLE)) return true;
        if (source == target) {
            if (s.empty() || !Accepts(source, s.back().kind)) return Fail("conv of an entry that is not of its type");
            return true;
        }
        Entry from;
        if (!Pop(s, source, &from)) return false;
        const bool numeric = target == VM_TYPE_REAL || target == VM_TYPE_INT32 || target == VM_TYPE_VARIABLE;
        const bool exact = source == VM_TYPE_REAL || source == VM_TYPE_INT32;
        s.push_back(from.known && numeric && exact ? Constant(static_cast<uint8_t>(target), from.constant)
                                                   : Make(static_cast<uint8_t>(target)));
        return true;
    }

    bool Binary(uint32_t op, uint32_t word, Stack& s) {
        const int32_t t1 = VM_Type1(word), t2 = VM_Type2(word);
        if (ScriptMode(op, VM_Mode(word))) {
            if (!PopScriptOperand(s, t1) || !PopScriptOperand(s, t2)) return false;
            s.push_back(Make(KIND_VALUE_ENTRY));
            return true;
        }
        if (t1 > VM_TYPE_STRING || t2 > VM_TYPE_STRING) return Fail("an operation on types out of range");
        if (!Pop(s, t1) || !Pop(s, t2)) return false;
        const bool value = t1 == VM_TYPE_VARIABLE || t2 == VM_TYPE_VARIABLE;
        s.push_back(Make(static_cast<uint8_t>(value ? VM_TYPE_VARIABLE : TypedResult(op, t2, t1))));
        return true;
    }

    bool Unary(uint32_t op, uint32_t word, Stack& s) {
        const int32_t t1 = VM_Type1(word);
        const int32_t mode = VM_Mode(word);
        if (mode == 1 || mode == 2) {
            if (!PopScriptOperand(s, t1)) return false;
            s.push_back(Make(op == OP_NOT && mode == 1 ? KIND_BOOL_ENTRY : KIND_VALUE_ENTRY));
            return true;
        }
        if (t1 > VM_TYPE_STRING) return Fail("an operation on type %d", t1);
        Entry e;
        if (!Pop(s, t1, &e)) return false;
        // A string becomes a number value; every other entry changes in place.
        s.push_back(Make(t1 == VM_TYPE_STRING ? static_cast<uint8_t>(KIND_VALUE_ENTRY) : e.kind));
        return true;
    }

    bool Call(uint32_t word, const uint8_t* operand, Stack& s) {
        const int32_t n = static_cast<int32_t>(word & 0xFFFF);
        const int32_t type = VM_Type1(word);
        if (type == VM_TYPE_VARIABLE) {
            // The function value, the self value, then the arguments.
            if (!Pop(s, VM_TYPE_VARIABLE) || !Pop(s, VM_TYPE_VARIABLE) || !PopValues(s, n)) return false;
            s.push_back(Make(KIND_VALUE_ENTRY));
            return true;
        }
        // Any other type is a runtime error where the form runs, touching no entry.
        if (type != VM_TYPE_INT32) return true;
        if (!NeedOperand(word)) return false;
        const int32_t id = VM_Load<int32_t>(operand);
        if (id >= 0 && id < FUNCTION_ID_SCRIPT_BASE) {
            int32_t argc = -1;
            if (!m_env.builtin || !m_env.builtin(id, &argc)) return Fail("a call of built-in %d, which does not exist", id);
            // Fewer arguments than the built-in reads are safe: the call gives it the rest as
            // undefined, and the built-in answers its own short forms.
            if (id == m_env.tryHookId && !TryHandler(s, n)) return false;
        } else if (id == kVerifyScriptExecuteId) {
            if (n < 1) return Fail("script_execute without a script");
        } else if (id >= FUNCTION_ID_SCRIPT_BASE && id < kVerifyScriptExecuteId) {
            if (id - FUNCTION_ID_SCRIPT_BASE >= m_env.scriptCount) return Fail("a call of script %d, which does not exist", id - FUNCTION_ID_SCRIPT_BASE);
        } else if (id >= FUNCTION_ID_EXTENSION_BASE && Code_Function_ExtensionDeclared(id - FUNCTION_ID_EXTENSION_BASE)) {
            // An extension function takes any count: one whose library is missing answers 0.
        } else {
            return Fail("a call of function id %d, which is out of range", id);
        }
        if (!PopValues(s, n)) return false;
        s.push_back(Make(KIND_VALUE_ENTRY));
        return true;
    }

    // The try hook's arguments are the catch and finally positions (-1: none); an exception
    // enters the first that is set with the stack cut back to the frame and the thrown value on it.
    bool TryHandler(const Stack& s, int32_t n) {
        if (n != 2 || s.size() < 2) return Fail("a try hook without its two positions");
        const Entry& catchAt = s[s.size() - 1];
        const Entry& finallyAt = s[s.size() - 2];
        if (!catchAt.known || !finallyAt.known) return Fail("a try hook whose handler positions are not constants");
        const double handler = catchAt.constant != -1 ? catchAt.constant : finallyAt.constant;
        if (handler == -1) return true;
        if (handler != std::trunc(handler) || handler < 0 || handler > m_length)
            return Fail("a try handler at %g, outside the code", handler);
        return Reach(static_cast<int64_t>(handler), Stack{Make(KIND_VALUE_ENTRY)});
    }
};

bool LoadedBuiltin(int32_t id, int32_t* argc) {
    RFunction* fn = nullptr;
    TRoutine routine = nullptr;
    int count = -1;
    Code_Function_Get(id, &fn, &routine, &count);
    if (!fn || !routine) return false;
    *argc = count;
    return true;
}

}  // namespace

bool VM_VerifyCode(const uint8_t* code, int32_t length, int32_t entry, const VMVerifyEnv& env, VMVerifyFailure* failure) {
    Verifier verifier(code, length, env);
    return verifier.Run(entry, failure);
}

bool VM_StackShapeAt(const uint8_t* code, int32_t length, int32_t entry, int32_t position, const VMVerifyEnv& env,
                     std::vector<uint8_t>* kinds, int32_t* untouched) {
    Verifier verifier(code, length, env);
    return verifier.ShapeAt(entry, position, kinds, untouched);
}

VMVerifyEnv VM_VerifyEnvOfLoadedGame() {
    VMVerifyEnv env;
    env.builtin = LoadedBuiltin;
    env.scriptCount = Script_Count();
    int id = -1;
    if (Code_Function_Find("@@try_hook@@", &id) && id >= 0 && id < FUNCTION_ID_SCRIPT_BASE) env.tryHookId = id;
    return env;
}

bool VM_VerifyLoadedCode(const DataChunk& codeChunk) {
    const DataImage* image = g_CodeChunks.image;
    if (!image) return true;
    const VMVerifyEnv env = VM_VerifyEnvOfLoadedGame();
    for (const CodeEntryInfo& e : g_CodeChunks.entries) {
        VMVerifyFailure failure;
        if (VM_VerifyCode(image->Data() + e.bytecodeOffset, e.length, static_cast<int32_t>(e.entryOffset), env, &failure))
            continue;
        char text[512];
        std::snprintf(text, sizeof text, "bad bytecode in code entry %s at %d: %s", e.name ? e.name : "", failure.position,
                      failure.reason.c_str());
        Load_Damaged(codeChunk, text);
        return false;
    }
    return true;
}
