R"(
#ifdef GL_ES
varying mediump vec4 v_color;
varying mediump vec2 v_texcoord;
#else
varying vec4 v_color;
varying vec2 v_texcoord;
#endif

void main()
{
    // Inside the unit circle of the coordinates: the colour; outside:
    // transparent black, with a hard edge.
    gl_FragColor = v_color * step(0.0, 1.0 - length(v_texcoord));
}
)"
