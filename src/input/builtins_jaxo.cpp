// builtins_jaxo.cpp - the platform-service family's registration: its working members, then the
// members for absent services, then the runtime's internal built-ins, which close the family.
#include "input/achievement_cache.h"
#include "input/builtins_platform_internal.h"
#include "input/platform_services.h"
#include "runtime/script/script_core.h"
#include "scriptlib/array/script_array.h"

void Jaxo_Functions_Register() {
    // The cache of unposted scores and achievements lives from here to the shutdown.
    AchievementCache_Load();
    PlatformBuiltins_RegisterWorking();
    PlatformBuiltins_RegisterAbsent();
    JS_RegisterRuntimeBuiltins();
    Builtins_RegisterScriptArray();
}
