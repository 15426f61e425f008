// vm_stack.cpp - the data-moving instructions: push of constants and of variables of every scope,
// pop into variables (with the delete and swap forms), popz and dup, and the two prepared forms.
#include <algorithm>
#include <vector>

#include "runtime/code/code_chunks.h"
#include "runtime/code/code_format.h"
#include "runtime/code/script.h"
#include "runtime/code/variable_builtins.h"
#include "runtime/code/variable_names.h"
#include "runtime/code/variables.h"
#include "runtime/gc/gc.h"
#include "runtime/instance/instance.h"
#include "runtime/object/object.h"
#include "runtime/object/script_ref.h"
#include "runtime/object/variable_map.h"
#include "runtime/script/script_convert.h"
#include "runtime/script/script_property.h"
#include "runtime/support/error.h"
#include "runtime/vm/vm_debug.h"
#include "runtime/vm/vm_internal.h"

// A key value as an array index: a real truncated toward zero (NaN and out of range give the lowest int32).
int32_t VM_KeyIndex(const RValue& v);

namespace {

constexpr uint32_t kRefIdMask = 0x0FFFFFFFu;

// A decoded variable reference with the values it took from the stack.
struct VarRef {
    int32_t id;
    int32_t index;
    int32_t instance;
    RValue container;  // -9 and -10
    RValue key;        // -10
};

// Pops the parts of a reference: the index, the instance, then the container values.
uint8_t* DecodeRef(uint32_t word, uint32_t ref, uint8_t* sp, VarRef* out) {
    out->id = static_cast<int32_t>(ref & kRefIdMask);
    out->index = ARRAY_INDEX_NONE;
    if (!(ref & VM_REF_NO_INDEX)) {
        out->index = VM_Load<int32_t>(sp);
        sp += 4;
    }
    if (ref & VM_REF_IMMEDIATE) {
        out->instance = VM_Immediate(word);
    } else {
        out->instance = VM_Load<int32_t>(sp);
        sp += 4;
    }
    if (ref & VM_REF_ID_OFFSET) out->instance = static_cast<int32_t>(static_cast<uint32_t>(out->instance) + 100000u);
    // Container values come with a scope the word names: the load-time check counts them from the
    // word, so a stack-supplied -9 or -10 selects no instance rather than taking values never pushed.
    if (!(ref & VM_REF_IMMEDIATE) && (out->instance == -9 || out->instance == -10)) out->instance = -4;
    Value_InitUndefined(&out->container);
    Value_InitUndefined(&out->key);
    if (out->instance == -9) {
        out->container = VM_LoadValue(sp);
        sp += 16;
    } else if (out->instance == -10) {
        out->container = VM_LoadValue(sp);
        out->key = VM_LoadValue(sp + 16);
        sp += 32;
    }
    return sp;
}

// Without an operand: the instance is the immediate, no index, variable id -1.
void ImmediateRef(uint32_t word, VarRef* out) {
    out->id = -1;
    out->index = ARRAY_INDEX_NONE;
    out->instance = VM_Immediate(word);
    Value_InitUndefined(&out->container);
    Value_InitUndefined(&out->key);
}

void ReleaseRef(VarRef* ref) {
    Value_Free(&ref->container);
    Value_Free(&ref->key);
}

CInstance* SelfInstance(VMExecContext* ctx) { return ctx->self; }

const char* VarName(VMExecContext* ctx, int32_t scope, int32_t id) {
    const char* name = Code_Variable_GetName(ctx->name, scope, id);
    return name ? name : "<unknown>";
}

const char* ObjectName(VMExecContext* ctx, int32_t instance) {
    if (instance == -1) {
        const CInstance* self = SelfInstance(ctx);
        return self && self->objectKind == OBJECT_KIND_INSTANCE ? Variable_ObjectNameForTarget(self->id) : "<unknown_object>";
    }
    return Variable_ObjectNameForTarget(instance);
}

// Slot `id` of an object whose slots hold local or global variables; null for an id below the
// slot range (it names no slot) or an object without slots.
RValue* ObjectSlot(JXObjectBase* obj, int32_t id) {
    if (!obj || obj->SlotCount() <= 0 || id < VARIABLE_SLOT_BASE) return nullptr;
    return obj->GetVariableSlot(id - VARIABLE_SLOT_BASE);
}

// The argument block of the current call, argument n (null outside it).
uint8_t* ArgumentEntry(int32_t n) {
    if (n < 0 || n >= g_ScriptArguments.count || !g_ScriptArguments.values) return nullptr;
    return reinterpret_cast<uint8_t*>(g_ScriptArguments.values) + 16 * n;
}

// The values of the Arguments object of the call `levels` steps outward from the Locals object
// (its slot 0): the object whose slots hold them, the Arguments object's element store. That store
// is a member under its own reserved id, never a member slot of a name ("length" may take any).
JXObjectBase* ArgumentsObjectAt(VMExecContext* ctx, int32_t levels) {
    JXObjectBase* scope = ctx->locals;
    for (int32_t i = 0; i < levels && scope; ++i) scope = scope->OuterScope();
    if (!scope || scope->SlotCount() <= 1) return nullptr;
    const RValue* s0 = scope->GetVariableSlot(0);
    if (s0->Kind() != KIND_OBJECT || !s0->obj) return nullptr;
    const CVariableMap* members = CScriptRef_BirthMembers(s0->obj);
    const RValue* store = members ? members->FindEntry(JS_MEMBER_ELEMENTS) : nullptr;
    return store && store->Kind() == KIND_OBJECT ? store->obj : nullptr;
}

// A member of an object, looked up along its prototypes by its name's member slot; null when
// absent or unset. A global object that numbers its globals apart holds the member at its name's
// global slot.
RValue* FindMember(JXObjectBase* obj, int32_t slot) {
    for (JXObjectBase* o = obj; o; o = o->Prototype()) {
        const int32_t s = Code_Variable_MemberSlotIn(o, slot, false);
        if (s < 0) continue;
        Object_MakeVariableAccessors(o, s);
        const CVariableMap* map = CScriptRef_BirthMembers(o);
        RValue* v = map ? map->FindEntry(s) : nullptr;
        if (v && v->Kind() != KIND_UNSET) return v;
    }
    return nullptr;
}

bool IsObjectValue(const RValue& v) { return (v.Kind() == KIND_OBJECT || v.Kind() == KIND_PTR) && v.obj; }

// ----- containers of the stack-top and indexed scopes -----

// Kinds that the script object model boxes into an object when a property of them is read.
bool IsBoxable(const RValue& v) {
    switch (v.Kind()) {
    case KIND_NUMBER:
    case KIND_INT32:
    case KIND_INT64:
    case KIND_STRING:
    case KIND_BOOL: return true;
    default: return false;
    }
}

// The object whose property a -9 or -10 access reads: the container itself, or its conversion to
// an object (which then replaces the container, so that releasing the reference frees it). Null
// when there is none; the error is thrown unless bad references are ignored (-9 only).
JXObjectBase* ContainerObject(VMExecContext* ctx, VarRef* ref, int32_t scope, bool keyed) {
    RValue& c = ref->container;
    if (IsObjectValue(c)) return c.obj;
    const int32_t id = ref->id;
    if (c.Kind() == KIND_UNSET || c.Kind() == KIND_UNDEFINED) {
        if (!keyed && g_VMBadRefsIgnored) return nullptr;
        VM_Throw(ctx, c.Kind() == KIND_UNSET ? 1 : 0, "Variable %s.%s(%d, %d) cannot be resolved.", "<unknown_object>",
                 VarName(ctx, scope, id), id, ref->index);
        return nullptr;
    }
    RValue boxed;
    Value_InitUndefined(&boxed);
    const int32_t answer = IsBoxable(c) || c.Kind() == KIND_NULL ? F_JS_ToObject(&boxed, &c) : 1;
    if (answer != 0 || !IsObjectValue(boxed)) {
        Value_Free(&boxed);
        if (answer != 2) VM_Throw(ctx, 0, "unable to convert to object");
        return nullptr;
    }
    Value_Free(&c);
    c = boxed;
    return c.obj;
}

// The member `id` of an object or its prototypes into result; an accessor runs its getter on obj.
void ReadMember(JXObjectBase* obj, int32_t id, int32_t index, RValue* result) {
    RValue* found = id >= VARIABLE_SLOT_BASE ? FindMember(obj, id - VARIABLE_SLOT_BASE) : nullptr;
    if (!found) return;
    if (JS_IsAccessorValue(found)) {
        const RValue accessor = *found;  // the getter may change the member
        Value_InitUndefined(result);
        JS_CallGetter(obj, result, &accessor);
        return;
    }
    Array_GetElement(result, found, index);
}

// The key of an indexed access as a property name (held by `name`); null when it has none.
const char* KeyName(const RValue& key, RValue* name) {
    Value_InitUndefined(name);
    if (F_JS_ToString(name, &key) != 0) return nullptr;
    return Value_StringTextOrNull(name);
}

// obj[key] through the property protocol: Array objects by key, others by the key's text.
void ReadKeyed(JXObjectBase* obj, VarRef* ref, RValue* result) {
    if (obj->ClassName() && std::strcmp(obj->ClassName(), "Array") == 0) {
        JS_GetPropertyByKey(&ref->container, &ref->key, result);
        return;
    }
    RValue name;
    if (const char* text = KeyName(ref->key, &name)) {
        RValue raw;
        JS_LookupProperty(obj, &raw, text);
        if (JS_IsAccessorValue(&raw)) {
            Value_InitUndefined(result);
            JS_CallGetter(obj, result, &raw);
        } else if (raw.Kind() != KIND_UNSET) {
            Value_CopyConstruct(result, &raw);  // lookups hand out raw copies
        }
    }
    Value_Free(&name);
}

// ----- variable read -----

// Reads the variable into result; answers success.
bool ReadVariable(VMExecContext* ctx, VarRef* ref, RValue* result) {
    const int32_t id = ref->id;
    switch (ref->instance) {
    case -1: return Variable_GetValue(ctx->self, id, ref->index, result);
    case -2: return Variable_GetValue(ctx->other, id, ref->index, result);
    case -5: return Variable_GetGlobal(id, ref->index, result);
    case -6:
        if (Variable_GetGlobalByte(id)) return Variable_GetGlobal(id, ref->index, result);
        return Variable_GetValue(ctx->self, id, ref->index, result);
    case -7: {
        RValue* slot = ObjectSlot(ctx->locals, id);
        return slot && Array_GetElement(result, slot, ref->index);
    }
    case -8: {
        if (id >= VARIABLE_SLOT_BASE && ctx->locals) {
            RValue* slot = ObjectSlot(ctx->locals, id);
            if (slot && Array_GetElement(result, slot, ref->index) && result->Kind() != KIND_UNSET) return true;
        }
        return ctx->self && Variable_GetValue(ctx->self, id, ref->index, result);
    }
    case -11: return Variable_GetGlobalScoped(id, ref->index, result);
    case -12:
        for (JXObjectBase* o = ctx->locals; o; o = o->OuterScope()) {
            if (id < VARIABLE_SLOT_BASE || id - VARIABLE_SLOT_BASE >= o->SlotCount()) continue;
            RValue* slot = o->GetVariableSlot(id - VARIABLE_SLOT_BASE);
            if (Array_GetElement(result, slot, ref->index) && result->Kind() != KIND_UNSET) return true;
        }
        return true;
    case -13: {
        const int32_t n = id & 0xFF, level = (id >> 8) & 0xFF;
        if (level == 0) {
            // The block holds only the arguments passed: a read past them reports the read rather
            // than taking whatever lies beyond.
            uint8_t* entry = ArgumentEntry(n);
            if (!entry) return false;
            const RValue arg = VM_LoadValue(entry);
            Value_Free(result);
            Value_CopyConstruct(result, &arg);
            return true;
        }
        JXObjectBase* args = ArgumentsObjectAt(ctx, level);
        if (!args) return false;
        Value_Free(result);
        Value_CopyConstruct(result, args->GetVariableSlot(n));
        return true;
    }
    case -9: {
        JXObjectBase* obj = ContainerObject(ctx, ref, -9, false);
        if (obj) ReadMember(obj, id, ref->index, result);
        if (result->Kind() == KIND_UNSET) Value_InitUndefined(result);
        return true;
    }
    case -10: {
        RValue& c = ref->container;
        if (c.Kind() == KIND_ARRAY) return Array_GetElement(result, &c, VM_KeyIndex(ref->key));
        JXObjectBase* obj = ContainerObject(ctx, ref, -10, true);
        if (obj) ReadKeyed(obj, ref, result);
        if (result->Kind() == KIND_UNSET) Value_InitUndefined(result);
        return true;
    }
    case -4: g_VariableNotFound = true; return false;
    case -14: Value_InitUnset(result); return true;
    default: {
        const bool ok = Variable_GetFromTarget(ref->instance, id, ref->index, result);
        if (!ok && g_VariableNotFound && !g_ArrayBoundsReport.failed) {
            VM_Error(ctx, "Unable to find any instance for object index '%d' name '%s'", ref->instance,
                     ObjectName(ctx, ref->instance));
            return true;
        }
        return ok;
    }
    }
}

uint8_t* PushVariable(uint32_t word, uint8_t* sp, VarRef* ref, VMExecContext* ctx) {
    RValue result;
    Value_InitUnset(&result);
    g_VariableNotFound = false;
    g_ArrayBoundsReport.failed = 0;
    const bool ok = ReadVariable(ctx, ref, &result);
    ReleaseRef(ref);
    (void)word;
    VM_ReportVariableRead(ctx, ok, result, ref->instance, ref->id, ref->index);
    sp -= 16;
    VM_StoreValue(sp, result);
    return sp;
}

}  // namespace

