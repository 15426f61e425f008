// zip_library.h - the archive library opened at the first unzip (see platform/lazy_library.h): it
// brings the system's cryptography library, whose relocations alone were most of the loader's work
// at every start, for a function few games call. The unzip layer includes this header instead of
// <zip.h>; a function it starts to use goes in the list.
#pragma once

#include <zip.h>

#include "platform/lazy_library.h"

extern LazyLibrary g_ZipLibrary;

#define RUNNER_ZIP_LAZY(name) RUNNER_LAZY_FUNCTION(g_ZipLibrary, name)

#define zip_close RUNNER_ZIP_LAZY(zip_close)
#define zip_fclose RUNNER_ZIP_LAZY(zip_fclose)
#define zip_fdopen RUNNER_ZIP_LAZY(zip_fdopen)
#define zip_fopen_index RUNNER_ZIP_LAZY(zip_fopen_index)
#define zip_fread RUNNER_ZIP_LAZY(zip_fread)
#define zip_get_name RUNNER_ZIP_LAZY(zip_get_name)
#define zip_get_num_entries RUNNER_ZIP_LAZY(zip_get_num_entries)
#define zip_open RUNNER_ZIP_LAZY(zip_open)
#define zip_stat_index RUNNER_ZIP_LAZY(zip_stat_index)
#define zip_stat_init RUNNER_ZIP_LAZY(zip_stat_init)
