// vm/: the bytecode interpreter: instruction format, loop, stack instructions, calls, with-statements,
// preparation, debug information and the code listing.
// vm_opcodes.h - the one opcode table. The dispatch table, the listing's mnemonics and the
// assembler's mnemonic lookup are all generated from VM_OPCODE_LIST, and the type letters from
// VM_TYPE_LIST.
#pragma once

#include <cstdint>

// X(opcode byte, mnemonic, routine). The routine table is indexed by the byte's low five bits;
// several bytes may share an index (the operand and the immediate forms of one routine).
#define VM_OPCODE_LIST(X)            \
    X(0xC0, "push", DoPush)          \
    X(0x80, "pushv", DoPush)         \
    X(0xC1, "push.l", DoPushLocal)   \
    X(0xC2, "push.g", DoPushGlobal)  \
    X(0xC3, "push.b", DoPushBuiltin) \
    X(0x84, "push.i", DoPushImmediate) \
    X(0x45, "pop", DoPop)            \
    X(0x05, "popv", DoPop)           \
    X(0x86, "dup", DoDup)            \
    X(0x07, "conv", DoConv)          \
    X(0x08, "mul", DoMul)            \
    X(0x09, "div", DoDiv)            \
    X(0x0A, "rem", DoRem)            \
    X(0x0B, "mod", DoMod)            \
    X(0x0C, "add", DoAdd)            \
    X(0x0D, "sub", DoSub)            \
    X(0x0E, "and", DoAnd)            \
    X(0x0F, "or", DoOr)              \
    X(0x10, "xor", DoXor)            \
    X(0x11, "neg", DoNeg)            \
    X(0x12, "not", DoNot)            \
    X(0x13, "shl", DoShl)            \
    X(0x14, "shr", DoShr)            \
    X(0x15, "set", DoSet)            \
    X(0xB6, "b", DoBranch)           \
    X(0xB7, "bt", DoBranchTrue)      \
    X(0xB8, "bf", DoBranchFalse)     \
    X(0xD9, "call", DoCall)          \
    X(0x99, "call", DoCall)          \
    X(0xBA, "pushenv", DoPushEnv)    \
    X(0xBB, "popenv", DoPopEnv)      \
    X(0x9C, "ret", DoRet)            \
    X(0x9D, "exit", DoExit)          \
    X(0x9E, "popz", DoPopNull)       \
    X(0xFF, "break", DoPopNull)

// X(code, suffix without the dot, stack entry bytes, operand bytes of the interpreter).
#define VM_TYPE_LIST(X) \
    X(0, "d", 8, 8)     \
    X(1, "f", 4, 4)     \
    X(2, "i", 4, 4)     \
    X(3, "l", 8, 8)     \
    X(4, "b", 4, 4)     \
    X(5, "v", 16, 4)    \
    X(6, "s", 4, 4)     \
    X(7, "ds", 0, 4)    \
    X(8, "~", 0, 0)     \
    X(9, "u", 0, 0)     \
    X(15, "e", 0, 0)

enum VMType : int32_t {
    VM_TYPE_REAL = 0,
    VM_TYPE_FLOAT = 1,
    VM_TYPE_INT32 = 2,
    VM_TYPE_INT64 = 3,
    VM_TYPE_BOOL = 4,
    VM_TYPE_VARIABLE = 5,
    VM_TYPE_STRING = 6,
    VM_TYPE_DEBUG_STRING = 7,
    VM_TYPE_DELETE = 8,
    VM_TYPE_UNDEFINED = 9,
    VM_TYPE_IMMEDIATE = 15,
};

// Instruction word fields.
constexpr uint32_t VM_OPERAND_BIT = 1u << 30;
inline uint32_t VM_OpcodeByte(uint32_t word) { return word >> 24; }
inline uint32_t VM_OpcodeIndex(uint32_t word) { return (word >> 24) & 0x1F; }
inline int32_t VM_Type1(uint32_t word) { return static_cast<int32_t>((word >> 16) & 0xF); }
inline int32_t VM_Type2(uint32_t word) { return static_cast<int32_t>((word >> 20) & 0xF); }
// The mode field of the computing instructions (the comparison code of set).
inline int32_t VM_Mode(uint32_t word) { return static_cast<int32_t>((word >> 8) & 0xF); }
inline int32_t VM_Immediate(uint32_t word) { return static_cast<int16_t>(word & 0xFFFF); }
// The bits of a variable reference's operand word above its 28-bit id: no array index follows, the
// id is an offset, the instance is the immediate of the instruction word, a stored value loses its
// configurable attribute.
constexpr uint32_t VM_REF_NO_INDEX = 0x80000000u, VM_REF_ID_OFFSET = 0x40000000u, VM_REF_IMMEDIATE = 0x20000000u,
                   VM_REF_DROP_CONFIGURABLE = 0x10000000u;
// A whole variable (no index) with an id of its own and the instance in the instruction word.
inline bool VM_IsWholeImmediateRef(uint32_t bits) {
    return (bits & (VM_REF_NO_INDEX | VM_REF_ID_OFFSET | VM_REF_IMMEDIATE)) == (VM_REF_NO_INDEX | VM_REF_IMMEDIATE);
}
// Branch and with distance: signed 23 bits, counted in 4-byte words from the instruction itself.
inline int32_t VM_Distance(uint32_t word) {
    const uint32_t d = word & 0x7FFFFF;
    return static_cast<int32_t>((d ^ 0x400000u) - 0x400000u);
}

// Operand bytes the interpreter steps over (a "ds" operand is 4 bytes here).
inline int32_t VM_ExecOperandSize(int32_t type) {
    static const int32_t kSizes[16] = {8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};
    return kSizes[type & 15];
}
// Bytes of one instruction with its operand, as the interpreter steps over it.
inline int32_t VM_InstructionSize(uint32_t word) {
    return 4 + ((word & VM_OPERAND_BIT) ? VM_ExecOperandSize(VM_Type1(word)) : 0);
}

// Stack entry width of a type code: d 8, f 4, i 4, l 8, b 4, v 16, s 4; 0 above 6.
int32_t VM_StackSize(int32_t type);
// The mnemonic of an opcode byte, "unknown" for a byte not in the table.
const char* VM_OpcodeName(uint32_t opcodeByte);
// ".d" ... ".e" for the listed codes, "" for 10-14.
const char* VM_TypeSuffix(int32_t type);
// Reverse lookups for the assembler: the opcode byte of a mnemonic (the operand form first when
// two bytes share it), and the code of a type letter; -1 when unknown.
int32_t VM_OpcodeByName(const char* mnemonic, bool withOperand);
int32_t VM_TypeByLetter(const char* letters);
