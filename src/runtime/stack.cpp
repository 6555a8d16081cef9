#include "runtime/stack.hpp"

#include <pthread.h>

#include <algorithm>
#include <cstddef>

#include "runtime/cpython_private.hpp"

namespace zervan::rt {

namespace {

/// Stack kept free below the last native call that may start: room for the Python
/// code it runs before the next native call, and for raising and unwinding the
/// RecursionError.
constexpr std::size_t kReserve = 256 * 1024;

/// The lowest address at which a native call may still start on this thread (stacks
/// grow down); null until the thread's first native call.
thread_local const char* stack_floor = nullptr;

const char* find_stack_floor() {
    pthread_attr_t attr;
    void* low = nullptr;
    std::size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        pthread_attr_getstack(&attr, &low, &size);
        pthread_attr_destroy(&attr);
    }
    if (low == nullptr || size == 0) {
        return reinterpret_cast<const char*>(1);  // bounds unknown: no check beyond the limit
    }
    // A small thread stack keeps three quarters of itself for calls.
    return static_cast<const char*>(low) + std::min(kReserve, size / 4);
}

/// Refuses an entry in the interpreter's own words for a call refused at the limit.
void refuse() {
    PyErr_SetString(PyExc_RecursionError, "maximum recursion depth exceeded while calling a Python object");
}

}  // namespace

bool stack_has_room() {
    const char* here = static_cast<const char*>(__builtin_frame_address(0));
    if (stack_floor == nullptr) {
        stack_floor = find_stack_floor();
    }
    if (here < stack_floor) {
        refuse();
        return false;
    }
    return true;
}

bool enter_call() {
    if (!stack_has_room()) {
        return false;
    }
    // Refused past the limit even while an exception is being made, where the
    // interpreter lets its own calls go on and then aborts the process.
    if (cpython::past_limit_in_headroom()) {
        refuse();
        return false;
    }
    return Py_EnterRecursiveCall(" while calling a Python object") == 0;
}

}  // namespace zervan::rt
