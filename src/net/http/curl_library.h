// curl_library.h - the HTTP client's library opened at its first request (see
// platform/lazy_library.h): with its TLS, compression and name-lookup dependencies it is a good part
// of what the loader would otherwise map at start, for games that never make a request. The client
// includes this header instead of <curl/curl.h>; a function it starts to use goes in the list.
#pragma once

#include <curl/curl.h>

#include "platform/lazy_library.h"

extern LazyLibrary g_CurlLibrary;

#define RUNNER_CURL_LAZY(name) RUNNER_LAZY_FUNCTION(g_CurlLibrary, name)

// The header's own pass-through macros for the option setters give way to the lazy ones.
#undef curl_easy_setopt
#undef curl_easy_getinfo
#undef curl_share_setopt

#define curl_easy_cleanup RUNNER_CURL_LAZY(curl_easy_cleanup)
#define curl_easy_getinfo RUNNER_CURL_LAZY(curl_easy_getinfo)
#define curl_easy_init RUNNER_CURL_LAZY(curl_easy_init)
#define curl_easy_perform RUNNER_CURL_LAZY(curl_easy_perform)
#define curl_easy_reset RUNNER_CURL_LAZY(curl_easy_reset)
#define curl_easy_setopt RUNNER_CURL_LAZY(curl_easy_setopt)
#define curl_easy_strerror RUNNER_CURL_LAZY(curl_easy_strerror)
#define curl_free RUNNER_CURL_LAZY(curl_free)
#define curl_global_init RUNNER_CURL_LAZY(curl_global_init)
#define curl_share_init RUNNER_CURL_LAZY(curl_share_init)
#define curl_share_setopt RUNNER_CURL_LAZY(curl_share_setopt)
#define curl_slist_append RUNNER_CURL_LAZY(curl_slist_append)
#define curl_slist_free_all RUNNER_CURL_LAZY(curl_slist_free_all)
#define curl_url RUNNER_CURL_LAZY(curl_url)
#define curl_url_cleanup RUNNER_CURL_LAZY(curl_url_cleanup)
#define curl_url_get RUNNER_CURL_LAZY(curl_url_get)
#define curl_url_set RUNNER_CURL_LAZY(curl_url_set)
