// The application shell.
#pragma once

// Stops the audio; the error path calls it once the game is ending.
void Terminate();

// Removes the file or folder at the path, with everything in it; symbolic links are
// removed, never followed. A null path does nothing; failures are not reported.
void iDeleteDirectory(const char* path);

// What the runner's start-up, step and shut-down ask of the platform.
// Not done yet: the SDL shell; the platform's messages, the splash, the gamepads and
// the platform built-ins do nothing until it exists.
void INITIALIZE_PlatformSpecific();
void FINALIZE_PlatformSpecific();
void Platform_ProcessMessages();                  // lets the platform handle its pending events
bool ShouldDisplaySplash();
void Platform_DrawSplash(int image);              // image i of the splash; -1: the splash is over
void UpdateQuenforFunctions();                    // once per step: the platform built-ins' state
void QuitQuenforFunctions();
void Gamepad_Init();
void Gamepad_Restart();
