// gif_library.h - the GIF library opened at the first GIF a game decodes or records (see
// platform/lazy_library.h), instead of being mapped and relocated at every start. The GIF layers
// include this header after <gif_lib.h>; a function they start to use goes in the list.
#pragma once

#include <gif_lib.h>

#include "platform/lazy_library.h"

extern LazyLibrary g_GifLibrary;

#define RUNNER_GIF_LAZY(name) RUNNER_LAZY_FUNCTION(g_GifLibrary, name)

#define DGifCloseFile RUNNER_GIF_LAZY(DGifCloseFile)
#define DGifGetExtension RUNNER_GIF_LAZY(DGifGetExtension)
#define DGifGetExtensionNext RUNNER_GIF_LAZY(DGifGetExtensionNext)
#define DGifGetImageDesc RUNNER_GIF_LAZY(DGifGetImageDesc)
#define DGifGetLine RUNNER_GIF_LAZY(DGifGetLine)
#define DGifGetRecordType RUNNER_GIF_LAZY(DGifGetRecordType)
#define DGifOpen RUNNER_GIF_LAZY(DGifOpen)
#define EGifCloseFile RUNNER_GIF_LAZY(EGifCloseFile)
#define EGifGCBToExtension RUNNER_GIF_LAZY(EGifGCBToExtension)
#define EGifOpen RUNNER_GIF_LAZY(EGifOpen)
#define EGifSetGifVersion RUNNER_GIF_LAZY(EGifSetGifVersion)
#define EGifPutExtensionBlock RUNNER_GIF_LAZY(EGifPutExtensionBlock)
#define EGifPutExtensionLeader RUNNER_GIF_LAZY(EGifPutExtensionLeader)
#define EGifPutExtensionTrailer RUNNER_GIF_LAZY(EGifPutExtensionTrailer)
#define EGifPutImageDesc RUNNER_GIF_LAZY(EGifPutImageDesc)
#define EGifPutLine RUNNER_GIF_LAZY(EGifPutLine)
#define EGifPutScreenDesc RUNNER_GIF_LAZY(EGifPutScreenDesc)
#define GifAddExtensionBlock RUNNER_GIF_LAZY(GifAddExtensionBlock)
#define GifFreeExtensions RUNNER_GIF_LAZY(GifFreeExtensions)
#define GifFreeMapObject RUNNER_GIF_LAZY(GifFreeMapObject)
#define GifMakeMapObject RUNNER_GIF_LAZY(GifMakeMapObject)
#define GifMakeSavedImage RUNNER_GIF_LAZY(GifMakeSavedImage)
