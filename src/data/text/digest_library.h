// digest_library.h - the message-digest library (MD5, SHA-1) opened at the first digest a game
// takes (see platform/lazy_library.h), instead of being mapped and relocated at every start. Its
// users include this header in place of <md5.h> and <sha1.h>; a function they start to use goes in
// the list.
#pragma once

#include <md5.h>
#include <sha1.h>

#include "platform/lazy_library.h"

extern LazyLibrary g_DigestLibrary;

#define RUNNER_DIGEST_LAZY(name) RUNNER_LAZY_FUNCTION(g_DigestLibrary, name)

#define MD5Final RUNNER_DIGEST_LAZY(MD5Final)
#define MD5Init RUNNER_DIGEST_LAZY(MD5Init)
#define MD5Update RUNNER_DIGEST_LAZY(MD5Update)
#define SHA1Final RUNNER_DIGEST_LAZY(SHA1Final)
#define SHA1Init RUNNER_DIGEST_LAZY(SHA1Init)
#define SHA1Update RUNNER_DIGEST_LAZY(SHA1Update)
