// vm_with.cpp - with-statements: the interpreter's pushenv/popenv with their record on the value
// stack, and the begin/next/end services of compiled code. Both collect instances without duplicates.
#include <algorithm>
#include <vector>

#include "runtime/code/variables.h"
#include "runtime/instance/instance.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/support/error.h"
#include "runtime/vm/vm_internal.h"

namespace {

// The with-record's words are 8 bytes (pointers and markers).
using Word = uint64_t;
// All bits set can be neither the 0 that ends a record nor an instance's address, so the top word
// alone tells the record forms apart.
constexpr Word kManyMarker = ~Word{0};
constexpr uint32_t kObjectValueBit = VM_WITH_OBJECT_VALUE_BIT;
constexpr uint32_t kWithEarlyExitType = VM_WITH_EARLY_EXIT_TYPE;

Word W(const void* p) { return static_cast<Word>(reinterpret_cast<uintptr_t>(p)); }
CInstance* I(Word w) { return reinterpret_cast<CInstance*>(static_cast<uintptr_t>(w)); }
Word ReadWord(const uint8_t* sp, int32_t i) { return VM_Load<Word>(sp + 8 * i); }
// The stack grows downwards, so the word pushed last is word 0 for ReadWord and the first one
// pushed has the highest index.
uint8_t* PushWord(uint8_t* sp, Word w) {
    sp -= 8;
    VM_Store<Word>(sp, w);
    return sp;
}

// The instances a target selects, live ones only, each once, in visiting order.
std::vector<CInstance*> Select(int32_t target) {
    std::vector<CInstance*> out;
    // The list is complete before the body first runs, so instances the body creates are not
    // visited by this statement.
    VM_CollectInstances(target, [](CInstance* inst, void* ctx) {
        auto* list = static_cast<std::vector<CInstance*>*>(ctx);
        if (std::find(list->begin(), list->end(), inst) == list->end()) list->push_back(inst);
    }, &out);
    return out;
}

// 0 followed by every instance but the last: the cursor walks it backwards.
CInstance** MakeArray(const std::vector<CInstance*>& list) {
    // The list must not be empty, because slot 0 is written unconditionally; both callers test for
    // that first. For A, B, C the array is {0, A, B}: C is left out since the caller makes it self
    // at once, and the leading 0 stops the backward walk.
    auto** array = static_cast<CInstance**>(MM_ALLOC(sizeof(CInstance*) * list.size(), true));
    if (!array) return nullptr;
    array[0] = nullptr;
    for (size_t i = 0; i + 1 < list.size(); ++i) array[i + 1] = list[i];
    return array;
}

// Notes a record outside the value stack, so that unwinding can find it without parsing the stack.
// Must be called before the record's words are pushed, while sp still is the record's upper end.
// The position is kept as a distance from the block's end, not as an address, and a deeper record
// has a larger distance. The array is null for records that own none.
void Mark(VMExecContext* ctx, const uint8_t* recordEnd, CInstance* savedSelf, CInstance* savedOther, CInstance** array) {
    ctx->withMarks.push_back({ctx->stackBlock + ctx->stackSize - recordEnd, ctx->depth, savedSelf, savedOther, array});
}

// The depth test keeps a popenv from removing a mark that belongs to a calling entry.
void Unmark(VMExecContext* ctx) {
    if (!ctx->withMarks.empty() && ctx->withMarks.back().depth == ctx->depth) ctx->withMarks.pop_back();
}

// Pushes three words, 24 bytes: saved self, saved other, and a 0 on top that tells DoPopEnv no
// instance is left. The caller sets the new self and other itself.
uint8_t* SingleRecord(VMExecContext* ctx, uint8_t* sp, CInstance* savedSelf, CInstance* savedOther) {
    Mark(ctx, sp, savedSelf, savedOther, nullptr);
    sp = PushWord(sp, W(savedSelf));
    sp = PushWord(sp, W(savedOther));
    return PushWord(sp, 0);
}

// The distance counts 4-byte units from currentPosition, so 5 moves 20 bytes on. DoPushEnv uses it
// to pass over the body, DoPopEnv to go back for the next instance.
void Skip(uint32_t word, VMExecContext* ctx) { VM_JumpTo(ctx, ctx->currentPosition + 4ll * VM_Distance(word)); }

// Targets that select instances by collection (-3 and object indexes).
uint8_t* BeginCollected(uint32_t word, uint8_t* sp, VMExecContext* ctx, int32_t target) {
    CInstance* savedSelf = ctx->self;
    CInstance* savedOther = ctx->other;
    const std::vector<CInstance*> list = Select(target);
    ctx->other = savedSelf;
    if (list.empty()) {
        // Even with nothing selected a record is pushed, because the popenv at the jump's target
        // pops one and restores self and other from it.
        sp = SingleRecord(ctx, sp, savedSelf, savedOther);
        Skip(word, ctx);
        return sp;
    }
    ctx->self = list.back();
    if (list.size() == 1) return SingleRecord(ctx, sp, savedSelf, savedOther);
    // Two instances need no array: the second waits as one extra word above the record's 0.
    // DoPopEnv takes it as self, drops it, and finds the 0 the next time.
    if (list.size() == 2) {
        sp = SingleRecord(ctx, sp, savedSelf, savedOther);
        ctx->self = list[0];
        return PushWord(sp, W(list[1]));
    }
    CInstance** array = MakeArray(list);
    Mark(ctx, sp, savedSelf, savedOther, array);
    sp = PushWord(sp, W(savedSelf));
    sp = PushWord(sp, W(savedOther));
    sp = PushWord(sp, W(array));
    // The cursor starts one past the last slot, since DoPopEnv steps back before it reads. With A,
    // B, C it starts at slot 3, C runs first, then slot 2 gives B, slot 1 gives A, and slot 0 ends
    // the loop.
    sp = PushWord(sp, W(array + list.size()));
    return PushWord(sp, kManyMarker);
}

}  // namespace

