/*
 * Puts two readings of one XML document into the same text form so they can be compared line by
 * line. SAXRun parses with CCSAXParser and a Recorder as delegate, libraryEvents walks tinyxml2's
 * document, and expectSameAsLibrary checks both the verdict and the events. The line formats in
 * Recorder and in the walk must change together.
 */
#ifndef STAGE2D_TESTS_STAGE2D_PLATFORM_SAXEVENTS_H
#define STAGE2D_TESTS_STAGE2D_PLATFORM_SAXEVENTS_H

// The XML reader's events as text lines, beside the XML library's own reading
// of the same document, for the reader's tests and its corpus tests.

#include <gtest/gtest.h>

#include <tinyxml2.h>

#include <string>
#include <vector>

#include "platform/CCSAXParser.h"

namespace stage2d {
namespace test {

// Writes every event as one line of text.
class Recorder : public stage2d::CCSAXDelegator {
public:
    void startElement(void* ctx, const char* name, const char** atts) override
    {
        EXPECT_EQ(ctx, expectedCtx);
        std::string line = std::string("start ") + name;
        // Names and values alternate, and a null in a name's place ends the list.
        for (const char** a = atts; *a; a += 2) {
            line += std::string(" ") + a[0] + "=" + a[1];
        }
        events.push_back(line);
    }
    void endElement(void* ctx, const char* name) override
    {
        EXPECT_EQ(ctx, expectedCtx);
        events.push_back(std::string("end ") + name);
    }
    void textHandler(void* ctx, const char* s, int len) override
    {
        EXPECT_EQ(ctx, expectedCtx);
        // The text must be NUL-terminated exactly at len, so both ways of reading it agree.
        EXPECT_EQ(static_cast<size_t>(len), std::string(s).size());
        events.push_back("text " + std::string(s, static_cast<size_t>(len)));
    }

    // Set this to the parser before parsing; otherwise each event fails its context check.
    void* expectedCtx = nullptr;
    std::vector<std::string> events;
};

// Parses on construction. rec.expectedCtx points at this object's own parser, so a copy would
// still name the first one's.
struct SAXRun {
    explicit SAXRun(const std::string& xml)
    {
        parser.init("UTF-8");
        parser.setDelegator(&rec);
        rec.expectedCtx = &parser;
        ok = parser.parse(xml.data(), static_cast<unsigned int>(xml.size()));
    }
    stage2d::CCSAXParser parser;
    Recorder rec;
    bool ok = false;
};

using Events = std::vector<std::string>;

// The events the XML library's own document walk gives, as Recorder lines;
// false for a document it refuses.
inline bool libraryEvents(const std::string& xml, Events& events)
{
    // Comments, declarations and DOCTYPE keep the base visitor's empty handling and so add no
    // line.
    struct Walk : public tinyxml2::XMLVisitor {
        bool VisitEnter(const tinyxml2::XMLElement& element, const tinyxml2::XMLAttribute* att) override
        {
            std::string line = std::string("start ") + element.Value();
            for (; att; att = att->Next()) {
                line += std::string(" ") + att->Name() + "=" + att->Value();
            }
            out->push_back(line);
            return true;
        }
        bool VisitExit(const tinyxml2::XMLElement& element) override
        {
            out->push_back(std::string("end ") + element.Value());
            return true;
        }
        bool Visit(const tinyxml2::XMLText& text) override
        {
            out->push_back(std::string("text ") + text.Value());
            return true;
        }
        Events* out = nullptr;
    } walk;
    // Entities are replaced and whitespace in text is kept, so the text lines hold the characters
    // the document stands for.
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    doc.Parse(xml.data(), xml.size());
    // A refused document leaves events untouched.
    if (doc.Error()) {
        return false;
    }
    walk.out = &events;
    doc.Accept(&walk);
    return true;
}

inline void expectSameAsLibrary(const std::string& xml, const std::string& label)
{
    Events expected;
    const bool expectedOk = libraryEvents(xml, expected);
    SAXRun run(xml);
    EXPECT_EQ(run.ok, expectedOk) << label;
    // For a refused document the parser must have sent nothing at all, not merely the events ahead
    // of the error.
    EXPECT_EQ(run.rec.events, expectedOk ? expected : Events()) << label;
}

} // namespace test
} // namespace stage2d

#endif
