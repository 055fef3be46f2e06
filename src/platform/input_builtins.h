// The platform's input built-ins: the handles of the main window and its OpenGL
// context, handed to scripts (and through them to native extensions) as pointers.
//
// The gamepad built-ins are gamepad_builtins.cpp's, the keyboard and mouse ones
// builtins/interaction.h's.
#pragma once

struct RValue;
class CInstance;

// window_handle(): the main window as a pointer value; a null pointer without one.
void F_WindowHandle(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// window_device(): the view's OpenGL context as a pointer value; a null pointer without one.
void F_WindowD3DDevice(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