void VM_ReportVariableRead(VMExecContext* ctx, bool ok, const RValue& result, int32_t instance, int32_t id, int32_t index) {
    const bool unset = result.Kind() == KIND_UNSET && !g_CodeFormat.generational;
    // A read that left the value unset reports that it read nothing: also one through noone, which
    // finds no instance (the first report is the one a run ends with).
    if (unset && (ok || instance == -4)) {
        VM_Error(ctx, "Variable %s.%s(%d, %d) not set before reading it.", ObjectName(ctx, instance), VarName(ctx, instance, id), id,
                 index);
    } else if (!ok) {
        if (g_ArrayBoundsReport.failed) {
            const ArrayBoundsReport& b = g_ArrayBoundsReport;
            VM_Error(ctx, "Push :: Execution Error - Variable Index [%d,%d] out of range [%d,%d] - %d.%s(%d,%d)", b.row, b.column,
                     b.rowCount, b.rowLength, instance, VarName(ctx, instance, id), id, index);
        } else if (g_VariableNotFound) {
            VM_Error(ctx, "Unable to find any instance for object index '%d' name '%s'", instance, ObjectName(ctx, instance));
        } else {
            VM_Error(ctx, "Push :: Execution Error - Variable Get %d.%s(%d, %d)", instance, VarName(ctx, instance, id), id, index);
        }
    }
}

