// "16-bit": each channel snapped to 32 levels, as 16-bit consoles showed colours,
// mixed in by u_amount (0.1 to 1).
#version 120
uniform sampler2D tw_BaseTexture;
varying vec2 v_vTexcoord;
varying vec4 v_vColour;
uniform float u_amount;
void main()
{
    vec4 source = v_vColour * texture2D(tw_BaseTexture, v_vTexcoord);
    vec3 snapped = floor(source.rgb * 31.0 + 0.5) / 31.0;
    gl_FragColor = vec4(mix(source.rgb, snapped, clamp(u_amount, 0.0, 1.0)), source.a);
}
