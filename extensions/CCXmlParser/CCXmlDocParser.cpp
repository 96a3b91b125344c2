/*
 * Turns reader events into calls on a stack of element parsers: a start tag asks the top parser
 * for a child parser and pushes it, and an end tag ends the top one, pops it and hands it to its
 * parent's pending handler. ParseDoc brackets a file's read with ParseBegin and ParseEnd, which
 * start and end the root parser. An inner document has a stack of its own and takes the events
 * while it is active. CCXmlMakingRead stands beside this and ties a reading to the cost budget
 * under way.
 */
#include "CCXmlParser/CCXmlDocParser.h"

#include "support/CCScopeExit.h"
#include "cocoa/CCArray.h"
#include "platform/CCCommon.h"
#include "platform/CCFileUtils.h"
#include "support/CCFailedContent.h"
#include "support/ccLoaderLimits.h"

namespace stage2d {
namespace extension {

CCXmlDocParser::CCXmlDocParser(CCXmlElemParser* root, CCObject* global)
    : m_pParserStack(CCArray::createWithCapacity(4)), m_pGlobal(global),
      m_pParseGlobal(dynamic_cast<CCXmlParseGlobal*>(global)), m_pInnerDocParser(nullptr),
      m_bPropsInUse(false), m_bFailureSaid(false), m_bFailedOnItsOwn(false),
      m_bShortageInside(false)
{
    m_pParserStack->retain();
    if (root) {
        m_pParserStack->addObject(root);
    }
    // This reference also keeps m_pParseGlobal valid, a plain pointer to the same object, null
    // when the global is of another type.
    CC_SAFE_RETAIN(m_pGlobal);
}

CCXmlDocParser::~CCXmlDocParser()
{
    m_pParserStack->release();
    CC_SAFE_RELEASE(m_pGlobal);
}

CCXmlElemParser* CCXmlDocParser::GetRootElemParser() const
{
    return m_pParserStack->count() > 0 ? static_cast<CCXmlElemParser*>(m_pParserStack->objectAtIndex(0)) : nullptr;
}

CCXmlElemParser* CCXmlDocParser::TopElemParser() const
{
    return static_cast<CCXmlElemParser*>(m_pParserStack->lastObject());
}

CCXmlParseGlobal* CCXmlDocParser::ParseGlobal() const
{
    return m_pParseGlobal;
}

bool CCXmlDocParser::ParseBegin()
{
    m_pInnerDocParser = nullptr;
    // Exactly one parser may be there: none means no root, and more would be elements still open
    // from a read in progress.
    if (m_pParserStack->count() != 1) {
        CCLog("no root element parser is set; call SetRootElemParser first");
        return false;
    }
    CCXmlParseGlobal* global = ParseGlobal();
    if (global) {
        global->SetDocParser(this);
    }
    CCXmlElemParser* root = GetRootElemParser();
    root->m_pGlobal = global;
    // The root stands for no tag, so it starts without attributes, and nothing here gives it a
    // name.
    CCPropList noProps;
    root->StartElement(noProps);
    return true;
}

void CCXmlDocParser::ParseEnd()
{
    // The inner document ends first, so its root's EndElement runs while this document's open
    // elements still exist. The pointer is cleared before the call, so nothing reached from there
    // finds the inner document active.
    if (m_pInnerDocParser) {
        CCXmlDocParser* inner = m_pInnerDocParser;
        m_pInnerDocParser = nullptr;
        inner->ParseEnd();
    }
    if (m_pParserStack->count() > 1) {
        CCXmlParseGlobal* global = ParseGlobal();
        if (global && !global->GetDocPath().empty()) {
            CCLog("parsing the file (%s): the root element did not end properly", global->GetDocPath().c_str());
        } else {
            CCLog("parsing xml: the root element did not end properly");
        }
        // Elements still open are dropped without EndElement, and their parents' pending handlers
        // do not run; only the root is ended.
        RemoveChildElemParser();
    }
    if (CCXmlElemParser* root = GetRootElemParser()) {
        root->EndElement();
    }
}

namespace {

// Documents being read on this thread, each inside the one naming it.
thread_local unsigned int s_docReadNesting = 0;

} // namespace

bool CCXmlDocParser::ParseDoc(const char* path)
{
    const char* file = path ? path : "";
    m_bFailureSaid = false;
    m_bFailedOnItsOwn = false;
    m_bShortageInside = false;
    // The outermost document sees 0 here, so at most kDocumentMaxNesting documents are open at
    // once on a thread. Files naming each other in a circle stop at this check instead of
    // recursing without end.
    if (s_docReadNesting >= kDocumentMaxNesting) {
        CCLog("CCXmlDocParser: %s would be read inside %u other documents; not read", file, s_docReadNesting);
        return false;
    }
    if (!ParseBegin()) {
        return false;
    }
    ++s_docReadNesting;
    CCScopeExit nested([] { --s_docReadNesting; });
    CCSAXParser parser;
    parser.init("UTF-8");
    parser.setDelegator(this);
    // The path is set after ParseBegin, so the root's StartElement has already run and cannot rely
    // on it; the elements of the file can.
    if (CCXmlParseGlobal* global = ParseGlobal()) {
        global->SetDocPath(file);
    }
    // A document that did not read or parse is not read again for the run
    // until the file changes, however often it is named: its lines were said
    // when it failed.
    CCFailedContent document("document", CCFileUtils::sharedFileUtils()->fullPathForFilename(file));
    const bool failedBefore = document.failedBefore();
    m_bFailedOnItsOwn = failedBefore;
    // The order matters: a document that failed before is not parsed at all, and m_bShortageInside
    // is read after parse() because it is raised by what runs during the parse.
    const bool ok = !failedBefore && parser.parse(file) && !m_bShortageInside;
    if (!ok && !failedBefore) {
        // remembered unless a refusal, a moment's shortage of the system or
        // a missing file failed it; the system's failure is said as such,
        // and alone
        const bool system = document.systemFailedSince();
        // The count is taken before failed() so that a change shows the failure was counted; only
        // then, and without a system failure, is it the file's own.
        const uint64_t met = CCFailedContent::failuresMet();
        document.failed(nullptr);
        m_bFailedOnItsOwn = !system && CCFailedContent::failuresMet() != met;
        if (!system) {
            CCLog("the file %s failed to parse", file);
        }
    }
    m_bFailureSaid = !ok && document.said();
    ParseEnd();
    return ok;
}

bool CCXmlDocParser::DocExists(const char* what, const std::string& path)
{
    CCFileUtils* files = CCFileUtils::sharedFileUtils();
    const std::string fullPath = files->fullPathForFilename(path.c_str());
    if (files->isFileExist(fullPath)) {
        return true;
    }
    files->notifyMissingFile(what, path.c_str(), fullPath);
    return false;
}

bool CCXmlMakingRead::Done(const char* kind, const std::string& path, CCObject** result)
{
    *result = nullptr;
    // True tells the caller not to read. A refusal answers before noted() is asked, so *result
    // stays null.
    return CCCostBudget::refusing() || CCCostBudget::noted(kind, path, result);
}

CCXmlMakingRead::CCXmlMakingRead(const char* kind, const std::string& path, const char* budget)
    : m_pKind(kind), m_strPath(path)
{
    // A reading inside another making is charged to the budget already open. The one opened here
    // lives as long as this object, which must therefore last for the whole reading. `kind` is
    // kept as a plain pointer and must outlive the object too.
    if (!CCCostBudget::current()) {
        m_budget.emplace(budget, kLayoutMaxInstanceCost);
    }
}

CCObject* CCXmlMakingRead::Finish(CCObject* result)
{
    // refused while it was read: what it gave is not whole
    if (CCCostBudget::refusing()) {
        result = nullptr;
    }
    CCCostBudget::note(m_pKind, m_strPath, result);
    return result;
}

bool CCXmlDocParser::ParseInnerDoc(CCXmlDocParser* inner)
{
    // When this returns false, this parser has not changed and goes on receiving the events
    // itself.
    if (!inner || inner == this || !inner->ParseBegin()) {
        return false;
    }
    CCXmlParseGlobal* outerGlobal = ParseGlobal();
    CCXmlParseGlobal* innerGlobal = inner->ParseGlobal();
    if (outerGlobal && innerGlobal) {
        // The inner document takes the outer file's path, so relative paths in its content resolve
        // against the file they are written in.
        innerGlobal->SetDocPath(outerGlobal->GetDocPath());
    }
    m_pInnerDocParser = inner;
    return true;
}

void CCXmlDocParser::RemoveChildElemParser()
{
    while (m_pParserStack->count() > 1) {
        m_pParserStack->removeLastObject(true);
    }
}

void CCXmlDocParser::startElement(void* ctx, const char* name, const char** atts)
{
    if (m_pParserStack->count() == 0) {
        CCLog("no root element parser is set, or the root element has ended: <%s>", name ? name : "");
        return;
    }
    // Forwarding repeats at each level, so an inner document with an inner one of its own passes
    // the event further down.
    if (m_pInnerDocParser) {
        m_pInnerDocParser->startElement(ctx, name, atts);
        return;
    }

    const std::string elemName = name ? name : "";
    CCPropList ownProps;
    CCPropList& props = m_bPropsInUse ? ownProps : m_props;
    props.Assign(atts);
    const bool wasInUse = m_bPropsInUse;
    m_bPropsInUse = true;
    // The flag goes back to its earlier value, not to false: a nested start ending here must not
    // free m_props while the outer start still reads it.
    CCScopeExit done([this, wasInUse] { m_bPropsInUse = wasInUse; });
    CCXmlElemParser* parent = TopElemParser();
    CCXmlElemParser* child = parent->StartChildElement(elemName, props);
    if (!child) {
        child = CCUnknowElemParser::Create();
        // The parent may have set a handler before returning null; it would be run with an
        // unknown-element parser in place of the child it expects.
        parent->m_pfnEndChild = nullptr;
    }
    // The child is on the stack and has its name, parent and global before StartElement runs,
    // because attribute handling and warnings read them, and a start fed from inside that call
    // must find it on top.
    m_pParserStack->addObject(child);
    child->m_strElemName = elemName;
    child->m_pParent = parent;
    child->m_pGlobal = ParseGlobal();
    child->StartElement(props);
}

void CCXmlDocParser::textHandler(void* ctx, const char* s, int len)
{
    if (m_pParserStack->count() == 0) {
        CCLog("no root element parser is set, or the root element has ended");
        return;
    }
    if (m_pInnerDocParser) {
        m_pInnerDocParser->textHandler(ctx, s, len);
        return;
    }
    // The length bounds the text, with null or an empty run becoming an empty string. SAX may
    // deliver one run of text in several calls, so a handler that needs it whole has to append.
    TopElemParser()->TextHandler(s && len > 0 ? std::string(s, static_cast<size_t>(len)) : std::string());
}

void CCXmlDocParser::endElement(void* ctx, const char* name)
{
    if (m_pParserStack->count() == 0) {
        CCLog("no root element parser is set, or the root element has ended: </%s>", name ? name : "");
        return;
    }
    if (m_pInnerDocParser) {
        // If <a> started the inner document and holds <b/>, then </b> finds two parsers on the
        // inner stack and is passed on; </a> finds only the inner root, so the inner document ends
        // and </a> is handled below as this document's own tag.
        if (m_pInnerDocParser->m_pParserStack->count() > 1) {
            m_pInnerDocParser->endElement(ctx, name);
            return;
        }
        // The inner content is complete: this tag closes the element that
        // started the inner document.
        CCXmlDocParser* inner = m_pInnerDocParser;
        m_pInnerDocParser = nullptr;
        inner->ParseEnd();
    }

    const char* elemName = name ? name : "";
    CCXmlElemParser* top = TopElemParser();
    // The start tag's name, kept by its parser, stands for the end tag's
    // from here on.
    const std::string& startName = top->m_strElemName;
    if (startName != elemName) {
        CCLog("element <%s>: invalid element end </%s>", startName.c_str(), elemName);
        return;
    }
    if (m_pParserStack->count() < 2) {
        CCLog("invalid root element end </%s>", elemName);
        return;
    }
    // The child finishes its result before the parent's handler collects it. The pop leaves the
    // stack's reference for autorelease to drop later, which also keeps startName valid, a
    // reference into the child.
    top->EndElement();
    // Kept alive until the frame ends: the parent's handler reads it, and
    // whoever took results from it may still hold plain pointers.
    m_pParserStack->removeLastObject(false);
    top->autorelease();
    TopElemParser()->DispatchEndChildElement(startName, top);
}

} // namespace extension
} // namespace stage2d