void VM_ReportStoreFailure(VMExecContext* ctx, int32_t instance, int32_t id, int32_t index) {
    if (g_ArrayBoundsReport.failed) {
        const ArrayBoundsReport& b = g_ArrayBoundsReport;
        VM_Error(ctx, "Pop :: Execution Error - Variable Index [%d,%d] out of range [%d,%d] - %d.%s(%d,%d)", b.row, b.column,
                 b.rowCount, b.rowLength, instance, VarName(ctx, instance, id), id, index);
    } else {
        VM_Error(ctx, "Pop :: Execution Error - Variable set failed %s - read only variable?", VarName(ctx, instance, id));
    }
}

// ----- push -----

namespace {
// Pushes a counted copy of a slot; a missing or unset slot (already reported) pushes undefined.
uint8_t* PushSlotCopy(uint8_t* sp, const RValue* slot) {
    RValue copy;
    if (slot && slot->Kind() != KIND_UNSET)
        Value_CopyConstruct(&copy, slot);
    else
        Value_InitUndefined(&copy);
    sp -= 16;
    VM_StoreValue(sp, copy);
    return sp;
}
}  // namespace

namespace {
// The common element read of a local array, a[i] with a number in a row-0 element in range:
// pushed without the generic reference decoding. Null when anything else is the case (the
// general path then reads and reports as usual).
uint8_t* PushLocalNumberElement(uint32_t bits, uint8_t* sp, VMExecContext* ctx) {
    const RValue* element = VM_NumberElement(ObjectSlot(ctx->locals, static_cast<int32_t>(bits & kRefIdMask)), VM_Load<int32_t>(sp));
    if (!element) return nullptr;
    g_VariableNotFound = false;
    g_ArrayBoundsReport.failed = 0;
    sp = sp + 4 - 16;
    VM_StoreValue(sp, *element);
    return sp;
}
}  // namespace

namespace {
// The common read of a whole variable of self, other or global holding a number: copied from its
// slot without the general decoding (what the general read leaves behind, too). Null otherwise.
inline uint8_t* PushDirectNumber(uint32_t word, uint32_t bits, uint8_t* sp, VMExecContext* ctx) {
    JXObjectBase* holder = VM_DirectHolder(word, bits, ctx);
    const RValue* slot = holder ? VM_ExistingVariableSlot(holder, static_cast<int32_t>(bits & kRefIdMask)) : nullptr;
    if (!slot || slot->Kind() != KIND_NUMBER) return nullptr;
    g_VariableNotFound = false;
    g_ArrayBoundsReport.failed = 0;
    sp -= 16;
    VM_StoreValue(sp, *slot);
    return sp;
}
}  // namespace

namespace {
// The common member read of an object value on the stack top (obj.name, whole): a plain member of
// the object or its prototypes, neither an accessor nor an array, copied into the container's
// place, as the general read does it. Null otherwise (the general path reads and reports).
uint8_t* PushStackTopMember(uint32_t bits, uint8_t* sp) {
    const RValue container = VM_LoadValue(sp);
    const auto id = static_cast<int32_t>(bits & kRefIdMask);
    if (!IsObjectValue(container) || id < VARIABLE_SLOT_BASE) return nullptr;
    // FindMember answers for a global object whose members sit apart from their names' slots too.
    const RValue* found = FindMember(container.obj, id - VARIABLE_SLOT_BASE);
    if (!found || found->Kind() == KIND_ARRAY || JS_IsAccessorValue(found)) return nullptr;
    RValue copy;
    Value_CopyConstruct(&copy, found);
    g_VariableNotFound = false;
    g_ArrayBoundsReport.failed = 0;
    // The member is copied before the container is let go: the container may hold the object's
    // last reference.
    VM_StoreValue(sp, copy);
    RValue old = container;
    Value_Free(&old);
    return sp;
}

// A whole local that is set, whatever it holds (the loop's own shape takes the numbers): a counted
// copy, as the general read makes it (an array read whole becomes its slot's from then on).
uint8_t* PushWholeLocal(uint32_t bits, uint8_t* sp, VMExecContext* ctx) {
    RValue* slot = ObjectSlot(ctx->locals, static_cast<int32_t>(bits & kRefIdMask));
    if (!slot || slot->Kind() == KIND_UNSET) return nullptr;
    if (slot->Kind() == KIND_ARRAY && slot->arr && !slot->arr->owner) slot->arr->owner = slot;
    g_VariableNotFound = false;
    g_ArrayBoundsReport.failed = 0;
    return PushSlotCopy(sp, slot);
}
}  // namespace

