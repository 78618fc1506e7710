#include "tapelist/pass.h"

#include <gtest/gtest.h>

#include "program/report.h"
#include "tapelist/scan.h"

namespace {

// A pass that failed on a read while lines were still buffered for a full disk: closing the
// listing meets a failure of its own, which stops the program. A listing whose writing had
// already failed closes quietly, and the dialogue starts over.
TEST(CloseAfterFailure, ReportsOnlyWhatClosingItselfMeets) {
  tapelist::ListState state;
  ASSERT_FALSE(state.tape.open("/proc/self/mem"));
  ASSERT_FALSE(program::openTarget(state.listing, "/dev/full", false));
  tapelist::writeWordLine(state.listing.file, 01000, 0, 1);
  program::Failure closing = tapelist::closeAfterFailure(state);
  EXPECT_EQ(closing.cause, std::errc::no_space_on_device);
  EXPECT_EQ(closing.file, "/dev/full");
  EXPECT_EQ(program::describeFailure(closing.cause), "Disk full");
  EXPECT_FALSE(state.tape.isOpen());
  EXPECT_FALSE(state.listing.file.isOpen());

  ASSERT_FALSE(program::openTarget(state.listing, "/dev/full", false));
  tapelist::writeWordLine(state.listing.file, 01000, 0, 1);
  ASSERT_TRUE(state.listing.file.flush());  // the failure the pass already met
  EXPECT_FALSE(tapelist::closeAfterFailure(state));
}

}  // namespace
