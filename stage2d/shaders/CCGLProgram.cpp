/*
 * Builds a GL program from vertex and fragment sources and feeds its uniforms, skipping uploads
 * whose bytes equal the last ones sent. The calls go in order: initWithVertexShaderByteArray,
 * addAttribute, link, updateUniforms, and then use before a setter, since glUniform calls act on
 * the program in use. Setters ask updateUniformLocation, which keeps a copy of the last value per
 * location, whether to upload. A failed compile or link leaves m_uProgram at 0, which the other
 * methods check.
 */
#include "shaders/CCGLProgram.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "CCDirector.h"
#include "kmath/GL/matrix.h"
#include "kmath/mat4.h"
#include "platform/CCCommon.h"
#include "shaders/ccGLStateCache.h"
#include "support/data_support/ccHashTable.h"

NS_CC_BEGIN

typedef struct _hashUniformEntry {
    GLint location;
    unsigned int bytes;
    void* value;
    UT_hash_handle hh;
} tHashUniformEntry;

// Placed ahead of each shader source, so a shader may use these names without declaring them. The
// sampler is not among them and has to be declared by the source itself.
static const char* const kUniformHeader =
    "uniform mat4 CC_PMatrix;\n"
    "uniform mat4 CC_MVMatrix;\n"
    "uniform mat4 CC_MVPMatrix;\n"
    "uniform vec4 CC_Time;\n"
    "uniform vec4 CC_SinTime;\n"
    "uniform vec4 CC_CosTime;\n"
    "uniform vec4 CC_Random01;\n"
    "//CC INCLUDES END\n\n";

CCGLProgram::CCGLProgram()
    : m_uProgram(0)
    , m_uVertShader(0)
    , m_uFragShader(0)
    , m_pHashForUniforms(nullptr)
    , m_bUsesTime(false)
    , m_nBuiltinType(-1)
{
    // Zero is a valid uniform location, unlike -1, so these slots mean nothing until
    // updateUniforms has run.
    memset(m_uUniforms, 0, sizeof(m_uUniforms));
}

static void freeUniformCache(tHashUniformEntry*& table)
{
    tHashUniformEntry* current = nullptr;
    tHashUniformEntry* tmp = nullptr;
    // HASH_ITER fetches the next entry into tmp before the body runs, so the current one can be
    // freed here.
    HASH_ITER(hh, table, current, tmp)
    {
        HASH_DEL(table, current);
        free(current->value);
        free(current);
    }
    table = nullptr;
}

CCGLProgram::~CCGLProgram()
{
    // link zeroes both shader ids, so these two deletes act only when the program was never
    // linked.
    if (m_uVertShader) {
        glDeleteShader(m_uVertShader);
    }
    if (m_uFragShader) {
        glDeleteShader(m_uFragShader);
    }
    if (m_uProgram) {
        ccGLDeleteProgram(m_uProgram);
    }
    freeUniformCache(m_pHashForUniforms);
}

bool CCGLProgram::initWithVertexShaderByteArray(const GLchar* vShaderByteArray, const GLchar* fShaderByteArray)
{
    m_nBuiltinType = -1;
    m_uProgram = glCreateProgram();

    m_uVertShader = m_uFragShader = 0;
    bool ok = true;

    // compileShader logs the driver's message of a failure.
    if (vShaderByteArray && !compileShader(&m_uVertShader, GL_VERTEX_SHADER, vShaderByteArray)) {
        ok = false;
    }
    if (ok && fShaderByteArray && !compileShader(&m_uFragShader, GL_FRAGMENT_SHADER, fShaderByteArray)) {
        ok = false;
    }

    // Only the vertex shader can be left over: compileShader resets its own id to 0 on failure,
    // and nothing is compiled after the fragment shader.
    if (!ok) {
        // Leave nothing behind that could be linked or used.
        if (m_uVertShader) {
            glDeleteShader(m_uVertShader);
            m_uVertShader = 0;
        }
        ccGLDeleteProgram(m_uProgram);
        m_uProgram = 0;
        freeUniformCache(m_pHashForUniforms);
        return false;
    }

    if (m_uVertShader) {
        glAttachShader(m_uProgram, m_uVertShader);
    }
    if (m_uFragShader) {
        glAttachShader(m_uProgram, m_uFragShader);
    }

    // Copies kept for an earlier program could match values the new one has never received, and
    // those uploads would be skipped.
    freeUniformCache(m_pHashForUniforms);
    return true;
}

