// vm_loop_check_fixture.h - a script fixture whose programs run twice, in the plain loop and in the
// checking loop of an attached debugger (every instruction through its routine), with `show(v)`
// recording each value shown: a shape that answers other than its routine shows up as a
// difference between the two outcomes.
#pragma once

#include <string>

#include "runtime/value/value.h"
#include "runtime/vm/vm_debug.h"
#include "runtime/vm/vm_script_fixture.h"

class VMLoopCheckFixture : public VMScriptFixture {
protected:
    // `showFlags`: show(v) records the value's flags beside its kind.
    explicit VMLoopCheckFixture(bool showFlags = false) : m_showFlags(showFlags) {}

    void SetUp() override {
        VMScriptFixture::SetUp();
        // undefined(): the undefined value.
        Code_Function_Add("undefined", [](RValue* result, CInstance*, CInstance*, int, RValue*) { Value_Free(result); }, 0, 1);
        // show(v): records v's kind (and flags) and what it holds.
        Code_Function_Add("show", [](RValue*, CInstance*, CInstance*, int, RValue* args) {
            Out().push_back(Shown(args[0], s_showFlags));
        }, 1, 1);
        s_showFlags = m_showFlags;
    }

    static std::string Shown(const RValue& v, bool withFlags) {
        std::string held;
        switch (v.Kind()) {
        case KIND_NUMBER: held = std::to_string(v.val); break;
        case KIND_STRING: held = v.str && v.str->text ? v.str->text : ""; break;
        case KIND_INT32: held = std::to_string(v.v32); break;
        case KIND_INT64: held = std::to_string(v.v64); break;
        case KIND_BOOL: held = std::to_string(v.v64 & 1); break;
        default: break;
        }
        return std::to_string(v.Kind()) + (withFlags ? "/" + std::to_string(v.flags) : std::string()) + ":" + held;
    }

    // What a run of `main` shows: the texts show() received, then the result, or the error's text.
    // `withSelf`: an instance of its own as self (the object model owns it and ends it with the run).
    std::string Outcome(const std::string& program, bool routinesOnly, bool withSelf = false) {
        TearDown();
        SetUp();
        Load(program);
        CInstance* const self = withSelf ? new CInstance(0, 0, 100001, 0, false) : nullptr;
        VM_SetDebuggerAttached(routinesOnly);
        std::string outcome;
        try {
            RValue r = Run("main", self);
            outcome = "kind " + std::to_string(r.Kind()) + " " + (r.Kind() == KIND_STRING ? std::string(r.str->text) : std::to_string(r.val));
            Value_Free(&r);
        } catch (const VMExited&) {
            outcome = "error: " + LastMessage();
        }
        VM_SetDebuggerAttached(false);
        std::string shown;
        for (const std::string& s : Out()) shown += "[" + s + "] ";
        return shown + outcome;
    }

    // The loop's outcome of `program`, checked against the routines'.
    std::string Checked(const std::string& program, const std::string& label, bool withSelf = false) {
        const std::string loop = Outcome(program, false, withSelf);
        EXPECT_EQ(loop, Outcome(program, true, withSelf)) << label << "\n" << program;
        return loop;
    }

private:
    bool m_showFlags;
    static inline bool s_showFlags = false;
};
