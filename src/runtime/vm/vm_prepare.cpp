// vm_prepare.cpp - tables generated from the opcode list, the preparation of a bytecode for the
// loop (a routine per instruction, the offset map), code debug information and the listing.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

#include "runtime/code/code.h"
#include "runtime/code/code_chunks.h"
#include "runtime/code/function_registry.h"
#include "runtime/code/variable_builtins.h"
#include "runtime/code/variable_names.h"
#include "runtime/instance/instance_fields.h"
#include "runtime/support/console.h"
#include "runtime/vm/vm_debug.h"
#include "runtime/script/script_core.h"
#include "runtime/vm/vm_internal.h"

namespace {

struct OpcodeInfo {
    uint32_t byte;
    const char* mnemonic;
    VMRoutine routine;
};

#define VM_OPCODE_INFO(byte, mnemonic, routine) {byte, mnemonic, routine},
const OpcodeInfo kOpcodes[] = {VM_OPCODE_LIST(VM_OPCODE_INFO)};
#undef VM_OPCODE_INFO

struct TypeInfo {
    int32_t code;
    const char* letters;
    int32_t stackBytes;
    int32_t operandBytes;
};
#define VM_TYPE_INFO(code, letters, stack, operand) {code, letters, stack, operand},
const TypeInfo kTypes[] = {VM_TYPE_LIST(VM_TYPE_INFO)};
#undef VM_TYPE_INFO

struct RoutineTable {
    VMRoutine routines[32] = {};
    RoutineTable() {
        for (const OpcodeInfo& op : kOpcodes)
            if (!routines[op.byte & 31]) routines[op.byte & 31] = op.routine;
    }
};
const RoutineTable kTable;

}  // namespace

VMRoutine VM_TableRoutine(uint32_t index) { return kTable.routines[index & 31]; }

namespace {
// Entry widths by type code, looked up by dup and the swap form of pop on every execution.
struct StackSizeTable {
    int32_t bytes[16] = {};
    StackSizeTable() {
        for (const TypeInfo& t : kTypes)
            if (t.code >= 0 && t.code <= VM_TYPE_STRING) bytes[t.code] = t.stackBytes;
    }
};
const StackSizeTable kStackSizes;
}  // namespace

int32_t VM_StackSize(int32_t type) { return type >= 0 && type < 16 ? kStackSizes.bytes[type] : 0; }

const char* VM_OpcodeName(uint32_t opcodeByte) {
    for (const OpcodeInfo& op : kOpcodes)
        if (op.byte == (opcodeByte & 0xFF)) return op.mnemonic;
    return "unknown";
}

const char* VM_TypeSuffix(int32_t type) {
    static const char* const kSuffixes[16] = {".d", ".f", ".i", ".l", ".b", ".v", ".s", ".ds", ".~", ".u", "", "", "", "", "", ".e"};
    return kSuffixes[type & 15];
}

int32_t VM_OpcodeByName(const char* mnemonic, bool withOperand) {
    int32_t found = -1;
    for (const OpcodeInfo& op : kOpcodes) {
        if (std::strcmp(op.mnemonic, mnemonic) != 0) continue;
        if (found < 0) found = static_cast<int32_t>(op.byte);
        // Where two bytes share a mnemonic ("call"), the operand bit tells them apart.
        if (((op.byte & 0x40) != 0) == withOperand) return static_cast<int32_t>(op.byte);
    }
    return found;
}

int32_t VM_TypeByLetter(const char* letters) {
    for (const TypeInfo& t : kTypes)
        if (std::strcmp(t.letters, letters) == 0) return t.code;
    return -1;
}

// ----- preparation -----

