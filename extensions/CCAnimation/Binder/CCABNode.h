#ifndef STAGE2D_EXTENSIONS_CCANIMATION_BINDER_CCABNODE_H
#define STAGE2D_EXTENSIONS_CCANIMATION_BINDER_CCABNODE_H

#include <string>

#include "CCAnimation/Binder/CCABinder.h"

namespace stage2d {

class CCNode;

namespace extension {

// Binds a time line to a node: one given directly, or one found by name at
// every entry, as a member of the script object of the node the enclosing
// time line is bound to.
class CCABNode : public CCABinder {
public:
    static const char* BINDER_TYPE;

    explicit CCABNode(CCNode* node = nullptr);
    explicit CCABNode(const std::string& name);
    virtual ~CCABNode();

    static CCABNode* Create(CCNode* node);
    static CCABNode* Create(const std::string& name);

    virtual const char* GetType() const override { return BINDER_TYPE; }
    // Only a node is taken; anything else is reported and changes nothing.
    virtual void SetBindObject(CCObject* object) override;
    virtual CCObject* GetBindObject() override;
    virtual void Bind(CCATimeLine* timeLine) override;
    virtual void Unbind(CCATimeLine* timeLine) override;

    void SetNode(CCNode* node);
    CCNode* GetNode() const { return m_pNode; }
    void SetNodeName(const std::string& name) { m_strNodeName = name; }
    const std::string& GetNodeName() const { return m_strNodeName; }

    // The member `name` (of type "CCNode") of the script object of the
    // nearest node, from `node` up its parents, that has one; null when
    // there is none or it lacks the member.
    static CCNode* GetScriptBindMemberNode(CCNode* node, const std::string& name);

private:
    CCNode* m_pNode;
    std::string m_strNodeName;
};

class CCABNodeClass : public CCABinderClass {
public:
    typedef CCSetterProp<CCABNode, std::string, const std::string&, &CCABNode::SetNodeName> NodeNameProp;

    virtual const char* GetClassType() const override { return "CCABNode"; }
    virtual CCABinder* CreateBinder() override { return CCABNode::Create(static_cast<CCNode*>(nullptr)); }
    void AddNodeNameProp(const std::string& name);
};

// "Node" in "Binder": "id" is the node's member name.
class CCABNodeElemParser : public CCABinderElemParser {
public:
    virtual CCABinderClass* CreateBinderClass() override;
    virtual void ParseProp(CCProp& prop) override;
};

} // namespace extension
} // namespace stage2d

#endif
