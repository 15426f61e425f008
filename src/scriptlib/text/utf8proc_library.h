// utf8proc_library.h - the Unicode property library opened at the first character a script's
// string functions classify or map the case of (see platform/lazy_library.h), instead of being
// mapped and relocated at every start. Its users include this header in place of <utf8proc.h>; a
// function they start to use goes in the list.
#pragma once

#include <utf8proc.h>

#include "platform/lazy_library.h"

extern LazyLibrary g_Utf8procLibrary;

#define RUNNER_UTF8PROC_LAZY(name) RUNNER_LAZY_FUNCTION(g_Utf8procLibrary, name)

#define utf8proc_category RUNNER_UTF8PROC_LAZY(utf8proc_category)
#define utf8proc_tolower RUNNER_UTF8PROC_LAZY(utf8proc_tolower)
#define utf8proc_toupper RUNNER_UTF8PROC_LAZY(utf8proc_toupper)
