// Lazy iterators for generator functions: the function returns a generator object
// at once, and nothing of its body runs until the first next().
#pragma once

#include <pybind11/pybind11.h>

#include <initializer_list>
#include <memory>

namespace zervan::rt {

namespace py = pybind11;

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

/// A generator object named `qualname` (shown by its repr) running `body`.
/// It is finished after its body returns or raises, or when it is closed.
py::object make_generator(py::handle qualname, std::unique_ptr<GeneratorBody> body);

}  // namespace zervan::rt
