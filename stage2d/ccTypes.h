#ifndef STAGE2D_CCTYPES_H
#define STAGE2D_CCTYPES_H

// Plain value records shared by the drawing code.

#include <string>

#include "cocoa/CCGeometry.h"
#include "platform/CCGL.h"
#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

// An RGB colour, one byte per channel.
struct ccColor3B {
    GLubyte r;
    GLubyte g;
    GLubyte b;
};

inline ccColor3B ccc3(const GLubyte r, const GLubyte g, const GLubyte b)
{
    ccColor3B c = {r, g, b};
    return c;
}

inline bool ccc3BEqual(const ccColor3B& a, const ccColor3B& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

static const ccColor3B ccWHITE = {255, 255, 255};
static const ccColor3B ccYELLOW = {255, 255, 0};
static const ccColor3B ccBLUE = {0, 0, 255};
static const ccColor3B ccGREEN = {0, 255, 0};
static const ccColor3B ccRED = {255, 0, 0};
static const ccColor3B ccMAGENTA = {255, 0, 255};
static const ccColor3B ccBLACK = {0, 0, 0};
static const ccColor3B ccORANGE = {255, 127, 0};
static const ccColor3B ccGRAY = {166, 166, 166};

// An RGBA colour, one byte per channel.
struct ccColor4B {
    GLubyte r;
    GLubyte g;
    GLubyte b;
    GLubyte a;
};

inline ccColor4B ccc4(const GLubyte r, const GLubyte g, const GLubyte b, const GLubyte o)
{
    ccColor4B c = {r, g, b, o};
    return c;
}

// An RGBA colour, channels from 0 to 1.
struct ccColor4F {
    GLfloat r;
    GLfloat g;
    GLfloat b;
    GLfloat a;
};

inline ccColor4F ccc4f(const GLfloat r, const GLfloat g, const GLfloat b, const GLfloat a)
{
    ccColor4F c = {r, g, b, a};
    return c;
}

// Opaque float colour of a byte colour.
inline ccColor4F ccc4FFromccc3B(ccColor3B c)
{
    ccColor4F c4 = {c.r / 255.f, c.g / 255.f, c.b / 255.f, 1.f};
    return c4;
}

inline ccColor4F ccc4FFromccc4B(ccColor4B c)
{
    ccColor4F c4 = {c.r / 255.f, c.g / 255.f, c.b / 255.f, c.a / 255.f};
    return c4;
}

// Channels scaled by 255 and truncated; callers keep them within 0..1.
inline ccColor4B ccc4BFromccc4F(ccColor4F c)
{
    ccColor4B c4 = {static_cast<GLubyte>(c.r * 255), static_cast<GLubyte>(c.g * 255),
                    static_cast<GLubyte>(c.b * 255), static_cast<GLubyte>(c.a * 255)};
    return c4;
}

inline bool ccc4FEqual(ccColor4F a, ccColor4F b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

// A GPU vertex position.
struct ccVertex2F {
    float x;
    float y;
};

inline ccVertex2F vertex2(float x, float y)
{
    ccVertex2F v = {x, y};
    return v;
}

// A vertex position in 3D.
struct ccVertex3F {
    GLfloat x;
    GLfloat y;
    GLfloat z;
};

inline ccVertex3F vertex3(const float x, const float y, const float z)
{
    ccVertex3F v = {x, y, z};
    return v;
}

// Texture coordinates.
struct ccTex2F {
    GLfloat u;
    GLfloat v;
};

inline ccTex2F tex2(const float u, const float v)
{
    ccTex2F t = {u, v};
    return t;
}

// A point sprite: position, colour and size.
struct ccPointSprite {
    ccVertex2F pos;
    ccColor4B color;
    GLfloat size;
};

// Four corners in 2D, starting top-left.
struct ccQuad2 {
    ccVertex2F tl;
    ccVertex2F tr;
    ccVertex2F bl;
    ccVertex2F br;
};

// Four corners in 3D, starting bottom-left.
struct ccQuad3 {
    ccVertex3F bl;
    ccVertex3F br;
    ccVertex3F tl;
    ccVertex3F tr;
};

// A 2D vertex with byte colour and texture coordinates.
struct ccV2F_C4B_T2F {
    ccVertex2F vertices;
    ccColor4B colors;
    ccTex2F texCoords;
};

// A 2D vertex with float colour and texture coordinates.
struct ccV2F_C4F_T2F {
    ccVertex2F vertices;
    ccColor4F colors;
    ccTex2F texCoords;
};

// The vertex of every textured quad the atlases draw: 24 bytes, position at
// 0, colour at 12, texture coordinates at 16.
struct ccV3F_C4B_T2F {
    ccVertex3F vertices;
    ccColor4B colors;
    ccTex2F texCoords;
};

// Texture coordinates of a quad's four corners.
struct ccT2F_Quad {
    ccTex2F bl;
    ccTex2F br;
    ccTex2F tl;
    ccTex2F tr;
};

struct ccV2F_C4B_T2F_Quad {
    ccV2F_C4B_T2F bl;
    ccV2F_C4B_T2F br;
    ccV2F_C4B_T2F tl;
    ccV2F_C4B_T2F tr;
};

struct ccV2F_C4F_T2F_Quad {
    ccV2F_C4F_T2F bl;
    ccV2F_C4F_T2F br;
    ccV2F_C4F_T2F tl;
    ccV2F_C4F_T2F tr;
};

// One textured quad as the GPU reads it: 96 bytes, corners in the order
// top-left, bottom-left, top-right, bottom-right (the index pattern of the
// texture atlas relies on this order).
struct ccV3F_C4B_T2F_Quad {
    ccV3F_C4B_T2F tl;
    ccV3F_C4B_T2F bl;
    ccV3F_C4B_T2F tr;
    ccV3F_C4B_T2F br;
};

static_assert(sizeof(ccV3F_C4B_T2F) == 24, "atlas vertex layout");
static_assert(sizeof(ccV3F_C4B_T2F_Quad) == 96, "atlas quad layout");

// The index of the first of the count quads with a vertex colour short of
// opaque white (a colour product with it changes something); count when
// there is none.
inline unsigned int ccFindQuadNotOpaqueWhite(const ccV3F_C4B_T2F_Quad* quads, unsigned int count)
{
    for (unsigned int i = 0; i < count; ++i) {
        const ccV3F_C4B_T2F_Quad& q = quads[i];
        const ccColor4B* corners[4] = {&q.tl.colors, &q.bl.colors, &q.tr.colors, &q.br.colors};
        for (const ccColor4B* c : corners) {
            if ((c->r & c->g & c->b & c->a) != 255) {
                return i;
            }
        }
    }
    return count;
}

inline bool ccQuadsAreOpaqueWhite(const ccV3F_C4B_T2F_Quad* quads, unsigned int count)
{
    return ccFindQuadNotOpaqueWhite(quads, count) == count;
}

// Source and destination factors of glBlendFunc.
struct ccBlendFunc {
    GLenum src;
    GLenum dst;
};

// Blending off.
static const ccBlendFunc kCCBlendFuncDisable = {GL_ONE, GL_ZERO};

// The blend function a textured node starts with.
#define CC_BLEND_SRC GL_SRC_ALPHA
#define CC_BLEND_DST GL_ONE_MINUS_SRC_ALPHA

// Horizontal placement of text in its box. Any int is a value (scripts pass
// numbers); what is not one of these places text on the left.
typedef enum : int {
    kCCTextAlignmentLeft,
    kCCTextAlignmentCenter,
    kCCTextAlignmentRight,
} CCTextAlignment;

// Vertical placement of text in its box.
typedef enum {
    kCCVerticalTextAlignmentTop,
    kCCVerticalTextAlignmentCenter,
    kCCVerticalTextAlignmentBottom,
} CCVerticalTextAlignment;

// Shadow under rendered text.
struct _ccFontShadow {
    _ccFontShadow() : m_shadowEnabled(false), m_shadowOffset(0, 0), m_shadowBlur(0), m_shadowOpacity(0) {}
    bool m_shadowEnabled;
    CCSize m_shadowOffset;
    float m_shadowBlur;
    float m_shadowOpacity;
};
typedef _ccFontShadow ccFontShadow;

// Outline around rendered text.
struct _ccFontStroke {
    _ccFontStroke() : m_strokeEnabled(false), m_strokeColor(ccBLACK), m_strokeSize(0) {}
    bool m_strokeEnabled;
    ccColor3B m_strokeColor;
    float m_strokeSize;
};
typedef _ccFontStroke ccFontStroke;

// Everything needed to render a text into a texture; sizes in pixels.
struct _ccFontDefinition {
    _ccFontDefinition()
        : m_fontSize(0)
        , m_alignment(kCCTextAlignmentCenter)
        , m_vertAlignment(kCCVerticalTextAlignmentTop)
        , m_dimensions(0, 0)
        , m_fontFillColor(ccWHITE)
    {
    }
    std::string m_fontName;
    int m_fontSize;
    CCTextAlignment m_alignment;
    CCVerticalTextAlignment m_vertAlignment;
    CCSize m_dimensions;
    ccColor3B m_fontFillColor;
    ccFontShadow m_shadow;
    ccFontStroke m_stroke;
};
typedef _ccFontDefinition ccFontDefinition;

NS_CC_END

#endif