bool VM_InstanceIsLive(const CInstance* inst) {
    return inst && !(inst->instanceFlags & (INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DEACTIVATED));
}

// Hands live instances to the callback but does not remove duplicates; Select does that. Without a
// select function nothing is added, which callers see as an empty selection.
void VM_CollectInstances(int32_t target, void (*add)(CInstance*, void*), void* context) {
    const VariableWorldAccess& world = Variable_WorldAccess();
    if (!world.select) return;
    // The selection passes on a single context pointer, so the callback and its own context travel
    // together in this struct.
    struct Visit {
        void (*add)(CInstance*, void*);
        void* context;
    } visit{add, context};
    const VariableSelect how = target == -3 ? VARIABLE_SELECT_TARGET : VARIABLE_SELECT_OBJECT;
    world.select(target, how, [](CInstance* inst, void* ctx) {
        auto* v = static_cast<Visit*>(ctx);
        if (VM_InstanceIsLive(inst)) v->add(inst, v->context);
        return true;
    }, &visit);
}

uint8_t* DoPushEnv(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* ctx) {
    CInstance* savedSelf = ctx->self;
    CInstance* savedOther = ctx->other;
    // In this form the operand is a full 16-byte value holding an object, not a 4-byte target
    // number. The error path returns with the value popped and no record pushed.
    if (word & kObjectValueBit) {
        RValue v = VM_LoadValue(sp);
        sp += 16;
        if (v.Kind() != KIND_OBJECT || !v.obj) {
            VM_Error(ctx, "FOo");
            Value_Free(&v);
            return sp;
        }
        // The record's words take the value's place; the object stays referenced by self.
        ctx->other = savedSelf;
        ctx->self = reinterpret_cast<CInstance*>(v.obj);
        Value_Free(&v);
        return SingleRecord(ctx, sp, savedSelf, savedOther);
    }
    const int32_t target = VM_Load<int32_t>(sp);
    sp += 4;
    switch (target) {
    case -7: VM_Error(ctx, "Cannot use local in with statement"); return sp;
    case -5: VM_Error(ctx, "Cannot use global in with statement"); return sp;
    case -1:
    case -6: ctx->other = savedSelf; return SingleRecord(ctx, sp, savedSelf, savedOther);
    case -2:
        ctx->self = savedOther;
        ctx->other = savedSelf;
        return SingleRecord(ctx, sp, savedSelf, savedOther);
    case -4: sp = SingleRecord(ctx, sp, savedSelf, savedOther); Skip(word, ctx); return sp;
    case -3: return BeginCollected(word, sp, ctx, target);
    default: break;
    }
    // Numbers from 0 to 99999 are object indexes and from 100000 up instance ids. Other negative
    // numbers, such as -8, find no instance and skip the body.
    if (target >= 0 && target < 100000) return BeginCollected(word, sp, ctx, target);
    CInstance* inst = target >= 100000 ? CInstance_FindById(target) : nullptr;
    if (VM_InstanceIsLive(inst)) {
        ctx->self = inst;
        ctx->other = savedSelf;
        return SingleRecord(ctx, sp, savedSelf, savedOther);
    }
    sp = SingleRecord(ctx, sp, savedSelf, savedOther);
    Skip(word, ctx);
    return sp;
}

