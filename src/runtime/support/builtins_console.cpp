// builtins_console.cpp - the built-ins that print on the consoles: show_debug_message.
#include "runtime/code/function_registry.h"
#include "runtime/support/console.h"
#include "runtime/value/arg_readers.h"
#include "runtime/value/value.h"

namespace {

// show_debug_message(value): the value's text as one line on the main console.
void ShowDebugMessage(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    (void)result;
    MainConsole->Output("%s\n", argc > 0 ? JXGS(args, 0) : "");
}

}  // namespace

void Builtins_RegisterConsole() { Code_Function_Add("show_debug_message", ShowDebugMessage, 1, 1); }
