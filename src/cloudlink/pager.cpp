// Paged reads: a lazy walk over every item of a page function.
#include <memory>

#include "cloudlink/definitions.hpp"

namespace zervan::cloudlink {

namespace py = pybind11;
using namespace rt::literals;

namespace {

/// One walk of `_iter_paginated_response(f, **kwargs)`: pages of `limit` items from
/// offset 0, each requested only when the consumer wants the item after the last
/// one handed out, until the offset reaches the page's total or a page is empty.
class PageWalk final : public rt::GeneratorBody {
public:
    PageWalk(py::handle globals, py::handle builtins, py::handle f, py::handle kwargs)
        : globals_(py::reinterpret_borrow<py::object>(globals)),
          builtins_(py::reinterpret_borrow<py::object>(builtins)),
          f_(py::reinterpret_borrow<py::object>(f)),
          kwargs_(py::reinterpret_borrow<py::object>(kwargs)) {}

    py::object next() override {
        if (!limit_) {
            offset_ = py::int_(0);
            limit_ = rt::lookup_global(globals_, builtins_, "_DEFAULT_PAGINATION_LIMIT"_id);
        }
        while (true) {
            if (items_iterator_) {
                if (py::object item = rt::next_item(items_iterator_)) {
                    return item;
                }
                if (page_was_last()) {
                    return {};
                }
            }
            request_page();
        }
    }

    int traverse(visitproc visit, void* arg) override {
        return rt::visit_all(visit, arg, {&globals_, &builtins_, &f_, &kwargs_, &offset_, &limit_, &total_, &items_,
                                          &items_iterator_});
    }

private:
    void request_page() {
        py::dict page;
        rt::set_item(page, "limit"_id, limit_);
        rt::set_item(page, "offset"_id, offset_);
        py::dict keywords = rt::merge_keywords(f_, kwargs_, page);
        std::vector<py::object> answer = rt::unpack(rt::call(f_, py::tuple(), keywords), 2);
        total_ = std::move(answer[0]);
        items_ = std::move(answer[1]);
        items_iterator_ = rt::iterate(items_);
    }

    /// Moves the offset past the page just handed out and tells whether the walk ends.
    bool page_was_last() {
        offset_ = rt::add(offset_, limit_);
        items_iterator_ = py::object();
        if (rt::truthy(rt::compare(offset_, total_, Py_GE))) {
            return true;
        }
        return rt::length(items_) == 0;
    }

    py::object globals_, builtins_;  // those of the function, as a Python frame reads them
    py::object f_, kwargs_;
    py::object offset_, limit_;  // unset until the first next()
    py::object total_, items_, items_iterator_;
};

py::object iter_paginated_response(rt::Call& call) {
    auto [f, kwargs] = call.args<2>();
    return rt::make_generator(call, std::make_unique<PageWalk>(call.globals(), call.builtins(), f, kwargs));
}

}  // namespace

const rt::FunctionDef iter_paginated_response_def{
    .name = "_iter_paginated_response",
    .signature = "(f: Callable[..., Tuple[int, Sequence[Any]]], **kwargs: Any) -> Iterator[Any]",
    .body = iter_paginated_response,
};

}  // namespace zervan::cloudlink