bool CCGLProgram::compileShader(GLuint* shader, GLenum type, const GLchar* source)
{
    if (!source) {
        return false;
    }

    // The precision line comes first because the header already declares floats, and GLSL ES gives
    // fragment shaders no default float precision. As GLSL wants #version ahead of all other code,
    // the source cannot carry one.
    const GLchar* sources[] = {
        type == GL_VERTEX_SHADER ? "precision highp float;\n" : "precision mediump float;\n",
        kUniformHeader,
        source,
    };

    *shader = glCreateShader(type);
    glShaderSource(*shader, sizeof(sources) / sizeof(*sources), sources, nullptr);
    glCompileShader(*shader);

    GLint status = GL_FALSE;
    glGetShaderiv(*shader, GL_COMPILE_STATUS, &status);
    if (status != GL_TRUE) {
        logInfo(type == GL_VERTEX_SHADER ? "compiling vertex shader" : "compiling fragment shader", *shader, false);
        glDeleteShader(*shader);
        *shader = 0;
        return false;
    }
    return true;
}

void CCGLProgram::logInfo(const char* what, GLuint object, bool program)
{
    GLint length = 0;
    if (program) {
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    } else {
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    }
    // The spare zeroed element keeps the text terminated: a length of 57 gives 58 characters, and
    // a length of 0 gives one, printed as an empty string.
    std::vector<GLchar> log(length > 0 ? length + 1 : 1, 0);
    if (length > 0) {
        if (program) {
            glGetProgramInfoLog(object, length, nullptr, log.data());
        } else {
            glGetShaderInfoLog(object, length, nullptr, log.data());
        }
    }
    CCLog("ERROR: %s %u failed: %s", what, object, log.data());
}

void CCGLProgram::addAttribute(const char* attributeName, GLuint index)
{
    // A binding takes effect at the next link, so this has to be called before link.
    if (m_uProgram) {
        glBindAttribLocation(m_uProgram, index, attributeName);
    }
}

bool CCGLProgram::link()
{
    if (!m_uProgram) {
        CCLog("ERROR: cannot link a program that was not created");
        return false;
    }

    glLinkProgram(m_uProgram);

    // GL only marks an attached shader for deletion and frees it with the program, so a linked
    // program keeps working. Zeroing the ids keeps the destructor from deleting them again.
    if (m_uVertShader) {
        glDeleteShader(m_uVertShader);
    }
    if (m_uFragShader) {
        glDeleteShader(m_uFragShader);
    }
    m_uVertShader = m_uFragShader = 0;

    GLint status = GL_FALSE;
    glGetProgramiv(m_uProgram, GL_LINK_STATUS, &status);
    if (status != GL_TRUE) {
        logInfo("linking program", m_uProgram, true);
        ccGLDeleteProgram(m_uProgram);
        m_uProgram = 0;
        return false;
    }
    return true;
}