uint8_t* DoPush(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx) {
    if (!(word & VM_OPERAND_BIT)) {
        VarRef ref;
        ImmediateRef(word, &ref);
        return PushVariable(word, sp, &ref, ctx);
    }
    switch (VM_Type1(word)) {
    case VM_TYPE_REAL:
    case VM_TYPE_INT64:
        sp -= 8;
        std::memcpy(sp, operand, 8);
        return sp;
    case VM_TYPE_INT32:
    case VM_TYPE_BOOL:
    case VM_TYPE_FLOAT:
        sp -= 4;
        std::memcpy(sp, operand, 4);
        return sp;
    case VM_TYPE_IMMEDIATE:
        sp -= 4;
        VM_Store<int32_t>(sp, VM_Immediate(word));
        return sp;
    case VM_TYPE_STRING: {
        const uint32_t index = VM_Load<uint32_t>(operand);
        const auto& strings = g_CodeChunks.strings;
        StringRecord* rec = index < strings.size() && strings[index] ? StringRecord::New(strings[index]) : nullptr;
        sp -= 4;
        VM_Store<uint32_t>(sp, VMString_Put(rec));
        return sp;
    }
    case VM_TYPE_DEBUG_STRING: {
        // The texts of the code block the debugger is evaluating (none outside it).
        const char* text = VM_DebugString(VM_Load<uint32_t>(operand));
        sp -= 4;
        VM_Store<uint32_t>(sp, VMString_Put(text ? StringRecord::New(text) : nullptr));
        return sp;
    }
    case VM_TYPE_VARIABLE: {
        const uint32_t bits = VM_Load<uint32_t>(operand);
        // The common argument read: argument n of the current call, whole, level 0.
        if ((bits & (VM_REF_NO_INDEX | VM_REF_IMMEDIATE | VM_REF_ID_OFFSET | 0x0FFFFF00u)) == (VM_REF_NO_INDEX | VM_REF_IMMEDIATE) &&
            VM_Immediate(word) == -13)
            if (uint8_t* entry = ArgumentEntry(static_cast<int32_t>(bits & 0xFF))) {
                const RValue arg = VM_LoadValue(entry);
                RValue copy;
                if (arg.Kind() == KIND_NUMBER) copy = arg;
                else Value_CopyConstruct(&copy, &arg);
                sp -= 16;
                VM_StoreValue(sp, copy);
                return sp;
            }
        if ((bits & (VM_REF_NO_INDEX | VM_REF_IMMEDIATE | VM_REF_ID_OFFSET)) == VM_REF_IMMEDIATE && VM_Immediate(word) == -7)
            if (uint8_t* top = PushLocalNumberElement(bits, sp, ctx)) return top;
        if (uint8_t* top = PushDirectNumber(word, bits, sp, ctx)) return top;
        if ((bits & (VM_REF_NO_INDEX | VM_REF_IMMEDIATE | VM_REF_ID_OFFSET)) == (VM_REF_NO_INDEX | VM_REF_IMMEDIATE)) {
            if (VM_Immediate(word) == -9)
                if (uint8_t* top = PushStackTopMember(bits, sp)) return top;
            if (VM_Immediate(word) == -7)
                if (uint8_t* top = PushWholeLocal(bits, sp, ctx)) return top;
        }
        VarRef ref;
        sp = DecodeRef(word, bits, sp, &ref);
        return PushVariable(word, sp, &ref, ctx);
    }
    default: return sp;
    }
}

uint8_t* DoPushLocal(uint32_t, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx) {
    const int32_t id = static_cast<int32_t>(VM_Load<uint32_t>(operand) & kRefIdMask);
    JXScriptObject* locals = ctx->locals;
    // The common read: a number in the slot array is copied as it is.
    const int32_t s = id - VARIABLE_SLOT_BASE;
    if (locals && locals->slots && s >= 0 && s < locals->slotCount && locals->slots[s].Kind() == KIND_NUMBER) {
        sp -= 16;
        VM_StoreValue(sp, locals->slots[s]);
        return sp;
    }
    RValue* slot = ObjectSlot(locals, id);
    if (!slot || slot->Kind() == KIND_UNSET)
        VM_Error(ctx, "local variable %s(%d, %d) not set before reading it.", VarName(ctx, -7, id), id, ARRAY_INDEX_NONE);
    return PushSlotCopy(sp, slot);
}

uint8_t* DoPushGlobal(uint32_t, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx) {
    const int32_t id = static_cast<int32_t>(VM_Load<uint32_t>(operand) & kRefIdMask);
    RValue* slot = ObjectSlot(Variable_GlobalObject(), id);
    if (!slot || slot->Kind() == KIND_UNSET)
        VM_Error(ctx, "global variable name '%s' index (%d) not set before reading it.", VarName(ctx, -5, id), id);
    return PushSlotCopy(sp, slot);
}

uint8_t* DoPushBuiltin(uint32_t, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx) {
    const int32_t index = static_cast<int32_t>(VM_Load<uint32_t>(operand) & kRefIdMask);
    const int32_t count = Variable_BuiltIn_Count();
    RValue v;
    Value_InitUndefined(&v);
    v.kind = KIND_NUMBER;
    if (index < count) {
        const BuiltInVariable* var = Variable_BuiltIn_Get(index);
        if (var && var->getter) var->getter(nullptr, ARRAY_INDEX_NONE, &v);
    } else {
        VM_Error(ctx, "DoPushBuiltin :: variable index is out of range %d max is %d", index, count);
    }
    sp -= 16;
    VM_StoreValue(sp, v);
    return sp;
}

uint8_t* DoPushImmediate(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext*) {
    sp -= 4;
    VM_Store<int32_t>(sp, VM_Immediate(word));
    return sp;
}

// ----- pop -----

