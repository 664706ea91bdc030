// Compares byte strings and, when they differ, says where in a form a person
// can read: line by line, control and 8-bit bytes as \xNN, CR and LF shown.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace testing_support {

// For EXPECT_PRED_FORMAT2(SameBytes, expected, actual).
::testing::AssertionResult SameBytes(const char* expected_expr, const char* actual_expr,
                                     std::string_view expected, std::string_view actual);

// The bytes with everything outside printable ASCII escaped.
std::string Escaped(std::string_view bytes);

}  // namespace testing_support
