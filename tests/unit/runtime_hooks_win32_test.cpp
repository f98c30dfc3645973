// The program's replacements for the C++ library's error hooks: the library's
// own checks still throw, now the platform's exceptions, with the library's
// message (its numbers filled in), and memory exhaustion stays std::bad_alloc.
#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "ui/core/errors.h"

namespace {

template <class E, class F>
std::string MessageOf(F&& f) {
  try {
    f();
  } catch (const E& e) {
    return e.what();
  } catch (const std::exception& e) {
    return std::string("wrong exception type: ") + e.what();
  }
  return "nothing thrown";
}

TEST(RuntimeHooks, LibraryChecksThrowThePlatformsExceptions) {
  std::vector<int> three(3);
  EXPECT_EQ(MessageOf<ui::ERangeError>([&] { (void)three.at(7); }),
            "vector::_M_range_check: __n (which is 7) >= this->size() (which is 3)");
  const std::string text = "abc";
  const std::string substr = MessageOf<ui::ERangeError>([&] { (void)text.substr(9); });
  EXPECT_NE(substr.find("(which is 9)"), std::string::npos) << substr;
  EXPECT_NE(substr.find("(which is 3)"), std::string::npos) << substr;
  std::vector<std::uint64_t> huge;
  EXPECT_NE(MessageOf<ui::ERangeError>([&] { huge.reserve(std::numeric_limits<std::size_t>::max() / 4); }),
            "nothing thrown");
  EXPECT_NE(MessageOf<ui::EOperationError>([] { std::string s(static_cast<const char*>(nullptr)); }), "nothing thrown");
}

TEST(RuntimeHooks, MemoryExhaustionStaysBadAlloc) {
  EXPECT_THROW(
      {
        std::vector<char> v;
        v.reserve(std::numeric_limits<std::ptrdiff_t>::max() - 1);
      },
      std::bad_alloc);
}

}  // namespace

namespace {

[[noreturn]] void EscapeWith(const char* what) {
  // Not through a function that can catch: straight to std::terminate.
  struct Thrower {
    [[noreturn]] static void Throw(const char* w) noexcept(false) { throw ui::EArgumentError(w); }
  };
  try {
    Thrower::Throw(what);
  } catch (...) {
    std::terminate();
  }
}

TEST(RuntimeHooksDeathTest, AnEscapedExceptionIsNamedOnTheErrorStream) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(EscapeWith("the damaged thing"), "Tryout: ended by an internal error: the damaged thing");
  EXPECT_DEATH(std::terminate(), "Tryout: ended by an internal error\n");
}

}  // namespace
