// Lazy iterators for generator functions: the function returns a generator object
// at once, and nothing of its body runs until the first next().
#pragma once

#include <pybind11/pybind11.h>

#include <initializer_list>
#include <memory>

namespace zervan::rt {

namespace py = pybind11;

class Call;

/// The state of one generator: a resumable body written as a C++ state machine.
class GeneratorBody {
public:
    virtual ~GeneratorBody() = default;
    /// The next item, or a null object when the generator returns.
    virtual py::object next() = 0;
    /// Visits every Python object the state holds (for the cycle collector).
    virtual int traverse(visitproc visit, void* arg) = 0;
};

/// A traverse of `held`: visits each object that is set, and stops at the first
/// visit that returns non-zero, as the collector asks.
int visit_all(visitproc visit, void* arg, std::initializer_list<const py::object*> held);

/// The generator object that the call `call` of a generator function returns,
/// running `body`. As a generator of a Python function, it takes its `__name__` and
/// `__qualname__` from the function as it is at the call, shows the function's code
/// object as `gi_code`, and a frame in the function's globals as `gi_frame` until it
/// is finished: after its body returns or raises, when it is closed, or when an
/// exception is thrown into it.
py::object make_generator(const Call& call, std::unique_ptr<GeneratorBody> body);

}  // namespace zervan::rt
