// pcre2_library.h - the regular-expression library opened at the first pattern a script compiles
// (see platform/lazy_library.h), instead of being mapped and relocated at every start. The RegExp
// layer includes this header in place of <pcre2.h>; a function it starts to use goes in the list.
#pragma once

#ifndef PCRE2_CODE_UNIT_WIDTH
#define PCRE2_CODE_UNIT_WIDTH 8
#endif
#include <pcre2.h>

#include "platform/lazy_library.h"

extern LazyLibrary g_Pcre2Library;

#define RUNNER_PCRE2_LAZY(name) RUNNER_LAZY_FUNCTION(g_Pcre2Library, name)

// The header's names are macros onto the 8-bit functions: those are the ones renamed here.
#define pcre2_code_free_8 RUNNER_PCRE2_LAZY(pcre2_code_free_8)
#define pcre2_compile_8 RUNNER_PCRE2_LAZY(pcre2_compile_8)
#define pcre2_get_error_message_8 RUNNER_PCRE2_LAZY(pcre2_get_error_message_8)
#define pcre2_get_ovector_pointer_8 RUNNER_PCRE2_LAZY(pcre2_get_ovector_pointer_8)
#define pcre2_jit_compile_8 RUNNER_PCRE2_LAZY(pcre2_jit_compile_8)
#define pcre2_match_8 RUNNER_PCRE2_LAZY(pcre2_match_8)
#define pcre2_match_data_create_8 RUNNER_PCRE2_LAZY(pcre2_match_data_create_8)
#define pcre2_match_data_free_8 RUNNER_PCRE2_LAZY(pcre2_match_data_free_8)
#define pcre2_pattern_info_8 RUNNER_PCRE2_LAZY(pcre2_pattern_info_8)
