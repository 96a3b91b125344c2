// The texture in grey (luma weights), tinted by the vertex colour.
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
    vec4 texColor = texture2D(CC_Texture0, v_texCoord);
    float grey = dot(texColor.rgb, vec3(0.299, 0.587, 0.114));
    gl_FragColor = v_fragmentColor * vec4(grey, grey, grey, texColor.a);
}
)"
