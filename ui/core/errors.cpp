/*
 * Keeps the message in a shared immutable string, which what() exposes without copying.
 */
#include "ui/core/errors.h"

#include <utility>

namespace ui {

Exception::Exception(std::string message) : message_(std::make_shared<const std::string>(std::move(message))) {}

const char* Exception::what() const noexcept { return message_->c_str(); }

}  // namespace ui
