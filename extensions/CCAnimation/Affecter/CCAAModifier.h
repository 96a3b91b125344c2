#ifndef STAGE2D_EXTENSIONS_CCANIMATION_AFFECTER_CCAAMODIFIER_H
#define STAGE2D_EXTENSIONS_CCANIMATION_AFFECTER_CCAAMODIFIER_H

// Affecters that change the value in place for the affecters after them,
// and the container that runs several in a row.

#include <map>
#include <string>
#include <typeindex>

#include "CCAnimation/Affecter/CCAAffecter.h"

namespace stage2d {

class CCString;

namespace extension {

// Runs its children as a pipeline over one working copy of each value, so
// what a modifier does is seen by the children after it and the caller's
// value stays as it was.
class CCAAContainer : public CCAAffecter {
public:
    CCAAContainer();
    virtual ~CCAAContainer();

    static CCAAContainer* Create();

    virtual void OnTrackEnter(CCATrack* track) override;
    virtual void OnTrackLeave(CCATrack* track) override;
    virtual void ApplyValue(float time, CCValue& value) override;

    // Null is ignored.
    void AddChild(CCAAffecter* child);
    // Null when out of range.
    CCAAffecter* GetChildAt(unsigned int index) const;
    void RemoveChildAt(unsigned int index);
    void RemoveChild(CCAAffecter* child);
    void RemoveAllChild();
    CCAAffecter* GetFirstChild() const;
    CCAAffecter* GetLastChild() const;
    void RemoveLastChild();
    unsigned int GetChildNum() const;

private:
    CCArray* m_pChildren;
    // Kept from value to value; made on the first one.
    CCValue* m_pValue;
};

// Multiplies every component by the scale.
class CCAAScale : public CCAAffecter {
public:
    explicit CCAAScale(float scale = 1.0f) : m_fScale(scale) {}

    static CCAAScale* Create();
    static CCAAScale* Create(float scale);

    virtual void ApplyValue(float time, CCValue& value) override;

    void SetScale(float scale) { m_fScale = scale; }
    float GetScale() const { return m_fScale; }

private:
    float m_fScale;
};

// Passes on the change since the previous value; the first value after an
// entry passes whole. The value kept for a class of values lives as long as
// the affecter, so one handed out (GetLastApplyValue) never goes before it:
// an entry or a value of another class only changes which one is current.
class CCAADelta : public CCAAffecter {
public:
    CCAADelta() : m_pLastValue(nullptr) {}
    virtual ~CCAADelta();

    static CCAADelta* Create();

    virtual void OnTrackEnter(CCATrack* track) override;
    virtual void ApplyValue(float time, CCValue& value) override;

    CCValue* GetLastApplyValue() const { return m_pLastValue; }

private:
    // The current one of m_values; null before the first value after an entry.
    CCValue* m_pLastValue;
    std::map<std::type_index, CCValue*> m_values;
};

// Adds (CCAAOffset) or multiplies by (CCAAMul) a value of the track's kind.
// Given as text, the operand is read in the kind of the first value that
// arrives.
class CCAAOperand : public CCAAffecter {
public:
    CCAAOperand() : m_pValue(nullptr), m_pText(nullptr) {}
    virtual ~CCAAOperand();

    virtual void ApplyValue(float time, CCValue& value) override;

protected:
    // Takes ownership; drops any text.
    void SetOperand(CCValue* operand);
    // Drops any value; read at the next value.
    void SetOperandWithString(const std::string& text);
    virtual void Combine(CCValue& value, CCValue& operand) = 0;

    CCValue* m_pValue;
    CCString* m_pText;
};

class CCAAOffset : public CCAAOperand {
public:
    static CCAAOffset* Create();
    // Takes ownership of the offset.
    static CCAAOffset* Create(CCValue* offset);

    void SetOffset(CCValue* offset) { SetOperand(offset); }
    void SetOffsetWithString(const std::string& text) { SetOperandWithString(text); }
    CCValue* GetOffset() const { return m_pValue; }

protected:
    virtual void Combine(CCValue& value, CCValue& operand) override;
};

class CCAAMul : public CCAAOperand {
public:
    static CCAAMul* Create();
    // Takes ownership of the factor.
    static CCAAMul* Create(CCValue* factor);

    void SetMul(CCValue* factor) { SetOperand(factor); }
    void SetMulWithString(const std::string& text) { SetOperandWithString(text); }
    CCValue* GetMul() const { return m_pValue; }

protected:
    virtual void Combine(CCValue& value, CCValue& operand) override;
};

// Folds each value into a parameter of another affecter (set by scripts),
// leaving the value itself alone. A target of the wrong class or a value of
// the wrong kind is reported and not applied.
class CCAAAffecterProp : public CCAAffecter {
public:
    CCAAAffecterProp() : m_pAffecter(nullptr) {}
    virtual ~CCAAAffecterProp();

