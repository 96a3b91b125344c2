/*
 * Reads the attributes of a "Blend" element into GL constants. ParseProp looks each name up in a
 * fixed table, stores the value and marks which part was written. Factors and equation have
 * separate flags, so EndBlendFuncElement in the header adds only the props the element asked for.
 */
#include "CCLReader/CCLBlendFuncElemParser.h"

#include "platform/CCCommon.h"

namespace stage2d {
namespace extension {

namespace {

struct GLenumName {
    const char* name;
    GLenum value;
};

const GLenumName kBlendFactors[] = {
    {"GL_ZERO", GL_ZERO},
    {"GL_ONE", GL_ONE},
    {"GL_DST_COLOR", GL_DST_COLOR},
    {"GL_SRC_COLOR", GL_SRC_COLOR},
    {"GL_ONE_MINUS_DST_COLOR", GL_ONE_MINUS_DST_COLOR},
    {"GL_ONE_MINUS_SRC_COLOR", GL_ONE_MINUS_SRC_COLOR},
    {"GL_SRC_ALPHA", GL_SRC_ALPHA},
    {"GL_ONE_MINUS_SRC_ALPHA", GL_ONE_MINUS_SRC_ALPHA},
    {"GL_DST_ALPHA", GL_DST_ALPHA},
    {"GL_ONE_MINUS_DST_ALPHA", GL_ONE_MINUS_DST_ALPHA},
    {"GL_SRC_ALPHA_SATURATE", GL_SRC_ALPHA_SATURATE},
};

const GLenumName kBlendEquations[] = {
    {"GL_FUNC_ADD", GL_FUNC_ADD},
    {"GL_FUNC_SUBTRACT", GL_FUNC_SUBTRACT},
    {"GL_FUNC_REVERSE_SUBTRACT", GL_FUNC_REVERSE_SUBTRACT},
};

// On a miss the output is left untouched, so callers set their fallback before the call. N is
// deduced from the array, so a new table row needs no other change.
template <size_t N>
bool lookUp(const GLenumName (&table)[N], const std::string& name, GLenum& value)
{
    for (const GLenumName& entry : table) {
        if (name == entry.name) {
            value = entry.value;
            return true;
        }
    }
    return false;
}

} // namespace

CCLBlendFuncElemParser::CCLBlendFuncElemParser()
    : m_uSrc(GL_SRC_ALPHA), m_uDst(GL_ONE_MINUS_SRC_ALPHA), m_uEquation(GL_FUNC_ADD), m_bFactorsGiven(false),
      m_bEquationGiven(false)
{
}

CCLBlendFuncElemParser* CCLBlendFuncElemParser::Create()
{
    CCLBlendFuncElemParser* parser = new CCLBlendFuncElemParser();
    parser->autorelease();
    return parser;
}

GLenum CCLBlendFuncElemParser::ParseBlendFactor(const std::string& name)
{
    GLenum value = GL_ZERO;
    if (!lookUp(kBlendFactors, name, value)) {
        CCLog("invalid blend factor (%s)", name.c_str());
    }
    return value;
}

GLenum CCLBlendFuncElemParser::ParseBlendFunc(const std::string& name)
{
    GLenum value = GL_FUNC_ADD;
    if (!lookUp(kBlendEquations, name, value)) {
        CCLog("invalid blend func (%s)", name.c_str());
    }
    return value;
}

void CCLBlendFuncElemParser::ParseProp(CCProp& prop)
{
    if (prop.m_strName == "src") {
        m_uSrc = ParseBlendFactor(prop.m_strValue);
        // One flag covers both factors: with only "src" given as GL_ONE, the pair is GL_ONE and
        // the constructor's GL_ONE_MINUS_SRC_ALPHA. An unknown name also sets the flag, so its
        // fallback GL_ZERO is applied.
        m_bFactorsGiven = true;
    } else if (prop.m_strName == "dst") {
        m_uDst = ParseBlendFactor(prop.m_strValue);
        m_bFactorsGiven = true;
    } else if (prop.m_strName == "func") {
        m_uEquation = ParseBlendFunc(prop.m_strValue);
        m_bEquationGiven = true;
    } else {
        CCXmlElemParser::ParseProp(prop);
    }
}

} // namespace extension
} // namespace stage2d
