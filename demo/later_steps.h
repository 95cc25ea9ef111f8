// Steps 10 to 21 of the timeline: each step's preparation, and its scene or
// scenes with their last orders. The sequence table lists them after step 9.
#pragma once

void prepareStep10();
void scenesStep10();
void prepareStep11();
void scenesStep11();
void prepareStep12();
void scenesStep12();
void prepareStep13();
void scenesStep13();
void prepareStep14();
void scenesStep14();
void prepareStep15();
void scenesStep15();
void prepareStep16();
void scenesStep16();
void prepareStep17();
void scenesStep17();
void prepareStep18();
void scenesStep18();
void prepareStep19();
void scenesStep19();
void prepareStep20();
void scenesStep20();
void prepareStep21();
void scenesStep21();
