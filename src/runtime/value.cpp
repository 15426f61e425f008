// value.cpp - release, assignment and copying of RValues, and string records.
#include "runtime/value.h"