void CCGLProgram::updateUniforms()
{
    if (!m_uProgram) {
        for (int i = 0; i < kCCUniform_MAX; ++i) {
            m_uUniforms[i] = -1;
        }
        m_bUsesTime = false;
        return;
    }

    // Needs a linked program. GL answers -1 for a uniform the shaders do not use, and the setters
    // then skip it.
    m_uUniforms[kCCUniformPMatrix] = glGetUniformLocation(m_uProgram, kCCUniformPMatrix_s);
    m_uUniforms[kCCUniformMVMatrix] = glGetUniformLocation(m_uProgram, kCCUniformMVMatrix_s);
    m_uUniforms[kCCUniformMVPMatrix] = glGetUniformLocation(m_uProgram, kCCUniformMVPMatrix_s);
    m_uUniforms[kCCUniformTime] = glGetUniformLocation(m_uProgram, kCCUniformTime_s);
    m_uUniforms[kCCUniformSinTime] = glGetUniformLocation(m_uProgram, kCCUniformSinTime_s);
    m_uUniforms[kCCUniformCosTime] = glGetUniformLocation(m_uProgram, kCCUniformCosTime_s);
    m_uUniforms[kCCUniformRandom01] = glGetUniformLocation(m_uProgram, kCCUniformRandom01_s);
    m_uUniforms[kCCUniformSampler] = glGetUniformLocation(m_uProgram, kCCUniformSampler_s);

    m_bUsesTime = m_uUniforms[kCCUniformTime] != -1 || m_uUniforms[kCCUniformSinTime] != -1
        || m_uUniforms[kCCUniformCosTime] != -1;

    // The sampler upload below goes to the program in use, so this one is made current first.
    use();

    // Texture unit 0 for the sampler.
    setUniformLocationWith1i(m_uUniforms[kCCUniformSampler], 0);
}

void CCGLProgram::use()
{
    if (m_uProgram) {
        ccGLUseProgram(m_uProgram);
    }
}

GLint CCGLProgram::getUniformLocationForName(const char* name)
{
    if (!m_uProgram) {
        return -1;
    }
    return glGetUniformLocation(m_uProgram, name);
}

GLint CCGLProgram::getBuiltinUniformLocation(int uniform) const
{
    if (uniform < 0 || uniform >= kCCUniform_MAX) {
        return -1;
    }
    return m_uUniforms[uniform];
}

bool CCGLProgram::updateUniformLocation(GLint location, const GLvoid* data, unsigned int bytes)
{
    if (location < 0) {
        return false;
    }

    tHashUniformEntry* element = nullptr;
    HASH_FIND_INT(m_pHashForUniforms, &location, element);

    if (!element) {
        // The copy only spares an upload: without memory for it the value is
        // uploaded every time rather than the frame failing.
        element = static_cast<tHashUniformEntry*>(malloc(sizeof(*element)));
        void* value = element ? malloc(bytes) : nullptr;
        if (!value) {
            free(element);
            return true;
        }
        element->location = location;
        element->bytes = bytes;
        element->value = value;
        memcpy(element->value, data, bytes);
        try {
            HASH_ADD_INT(m_pHashForUniforms, location, element);
        } catch (const std::bad_alloc&) {
            free(element->value);
            free(element);
        }
        return true;
    }

    // The size test comes first, so memcmp does not read past the stored block.
    if (element->bytes == bytes && memcmp(element->value, data, bytes) == 0) {
        return false;
    }
    if (element->bytes != bytes) {
        // A value of another size for the same location: keep the new size
        // rather than reading or writing past the stored copy.
        void* value = malloc(bytes);
        if (!value) {
            // Keeping the old copy would let a later set of that old value match and be skipped,
            // though GL by then holds the newer one.
            HASH_DEL(m_pHashForUniforms, element);
            free(element->value);
            free(element);
            return true;
        }
        free(element->value);
        element->value = value;
        element->bytes = bytes;
    }
    memcpy(element->value, data, bytes);
    return true;
}

void CCGLProgram::setUniformLocationWith1i(GLint location, GLint i1)
{
    if (updateUniformLocation(location, &i1, sizeof(i1))) {
        glUniform1i(location, i1);
    }
}

void CCGLProgram::setUniformLocationWith1f(GLint location, GLfloat f1)
{
    if (updateUniformLocation(location, &f1, sizeof(f1))) {
        glUniform1f(location, f1);
    }
}

void CCGLProgram::setUniformLocationWith3f(GLint location, GLfloat f1, GLfloat f2, GLfloat f3)
{
    GLfloat floats[3] = { f1, f2, f3 };
    if (updateUniformLocation(location, floats, sizeof(floats))) {
        glUniform3f(location, f1, f2, f3);
    }
}

