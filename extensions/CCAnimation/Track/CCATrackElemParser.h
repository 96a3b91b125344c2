#ifndef STAGE2D_EXTENSIONS_CCANIMATION_TRACK_CCATRACKELEMPARSER_H
#define STAGE2D_EXTENSIONS_CCANIMATION_TRACK_CCATRACKELEMPARSER_H

#include <string>

#include "CCXmlParser/CCXmlElemParser.h"

namespace stage2d {
namespace extension {

class CCAAffecterClass;
class CCATrackClass;
class CCAKeyFrameElemParser;

// Base of the track elements: "name", "id", "ratio" and "Affecter"
// children.
class CCATrackElemParser : public CCXmlElemParser {
public:
    CCATrackElemParser();
    virtual ~CCATrackElemParser();

    virtual void StartElement(CCPropList& props) override;
    virtual void ParseProp(CCProp& prop) override;
    virtual CCXmlElemParser* StartChildElement(const std::string& name, CCPropList& props) override;
    // A new autoreleased class of the element's kind.
    virtual CCATrackClass* CreateTrackClass() = 0;

    CCATrackClass* GetTrackClass() const { return m_pTrackClass; }
    void EndAffecterElement(const std::string& name, CCXmlElemParser* child);

protected:
    float TimeUnit() const;

    CCATrackClass* m_pTrackClass;
};

// Base of the key-frame track elements: "type" and "Frames".
class CCATKeyFrameBaseElemParser : public CCATrackElemParser {
public:
    virtual void ParseProp(CCProp& prop) override;
    virtual CCXmlElemParser* StartChildElement(const std::string& name, CCPropList& props) override;

    CCAKeyFrameElemParser* StartFrameElement();
    // Adds the frame when its time is at least 0 and it has a value text.
    void EndFrameElement(CCAKeyFrameElemParser* frame);
};

// "KeyFrameTrack"
class CCATKeyFrameElemParser : public CCATKeyFrameBaseElemParser {
public:
    virtual CCATrackClass* CreateTrackClass() override;
};

// "StepValueTrack", with "continous"
class CCATStepValueElemParser : public CCATKeyFrameBaseElemParser {
public:
    virtual CCATrackClass* CreateTrackClass() override;
    virtual void ParseProp(CCProp& prop) override;
};

// "Affecter": exactly one affecter element.
class CCATrackAffecterElemParser : public CCXmlElemParser {
public:
    CCATrackAffecterElemParser();
    virtual ~CCATrackAffecterElemParser();

    virtual CCXmlElemParser* StartChildElement(const std::string& name, CCPropList& props) override;
    void EndATrackAffecterChildElement(const std::string& name, CCXmlElemParser* child);

    CCAAffecterClass* GetAffecterClass() const { return m_pAffecterClass; }

private:
    CCAAffecterClass* m_pAffecterClass;
};

// "Frames": "Frame" children only.
class CCATKeyFrameFramesElemParser : public CCXmlElemParser {
public:
    virtual CCXmlElemParser* StartChildElement(const std::string& name, CCPropList& props) override;
    void EndChildElement(const std::string& name, CCXmlElemParser* child);
};

// "Frame": "t" (times the time unit) and "v" (kept as text).
class CCAKeyFrameElemParser : public CCXmlElemParser {
public:
    CCAKeyFrameElemParser() : m_fTime(-1.0f) {}

    virtual void ParseProp(CCProp& prop) override;

    float GetTime() const { return m_fTime; }
    const std::string& GetValue() const { return m_strValue; }

private:
    float m_fTime;
    std::string m_strValue;
};

CC_XML_ELEM_PARSER_FACTORY(CCATKeyFrameElemParser);
CC_XML_ELEM_PARSER_FACTORY(CCATStepValueElemParser);

} // namespace extension
} // namespace stage2d

#endif