namespace {

// The popped value as an RValue, by its stack type; false for a type that is no value.
bool TakeValue(int32_t type, bool intoVariable, uint8_t** sp, RValue* value) {
    Value_InitUnset(value);
    switch (type) {
    case VM_TYPE_REAL: Value_InitUndefined(value); value->val = VM_Load<double>(*sp); value->kind = KIND_NUMBER; *sp += 8; return true;
    case VM_TYPE_INT32: Value_InitUndefined(value); value->val = VM_Load<int32_t>(*sp); value->kind = KIND_NUMBER; *sp += 4; return true;
    case VM_TYPE_FLOAT: Value_InitUndefined(value); value->val = VM_Load<float>(*sp); value->kind = KIND_NUMBER; *sp += 4; return true;
    case VM_TYPE_INT64: {
        const int64_t i = VM_Load<int64_t>(*sp);
        Value_InitUndefined(value);
        if (intoVariable) {
            value->v64 = i;
            value->kind = KIND_INT64;
        } else {
            value->val = static_cast<double>(i);
            value->kind = KIND_NUMBER;
        }
        *sp += 8;
        return true;
    }
    case VM_TYPE_BOOL:
        Value_InitUndefined(value);
        value->val = VM_Load<int32_t>(*sp) ? 1.0 : 0.0;
        value->kind = KIND_BOOL;
        *sp += 4;
        return true;
    case VM_TYPE_STRING: VMString_ToValue(VM_Load<uint32_t>(*sp), value); *sp += 4; return true;
    case VM_TYPE_VARIABLE: *value = VM_LoadValue(*sp); *sp += 16; return true;
    default: return false;
    }
}

uint8_t* PushBool(uint8_t* sp, bool b) {
    RValue v;
    Value_InitUndefined(&v);
    v.val = b ? 1.0 : 0.0;
    v.kind = KIND_BOOL;
    sp -= 16;
    VM_StoreValue(sp, v);
    return sp;
}

// Stores into a Locals object's slot under its collector context.
void StoreSlot(JXObjectBase* owner, RValue* slot, const RValue* value, int32_t index) {
    GC_PushContext(owner);
    Value_AssignIndexed(slot, value, index);
    GC_PopContext();
}

// Whether stores into an object go through the property protocol: it has the hooks of a script
// object. Instances and bare slot holders keep the direct member store.
bool UsesPropertyProtocol(JXObjectBase* obj) {
    return obj->objectKind != OBJECT_KIND_INSTANCE && JS_ResolveGetOwnHook(obj) != nullptr;
}

bool IsSpecialClass(const JXObjectBase* obj) {
    return obj->ClassName() && (std::strcmp(obj->ClassName(), "Array") == 0 || std::strcmp(obj->ClassName(), "Arguments") == 0);
}

// obj.member = value, `id` the member name's id and `slot` obj's member of that name (null when
// it has none yet). An own writable data member of an ordinary object is written in place (it
// keeps its attributes); everything else goes through the property protocol, which calls setters
// (own or inherited), honours read-only members up the chain and adds new members.
void StoreMember(JXObjectBase* obj, int32_t id, RValue* slot, RValue* value) {
    const bool existed = slot && slot->Kind() != KIND_UNSET;
    const char* name = UsesPropertyProtocol(obj) ? Code_Variable_GetName("", -9, id) : nullptr;
    const bool inPlace = existed && !JS_IsAccessorValue(slot) && (slot->flags & PROP_WRITABLE) && !IsSpecialClass(obj) &&
                         JS_ResolveDefineHook(obj) == JS_DefineOwnProperty;
    if (name && !inPlace) {
        JS_Put(obj, value, name, false);
        return;
    }
    // An instance's accessor member (a built-in variable's, or one a script defined) runs its
    // setter on the instance, as an accessor member of any other object does.
    if (existed && obj->IsInstance() && JS_IsAccessorValue(slot)) {
        const RValue accessor = *slot;  // the setter may change the member
        JS_CallSetter(obj, value, &accessor);
        return;
    }
    if (!existed && !obj->IsExtensible()) return;
    if (existed && !(slot->flags & PROP_WRITABLE)) return;
    if (!slot) {
        const int32_t s = Code_Variable_MemberSlotIn(obj, id - VARIABLE_SLOT_BASE, true);
        if (s < 0) return;
        slot = obj->GetVariableSlot(s);
    }
    const uint32_t flags = existed ? slot->flags : (PROP_ENUMERABLE | PROP_CONFIGURABLE | PROP_WRITABLE);
    GC_PushContext(obj);
    Value_Assign(slot, value);
    GC_PopContext();
    slot->flags = flags;
}

// obj[key] = value (or delete obj[key]) through the property protocol, by the key's text.
void StoreKeyed(VMExecContext* ctx, JXObjectBase* obj, const RValue& key, RValue* value, bool deleteForm, uint8_t** sp) {
    RValue name;
    Value_InitUndefined(&name);
    const int32_t answer = F_JS_ToString(&name, &key);
    const char* text = answer == 0 ? Value_StringTextOrNull(&name) : nullptr;
    if (answer == 1) VM_Throw(ctx, 0, "could not convert array-style access key to a string");
    if (text && deleteForm) {
        RValue out;
        Value_InitUndefined(&out);
        JSDeletePropertyHook hook = JS_ResolveDeleteHook(obj);
        (hook ? hook : JS_DefaultDeleteProperty)(obj, &out, text, false);
        *sp -= 16;
        VM_StoreValue(*sp, out);
    } else if (text) {
        // An instance's own accessor member runs its setter: an instance answers the property
        // protocol with no members, so the protocol alone would replace the member.
        const int32_t id = obj->IsInstance() ? Code_Variable_Find(obj, text) : -1;
        Object_MakeVariableAccessors(obj, id);
        const RValue* own = id >= 0 && obj->variableMap ? obj->variableMap->FindEntry(id) : nullptr;
        if (own && JS_IsAccessorValue(own)) {
            const RValue accessor = *own;
            JS_CallSetter(obj, value, &accessor);
        } else {
            JS_Put(obj, value, text, false);
        }
    }
    Value_Free(&name);
}

// The store; answers success. `pushed` receives the answer of a delete form.
bool StoreVariable(VMExecContext* ctx, VarRef* ref, RValue* value, bool deleteForm, uint8_t** sp) {
    const int32_t id = ref->id;
    switch (ref->instance) {
    case -1: return Variable_SetValue(ctx->self, id, ref->index, value);
    case -2: return Variable_SetValue(ctx->other, id, ref->index, value);
    case -5: Variable_SetGlobal(id, ref->index, value); return true;
    case -6:
    case -8:
        if (Variable_GetGlobalByte(id)) {
            Variable_SetGlobal(id, ref->index, value);
            return true;
        }
        return Variable_SetValue(ctx->self, id, ref->index, value);
    case -7: {
        JXScriptObject* locals = ctx->locals;
        if (deleteForm) {
            RValue* slot = ObjectSlot(locals, id);
            *sp = PushBool(*sp, slot && slot->Kind() == KIND_UNDEFINED);
            return true;
        }
        if (!locals) return false;
        if (locals->slotCount <= 0) return true;
        RValue* slot = ObjectSlot(locals, id);
        if (!slot) return false;
        StoreSlot(locals, slot, value, ref->index);
        return true;
    }
    case -11:
        if (deleteForm) {
            *sp = PushBool(*sp, Variable_DeleteGlobal(id, ref->index));
            return true;
        }
        Variable_SetGlobalScoped(id, ref->index, value);
        return true;
    case -12:
        for (JXObjectBase* o = ctx->locals; o; o = o->OuterScope()) {
            if (id < VARIABLE_SLOT_BASE || id - VARIABLE_SLOT_BASE >= o->SlotCount()) continue;
            RValue* slot = o->GetVariableSlot(id - VARIABLE_SLOT_BASE);
            if (slot->Kind() == KIND_UNSET) continue;
            if (deleteForm) {
                const bool configurable = (slot->flags & PROP_CONFIGURABLE) != 0;
                if (configurable) {
                    RValue undefined;
                    Value_InitUndefined(&undefined);
                    StoreSlot(o, slot, &undefined, ARRAY_INDEX_NONE);
                }
                *sp = PushBool(*sp, configurable);
                return true;
            }
            StoreSlot(o, slot, value, ref->index);
            return true;
        }
        if (deleteForm) {
            *sp = PushBool(*sp, false);
            return true;
        }
        return false;
    case -13: {
        const int32_t n = id & 0xFF, level = (id >> 8) & 0xFF;
        if (deleteForm) {
            *sp = PushBool(*sp, false);
            return true;
        }
        if (level == 0) {
            // Nor is there anywhere to store past them.
            uint8_t* entry = ArgumentEntry(n);
            if (!entry) {
                VM_Error(ctx, "Unable to find any instance for argument scope '%d / %d'", n, level);
                return true;
            }
            RValue arg = VM_LoadValue(entry);
            Value_Assign(&arg, value);
            VM_StoreValue(entry, arg);
            return true;
        }
        JXObjectBase* args = ArgumentsObjectAt(ctx, level);
        if (!args) {
            VM_Error(ctx, "Unable to find any instance for argument scope '%d / %d'", n, level);
            return true;
        }
        StoreSlot(args, args->GetVariableSlot(n), value, ARRAY_INDEX_NONE);
        return true;
    }
    case -9: {
        RValue& c = ref->container;
        if (IsObjectValue(c) && id >= VARIABLE_SLOT_BASE) {
            JXObjectBase* obj = c.obj;
            const int32_t s = Code_Variable_MemberSlotIn(obj, id - VARIABLE_SLOT_BASE, false);
            Object_MakeVariableAccessors(obj, s);
            RValue* slot = s >= 0 ? obj->FindVariableSlot(s) : nullptr;
            if (deleteForm) {
                const bool configurable = !slot || slot->Kind() == KIND_UNSET || (slot->flags & PROP_CONFIGURABLE);
                if (slot && configurable) {
                    RValue unset;
                    Value_InitUnset(&unset);
                    StoreSlot(obj, slot, &unset, ARRAY_INDEX_NONE);
                }
                *sp = PushBool(*sp, configurable);
                return true;
            }
            StoreMember(obj, id, slot, value);
            return true;
        }
        if (g_VMBadRefsIgnored) {
            if (deleteForm) *sp = VM_PushReal(*sp, 0.0);
            return true;
        }
        VM_Throw(ctx, 0, "Variable %s.%s(%d, %d) cannot be resolved.", "<unknown_object>", VarName(ctx, -9, id), id, ref->index);
        return true;
    }
    case -10: {
        RValue& c = ref->container;
        if (c.Kind() == KIND_ARRAY && !deleteForm) {
            Value_AssignIndexed(&c, value, VM_KeyIndex(ref->key));
            return true;
        }
        if (c.Kind() == KIND_OBJECT && c.obj) {
            StoreKeyed(ctx, c.obj, ref->key, value, deleteForm, sp);
            return true;
        }
        if (g_VMBadRefsIgnored) {
            // The delete form answers on the stack whatever the container, as the member form does.
            if (deleteForm) *sp = VM_PushReal(*sp, 0.0);
            return true;
        }
        VM_Throw(ctx, 0, "Variable %s[%s](%d, %d) cannot be resolved.", "<unknown_object>", VarName(ctx, -10, id), id, ref->index);
        return true;
    }
    default:
        if (ref->instance >= 0) return Variable_SetOnTarget(ref->instance, id, ref->index, value);
        VM_Error(ctx, "Pop :: Execution Error - Variable references invalid object (%d).%s", ref->instance,
                 VarName(ctx, ref->instance, id));
        return true;
    }
}

// The swap form: the top entry moves below the L bytes under it; the top then moves by D bytes.
uint8_t* PopSwap(uint32_t word, uint8_t* sp) {
    const int32_t size = VM_StackSize(VM_Type2(word));
    const int32_t l = 4 * static_cast<int8_t>(word & 0xFF);
    const int32_t d = 4 * static_cast<int8_t>((word >> 8) & 0xFF);
    if (size > 0 && l >= 0) {
        uint8_t saved[16];
        std::memcpy(saved, sp, static_cast<size_t>(size));
        std::memmove(sp, sp + size, static_cast<size_t>(l));
        std::memcpy(sp + l, saved, static_cast<size_t>(size));
    }
    return sp + d;
}

}  // namespace

