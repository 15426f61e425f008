// builtins_instance.h - registration of the instance creation, change, destruction and
// activation built-ins.
#pragma once

void Builtins_RegisterInstance();