namespace {

// A whole-variable reference with an immediate instance of self or other (and global for reads),
// without the instance-id offset or the flag change of a store: the shapes with a direct path.
bool IsDirectReference(uint32_t word, uint32_t bits, bool read) {
    if (!VM_IsWholeImmediateRef(bits) || (!read && (bits & VM_REF_DROP_CONFIGURABLE))) return false;
    const int32_t instance = VM_Immediate(word);
    return instance == -1 || instance == -2 || (read && instance == -5);
}

// The argument of the running call a push of a whole value reads, decided at load: push.v arg.n
// (level 0) reads argument n; the built-in variables argument0 .. argument15, read by push.b or by
// push.v of self, other or the built-in scope, read argument K (their getter reads nothing else,
// whatever the instance). -1 for every other push. (localself is left out: without a self it
// reports the read instead.)
int32_t PushedArgument(uint32_t word, const uint8_t* operand) {
    if (!(word & VM_OPERAND_BIT)) return -1;
    const uint32_t bits = VM_Load<uint32_t>(operand);
    if (VM_OpcodeByte(word) == 0xC3) return Variable_BuiltIn_ArgumentOf(static_cast<int32_t>(bits & 0x0FFFFFFFu));
    if (VM_OpcodeByte(word) != 0xC0 || VM_Type1(word) != VM_TYPE_VARIABLE || !VM_IsWholeImmediateRef(bits)) return -1;
    switch (VM_Immediate(word)) {
    case -13: return (bits & 0x0FFFFF00u) ? -1 : static_cast<int32_t>(bits & 0xFF);
    case -1:
    case -2:
    case -6: return Variable_BuiltIn_ArgumentOf(static_cast<int32_t>(bits & 0x0FFFFFFFu));
    default: return -1;
    }
}

// The holder scope of a whole-variable read or write the loop runs in place: the push word's
// instance, and the global object for push.g (whose word names none).
int32_t DirectScope(uint32_t word) { return VM_OpcodeByte(word) == 0xC2 ? -5 : VM_Immediate(word); }

// pop.v.v of a value into a whole global (immediate instance): the loop writes a number over a
// number in place. Its shape is given only after the runs are chosen (GlobalStores below).
bool IsGlobalStore(uint32_t word, const uint8_t* operand) {
    return VM_OpcodeByte(word) == 0x45 && VM_Type1(word) == VM_TYPE_VARIABLE && VM_Type2(word) == VM_TYPE_VARIABLE &&
           VM_Immediate(word) == -5 && VM_IsWholeImmediateRef(VM_Load<uint32_t>(operand));
}

// The frame value a call.i of no arguments pushes when it calls @@This@@ (1: self) or @@Other@@
// (2: other); 0 for any other call. A routine replaced after load moves the table's replacement
// stamp, and the loop then checks the routine again before it pushes.
int32_t FrameValueCall(uint32_t word, const uint8_t* operand) {
    if ((word & 0xFFFF) != 0) return 0;
    TRoutine routine = nullptr;
    Code_Function_Get(VM_Load<int32_t>(operand), nullptr, &routine, nullptr);
    return routine == JS_BuiltinThis ? 1 : routine == JS_BuiltinOther ? 2 : 0;
}

VMRoutine PreparedRoutine(uint32_t word, const uint8_t* operand) {
    const uint32_t index = VM_OpcodeIndex(word);
    const bool hasOperand = (word & VM_OPERAND_BIT) != 0;
    switch (index) {
    case 0:
        if (!hasOperand || VM_OpcodeByte(word) != 0xC0) break;
        switch (VM_Type1(word)) {
        case VM_TYPE_REAL:
        case VM_TYPE_INT64: return DoPushConstant8;
        case VM_TYPE_INT32:
        case VM_TYPE_BOOL:
        case VM_TYPE_FLOAT: return DoPushConstant4;
        // push.e: the int32 in the word, as push.i's immediate form pushes it.
        case VM_TYPE_IMMEDIATE: return DoPushImmediate;
        case VM_TYPE_VARIABLE:
            if (IsDirectReference(word, VM_Load<uint32_t>(operand), true)) return DoPushVariableDirect;
            break;
        default: break;
        }
        break;
    case 5:
        if (hasOperand && VM_Type1(word) == VM_TYPE_VARIABLE && VM_Type2(word) == VM_TYPE_VARIABLE && VM_Immediate(word) == -7)
            return DoPopLocalFast;
        if (hasOperand && VM_Type1(word) == VM_TYPE_VARIABLE && VM_Type2(word) == VM_TYPE_VARIABLE &&
            IsDirectReference(word, VM_Load<uint32_t>(operand), false))
            return DoPopVariableDirect;
        break;
    case 7:
        if ((word & 0xF00) == 0 && ((word >> 16) & 0xFF) == 0x52) return DoConvIntToVar;
        if ((word & 0xF00) == 0 && ((word >> 16) & 0xFF) == 0x50) return DoConvRealToVar;
        break;
    case 25:
        if (hasOperand && VM_Type1(word) == VM_TYPE_INT32) {
            const int32_t id = VM_Load<int32_t>(operand);
            if (id < FUNCTION_ID_SCRIPT_BASE) return DoCallBuiltinFast;
            if (id == FUNCTION_ID_EXTENSION_BASE - 1 || id >= FUNCTION_ID_EXTENSION_BASE) return DoCall;
            return DoCallScriptFast;
        }
        break;
    default:
        break;
    }
    return VM_TableRoutine(index);
}

// The instruction size each shape is run with.
int32_t FastOpSize(VMShape op) {
    switch (op) {
    case VM_FAST_PUSH_CONST8: return 12;
    case VM_FAST_CALL_SCRIPT:
    case VM_FAST_CALL_BUILTIN:
    case VM_FAST_FRAME_VALUE:
    case VM_FAST_PUSH_CONST4:
    case VM_FAST_PUSH_TEXT:
    case VM_FAST_PUSH_LOCAL:
    case VM_FAST_POP_LOCAL:
    case VM_FAST_PUSH_VARIABLE:
    case VM_FAST_POP_VARIABLE:
    case VM_FAST_PUSH_ARGUMENT:
    case VM_FAST_PUSH_MEMBER:
    case VM_FAST_PUSH_ELEMENT:
    case VM_FAST_POP_ELEMENT:
    case VM_FAST_STACK_VARIABLE:
    case VM_FAST_POP_REAL_LOCAL:
    case VM_FAST_POP_REAL_VARIABLE:
    case VM_FAST_POP_ARGUMENT:
    case VM_FAST_BUILTIN_READ:
    case VM_FAST_BUILTIN_STORE:
    case VM_FAST_FIELD_READ:
    case VM_FAST_FIELD_STORE:
    case VM_FAST_POSITION_STORE:
    case VM_FAST_ELEMENT_READ:
    case VM_FAST_ELEMENT_STORE:
    case VM_FAST_MEMBER_STORE: return 8;
    default: return 4;
    }
}

// The shape the loop runs in place for an instruction whose prepared routine is `routine`.
VMShape PrepareShapeOf(uint32_t word, const uint8_t* operand, VMRoutine routine);

// The form of a push.v or pop of a variable (not a built-in one) of the instance on the stack
// (VMStackForm); 0 for any other instruction. A store that drops the configurable attribute, or
// of a value that is not a whole value entry, keeps the routine.
int32_t StackFormOf(uint32_t word, const uint8_t* operand) {
    if (!(word & VM_OPERAND_BIT) || VM_Type1(word) == VM_TYPE_IMMEDIATE) return 0;
    const uint32_t bits = VM_Load<uint32_t>(operand);
    if (bits & (VM_REF_IMMEDIATE | VM_REF_ID_OFFSET | VM_REF_DROP_CONFIGURABLE)) return 0;
    if (static_cast<int32_t>(bits & 0x0FFFFFFFu) < VARIABLE_SLOT_BASE) return 0;
    const bool element = !(bits & VM_REF_NO_INDEX);
    if (VM_OpcodeByte(word) == 0xC0 && VM_Type1(word) == VM_TYPE_VARIABLE) return element ? VM_STACK_PUSH_ELEMENT : VM_STACK_PUSH;
    if (VM_OpcodeIndex(word) != 5 || VM_Type2(word) != VM_TYPE_VARIABLE) return 0;
    if (VM_Type1(word) == VM_TYPE_VARIABLE) return element ? VM_STACK_POP_ELEMENT : VM_STACK_POP;
    if (VM_Type1(word) == VM_TYPE_INT32) return element ? VM_STACK_POP_ELEMENT_VALUE_FIRST : VM_STACK_POP_VALUE_FIRST;
    return 0;
}

// The built-in variable a whole read or store of self or other names (the built-in scope names
// self's too: a built-in id has no global byte); null for any other reference.
const BuiltInVariable* NamedBuiltIn(uint32_t word, uint32_t bits) {
    constexpr int32_t kBuiltInIds = 10000;  // ids below name built-in variables
    const int32_t scope = VM_Immediate(word), id = static_cast<int32_t>(bits & 0x0FFFFFFFu);
    if (!VM_IsWholeImmediateRef(bits) || (scope != -1 && scope != -2 && scope != -6) || id >= kBuiltInIds) return nullptr;
    return Variable_BuiltIn_Get(id);
}

// The shapes of the variable reads and stores whose target preparation resolves (see
// VM_FAST_POP_REAL_LOCAL); none for any other instruction. Stores that drop the configurable
// attribute keep the routine.
VMShape ResolvedVariableShape(uint32_t word, const uint8_t* operand) {
    if (!(word & VM_OPERAND_BIT) || VM_Type1(word) != VM_TYPE_VARIABLE) return VM_FAST_NONE;
    const uint32_t bits = VM_Load<uint32_t>(operand);
    const int32_t scope = VM_Immediate(word);
    const bool push = VM_OpcodeByte(word) == 0xC0, pop = VM_OpcodeByte(word) == 0x45;
    if ((!push && !pop) || (pop && (bits & VM_REF_DROP_CONFIGURABLE))) return VM_FAST_NONE;
    const int32_t valueType = pop ? VM_Type2(word) : -1;
    if (const BuiltInVariable* var = NamedBuiltIn(word, bits)) {
        if (push && var->getter) return InstanceField_OfGetter(var->getter) ? VM_FAST_FIELD_READ : VM_FAST_BUILTIN_READ;
        if (valueType != VM_TYPE_VARIABLE || !var->settable || !var->setter) return VM_FAST_NONE;
        const InstanceField* field = InstanceField_OfSetter(var->setter);
        return !field ? VM_FAST_BUILTIN_STORE : field->moves ? VM_FAST_POSITION_STORE : VM_FAST_FIELD_STORE;
    }
    const bool slotId = static_cast<int32_t>(bits & 0x0FFFFFFFu) >= VARIABLE_SLOT_BASE;
    if (valueType == VM_TYPE_REAL && VM_IsWholeImmediateRef(bits) && slotId) {
        if (scope == -7) return VM_FAST_POP_REAL_LOCAL;
        if (scope == -1 || scope == -2 || scope == -5) return VM_FAST_POP_REAL_VARIABLE;
    }
    constexpr uint32_t kArgumentBits = VM_REF_NO_INDEX | VM_REF_IMMEDIATE | VM_REF_ID_OFFSET | 0x0FFFFF00u;
    if (valueType == VM_TYPE_VARIABLE && scope == -13 && (bits & kArgumentBits) == (VM_REF_NO_INDEX | VM_REF_IMMEDIATE))
        return VM_FAST_POP_ARGUMENT;
    // An element at the index on the stack, of a variable of self or other (and global for reads).
    const bool element = (bits & (VM_REF_NO_INDEX | VM_REF_ID_OFFSET | VM_REF_IMMEDIATE)) == VM_REF_IMMEDIATE && slotId;
    if (element && push && (scope == -1 || scope == -2 || scope == -5)) return VM_FAST_ELEMENT_READ;
    if (element && valueType == VM_TYPE_VARIABLE && (scope == -1 || scope == -2)) return VM_FAST_ELEMENT_STORE;
    // A member of the object value on top, the value under it.
    if (valueType == VM_TYPE_VARIABLE && scope == -9 && VM_IsWholeImmediateRef(bits) && slotId) return VM_FAST_MEMBER_STORE;
    return VM_FAST_NONE;
}

VMShape FastOp(uint32_t word, const uint8_t* operand, VMRoutine routine) {
    const VMShape op = PrepareShapeOf(word, operand, routine);
    // A word of an unusual form (an operand where the shape has none) keeps its routine.
    return op != VM_FAST_NONE && FastOpSize(op) == VM_InstructionSize(word) ? op : static_cast<VMShape>(VM_FAST_NONE);
}

VMShape PrepareShapeOf(uint32_t word, const uint8_t* operand, VMRoutine routine) {
    if (routine == DoPushConstant8) return VM_FAST_PUSH_CONST8;
    if (routine == DoPushConstant4) return VM_FAST_PUSH_CONST4;
    if (routine == DoConvIntToVar) return VM_FAST_CONV_INT_VAR;
    if (routine == DoConvRealToVar) return VM_FAST_CONV_REAL_VAR;
    if (routine == DoPushImmediate) return VM_FAST_PUSH_IMMEDIATE;
    if (routine == DoPushLocal && VM_Type1(word) == VM_TYPE_VARIABLE) return VM_FAST_PUSH_LOCAL;
    // A constant text whose index fits a handle (a text the table lacks reads as the null text,
    // as the routine pushes it).
    if (routine == DoPush && (word & VM_OPERAND_BIT) && VM_Type1(word) == VM_TYPE_STRING)
        return (VM_Load<uint32_t>(operand) & VM_CONSTANT_TEXT_HANDLE) ? VM_FAST_NONE : VM_FAST_PUSH_TEXT;
    // Before the direct variable reads: self.argument0 reads no variable of self.
    if (PushedArgument(word, operand) >= 0) return VM_FAST_PUSH_ARGUMENT;
    // Before the direct variable reads and writes: a built-in variable has no member slot.
    if (routine == DoPush || routine == DoPop || routine == DoPushVariableDirect || routine == DoPopVariableDirect) {
        if (const VMShape resolved = ResolvedVariableShape(word, operand)) return resolved;
        // Any other access of a built-in variable (a store into a read-only one) keeps its routine.
        if ((word & VM_OPERAND_BIT) && NamedBuiltIn(word, VM_Load<uint32_t>(operand))) return VM_FAST_NONE;
    }
    if (routine == DoPushVariableDirect) return VM_FAST_PUSH_VARIABLE;
    // push.g: a global read through the same site as push.v global (the routine reports the rest).
    if (routine == DoPushGlobal && (word & VM_OPERAND_BIT) && VM_Type1(word) == VM_TYPE_VARIABLE) return VM_FAST_PUSH_VARIABLE;
    if (routine == DoPopVariableDirect) return VM_FAST_POP_VARIABLE;
    if (routine == DoPush && (word & VM_OPERAND_BIT) && VM_Type1(word) == VM_TYPE_VARIABLE && VM_Immediate(word) == -7) {
        const uint32_t bits = VM_Load<uint32_t>(operand) & (VM_REF_NO_INDEX | VM_REF_IMMEDIATE | VM_REF_ID_OFFSET);
        // A whole local reads as push.l.v does (a number copied from its slot; the general read
        // reports everything else), an element of a local with the index on the stack.
        if (bits == (VM_REF_NO_INDEX | VM_REF_IMMEDIATE)) return VM_FAST_PUSH_LOCAL;
        if (bits == VM_REF_IMMEDIATE) return VM_FAST_PUSH_ELEMENT;
    }
    if (routine == DoPush && (word & VM_OPERAND_BIT) && VM_Type1(word) == VM_TYPE_VARIABLE && VM_Immediate(word) == -9) {
        const uint32_t bits = VM_Load<uint32_t>(operand) & (VM_REF_NO_INDEX | VM_REF_IMMEDIATE | VM_REF_ID_OFFSET);
        if (bits == (VM_REF_NO_INDEX | VM_REF_IMMEDIATE)) return VM_FAST_PUSH_MEMBER;
    }
    if ((routine == DoPush || routine == DoPop) && StackFormOf(word, operand) != 0) return VM_FAST_STACK_VARIABLE;
    if (routine == DoCallScriptFast) return VM_FAST_CALL_SCRIPT;
    if (routine == DoCall && VM_Type1(word) == VM_TYPE_VARIABLE && !(word & VM_OPERAND_BIT)) return VM_FAST_CALL_VALUE;
    if (routine == DoCallBuiltinFast) return VM_FAST_CALL_BUILTIN;
    if (routine == DoRet && ((word >> 16) & 0xFF) == VM_TYPE_VARIABLE) return VM_FAST_RETURN_VALUE;
    if (routine == DoExit) return VM_FAST_EXIT;
    // A with of an int32 target (not an object value), and its end other than an early exit.
    if (routine == DoPushEnv && !(word & VM_WITH_OBJECT_VALUE_BIT)) return VM_FAST_PUSH_ENV;
    if (routine == DoPopEnv && ((word >> 16) & 0xFF) != VM_WITH_EARLY_EXIT_TYPE) return VM_FAST_POP_ENV;
    if (routine == DoBranch) return VM_FAST_BRANCH;
    if (routine == DoBranchTrue) return VM_FAST_BRANCH_TRUE;
    if (routine == DoBranchFalse) return VM_FAST_BRANCH_FALSE;
    // A whole local without an instance entry: nothing but the value is taken from the stack.
    if (routine == DoPopLocalFast) {
        const uint32_t bits = VM_Load<uint32_t>(operand);
        if ((bits & (VM_REF_NO_INDEX | VM_REF_IMMEDIATE)) == (VM_REF_NO_INDEX | VM_REF_IMMEDIATE)) return VM_FAST_POP_LOCAL;
        return (bits & (VM_REF_NO_INDEX | VM_REF_IMMEDIATE)) == VM_REF_IMMEDIATE ? VM_FAST_POP_ELEMENT : VM_FAST_NONE;
    }
    const uint32_t pair = (word >> 16) & 0xFF;
    const bool plain = (word & 0xF00) == 0;
    if (plain && pair == 0x55) {
        if (routine == DoAdd) return VM_FAST_ADD_VV;
        if (routine == DoSub) return VM_FAST_SUB_VV;
        if (routine == DoMul) return VM_FAST_MUL_VV;
    }
    if (plain && (routine == DoAdd || routine == DoSub || routine == DoMul || routine == DoDiv)) {
        switch (pair) {
        case 0x50: return VM_FAST_ARITH_VD;
        case 0x05: return VM_FAST_ARITH_DV;
        case 0x00: return VM_FAST_ARITH_DD;
        case 0x22: return routine == DoDiv ? VM_FAST_NONE : VM_FAST_ARITH_II;  // an int32 division checks its divisor
        default: break;
        }
    }
    if (plain && routine == DoMod && pair == 0x22) return VM_FAST_MOD_II;
    if (plain && routine == DoAdd && pair == 0x56) return VM_FAST_ADD_TEXT_ENTRY;
    if (plain && routine == DoAdd && pair == 0x65) return VM_FAST_ADD_ENTRY_TEXT;
    if (plain && routine == DoConv) {
        if (pair == 0x25) return VM_FAST_CONV_VAR_INT;
        if (pair == 0x02) return VM_FAST_CONV_INT_REAL;
    }
    // Copies of the entries on top (no swap, not the one-entry-at-depth form); texts are copied
    // as new records by the routine.
    if (routine == DoDup && (word & 0xFFFF) == 0 && ((word >> 16) & 0xFF) == VM_TYPE_VARIABLE) return VM_FAST_DUP_VALUE;
    if (routine == DoDup && (word & 0xFF00) == 0) {
        const uint32_t type = (word >> 16) & 0xFF;
        if (type == VM_TYPE_INT32 || type == VM_TYPE_BOOL || type == VM_TYPE_FLOAT || type == VM_TYPE_REAL ||
            type == VM_TYPE_INT64 || type == VM_TYPE_VARIABLE)
            return VM_FAST_DUP;
    }
    if (routine == DoPopNull && VM_OpcodeByte(word) != 0xFF) {
        switch (VM_Type1(word)) {
        case VM_TYPE_INT32:
        case VM_TYPE_BOOL:
        case VM_TYPE_FLOAT: return VM_FAST_POPZ_4;
        case VM_TYPE_REAL:
        case VM_TYPE_INT64: return VM_FAST_POPZ_8;
        case VM_TYPE_VARIABLE: return VM_FAST_POPZ_VALUE;
        case VM_TYPE_STRING: return VM_FAST_POPZ_TEXT;
        default: break;
        }
    }
    // The comparisons of the script mode (codes 7 and up) convert their operands.
    if (routine == DoSet && VM_Mode(word) < 7) {
        switch (pair) {
        case 0x50: return VM_FAST_SET_VD;
        case 0x05: return VM_FAST_SET_DV;
        case 0x55: return VM_FAST_SET_VV;
        case 0x00: return VM_FAST_SET_DD;
        case 0x22: return VM_FAST_SET_II;
        default: break;
        }
    }
    return VM_FAST_NONE;
}

// The single-instruction form of a value operation (VMValueForm) by its table routine and operand
// types; none for any other instruction. The plain mode only: the script modes convert
// their operands. (set keeps its comparison code in the mode field: codes 7 and up convert.)
VMValueForm ValueOperationForm(uint32_t word, VMRoutine routine) {
    const uint32_t pair = (word >> 16) & 0xFF;
    if (routine == DoSet) return VM_Mode(word) < 7 && pair == 0x52 ? VM_FORM_SET_IV : VM_FORM_NONE;
    if ((word & 0xF00) != 0) return VM_FORM_NONE;
    if (pair == 0x52 && (routine == DoAdd || routine == DoSub || routine == DoMul || routine == DoDiv)) return VM_FORM_ARITH_IV;
    if (pair == 0x55 && routine == DoDiv) return VM_FORM_DIV_VV;
    if (pair == 0x55 && routine == DoMod) return VM_FORM_MOD_VV;
    struct IntegerOperation {
        VMRoutine routine;
        VMValueForm int32s, values;
    };
    static const IntegerOperation kIntegerOperations[] = {
        {DoAnd, VM_FORM_AND_II, VM_FORM_AND_VV}, {DoOr, VM_FORM_OR_II, VM_FORM_OR_VV},
        {DoXor, VM_FORM_XOR_II, VM_FORM_XOR_VV}, {DoShl, VM_FORM_SHL_II, VM_FORM_SHL_VV},
        {DoShr, VM_FORM_SHR_II, VM_FORM_SHR_VV}, {DoRem, VM_FORM_REM_II, VM_FORM_REM_VV},
    };
    for (const IntegerOperation& operation : kIntegerOperations)
        if (routine == operation.routine) return pair == 0x22 ? operation.int32s : pair == 0x55 ? operation.values : VM_FORM_NONE;
    // neg and not read only their operand's type (the first).
    const int32_t type = VM_Type1(word);
    if (routine == DoNeg) return type == VM_TYPE_REAL ? VM_FORM_NEG_REAL : type == VM_TYPE_VARIABLE ? VM_FORM_NEG_VAR : VM_FORM_NONE;
    if (routine == DoNot) return type == VM_TYPE_BOOL ? VM_FORM_NOT_BOOL : type == VM_TYPE_VARIABLE ? VM_FORM_NOT_VAR : VM_FORM_NONE;
    if (routine == DoConv && pair == 0x45) return VM_FORM_CONV_VAR_BOOL;
    if (routine == DoDup && (word & 0xFFFF) == 0 && pair == VM_TYPE_VARIABLE) return VM_FORM_DUP_VALUE;
    return VM_FORM_NONE;
}

// The loop's shape of a value form's plain case (the instruction's word `word`); none for a form
// the loop leaves to its routine. A shr that clears the sign bit (bit 15 of its word, rare) keeps
// its routine, so that the loop's shr shapes need not read their word.
VMShape ValueFormShape(VMValueForm form, uint32_t word) {
    if ((form == VM_FORM_SHR_II || form == VM_FORM_SHR_VV) && (word & 0x8000)) return VM_FAST_NONE;
    switch (form) {
    case VM_FORM_AND_II: return VM_FAST_AND_II;
    case VM_FORM_OR_II: return VM_FAST_OR_II;
    case VM_FORM_XOR_II: return VM_FAST_XOR_II;
    case VM_FORM_SHL_II: return VM_FAST_SHL_II;
    case VM_FORM_SHR_II: return VM_FAST_SHR_II;
    case VM_FORM_REM_II: return VM_FAST_REM_II;
    case VM_FORM_AND_VV: return VM_FAST_AND_VV;
    case VM_FORM_OR_VV: return VM_FAST_OR_VV;
    case VM_FORM_XOR_VV: return VM_FAST_XOR_VV;
    case VM_FORM_SHL_VV: return VM_FAST_SHL_VV;
    case VM_FORM_SHR_VV: return VM_FAST_SHR_VV;
    case VM_FORM_REM_VV: return VM_FAST_REM_VV;
    case VM_FORM_DIV_VV: return VM_FAST_DIV_VV;
    case VM_FORM_MOD_VV: return VM_FAST_MOD_VV;
    case VM_FORM_ARITH_IV: return VM_FAST_ARITH_IV;
    case VM_FORM_SET_IV: return VM_FAST_SET_IV;
    case VM_FORM_CONV_VAR_BOOL: return VM_FAST_CONV_VAR_BOOL;
    case VM_FORM_NOT_BOOL: return VM_FAST_NOT_BOOL;
    case VM_FORM_NOT_VAR: return VM_FAST_NOT_VAR;
    case VM_FORM_NEG_REAL: return VM_FAST_NEG_REAL;
    case VM_FORM_NEG_VAR: return VM_FAST_NEG_VAR;
    default: return VM_FAST_NONE;
    }
}

// The shape of an arithmetic instruction's own operation (by its opcode: add, sub, mul, div) for
// the shapes shared by the four (add, sub, mul of two int32s); any other shape as it is.
VMShape OperationShape(VMShape shape, uint32_t word) {
    int32_t operation;
    switch (VM_OpcodeIndex(word)) {
    case 12: operation = 0; break;
    case 13: operation = 1; break;
    case 8: operation = 2; break;
    case 9: operation = 3; break;
    default: return shape;
    }
    switch (shape) {
    case VM_FAST_ARITH_IV: return static_cast<VMShape>(VM_FAST_ADD_IV + operation);
    case VM_FAST_ARITH_DD: return static_cast<VMShape>(VM_FAST_ADD_DD + operation);
    case VM_FAST_ARITH_II: return operation < 3 ? static_cast<VMShape>(VM_FAST_ADD_II + operation) : shape;
    default: return shape;
    }
}

// The forms of the typed stores: a real (pop.v.d) into a whole local, a value (pop.v.v) into
// argument n of the running call (level 0, whole, its flags as they are); none for any other
// instruction.
VMValueForm TypedStoreForm(uint32_t word, const uint8_t* operand, VMRoutine routine) {
    if (routine != DoPop || !(word & VM_OPERAND_BIT) || VM_Type1(word) != VM_TYPE_VARIABLE) return VM_FORM_NONE;
    const uint32_t bits = VM_Load<uint32_t>(operand);
    if (VM_Type2(word) == VM_TYPE_REAL) {
        return VM_Immediate(word) == -7 && VM_IsWholeImmediateRef(bits) ? VM_FORM_POP_LOCAL_REAL : VM_FORM_NONE;
    }
    constexpr uint32_t kArgumentBits = VM_REF_NO_INDEX | VM_REF_IMMEDIATE | VM_REF_ID_OFFSET | VM_REF_DROP_CONFIGURABLE | 0x0FFFFF00u;
    if (VM_Type2(word) == VM_TYPE_VARIABLE && VM_Immediate(word) == -13 && (bits & kArgumentBits) == (VM_REF_NO_INDEX | VM_REF_IMMEDIATE))
        return VM_FORM_POP_ARGUMENT;
    return VM_FORM_NONE;
}

// The value form of an instruction whose prepared routine is `routine`, when preparation gives
// the forms their routines.
VMValueForm ValueFormOf(uint32_t word, const uint8_t* operand, VMRoutine routine) {
    if (!VM_ValueFormsOn()) return VM_FORM_NONE;
    if (const VMValueForm form = ValueOperationForm(word, routine)) return form;
    return TypedStoreForm(word, operand, routine);
}

// The instruction index at a branch target inside the code entry (its end included) at the start
// of an instruction; -1 otherwise.
int32_t BranchTargetIndex(int32_t length, int32_t count, const int32_t* map, int64_t target) {
    if (target < 0 || target > length || (target & 3)) return -1;
    if (target == length) return count;
    const int32_t index = map[target / 4];
    return index != 0 || target == 0 ? index : -1;
}

// ----- fused runs -----

bool IsRealConstant(const uint8_t* code, int32_t pos, VMShape op) {
    return op == VM_FAST_PUSH_CONST8 && VM_Type1(VM_Load<uint32_t>(code + pos)) == VM_TYPE_REAL;
}
// push.e runs as push.i's immediate form but has the operand bit in its word: the runs, which read
// that bit as the place of the constant, leave it out.
bool IsIntConstant(const uint8_t* code, int32_t pos, VMShape op) {
    return (op == VM_FAST_PUSH_IMMEDIATE && !(VM_Load<uint32_t>(code + pos) & VM_OPERAND_BIT)) || (op == VM_FAST_PUSH_CONST4 && VM_Type1(VM_Load<uint32_t>(code + pos)) == VM_TYPE_INT32);
}
// The value of an int32 constant push (immediate or operand form; push.e holds it in its word).
int32_t IntConstant(const uint8_t* code, int32_t pos) {
    const uint32_t word = VM_Load<uint32_t>(code + pos);
    return (word & VM_OPERAND_BIT) && VM_Type1(word) != VM_TYPE_IMMEDIATE ? VM_Load<int32_t>(code + pos + 4) : VM_Immediate(word);
}
// An int32 constant an operand run may take: the runs keep the constant they decoded, so push.e
// counts too.
bool IsRunIntConstant(const uint8_t* code, int32_t pos, VMShape op) {
    return IsIntConstant(code, pos, op) || op == VM_FAST_PUSH_IMMEDIATE;
}
bool IsLocalArith(VMShape op) { return op == VM_FAST_ADD_VV || op == VM_FAST_SUB_VV || op == VM_FAST_MUL_VV; }
bool IsTest(VMShape op) { return op == VM_FAST_BRANCH_TRUE || op == VM_FAST_BRANCH_FALSE; }

// The fused shape of the run starting at instruction i, or its own shape. `at` holds the
// instructions' positions; `count` instructions in all.
VMShape FusedOp(const uint8_t* code, const int32_t* at, const VMShape* fast, int32_t i, int32_t count) {
    auto op = [&](int32_t k) { return i + k < count ? fast[i + k] : static_cast<VMShape>(VM_FAST_NONE); };
    auto pos = [&](int32_t k) { return at[i + k]; };
    if (op(0) == VM_FAST_PUSH_LOCAL) {
        if (IsRealConstant(code, pos(1), op(1)) && op(2) == VM_FAST_SET_VD && IsTest(op(3))) return VM_FAST_LOCAL_CMP_BRANCH;
        if (op(1) == VM_FAST_PUSH_LOCAL && IsLocalArith(op(2)) && op(3) == VM_FAST_POP_LOCAL) return VM_FAST_LOCAL_ARITH_LOCAL;
        if (op(1) == VM_FAST_PUSH_LOCAL && op(2) == VM_FAST_CONV_VAR_INT && op(3) == VM_FAST_PUSH_ELEMENT &&
            IsLocalArith(op(4)) && op(5) == VM_FAST_POP_LOCAL)
            return VM_FAST_LOCAL_ARITH_ELEMENT;
        if (op(1) == VM_FAST_PUSH_LOCAL && op(2) == VM_FAST_CONV_VAR_INT && op(3) == VM_FAST_POP_ELEMENT)
            return VM_FAST_LOCAL_STORE_ELEMENT;
        if (IsIntConstant(code, pos(1), op(1)) && op(2) == VM_FAST_CONV_INT_VAR && IsLocalArith(op(3)) &&
            op(4) == VM_FAST_POP_LOCAL)
            return VM_FAST_LOCAL_ARITH_INT;
        if (IsRealConstant(code, pos(1), op(1)) && op(2) == VM_FAST_ARITH_VD)
            return op(3) == VM_FAST_POP_LOCAL ? VM_FAST_LOCAL_CONST_ARITH_LOCAL : VM_FAST_LOCAL_CONST_ARITH;
        if (op(1) == VM_FAST_CONV_VAR_INT) {
            if (op(2) == VM_FAST_PUSH_ELEMENT) return VM_FAST_LOCAL_INDEX_PUSH;
            if (op(2) == VM_FAST_POP_ELEMENT) return VM_FAST_LOCAL_INDEX_POP;
            return VM_FAST_LOCAL_INT;
        }
    }
    if (op(0) == VM_FAST_PUSH_VARIABLE) {
        if (op(1) == VM_FAST_PUSH_VARIABLE && IsLocalArith(op(2)) && op(3) == VM_FAST_POP_VARIABLE)
            return VM_FAST_VAR_ARITH_VAR_STORE;
        if (IsRealConstant(code, pos(1), op(1)) && op(2) == VM_FAST_SET_VD && IsTest(op(3))) return VM_FAST_VAR_CMP_BRANCH;
        if (IsRealConstant(code, pos(1), op(1)) && op(2) == VM_FAST_ARITH_VD) return VM_FAST_VAR_CONST_ARITH;
    }
    if (op(0) == VM_FAST_PUSH_ARGUMENT && IsRealConstant(code, pos(1), op(1))) {
        if (op(2) == VM_FAST_SET_VD && IsTest(op(3))) return VM_FAST_ARG_CMP_BRANCH;
        if (op(2) == VM_FAST_ARITH_VD) return VM_FAST_ARG_CONST_ARITH;
    }
    if (op(0) == VM_FAST_PUSH_ARGUMENT && op(1) == VM_FAST_RETURN_VALUE) return VM_FAST_ARG_RETURN;
    if (IsRealConstant(code, pos(0), op(0))) {
        if (op(1) == VM_FAST_SET_VD && IsTest(op(2))) return VM_FAST_CONST_CMP_BRANCH;
        if (op(1) == VM_FAST_ARITH_VD) return VM_FAST_CONST_ARITH;
        if (op(1) == VM_FAST_ARITH_DD) return VM_FAST_CONST_ARITH_DD;
    }
    if (IsIntConstant(code, pos(0), op(0))) {
        if (op(1) == VM_FAST_ARITH_II || (op(1) == VM_FAST_MOD_II && IntConstant(code, pos(0)) != 0))
            return VM_FAST_INT_CONST_ARITH;
        if (op(1) == VM_FAST_SET_II && IsTest(op(2))) return VM_FAST_INT_CONST_CMP_BRANCH;
    }
    return fast[i];
}

// The shape of a local arithmetic run for its operation (the shape `arith` of its add, sub or mul
// part): the family's first shape (add) plus 0, 1 or 2.
VMShape WithOperation(VMShape arith, int32_t first, VMShape op) {
    switch (arith) {
    case VM_FAST_ADD_VV: return static_cast<VMShape>(first);
    case VM_FAST_SUB_VV: return static_cast<VMShape>(first + 1);
    case VM_FAST_MUL_VV: return static_cast<VMShape>(first + 2);
    default: return op;
    }
}

// A fused compare-and-branch run as the shape of its own comparison (codes 1-6) and test; `op` as
// it is for any other run or comparison. `fast` holds the instructions' own shapes.
VMShape WithComparison(const uint8_t* code, const int32_t* at, const VMShape* fast, int32_t i, VMShape op) {
    int32_t set, first;  // the instruction holding the comparison, the run's first shape of its family
    switch (op) {
    case VM_FAST_LOCAL_CMP_BRANCH: set = 2, first = VM_FAST_LOCAL_CMP_BRANCH_LT; break;
    case VM_FAST_ARG_CMP_BRANCH: set = 2, first = VM_FAST_ARG_CMP_BRANCH_LT; break;
    case VM_FAST_VAR_CMP_BRANCH: set = 2, first = VM_FAST_VAR_CMP_BRANCH_LT; break;
    case VM_FAST_CONST_CMP_BRANCH: set = 1, first = VM_FAST_CONST_CMP_BRANCH_LT; break;
    case VM_FAST_INT_CONST_CMP_BRANCH: set = 1, first = VM_FAST_INT_CONST_CMP_BRANCH_LT; break;
    case VM_FAST_LOCAL_ARITH_LOCAL: return WithOperation(fast[i + 2], VM_FAST_LOCAL_ADD_LOCAL, op);
    case VM_FAST_LOCAL_ARITH_INT:
        return WithOperation(fast[i + 3], fast[i + 1] == VM_FAST_PUSH_IMMEDIATE ? VM_FAST_LOCAL_ADD_IMMEDIATE : VM_FAST_LOCAL_ADD_INT, op);
    case VM_FAST_INT_CONST_ARITH: {
        if (!(VM_Load<uint32_t>(code + at[i]) & VM_OPERAND_BIT)) return op;
        switch (VM_OpcodeIndex(VM_Load<uint32_t>(code + at[i + 1]))) {
        case 12: return VM_FAST_INT_CONST_ADD;
        case 13: return VM_FAST_INT_CONST_SUB;
        case 8: return VM_FAST_INT_CONST_MUL;
        case 11: return VM_FAST_INT_CONST_MOD;
        default: return op;
        }
    }
    default: return op;
    }
    const int32_t mode = VM_Mode(VM_Load<uint32_t>(code + at[i + set]));
    const int32_t onTrue = fast[i + set + 1] == VM_FAST_BRANCH_TRUE ? 6 : 0;
    return mode >= 1 && mode <= 6 ? static_cast<VMShape>(first + onTrue + mode - 1) : op;
}

// ----- locals that only pass a value on -----

// The own shape of an instruction taken out with its local (ElidePassingLocals) while the runs
// are decided: no shape matches it, and the runs over operands step over it. The loop runs it as
// VM_FAST_NONE through DoElided. (The end shape: it stands only past the last instruction, and
// is written there after these marks are cleared.)
constexpr VMShape kElidedShape = VM_FAST_END;

// The results of add, sub and mul of two values in the plain mode: numbers, whole numbers or
// texts, each made fresh with no attribute flags. Stored into a local by the fast store (which
// keeps the slot's flags, none in a fresh slot) or the general one (which takes the value's), and
// read back, such a value comes back as it went in.
bool MakesFreshScalar(VMShape shape) { return shape == VM_FAST_ADD_VV || shape == VM_FAST_SUB_VV || shape == VM_FAST_MUL_VV; }

// A store and read taken out, with what they had before.
struct ElidedPair {
    int32_t at;  // the store's instruction; the read follows it
    VMShape shapes[2];
    void* routines[2];
};

// Takes out the locals of a code that only carry a value from one instruction to the next: an
// arithmetic result stored into a whole local and read back whole right after (push.l.v or
// push.v local), where every mention of that local in the code is such a pair. No path can read
// the local anywhere else, so the pair leaves the stack as it found it and does nothing: both
// instructions become DoElided, which the runs over operands step over. Only where the pair's
// store and read provably happen: a call of the code gives it a Locals object holding the slot
// (new format, a local count covering it, no flag that drops or keeps the object, no
// generational format), the code reaches no other scope (no scope chain, outer arguments,
// closures, local-or-self names, references from the stack), runs no try block, no branch or
// code entry lands on the store or the read, and no debugger is attached (it may show locals).
// Answers the pairs taken out and, in `localMentions`, how many instructions name a local.
std::vector<ElidedPair> ElidePassingLocals(VMBuffer* buffer, const int32_t* at, const int32_t* branches, VMShape* fast,
                                           void** routines, int32_t count, int32_t* localMentions) {
    std::vector<ElidedPair> taken;
    constexpr uint32_t kCodeFlags = VM_CODE_FLAG_ARGUMENTS | VM_CODE_FLAG_KEEP_LOCALS | VM_CODE_FLAG_NO_LOCALS;
    constexpr uint32_t kMaxLocals = 1u << 16;
    const uint32_t slots = buffer->locals;
    if (g_CodeFormat.generational || !g_CodeFormat.newFormat || VM_DebuggerAttached() || slots == 0 || slots > kMaxLocals ||
        ((buffer->argumentWord >> 13) & kCodeFlags) || VM_CodeLooksPastLocals(buffer))
        return taken;
    int tryHook = -1;
    Code_Function_Find("@@try_hook@@", &tryHook);
    const uint8_t* code = buffer->code;
    const int32_t length = buffer->length;
    // Per instruction the local slot it names (-1 none); per slot its mentions.
    std::vector<int32_t> slotOf(static_cast<size_t>(count), -1);
    std::vector<int32_t> mentions(slots, 0), inPairs(slots, 0);
    *localMentions = 0;
    for (int32_t j = 0; j < count; ++j) {
        const uint32_t word = VM_Load<uint32_t>(code + at[j]);
        if (VM_InstructionSize(word) > length - at[j]) return taken;
        const uint32_t op = VM_OpcodeIndex(word);
        const bool operand = (word & VM_OPERAND_BIT) != 0;
        if (op == 25 && operand && VM_Type1(word) == VM_TYPE_INT32 && tryHook >= 0 && VM_Load<int32_t>(code + at[j] + 4) == tryHook)
            return taken;
        const int32_t type = VM_Type1(word);
        const bool reference = op == 1 || ((op == 0 || op == 5) && (type == VM_TYPE_VARIABLE || (op == 5 && type == VM_TYPE_INT32)));
        if (!reference) continue;
        // No reference to read (the operand bit on a type without operand bytes): nothing is taken out.
        if (!operand || VM_InstructionSize(word) < 8) return taken;
        const uint32_t bits = VM_Load<uint32_t>(code + at[j] + 4);
        const int32_t scope = VM_Immediate(word);
        if (op != 1) {
            if (!(bits & VM_REF_IMMEDIATE) || scope == -8 || scope == -12) return taken;
            if (scope != -7) continue;
        }
        if (bits & VM_REF_ID_OFFSET) return taken;
        ++*localMentions;
        const uint32_t s = (bits & 0x0FFFFFFFu) - static_cast<uint32_t>(VARIABLE_SLOT_BASE);
        if (s >= slots) continue;
        slotOf[static_cast<size_t>(j)] = static_cast<int32_t>(s);
        ++mentions[s];
    }
    std::vector<uint8_t> landed(static_cast<size_t>(count) + 1, 0);
    for (int32_t j = 0; j < count; ++j)
        if (branches[2 * j] >= 0) landed[static_cast<size_t>(branches[2 * j])] = 1;
    const auto entered = [&](int32_t j) { return buffer->entryOffset != 0 && static_cast<int64_t>(buffer->entryOffset) == at[j]; };
    // The pairs: a store at k, its read at k + 1.
    std::vector<uint8_t> pairAt(static_cast<size_t>(count), 0);
    for (int32_t k = 1; k + 1 < count; ++k) {
        const int32_t s = slotOf[static_cast<size_t>(k)];
        if (s < 0 || fast[k] != VM_FAST_POP_LOCAL || fast[k + 1] != VM_FAST_PUSH_LOCAL || slotOf[static_cast<size_t>(k + 1)] != s ||
            !MakesFreshScalar(fast[k - 1]) || landed[static_cast<size_t>(k)] || landed[static_cast<size_t>(k + 1)] || entered(k) ||
            entered(k + 1))
            continue;
        const uint32_t store = VM_Load<uint32_t>(code + at[k]), storeBits = VM_Load<uint32_t>(code + at[k] + 4);
        if (VM_OpcodeIndex(store) != 5 || VM_Type1(store) != VM_TYPE_VARIABLE || VM_Type2(store) != VM_TYPE_VARIABLE ||
            (storeBits & (VM_REF_NO_INDEX | VM_REF_IMMEDIATE | VM_REF_DROP_CONFIGURABLE)) != (VM_REF_NO_INDEX | VM_REF_IMMEDIATE))
            continue;
        const uint32_t read = VM_Load<uint32_t>(code + at[k + 1]), readBits = VM_Load<uint32_t>(code + at[k + 1] + 4);
        if (VM_OpcodeIndex(read) == 0 && (readBits & (VM_REF_NO_INDEX | VM_REF_IMMEDIATE)) != (VM_REF_NO_INDEX | VM_REF_IMMEDIATE))
            continue;
        pairAt[static_cast<size_t>(k)] = 1;
        inPairs[static_cast<size_t>(s)] += 2;
        ++k;
    }
    for (int32_t k = 0; k < count; ++k) {
        if (!pairAt[static_cast<size_t>(k)]) continue;
        const auto s = static_cast<size_t>(slotOf[static_cast<size_t>(k)]);
        if (inPairs[s] != mentions[s]) continue;
        taken.push_back({k, {fast[k], fast[k + 1]}, {routines[k], routines[k + 1]}});
        for (int32_t j = k; j < k + 2; ++j) {
            fast[j] = kElidedShape;
            routines[j] = reinterpret_cast<void*>(DoElided);
        }
    }
    return taken;
}

// A pair taken out that no operand run steps over would run alone, two routine calls where its
// store and read had shapes of their own: such pairs are given back (any of a local's pairs may
// stay: a pair reads only what it stored). Returns whether any was.
bool GiveBackPairsNoRunCovers(std::vector<ElidedPair>* pairs, const std::vector<VMOperandRun>& runs,
                              const std::vector<int32_t>& runStarts, VMShape* fast, void** routines) {
    const size_t before = pairs->size();
    std::erase_if(*pairs, [&](const ElidedPair& pair) {
        for (size_t r = 0; r < runs.size(); ++r)
            if (runStarts[r] < pair.at && runStarts[r] + runs[r].count >= pair.at + 2) return false;
        for (int32_t j = 0; j < 2; ++j) {
            fast[pair.at + j] = pair.shapes[j];
            routines[pair.at + j] = pair.routines[j];
        }
        return true;
    });
    return pairs->size() != before;
}

// ----- operand runs -----

// One operand of a run as real bytecode writes it: a local (push.l.v or push.v local.x), an
// argument (push.v arg.n), a whole variable of self, other or global (push.v self.x), a real
// constant (push.d, or push.d; conv.d.v as a value) or an int32 constant (push.i, or push.i;
// conv.i.v as a value).
struct RunOperand {
    int32_t source = -1;  // as VMOperandRun::source; -1 none
    int32_t id = 0;
    double constant = 0;
    int32_t type = -1;    // the stack entry's type
    int32_t count = 0, bytes = 0;
    int32_t scope = 0;    // a variable's holder (the push word's instance)
    int32_t innerSource = 0, innerOpcode = 0;  // a computed operand's (source 5)
};

RunOperand OperandAt(const uint8_t* code, const int32_t* at, const VMShape* fast, int32_t i, int32_t count) {
    RunOperand o;
    if (i >= count) return o;
    const uint32_t word = VM_Load<uint32_t>(code + at[i]);
    const auto next = [&](VMShape shape) { return i + 1 < count && fast[i + 1] == shape; };
    switch (fast[i]) {
    case VM_FAST_PUSH_LOCAL:
        o = {1, static_cast<int32_t>(VM_Load<uint32_t>(code + at[i] + 4) & 0x0FFFFFFFu), 0, VM_TYPE_VARIABLE, 1, 8};
        return o;
    case VM_FAST_PUSH_ARGUMENT:
        o = {2, PushedArgument(word, code + at[i] + 4), 0, VM_TYPE_VARIABLE, 1, 8};
        return o;
    case VM_FAST_PUSH_VARIABLE:
        o = {4, static_cast<int32_t>(VM_Load<uint32_t>(code + at[i] + 4) & 0x0FFFFFFFu), 0, VM_TYPE_VARIABLE, 1, 8};
        o.scope = DirectScope(word);
        return o;
    case VM_FAST_PUSH_CONST8:
        if (VM_Type1(word) != VM_TYPE_REAL) return o;
        o = {0, 0, VM_Load<double>(code + at[i] + 4), VM_TYPE_REAL, 1, 12};
        if (next(VM_FAST_CONV_REAL_VAR)) o.type = VM_TYPE_VARIABLE, o.count = 2, o.bytes = 16;
        return o;
    case VM_FAST_PUSH_IMMEDIATE:
    case VM_FAST_PUSH_CONST4:
        if (!IsRunIntConstant(code, at[i], fast[i])) return o;
        o = {0, 0, static_cast<double>(IntConstant(code, at[i])), VM_TYPE_INT32, 1, VM_InstructionSize(word)};
        if (next(VM_FAST_CONV_INT_VAR)) o.type = VM_TYPE_VARIABLE, o.count = 2, o.bytes += 4;
        return o;
    default: return o;
    }
}

// An operand computed by instructions of its own, as an expression leaves its value for the next
// operation: a local, an argument or a variable, then a constant, then add/sub/mul/div/mod of the
// two (source 5, see VMOperandRun::innerSource); none (source -1) otherwise.
RunOperand ComputedOperandAt(const uint8_t* code, const int32_t* at, const VMShape* fast, int32_t i, int32_t count) {
    const RunOperand value = OperandAt(code, at, fast, i, count);
    if (value.source != 1 && value.source != 2 && value.source != 4) return RunOperand{};
    const RunOperand constant = OperandAt(code, at, fast, i + 1, count);
    const int32_t k = i + 1 + constant.count;
    if (constant.source != 0 || k >= count) return RunOperand{};
    const uint32_t word = VM_Load<uint32_t>(code + at[k]);
    if ((word & (VM_OPERAND_BIT | 0xF00)) || VM_Type1(word) != constant.type || VM_Type2(word) != VM_TYPE_VARIABLE)
        return RunOperand{};
    const auto opcode = static_cast<int32_t>(VM_OpcodeIndex(word));
    if (opcode != 12 && opcode != 13 && opcode != 8 && opcode != 9 && opcode != 11) return RunOperand{};
    // mod reports a divisor of (nearly) 0 through its routine.
    if (opcode == 11 && std::fabs(constant.constant) < 1e-10) return RunOperand{};
    RunOperand o = value;
    o.source = 5;
    o.innerSource = value.source;
    o.innerOpcode = opcode;
    o.constant = constant.constant;
    o.count = value.count + constant.count + 1;
    o.bytes = value.bytes + constant.bytes + 4;
    return o;
}

bool OperandRunOf(const uint8_t* code, const int32_t* at, const VMShape* fast, int32_t i, int32_t count, RunOperand a,
                  RunOperand b, VMOperandRun* out);

// The operand run starting at instruction i, or false: two operands, then add/sub/mul/div (into
// a local by a pop.v.v, or onto the stack) or a comparison tested by bt/bf. The operation's
// types must be the operands' and give a value: one operand at least is a value. Computed
// operands are taken where they make a run, plain ones otherwise.
bool OperandRunAt(const uint8_t* code, const int32_t* at, const VMShape* fast, int32_t i, int32_t count, VMOperandRun* out) {
    for (const RunOperand& a : {ComputedOperandAt(code, at, fast, i, count), OperandAt(code, at, fast, i, count)}) {
        if (a.source < 0) continue;
        const int32_t next = i + a.count;
        for (const RunOperand& b : {ComputedOperandAt(code, at, fast, next, count), OperandAt(code, at, fast, next, count)})
            if (OperandRunOf(code, at, fast, i, count, a, b, out)) return true;
    }
    return false;
}

// The run of OperandRunAt with its operands as decoded (a second one of source -1: the first is
// the value on the stack, the one decoded the second).
bool OperandRunOf(const uint8_t* code, const int32_t* at, const VMShape* fast, int32_t i, int32_t count, RunOperand a,
                  RunOperand b, VMOperandRun* out) {
    if (b.source < 0) {
        // One operand pushed: the first is the value already on the stack.
        b = a;
        a = RunOperand{3, 0, 0, VM_TYPE_VARIABLE, 0, 0};
    }
    const int32_t k = i + a.count + b.count;
    if (k >= count) return false;
    const uint32_t word = VM_Load<uint32_t>(code + at[k]);
    if ((word & VM_OPERAND_BIT) || VM_Type1(word) != b.type || VM_Type2(word) != a.type) return false;
    if (a.type != VM_TYPE_VARIABLE && b.type != VM_TYPE_VARIABLE) return false;
    // The stack's value is a whole value: its own width, the one its type says.
    if (a.source == 3 && VM_Type2(word) != VM_TYPE_VARIABLE) return false;
    const uint32_t opcode = VM_OpcodeIndex(word);
    VMOperandRun run;
    run.source[0] = a.source, run.source[1] = b.source;
    run.id[0] = a.id, run.id[1] = b.id;
    run.scope[0] = a.scope, run.scope[1] = b.scope;
    run.innerSource[0] = a.innerSource, run.innerSource[1] = b.innerSource;
    run.innerOpcode[0] = a.innerOpcode, run.innerOpcode[1] = b.innerOpcode;
    run.constant[0] = a.constant, run.constant[1] = b.constant;
    run.opcode = static_cast<int32_t>(opcode);
    run.bytes = a.bytes + b.bytes + 4;
    run.count = a.count + b.count + 1;
    if (opcode == 21) {
        // A comparison of the plain mode (1-6) and the test right after it.
        const int32_t mode = VM_Mode(word);
        if (mode < 1 || mode > 6 || k + 1 >= count) return false;
        if (fast[k + 1] != VM_FAST_BRANCH_TRUE && fast[k + 1] != VM_FAST_BRANCH_FALSE) return false;
        run.mode = mode;
        run.onTrue = fast[k + 1] == VM_FAST_BRANCH_TRUE ? 1 : 0;
        run.bytes += 4;
        run.count += 1;
        *out = run;
        return true;
    }
    if ((opcode != 12 && opcode != 13 && opcode != 8 && opcode != 9 && opcode != 11) || (word & 0xF00)) return false;
    // A local that only passed the result on was taken out: the run goes on past it.
    int32_t then = k + 1;
    if (then + 1 < count && fast[then] == kElidedShape) {
        run.bytes += VM_InstructionSize(VM_Load<uint32_t>(code + at[then])) + VM_InstructionSize(VM_Load<uint32_t>(code + at[then + 1]));
        run.count += 2;
        then += 2;
    }
    if (then < count && fast[then] == VM_FAST_POP_LOCAL) {
        run.store = static_cast<int32_t>(VM_Load<uint32_t>(code + at[then] + 4) & 0x0FFFFFFFu);
        run.bytes += 8;
        run.count += 1;
        // A b with a good target (its shape says so) right after the store.
        if (then + 1 < count && fast[then + 1] == VM_FAST_BRANCH) run.thenBranch = then + 1;
    } else if (then < count && fast[then] == VM_FAST_POP_VARIABLE) {
        // A whole variable of self, other or global (the pop's shape runs no other).
        const uint32_t pop = VM_Load<uint32_t>(code + at[then]), bits = VM_Load<uint32_t>(code + at[then] + 4);
        const int32_t scope = VM_Immediate(pop);
        if (VM_IsWholeImmediateRef(bits) && (scope == -1 || scope == -2 || scope == -5)) {
            run.storeVariable = 1;
            run.storeScope = scope;
            run.storeId = static_cast<int32_t>(bits & 0x0FFFFFFFu);
            run.storeIsFirst = a.source == 4 && a.scope == scope && a.id == run.storeId ? 1 : 0;
            run.bytes += 8;
            run.count += 1;
        }
    }
    *out = run;
    return true;
}

// The run of one operand moved as it stands (opcode 0) starting at instruction i, or false: a
// local, an argument, a whole variable of self, other or global, or a number constant made a
// value, then a pop.v.v into a whole local or a whole variable of self or other (the pops' own
// shapes run no other), or a ret.v. `returns` tells which of the two it is.
bool MoveRunAt(const uint8_t* code, const int32_t* at, const VMShape* fast, int32_t i, int32_t count, VMOperandRun* out,
               bool* returns) {
    const RunOperand a = OperandAt(code, at, fast, i, count);
    const int32_t k = i + a.count;
    if (a.source < 0 || a.type != VM_TYPE_VARIABLE || k >= count) return false;
    VMOperandRun run;
    run.opcode = 0;
    run.source[0] = a.source;
    run.id[0] = a.id;
    run.scope[0] = a.scope;
    run.constant[0] = a.constant;
    run.bytes = a.bytes + 4;
    run.count = a.count + 1;
    *returns = fast[k] == VM_FAST_RETURN_VALUE;
    if (fast[k] == VM_FAST_POP_LOCAL) {
        run.store = static_cast<int32_t>(VM_Load<uint32_t>(code + at[k] + 4) & 0x0FFFFFFFu);
        run.bytes += 4;
    } else if (fast[k] == VM_FAST_POP_VARIABLE) {
        run.storeVariable = 1;
        run.storeScope = VM_Immediate(VM_Load<uint32_t>(code + at[k]));
        run.storeId = static_cast<int32_t>(VM_Load<uint32_t>(code + at[k] + 4) & 0x0FFFFFFFu);
        run.bytes += 4;
    } else if (fast[k] == VM_FAST_POP_ARGUMENT) {
        run.storeArgument = static_cast<int32_t>(VM_Load<uint32_t>(code + at[k] + 4) & 0xFF);
        run.bytes += 4;
    } else if (!*returns) {
        return false;
    }
    *out = run;
    return true;
}

// The shape of a value move (MoveRunAt) starting at `code`: by its source and where it stores.
VMShape MoveRunShape(const VMOperandRun& run, bool returns, const uint8_t* code) {
    if (returns) return VM_FAST_RUN_VALUE_RETURN;
    // Two instructions of 8 bytes, a local's push and its store: the loop reads the local's id and
    // the target from the instructions' own operands.
    const bool fromLocal = run.source[0] == 1 && run.count == 2 && run.bytes == 16 &&
                           static_cast<int32_t>(VM_Load<uint32_t>(code + 4) & 0x0FFFFFFFu) == run.id[0];
    const uint32_t target = fromLocal ? VM_Load<uint32_t>(code + 12) : 0;
    if (run.storeArgument >= 0)
        return fromLocal && static_cast<int32_t>(target & 0xFF) == run.storeArgument ? VM_FAST_RUN_MOVE_LOCAL_ARGUMENT
                                                                                    : VM_FAST_RUN_MOVE_ARGUMENT;
    // An argument's push and a local's store of 8 bytes each (every form of either): the shape
    // steps past both by that extent.
    if (run.source[0] == 2 && run.store >= 0 && run.count == 2 && run.bytes == 16) return VM_FAST_RUN_MOVE_ARG_LOCAL;
    return fromLocal && run.store >= 0 && static_cast<int32_t>(target & 0x0FFFFFFFu) == run.store ? VM_FAST_RUN_MOVE_LOCAL_LOCAL
                                                                                               : VM_FAST_RUN_MOVE;
}

// The shape of an operand run: one with its operand pair and operation fixed where there is one.
VMShape OperandRunShape(const VMOperandRun& run) {
    const int32_t first = run.source[0], second = run.source[1];
    if (run.opcode == 21) {
        const int32_t at = (run.onTrue ? 6 : 0) + run.mode - 1;
        if (first == 1 && second == 0) return static_cast<VMShape>(VM_FAST_RUN_CMP_LC + at);
        if (first == 1 && second == 1) return static_cast<VMShape>(VM_FAST_RUN_CMP_LL + at);
        if (first == 2 && second == 0) return static_cast<VMShape>(VM_FAST_RUN_CMP_AC + at);
        if (first == 3 && second == 0) return static_cast<VMShape>(VM_FAST_RUN_CMP_SC + at);
        if (first == 4 && second == 0) return static_cast<VMShape>(VM_FAST_RUN_CMP_VC + at);
        if (first == 5 && run.innerSource[0] == 1 && second == 0) return VM_FAST_RUN_CMP_KC;
        return VM_FAST_RUN_CMP_BRANCH;
    }
    // A whole variable first and a plain second operand: the pair fixed, the operation read.
    if (first == 4 && second >= 0 && second <= 4 && second != 3) {
        constexpr VMShape kStore[] = {VM_FAST_RUN_STORE_VC, VM_FAST_RUN_STORE_VL, VM_FAST_RUN_STORE_VA, 0, VM_FAST_RUN_STORE_VV};
        constexpr VMShape kPush[] = {0, VM_FAST_RUN_PUSH_VL, VM_FAST_RUN_PUSH_VA, 0, VM_FAST_RUN_PUSH_VV};
        if (run.storeVariable || (run.store >= 0 && run.thenBranch < 0)) return kStore[second];
        if (run.store < 0 && run.thenBranch < 0 && second != 0) return kPush[second];
    }
    if (run.storeVariable) return VM_FAST_RUN_ARITH_STORE_VARIABLE;
    if (first == 5 && run.innerSource[0] == 1) {
        if (second == 0) return VM_FAST_RUN_ARITH_KC;
        if (second == 5 && run.innerSource[1] == 1) return VM_FAST_RUN_ARITH_KK;
    }
    if (run.store < 0 && first == 1 && second == 1 && run.thenBranch < 0) {
        const int32_t operation = run.opcode == 12 ? 0 : run.opcode == 13 ? 1 : run.opcode == 8 ? 2 : run.opcode == 9 ? 3 : 4;
        return static_cast<VMShape>(VM_FAST_RUN_PUSH_LL + operation);
    }
    if (run.store < 0 && second == 0 && first >= 1 && first <= 4 && run.thenBranch < 0) {
        const int32_t operation = run.opcode == 12 ? 0 : run.opcode == 13 ? 1 : run.opcode == 8 ? 2 : run.opcode == 9 ? 3 : 4;
        const int32_t family = first == 1   ? VM_FAST_RUN_PUSH_LC
                               : first == 2 ? VM_FAST_RUN_PUSH_AC
                               : first == 3 ? VM_FAST_RUN_PUSH_SC
                                            : VM_FAST_RUN_PUSH_VC;
        return static_cast<VMShape>(family + operation);
    }
    if (run.store < 0 || first != 1 || (second != 1 && second != 0) || run.opcode == 11) return VM_FAST_RUN_ARITH;
    const int32_t operation = run.opcode == 12 ? 0 : run.opcode == 13 ? 1 : run.opcode == 8 ? 2 : 3;
    return static_cast<VMShape>((second == 1 ? VM_FAST_RUN_ARITH_LL : VM_FAST_RUN_ARITH_LC) + operation);
}

// Whether a run's result is pushed only to be returned by the ret.v right after it.
bool ReturnsItsResult(const VMOperandRun& run, const VMShape* fast, int32_t k, int32_t count) {
    if (run.opcode == 21 || run.store >= 0 || run.storeVariable || run.thenBranch >= 0 || run.thenTest >= 0) return false;
    const int32_t next = k + run.count;
    return next < count && fast[next] == VM_FAST_RETURN_VALUE;
}

// The instruction shapes that name a local slot in their operand (a whole local, or a local array
// of an element read or write). Every fused or operand run reading or writing a local has one of
// them among its parts.
bool ReadsLocalSlot(VMShape op) {
    return op == VM_FAST_PUSH_LOCAL || op == VM_FAST_POP_LOCAL || op == VM_FAST_PUSH_ELEMENT || op == VM_FAST_POP_ELEMENT ||
           op == VM_FAST_POP_REAL_LOCAL;
}
// The shape of a stack element form whose id names a local slot (VM_FAST_STACK_LOCAL_PUSH_ELEMENT
// and on), VM_FAST_NONE for the forms of whole variables.
VMShape StackLocalElementShape(int32_t form) {
    switch (form) {
    case VM_STACK_PUSH_ELEMENT: return VM_FAST_STACK_LOCAL_PUSH_ELEMENT;
    case VM_STACK_POP_ELEMENT: return VM_FAST_STACK_LOCAL_POP_ELEMENT;
    case VM_STACK_POP_ELEMENT_VALUE_FIRST: return VM_FAST_STACK_LOCAL_POP_ELEMENT_VALUE_FIRST;
    default: return VM_FAST_NONE;
    }
}
// Local slots beyond any Locals object a call makes (its slots come from the largest local count
// of the data file).
constexpr uint32_t kLocalSlotLimit = 1u << 24;

// The shapes of resolved variable reads and stores with a member site (its scope the holder's).
bool HasResolvedSite(VMShape op) {
    return op == VM_FAST_POP_REAL_VARIABLE || op == VM_FAST_BUILTIN_READ || op == VM_FAST_BUILTIN_STORE ||
           op == VM_FAST_FIELD_READ || op == VM_FAST_FIELD_STORE || op == VM_FAST_POSITION_STORE ||
           op == VM_FAST_ELEMENT_READ || op == VM_FAST_ELEMENT_STORE || op == VM_FAST_MEMBER_STORE;
}

// A loop's step decoded as a fused local arithmetic shape (a local and an int32 constant into a
// local, see VM_FAST_LOCAL_ADD_IMMEDIATE) and followed by a b.
bool IsFusedStep(VMShape op) {
    return (op >= VM_FAST_LOCAL_ADD_IMMEDIATE && op <= VM_FAST_LOCAL_MUL_IMMEDIATE) ||
           (op >= VM_FAST_LOCAL_ADD_INT && op <= VM_FAST_LOCAL_MUL_INT);
}

// The loop's label of every shape of both shape arrays, in one block (the checked ones after the
// spare entry), once the shapes stand.
void WriteHandlers(VMBuffer* buffer, int32_t count) {
    void* const* const labels = VM_LoopLabels();
    const auto entries = static_cast<size_t>(count) + 1;
    auto* handlers = new void*[2 * entries];
    for (size_t k = 0; k < entries; ++k) {
        handlers[k] = labels[buffer->fastOps[k]];
        handlers[entries + k] = labels[buffer->fastOpsChecked[k]];
    }
    buffer->handlers = handlers;
    buffer->handlersChecked = handlers + entries;
}

}  // namespace