CInstance* VM_LiveInstanceById(int32_t id) {
    // Without a world nothing is selected, as the variable services answer then.
    if (!g_VariableWorldSelects) return nullptr;
    CInstance* inst = CInstance_FindById(id);
    return inst && inst->IsLive() ? inst : nullptr;
}

int32_t VM_KeyIndex(const RValue& v) {
    const double d = v.Kind() == KIND_NUMBER || v.Kind() == KIND_BOOL ? v.val
                     : v.Kind() == KIND_INT32                         ? v.v32
                     : v.Kind() == KIND_INT64                         ? static_cast<double>(v.v64)
                                                                      : 0.0;
    return (d > -2147483649.0 && d < 2147483648.0) ? static_cast<int32_t>(d) : INT32_MIN;
}

uint8_t* DoPop(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx) {
    const int32_t type1 = VM_Type1(word), type2 = VM_Type2(word);
    if (type1 == VM_TYPE_IMMEDIATE) return PopSwap(word, sp);
    if (type1 != VM_TYPE_INT32 && type1 != VM_TYPE_VARIABLE) {
        VM_Error(ctx, "Pop :: Execution Error - Instruction malformed");
        return sp;
    }
    VarRef ref;
    RValue value;
    Value_InitUnset(&value);
    bool deleteForm = false;
    const bool valueFirst = type1 == VM_TYPE_INT32;
    auto takeRef = [&]() {
        if (word & VM_OPERAND_BIT)
            sp = DecodeRef(word, VM_Load<uint32_t>(operand), sp, &ref);
        else
            ImmediateRef(word, &ref);
    };
    auto takeValue = [&]() -> bool {
        if (!valueFirst && type2 == VM_TYPE_DELETE) {
            deleteForm = true;
            return true;
        }
        if (!valueFirst && type2 == VM_TYPE_UNDEFINED) return true;
        return TakeValue(type2, !valueFirst, &sp, &value);
    };
    bool ok;
    if (valueFirst) {
        ok = takeValue();
        takeRef();
    } else {
        takeRef();
        ok = takeValue();
    }
    if (!ok) {
        VM_Error(ctx, "Pop :: Execution Engine");
        ReleaseRef(&ref);
        return sp;
    }
    if (!valueFirst && type2 == VM_TYPE_UNDEFINED && ref.instance == -12) {
        if (ref.id != VARIABLE_SLOT_BASE)
            if (RValue* slot = ObjectSlot(ctx->locals, ref.id)) {
                RValue undefined;
                Value_InitUndefined(&undefined);
                StoreSlot(ctx->locals, slot, &undefined, ref.index);
            }
        ReleaseRef(&ref);
        return sp;
    }
    if (deleteForm && (ref.instance == -9 || ref.instance == -10) && ref.container.Kind() == KIND_UNSET) {
        VM_Throw(ctx, 1, "Cannot find variable to delete");
        ReleaseRef(&ref);
        return sp;
    }
    if (g_CodeFormat.generational && !deleteForm && value.Kind() == KIND_UNSET) {
        VM_Throw(ctx, 1, "Attempting to set variable %s to an invalid value", VarName(ctx, ref.instance, ref.id));
        ReleaseRef(&ref);
        return sp;
    }
    if (word & VM_OPERAND_BIT && (VM_Load<uint32_t>(operand) & VM_REF_DROP_CONFIGURABLE)) value.flags &= ~PROP_CONFIGURABLE;
    g_ArrayBoundsReport.failed = 0;
    const bool stored = StoreVariable(ctx, &ref, &value, deleteForm, &sp);
    if (!stored || g_ArrayBoundsReport.failed) VM_ReportStoreFailure(ctx, ref.instance, ref.id, ref.index);
    Value_Free(&value);
    ReleaseRef(&ref);
    return sp;
}

