// The depth of native calls: counted against the interpreter's recursion limit as
// Python calls are, and bounded by the C stack the thread has left.
#pragma once

#include <Python.h>

namespace zervan::rt {

/// Enters a native call: counts it against the recursion limit and checks that the
/// thread's C stack has room for it. Returns false with RecursionError set when
/// either is used up; otherwise pair it with leave_call.
bool enter_call();

/// Checks only that the thread's C stack has room for native code that is not a
/// call (an attribute read that may run hooks): false with RecursionError set when
/// it has not. Nothing is counted.
bool stack_has_room();

/// Leaves a call entered with enter_call.
inline void leave_call() {
    Py_LeaveRecursiveCall();
}

/// enter_call for the scope of one native entry: `Entry entry; if (!entry) return
/// nullptr;` refuses the entry with RecursionError, and an entry made is left when
/// the scope ends.
class Entry {
public:
    Entry() : entered_(enter_call()) {}
    ~Entry() {
        if (entered_) {
            leave_call();
        }
    }
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;
    explicit operator bool() const { return entered_; }

private:
    bool entered_;
};

}  // namespace zervan::rt
