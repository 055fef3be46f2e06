// "Dot matrix": four shades of green by brightness, mixed in by u_amount (0.1 to 1).
#version 120
uniform sampler2D tw_BaseTexture;
varying vec2 v_vTexcoord;
varying vec4 v_vColour;
uniform float u_amount;
void main()
{
    vec4 source = v_vColour * texture2D(tw_BaseTexture, v_vTexcoord);
    float light = dot(source.rgb, vec3(0.299, 0.587, 0.114));
    float shade = floor(clamp(light, 0.0, 0.999) * 4.0);
    vec3 green = shade < 1.0 ? vec3(0.059, 0.220, 0.059)
               : shade < 2.0 ? vec3(0.188, 0.384, 0.188)
               : shade < 3.0 ? vec3(0.545, 0.675, 0.059)
                             : vec3(0.608, 0.737, 0.059);
    gl_FragColor = vec4(mix(source.rgb, green, clamp(u_amount, 0.0, 1.0)), source.a);
}
