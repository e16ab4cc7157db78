// Awaiting an operation whose arguments are built on the spot. GCC 12 destroys
// some temporaries of a co_await expression twice: a lambda with captures
// passed to the operation, the result of a conditional. Under ASan that is a
// double free; without it, a heap corruption that surfaces far from the await. Naming every
// argument before the await avoids it, but each call site then has to know
// the rule. Here the arguments are built inside a plain (non-coroutine)
// function, where temporaries end normally, and only the finished awaitable
// is awaited; the builder captures by reference and is itself trivially
// destroyed, so nothing it leaves in the caller's co_await expression can be
// destroyed twice:
//
//   co_return co_await runtime::awaitBuilt([&] {
//     return flight_.run([this, id = std::move(id)] { return fetch(id); });
//   });
//
// Await the result where it is made: the builder is held by reference and runs
// when awaited, while the caller's locals it refers to are still alive. What it
// passes on must be taken by value by the operation (as the single flight and
// the API client do).
#pragma once

#include <utility>

namespace kestrel::runtime {

template <class Build>
auto awaitBuilt(Build&& build) -> decltype(std::forward<Build>(build)()) {
  auto awaitable = std::forward<Build>(build)();
  co_return co_await std::move(awaitable);
}

}  // namespace kestrel::runtime
