// instance_save.cpp - placeholder
#include "runtime/instance.h"
// Both bodies are empty, so nothing is written or read.
void CInstance::Serialise(IBuffer*) {}
void CInstance::Deserialise(IBuffer*, bool) {}
