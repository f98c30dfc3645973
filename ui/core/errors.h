// The exceptions the platform throws. All derive from ui::Exception, which
// derives from std::exception: catch std::exception to catch them all.
//
// They are our own rather than the standard library's std::logic_error
// family: those carry a reference-counted string type of their own that brings
// a second string implementation (some 60 KB) into a static Windows build.
#pragma once

#include <cstddef>
#include <exception>
#include <iterator>
#include <memory>
#include <string>

namespace ui {

class Exception : public std::exception {
 public:
  explicit Exception(std::string message);
  const char* what() const noexcept override;

 private:
  // Shared, so that copying an exception never allocates or throws.
  std::shared_ptr<const std::string> message_;
};

// A value or argument outside what the callee accepts (an unknown property
// name, a component name already taken, a damaged font record).
class EArgumentError : public Exception {
 public:
  using Exception::Exception;
};

// An index outside a list.
class ERangeError : public Exception {
 public:
  using Exception::Exception;
};

// Element `i` of an indexable container (a vector, an array); an index past
// its end throws ERangeError naming `what`, the list that was indexed.
template <class Container>
decltype(auto) CheckedAt(Container& list, std::size_t i, const char* what) {
  if (i >= std::size(list)) throw ERangeError(std::string(what) + ": index " + std::to_string(i) + " out of range");
  return list[i];
}

// A call made in a state that does not allow it.
class EOperationError : public Exception {
 public:
  using Exception::Exception;
};

// Something the program needs could not be had: a window the system did not
// create, a picture that cannot be drawn from.
class EResourceError : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace ui