uint8_t* DoPopEnv(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* ctx) {
    // Tested before anything else, because the marker is also non-zero and would otherwise pass
    // for a pending instance.
    const bool many = ReadWord(sp, 0) == kManyMarker;
    // Leaving early discards the instances still to come: the array is freed, or pending words are
    // dropped up to and including the 0. Both ways end with saved other at word 0 and saved self
    // at word 1.
    if (((word >> 16) & 0xFF) == kWithEarlyExitType) {
        if (many) {
            MM_FREE(I(ReadWord(sp, 2)));
            sp += 8 * 3;
        } else {
            while (ReadWord(sp, 0) != 0) sp += 8;
            sp += 8;
        }
        ctx->other = I(ReadWord(sp, 0));
        ctx->self = I(ReadWord(sp, 1));
        Unmark(ctx);
        return sp + 16;
    }
    if (many) {
        auto** cursor = reinterpret_cast<CInstance**>(static_cast<uintptr_t>(ReadWord(sp, 1))) - 1;
        if (*cursor) {
            ctx->self = *cursor;
            // The moved cursor goes back into the record, as the stack is the only place the
            // loop's progress is kept.
            VM_Store<Word>(sp + 8, W(cursor));
            Skip(word, ctx);
            return sp;
        }
        // Word 2 is the array's start, which is what must be freed; the cursor in word 1 has
        // moved. The five words, 40 bytes, then leave the stack.
        MM_FREE(I(ReadWord(sp, 2)));
        ctx->other = I(ReadWord(sp, 3));
        ctx->self = I(ReadWord(sp, 4));
        Unmark(ctx);
        return sp + 8 * 5;
    }
    const Word top = ReadWord(sp, 0);
    if (top != 0) {
        ctx->self = I(top);
        Skip(word, ctx);
        return sp + 8;
    }
    ctx->other = I(ReadWord(sp, 1));
    ctx->self = I(ReadWord(sp, 2));
    Unmark(ctx);
    return sp + 8 * 3;
}

// Short path for targets that name one instance. A null result comes before any change to ctx or
// the stack, so DoPushEnv can still carry out the same instruction in full.
[[gnu::noinline]] uint8_t* VM_PushEnvSingle(uint8_t* sp, VMExecContext* ctx) {
    const int32_t target = VM_Load<int32_t>(sp);
    CInstance* const savedSelf = ctx->self;
    CInstance* const savedOther = ctx->other;
    CInstance* self = nullptr;
    if (target == -1 || target == -6) {
        self = savedSelf;
    } else if (target == -2) {
        self = savedOther;
    } else if (target >= 100000) {
        self = CInstance_FindById(target);
        if (!VM_InstanceIsLive(self)) return nullptr;
    } else {
        return nullptr;
    }
    ctx->self = self;
    ctx->other = savedSelf;
    return SingleRecord(ctx, sp + 4, savedSelf, savedOther);
}

// Counterpart for a finished three-word record; null again means nothing was changed and DoPopEnv
// has to do the work.
[[gnu::noinline]] uint8_t* VM_PopEnvSingle(uint8_t* sp, VMExecContext* ctx) {
    // 0 on top: the record's last instance (a many-record's marker and a pending instance are not).
    if (ReadWord(sp, 0) != 0) return nullptr;
    ctx->other = I(ReadWord(sp, 1));
    ctx->self = I(ReadWord(sp, 2));
    Unmark(ctx);
    return sp + 8 * 3;
}

