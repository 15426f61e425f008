// machine_stack.cpp - the running thread's stack extent, asked of the thread library once per
// thread (for the main thread it follows the stack size limit the process started with).
#include "runtime/support/machine_stack.h"

#include <pthread.h>

namespace {

uintptr_t AskLow() {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
    void* low = nullptr;
    size_t size = 0;
    const bool known = pthread_attr_getstack(&attr, &low, &size) == 0;
    pthread_attr_destroy(&attr);
    return known ? reinterpret_cast<uintptr_t>(low) : 0;
}

}  // namespace

uintptr_t MachineStack_Low() {
    static thread_local const uintptr_t low = AskLow();
    return low;
}
