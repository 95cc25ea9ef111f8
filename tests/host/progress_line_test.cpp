/*
 * Checks the mapping from order to timeline step and percentage, and the progress text built from
 * them.
 */
#include "host/progress_line.h"

#include <gtest/gtest.h>

namespace host {
namespace {

TEST(ProgressLine, StepsFollowTheOrdersWhereTheirScenesEnd) {
  // Neighbouring orders bracket a boundary: 39 is still step 8, 40 begins step 9.
  const struct {
    int order, step;
  } cases[] = {{0, 1}, {3, 1}, {4, 2}, {28, 8}, {39, 8}, {40, 9}, {144, 20}, {148, 21}, {200, 21}};
  for (const auto& c : cases) EXPECT_EQ(timelineStepAt(c.order), c.step) << c.order;
  EXPECT_EQ(showPercentAt(0), 0);
  EXPECT_EQ(showPercentAt(149), 100);
  EXPECT_EQ(showPercentAt(400), 100);
}

TEST(ProgressLine, SaysStepOrderPercentAndSpeed) {
  // 150 s shown in 3 s gives 50.0x.
  const std::string line =
      ProgressLine::text("recording show.mkv", 150 * platform::psPerSecond, {75, 12}, 3.0);
  EXPECT_EQ(line,
            "recording show.mkv: step 12/21, order 75, 50%, 2:30 of the show, 50.0x real time");
}

}  // namespace
}  // namespace host
