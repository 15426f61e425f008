// builtin_run_test.cpp - built-in function objects made in a run (as the engine namespace makes
// thousands at start) against the same ones made one at a time: what the registry, the collector
// and a script can tell of them, before and after collections, must not show which way they came.
#include "runtime/object/object_fixture.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "runtime/script/script_core.h"
#include "runtime/script/script_function.h"

namespace {

void RunTestRoutineA(RValue*, CInstance*, CInstance*, int32_t, RValue*) {}
void RunTestRoutineB(RValue*, CInstance*, CInstance*, int32_t, RValue*) {}

class BuiltinRun : public ObjectFixture {
protected:
    // Everything a function object's record says to the registry, the collector and a script.
    static std::string Describe(const CScriptRef* fn) {
        if (!fn) return "none;";
        const bool registered = fn->registrySlot >= 0 && ObjectRegistry.objects[fn->registrySlot] == fn;
        return std::to_string(fn->registrySlot) + (registered ? "" : "!") + " g" + std::to_string(fn->generation) + " m" +
               std::to_string(fn->markStamp) + " c" + std::to_string(fn->creationStamp) + " k" +
               std::to_string(fn->objectKind) + " f" + std::to_string(fn->flags) + " r" +
               std::to_string(fn->rememberedMask) + " " + (fn->ClassName() ? fn->ClassName() : "-") +
               (fn->prototype == JS_Prototypes().functionPrototype ? " proto" : " other proto") + (fn->nativeRoutine == RunTestRoutineA ? " A" : " B") + " len" +
               std::to_string(fn->bornLength) + "@" + std::to_string(fn->bornLengthSlot) +
               (fn->variableMap ? " map" + std::to_string(fn->variableMap->Count()) : "") +
               (fn->hasInstance == JS_DefaultHasInstance ? "" : " hook?") + (fn->construct ? " construct?" : "") + ";";
    }

    static std::string RegistryState() {
        return "registry " + std::to_string(ObjectRegistry.count) + "/" + std::to_string(ObjectRegistry.capacity) + " hint " +
               std::to_string(ObjectRegistry.freeHint) + " young " + std::to_string(GC_Generation(0)->lowSlot) + ".." +
               std::to_string(GC_Generation(0)->highSlot) + "\n";
    }

