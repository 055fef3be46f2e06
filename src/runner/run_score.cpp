// Stand-in high-score table.
#include "runner/run_score.h"

void INITIALIZE_Score() {}
void FINALIZE_Score() {}
