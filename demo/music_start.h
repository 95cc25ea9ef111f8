// The music's steps in the main sequence: getting the module into the card
// before the graphics mode, starting the replay once the buffers are set up,
// and stopping it at the end.
#pragma once

// Progress marks, the card settings from ULTRASND, the module unpacked to a
// temporary file on C:, loaded, the file deleted, the result on one line. A
// failed load ends the program here, with exit code 0.
void musicLoad();
// The replay starts on the card's timer: the song plays from here on.
void musicPlay();
// The replay stops and the module is released.
void musicStop();
