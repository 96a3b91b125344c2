// An alpha-only texture tints the vertex colour's alpha.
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

void main()
{
    gl_FragColor = vec4(v_fragmentColor.rgb,
                        v_fragmentColor.a * texture2D(CC_Texture0, v_texCoord).a);
}
)"
