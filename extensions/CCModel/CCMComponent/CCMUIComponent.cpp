/*
 * Makes a model component out of a layout file and lets model files declare one. The element
 * parser stores the resolved path in the component class, the class makes components from it, and
 * each component gets the prototype of that path from the shared node manager and instances it.
 * The count and cost queries go to the same manager for the same prototype, so they judge the
 * layout that the component would instance.
 */
#include "CCModel/CCMComponent/CCMUIComponent.h"

#include "CCExtCore/CCStrHelper.h"
#include "CCLReader/CCNodeClass.h"
#include "CCLReader/CCNodeManager.h"
#include "base_nodes/CCNode.h"
#include "support/ccLoaderLimits.h"

namespace stage2d {
namespace extension {

CCMUIComponent::CCMUIComponent() : m_pRootNode(nullptr) {}

CCMUIComponent::~CCMUIComponent()
{
    CC_SAFE_RELEASE(m_pRootNode);
}

CCMUIComponent* CCMUIComponent::create(const std::string& layoutPath)
{
    CCMUIComponent* component = new CCMUIComponent();
    // Not autoreleased yet, so a failed component is deleted directly.
    if (!component->init(layoutPath)) {
        delete component;
        return nullptr;
    }
    component->autorelease();
    return component;
}

bool CCMUIComponent::init(const std::string& layoutPath)
{
    // "ui/main" becomes "ui/main.xml", which NormalizeFilePath leaves as it is. An empty path
    // becomes ".xml", too short for that test, and is looked up as ".xml.xml".
    CCNodeClass* cls = CCNodeManager::SharedManager()->CreateNodeClass(layoutPath + ".xml", nullptr);
    CCNode* node = cls ? dynamic_cast<CCNode*>(cls->CreateInstance(nullptr)) : nullptr;
    // A repeated init swaps the root; a failed one drops the old node and leaves null.
    CC_SAFE_RETAIN(node);
    CC_SAFE_RELEASE(m_pRootNode);
    m_pRootNode = node;
    return m_pRootNode != nullptr;
}

void CCMUIComponent::Activate(bool activate)
{
    if (!activate && m_pRootNode) {
        // The reference held here keeps the node alive, so it can be placed again later.
        m_pRootNode->removeFromParent();
    }
}

CCMUIComponentClass* CCMUIComponentClass::create()
{
    CCMUIComponentClass* cls = new CCMUIComponentClass();
    cls->autorelease();
    return cls;
}

CCObject* CCMUIComponentClass::CreateInstance(CCObject* param)
{
    CCMUIComponent* component = CCMUIComponent::create(m_strLayoutPath);
    if (component) {
        ApplyComponentProps(component);
    }
    return component;
}

uint64_t CCMUIComponentClass::GetInstanceNodeCount()
{
    CCNodeClass* cls = CCNodeManager::SharedManager()->CreateNodeClass(m_strLayoutPath + ".xml", nullptr);
    const uint64_t nodes = cls ? cls->GetInstanceNodeCount() : 0;
    // A count equal to the limit still stands; only a larger one gives 0.
    return nodes > kLayoutMaxInstanceNodes ? 0 : nodes;
}

uint64_t CCMUIComponentClass::GetInstanceCost()
{
    CCNodeClass* cls = CCNodeManager::SharedManager()->CreateNodeClass(m_strLayoutPath + ".xml", nullptr);
    if (!cls || cls->GetInstanceNodeCount() > kLayoutMaxInstanceNodes) {
        return 0;
    }
    const uint64_t cost = cls->GetInstanceCost();
    return cost > kLayoutMaxInstanceCost ? 0 : cost;
}

std::string CCMUIComponentClass::GetDefaultName() const
{
    return m_strLayoutPath.empty() ? std::string("UI") : CCStrHelper::GetFileName(m_strLayoutPath);
}

CCModelComponentClass* CCMUIComponentElemParser::CreateComponentClass()
{
    return CCMUIComponentClass::create();
}

void CCMUIComponentElemParser::ParseProp(CCProp& prop)
{
    if (prop.m_strName == "type") {
        CCXmlParseGlobal* global = GetGlobal();
        // The cast holds because CreateComponentClass of this parser makes that very class, before
        // the attributes are read.
        GetComponentClassAs<CCMUIComponentClass>()->SetLayoutPath(global ? global->TranslatePath(prop.m_strValue)
                                                                         : prop.m_strValue);
    } else {
        CCMModelComponentElemParser::ParseProp(prop);
    }
}

} // namespace extension
} // namespace stage2d
