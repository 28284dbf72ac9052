// Libraries loaded while the program runs: a function found by name is the library's own, and a library or
// function that is not there raises an error that names it.
#include "platform/shared_library.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/errors.h"

namespace quorvel {
namespace {

TEST(SharedLibraryTest, FunctionsAreTheLibrarysOwn) {
  const SharedLibrary maths("libm.so.6");
  const auto hypotenuse = maths.Get<double(double, double)>("hypot");
  EXPECT_EQ(hypotenuse(3.0, 4.0), 5.0);
  // Loading again is the same library: the same function at the same address.
  const SharedLibrary again("libm.so.6");
  EXPECT_EQ(again.Get<double(double, double)>("hypot"), hypotenuse);
}

TEST(SharedLibraryTest, WhatIsMissingIsNamed) {
  try {
    const SharedLibrary missing("libquorvel-no-such-library.so.1");
    FAIL() << "a missing library was loaded";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("Cannot load the library libquorvel-no-such-library.so.1: "),
              std::string::npos)
        << e.what();
  }
  const SharedLibrary maths("libm.so.6");
  try {
    maths.Get<void()>("quorvel_no_such_function");
    FAIL() << "a missing function was found";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("The library libm.so.6 has no function quorvel_no_such_function"),
              std::string::npos)
        << e.what();
  }
}

}  // namespace
}  // namespace quorvel
