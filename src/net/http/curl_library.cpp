// curl_library.cpp - the HTTP client's library, opened at its first request.
#include "net/http/curl_library.h"

constinit LazyLibrary g_CurlLibrary("libcurl.so.4");
