// js_string_fixture.h - the standard library set up, with shorthands for String wrappers, RegExp
// objects and method calls whose results are shown as text.
#pragma once

#include "scriptlib/text/js_regexp.h"
#include "scriptlib/text/js_string.h"
#include "scriptlib/script_library_fixture.h"

namespace scriptlib_test {

class JsStringTest : public ScriptLibraryTest {
protected:
    // A String wrapper of the text, as the boxing of a string value makes it.
    JXObjectBase* S(const char* text) {
        RValue v = Str(text), out;
        Value_InitUndefined(&out);
        EXPECT_EQ(F_JS_ToObject(&out, &v), 0);
        return out.obj;
    }
    JXObjectBase* Re(const char* pattern, const char* flags = nullptr) {
        RValue args[2] = {Str(pattern), flags ? Str(flags) : Kind(KIND_UNDEFINED)};
        RValue out;
        Value_InitUndefined(&out);
        JS_RegExp_Construct(&out, nullptr, nullptr, 2, args);
        EXPECT_EQ(out.Kind(), static_cast<uint32_t>(KIND_OBJECT)) << pattern << " " << Error();
        return out.Kind() == KIND_OBJECT ? out.obj : nullptr;
    }
    // The method's result on the text, shown; a thrown error shows as "!Name: message".
    std::string Run(const char* text, const char* method, std::vector<RValue> args = {}) {
        return Shown(Call(S(text), method, std::move(args)));
    }
    std::string Shown(RValue r) {
        const std::string e = Error();
        std::string text = e.empty() ? Show(r) : "!" + e;
        Value_Free(&r);
        return text;
    }
    // "Name: message" of the pending exception, which is cleared; "" when none.
    std::string Error() {
        if (!JS_ExceptionPending()) return "";
        RValue name, message;
        Value_InitUnset(&name);
        Value_InitUnset(&message);
        JXObjectBase* err = JS_Exception().current.obj;
        JS_GetProperty(err, &name, "name");
        JS_GetProperty(err, &message, "message");
        std::string t = std::string(JXGS(&name, 0)) + ": " + JXGS(&message, 0);
        JS_ResetExceptionState();
        return t;
    }
    JXObjectBase* GlobalObject(const char* name) {
        RValue v;
        Value_InitUnset(&v);
        JS_GetOwnProperty(JS_Prototypes().globalObject, &v, name);
        return v.Kind() == KIND_OBJECT ? v.obj : nullptr;
    }
    std::string Own(JXObjectBase* o, const char* name) {
        RValue v;
        JS_GetOwnProperty(o, &v, name);
        return Show(v);
    }
};

}  // namespace scriptlib_test
