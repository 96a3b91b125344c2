#include "platform/CCSAXParser.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include <tinyxml2.h>

#include "platform/CCFileUtils.h"

NS_CC_BEGIN

namespace {

// Walks a parsed document and hands its elements and texts to the delegator.
class XmlSaxHander : public tinyxml2::XMLVisitor {
public:
    explicit XmlSaxHander(CCSAXParser* parser) : m_ccsaxParserImp(parser) {}

    bool VisitEnter(const tinyxml2::XMLElement& element, const tinyxml2::XMLAttribute* firstAttribute) override
    {
        // One list for the whole walk: the delegator sees it only during the
        // call.
        m_atts.clear();
        for (const tinyxml2::XMLAttribute* attrib = firstAttribute; attrib; attrib = attrib->Next()) {
            m_atts.push_back(attrib->Name());
            m_atts.push_back(attrib->Value());
        }
        m_atts.push_back(nullptr);
        if (CCSAXDelegator* d = m_ccsaxParserImp->getDelegator()) {
            d->startElement(m_ccsaxParserImp, element.Value(), m_atts.data());
        }
        return true;
    }

    bool VisitExit(const tinyxml2::XMLElement& element) override
    {
        if (CCSAXDelegator* d = m_ccsaxParserImp->getDelegator()) {
            d->endElement(m_ccsaxParserImp, element.Value());
        }
        return true;
    }

    bool Visit(const tinyxml2::XMLText& text) override
    {
        if (CCSAXDelegator* d = m_ccsaxParserImp->getDelegator()) {
            const char* s = text.Value();
            d->textHandler(m_ccsaxParserImp, s, static_cast<int>(strlen(s)));
        }
        return true;
    }

    bool Visit(const tinyxml2::XMLUnknown&) override { return true; }

private:
    CCSAXParser* m_ccsaxParserImp;
    std::vector<const char*> m_atts;
};

// Documents in the plain form layouts and most data files are written in:
// elements, quoted attributes without references, only whitespace and
// comments between tags, a declaration at the very start. Such a document
// is read in one pass in place, its names and values terminated where they
// stand, and the events kept until the whole document has been read. On
// anything else (text, references, CDATA, a doctype, carriage returns, an
// unusual name, a second top-level element, deep nesting) or anything wrong
// it gives up and the full reader reads the document and decides; a plain
// document gives the events the full reader would give.
class PlainXmlReader {
public:
    // Reads a copy of the document.
    bool read(const char* data, size_t size);
    // Hands the events to the parser's delegator.
    void replay(CCSAXParser* parser) const;
    // The bytes its buffers hold on to.
    size_t keptSize() const
    {
        return m_text.capacity() + m_events.capacity() * sizeof(Event) + m_atts.capacity() * sizeof(const char*);
    }

private:
    // Well below the full reader's own nesting limit.
    static const size_t kMaxDepth = 64;

    struct Event {
        const char* name;
        // Start: index of the element's first attribute name in m_atts
        // (its list ends with a null); UINT32_MAX for an end.
        uint32_t atts;
    };

    // What each byte may be, looked up: every byte of a document passes.
    enum : unsigned char { kSpace = 1, kNameStart = 2, kNameChar = 4 };
    struct CharClasses {
        unsigned char of[256] = {};
        CharClasses()
        {
            of[static_cast<unsigned char>(' ')] = of[static_cast<unsigned char>('\t')] =
                of[static_cast<unsigned char>('\n')] = kSpace;
            for (int c = 0; c < 256; ++c) {
                if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':') {
                    of[c] = kNameStart | kNameChar;
                } else if ((c >= '0' && c <= '9') || c == '.' || c == '-') {
                    of[c] = kNameChar;
                }
            }
        }
    };
    static const CharClasses s_classes;
    static bool is(char c, unsigned char classes) { return (s_classes.of[static_cast<unsigned char>(c)] & classes) != 0; }
    static bool isSpace(char c) { return is(c, kSpace); }
    static bool isNameStart(char c) { return is(c, kNameStart); }
    static bool isNameChar(char c) { return is(c, kNameChar); }

    std::vector<char> m_text;
    std::vector<Event> m_events;
    std::vector<const char*> m_atts;
};

const PlainXmlReader::CharClasses PlainXmlReader::s_classes;

