#ifndef STAGE2D_SHADERS_CCGLPROGRAM_H
#define STAGE2D_SHADERS_CCGLPROGRAM_H

#include "cocoa/CCObject.h"
#include "platform/CCGL.h"

NS_CC_BEGIN

// Attribute locations, the same in every program of the engine.
enum {
    kCCAttribLocationPosition = 0,
    kCCAttribLocationColor = 1,
    kCCAttribLocationTexCoords = 2,
    kCCAttribLocation_MAX,
};

// Built-in uniforms, in the order their locations are held.
enum {
    kCCUniformPMatrix,
    kCCUniformMVMatrix,
    kCCUniformMVPMatrix,
    kCCUniformTime,
    kCCUniformSinTime,
    kCCUniformCosTime,
    kCCUniformRandom01,
    kCCUniformSampler,
    kCCUniform_MAX,
};

// Keys of the built-in programs in the shader cache.
#define kCCShader_PositionTextureColor "ShaderPositionTextureColor"
#define kCCShader_PositionTextureColorAlphaTest "ShaderPositionTextureColorAlphaTest"
#define kCCShader_PositionColor "ShaderPositionColor"
#define kCCShader_PositionTexture "ShaderPositionTexture"
#define kCCShader_PositionTexture_uColor "ShaderPositionTexture_uColor"
#define kCCShader_PositionTextureA8Color "ShaderPositionTextureA8Color"
#define kCCShader_Position_uColor "ShaderPosition_uColor"
#define kCCShader_PositionLengthTextureColor "ShaderPositionLengthTextureColor"

// Names of the built-in uniforms.
#define kCCUniformPMatrix_s "CC_PMatrix"
#define kCCUniformMVMatrix_s "CC_MVMatrix"
#define kCCUniformMVPMatrix_s "CC_MVPMatrix"
#define kCCUniformTime_s "CC_Time"
#define kCCUniformSinTime_s "CC_SinTime"
#define kCCUniformCosTime_s "CC_CosTime"
#define kCCUniformRandom01_s "CC_Random01"
#define kCCUniformSampler_s "CC_Texture0"
// The alpha-test program's threshold.
#define kCCUniformAlphaTestValue "CC_alpha_value"

// Attribute names the built-in programs bind.
#define kCCAttributeNameColor "a_color"
#define kCCAttributeNamePosition "a_position"
#define kCCAttributeNameTexCoord "a_texCoord"

struct _hashUniformEntry;

// One linked GL program. Built in the order initWithVertexShaderByteArray,
// addAttribute (any number), link, updateUniforms; only then used. Every
// shader gets a precision line and a header declaring the built-in uniforms
// in front of its source. Uniform values are cached per location so that
// unchanged values are not sent again.
//
// A shader that fails to compile or a program that fails to link is logged
// with its info log and reported as false; such a program holds no GL name
// and its use() and uniform setters do nothing.
class CC_DLL CCGLProgram : public CCObject {
public:
    CCGLProgram();
    virtual ~CCGLProgram();

    // False when a shader fails to compile (logged); the program is then
    // left empty.
    bool initWithVertexShaderByteArray(const GLchar* vShaderByteArray, const GLchar* fShaderByteArray);

    // Compiles one stage with the precision line and the uniform header in
    // front of the source. A null source gives false; so does a compile
    // error, after logging the shader's info log.
    bool compileShader(GLuint* shader, GLenum type, const GLchar* source);

    // Binds a vertex attribute name to a location; must precede link.
    void addAttribute(const char* attributeName, GLuint index);

    // Links, then deletes the shader objects. A failed link logs the
    // program's info log, deletes the program and gives false.
    bool link();

    // Looks up the built-in uniform locations, makes the program current and
    // points CC_Texture0 at texture unit 0.
    void updateUniforms();

    void use();

    GLint getUniformLocationForName(const char* name);

    // True when the value differs from the last one sent to this location
    // (and remembers it); false for a negative location.
    bool updateUniformLocation(GLint location, const GLvoid* data, unsigned int bytes);

    void setUniformLocationWith1i(GLint location, GLint i1);
    void setUniformLocationWith1f(GLint location, GLfloat f1);
    void setUniformLocationWith3f(GLint location, GLfloat f1, GLfloat f2, GLfloat f3);
    void setUniformLocationWith4f(GLint location, GLfloat f1, GLfloat f2, GLfloat f3, GLfloat f4);
    void setUniformLocationWith4fv(GLint location, const GLfloat* floats, unsigned int numberOfArrays);
    void setUniformLocationWithMatrix4fv(GLint location, const GLfloat* matrixArray, unsigned int numberOfMatrices);

    // Sends the projection, model-view and their product from the matrix
    // stacks, and the time and random uniforms when the program uses them.
    void setUniformsForBuiltins();

    GLuint getProgram() const { return m_uProgram; }
    // Location of a built-in uniform (kCCUniformPMatrix ...), -1 when unused.
    GLint getBuiltinUniformLocation(int uniform) const;
    bool usesTime() const { return m_bUsesTime; }

    // The built-in type (kCCShaderType_...) the shader cache built this
    // program as, or -1; building the program again from sources clears it.
    int getBuiltinType() const { return m_nBuiltinType; }
    void setBuiltinType(int type) { m_nBuiltinType = type; }

private:
    void logInfo(const char* what, GLuint object, bool program);

    GLuint m_uProgram;
    GLuint m_uVertShader;
    GLuint m_uFragShader;
    GLint m_uUniforms[kCCUniform_MAX];
    struct _hashUniformEntry* m_pHashForUniforms;
    bool m_bUsesTime;
    int m_nBuiltinType;
};

NS_CC_END

#endif
