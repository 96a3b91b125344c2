#ifndef STAGE2D_EXTENSIONS_CCMODEL_CCMCOMPONENT_CCMUICOMPONENT_H
#define STAGE2D_EXTENSIONS_CCMODEL_CCMCOMPONENT_CCMUICOMPONENT_H

// The layout component: made, it instances its layout once and keeps the
// root node, which the scripts place; deactivated, it takes the node out of
// its parent.

#include <string>

#include "CCModel/CCMReader/CCMReader.h"
#include "CCModel/CCModel.h"

namespace stage2d {

class CCNode;

namespace extension {

class CCMUIComponent : public CCModelComponent {
public:
    CCMUIComponent();
    virtual ~CCMUIComponent();

    // Null when the layout gives no node.
    static CCMUIComponent* create(const std::string& layoutPath);
    // ".xml" is always appended to the path.
    bool init(const std::string& layoutPath);

    virtual const char* GetType() const override { return "CCMUIComponent"; }
    virtual void Activate(bool activate) override;

    CCNode* GetRootNode() const { return m_pRootNode; }

private:
    CCNode* m_pRootNode;
};

class CCMUIComponentClass : public CCModelComponentClass {
public:
    static CCMUIComponentClass* create();

    virtual const char* GetClassType() const override { return "CCMUIComponent"; }
    virtual CCObject* CreateInstance(CCObject* param) override;
    // The file name of the layout, or "UI" without one.
    virtual std::string GetDefaultName() const override;
    // Those of the layout, read now if it is not cached; none when it cannot
    // be read or is itself past the layout limit (no component is made).
    virtual uint64_t GetInstanceNodeCount() override;
    virtual uint64_t GetInstanceCost() override;

    // Without ".xml", resolved against the model file already.
    void SetLayoutPath(const std::string& path) { m_strLayoutPath = path; }
    const std::string& GetLayoutPath() const { return m_strLayoutPath; }

private:
    std::string m_strLayoutPath;
};

// "UI": "type" is the layout file without ".xml".
class CCMUIComponentElemParser : public CCMModelComponentElemParser {
public:
    virtual CCModelComponentClass* CreateComponentClass() override;
    virtual void ParseProp(CCProp& prop) override;
};
CC_XML_ELEM_PARSER_FACTORY(CCMUIComponentElemParser);

} // namespace extension
} // namespace stage2d

#endif
