// Window built-ins: full screen, caption, cursor, the colour outside the views,
// position and size, minimising, and the mouse in the window and its views. Most
// hand over to the window operations of draw/window_views.h, which also keep the
// window size limits that the platform's window applies when shown.
#pragma once

#include <cstdint>

#include "core/rvalue.h"

class CInstance;

void InitWindowFunctions();

// Direct entry: window_set_caption.
void QFTWS_window_set_caption(const char* caption);

void F_WindowSetFullscreen(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_WindowGetFullscreen(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_WindowSetSize(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_WindowCenter(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_WindowSetCursor(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_WindowSetCaption(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// window_handle(): the main window as a pointer value; a null pointer without one.
void F_WindowHandle(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// window_device(): the OpenGL context as a pointer value; a null pointer without one.
// Scripts hand both to native extensions.
void F_WindowD3DDevice(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