void VMBuffer::Prepare() {
    VMBuffer* buffer = this;
    if (buffer->routines) return;
    const int32_t length = buffer->length > 0 ? buffer->length : 0;
    int32_t count = 0;
    for (int32_t pos = 0; pos + 4 <= length; ++count) pos += VM_InstructionSize(VM_Load<uint32_t>(buffer->code + pos));
    auto** routines = new void*[static_cast<size_t>(count) + 1]();
    auto* map = new int32_t[static_cast<size_t>(length) / 4 + 1]();
    // The shapes, then the shapes for a Locals object too small for the code (fastOpsChecked).
    auto* fast = new VMShape[2 * (static_cast<size_t>(count) + 1)]();
    std::vector<int32_t> at(static_cast<size_t>(count) + 1);
    int32_t i = 0;
    for (int32_t pos = 0; pos + 4 <= length; ++i) {
        const uint32_t word = VM_Load<uint32_t>(buffer->code + pos);
        const int32_t size = VM_InstructionSize(word);
        map[pos / 4] = i;
        at[i] = pos;
        // An operand cut off by the end of the entry is never read: the instruction reports instead.
        const bool whole = size <= length - pos;
        // The choices below read an operand of 4 bytes or more; a word with the operand bit on a
        // type without operand bytes (an exit of type e, say) gets zeros there: the bytes after it
        // lie past a debugger's block, or belong to the next entry of the data file's one buffer.
        uint8_t operand[8] = {};
        if (whole) std::memcpy(operand, buffer->code + pos + 4, static_cast<size_t>(size - 4));
        const VMRoutine routine = whole ? PreparedRoutine(word, operand) : DoTruncated;
        routines[i] = reinterpret_cast<void*>(routine);
        fast[i] = whole ? FastOp(word, operand, routine) : static_cast<VMShape>(VM_FAST_NONE);
        // A value form runs its own routine, and the loop its plain case where it has a shape.
        if (whole && fast[i] == VM_FAST_NONE)
            if (const VMValueForm form = ValueFormOf(word, operand, routine)) {
                routines[i] = reinterpret_cast<void*>(VM_ValueFormRoutine(form));
                if (size == 4) fast[i] = ValueFormShape(form, word);
            }
        pos += size;
    }
    // Branch targets, known once the map is whole: per instruction a pair, the target's
    // instruction index and its position (-1 for instructions that are no branch). The same block
    // holds the slot hints after the pairs (VM_SlotHints): -1, not yet; then the operand runs'
    // steps (VM_RunSteps) and the slot hints of their variables. A branch whose target
    // leaves the code or falls inside an instruction keeps its routine (which reports it): the
    // loop's branch shapes, fused or not, never meet a bad target.
    auto* branches = new int32_t[3 * (static_cast<size_t>(count) + 1)];
    for (int32_t k = 0; k < 3 * (count + 1); ++k) branches[k] = -1;
    for (int32_t k = 0; k < count; ++k) {
        if (routines[k] != reinterpret_cast<void*>(DoBranch) && routines[k] != reinterpret_cast<void*>(DoBranchTrue) &&
            routines[k] != reinterpret_cast<void*>(DoBranchFalse))
            continue;
        const int64_t target = at[k] + 4ll * VM_Distance(VM_Load<uint32_t>(buffer->code + at[k]));
        const int32_t targetIndex = BranchTargetIndex(length, count, map, target);
        if (targetIndex < 0) {
            fast[k] = VM_FAST_NONE;
            continue;
        }
        // A branch to the next instruction goes on there either way: a b does nothing, a bt or bf
        // only drops its test.
        if (targetIndex == k + 1 && fast[k] == VM_FAST_BRANCH) fast[k] = VM_FAST_BRANCH_NEXT;
        if (targetIndex == k + 1 && (fast[k] == VM_FAST_BRANCH_TRUE || fast[k] == VM_FAST_BRANCH_FALSE)) fast[k] = VM_FAST_POPZ_4;
        branches[2 * k] = targetIndex;
        branches[2 * k + 1] = static_cast<int32_t>(target);
    }
    buffer->branchIndexes = branches;
    int32_t localMentions = 0;
    std::vector<ElidedPair> elided = ElidePassingLocals(buffer, at.data(), branches, fast, routines, count, &localMentions);
    std::vector<VMShape> fused;
    std::vector<VMOperandRun> runs;
    std::vector<int32_t> runStarts;  // per run, its first instruction
    std::vector<int32_t> runAt;
    const bool runsFit = static_cast<size_t>(count) <= INT32_MAX / sizeof(VMOperandRun);
    // Decided again when pairs taken out are given back.
    for (;;) {
        fused.assign(fast, fast + count);
        runs.clear();
        runStarts.clear();
        // Decided from the first instruction on: each fused run reads its parts' own shapes.
        for (int32_t k = 0; k < count; ++k) {
            fused[k] = FusedOp(buffer->code, at.data(), fast, k, count);
            fused[k] = WithComparison(buffer->code, at.data(), fast, k, fused[k]);
        }
        // Where no fused run applies, the operand runs, decoded by what each operand is (at most one
        // per instruction: the loop finds each by a byte offset of 32 bits).
        for (int32_t k = 0; runsFit && k < count; ++k) {
            if (fused[k] != fast[k]) continue;
            VMOperandRun run;
            if (!OperandRunAt(buffer->code, at.data(), fast, k, count, &run)) continue;
            fused[k] = ReturnsItsResult(run, fast, k, count) ? static_cast<VMShape>(VM_FAST_RUN_RETURN) : OperandRunShape(run);
            runStarts.push_back(k);
            runs.push_back(run);
        }
        // A loop's step taken by a fused local arithmetic shape and followed by its b (one whose test
        // has no fused shape of its own to join): decoded as an operand run instead, which takes the b
        // as its own part.
        for (int32_t k = 0; runsFit && k + 5 < count; ++k) {
            if (!IsFusedStep(fused[k]) || fast[k + 5] != VM_FAST_BRANCH) continue;
            VMOperandRun run;
            if (!OperandRunAt(buffer->code, at.data(), fast, k, count, &run) || run.thenBranch != k + 5) continue;
            fused[k] = OperandRunShape(run);
            runStarts.push_back(k);
            runs.push_back(run);
        }
        // A step into a local taking its b, landing on the loop's test of that local against a local
        // or a constant: the step runs the test at once on the value it stored. Steps that add or
        // subtract (the loops' steps): a subtraction becomes the addition of the negated constant,
        // which gives the same value, so that the joined shape adds without asking its operation.
        runAt.assign(static_cast<size_t>(count), -1);
        for (size_t r = 0; r < runs.size(); ++r) runAt[static_cast<size_t>(runStarts[r])] = static_cast<int32_t>(r);
        for (size_t r = 0; r < runs.size(); ++r) {
            const int32_t k = runStarts[r];
            if (fused[k] < VM_FAST_RUN_ARITH_LC || fused[k] >= VM_FAST_RUN_ARITH_LC + 2 || runs[r].thenBranch < 0) continue;
            const int32_t top = branches[2 * runs[r].thenBranch];
            if (top < 0 || top >= count) continue;
            // A test fused as a local's compare-and-branch run reads as the operand run it also is.
            if (fused[top] >= VM_FAST_LOCAL_CMP_BRANCH_LT && fused[top] < VM_FAST_LOCAL_CMP_BRANCH_LT + 12 &&
                runAt[static_cast<size_t>(top)] < 0) {
                VMOperandRun test;
                if (!OperandRunAt(buffer->code, at.data(), fast, top, count, &test) || test.opcode != 21) continue;
                fused[top] = OperandRunShape(test);
                runAt[static_cast<size_t>(top)] = static_cast<int32_t>(runs.size());
                runStarts.push_back(top);
                runs.push_back(test);
            }
            VMOperandRun& step = runs[r];
            const bool againstConstant = fused[top] >= VM_FAST_RUN_CMP_LC && fused[top] < VM_FAST_RUN_CMP_LC + 12;
            const bool againstLocal = fused[top] >= VM_FAST_RUN_CMP_LL && fused[top] < VM_FAST_RUN_CMP_LL + 12;
            if (!againstConstant && !againstLocal) continue;
            if (runAt[static_cast<size_t>(top)] < 0) continue;
            const VMOperandRun& tested = runs[static_cast<size_t>(runAt[static_cast<size_t>(top)])];
            if (tested.id[0] != step.store) continue;
            if (step.opcode == 13) {
                step.opcode = 12;
                step.constant[1] = -step.constant[1];
            }
            step.thenTest = top;
            step.testSource = againstLocal ? 1 : 0;
            step.testId = tested.id[1];
            step.testConstant = tested.constant[1];
            const int32_t first = againstLocal ? VM_FAST_RUN_CMP_LL : VM_FAST_RUN_CMP_LC;
            fused[k] = static_cast<VMShape>(VM_FAST_RUN_STEP_TEST + (fused[top] - first));
        }
        // A value moved into a variable or returned, where nothing else starts: one operand and the
        // pop.v.v or ret.v right after it.
        for (int32_t k = 0; runsFit && k + 1 < count; ++k) {
            if (fused[k] != fast[k]) continue;
            VMOperandRun run;
            bool returns = false;
            if (!MoveRunAt(buffer->code, at.data(), fast, k, count, &run, &returns)) continue;
            fused[k] = MoveRunShape(run, returns, buffer->code + at[k]);
            runStarts.push_back(k);
            runs.push_back(run);
        }
        // Pairs as one shape where no run starts: a number constant made a value (the game builder
        // writes every constant so), a member of the object in a local.
        for (int32_t k = 0; k + 1 < count; ++k) {
            if (fused[k] != fast[k]) continue;
            if (fast[k + 1] == VM_FAST_CONV_REAL_VAR && IsRealConstant(buffer->code, at[k], fast[k]))
                fused[k] = VM_FAST_PUSH_REAL_VALUE;
            else if (fast[k + 1] == VM_FAST_CONV_INT_VAR && IsIntConstant(buffer->code, at[k], fast[k]))
                fused[k] = VM_Load<uint32_t>(buffer->code + at[k]) & VM_OPERAND_BIT ? VM_FAST_PUSH_INT_VALUE
                                                                                     : VM_FAST_PUSH_INT_VALUE_IMMEDIATE;
            // A member of the object in a local (a struct's field, a method before its call), and
            // a method call's object pushed before it as the self.
            else if (fast[k] == VM_FAST_PUSH_LOCAL && fast[k + 1] == VM_FAST_PUSH_MEMBER)
                fused[k] = VM_FAST_PUSH_LOCAL_MEMBER;
            else if (fast[k] == VM_FAST_PUSH_LOCAL && fast[k + 1] == VM_FAST_PUSH_LOCAL && k + 2 < count &&
                     fast[k + 2] == VM_FAST_PUSH_MEMBER &&
                     VM_Load<uint32_t>(buffer->code + at[k]) == VM_Load<uint32_t>(buffer->code + at[k + 1]) &&
                     VM_Load<uint32_t>(buffer->code + at[k] + 4) == VM_Load<uint32_t>(buffer->code + at[k + 1] + 4))
                fused[k] = VM_FAST_PUSH_LOCAL_METHOD;
        }
        if (!GiveBackPairsNoRunCovers(&elided, runs, runStarts, fast, routines)) break;
    }
    buffer->localsElided = !elided.empty() && 2 * static_cast<int32_t>(elided.size()) == localMentions;
    // The variables the runs read get slot hints of their own, after the runs' steps (an
    // instruction's own hint is updated by the fused runs over variables that cover it).
    int32_t extraHints = 0;
    for (VMOperandRun& run : runs)
        for (int32_t k = 0; k < 2; ++k)
            if (run.source[k] == 4 || (run.source[k] == 5 && run.innerSource[k] == 4))
                run.hint[k] = (1 + VM_RUN_STEP_WORDS) * (count + 1) + extraHints++;
    if (!runs.empty()) {
        // The runs' steps (VM_RunSteps) and the hints of their variables after the block's own.
        const size_t held = 3 * (static_cast<size_t>(count) + 1), steps = VM_RUN_STEP_WORDS * (static_cast<size_t>(count) + 1);
        auto* grown = new int32_t[held + steps + static_cast<size_t>(extraHints)];
        std::copy(branches, branches + held, grown);
        std::fill(grown + held, grown + held + steps + static_cast<size_t>(extraHints), -1);
        delete[] branches;
        branches = grown;
        buffer->branchIndexes = branches;
        for (size_t r = 0; r < runs.size(); ++r) {
            const int32_t k = runStarts[r];
            const VMOperandRun& run = runs[r];
            int32_t* step = branches + held + VM_RUN_STEP_WORDS * static_cast<size_t>(k);
            step[0] = static_cast<int32_t>(r * sizeof(VMOperandRun));  // where the loop finds the run
            // Where the run goes on: past its instructions, or where its b lands; a step that runs
            // its loop's test goes on as the test does (past it when it does not branch). The
            // positions are kept as distances from the run's own start, where the loop stands.
            const bool jumps = run.thenBranch >= 0;
            step[1] = jumps ? branches[2 * run.thenBranch] : k + run.count;
            step[2] = (jumps ? branches[2 * run.thenBranch + 1] : at[k] + run.bytes) - at[k];
            // A test's branch target (its bt/bf the last of its instructions).
            int32_t test = run.opcode == 21 ? k + run.count - 1 : -1;
            if (run.thenTest >= 0) {
                const VMOperandRun& tested = runs[static_cast<size_t>(runAt[static_cast<size_t>(run.thenTest)])];
                step[1] = run.thenTest + tested.count;
                step[2] = at[run.thenTest] + tested.bytes - at[k];
                test = run.thenTest + tested.count - 1;
            }
            if (test >= 0) {
                step[3] = branches[2 * test];
                step[4] = branches[2 * test + 1] - at[k];
            }
        }
    }
    for (size_t r = 0; r < runs.size(); ++r) runs[r].firstPushesLocal = fast[runStarts[r]] == VM_FAST_PUSH_LOCAL ? 1 : 0;
    if (!runs.empty()) {
        buffer->operandRuns = new VMOperandRun[runs.size()];
        std::copy(runs.begin(), runs.end(), buffer->operandRuns);
    }
    // The member reads and writes the loop runs in place, alone or as parts of a fused run, remember
    // the shape they met in a table of their own; the branch pair of such an instruction (no
    // branch) holds its place there. (`fast` holds each instruction's own shape until here.)
    // Stores into a whole global have no shape of their own while the runs are chosen (a run's
    // store writes the value's flags, where a global keeps its slot's): they take the direct store's
    // shape alone, once the runs stand, and a member site with it.
    std::vector<bool> globalStores(static_cast<size_t>(count), false);
    for (int32_t k = 0; k < count; ++k)
        globalStores[static_cast<size_t>(k)] = fast[k] == VM_FAST_NONE && routines[k] == reinterpret_cast<void*>(DoPop) &&
                                               VM_InstructionSize(VM_Load<uint32_t>(buffer->code + at[k])) == 8 &&
                                               IsGlobalStore(VM_Load<uint32_t>(buffer->code + at[k]), buffer->code + at[k] + 4);
    int32_t members = 0;
    for (int32_t k = 0; k < count; ++k)
        if (fast[k] == VM_FAST_PUSH_VARIABLE || fast[k] == VM_FAST_POP_VARIABLE || fast[k] == VM_FAST_PUSH_MEMBER ||
            fast[k] == VM_FAST_STACK_VARIABLE || globalStores[static_cast<size_t>(k)] || HasResolvedSite(fast[k]))
            branches[2 * k + 1] = members++;
    buffer->memberSites = members > 0 ? new VMMemberSite[static_cast<size_t>(members)] : nullptr;
    for (int32_t k = 0; k < count; ++k) {
        if (fast[k] == VM_FAST_PUSH_VARIABLE || fast[k] == VM_FAST_POP_VARIABLE || globalStores[static_cast<size_t>(k)] ||
            HasResolvedSite(fast[k]))
            buffer->memberSites[branches[2 * k + 1]].scope = DirectScope(VM_Load<uint32_t>(buffer->code + at[k]));
        // A built-in variable's site keeps its record.
        if (fast[k] == VM_FAST_BUILTIN_READ || fast[k] == VM_FAST_BUILTIN_STORE)
            buffer->memberSites[branches[2 * k + 1]].shape =
                NamedBuiltIn(VM_Load<uint32_t>(buffer->code + at[k]), VM_Load<uint32_t>(buffer->code + at[k] + 4));
        // A field's site keeps the field.
        if (fast[k] == VM_FAST_FIELD_READ || fast[k] == VM_FAST_FIELD_STORE || fast[k] == VM_FAST_POSITION_STORE) {
            const BuiltInVariable* var = NamedBuiltIn(VM_Load<uint32_t>(buffer->code + at[k]), VM_Load<uint32_t>(buffer->code + at[k] + 4));
            buffer->memberSites[branches[2 * k + 1]].shape =
                fast[k] == VM_FAST_FIELD_READ ? InstanceField_OfGetter(var->getter) : InstanceField_OfSetter(var->setter);
        }
        // A stack reference's site holds its form in place of a scope.
        if (fast[k] == VM_FAST_STACK_VARIABLE)
            buffer->memberSites[branches[2 * k + 1]].scope = StackFormOf(VM_Load<uint32_t>(buffer->code + at[k]), buffer->code + at[k] + 4);
    }
    VMShape* const checked = fast + count + 1;
    buffer->localSlotsUsed = 0;
    for (int32_t k = 0; k < count; ++k) {
        checked[k] = fast[k];
        if (!ReadsLocalSlot(fast[k])) continue;
        checked[k] = VM_FAST_NONE;
        const uint32_t s = (VM_Load<uint32_t>(buffer->code + at[k] + 4) & 0x0FFFFFFFu) - static_cast<uint32_t>(VARIABLE_SLOT_BASE);
        // An id below the first local, or past any slot array, leaves the code on the checked shapes.
        buffer->localSlotsUsed = std::max(buffer->localSlotsUsed, s < kLocalSlotLimit ? s + 1 : UINT32_MAX);
    }
    checked[count] = VM_FAST_END;
    buffer->fastOpsChecked = checked;
    for (int32_t k = 0; k < count; ++k)
        if (checked[k] == kElidedShape) checked[k] = fused[k] = VM_FAST_NONE;
    std::copy(fused.begin(), fused.end(), fast);
    fast[count] = VM_FAST_END;
    for (int32_t k = 0; k < count; ++k)
        if (globalStores[static_cast<size_t>(k)] && fast[k] == VM_FAST_NONE) checked[k] = fast[k] = VM_FAST_POP_VARIABLE;
    // A variable of the instance on the stack runs as the shape of its form.
    for (int32_t k = 0; k < count; ++k) {
        if (fast[k] != VM_FAST_STACK_VARIABLE) continue;
        const int32_t form = StackFormOf(VM_Load<uint32_t>(buffer->code + at[k]), buffer->code + at[k] + 4);
        checked[k] = fast[k] = static_cast<VMShape>(VM_FAST_STACK_FORMS + form - VM_STACK_PUSH);
        // An element form naming one of the code's own local slots (where a compiler pushes the
        // local scope as the instance) reads that slot without a range test on the handlers that
        // take none; the slot then counts among those the Locals record must hold.
        const uint32_t s = (VM_Load<uint32_t>(buffer->code + at[k] + 4) & 0x0FFFFFFFu) - static_cast<uint32_t>(VARIABLE_SLOT_BASE);
        if (s >= buffer->locals) continue;
        if (const VMShape own = StackLocalElementShape(form); own != VM_FAST_NONE) {
            fast[k] = own;
            buffer->localSlotsUsed = std::max(buffer->localSlotsUsed, s + 1);
        }
    }
    // Arithmetic of two reals, two int32s or a value and an int32 runs as the shape of its own
    // operation, once the runs that look for the shared shapes stand.
    for (int32_t k = 0; k < count; ++k)
        for (VMShape* shape : {&fast[k], &checked[k]}) *shape = OperationShape(*shape, VM_Load<uint32_t>(buffer->code + at[k]));
    // A comparison of a value with an int32 or of two values runs as the shape of its code.
    for (int32_t k = 0; k < count; ++k) {
        const int32_t code = VM_Mode(VM_Load<uint32_t>(buffer->code + at[k]));
        if (code < 1 || code > 6) continue;
        for (VMShape* shape : {&fast[k], &checked[k]}) {
            if (*shape == VM_FAST_SET_IV) *shape = static_cast<VMShape>(VM_FAST_SET_IV_CODES + code - 1);
            else if (*shape == VM_FAST_SET_VV) *shape = static_cast<VMShape>(VM_FAST_SET_VV_CODES + code - 1);
        }
    }
    // Script calls and calls of function values run in the loop keep their resolved callee in a
    // table of their own; the call's slot hint (no variable to hint) holds its place there.
    int32_t calls = 0;
    for (int32_t k = 0; k < count; ++k)
        if (fast[k] == VM_FAST_CALL_SCRIPT || fast[k] == VM_FAST_CALL_VALUE) branches[2 * (count + 1) + k] = calls++;
    buffer->callTargets = calls > 0 ? new VMCallTarget[static_cast<size_t>(calls)] : nullptr;
    buffer->slotHints = branches + 2 * (count + 1);
    // What the loop needs of an argument read or a frame value call decided here, in the
    // instruction's slot hint (neither has a variable to hint): the argument's number, the frame
    // value (FrameValueCall).
    for (int32_t k = 0; k < count; ++k) {
        const uint32_t word = VM_Load<uint32_t>(buffer->code + at[k]);
        const VMShape own = checked[k];
        if (own == VM_FAST_PUSH_ARGUMENT)
            buffer->slotHints[k] = PushedArgument(word, buffer->code + at[k] + 4);
        else if (own == VM_FAST_POP_ARGUMENT)
            buffer->slotHints[k] = static_cast<int32_t>(VM_Load<uint32_t>(buffer->code + at[k] + 4) & 0xFF);
        else if (own == VM_FAST_CALL_BUILTIN && (buffer->slotHints[k] = FrameValueCall(word, buffer->code + at[k] + 4)) > 0)
            checked[k] = fast[k] = VM_FAST_FRAME_VALUE;
    }
    buffer->functionTableStamp = g_FunctionTable.replacements;  // the routines FrameValueCall saw
    buffer->runSteps = branches + 3 * (count + 1);  // only read where runs start (there are runs)
    buffer->fastOps = fast;
    WriteHandlers(buffer, count);
    buffer->offsetMap = map;
    buffer->instructionCount = count;
    buffer->routines = routines;
}

