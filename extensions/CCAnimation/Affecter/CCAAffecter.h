#ifndef STAGE2D_EXTENSIONS_CCANIMATION_AFFECTER_CCAAFFECTER_H
#define STAGE2D_EXTENSIONS_CCANIMATION_AFFECTER_CCAAFFECTER_H

#include <string>

#include "CCExtCore/CCCustomClass.h"
#include "CCXmlParser/CCXmlElemParser.h"

namespace stage2d {

class CCArray;

namespace extension {

class CCATrack;
class CCValue;

// Receives what one track computes: a sink puts the value somewhere, a
// modifier changes it in place for whoever comes next.
class CCAAffecter : public CCObject {
public:
    virtual void OnTrackEnter(CCATrack* track) {}
    virtual void OnTrackLeave(CCATrack* track) {}
    // `time` is the time the track passes along with the value; the value
    // belongs to the caller and may be changed in place.
    virtual void ApplyValue(float time, CCValue& value) = 0;
};

// The prototype of one affecter; every track instance gets its own.
class CCAAffecterClass : public CCCustomClass {
public:
    CCAAffecterClass();
    virtual ~CCAAffecterClass();

    // A new autoreleased affecter with default settings.
    virtual CCAAffecter* CreateAffecter() = 0;
    // `param` is the time line's script binding or null: with an id the new
    // affecter becomes that member of the script object.
    virtual CCObject* CreateInstance(CCObject* param) override;

    void AddProp(CCCustomProp* prop);
    void SetId(const std::string& id) { m_strId = id; }
    const std::string& GetId() const { return m_strId; }

protected:
    std::string m_strId;
    CCArray* m_pProps;
};

// Base of every affecter element: "id" and the class under construction.
class CCAAffecterElemParser : public CCXmlElemParser {
public:
    CCAAffecterElemParser();
    virtual ~CCAAffecterElemParser();

    virtual void StartElement(CCPropList& props) override;
    virtual void ParseProp(CCProp& prop) override;
    // A new autoreleased class of the element's kind.
    virtual CCAAffecterClass* CreateAffecterClass() = 0;

    CCAAffecterClass* GetAffecterClass() const { return m_pAffecterClass; }

protected:
    CCAAffecterClass* m_pAffecterClass;
};

// Declares the prototype and the element parser (with its factory) of an
// affecter element that has nothing of its own: <Affecter>Class names the
// affecter class and makes it with <Affecter>::Create(<args>), and
// <Affecter>ElemParser makes that class.
#define CCAA_SIMPLE_ELEMENT(Affecter, ClassBase, ParserBase, ...)                                    \
    class Affecter##Class : public ClassBase {                                                      \
    public:                                                                                         \
        virtual const char* GetClassType() const override { return #Affecter; }                    \
        virtual ::stage2d::extension::CCAAffecter* CreateAffecter() override                        \
        {                                                                                           \
            return Affecter::Create(__VA_ARGS__);                                                   \
        }                                                                                           \
    };                                                                                              \
    class Affecter##ElemParser : public ParserBase {                                                \
    public:                                                                                         \
        virtual ::stage2d::extension::CCAAffecterClass* CreateAffecterClass() override              \
        {                                                                                           \
            Affecter##Class* cls = new Affecter##Class();                                           \
            cls->autorelease();                                                                     \
            return cls;                                                                             \
        }                                                                                           \
    };                                                                                              \
    CC_XML_ELEM_PARSER_FACTORY(Affecter##ElemParser)

} // namespace extension
} // namespace stage2d

#endif
