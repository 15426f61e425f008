// temporary_names.h - the names of the runner's own temporary files: a whole-file write fills one
// beside its target and renames it over the target. "<name>.tmp<pid>-<n>": the process that made it
// and a serial, so two writers never share one, and a leftover of a process that is gone can be
// told from a write in flight. Scripts never see such a name (the resolvers refuse it, searches
// skip it).
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

// A new temporary name beside `name`, owned by this process.
std::string TemporaryName_For(const std::string& name);
// Whether the last step of `leaf` is a temporary's name; its process's id in `owner` when given.
bool TemporaryName_Is(std::string_view leaf, pid_t* owner = nullptr);
// The same for the last step of a path.
bool TemporaryName_EndsPath(std::string_view path);
