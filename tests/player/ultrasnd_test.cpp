#include <gtest/gtest.h>

#include <cstring>

#include "platform/dos.h"
#include "player/player_state.h"
#include "player/ultrasnd.h"
#include "tests/player/player_fixture.h"

namespace {

class Ultrasnd : public test::PlayerTest {};

TEST_F(Ultrasnd, FieldsOfTheVariable) {
  struct Case {
    std::optional<std::string> value;
    std::uint16_t port;
    std::uint8_t dma, irq;
  };
  const Case cases[] = {
      {"220,1,1,5,5", 0x220, 1, 5},
      {"240,5,5,11,7", 0x240, 5, 11},
      {"260,7,7,15,15", 0x260, 7, 15},  // 13 characters, cut to 12
      {"210,3,3,12,7", 0x210, 3, 12},
      {std::nullopt, 0, 0, 0},
      {"", 0, 0, 0},
      {"720,1,1,5,5", 0x220, 1, 5},   // the first character is not looked at
      {"290,1,1,5,5", 0, 1, 5},       // no such port digit
      {"220", 0x220, 0, 0},           // too few commas
      {"220,1,1,25,5", 0x220, 1, 0},  // two digits must start with 1
      {"220,1,1,5", 0x220, 1, 5},     // irq1 at the end of the value
      {"220,x,1,5,5", 0x220, 0, 5},
  };
  for (const Case& c : cases) {
    startMachine(c.value);
    EXPECT_EQ(ultrasndPort(), c.port) << c.value.value_or("absent");
    EXPECT_EQ(ultrasndDma(), c.dma) << c.value.value_or("absent");
    EXPECT_EQ(ultrasndIrq(), c.irq) << c.value.value_or("absent");
  }
}

TEST_F(Ultrasnd, OnlyTheExactNameMatches) {
  startMachine(std::nullopt);
  const char entries[] =
      "PATH=C:\\\0ULTRASND16=240,5,5,11,7\0ultrasnd=250,1,1,5,5\0ULTRASND=230,3,3,7,7\0";
  std::uint8_t* block = pc::memoryAt(platform::Dos::environmentSegment);
  std::memcpy(block, entries, sizeof entries);  // ends with the empty entry
  EXPECT_EQ(ultrasndPort(), 0x230);
  EXPECT_EQ(ultrasndDma(), 3);
  EXPECT_EQ(ultrasndIrq(), 7);
  block[33] = 0;  // the block now ends after ULTRASND16's entry
  EXPECT_EQ(ultrasndPort(), 0);
}

TEST_F(Ultrasnd, SettersStoreWithoutChecking) {
  startMachine();
  setCardPort(0x1234);
  setCardDma(200);
  setCardIrq(99);
  EXPECT_EQ(cardPort, 0x1234);
  EXPECT_EQ(cardDma, 200);
  EXPECT_EQ(cardIrq, 99);
}

}  // namespace
