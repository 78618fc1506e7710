/*
 * Checks the fixed wording for a full disk and a device error, and that another code still gives
 * some text.
 */
#include "program/report.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

TEST(DescribeFailure, NamesAFullDisk) {
  EXPECT_EQ(program::describeFailure(std::error_code(ENOSPC, std::system_category())), "Disk full");
  // make_error_code uses the generic category, so this code differs from the one above in category
  // but not in meaning.
  EXPECT_EQ(program::describeFailure(std::make_error_code(std::errc::no_space_on_device)),
            "Disk full");
  EXPECT_EQ(program::describeFailure(std::error_code(EIO, std::system_category())), "Device error");
  EXPECT_FALSE(program::describeFailure(std::error_code(EBADF, std::system_category())).empty());
}

}  // namespace
