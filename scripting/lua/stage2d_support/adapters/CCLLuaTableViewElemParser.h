#ifndef STAGE2D_LUA_CCLLUATABLEVIEWELEMPARSER_H
#define STAGE2D_LUA_CCLLUATABLEVIEWELEMPARSER_H

// The "LuaTableView" layout element: a script table view with its cell
// count, fill order, cell template, cell size, container size and six
// handlers named as member functions of the layout's script objects.

#include <string>

#include "CCExtCore/CCScriptBind.h"
#include "CCLReader/CCLScrollViewElemParser.h"
#include "CCLuaTableView.h"

NS_CC_BEGIN

namespace extension {

class CC_DLL CCLuaTableViewClass : public CCScrollViewClass {
public:
    typedef CCSetterProp<CCLuaTableView, unsigned int, unsigned int, &CCLuaTableView::SetCellNum> CellNumProp;
    typedef CCSetterProp<CCTableView, CCTableViewVerticalFillOrder, CCTableViewVerticalFillOrder,
                         &CCTableView::setVerticalFillOrder>
        VerticalFillOrderProp;
    typedef CCSetterProp<CCLuaTableView, std::string, const std::string&, &CCLuaTableView::SetCellTemplate>
        CellTemplateProp;
    typedef CCSetterProp<CCLuaTableView, CCSize, const CCSize&,
                         static_cast<void (CCLuaTableView::*)(const CCSize&)>(&CCLuaTableView::SetCellSize)>
        CellSizeProp;

    // The size of the view's container.
    class ContentSizeProp : public CCCustomProp {
    public:
        explicit ContentSizeProp(const CCSize& size) : m_size(size) {}
        virtual void Apply(CCObject* target, CCObject* param) override;

    private:
        CCSize m_size;
    };

    // A member function of the script object the instancing binds into,
    // set as one of the view's handlers; nothing without a binding.
    template <void (CCLuaTableView::*Setter)(int)>
    class HandlerProp : public CCCustomProp {
    public:
        explicit HandlerProp(const std::string& name) : m_strName(name) {}
        virtual void Apply(CCObject* target, CCObject* param) override
        {
            CCLuaTableView* table = dynamic_cast<CCLuaTableView*>(target);
            CCScriptBind* bind = CCNodeCreateParam::BindOf(param);
            if (table && bind) {
                (table->*Setter)(bind->GetFunction(m_strName));
            }
        }

    private:
        std::string m_strName;
    };
    typedef HandlerProp<&CCLuaTableView::SetCellUpdateHandler> CellUpdateHandlerProp;
    typedef HandlerProp<&CCLuaTableView::SetCellRemoveHandler> CellRemoveHandlerProp;
    typedef HandlerProp<&CCLuaTableView::SetCellTouchHandler> CellTouchHandlerProp;
    typedef HandlerProp<&CCLuaTableView::SetCellHighlightHandler> CellHighlightHandlerProp;
    typedef HandlerProp<&CCLuaTableView::SetDidScrollHandler> DidScrollHandlerProp;
    typedef HandlerProp<&CCLuaTableView::SetDidZoomHandler> DidZoomHandlerProp;

    static CCLuaTableViewClass* create();

    virtual const char* GetClassType() const override { return "CCLuaTableView"; }
    virtual CCNode* CreateNode() override;
    // The view, after all its props and children, asks for its visible
    // cells within the instancing: what they make is the instance's.
    virtual void EndInstance(CCNode* node) override;

    void AddCellNumProp(unsigned int num);
    void AddVerticalFillOrderProp(CCTableViewVerticalFillOrder order);
    void AddCellTemplateProp(const std::string& path);
    void AddCellSizeProp(const CCSize& size);
    void AddContentSizeProp(const CCSize& size);
    void AddCellUpdateHandlerProp(const std::string& name);
    void AddCellRemoveHandlerProp(const std::string& name);
    void AddCellTouchHandlerProp(const std::string& name);
    void AddCellHighlightHandlerProp(const std::string& name);
    void AddDidScrollHandlerProp(const std::string& name);
    void AddDidZoomHandlerProp(const std::string& name);
};

// "LuaTableView": the ScrollView element plus "cellNum", "fillOrder",
// "cellTemplate" (resolved against the layout file) and the handler names;
// children "CellSize" and "Content" (absolute "w" and "h": the container's
// size), before the ScrollView element's own.
class CC_DLL CCLLuaTableViewElemParser : public CCLScrollViewElemParser {
public:
    virtual void ParseProp(CCProp& prop) override;
    virtual CCXmlElemParser* StartChildElement(const std::string& name, CCPropList& props) override;
    virtual void EndElement() override;
    virtual CCNodeClass* CreateNode(CCPropList& props) override;

    void EndCellSizeElement(const std::string& name, CCXmlElemParser* child);
    void EndContentElement(const std::string& name, CCXmlElemParser* child);
};
CC_XML_ELEM_PARSER_FACTORY(CCLLuaTableViewElemParser);

} // namespace extension

NS_CC_END

#endif
