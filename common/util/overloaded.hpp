#pragma once

namespace zuvo {

// One callable made of several lambdas, for std::visit over a variant.
template <class... F> struct Overloaded : F... { using F::operator()...; };
// Needed by compilers that do not deduce an aggregate's arguments by themselves.
template <class... F> Overloaded(F...) -> Overloaded<F...>;

} // namespace zuvo
