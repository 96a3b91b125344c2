// The SAX-style XML reader the tile maps and the extension layer's document
// parsers use.

#include "FuzzTarget.h"
#include "platform/CCSAXParser.h"

using namespace stage2d;

namespace {

// Parses the input from memory and hands each event to a delegator that reads bytes of every
// string it gets, so that a bad pointer or length shows up as a bad read.
class Counter : public CCSAXDelegator {
public:
    void startElement(void*, const char* name, const char** atts) override
    {
        sum += name ? name[0] : 0;
        // The attribute array ends with a null entry and may itself be null.
        for (int i = 0; atts && atts[i]; ++i) {
            sum += atts[i][0];
        }
    }
    void endElement(void*, const char* name) override { sum += name ? name[0] : 0; }
    // Reads the last byte the length promises; a length of 0 would index s[-1], hence the test.
    void textHandler(void*, const char* s, int len) override { sum += len > 0 ? s[len - 1] : 0; }

    unsigned sum = 0;
};

} // namespace

STAGE2D_FUZZ_TARGET(sax)
{
    // The parser takes a 32-bit length: a size of 0x100000001 would be cut to 1.
    if (size > 0xffffffffu) {
        return 0;
    }
    Counter counter;
    CCSAXParser parser;
    parser.init("UTF-8");
    parser.setDelegator(&counter);
    parser.parse(reinterpret_cast<const char*>(data), static_cast<unsigned int>(size));
    return 0;
}
