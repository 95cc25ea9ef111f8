// Where the machine puts its card, and what it says when the show will find
// none there.
#include "platform/machine.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace platform {
namespace {

TEST(MachineCard, SitsWhereTheShowReadsUltrasndOrSaysWhyNot) {
  struct Case {
    std::optional<std::string> ultrasnd;
    std::optional<std::uint16_t> cardPort;  // the machine's, when not the default
    std::uint16_t sitsAt;
    const char* reason;  // nullptr: the show finds the card
  };
  const Case cases[] = {
      {"220,1,1,5,5", std::nullopt, 0x220, nullptr},
      {"260,7,7,15,15", std::nullopt, 0x260, nullptr},
      // The show reads the port from the second character alone.
      {"x3y,1,1,5,5", std::nullopt, 0x230, nullptr},
      {"200,1,1,5,5", std::nullopt, 0x220,
       "ULTRASND=200,1,1,5,5 names no port 210..260 (its second character is not 1 to 6)"},
      {"2", std::nullopt, 0x220,
       "ULTRASND=2 names no port 210..260 (its second character is not 1 to 6)"},
      {std::nullopt, std::nullopt, 0x220, "ULTRASND is not set"},
      {"240,1,1,5,5", std::uint16_t{0x220}, 0x220,
       "nothing answers at port 240h (the card is at 220h)"},
  };
  for (const Case& c : cases) {
    Machine::Config config;
    config.dos.ultrasnd = c.ultrasnd;
    config.dos.standardOutput = [](std::string_view) {};
    config.cardPort = c.cardPort;
    Machine machine(config);
    const std::string value = c.ultrasnd.value_or("(unset)");
    EXPECT_EQ(machine.gf1().basePort(), c.sitsAt) << value;
    const auto reason = machine.missingCardReason();
    if (c.reason) {
      EXPECT_EQ(reason.value_or("(none)"), c.reason) << value;
    } else {
      EXPECT_FALSE(reason) << value << ": " << *reason;
    }
  }
}

TEST(MachineCard, SaysWhenUltrasndNamesAnInterruptTheCardCannotRaise) {
  struct Case {
    const char* ultrasnd;
    const char* reason;  // nullptr: the card can interrupt, or there is no card
  };
  const Case cases[] = {
      {"220,1,1,2,2", nullptr},
      {"220,1,1,15,15", nullptr},
      {"220,1,1,0,0", nullptr},  // no interrupt asked for: the PC's timer, as intended
      {"200,1,1,9,9", nullptr},  // no card at all says so itself
      {"220,1,1,9,9",
       "ULTRASND=220,1,1,9,9 names IRQ 9, which the card cannot raise (2, 3, 5, 7, 11, 12 or 15)"},
      {"220,1,1,10",
       "ULTRASND=220,1,1,10 names IRQ 10, which the card cannot raise (2, 3, 5, 7, "
       "11, 12 or 15)"},
  };
  for (const Case& c : cases) {
    Machine::Config config;
    config.dos.ultrasnd = c.ultrasnd;
    config.dos.standardOutput = [](std::string_view) {};
    Machine machine(config);
    const auto reason = machine.unusableCardIrqReason();
    EXPECT_EQ(reason.value_or("(none)"), c.reason ? c.reason : "(none)") << c.ultrasnd;
  }
}

TEST(MachineBios, IrqNineGoesOnToInterruptTenAsOnAnAt) {
  static int runs = 0;
  Machine::Config config;
  config.dos.standardOutput = [](std::string_view) {};
  Machine machine(config);
  runs = 0;
  machine.cpu().setVector(0x0A, [] { ++runs; });
  machine.pic().setIrq(9, true);
  machine.pic().setIrq(9, false);
  EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace platform
