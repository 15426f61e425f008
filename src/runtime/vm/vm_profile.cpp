// vm_profile.cpp - the profiler's markers of the scripts a run calls: opened as a call enters the
// callee's code, closed as its frame goes, through the instance services' marker seam (set while
// a profiler is installed).
#include "runtime/instance/instance_services.h"
#include "runtime/support/profile_marks.h"
#include "runtime/vm/vm_internal.h"

void VM_OpenCallMark(VMExecContext* ctx, const CCode* code) {
    const InstanceServices& services = Instance_Services();
    if (!services.profileBegin || !services.profileEnd) return;
    services.profileBegin(PROFILER_KIND_CODE, code->index);
    ++ctx->profileMarks;
}

void VM_CloseCallMark(VMExecContext* ctx) {
    --ctx->profileMarks;
    if (const auto end = Instance_Services().profileEnd) end();
}

void VM_CloseCallMarks(VMExecContext* ctx) {
    while (ctx->profileMarks > 0) VM_CloseCallMark(ctx);
}
