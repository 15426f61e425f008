// builtins_timeline.h - the time-line resource built-ins (timeline_exists ... timeline_max_moment).
#pragma once

void Builtins_RegisterTimelines();
