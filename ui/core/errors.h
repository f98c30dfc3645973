// The exceptions the platform throws. All derive from ui::Exception, which
// derives from std::exception: catch std::exception to catch them all.
//
// They are our own rather than the standard library's std::logic_error
// family: those carry a reference-counted string type of their own that brings
// a second string implementation (some 60 KB) into a static Windows build.
#pragma once

#include <exception>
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
