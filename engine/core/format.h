#pragma once
// Format("Multiple Instance {0} type: {1} found", a, b): positional placeholders {0}, {1}, ...
// Each argument is written with operator<<; a placeholder without an argument stays as written,
// and "{{" / "}}" write single braces.

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

namespace detail {
std::string FormatImpl(std::string_view pattern, const std::vector<std::string>& args);
template <class T>
std::string FormatArg(const T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    return v ? "True" : "False";
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    return std::string(std::string_view(v));
  } else {
    std::ostringstream out;
    out << v;
    return out.str();
  }
}
}  // namespace detail

template <class... A>
std::string Format(std::string_view pattern, const A&... args) {
  return detail::FormatImpl(pattern, {detail::FormatArg(args)...});
}

}  // namespace engine