    // Makes the specs' functions (in a run or one at a time) into the root list over a registry
    // that `prepare` left, then collects twice, dropping every fifth function between, and makes
    // a few plain objects: the state after each step as text.
    std::string MakeAndDescribe(bool inRun, const std::function<void()>& prepare, const std::vector<JSBuiltinSpec>& specs) {
        TearDown();
        SetUp();
        StartGenerational(false);
        JS_Prototypes().functionPrototype = NewRooted();
        prepare();
        std::vector<CScriptRef*> made(specs.size());
        struct Sink {
            ObjectFixture* fixture;
            std::vector<CScriptRef*>* made;
        } sink{this, &made};
        auto keep = [](void* context, int32_t i, CScriptRef* fn) {
            auto* s = static_cast<Sink*>(context);
            (*s->made)[static_cast<size_t>(i)] = fn;
            if (fn) s->fixture->roots.push_back(fn);
        };
        const int32_t lengthId = NameId("length");
        if (inRun) {
            JS_NewBuiltinFunctionRun(specs.data(), static_cast<int32_t>(specs.size()), lengthId, keep, &sink);
        } else {
            for (size_t i = 0; i < specs.size(); ++i) {
                RValue v;
                Value_InitUndefined(&v);
                keep(&sink, static_cast<int32_t>(i),
                     JS_NewBuiltinFunctionWithLengthId(&v, specs[i].routine, specs[i].argc, nullptr, lengthId));
            }
        }
        std::string text = RegistryState();
        for (CScriptRef* fn : made) text += Describe(fn);
        GC_CollectGeneration(0, 0, true);
        text += "\nafter a young collection: marked " + std::to_string(GC_GetStatus().markedCount) + " " + RegistryState();
        for (CScriptRef* fn : made) text += Describe(fn);
        // Every fifth function dropped: the next collection of its generation frees it.
        for (size_t i = 0; i < made.size(); i += 5) std::erase(roots, made[i]);
        GC_CollectGeneration(1, 1, true);
        text += "\nafter dropping some: marked " + std::to_string(GC_GetStatus().markedCount) + " " + RegistryState();
        for (size_t i = 0; i < made.size(); ++i)
            if (i % 5 != 0) text += Describe(made[i]);
        text += "\nnew objects at";
        for (int i = 0; i < 4; ++i) text += " " + std::to_string(NewRooted()->registrySlot);
        roots.clear();
        JS_Prototypes().functionPrototype = nullptr;
        GC_CollectFull();
        return text;
    }
};

// "" when the texts are equal, else their first differing entry (entries end with ';').
std::string RunTestFirstDifference(const std::string& a, const std::string& b) {
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
    if (at == a.size() && at == b.size()) return "";
    const size_t end = at == 0 ? std::string::npos : a.rfind(';', at - 1);
    const size_t start = end == std::string::npos ? 0 : end + 1;
    return "from \"" + a.substr(start, 80) + "\" vs \"" + b.substr(start, 80) + "\"";
}

TEST_F(BuiltinRun, ARunLeavesWhatOneAtATimeLeaves) {
    std::vector<JSBuiltinSpec> specs;
    for (int32_t i = 0; i < 700; ++i) specs.push_back(JSBuiltinSpec{i % 3 ? RunTestRoutineA : RunTestRoutineB, i % 5 - 1});
    std::vector<JSBuiltinSpec> tooLong = specs;
    tooLong[350].argc = 70000;  // no room in the record: "length" is added by name at once
    struct Case {
        const char* name;
        std::function<void()> prepare;
        const std::vector<JSBuiltinSpec>* specs;
    };
    const std::vector<Case> cases = {
        {"fresh registry", [] {}, &specs},
        {"holes from freed objects below the hint", [this] {
             std::vector<JXScriptObject*> objs;
             for (int i = 0; i < 300; ++i) objs.push_back(NewRooted());
             roots.clear();
             for (size_t i = 0; i < objs.size(); ++i)
                 if (i % 3 == 1) JXObjectBase_Free(objs[i], false);
                 else roots.push_back(objs[i]);
         }, &specs},
        {"registry full where the run starts", [this] {
             while (ObjectRegistry.count < ObjectRegistry.capacity) NewRooted();
         }, &specs},
        {"a length that cannot wait", [] {}, &tooLong},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string oneByOne = MakeAndDescribe(false, c.prepare, *c.specs);
        const std::string inRun = MakeAndDescribe(true, c.prepare, *c.specs);
        EXPECT_EQ(RunTestFirstDifference(inRun, oneByOne), "");
        EXPECT_EQ(inRun.find('!'), std::string::npos) << "an unregistered function";
    }
}

// Collecting before every allocation (the torture switch): each function is handed over before
// the next is made, so none is lost to the collections between them.
TEST_F(BuiltinRun, UnderTortureEachIsKeptBeforeTheNextIsMade) {
    StartGenerational(false);
    GC_SetTorture(true);
    std::vector<JSBuiltinSpec> specs(40, JSBuiltinSpec{RunTestRoutineA, 2});
    JS_NewBuiltinFunctionRun(specs.data(), static_cast<int32_t>(specs.size()), NameId("length"),
                             [](void* context, int32_t, CScriptRef* fn) {
                                 auto* self = static_cast<BuiltinRun*>(context);
                                 self->roots.push_back(fn);
                             }, this);
    GC_SetTorture(false);
    ASSERT_EQ(roots.size(), specs.size());
    for (JXObjectBase* fn : roots) {
        EXPECT_TRUE(IsRegistered(fn));
        EXPECT_EQ(static_cast<CScriptRef*>(fn)->nativeRoutine, RunTestRoutineA);
    }
    roots.clear();
}

}  // namespace