// Drops the records opened since the stack stood at catchTop and gives self and other back the
// values they had before the outermost of them at the current depth. Marks of deeper calls are
// dropped too, but their saved values are not used.
void VM_AbandonWithRecords(VMExecContext* ctx, const uint8_t* catchTop) {
    const int64_t catchFromEnd = ctx->stackBlock + ctx->stackSize - catchTop;
    const VMWithMark* outermost = nullptr;
    VMWithMark restore{};
    // Equality counts as inside: with catchTop 64 bytes from the block's end, a record opened
    // right there has distance 64 and goes, while a 24-byte one opened at 40 ends at 64 and stays.
    while (!ctx->withMarks.empty() && ctx->withMarks.back().endFromBlockEnd >= catchFromEnd) {
        const VMWithMark& m = ctx->withMarks.back();
        if (m.depth == ctx->depth) {
            // Copied because pop_back destroys the mark; later passes overwrite it, so the
            // outermost one wins.
            restore = m;
            outermost = &restore;
        }
        if (m.array) MM_FREE(m.array);
        ctx->withMarks.pop_back();
    }
    if (outermost) {
        ctx->self = outermost->savedSelf;
        ctx->other = outermost->savedOther;
    }
}

// Frees the arrays of records at this depth and deeper without touching self or other. Stopping at
// the first shallower mark relies on marks being stored in call order.
void VM_DropWithRecords(VMExecContext* ctx, int32_t depth) {
    while (!ctx->withMarks.empty() && ctx->withMarks.back().depth >= depth) {
        if (CInstance** array = ctx->withMarks.back().array) MM_FREE(array);
        ctx->withMarks.pop_back();
    }
}

// ----- compiled code's with-statements -----

int32_t VM_WithBegin(WithState* state, CInstance** self, CInstance** other, int32_t target) {
    *state = WithState{*self, *other, nullptr, nullptr};
    switch (target) {
    case -7:
    case -5:
    case -4: return -1;
    case -1:
    case -6:
    case -2: {
        // A lone instance gets an array holding just the terminator, so the first VM_WithNext
        // steps onto the null and ends the loop.
        state->array = static_cast<CInstance**>(MM_ALLOC(sizeof(CInstance*), true));
        if (!state->array) return 0;  // refused: the block runs for nobody
        state->array[0] = nullptr;
        state->cursor = state->array + 1;
        if (target == -2) *self = state->savedOther;
        *other = state->savedSelf;
        return 1;
    }
    default: break;
    }
    if (target == -3 || (target >= 0 && target < 100000)) {
        const std::vector<CInstance*> list = Select(target);
        if (list.empty()) return 0;
        state->array = MakeArray(list);
        if (!state->array) return 0;
        state->cursor = state->array + list.size();
        *self = list.back();
        *other = state->savedSelf;
        return static_cast<int32_t>(list.size());
    }
    CInstance* inst = target >= 100000 ? CInstance_FindById(target) : nullptr;
    if (!VM_InstanceIsLive(inst)) return 0;
    state->array = static_cast<CInstance**>(MM_ALLOC(sizeof(CInstance*), true));
    if (!state->array) return 0;
    state->array[0] = nullptr;
    state->cursor = state->array + 1;
    *other = state->savedSelf;
    *self = inst;
    return 1;
}

// After false the cursor rests on the leading null, so VM_WithEnd must follow; another call would
// step in front of the array.
bool VM_WithNext(WithState* state, CInstance** self) {
    if (!state->array) return false;
    --state->cursor;
    if (!*state->cursor) return false;
    *self = *state->cursor;
    return true;
}

void VM_WithEnd(WithState* state, CInstance** self, CInstance** other) {
    // The array is null when nothing was selected, and clearing it afterwards makes a later
    // VM_WithNext answer false.
    if (state->array) MM_FREE(state->array);
    state->array = nullptr;
    state->cursor = nullptr;
    *self = state->savedSelf;
    *other = state->savedOther;
}