uint8_t* DoPopLocalFast(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx) {
    const uint32_t ref = VM_Load<uint32_t>(operand);
    int32_t index = ARRAY_INDEX_NONE;
    if (!(ref & VM_REF_NO_INDEX)) {
        index = VM_Load<int32_t>(sp);
        sp += 4;
    }
    if (!(ref & VM_REF_IMMEDIATE)) sp += 4;
    (void)word;
    const int32_t id = static_cast<int32_t>(ref & kRefIdMask);
    JXScriptObject* locals = ctx->locals;
    if (locals && locals->slotCount > 0) {
        RValue* slot = ObjectSlot(locals, id);
        if (slot) {
            // The common store of a number into a whole local needs neither the collector's
            // context nor a release of the old value's record.
            const RValue value = VM_LoadValue(sp);
            if (index == ARRAY_INDEX_NONE && value.Kind() == KIND_NUMBER && !Value_NeedsRelease(slot) && slot->Kind() != KIND_OBJECT) {
                slot->val = value.val;
                slot->kind = KIND_NUMBER;
                sp += 16;
                return sp;
            }
            if (index != ARRAY_INDEX_NONE && value.Kind() == KIND_NUMBER && VM_StoreNumberElement(slot, index, value)) return sp + 16;
            GC_PushContext(locals);
            Value_AssignIndexed(slot, &value, index);
            GC_PopContext();
        } else {
            VM_Error(ctx, "Pop :: Execution Error - Variable set failed %s - read only variable?", VarName(ctx, -7, id));
        }
    }
    VM_ReleaseEntry(sp);
    return sp + 16;
}

// ----- prepared forms of push and pop for common shapes (chosen by VMBuffer::Prepare) -----

uint8_t* DoPushConstant8(uint32_t, uint8_t* sp, const uint8_t* operand, VMExecContext*) {
    sp -= 8;
    std::memcpy(sp, operand, 8);
    return sp;
}

uint8_t* DoPushConstant4(uint32_t, uint8_t* sp, const uint8_t* operand, VMExecContext*) {
    sp -= 4;
    std::memcpy(sp, operand, 4);
    return sp;
}

uint8_t* DoPushVariableDirect(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx) {
    if (uint8_t* top = PushDirectNumber(word, VM_Load<uint32_t>(operand), sp, ctx)) return top;
    return DoPush(word, sp, operand, ctx);
}

// The number a direct store writes, as the general store would write it: a reference that drops
// the configurable attribute drops it from the stored flags too.
inline RValue DirectStoreValue(const uint8_t* sp, uint32_t bits) {
    RValue value = VM_LoadValue(sp);
    if (bits & VM_REF_DROP_CONFIGURABLE) value.flags &= ~PROP_CONFIGURABLE;
    return value;
}

