// What happens when an exception escapes everything (a fault in the program):
// say what it was on the error stream, and end at once.
//
// The C++ runtime's handler does the same, but decodes the exception's type
// name on the way and so brings a whole name decoder and a formatted-output
// library (about 50 KB) into the program. This definition, linked into the
// program itself, takes the place of the runtime's: the linker then never
// pulls in the runtime's own. std::set_terminate still works as usual.
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace __gnu_cxx {  // NOLINT(cert-dcl58-cpp): the runtime's own extension point

void __verbose_terminate_handler() {  // NOLINT(bugprone-reserved-identifier)
  static bool entered = false;        // a second fault while reporting the first
  if (!entered) {
    entered = true;
    std::fputs("Tryout: ended by an internal error", stderr);
    if (const std::exception_ptr current = std::current_exception()) {
      try {
        std::rethrow_exception(current);
      } catch (const std::exception& e) {
        std::fputs(": ", stderr);
        std::fputs(e.what(), stderr);
      } catch (...) {
        std::fputs(": an exception of an unknown type", stderr);
      }
    }
    std::fputc('\n', stderr);
  }
#if defined(_WIN32)
  std::abort();  // exit code 3
#else
  // The same exit code as on Windows, without a core dump.
  std::_Exit(3);
#endif
}
}  // namespace __gnu_cxx
