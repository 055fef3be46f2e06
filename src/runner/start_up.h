// The runner's start-up and shut-down, as far as built so far.
#pragma once

// The status the process ends with; 0 until something sets it.
extern int g_ReturnCode;

// The command line's tokens as the start-up processed them, read by
// parameter_count and parameter_string. Empty until the command line is processed.
extern int g_nArgC;
extern char** g_pArgV;

// Finalises the runner (the shut-down order). Not done yet: the modules' finalisers
// are run by their own owners until start-up exists.
void Quit();
