// open_writers.h - the files a game has open for writing, as staged writers over the C library's
// streams, so that whatever ends the process can put what was written under their names without
// the main thread: a quit signal's watcher, the exit path. Also the temporary files of whole-file
// writes in flight, so that a process ended part-way leaves none of them behind.
#pragma once

#include <cstdio>
#include <string>

#include "data/file/staged_file.h"

// Opens a staged writer for the resolved path (staged_file.h: a temporary beside the name, or an
// append in place when asked, the file is there and no other writer of this process appends to it
// in place) and keeps it among the open writers; null when it does not open, with a console line
// naming the file and the reason (a refusal says so in its own line). Once the process is ending
// (OpenWriters_EndProcess), no new one is made: the call waits for the end.
StagedFile* OpenWriters_Open(const std::string& path, bool appendInPlace);
// Publishes the writer's content under its name (StagedFile_Publish), closes its stream and frees
// it (null does nothing); false, with a console line naming the path and the reason, when the
// content could not be written or put under the name.
bool OpenWriters_Close(StagedFile* file, const StagedContent* whole, bool streamIncomplete);
// For the quit path's wait: a writer's stream was written to.
void OpenWriters_NoteWrite();
// Flushes the buffered bytes of every open writer that appends in place (the others show nothing
// under their names before the close). Safe beside a main thread that may be anywhere:
// it gives up on the table or a stream that stays busy, rather than wait for it.
void OpenWriters_FlushAll();
// A console line for a file that cannot be written: what failed, the path and the reason (errno).
void OpenWriters_ReportFailure(const char* what, const char* path, int error);

// Creates the temporary file `name` in the open folder, which a whole-file write fills before
// renaming it over its target, and keeps it among the writes in flight; null (errno set) when it
// does not open. The folder's descriptor must stay open until the temporary is forgotten. Once the
// process is ending (OpenWriters_EndProcess), no new one is made: the call waits for the end.
std::FILE* OpenWriters_OpenTemporary(int folder, const char* name);
// The temporary was renamed over its target or removed: it is no longer in flight.
void OpenWriters_ForgetTemporary(int folder, const char* name);
// For what ends the process at once beside a main thread that may be anywhere (a quit signal's
// watcher): lets no new writer start; waits while the main thread is still writing or closing the
// open writers (a file rewritten each step gets to its close, whole), until it runs on elsewhere
// or a second has passed; publishes those still open with what was written to them; then removes
// the temporaries of the whole-file writes in flight (their targets keep their previous contents)
// and lets no new one start.
void OpenWriters_EndProcess();