uint8_t* DoPopVariableDirect(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx) {
    // A number into an existing whole variable that holds nothing counted is written in place:
    // the general store would copy it whole the same way.
    const uint32_t bits = VM_Load<uint32_t>(operand);
    JXObjectBase* holder = VM_DirectHolder(word, bits, ctx);
    if (!holder) return DoPop(word, sp, operand, ctx);
    const int32_t id = static_cast<int32_t>(bits & kRefIdMask);
    if (RValue* slot = VM_ExistingVariableSlot(holder, id)) {
        if (VM_LoadValue(sp).Kind() == KIND_NUMBER && !Value_NeedsRelease(slot)) {
            g_ArrayBoundsReport.failed = 0;
            *slot = DirectStoreValue(sp, bits);
            return sp + 16;
        }
        return DoPop(word, sp, operand, ctx);
    }
    // A number into a variable self or other does not have yet (an instance's create event
    // giving it its variables): the new member is made and written here, as the general store
    // would make it and then copy the number over its fresh entry. The global object's stores
    // keep their own path.
    const int32_t s = id - VARIABLE_SLOT_BASE;
    const int32_t immediate = VM_Immediate(word);
    if ((immediate == -1 || immediate == -2) && s >= 0 && holder->SlotCount() > 0 && VM_LoadValue(sp).Kind() == KIND_NUMBER) {
        g_ArrayBoundsReport.failed = 0;
        *holder->GetOrAddVariableDirect(s) = DirectStoreValue(sp, bits);
        return sp + 16;
    }
    return DoPop(word, sp, operand, ctx);
}

uint8_t* DoConvRealToVar(uint32_t, uint8_t* sp, const uint8_t*, VMExecContext*) {
    RValue v;
    v.val = VM_Load<double>(sp);
    v.flags = 0;
    v.kind = KIND_NUMBER;
    sp -= 8;
    VM_StoreValue(sp, v);
    return sp;
}

uint8_t* DoConvIntToVar(uint32_t, uint8_t* sp, const uint8_t*, VMExecContext*) {
    const int32_t i = VM_Load<int32_t>(sp);
    sp -= 12;
    RValue v;
    v.val = i;
    v.flags = 0;
    v.kind = KIND_NUMBER;
    VM_StoreValue(sp, v);
    return sp;
}

// ----- popz and dup -----

uint8_t* VM_DoBreak(uint32_t word, uint8_t* sp, VMExecContext* ctx) {
    // The compiler's array-index check: the index on top stays where it is.
    if ((word & 0xFFFF) == kBreakArrayIndexCheck) {
        const int32_t index = VM_Load<int32_t>(sp);
        if (index < 0)
            VM_Error(ctx, "Array index must be positive");
        else if (index >= kBreakArrayIndexLimit)
            VM_Error(ctx, "Array index must be < %d", kBreakArrayIndexLimit);
    }
    // Breakpoint and step words (immediate 0) belong to the remote debugger; any other does nothing.
    if ((word & 0xFFFF) == 0) return VM_DebugBreak(word, sp, ctx);
    return sp;
}

uint8_t* DoPopNull(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* ctx) {
    if (VM_OpcodeByte(word) == 0xFF) return VM_DoBreak(word, sp, ctx);
    switch (VM_Type1(word)) {
    case VM_TYPE_REAL:
    case VM_TYPE_INT64: return sp + 8;
    case VM_TYPE_FLOAT:
    case VM_TYPE_INT32:
    case VM_TYPE_BOOL: return sp + 4;
    case VM_TYPE_STRING: StringRecord::Release(VMString_Take(VM_Load<uint32_t>(sp))); return sp + 4;
    case VM_TYPE_VARIABLE: {
        RValue v = VM_LoadValue(sp);
        if (v.Kind() == KIND_UNSET) VM_Throw(ctx, 1, "DoPopNull : Could not find variable");
        VM_ReleaseEntry(sp);
        return sp + 16;
    }
    default: return sp;
    }
}

namespace {

// A copy of one entry of a type into dst (values with counting, strings as new records).
void CopyEntry(int32_t type, uint8_t* dst, const uint8_t* src) {
    if (type == VM_TYPE_VARIABLE) {
        const RValue v = VM_LoadValue(src);
        RValue copy;
        Value_CopyConstruct(&copy, &v);
        VM_StoreValue(dst, copy);
    } else if (type == VM_TYPE_STRING) {
        const StringRecord* rec = VMString_Peek(VM_Load<uint32_t>(src));
        VM_Store<uint32_t>(dst, VMString_Put(rec ? StringRecord::New(rec->text) : nullptr));
    } else {
        std::memcpy(dst, src, static_cast<size_t>(VM_StackSize(type)));
    }
}

}  // namespace

uint8_t* DoDup(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* ctx) {
    const int32_t type = static_cast<int32_t>((word >> 16) & 0xFF);
    if (type > VM_TYPE_STRING) return sp;
    const int32_t size = VM_StackSize(type);
    // Swap mode: bits 8-14. Bit 15 belongs to the normal mode's "one entry at depth n" form.
    if (word & 0x7F00) {
        if (type != VM_TYPE_VARIABLE) {
            Error_Runtime("Argument type %d currently unhandled by DoDup swap mode", type);
            return sp;
        }
        // Rotation: the B values below the top A values come up, each group keeps its order.
        const size_t a = 16 * ((word >> 4) & 0xF), b = 16 * (word & 0xF);
        if (a == 0 || b == 0) return sp;  // nothing moves
        std::vector<uint8_t> top(sp, sp + a);
        std::memmove(sp, sp + a, b);
        std::memcpy(sp + b, top.data(), a);
        return sp;
    }
    const int32_t n = static_cast<int32_t>(word & 0x7FFF);
    // A copy near the block's end grows the block, as a push at its guard does (past the largest
    // stack the growth reports the overflow and stops the run).
    if (word & 0x8000) {
        if (sp - ctx->stackBlock < size + 1024) {
            uint8_t* const grown = VM_EnsureStackRoom(sp, ctx, size);
            if (!grown) return sp;
            sp = grown;
        }
        uint8_t* dst = sp - size;
        CopyEntry(type, dst, sp + static_cast<ptrdiff_t>(n) * size);
        return dst;
    }
    const int64_t bytes = static_cast<int64_t>(n + 1) * size;
    if (sp - ctx->stackBlock < bytes + 1024) {
        uint8_t* const grown = VM_EnsureStackRoom(sp, ctx, bytes);
        if (!grown) return sp;
        sp = grown;
    }
    uint8_t* dst = sp - bytes;
    for (int32_t i = 0; i <= n; ++i) CopyEntry(type, dst + static_cast<ptrdiff_t>(i) * size, sp + static_cast<ptrdiff_t>(i) * size);
    return dst;
}
