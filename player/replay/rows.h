// Row processing: every tick of the song is a row tick, on which the next row
// is read and each channel takes its note, instrument, volume and command, or
// an effect tick, on which only the running commands advance.
//
// No read position is kept between rows: each row is found again from the
// start of its packed pattern, so a jump or a loop needs nothing but a row
// number.
#pragma once

// The song position moves on, the row is read, and every processed channel
// does its first-tick work in ascending order.
void rowTick();
// Every processed channel advances its volume-column command and its command.
void effectTick();
// Decodes row rowToRead of the pattern at orderIndex into rowCells.
void readRow();
