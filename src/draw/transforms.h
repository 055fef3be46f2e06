// The drawing depth, the view and projection setters for 2D and 3D drawing, world
// transforms with their stack, and the bounds of a rotated rectangle. The matrices
// themselves live in the renderer; everything here computes one and hands it over.
#pragma once

#include "core/qf_rect.h"

extern float GR_Depth;                            // z of every 2D vertex

constexpr int kWorldStackSize = 51;
extern int mstacktop;                             // index of the top entry; -1 when empty

float ClampDepth(float depth);                    // limited to -16000..16000
void GR_3D_Set_Depth(float depth);

void GR_3D_Projection_LookAt(float xFrom, float yFrom, float zFrom, float xTo, float yTo, float zTo, float xUp,
                             float yUp, float zUp);
// The look-at view, then a perspective projection of `angle` degrees vertical field.
void GR_3D_Projection_LookAt_Ext(float xFrom, float yFrom, float zFrom, float xTo, float yTo, float zTo, float xUp,
                                 float yUp, float zUp, float angle, float aspect, float zNear, float zFar);
// A 2D orthographic view of the rectangle, its up vector turned by -angle degrees.
void GR_3D_Projection_Ortho(float x, float y, float w, float h, float angle);
// A perspective view whose plane z = 0 spans exactly the rectangle.
void GR_3D_Projection_Perspective(float x, float y, float w, float h, float angle);

// World matrix = the transform (angles in degrees).
void GR_3D_Transform_Set_Identity();
void GR_3D_Transform_Set_Translation(float x, float y, float z);
void GR_3D_Transform_Set_Scaling(float x, float y, float z);
void GR_3D_Transform_Set_Rotation_X(float angle);
void GR_3D_Transform_Set_Rotation_Y(float angle);
void GR_3D_Transform_Set_Rotation_Z(float angle);
void GR_3D_Transform_Set_Rotation_Axis(float x, float y, float z, float angle);
// World matrix = world x the transform: it applies after what is there.
void GR_3D_Transform_Add_Translation(float x, float y, float z);
void GR_3D_Transform_Add_Scaling(float x, float y, float z);
void GR_3D_Transform_Add_Rotation_X(float angle);
void GR_3D_Transform_Add_Rotation_Y(float angle);
void GR_3D_Transform_Add_Rotation_Z(float angle);
void GR_3D_Transform_Add_Rotation_Axis(float x, float y, float z, float angle);

void GR_3D_Transform_Stack_Clear();
bool GR_3D_Transform_Stack_Empty();
bool GR_3D_Transform_Stack_Push();                // false when full
bool GR_3D_Transform_Stack_Pop();                 // the rest: false when empty
bool GR_3D_Transform_Stack_Top();
bool GR_3D_Transform_Stack_Discard();

// The point through the world matrix, in place (its fourth column is ignored).
void GR_3D_TransformVertex(float& x, float& y, float& z);
// The bounds of (0, 0)..(right, bottom) rotated by `angle` degrees about the origin.
tagQFRECT RotateRectAroundOrigin(const tagQFRECT& rect, float originX, float originY, float angle);
