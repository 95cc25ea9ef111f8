// The card's resources from the ULTRASND environment variable
// (port,dma1,dma2,irq1,irq2, for example 220,1,1,5,5), and the three set
// operations that store them for the card layer and the sample upload.
//
// Nothing is detected or validated: each query reads the environment afresh
// and answers 0 for a variable that is absent or a field it cannot read.
#pragma once

#include <cstdint>

std::uint16_t ultrasndPort();  // from the second character: '1'..'6' give 0x210..0x260
std::uint8_t ultrasndDma();    // the field after the first comma
std::uint8_t ultrasndIrq();    // the field after the third comma

void setCardPort(std::uint16_t port);
void setCardDma(std::uint8_t channel);
void setCardIrq(std::uint8_t irq);
