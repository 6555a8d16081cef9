// The depth of native calls: counted against the interpreter's recursion limit as
// Python calls are, and bounded by the C stack the thread has left.
#pragma once

#include <Python.h>

namespace zervan::rt {

/// Enters a native call: counts it against the recursion limit and checks that the
/// thread's C stack has room for it. Returns false with RecursionError set when
/// either is used up; otherwise pair it with leave_call.
bool enter_call();

/// Leaves a call entered with enter_call.
inline void leave_call() {
    Py_LeaveRecursiveCall();
}

}  // namespace zervan::rt