    void SetAffecter(CCAAffecter* affecter);
    CCAAffecter* GetAffecter() const { return m_pAffecter; }

protected:
    CCAAffecter* m_pAffecter;
};

// The target's offset: the first value becomes it, later ones add to it.
class CCAAOffsetOffset : public CCAAAffecterProp {
public:
    static CCAAOffsetOffset* Create(CCAAffecter* target);
    virtual void ApplyValue(float time, CCValue& value) override;
};

// The target's factor: the first value becomes it, later ones add to it.
class CCAAMulMul : public CCAAAffecterProp {
public:
    static CCAAMulMul* Create(CCAAffecter* target);
    virtual void ApplyValue(float time, CCValue& value) override;
};

// The target's scale grows by each float.
class CCAAScaleScale : public CCAAAffecterProp {
public:
    static CCAAScaleScale* Create(CCAAffecter* target);
    virtual void ApplyValue(float time, CCValue& value) override;
};

// ------------------------------------------------------------ prototypes

// Holds the prototypes of its children and instances them, in order, after
// itself.
class CCAAContainerClass : public CCAAffecterClass {
public:
    CCAAContainerClass() : m_pChildClasses(nullptr) {}
    virtual ~CCAAContainerClass();

    virtual const char* GetClassType() const override { return "CCAAContainer"; }
    virtual CCAAffecter* CreateAffecter() override { return CCAAContainer::Create(); }
    virtual CCObject* CreateInstance(CCObject* param) override;

    void AddChild(CCAAffecterClass* child);
    void CreateChilds(CCAAContainer* container, CCObject* param);

private:
    CCArray* m_pChildClasses;
};

class CCAAScaleClass : public CCAAffecterClass {
public:
    typedef CCSetterProp<CCAAScale, float, float, &CCAAScale::SetScale> ScaleProp;

    virtual const char* GetClassType() const override { return "CCAAScale"; }
    virtual CCAAffecter* CreateAffecter() override { return CCAAScale::Create(); }
    void AddScaleProp(float scale);
};

class CCAAOffsetClass : public CCAAffecterClass {
public:
    typedef CCSetterProp<CCAAOffset, std::string, const std::string&, &CCAAOffset::SetOffsetWithString> OffsetProp;

    virtual const char* GetClassType() const override { return "CCAAOffset"; }
    virtual CCAAffecter* CreateAffecter() override { return CCAAOffset::Create(); }
    void AddOffsetProp(const std::string& text);
};

class CCAAMulClass : public CCAAffecterClass {
public:
    typedef CCSetterProp<CCAAMul, std::string, const std::string&, &CCAAMul::SetMulWithString> MulProp;

    virtual const char* GetClassType() const override { return "CCAAMul"; }
    virtual CCAAffecter* CreateAffecter() override { return CCAAMul::Create(); }
    void AddMulProp(const std::string& text);
};

class CCAAAffecterPropClass : public CCAAffecterClass {};
class CCAAAffecterPropElemParser : public CCAAffecterElemParser {};

// ------------------------------------------------------------ elements

// "Container": child elements are affecters, looked up in the reader's
// affecter library.
class CCAAContainerElemParser : public CCAAffecterElemParser {
public:
    virtual CCAAffecterClass* CreateAffecterClass() override;
    virtual CCXmlElemParser* StartChildElement(const std::string& name, CCPropList& props) override;
    void EndAffecterElement(const std::string& name, CCXmlElemParser* child);
};

// "Scale": "scale"
class CCAAScaleElemParser : public CCAAffecterElemParser {
public:
    virtual CCAAffecterClass* CreateAffecterClass() override;
    virtual void ParseProp(CCProp& prop) override;
};

// "Offset": "offset", in the text form of the track's kind
class CCAAOffsetElemParser : public CCAAffecterElemParser {
public:
    virtual CCAAffecterClass* CreateAffecterClass() override;
    virtual void ParseProp(CCProp& prop) override;
};

// "Mul": "mul", in the text form of the track's kind
class CCAAMulElemParser : public CCAAffecterElemParser {
public:
    virtual CCAAffecterClass* CreateAffecterClass() override;
    virtual void ParseProp(CCProp& prop) override;
};

CC_XML_ELEM_PARSER_FACTORY(CCAAContainerElemParser);
CC_XML_ELEM_PARSER_FACTORY(CCAAScaleElemParser);
CC_XML_ELEM_PARSER_FACTORY(CCAAOffsetElemParser);
CC_XML_ELEM_PARSER_FACTORY(CCAAMulElemParser);
CCAA_SIMPLE_ELEMENT(CCAADelta, CCAAffecterClass, CCAAffecterElemParser);
CCAA_SIMPLE_ELEMENT(CCAAScaleScale, CCAAAffecterPropClass, CCAAAffecterPropElemParser, nullptr);
CCAA_SIMPLE_ELEMENT(CCAAOffsetOffset, CCAAAffecterPropClass, CCAAAffecterPropElemParser, nullptr);
CCAA_SIMPLE_ELEMENT(CCAAMulMul, CCAAAffecterPropClass, CCAAAffecterPropElemParser, nullptr);

} // namespace extension
} // namespace stage2d

#endif
