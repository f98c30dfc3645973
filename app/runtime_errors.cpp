// How the C++ library's containers report misuse in this program.
//
// The library raises errors such as "vector too long" or "index out of range"
// through a handful of functions of its own. Their stock definitions throw the
// standard exception classes, and with them bring a second string type and
// its helpers into a static Windows build (some 60 KB). The definitions below,
// linked into the program itself, take their place: they throw the platform's
// own exceptions, which derive from std::exception like the standard ones, so
// every `catch (const std::exception&)` in the program still sees them. Memory
// exhaustion stays std::bad_alloc.
#include <cstdarg>
#include <cstddef>
#include <exception>
#include <new>
#include <string>
#include <typeinfo>

#include "ui/core/errors.h"

namespace {
// The library's messages use only %s and %zu.
std::string Format(const char* format, std::va_list args) {
  std::string text;
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') {
      text += *p;
    } else if (p[1] == 's') {
      const char* s = va_arg(args, const char*);
      text += s != nullptr ? s : "(null)";
      ++p;
    } else if (p[1] == 'z' && p[2] == 'u') {
      text += std::to_string(va_arg(args, std::size_t));
      p += 2;
    } else if (p[1] == '%') {
      text += '%';
      ++p;
    } else {
      text += *p;
    }
  }
  return text;
}
}  // namespace

// NOLINTBEGIN(cert-dcl58-cpp, bugprone-reserved-identifier): the library's own hooks
namespace std {
// All of the library's set, so that its own definitions are never needed.
void __throw_bad_alloc() { throw std::bad_alloc(); }
void __throw_bad_array_new_length() { throw std::bad_array_new_length(); }
void __throw_bad_cast() { throw std::bad_cast(); }
void __throw_bad_typeid() { throw std::bad_typeid(); }
void __throw_bad_exception() { throw std::bad_exception(); }
void __throw_logic_error(const char* what) { throw ui::EOperationError(what); }
void __throw_invalid_argument(const char* what) { throw ui::EArgumentError(what); }
void __throw_domain_error(const char* what) { throw ui::EArgumentError(what); }
void __throw_length_error(const char* what) { throw ui::ERangeError(what); }
void __throw_out_of_range(const char* what) { throw ui::ERangeError(what); }
void __throw_range_error(const char* what) { throw ui::ERangeError(what); }
void __throw_overflow_error(const char* what) { throw ui::ERangeError(what); }
void __throw_underflow_error(const char* what) { throw ui::ERangeError(what); }
void __throw_runtime_error(const char* what) { throw ui::Exception(what); }
void __throw_out_of_range_fmt(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::string text = Format(format, args);
  va_end(args);
  throw ui::ERangeError(std::move(text));
}
}  // namespace std
// NOLINTEND(cert-dcl58-cpp, bugprone-reserved-identifier)
