// open_writers.h - the files a game has open for writing, and the temporary files of whole-file
// writes in flight, known to whatever ends the process: when a quit signal finds a main thread
// that reaches no step's end, it writes the handles opened in steps that did end, leaves a handle
// of the unfinished step unwritten (its name keeps what it held) and removes the temporaries, so
// that nothing half-written and nothing of the runner's own stays on the disk.
#pragma once

#include <cstdint>
#include <cstdio>

struct CLoadSaveFile;

// The main loop's side: a step has ended (also once before the first, for what the game's start
// opened). A handle remembers the step it was opened in.
void OpenWriters_StepEnded();

// Keeps a writable handle among the open ones, noting its step; forgets it again. Once the
// process is ending (OpenWriters_EndProcess) an add waits for the end.
void OpenWriters_Add(CLoadSaveFile* file);
void OpenWriters_Remove(CLoadSaveFile* file);

// A console line for a file that cannot be written: what failed, the path and the reason (errno).
void OpenWriters_ReportFailure(const char* what, const char* path, int error);

// Creates the temporary file `name` (temporary_names.h) in the open folder, which a whole-file
// write fills before renaming it over its target, and keeps it among the writes in flight; null
// (errno set) when it does not open. The folder's descriptor must stay open until the temporary is
// forgotten. Once the process is ending, no new one is made: the call waits for the end.
std::FILE* OpenWriters_OpenTemporary(int folder, const char* name);
// The temporary was renamed over its target or removed: it is no longer in flight.
void OpenWriters_ForgetTemporary(int folder, const char* name);
// Removes the temporaries in the open folder that a process that is gone left behind (a kill, a
// crash); once per folder and process.
void OpenWriters_SweepFolder(int folder);

// For what ends the process beside a main thread that may be anywhere (a quit signal's watcher
// when the main loop did not take it in time): lets no new writer start; writes every handle
// opened in a step that ended with what it holds (the main thread changes it no more); leaves the
// handles of the step that never ended unwritten; removes the temporaries of the writes in flight
// (their targets keep what they held) and lets no new one start.
void OpenWriters_EndProcess();
