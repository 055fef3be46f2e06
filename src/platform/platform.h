// The platform layer: what the rest of the runtime may use of the process, the
// window, the display and the system, gathered in one place, in the order a caller
// meets it.
//
// The process. main (main.cpp) hands its arguments to Shell_Main (shell.h), which
// joins them into the runtime's command line, opens the display (unless "-headless";
// without one it says so on standard error and ends with status 1), chooses the game
// file ("-game", else data/game.ios beside the executable: GetBundleResourcesDir) and
// runs a repeating timer of 1/6000 s. Each tick runs one step of the start-up state
// machine: state 5 the runtime's first pass (Mac_Startup: Init and BeginToEnd, which
// makes the window through CreateDesktopWindow), 6 to 8 the splash (0.2 s, 0.2 s and
// 3.0 s), 9 the second pass, 11 one MainLoop_Process per tick, 12 the end (Mac_End:
// the runtime's shut-down), 13 the process ends. The runtime's hooks on the platform
// (Terminate, Platform_ProcessMessages, ShouldDisplaySplash ...) are declared in
// shell.h too.
//
// The window (main_window.h): its size as the runtime knows it (g_WindowWidth,
// g_WindowHeight), SetWindowSize for a new game size (fitted to the screen),
// SetWindowPosition, Window_Center, GetWindowX and GetWindowY, full screen
// (ToggleFullScreen, IsFullScreen, wind_fullscreen, wind_fullscreen_borderless),
// the resize limits of the window built-ins (ApplyWindowLimits), the cursor
// (ShowMouseCursor, HideMouseCursor, ChooseMouseCursor for gMainWindowCursor), the
// caption (PropagateGameName), and the display: WaitForVBlank and
// Display_Get_Visible_Rects (its refresh rate, GetCurrentDisplayFrequency, is
// os/display_size.h's).
//
// The OpenGL view (gl_view.h): the context, the render size and its render target,
// the splash, and the frame bracket GLView_BeginRender / GLView_EndRender that the
// shell runs around every tick; a frame is presented only when the renderer finished
// one (g_fFlip, gfx/graphics_frame.h).
//
// Output: TConsole::Output's sinks and switches (os/console_output.h: standard
// output, the hook, the "-output" and "-debugoutput" files, the system log). Native
// extensions: extensions.h. File dialogs: file_dialogs.h.
//
// Keyboard, mouse, gamepad and virtual-key state and the input recordings sit lower,
// in input/ (a library of their own, which the libraries below the shell read):
// input/io_state.h, input/gamepad.h, input/virtual_keys.h, input/input_recording.h;
// the window's events, the pointer and the virtual keys' overlay reach the input step
// through its InputHooks, filled by the shell. The window operations of the drawing
// layer (draw/window_views.h) reach the main window through WindowHooks.
//
// The system's services sit lower still, in os/ (a library of their own, which the
// libraries below the shell use too): the display's sizes and refresh rate the shell
// measures and the window's state (os/display_size.h: g_ClientWidth, g_ClientHeight,
// g_DeviceWidth, g_DeviceHeight, g_DisplayRefresh, g_WindowVisible and
// g_bSwapWaitsForDisplay, whether a swap paces the frame), the consoles' sinks
// (os/console_output.h), ShowMessage (os/message_box.h), the OS queries
// (os/os_queries.h), the paths of the game files and the save area
// (os/system_paths.h), the audio devices (os/audio_output.h, os/audio_capture.h), and
// underneath everything the system's window layer, context, event queue and message
// boxes behind one interface of plain calls (os/backend.h, namespace Backend),
// implemented over SDL2 in backend_sdl.cpp; only this folder includes SDL. OpenGL's
// entry points come from libepoxy.
#pragma once

#include "platform/gl_view.h"
#include "platform/input/io_state.h"
#include "platform/main_window.h"
#include "platform/os/console_output.h"
#include "platform/os/display_size.h"
#include "platform/os/message_box.h"
#include "platform/os/system_paths.h"
#include "platform/shell.h"
