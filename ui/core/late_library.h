// Shared libraries loaded at their first use instead of by the dynamic linker
// at start. A library that only some starts need (the accessibility bus's,
// fontconfig's when the kept font choices hold, the keyboard's before the
// first key) then costs nothing before the first frame.
//
// A program that loads one so defines the library's functions itself, with
// the names and prototypes of the library's header, each forwarding to the
// library's own through ForwardLate; the rest of the program calls them as
// it would the library. Where the library or one of its functions is
// missing, a call fails as one that could not be made (-ENOSYS, or null),
// and nothing is printed: the caller's own handling of that failure holds.
#pragma once

#include <cerrno>
#include <string>
#include <type_traits>

namespace ui {

// The function or object `name` of the shared library `soname`, the library
// loaded (once per soname, its names kept out of the program's own look-ups)
// at the first look-up; null where either is missing. Not on Windows.
void* LateSymbol(const char* soname, const char* name);

// The file the library `soname` was loaded from, as the dynamic linker
// found it; empty where it is not loaded.
std::string LateLibraryFile(const char* soname);

// What a forwarder gives for a call that cannot be made.
template <typename R>
R UnavailableResult() {
  if constexpr (std::is_void_v<R>) {
    return;
  } else if constexpr (std::is_pointer_v<R>) {
    return nullptr;
  } else {
    return static_cast<R>(-ENOSYS);
  }
}

// What a call into `Library` that cannot be made gives: the library's own
// failure value where it names one (`template <typename R> static R Failed()`,
// for a library whose functions say false with 0), else UnavailableResult.
template <typename Library, typename R>
R FailedCall() {
  if constexpr (requires { Library::template Failed<R>(); }) {
    return Library::template Failed<R>();
  } else {
    return UnavailableResult<R>();
  }
}

// Calls the function `name` of the library `Library` (a type with a
// `static constexpr const char* kSoname`), of the type of `Self`: the
// forwarder of that name, which passes its arguments on. The address is
// looked up at the first call and kept for `Self`: one name per forwarder.
template <typename Library, auto& Self, typename... A>
auto ForwardLate(const char* name, A... args) {
  using F = std::remove_reference_t<decltype(Self)>;
  static F* const target = reinterpret_cast<F*>(LateSymbol(Library::kSoname, name));
  if (target == nullptr) return FailedCall<Library, std::invoke_result_t<F&, A...>>();
  return target(args...);
}

}  // namespace ui
