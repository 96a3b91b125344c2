#ifndef STAGE2D_EXTENSIONS_CCANIMATION_CREATER_CCACNODE_H
#define STAGE2D_EXTENSIONS_CCANIMATION_CREATER_CCACNODE_H

#include <string>

#include "CCAnimation/Creater/CCACreater.h"

namespace stage2d {

class CCNode;

namespace extension {

class CCLReader;

// Instances a layout prototype when its time line enters, as a child of
// the node the time line is bound to (or of a named member of that node's
// script object), and removes it again at the exit. With the bind flag the
// new node becomes the time line's bound node.
class CCACNode : public CCACreater {
public:
    CCACNode();
    virtual ~CCACNode();

    static CCACNode* Create();

    virtual CCObject* GetCreatedObject() override;
    // A node made before and not yet disposed of is reported; no second one
    // is made.
    virtual void CreateObject() override;
    virtual void DestroyObject() override { ClearCreateNode(); }
    virtual void Cleanup() override { ClearCreateNode(); }

    // A CCNodeClass; others make no node.
    void SetNodeClass(CCCustomClass* nodeClass);
    CCCustomClass* GetNodeClass() const { return m_pNodeClass; }
    void SetNeedRemove(bool remove) { m_bNeedRemove = remove; }
    bool NeedRemove() const { return m_bNeedRemove; }
    void SetParentNodeName(const std::string& name) { m_strParentNodeName = name; }
    const std::string& GetParentNodeName() const { return m_strParentNodeName; }

private:
    void ClearCreateNode();

    CCCustomClass* m_pNodeClass;
    CCNode* m_pCreateNode;
    bool m_bNeedRemove;
    // The prototype's instancing was refused on its own (past a limit).
    bool m_bRefused;
    std::string m_strParentNodeName;
};

class CCACNodeClass : public CCACreaterClass {
public:
    // Holds the prototype.
    class NodeClassProp : public CCCustomProp {
    public:
        explicit NodeClassProp(CCCustomClass* nodeClass);
        virtual ~NodeClassProp();
        virtual void Apply(CCObject* target, CCObject* param) override;

    private:
        CCCustomClass* m_pNodeClass;
    };
    typedef CCSetterProp<CCACNode, bool, bool, &CCACNode::SetNeedRemove> NeedRemoveProp;
    typedef CCSetterProp<CCACNode, std::string, const std::string&, &CCACNode::SetParentNodeName> ParentNodeNameProp;

    CCACNodeClass() : m_pNodeClass(nullptr) {}
    virtual ~CCACNodeClass();

    virtual const char* GetClassType() const override { return "CCACNode"; }
    virtual CCACreater* CreateCreater() override { return CCACNode::Create(); }
    // Those of the layout prototype given last; none when it is itself past
    // the layout limit (no node is made).
    virtual uint64_t GetInstanceNodeCount() override;

    void AddNodeClassProp(CCCustomClass* nodeClass);
    void AddNeedRemoveProp(bool remove);
    void AddParentNodeNameProp(const std::string& name);

private:
    CCCustomClass* m_pNodeClass;
};

// "Node" in "Creaters": "file" (a layout file), "remove", "parent", and
// "name", "bind", "id" of the base; without "file" its content is a layout
// document of its own.
class CCACNodeElemParser : public CCACreaterElemParser {
public:
    CCACNodeElemParser() : m_pReader(nullptr) {}
    virtual ~CCACNodeElemParser();

    virtual CCACreaterClass* CreateCreaterClass() override;
    virtual void StartElement(CCPropList& props) override;
    virtual void ParseProp(CCProp& prop) override;
    virtual CCXmlElemParser* StartChildElement(const std::string& name, CCPropList& props) override;
    virtual void EndElement() override;

private:
    std::string m_strFile;
    CCLReader* m_pReader;
};

} // namespace extension
} // namespace stage2d

#endif