void CCGLProgram::setUniformLocationWith4f(GLint location, GLfloat f1, GLfloat f2, GLfloat f3, GLfloat f4)
{
    GLfloat floats[4] = { f1, f2, f3, f4 };
    if (updateUniformLocation(location, floats, sizeof(floats))) {
        glUniform4f(location, f1, f2, f3, f4);
    }
}

void CCGLProgram::setUniformLocationWith4fv(GLint location, const GLfloat* floats, unsigned int numberOfArrays)
{
    // numberOfArrays counts vec4s: 3 of them make 3 * 4 * 4 = 48 bytes.
    if (updateUniformLocation(location, floats, sizeof(GLfloat) * 4 * numberOfArrays)) {
        glUniform4fv(location, static_cast<GLsizei>(numberOfArrays), floats);
    }
}

void CCGLProgram::setUniformLocationWithMatrix4fv(GLint location, const GLfloat* matrixArray, unsigned int numberOfMatrices)
{
    // Two matrices make 2 * 16 * 4 = 128 bytes. GL_FALSE means the floats are taken as
    // column-major, without transposing.
    if (updateUniformLocation(location, matrixArray, sizeof(GLfloat) * 16 * numberOfMatrices)) {
        glUniformMatrix4fv(location, static_cast<GLsizei>(numberOfMatrices), GL_FALSE, matrixArray);
    }
}

// Seconds of frame time for CC_Time and its kin: the director's total frame
// count times its animation interval, so the value is the same for every
// draw of one frame.
static float builtinTime()
{
    CCDirector* pDirector = CCDirector::sharedDirector();
    return static_cast<float>(pDirector->getTotalFrames() * pDirector->getAnimationInterval());
}

// Call with this program in use and after the draw's matrices are set, since it reads the current
// kmGL projection and modelview. Matrices unchanged since the last call cost no upload.
void CCGLProgram::setUniformsForBuiltins()
{
    kmMat4 matrixP;
    kmMat4 matrixMV;
    kmMat4 matrixMVP;
    kmGLGetMatrix(KM_GL_PROJECTION, &matrixP);
    kmGLGetMatrix(KM_GL_MODELVIEW, &matrixMV);
    kmMat4Multiply(&matrixMVP, &matrixP, &matrixMV);

    setUniformLocationWithMatrix4fv(m_uUniforms[kCCUniformPMatrix], matrixP.mat, 1);
    setUniformLocationWithMatrix4fv(m_uUniforms[kCCUniformMVMatrix], matrixMV.mat, 1);
    setUniformLocationWithMatrix4fv(m_uUniforms[kCCUniformMVPMatrix], matrixMVP.mat, 1);

    if (m_bUsesTime) {
        // At time 8 CC_Time is (0.8, 8, 16, 32) and CC_SinTime is (1, 2, 4, sin 8): only the last
        // component holds a sine, or a cosine in CC_CosTime.
        const float time = builtinTime();
        setUniformLocationWith4f(m_uUniforms[kCCUniformTime], time / 10.0f, time, time * 2, time * 4);
        setUniformLocationWith4f(m_uUniforms[kCCUniformSinTime], time / 8.0f, time / 4.0f, time / 2.0f, sinf(time));
        setUniformLocationWith4f(m_uUniforms[kCCUniformCosTime], time / 8.0f, time / 4.0f, time / 2.0f, cosf(time));
    }

    // Shaders without CC_Random01 leave the rand() sequence alone. For the others each call draws
    // four new numbers, so the value changes between draws of one frame, unlike the time.
    if (m_uUniforms[kCCUniformRandom01] != -1) {
        // rand() spans 0 .. 2^31 - 1 here, so the values fall in [0, 1).
        const float scale = 1.0f / 2147483648.0f;
        GLfloat x = rand() * scale;
        GLfloat y = rand() * scale;
        GLfloat z = rand() * scale;
        GLfloat w = rand() * scale;
        setUniformLocationWith4f(m_uUniforms[kCCUniformRandom01], x, y, z, w);
    }
}

NS_CC_END
