/*
 * Defines the shader source strings, each taken from a header that holds one raw string literal.
 * The #ifdef GL_ES lines inside those literals are left for the GLSL compiler. Sources use
 * CC_MVPMatrix without declaring it, since CCGLProgram::compileShader puts the uniform
 * declarations in front.
 */
#include "shaders/ccShaders.h"

NS_CC_BEGIN

const GLchar* ccPosition_uColor_frag =
#include "shaders/ccShader_Position_uColor_frag.h"
    ;
// Takes the point size from u_pointSize, which is zero after linking until the caller sets it.
const GLchar* ccPosition_uColor_vert =
#include "shaders/ccShader_Position_uColor_vert.h"
    ;

const GLchar* ccPositionColor_frag =
#include "shaders/ccShader_PositionColor_frag.h"
    ;
const GLchar* ccPositionColor_vert =
#include "shaders/ccShader_PositionColor_vert.h"
    ;

const GLchar* ccPositionTexture_frag =
#include "shaders/ccShader_PositionTexture_frag.h"
    ;
const GLchar* ccPositionTexture_vert =
#include "shaders/ccShader_PositionTexture_vert.h"
    ;

const GLchar* ccPositionTextureA8Color_frag =
#include "shaders/ccShader_PositionTextureA8Color_frag.h"
    ;
const GLchar* ccPositionTextureA8Color_vert =
#include "shaders/ccShader_PositionTextureA8Color_vert.h"
    ;

const GLchar* ccPositionTextureColor_frag =
#include "shaders/ccShader_PositionTextureColor_frag.h"
    ;
const GLchar* ccPositionTextureColor_vert =
#include "shaders/ccShader_PositionTextureColor_vert.h"
    ;

// Has no vertex source of its own; the shader cache pairs it with ccPositionTextureColor_vert.
const GLchar* ccPositionTextureColorAlphaTest_frag =
#include "shaders/ccShader_PositionTextureColorAlphaTest_frag.h"
    ;

const GLchar* ccPositionTextureColorGray_frag =
#include "shaders/ccShader_PositionTextureColorGray_frag.h"
    ;

const GLchar* ccPositionTexture_uColor_frag =
#include "shaders/ccShader_PositionTexture_uColor_frag.h"
    ;
const GLchar* ccPositionTexture_uColor_vert =
#include "shaders/ccShader_PositionTexture_uColor_vert.h"
    ;

const GLchar* ccPositionColorLengthTexture_frag =
#include "shaders/ccShader_PositionColorLengthTexture_frag.h"
    ;
const GLchar* ccPositionColorLengthTexture_vert =
#include "shaders/ccShader_PositionColorLengthTexture_vert.h"
    ;

// Samples u_texture and u_mask, not CC_Texture0, so updateUniforms does not assign their texture
// units.
const GLchar* ccExSwitchMask_frag =
#include "shaders/ccShaderEx_SwitchMask_frag.h"
    ;

NS_CC_END
