#ifndef STAGE2D_EXTENSIONS_CCLREADER_CCLBLENDFUNCELEMPARSER_H
#define STAGE2D_EXTENSIONS_CCLREADER_CCLBLENDFUNCELEMPARSER_H

// The "Blend" child of the elements whose nodes draw with a blend function
// (sprites, sprite and particle batch nodes, labels, motion streaks,
// particle systems): a mixin for the prototype class with the blend props,
// one for the element parser that accepts the child, and the child's own
// parser.

#include <string>

#include "CCExtCore/CCStrHelper.h"
#include "CCLReader/CCLNodeElemParser.h"
#include "CCLReader/CCNodeClass.h"
#include "platform/CCGL.h"

namespace stage2d {
namespace extension {

// Mixin of a prototype class TClass whose instances are TNode nodes.
template <class TClass, class TNode>
class CCTextureProtocolInterface {
public:
    class BlendFuncProp : public CCCustomProp {
    public:
        BlendFuncProp(GLenum src, GLenum dst) : m_uSrc(src), m_uDst(dst) {}
        virtual void Apply(CCObject* target, CCObject* param) override
        {
            if (TNode* node = dynamic_cast<TNode*>(target)) {
                ccBlendFunc func = {m_uSrc, m_uDst};
                node->setBlendFunc(func);
            }
        }
        GLenum GetSrc() const { return m_uSrc; }
        GLenum GetDst() const { return m_uDst; }

    private:
        GLenum m_uSrc;
        GLenum m_uDst;
    };

    // The node's own equation, not the GL state: the node sets it while it
    // draws and restores GL_FUNC_ADD after.
    class BlendEquationProp : public CCCustomProp {
    public:
        explicit BlendEquationProp(GLenum equation) : m_uEquation(equation) {}
        virtual void Apply(CCObject* target, CCObject* param) override
        {
            if (TNode* node = dynamic_cast<TNode*>(target)) {
                node->setBlendEquation(m_uEquation);
            }
        }
        GLenum GetEquation() const { return m_uEquation; }

    private:
        GLenum m_uEquation;
    };

    void AddBlendFuncProp(GLenum src, GLenum dst)
    {
        BlendFuncProp* prop = new BlendFuncProp(src, dst);
        static_cast<TClass*>(this)->AddProp(prop);
        prop->release();
    }
    void AddBlendEquationProp(GLenum equation)
    {
        BlendEquationProp* prop = new BlendEquationProp(equation);
        static_cast<TClass*>(this)->AddProp(prop);
        prop->release();
    }
};

// One "Blend" element: "src" and "dst" name blend factors, "func" the
// equation; a part not written keeps the usual alpha blending.
class CCLBlendFuncElemParser : public CCXmlElemParser {
public:
    CCLBlendFuncElemParser();

    static CCLBlendFuncElemParser* Create();

    virtual void ParseProp(CCProp& prop) override;

    // The GL value of a factor or equation name (case-sensitive); an
    // unknown name is logged and gives GL_ZERO or GL_FUNC_ADD.
    static GLenum ParseBlendFactor(const std::string& name);
    static GLenum ParseBlendFunc(const std::string& name);

    GLenum m_uSrc;
    GLenum m_uDst;
    GLenum m_uEquation;
    bool m_bFactorsGiven;
    bool m_bEquationGiven;
};

// Mixin of an element parser: it extends the parser TBase with the "Blend"
// child, whose props go to the prototype under construction as TClass.
template <class TBase, class TClass>
class CCLTextureProtocolElemParser : public TBase {
public:
    virtual CCXmlElemParser* StartChildElement(const std::string& elemName, CCPropList& props) override
    {
        const CCName name(elemName);
        if (name != "Blend") {
            return TBase::StartChildElement(elemName, props);
        }
        this->SetEndChildHandler(endchildelement_selector(CCLTextureProtocolElemParser::EndBlendFuncElement));
        return CCLBlendFuncElemParser::Create();
    }

    // Nothing for a "Blend" without attributes.
    void EndBlendFuncElement(const std::string& name, CCXmlElemParser* child)
    {
        CCLBlendFuncElemParser* blend = dynamic_cast<CCLBlendFuncElemParser*>(child);
        TClass* cls = dynamic_cast<TClass*>(this->GetNodeClass());
        if (!blend || !cls) {
            return;
        }
        if (blend->m_bFactorsGiven) {
            cls->AddBlendFuncProp(blend->m_uSrc, blend->m_uDst);
        }
        if (blend->m_bEquationGiven) {
            cls->AddBlendEquationProp(blend->m_uEquation);
        }
    }
};

} // namespace extension
} // namespace stage2d

#endif
