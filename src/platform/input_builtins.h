// The platform's input built-ins: the handles of the main window and its OpenGL
// context, handed to scripts (and through them to native extensions) as pointers.
//
// Not done yet: the gamepad, keyboard and mouse built-ins.
#pragma once

struct RValue;
class CInstance;

// window_handle(): the main window as a pointer value; a null pointer without one.
void F_WindowHandle(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// window_device(): the view's OpenGL context as a pointer value; a null pointer without one.
void F_WindowD3DDevice(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
