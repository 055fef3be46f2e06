// The input stages of the game step (keyboard, gamepad, mouse with enter and leave)
// and the runner's run globals that these stages and the rooms share.
//
// Relies on the input layer's step state (platform/input/io_state.h), event dispatch and
// the per-event object lists. A view-space UI instance is hit-tested within the
// camera of the view under the mouse.
#pragma once

#include <cstdint>

class CRoom;

extern bool Run_Paused;                           // paused by the debugger
extern bool Run_Exit;                             // exit requested
extern bool Secure_Mode;
extern bool Draw_Automatic;                       // the room is drawn and presented every step
extern int32_t Game_Id;                           // the game's id: the header's, read as "game_id", kept in saved games
extern bool g_Application_Surface_Autodraw;
extern int32_t g_NewApplicationWidth, g_NewApplicationHeight;
extern bool g_NewApplicationSize;                 // a resize of the application surface is pending
extern int32_t g_MouseTimer;

void INITIALIZE_Run_Global();
void FINALIZE_Run_Global();
void Run_Room_Set(CRoom* room);

void HandleKeyboard();
void HandleJoystick();                            // gamepads raise no events: scripts read them
void HandleMouse();
void HandleKey(int32_t key);                      // keyboard event (5, key)
void HandleKeyPress(int32_t key);                 // (9, key)
void HandleKeyRelease(int32_t key);               // (10, key)
void HandleMouseGlobal(int32_t number);           // mouse event (6, number), no hit test
void HandleJoy(int32_t number);
void HandleButton(int32_t number);                // mouse event (6, number) to instances under the mouse
void HandleEnter();                               // mouse enter (6, 10) and leave (6, 11)
void GetViewDimensions(float& x, float& y);
// The window mouse position the mouse stage read at its last run (device 0).
void GetMouseStageWindowPosition(int32_t& x, int32_t& y);
