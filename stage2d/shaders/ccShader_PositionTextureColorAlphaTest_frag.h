R"(
#ifdef GL_ES
precision lowp float;
varying lowp vec4 v_fragmentColor;
varying mediump vec2 v_texCoord;
#else
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
#endif

uniform sampler2D CC_Texture0;
uniform float CC_alpha_value;

void main()
{
    vec4 texColor = texture2D(CC_Texture0, v_texCoord);

    // Fragments at or below the threshold leave no colour, depth or stencil.
    if (texColor.a <= CC_alpha_value)
        discard;

    gl_FragColor = texColor * v_fragmentColor;
}
)"
