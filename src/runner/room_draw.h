// The room drawing pass as the draw stage calls it.
//
// Not done yet: drawing comes with the GL device and the drawing subsystem; nothing
// is drawn until then.
#pragma once

void Draw_Room();
