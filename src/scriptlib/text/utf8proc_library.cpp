// utf8proc_library.cpp - the Unicode property library, opened at its first use.
#include "scriptlib/text/utf8proc_library.h"

constinit LazyLibrary g_Utf8procLibrary("libutf8proc.so.2");
