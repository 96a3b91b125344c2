/*
 * Gives a time line the node it animates. A node set directly is kept across entries, while a name
 * is resolved in Bind, against the node of the enclosing time line, and the node found is dropped
 * again in Unbind. Named binders therefore need Bind and Unbind to come in pairs. The prototype
 * makes binders with no node, and the element's "id" supplies the name.
 */
#include "CCAnimation/Binder/CCABNode.h"

#include "CCAnimation/CCASupport.h"
#include "CCAnimation/CCATimeLine.h"
#include "CCExtCore/CCScriptBind.h"
#include "base_nodes/CCNode.h"

namespace stage2d {
namespace extension {

const char* CCABNode::BINDER_TYPE = "Node";

// ------------------------------------------------------------ node

CCABNode::CCABNode(CCNode* node) : m_pNode(node)
{
    CC_SAFE_RETAIN(m_pNode);
}

CCABNode::CCABNode(const std::string& name) : m_pNode(nullptr), m_strNodeName(name) {}

CCABNode::~CCABNode()
{
    CC_SAFE_RELEASE(m_pNode);
}

CCABNode* CCABNode::Create(CCNode* node)
{
    return CCACreate<CCABNode>(node);
}

CCABNode* CCABNode::Create(const std::string& name)
{
    return CCACreate<CCABNode>(name);
}

void CCABNode::SetBindObject(CCObject* object)
{
    CCNode* node = dynamic_cast<CCNode*>(object);
    if (!node) {
        CCAReportFault("dynamic_cast<CCNode *>(pObject)");
        return;
    }
    SetNode(node);
}

CCObject* CCABNode::GetBindObject()
{
    return m_pNode;
}

void CCABNode::SetNode(CCNode* node)
{
    // Retaining first keeps the node alive when the same one is set again and this binder holds
    // its last reference.
    CC_SAFE_RETAIN(node);
    CC_SAFE_RELEASE(m_pNode);
    m_pNode = node;
}

void CCABNode::Bind(CCATimeLine* timeLine)
{
    // With both set, the pointer wins and the name is not looked up.
    if (m_pNode) {
        if (!m_strNodeName.empty()) {
            CCAReportFault("CCABNode: only one of the object pointer and the name can be set");
        }
        return;
    }
    if (m_strNodeName.empty() || !timeLine) {
        return;
    }
    CCATimeLine* parent = timeLine->GetParent();
    if (!parent) {
        CCLog("CCABNode: a top-level TimeLine cannot bind a Node object");
        return;
    }
    // The search begins at the parent because this binder has the same type and no node yet to
    // offer.
    CCABinder* binder = parent->GetValidBinder(BINDER_TYPE);
    CCNode* parentNode = binder ? dynamic_cast<CCNode*>(binder->GetBindObject()) : nullptr;
    if (!parentNode) {
        CCLog("CCABNode: no parent Node object found, so no Node object can be bound");
        return;
    }
    m_pNode = GetScriptBindMemberNode(parentNode, m_strNodeName);
    if (m_pNode) {
        // The lookup returns a borrowed node, so a reference is taken here for Unbind or the
        // destructor to give back.
        m_pNode->retain();
    } else {
        CCLog("CCABNode: cannot bind the Node object %s: no such object", m_strNodeName.c_str());
    }
}

void CCABNode::Unbind(CCATimeLine* timeLine)
{
    if (!m_strNodeName.empty() && m_pNode) {
        CC_SAFE_RELEASE_NULL(m_pNode);
    }
}

CCNode* CCABNode::GetScriptBindMemberNode(CCNode* node, const std::string& name)
{
    CCScriptExtend* extend = CCScriptExtend::SharedScriptExtend();
    CCScriptBindFactory* factory = extend ? extend->GetScriptBindFactory() : nullptr;
    if (!factory) {
        return nullptr;
    }
    for (CCNode* current = node; current; current = current->getParent()) {
        if (factory->ExistScriptBind(current, "CCNode")) {
            CCScriptBind* bind = factory->GetScriptBind(current, "CCNode");
            // Returning here ends the climb, so a member of that name on a node further up is not
            // tried.
            return bind ? dynamic_cast<CCNode*>(bind->GetMember(name, "CCNode")) : nullptr;
        }
    }
    return nullptr;
}

// ------------------------------------------------------------ prototypes and elements

void CCABNodeClass::AddNodeNameProp(const std::string& name)
{
    AddProp(CCACreate<NodeNameProp>(name));
}

CCABinderClass* CCABNodeElemParser::CreateBinderClass()
{
    return CCACreate<CCABNodeClass>();
}

void CCABNodeElemParser::ParseProp(CCProp& prop)
{
    CCABNodeClass* cls = dynamic_cast<CCABNodeClass*>(m_pBinderClass);
    if (cls && prop.m_strName == "id") {
        // The id is used up here as the node name and does not reach the base parser.
        cls->AddNodeNameProp(prop.m_strValue);
        return;
    }
    CCABinderElemParser::ParseProp(prop);
}

} // namespace extension
} // namespace stage2d
