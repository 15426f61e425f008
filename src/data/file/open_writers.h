// open_writers.h - the files a game has open for writing, as the C library's streams, so that
// whatever ends the process can write their buffered bytes out without the main thread: a quit
// signal's watcher, the exit path. Also the temporary files of whole-file writes in flight, so
// that a process ended part-way leaves none of them behind.
#pragma once

#include <cstdio>

// Opens `path` with `mode` (as LoadSave_OpenFile does: never out of the path's area) and keeps the
// stream among the open writers; null when it does not open, with a console line naming the file
// and the reason (a refusal says so in its own line).
std::FILE* OpenWriters_Open(const char* path, const char* mode);
// Closes a stream opened above (null does nothing); false, with a console line naming `path` and
// the reason, when its last bytes could not be written.
bool OpenWriters_Close(std::FILE* stream, const char* path);
// Flushes every open writer's buffered bytes. Safe beside a main thread that may be anywhere:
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
// watcher): flushes the open writers, then removes the temporaries of the writes in flight (their
// targets keep their previous contents) and lets no new one start.
void OpenWriters_EndProcess();