// ----- debug information -----

const VMDebugPair* VM_FindDebugEntry(const VMBuffer* debugInfo, int32_t position) {
    if (!debugInfo || !debugInfo->code) return nullptr;
    const int32_t count = debugInfo->length / 8;
    const auto* pairs = reinterpret_cast<const VMDebugPair*>(debugInfo->code);
    const VMDebugPair* found = nullptr;
    for (int32_t i = 0; i < count && position >= pairs[i].codeOffset; ++i) found = &pairs[i];
    return found;
}

namespace {

// Bytes of the UTF-8 character starting at p (a stray continuation byte counts as one).
int32_t Utf8Length(const char* p) {
    const auto c = static_cast<unsigned char>(*p);
    int32_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    for (int32_t i = 1; i < n; ++i)
        if (!p[i]) return i;
    return n;
}

int32_t Utf8Count(const char* text) {
    int32_t n = 0;
    for (const char* p = text; *p; p += Utf8Length(p)) ++n;
    return n;
}

}  // namespace

int32_t VM_LineOfDebugEntry(const VMDebugPair* pair, const char* source, char** name) {
    if (!pair || !source) return -1;
    int32_t n = pair->textPosition;
    const int32_t bytes = static_cast<int32_t>(std::strlen(source));
    if (n > bytes) n = bytes - 1;
    if (n < 0) return -1;
    int32_t newlines = 0;
    const char* p = source;
    for (int32_t i = 0; i < n && *p; ++i) {
        const bool newline = *p == '\n';
        p += Utf8Length(p);
        if (!newline) continue;
        // The directive stands one character after the start of the line.
        if (*p && std::strncmp(p + Utf8Length(p), "#line ", 6) == 0) {
            const char* q = p + Utf8Length(p) + 6;
            const char* start = q;
            while (*q && *q != ' ' && *q != '\t' && *q != '\n' && *q != '\r') ++q;
            if (name) {
                const size_t len = static_cast<size_t>(q - start);
                *name = new char[len + 1];
                std::memcpy(*name, start, len);
                (*name)[len] = 0;
            }
            while (*q == ' ' || *q == '\t') ++q;
            int32_t sign = 1, number = 0;
            if (*q == '-' || *q == '+') sign = *q++ == '-' ? -1 : 1;
            while (*q >= '0' && *q <= '9') number = number * 10 + (*q++ - '0');
            return newlines + sign * number - 1;
        }
        ++newlines;
    }
    return newlines + 1;
}