bool PlainXmlReader::read(const char* data, size_t size)
{
    if (size == 0 || memchr(data, '\0', size) || memchr(data, '&', size) || memchr(data, '\r', size)) {
        return false;
    }
    m_text.assign(data, data + size);
    m_text.push_back('\0');
    m_events.clear();
    m_atts.clear();
    char* text = m_text.data();
    char* p = text;
    char* const end = text + size;
    struct Open {
        const char* name;
        size_t length;
    };
    std::vector<Open> open;
    bool sawRoot = false;
    if (strncmp(p, "<?xml", 5) == 0 && (isSpace(p[5]) || p[5] == '?')) {
        char* close = strstr(p + 5, "?>");
        if (!close) {
            return false;
        }
        p = close + 2;
    }
    for (;;) {
        while (isSpace(*p)) {
            ++p;
        }
        if (p == end) {
            break;
        }
        if (*p != '<') {
            return false;
        }
        ++p;
        if (*p == '!') {
            if (strncmp(p, "!--", 3) != 0) {
                return false;
            }
            char* close = strstr(p + 3, "-->");
            if (!close) {
                return false;
            }
            p = close + 3;
            continue;
        }
        if (*p == '/') {
            ++p;
            char* name = p;
            while (isNameChar(*p)) {
                ++p;
            }
            if (open.empty() || *p != '>' || static_cast<size_t>(p - name) != open.back().length ||
                memcmp(name, open.back().name, open.back().length) != 0) {
                return false;
            }
            ++p;
            m_events.push_back({open.back().name, UINT32_MAX});
            open.pop_back();
            continue;
        }
        if ((open.empty() && sawRoot) || open.size() >= kMaxDepth || !isNameStart(*p)) {
            return false;
        }
        char* name = p;
        while (isNameChar(*p)) {
            ++p;
        }
        char* nameEnd = p;
        const size_t firstAtt = m_atts.size();
        while (isSpace(*p)) {
            while (isSpace(*p)) {
                ++p;
            }
            if (!isNameStart(*p)) {
                break;
            }
            char* attName = p;
            while (isNameChar(*p)) {
                ++p;
            }
            char* attNameEnd = p;
            // A name may end the buffer: its terminator is the last byte
            // there is, so the quote is looked at only after an '='.
            if (*p != '=' || (p[1] != '"' && p[1] != '\'')) {
                return false;
            }
            const char quote = p[1];
            char* value = p + 2;
            char* close = static_cast<char*>(memchr(value, quote, static_cast<size_t>(end - value)));
            if (!close || memchr(value, '<', static_cast<size_t>(close - value))) {
                return false;
            }
            *attNameEnd = '\0';
            *close = '\0';
            for (size_t i = firstAtt; i < m_atts.size(); i += 2) {
                if (strcmp(m_atts[i], attName) == 0) {
                    return false;
                }
            }
            m_atts.push_back(attName);
            m_atts.push_back(value);
            p = close + 1;
        }
        bool empty = false;
        if (*p == '/' && p[1] == '>') {
            empty = true;
            p += 2;
        } else if (*p == '>') {
            ++p;
        } else {
            return false;
        }
        *nameEnd = '\0';
        m_atts.push_back(nullptr);
        m_events.push_back({name, static_cast<uint32_t>(firstAtt)});
        sawRoot = true;
        if (empty) {
            m_events.push_back({name, UINT32_MAX});
        } else {
            open.push_back({name, static_cast<size_t>(nameEnd - name)});
        }
    }
    return sawRoot && open.empty() && m_atts.size() < UINT32_MAX;
}

void PlainXmlReader::replay(CCSAXParser* parser) const
{
    for (const Event& event : m_events) {
        CCSAXDelegator* delegator = parser->getDelegator();
        if (!delegator) {
            continue;
        }
        if (event.atts == UINT32_MAX) {
            delegator->endElement(parser, event.name);
        } else {
            delegator->startElement(parser, event.name, const_cast<const char**>(&m_atts[event.atts]));
        }
    }
}

// A few readers kept between documents, so their buffers are not allocated
// (and their pages faulted in) for every document; a document read while
// another one's events are handed out gets a reader of its own. A reader
// grown past a large document is not kept. (Kept for the process rather
// than per thread: a thread-local with a destructor is registered as the
// thread first uses it, which the C library cannot do out of memory, and
// aborts.)
class PlainXmlReaderLease {
public:
    PlainXmlReaderLease() : m_reader(takeSpare())
    {
        if (!m_reader) {
            m_reader = std::make_unique<PlainXmlReader>();
        }
    }
    ~PlainXmlReaderLease()
    {
        if (m_reader->keptSize() > kKeepLimit) {
            return;
        }
        std::lock_guard<std::mutex> hold(s_sparesLock);
        for (std::unique_ptr<PlainXmlReader>& spare : s_spares) {
            if (!spare) {
                spare = std::move(m_reader);
                return;
            }
        }
    }
    PlainXmlReader& operator*() const { return *m_reader; }
    PlainXmlReader* operator->() const { return m_reader.get(); }

private:
    static std::unique_ptr<PlainXmlReader> takeSpare()
    {
        std::lock_guard<std::mutex> hold(s_sparesLock);
        for (std::unique_ptr<PlainXmlReader>& spare : s_spares) {
            if (spare) {
                return std::move(spare);
            }
        }
        return nullptr;
    }

    static const size_t kKeepLimit = 4u << 20;
    std::unique_ptr<PlainXmlReader> m_reader;
    static std::mutex s_sparesLock;
    static std::unique_ptr<PlainXmlReader> s_spares[4];
};

std::mutex PlainXmlReaderLease::s_sparesLock;
std::unique_ptr<PlainXmlReader> PlainXmlReaderLease::s_spares[4];

}  // namespace

CCSAXParser::CCSAXParser()
    : m_pDelegator(nullptr)
{
}

CCSAXParser::~CCSAXParser()
{
}

bool CCSAXParser::init(const char* pszEncoding)
{
    return true;
}

bool CCSAXParser::parse(const char* pXMLData, unsigned int uDataLength)
{
    if (!pXMLData) {
        return false;
    }
    {
        PlainXmlReaderLease plain;
        if (plain->read(pXMLData, uDataLength)) {
            plain->replay(this);
            return true;
        }
    }
    tinyxml2::XMLDocument tinyDoc(true, tinyxml2::PRESERVE_WHITESPACE);
    tinyDoc.Parse(pXMLData, uDataLength);
    if (tinyDoc.Error()) {
        return false;
    }
    XmlSaxHander printer(this);
    return tinyDoc.Accept(&printer);
}

bool CCSAXParser::parse(const char* pszFile)
{
    unsigned long size = 0;
    // Freed however the parse ends: a delegate may throw.
    std::unique_ptr<unsigned char[]> buffer(CCFileUtils::sharedFileUtils()->getFileData(pszFile, "rt", &size));
    if (!buffer || size == 0 || size > 0xFFFFFFFFul) {
        return false;
    }
    return parse(reinterpret_cast<const char*>(buffer.get()), static_cast<unsigned int>(size));
}

void CCSAXParser::setDelegator(CCSAXDelegator* pDelegator)
{
    m_pDelegator = pDelegator;
}

NS_CC_END
