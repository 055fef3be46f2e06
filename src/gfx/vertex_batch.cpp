// Stand-in vertex batch: nothing is queued yet, so a flush has nothing to draw; the
// built-in shaders and the shader manager have no GL objects to make or release.
#include "gfx/gl_device.h"

namespace Graphics {
void Flush() {}
}  // namespace Graphics

void InitShaderManagerResources() {}
void FreeShaderManagerResources() {}
void DeleteShaderManagerResources() {}
void InitVertexBuilderResources() {}
void FreeVertexBuilderResources() {}
void DeleteVertexBuilderResources() {}