const char* VM_SourceLineText(const VMDebugPair* pair, const char* source) {
    static char s_line[256];
    if (!pair || !source) return "<unknown source line>";
    int32_t n = pair->textPosition;
    const int32_t chars = Utf8Count(source);
    if (n > chars - 1) n = chars - 1;
    const char* p = source;
    const char* lineStart = source;
    for (int32_t i = 0; i < n && *p; ++i) {
        const bool newline = *p == '\n';
        p += Utf8Length(p);
        if (newline) lineStart = p;
    }
    size_t out = 0;
    for (const char* q = lineStart; *q && *q != '\n';) {
        const int32_t len = Utf8Length(q);
        if (out + static_cast<size_t>(len) > 255) break;
        std::memcpy(s_line + out, q, static_cast<size_t>(len));
        out += static_cast<size_t>(len);
        q += len;
    }
    s_line[out] = 0;
    return s_line;
}

// ----- listing -----

namespace {

void AppendFormat(std::string* line, const char* format, ...) __attribute__((format(printf, 2, 3)));
void AppendFormat(std::string* line, const char* format, ...) {
    char text[4096];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    *line += text;
}

void PadTo(std::string* line, int32_t* column, int32_t target) {
    while (*column < target) {
        *line += ' ';
        ++*column;
    }
}

void AppendOperand(std::string* line, const char* codeName, uint32_t word, const uint8_t* operand) {
    const uint32_t byte = VM_OpcodeByte(word);
    switch (VM_Type1(word)) {
    case VM_TYPE_REAL: AppendFormat(line, "%f", VM_Load<double>(operand)); break;
    case VM_TYPE_FLOAT: AppendFormat(line, "%f", static_cast<double>(VM_Load<float>(operand))); break;
    case VM_TYPE_INT32: {
        const int32_t v = VM_Load<int32_t>(operand);
        RFunction* fn = nullptr;
        if (byte == 0xD9 && v < FUNCTION_ID_SCRIPT_BASE) Code_Function_Get(v, &fn, nullptr, nullptr);
        if (fn)
            AppendFormat(line, "%s", fn->Name());
        else
            AppendFormat(line, "%d", v);
        break;
    }
    case VM_TYPE_INT64: AppendFormat(line, "%lld", static_cast<long long>(VM_Load<int64_t>(operand))); break;
    case VM_TYPE_BOOL: *line += VM_Load<int32_t>(operand) == 1 ? "true" : "false"; break;
    case VM_TYPE_VARIABLE: {
        const uint32_t ref = VM_Load<uint32_t>(operand);
        if (!(ref & VM_REF_IMMEDIATE)) {
            *line += "$unknown$";
            break;
        }
        const int32_t scope = VM_Immediate(word) + ((ref & VM_REF_ID_OFFSET) ? 100000 : 0);
        const char* name = Code_Variable_GetName(codeName, scope, static_cast<int32_t>(ref & 0x0FFFFFFFu));
        AppendFormat(line, "$%s$", name ? name : "");
        break;
    }
    case VM_TYPE_STRING: {
        const uint32_t index = VM_Load<uint32_t>(operand);
        const auto& strings = g_CodeChunks.strings;
        const char* text = index < strings.size() && strings[index] ? strings[index] : "";
        AppendFormat(line, "\"%s\"", text);
        break;
    }
    case VM_TYPE_DEBUG_STRING: *line += "\"\""; break;  // no debugger string table in this build
    case VM_TYPE_IMMEDIATE: AppendFormat(line, "%d", VM_Immediate(word)); break;
    default: break;
    }
}

}  // namespace

