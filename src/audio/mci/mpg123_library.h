// mpg123_library.h - the MP3 decoder opened at the first MP3 a game plays (see
// platform/lazy_library.h), instead of being mapped and relocated at every start. The MP3 layer
// includes this header after <mpg123.h>; a function it starts to use goes in the list.
#pragma once

#include <mpg123.h>

#include "platform/lazy_library.h"

extern LazyLibrary g_Mpg123Library;

#define RUNNER_MPG123_LAZY(name) RUNNER_LAZY_FUNCTION(g_Mpg123Library, name)

#define mpg123_close RUNNER_MPG123_LAZY(mpg123_close)
#define mpg123_delete RUNNER_MPG123_LAZY(mpg123_delete)
#define mpg123_format RUNNER_MPG123_LAZY(mpg123_format)
#define mpg123_format_none RUNNER_MPG123_LAZY(mpg123_format_none)
#define mpg123_getformat RUNNER_MPG123_LAZY(mpg123_getformat)
#define mpg123_init RUNNER_MPG123_LAZY(mpg123_init)
#define mpg123_length RUNNER_MPG123_LAZY(mpg123_length)
#define mpg123_new RUNNER_MPG123_LAZY(mpg123_new)
#define mpg123_open_fd RUNNER_MPG123_LAZY(mpg123_open_fd)
#define mpg123_param2 RUNNER_MPG123_LAZY(mpg123_param2)  // <mpg123.h> maps mpg123_param here
#define mpg123_rates RUNNER_MPG123_LAZY(mpg123_rates)
#define mpg123_read RUNNER_MPG123_LAZY(mpg123_read)
#define mpg123_scan RUNNER_MPG123_LAZY(mpg123_scan)
#define mpg123_seek RUNNER_MPG123_LAZY(mpg123_seek)
