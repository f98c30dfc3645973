// The program's replacements for the C++ library's error hooks: the library's
// own checks still throw, now the platform's exceptions, with the library's
// message (its numbers filled in), and memory exhaustion stays std::bad_alloc.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <exception>
#include <limits>
#include <new>
#include <string>
#include <utility>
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

// Runs one disabled test of this program in a child process; returns what it
// wrote to its error stream and its exit code.
std::pair<std::string, DWORD> RunChild(const wchar_t* test) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_also_run_disabled_tests --gtest_filter=" + test;
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  if (!CreatePipe(&read, &write, &inherit, 0)) return {"no pipe", 0};
  SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW start{};
  start.cb = sizeof(start);
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdError = write;
  start.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  PROCESS_INFORMATION process{};
  const BOOL started =
      CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start, &process);
  CloseHandle(write);
  if (!started) {
    CloseHandle(read);
    return {"not started", 0};
  }
  std::string err;
  char buffer[512];
  DWORD got = 0;
  while (ReadFile(read, buffer, sizeof(buffer), &got, nullptr) && got > 0) err.append(buffer, got);
  CloseHandle(read);
  WaitForSingleObject(process.hProcess, 30000);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  std::erase(err, '\r');  // the error stream is in text mode: "\n" arrives as "\r\n"
  return {err, code};
}

// Run only as children of the test below.
TEST(RuntimeHooksChild, DISABLED_ExceptionEscapes) {
  try {
    throw ui::EArgumentError("the damaged thing");
  } catch (...) {
    std::terminate();
  }
}
TEST(RuntimeHooksChild, DISABLED_TerminateWithoutException) { std::terminate(); }

TEST(RuntimeHooks, AnEscapedExceptionIsNamedOnTheErrorStream) {
  const auto [withException, code] = RunChild(L"RuntimeHooksChild.DISABLED_ExceptionEscapes");
  EXPECT_NE(withException.find("Tryout: ended by an internal error: the damaged thing\n"), std::string::npos)
      << withException;
  EXPECT_EQ(code, 3U) << "abort() ends the process with 3";
  const auto [bare, bareCode] = RunChild(L"RuntimeHooksChild.DISABLED_TerminateWithoutException");
  EXPECT_NE(bare.find("Tryout: ended by an internal error\n"), std::string::npos) << bare;
  EXPECT_EQ(bareCode, 3U);
}

}  // namespace
