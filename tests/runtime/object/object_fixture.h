// object_fixture.h - a started object model and collector for tests: a name table standing in
// for the variable tables, a "dispose" protocol that counts calls, and a root list the test owns.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "runtime/gc/gc.h"
#include "runtime/gc/gc_generation.h"
#include "runtime/object/object.h"
#include "runtime/object/object_registry.h"
#include "runtime/object/object_services.h"
#include "runtime/object/script_ref.h"
#include "runtime/object/slot_pool.h"
#include "runtime/object/variable_map.h"

class ObjectFixture : public ::testing::Test {
public:
    static inline ObjectFixture* current = nullptr;

    std::map<std::string, int32_t> names;
    std::vector<JXObjectBase*> roots;   // rooted for every collection
    std::map<JXObjectBase*, int> disposeCalls;
    std::vector<JXObjectBase*> disposeOrder;  // every dispose call's object, in call order
    // Set when a dispose call finds an object its object refers to already emptied.
    bool disposeSawEmptied = false;
    // When set, every dispose call makes a new object (unreachable) and records it here.
    bool disposeAllocates = false;
    std::vector<JXObjectBase*> madeByDispose;
    // When set, the next dispose call frees this object first (as script code may).
    JXObjectBase* disposeFrees = nullptr;
    GCRootSource rootSource{};
    bool generational = false;

    // Turns generational collection on (header bit 15) with the thread running.
    void StartGenerational(bool withThread = true) {
        GC_SetGenerational(true);
        if (withThread) GC_StartThread();
        generational = true;
    }

    template <typename Object>
    Object* Rooted(Object* obj) {
        roots.push_back(obj);
        return obj;
    }
    JXScriptObject* NewRooted() { return Rooted(JXObjectBase_Alloc(0, KIND_UNSET, false)); }

    int32_t NameId(const char* name) {
        auto it = names.find(name);
        if (it != names.end()) return it->second;
        int32_t id = static_cast<int32_t>(names.size());
        names[name] = id;
        return id;
    }

    // A callable "dispose" member on `obj` (a function object, as script code makes it).
    void GiveDisposer(JXObjectBase* obj) {
        RValue* slot = obj->GetVariableSlot(NameId("dispose"));
        CScriptRef* fn = new CScriptRef(0, KIND_UNSET);
        slot->kind = KIND_OBJECT;
        slot->obj = fn;
        GC_WriteBarrier(obj, fn);
    }

    bool IsRegistered(JXObjectBase* obj) const {
        int32_t s = obj->registrySlot;
        return s >= 0 && s < ObjectRegistry.capacity && ObjectRegistry.objects[s] == obj;
    }

protected:
    void SetUp() override {
        current = this;
        GC_Init();
        ObjectModel_Init();
        ObjectServices services;
        services.slotFor = [](JXObjectBase*, const char* name) { return current->NameId(name); };
        services.find = [](JXObjectBase*, const char* name) {
            auto it = current->names.find(name);
            return it == current->names.end() ? -1 : it->second;
        };
        services.lookupProperty = [](JXObjectBase* obj, const char* name, RValue* out) {
            Value_InitUnset(out);
            auto it = current->names.find(name);
            if (it == current->names.end()) return;
            for (JXObjectBase* o = obj; o; o = o->Prototype()) {
                if (!o->variableMap) continue;
                if (const RValue* slot = o->variableMap->FindEntry(it->second)) {
                    *out = *slot;  // objects hold no count: a raw copy is a full copy
                    return;
                }
            }
        };
        services.isCallable = [](const RValue* v) {
            return v->Kind() == KIND_OBJECT && v->obj && v->obj->objectKind == OBJECT_KIND_FUNCTION;
        };
        services.callValue = [](JXObjectBase* self, const RValue*) {
            ++current->disposeCalls[self];
            current->disposeOrder.push_back(self);
            if (JXObjectBase* victim = current->disposeFrees) {
                current->disposeFrees = nullptr;
                JXObjectBase_Free(victim, false);
            }
            if (current->disposeAllocates)
                current->madeByDispose.push_back(JXObjectBase_Alloc(0, KIND_UNSET, false));
            int32_t cursor = 0;
            if (self->variableMap) {
                while (RValue* v = self->variableMap->Next(&cursor, nullptr)) {
                    JXObjectBase* o = v->Kind() == KIND_OBJECT ? v->obj : nullptr;
                    if (o && o->objectKind == OBJECT_KIND_PLAIN && (!o->variableMap || o->variableMap->Count() == 0))
                        current->disposeSawEmptied = true;
                }
            }
        };
        Object_SetServices(&services);
        rootSource.collect = [](void* ctx, CGCGeneration* gen) {
            for (JXObjectBase* o : static_cast<ObjectFixture*>(ctx)->roots) gen->PushRoot(o, true);
        };
        rootSource.mark = [](void* ctx, uint32_t* bits, int32_t limit) {
            for (JXObjectBase* o : static_cast<ObjectFixture*>(ctx)->roots) GC_Mark(o, bits, limit);
        };
        rootSource.context = this;
        GC_AddRootSource(&rootSource);
    }

    void TearDown() override {
        GC_RemoveRootSource(&rootSource);
        ObjectModel_Shutdown();
        GC_Shutdown();
        Object_SetServices(nullptr);
        current = nullptr;
    }
};
