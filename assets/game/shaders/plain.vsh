// The game's shaders draw textured, coloured vertices like the runner's own.
#version 120
#define MATRIX_WORLD_VIEW_PROJECTION 4
uniform mat4 tw_Matrices[5];
attribute vec3 in_Position;
attribute vec4 in_Colour;
attribute vec2 in_TextureCoord;
varying vec2 v_vTexcoord;
varying vec4 v_vColour;
void main()
{
    gl_Position = tw_Matrices[MATRIX_WORLD_VIEW_PROJECTION] * vec4(in_Position, 1.0);
    v_vColour = in_Colour;
    v_vTexcoord = in_TextureCoord;
}
