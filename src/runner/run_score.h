// The runner's high-score table as the start-up and shut-down call it.
//
// Not done yet: the table and "hiscore.dat"; nothing is read or written.
#pragma once

void INITIALIZE_Score();
void FINALIZE_Score();
