#include "CCAnimation/Creater/CCACNode.h"

#include "CCAnimation/Binder/CCABNode.h"
#include "CCAnimation/CCASupport.h"
#include "CCAnimation/CCATimeLine.h"
#include "support/CCScopeExit.h"
#include "CCLReader/CCLReader.h"
#include "CCLReader/CCNodeClass.h"
#include "CCLReader/CCNodeManager.h"
#include "support/CCFailedContent.h"
#include "base_nodes/CCNode.h"
#include "cocoa/CCObjectListener.h"
#include "platform/CCStopRequest.h"
#include "support/CCCostBudget.h"
#include "support/ccLoaderLimits.h"

namespace stage2d {
namespace extension {

namespace {

// Holds a node left in the scene against the count of its time line's tree
// while it is there: the first release that finds it out of the scene (the
// game took it out) or its last one gives its part back.
class KeptNodeListener : public CCObjectListener {
public:
    KeptNodeListener(std::shared_ptr<CCATimeLine::TreeBudget> kept, uint64_t nodes)
        : m_pKept(std::move(kept))
        , m_nNodes(nodes)
    {
    }
    ~KeptNodeListener() override { GiveBack(); }

    const std::string& getType() const override
    {
        static const std::string s_type = "CCACNode kept node";
        return s_type;
    }
    bool onReleased(CCObject* object) override
    {
        if (object->retainCount() > 0 && static_cast<CCNode*>(object)->getParent()) {
            return false;
        }
        GiveBack();
        return true;
    }

private:
    void GiveBack()
    {
        if (m_pKept) {
            m_pKept->keptNodes -= m_nNodes;
            m_pKept.reset();
        }
    }