void VM_Disassemble(const char* codeName, const VMBuffer* buffer, tagIConsole* console) {
    if (!buffer || !console) return;
    const int32_t length = buffer->length;
    for (int32_t pos = 0; pos + 4 <= length;) {
        const uint8_t* at = buffer->code + pos;
        const uint32_t word = VM_Load<uint32_t>(at);
        const bool hasOperand = (word & VM_OPERAND_BIT) != 0;
        int32_t size = 4 + (hasOperand ? VM_OperandSize(VM_Type1(word)) : 0);
        if (size > length - pos) size = length - pos;
        std::string line;
        AppendFormat(&line, "[%08" PRIxPTR "] %08x : ", reinterpret_cast<uintptr_t>(at), static_cast<uint32_t>(pos));
        int32_t column = 11;
        for (int32_t i = 0; i < size; ++i) {
            AppendFormat(&line, "%02x", at[i]);
            column += 2;
        }
        PadTo(&line, &column, 36);
        const uint32_t byte = VM_OpcodeByte(word);
        const char* mnemonic = VM_OpcodeName(byte);
        line += mnemonic;
        column += static_cast<int32_t>(std::strlen(mnemonic));
        if ((byte & 0xA0) == 0x80) {
            line += VM_TypeSuffix(VM_Type1(word));
            column += 2;
        } else if ((byte & 0xA0) == 0) {
            line += VM_TypeSuffix(VM_Type1(word));
            line += VM_TypeSuffix(VM_Type2(word));
            column += 4;
        }
        PadTo(&line, &column, 46);
        if (hasOperand) {
            if (size == 4 + VM_OperandSize(VM_Type1(word))) AppendOperand(&line, codeName, word, at + 4);
        } else if (byte & 0x20) {
            AppendFormat(&line, "0x%08x", static_cast<uint32_t>(pos + 4 * VM_Distance(word)));
        }
        line += "\n";
        console->Output("%s", line.c_str());
        pos += size;
    }
}
