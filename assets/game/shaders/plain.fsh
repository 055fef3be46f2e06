// The texture as it is: the shaders that keep the filters at their indices.
#version 120
uniform sampler2D tw_BaseTexture;
varying vec2 v_vTexcoord;
varying vec4 v_vColour;
void main()
{
    gl_FragColor = v_vColour * texture2D(tw_BaseTexture, v_vTexcoord);
}
