/*
 * Binds named members and menu handlers to a node's native class, and keeps the factories that
 * make such binders. CCLClassBindCpp looks for the CCLCppBindBase interface on its node once, at
 * construction; on a node without it both bind calls do nothing. The shared library is created on
 * first use and must not be requested after its purge.
 */
#include "CCLReader/CCLClassBind.h"

#include "base_nodes/CCNode.h"
#include "menu_nodes/CCMenuItem.h"
#include "script_support/CCScriptSupport.h"

namespace stage2d {
namespace extension {

CCLClassBind::CCLClassBind(CCNode* node, const std::string& nodeTypeName, const std::string& className)
    : m_strClassName(className), m_strNodeTypeName(nodeTypeName), m_pNode(node)
{
}

// ------------------------------------------------------------ native binding

CCLClassBindCpp::CCLClassBindCpp(CCNode* node, const std::string& nodeTypeName, const std::string& className)
    : CCLClassBind(node, nodeTypeName, className), m_pCppBind(dynamic_cast<CCLCppBindBase*>(node))
{
}

void CCLClassBindCpp::BindMember(CCNode* member, const std::string& memberTypeName, const std::string& memberName)
{
    if (m_pCppBind) {
        m_pCppBind->OnBindMember(memberName, member);
    }
}

void CCLClassBindCpp::BindMenuItemEvent(CCMenuItem* item, const std::string& funcName)
{
    if (!m_pCppBind || !item) {
        return;
    }
    // The node turns the name into a member function pointer, which is later called on m_pNode; a
    // null answer leaves the item's target as it was.
    SEL_MenuHandler selector = m_pCppBind->GetMenuItemSelector(funcName);
    if (selector) {
        item->setTarget(m_pNode, selector);
    }
}

CCLClassBindCppFactory* CCLClassBindCppFactory::Create()
{
    CCLClassBindCppFactory* pRet = new CCLClassBindCppFactory();
    pRet->autorelease();
    return pRet;
}

CCLClassBind* CCLClassBindCppFactory::CreateClassBind(CCNode* node, const std::string& nodeTypeName,
                                                      const std::string& className)
{
    CCLClassBindCpp* pRet = new CCLClassBindCpp(node, nodeTypeName, className);
    pRet->autorelease();
    return pRet;
}

// ------------------------------------------------------------ library

static CCLClassBindLibrary* s_pSharedClassBindLibrary = nullptr;
static bool s_bClassBindLibraryPurged = false;

CCLClassBindLibrary::CCLClassBindLibrary() : m_pCppFactory(new CCLClassBindCppFactory()), m_pScriptFactory(nullptr)
{
}

CCLClassBindLibrary::~CCLClassBindLibrary()
{
    // The constructor always creates the native factory, so it needs no null check, unlike the
    // optional script factory.
    m_pCppFactory->release();
    CC_SAFE_RELEASE(m_pScriptFactory);
}

CCLClassBindLibrary* CCLClassBindLibrary::CreateDefault()
{
    CCLClassBindLibrary* pRet = new CCLClassBindLibrary();
    pRet->autorelease();
    return pRet;
}

CCLClassBindLibrary* CCLClassBindLibrary::SharedLibrary()
{
    CCScriptAssert(!s_bClassBindLibraryPurged, "CCLClassBindLibrary::SharedLibrary Purged");
    if (!s_pSharedClassBindLibrary) {
        s_pSharedClassBindLibrary = CreateDefault();
        s_pSharedClassBindLibrary->retain();
    }
    return s_pSharedClassBindLibrary;
}

void CCLClassBindLibrary::PurgeSharedLibrary()
{
    // The pointer is cleared and the flag set before the release, so code run during destruction
    // cannot pick up the dying library.
    CCLClassBindLibrary* library = s_pSharedClassBindLibrary;
    s_pSharedClassBindLibrary = nullptr;
    s_bClassBindLibraryPurged = true;
    CC_SAFE_RELEASE(library);
}

void CCLClassBindLibrary::RegistScriptClassBindFactory(CCLClassBindFactory* factory)
{
    // Retaining first keeps the factory alive when the one already held is passed in again. Null
    // clears the script factory.
    CC_SAFE_RETAIN(factory);
    CC_SAFE_RELEASE(m_pScriptFactory);
    m_pScriptFactory = factory;
}

} // namespace extension
} // namespace stage2d
