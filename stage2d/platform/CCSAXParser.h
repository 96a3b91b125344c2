#ifndef STAGE2D_PLATFORM_CCSAXPARSER_H
#define STAGE2D_PLATFORM_CCSAXPARSER_H

#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

// Receives the events of a CCSAXParser. ctx is the parser; every pointer is
// valid only during the call.
class CC_DLL CCSAXDelegator {
public:
    // atts: name0, value0, name1, value1, ..., null, in document order.
    virtual void startElement(void* ctx, const char* name, const char** atts) = 0;
    virtual void endElement(void* ctx, const char* name) = 0;
    // s is terminated; len is its length in bytes.
    virtual void textHandler(void* ctx, const char* s, int len) = 0;
};

// Event-style reading of an XML document. The whole document is parsed
// first, so events arrive only for a document that parsed completely.
class CC_DLL CCSAXParser {
public:
    CCSAXParser();
    ~CCSAXParser();

    // The encoding is ignored: documents are read as UTF-8.
    bool init(const char* pszEncoding);
    // False, with no event, for a malformed document.
    bool parse(const char* pXMLData, unsigned int uDataLength);
    // Reads the file through the file utilities; false for a missing, empty
    // or malformed file.
    bool parse(const char* pszFile);
    void setDelegator(CCSAXDelegator* pDelegator);

    CCSAXDelegator* getDelegator() const { return m_pDelegator; }

private:
    CCSAXDelegator* m_pDelegator;
};

NS_CC_END

#endif