    std::shared_ptr<CCATimeLine::TreeBudget> m_pKept;
    uint64_t m_nNodes;
};

} // namespace

CCACNode::CCACNode() : m_pNodeClass(nullptr), m_pCreateNode(nullptr), m_bNeedRemove(true), m_bRefused(false) {}

CCACNode::~CCACNode()
{
    CC_SAFE_RELEASE(m_pNodeClass);
    CC_SAFE_RELEASE(m_pCreateNode);
}

CCACNode* CCACNode::Create()
{
    return CCACreate<CCACNode>();
}

CCObject* CCACNode::GetCreatedObject()
{
    return m_pCreateNode;
}

void CCACNode::SetNodeClass(CCCustomClass* nodeClass)
{
    CC_SAFE_RETAIN(nodeClass);
    CC_SAFE_RELEASE(m_pNodeClass);
    m_pNodeClass = nodeClass;
    m_bRefused = false;
}

void CCACNode::CreateObject()
{
    if (m_pCreateNode) {
        CCAReportFault("CCACNode::CreateObject called twice");
        return;
    }
    CCABinder* binder = m_pTimeLine ? m_pTimeLine->GetValidBinder(CCABNode::BINDER_TYPE) : nullptr;
    CCNode* candidate = binder ? dynamic_cast<CCNode*>(binder->GetBindObject()) : nullptr;
    CCNode* parent = candidate;
    if (!m_strParentNodeName.empty()) {
        if (!candidate) {
            CCLog("CCACNode: no valid parent node found; is the bind attribute missing?");
            return;
        }
        parent = CCABNode::GetScriptBindMemberNode(candidate, m_strParentNodeName);
        if (!parent) {
            CCLog("CCACNode: parent node not found: %s", m_strParentNodeName.c_str());
            return;
        }
    }
    CCNodeClass* nodeClass = dynamic_cast<CCNodeClass*>(m_pNodeClass);
    // refused, for what it would make or (this step) for what the tree made
    if (!nodeClass || m_bRefused || CCCostBudget::refusing()) {
        return;
    }
    // What the instancing makes is charged to a budget of its own, inside
    // the one of the tree's step. A node added to the scene and not removed
    // again stays after the pass, counted on the tree's time line until it
    // leaves the scene.
    const uint64_t nodes = nodeClass->GetInstanceNodeCount();
    std::shared_ptr<CCATimeLine::TreeBudget> kept;
    if (parent && !m_bNeedRemove && m_pTimeLine && nodes <= kLayoutMaxInstanceNodes) {
        kept = m_pTimeLine->GetTreeBudget();
        if (!CCAStepBudget::KeepNodes(nodes, kept.get())) {
            return;
        }
    }
    // The instancing may run script binds that let the parent or this
    // creater go.
    CCObjectHold self(this);
    CCObjectHold heldParent(parent);
    CCNode* node = nodeClass->CreateNodeInstance(parent);
    if (!node) {
        if (kept) {
            kept->keptNodes -= nodes;
        }
        // Refused for what it is, not for what the step made before: said
        // once, and not tried again on every pass.
        m_bRefused = !CCCostBudget::refusing() && !ccStopCut();
        return;
    }
    if (parent) {
        parent->addChild(node);
    }
    if (kept) {
        KeptNodeListener* listener = new KeptNodeListener(kept, nodes);
        node->getListeners()->addListener(listener);
        listener->release();
    }
    node->retain();
    m_pCreateNode = node;
    InstallBinder(CCABNode::Create(node),
                  "CCACNode: binding the Node to the TimeLine failed: it has a bound object already");
}

void CCACNode::ClearCreateNode()
{
    if (!m_pCreateNode) {
        return;
    }
    ClearInstalledBinder();
    if (m_bNeedRemove) {
        m_pCreateNode->removeFromParent();
    }
    CC_SAFE_RELEASE_NULL(m_pCreateNode);
}

// ------------------------------------------------------------ prototype

CCACNodeClass::NodeClassProp::NodeClassProp(CCCustomClass* nodeClass) : m_pNodeClass(nodeClass)
{
    CC_SAFE_RETAIN(m_pNodeClass);
}

CCACNodeClass::NodeClassProp::~NodeClassProp()
{
    CC_SAFE_RELEASE(m_pNodeClass);
}

void CCACNodeClass::NodeClassProp::Apply(CCObject* target, CCObject* param)
{
    if (CCACNode* creater = dynamic_cast<CCACNode*>(target)) {
        creater->SetNodeClass(m_pNodeClass);
    }
}

CCACNodeClass::~CCACNodeClass()
{
    CC_SAFE_RELEASE(m_pNodeClass);
}

uint64_t CCACNodeClass::GetInstanceNodeCount()
{
    CCNodeClass* nodeClass = dynamic_cast<CCNodeClass*>(m_pNodeClass);
    const uint64_t nodes = nodeClass ? nodeClass->GetInstanceNodeCount() : 0;
    return nodes > kLayoutMaxInstanceNodes ? 0 : nodes;
}

void CCACNodeClass::AddNodeClassProp(CCCustomClass* nodeClass)
{
    AddProp(CCACreate<NodeClassProp>(nodeClass));
    // The props apply in order: the last prototype is the one made.
    CC_SAFE_RETAIN(nodeClass);
    CC_SAFE_RELEASE(m_pNodeClass);
    m_pNodeClass = nodeClass;
}

void CCACNodeClass::AddNeedRemoveProp(bool remove)
{
    AddProp(CCACreate<NeedRemoveProp>(remove));
}

void CCACNodeClass::AddParentNodeNameProp(const std::string& name)
{
    AddProp(CCACreate<ParentNodeNameProp>(name));
}

// ------------------------------------------------------------ element

CCACNodeElemParser::~CCACNodeElemParser()
{
    CC_SAFE_RELEASE(m_pReader);
}

CCACreaterClass* CCACNodeElemParser::CreateCreaterClass()
{
    return CCACreate<CCACNodeClass>();
}

void CCACNodeElemParser::StartElement(CCPropList& props)
{
    CCACreaterElemParser::StartElement(props);
    CC_SAFE_RELEASE_NULL(m_pReader);
    CCACNodeClass* cls = dynamic_cast<CCACNodeClass*>(m_pCreaterClass);
    if (!cls) {
        return;
    }
    if (!m_strFile.empty()) {
        // A file that cannot be read gives no prototype, and the creater
        // makes no node.
        const uint64_t systemBefore = CCFailedContent::systemFailures();
        if (CCNodeClass* nodeClass = CCNodeManager::SharedManager()->CreateNodeClass(m_strFile, nullptr)) {
            cls->AddNodeClassProp(nodeClass);
        } else if (CCFailedContent::shortageSince(systemBefore)) {
            // refused for a moment's shortage: the time line is not made
            // without it
            CCXmlParseGlobal* global = GetGlobal();
            if (CCXmlDocParser* document = global ? global->GetDocParser() : nullptr) {
                document->FailForAShortage();
            }
        }
        return;
    }
    // The element's content is a layout document of its own.
    CCXmlParseGlobal* global = GetGlobal();
    CCXmlDocParser* document = global ? global->GetDocParser() : nullptr;
    if (!document) {
        return;
    }
    m_pReader = CCNodeManager::SharedManager()->CreateDefaultReader();
    m_pReader->retain();
    document->ParseInnerDoc(m_pReader);
}

void CCACNodeElemParser::ParseProp(CCProp& prop)
{
    CCACNodeClass* cls = dynamic_cast<CCACNodeClass*>(m_pCreaterClass);
    if (cls && prop.m_strName == "file") {
        m_strFile = prop.m_strValue;
    } else if (cls && prop.m_strName == "remove") {
        cls->AddNeedRemoveProp(prop.m_strValue == "true");
    } else if (cls && prop.m_strName == "parent") {
        cls->AddParentNodeNameProp(prop.m_strValue);
    } else {
        CCACreaterElemParser::ParseProp(prop);
    }
}

CCXmlElemParser* CCACNodeElemParser::StartChildElement(const std::string& name, CCPropList& props)
{
    return nullptr;
}

void CCACNodeElemParser::EndElement()
{
    CCACNodeClass* cls = dynamic_cast<CCACNodeClass*>(m_pCreaterClass);
    if (m_pReader && cls) {
        if (CCNodeClass* root = m_pReader->GetRootNode()) {
            cls->AddNodeClassProp(root);
        }
    }
    CC_SAFE_RELEASE_NULL(m_pReader);
}

} // namespace extension
} // namespace stage2d
