// builtins_ds_stack.cpp - the ds_stack built-ins.
#include "data/ds/ds_builtins_util.h"
#include "data/ds/ds_stack.h"
#include "runtime/code/function_registry.h"

namespace {

// Backs the ds_stack script functions. A handler turns argument 0 into a stack of g_DsStacks and
// stops on null, the missing index having been reported during that lookup. Because DsRoutine
// empties the result before each handler runs, a path that writes nothing answers undefined.
CDS_Stack* StackArg(const RValue* args, int i = 0) { return DsArg_Container(g_DsStacks, args, i); }

void F_DsStackCreate(RValue* result, CInstance*, CInstance*, int, RValue*) { Value_SetReal(result, DsStack_Create()); }

void F_DsStackDestroy(RValue*, CInstance*, CInstance*, int, RValue* args) {
    // The lookup comes first so that a missing index is reported and neither Take nor delete is
    // reached.
    if (StackArg(args)) delete g_DsStacks.Take(JXGI32(args, 0));
}

void F_DsStackClear(RValue*, CInstance*, CInstance*, int, RValue* args) {
    if (CDS_Stack* stack = StackArg(args)) stack->Clear();
}

void F_DsStackCopy(RValue*, CInstance*, CInstance*, int, RValue* args) {
    DsArg_CopyInto(g_DsStacks, args);
}

void F_DsStackSize(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    if (CDS_Stack* stack = StackArg(args)) Value_SetReal(result, stack->GetCount());
}

void F_DsStackEmpty(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    if (CDS_Stack* stack = StackArg(args)) Value_SetReal(result, stack->Empty() ? 1 : 0);
}

void F_DsStackPush(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
    // Values start at args[1] and go in argument order, so pushing 1, 2, 3 leaves 3 on top. With
    // the index alone nothing is pushed.
    if (CDS_Stack* stack = StackArg(args))
        for (int i = 1; i < argc; ++i) stack->Push(&args[i]);
}

// The popped value passes to the result; the slot is left empty. An empty stack answers
// undefined, as top does, so that a script can tell "nothing left" from a stored 0.
void F_DsStackPop(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    CDS_Stack* stack = StackArg(args);
    if (!stack) return;
    RValue* slot = stack->Pop();
    if (!slot) {
        Value_Free(result);
        return;
    }
    // The slot must be copied before it is released: the release ends the stack's hold on the
    // value.
    DsSlot_CopyOut(result, slot);
    DsSlot_Release(slot);
}

void F_DsStackTop(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    // Top gives a slot that stays in the stack. A null one, from an empty stack, becomes undefined
    // in DsResult_CopySlot.
    if (CDS_Stack* stack = StackArg(args)) DsResult_CopySlot(result, stack->Top());
}

void F_DsStackWrite(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    if (CDS_Stack* stack = StackArg(args)) DsResult_WriteText(result, stack);
}

void F_DsStackRead(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
    if (CDS_Stack* stack = StackArg(args)) {
        const char* text = JXGS(args, 1);
        // Two arguments always read as non-legacy, since the flag needs exactly three.
        stack->ReadFromString(text, DsArg_LegacyFlag(argc, args));
    }
}

}  // namespace

void Builtins_RegisterDsStack() {
    Code_Function_Add("ds_stack_create", DsRoutine<F_DsStackCreate>, 0, 1);
    Code_Function_Add("ds_stack_destroy", DsRoutine<F_DsStackDestroy>, 1, 1);
    Code_Function_Add("ds_stack_clear", DsRoutine<F_DsStackClear>, 1, 1);
    Code_Function_Add("ds_stack_copy", DsRoutine<F_DsStackCopy>, 2, 1);
    Code_Function_Add("ds_stack_size", DsRoutine<F_DsStackSize>, 1, 1);
    Code_Function_Add("ds_stack_empty", DsRoutine<F_DsStackEmpty>, 1, 1);
    // Registered with -1 where the others give a fixed argument count, because the handler loops
    // up to argc.
    Code_Function_Add("ds_stack_push", DsRoutine<F_DsStackPush>, -1, 1);
    Code_Function_Add("ds_stack_pop", DsRoutine<F_DsStackPop>, 1, 1);
    Code_Function_Add("ds_stack_top", DsRoutine<F_DsStackTop>, 1, 1);
    Code_Function_Add("ds_stack_write", DsRoutine<F_DsStackWrite>, 1, 1);
    Code_Function_Add("ds_stack_read", DsRoutine<F_DsStackRead>, 2, 1);
}
