// mci_mp3_media.h - the default media backend: MP3 files decoded by mpg123 into a queue of
// engine buffers on one streaming source.
#pragma once

#include <memory>

#include "audio/mci/mci.h"

std::unique_ptr<IMciBackend> Mci_MakeMp3Backend();
