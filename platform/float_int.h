#pragma once
// Float to integer as the console converts: truncated toward zero, held at the integer type's ends
// where the value does not fit (a plain cast would be undefined there). What NaN gives differs
// between callers, so each names its own.

#include <limits>
#include <type_traits>

namespace kvr {

template <class Int, class Float>
constexpr Int trunc_saturate(Float v, Int nan_value = 0) {
  static_assert(std::is_integral_v<Int> && std::is_floating_point_v<Float>);
  using L = std::numeric_limits<Int>;
  // The bounds compared in long double are exact for every integer type here.
  const long double d = v;
  if (d != d) return nan_value;
  if (d <= static_cast<long double>(L::min())) return L::min();
  if (d >= static_cast<long double>(L::max())) return L::max();
  return static_cast<Int>(v);
}

}  // namespace kvr
