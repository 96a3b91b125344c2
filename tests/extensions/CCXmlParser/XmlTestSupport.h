#ifndef STAGE2D_TESTS_EXTENSIONS_CCXMLPARSER_XMLTESTSUPPORT_H
#define STAGE2D_TESTS_EXTENSIONS_CCXMLPARSER_XMLTESTSUPPORT_H

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "CCXmlParser/CCXmlDocParser.h"
#include "CCXmlParser/CCXmlElemParser.h"
#include "cocoa/CCAutoreleasePool.h"
#include "support/TempDir.h"

namespace stage2d_test {

// Element parsers that write what they see into one shared trace as
// "<tag>:<event> <element>[ detail]".
struct XmlTrace {
    std::vector<std::string> events;
    void add(const std::string& e) { events.push_back(e); }
};

// What a recording parser knows: its attributes and, per child name, what
// the child knows. A child may start an inner document on its start.
struct XmlGrammar {
    std::set<std::string> attributes;
    std::map<std::string, const XmlGrammar*> children;
    // Known children whose end nobody collects.
    std::set<std::string> childrenWithoutHandler;
    // Called from StartElement, after the attributes; may start an inner
    // document through the global's document parser.
    std::function<void(stage2d::extension::CCXmlElemParser*)> onStart;
    std::function<void(stage2d::extension::CCXmlElemParser*)> onEnd;
    // Set the end-child handler also for names that get no parser, as a
    // parser that decides late would.
    bool handlerForUnknown = false;
};

class RecordingElemParser : public stage2d::extension::CCXmlElemParser {
public:
    static RecordingElemParser* Create(XmlTrace* trace, const std::string& tag, const XmlGrammar* grammar)
    {
        RecordingElemParser* p = new RecordingElemParser(trace, tag, grammar);
        p->autorelease();
        return p;
    }

    void StartElement(stage2d::extension::CCPropList& props) override
    {
        m_trace->add(m_tag + ":start " + GetElemName());
        CCXmlElemParser::StartElement(props);
        if (m_grammar->onStart) {
            m_grammar->onStart(this);
        }
    }
    void ParseProp(stage2d::extension::CCProp& prop) override
    {
        if (m_grammar->attributes.count(prop.m_strName)) {
            m_trace->add(m_tag + ":prop " + GetElemName() + " " + prop.m_strName + "=" + prop.m_strValue);
            return;
        }
        CCXmlElemParser::ParseProp(prop);
    }
    void TextHandler(const std::string& text) override { m_trace->add(m_tag + ":text " + GetElemName() + " " + text); }
    stage2d::extension::CCXmlElemParser* StartChildElement(const std::string& name,
                                                           stage2d::extension::CCPropList& props) override
    {
        auto it = m_grammar->children.find(name);
        if (it == m_grammar->children.end()) {
            if (m_grammar->handlerForUnknown) {
                SetEndChildHandler(endchildelement_selector(RecordingElemParser::OnEndChild));
            }
            return nullptr;
        }
        if (!m_grammar->childrenWithoutHandler.count(name)) {
            SetEndChildHandler(endchildelement_selector(RecordingElemParser::OnEndChild));
        }
        return Create(m_trace, m_tag, it->second);
    }
    void EndElement() override
    {
        if (m_grammar->onEnd) {
            m_grammar->onEnd(this);
        }
        m_trace->add(m_tag + ":end " + GetElemName());
    }
    void OnEndChild(const std::string& name, stage2d::extension::CCXmlElemParser* child)
    {
        // the child must still be alive and be the one that ended
        m_trace->add(m_tag + ":endchild " + GetElemName() + "<-" + name + " (" + child->GetElemName() + ")");
    }

private:
    RecordingElemParser(XmlTrace* trace, const std::string& tag, const XmlGrammar* grammar)
        : m_trace(trace), m_tag(tag), m_grammar(grammar)
    {
    }

    XmlTrace* m_trace;
    std::string m_tag;
    const XmlGrammar* m_grammar;
};

// Empties the autorelease pool after each test, as the end of a frame does.
class XmlTest : public ::testing::Test {
protected:
    void TearDown() override { stage2d::CCPoolManager::sharedPoolManager()->pop(); }

    // Writes the text to a file and returns its path.
    std::string file(const std::string& name, const std::string& text) { return dir.write(name, text); }

    TempDir dir;
};

} // namespace stage2d_test

#endif
