/*
 * Turns a "LuaTableView" layout element into a table view in two stages. While the XML is read,
 * the parser converts attributes and child elements into props stored on the node class. When the
 * layout is instanced, the class creates the view, the props are applied to it, and EndInstance
 * then has it load its cells. Attribute and child names the parser does not know go to the scroll
 * view parser it extends.
 */
#include "CCLLuaTableViewElemParser.h"

#include <cstdlib>

#include "CCXmlParser/Common/CCCommonElemParser.h"

NS_CC_BEGIN

namespace extension {

// ------------------------------------------------------------ class

void CCLuaTableViewClass::ContentSizeProp::Apply(CCObject* target, CCObject* param)
{
    CCScrollView* view = dynamic_cast<CCScrollView*>(target);
    // The size goes to the container, not to the view. A target that is no scroll view, or has no
    // container yet, is left as it is.
    if (view && view->getContainer()) {
        view->getContainer()->setContentSize(m_size);
    }
}

CCLuaTableViewClass* CCLuaTableViewClass::create()
{
    // The new object's one reference goes to the autorelease pool, so whoever keeps the class must
    // retain it.
    CCLuaTableViewClass* cls = new CCLuaTableViewClass();
    cls->autorelease();
    return cls;
}

CCNode* CCLuaTableViewClass::CreateNode()
{
    return CCLuaTableView::create();
}

void CCLuaTableViewClass::EndInstance(CCNode* node)
{
    if (CCLuaTableView* table = dynamic_cast<CCLuaTableView*>(node)) {
        // Cell count, cell size, template and handlers arrive as separate props, so loading the
        // cells on any one of them would work with the others still unset.
        table->reloadData();
    }
}

void CCLuaTableViewClass::AddCellNumProp(unsigned int num)
{
    AddNewProp<CellNumProp>(num);
}

void CCLuaTableViewClass::AddVerticalFillOrderProp(CCTableViewVerticalFillOrder order)
{
    AddNewProp<VerticalFillOrderProp>(order);
}

void CCLuaTableViewClass::AddCellTemplateProp(const std::string& path)
{
    AddNewProp<CellTemplateProp>(path);
}

void CCLuaTableViewClass::AddCellSizeProp(const CCSize& size)
{
    AddNewProp<CellSizeProp>(size);
}

void CCLuaTableViewClass::AddContentSizeProp(const CCSize& size)
{
    AddNewProp<ContentSizeProp>(size);
}

void CCLuaTableViewClass::AddCellUpdateHandlerProp(const std::string& name)
{
    // Only the name is kept. HandlerProp::Apply looks the function up later, when the script
    // object of that instancing is known, so each view gets a handler id of its own.
    AddNewProp<CellUpdateHandlerProp>(name);
}

void CCLuaTableViewClass::AddCellRemoveHandlerProp(const std::string& name)
{
    AddNewProp<CellRemoveHandlerProp>(name);
}

void CCLuaTableViewClass::AddCellTouchHandlerProp(const std::string& name)
{
    AddNewProp<CellTouchHandlerProp>(name);
}

void CCLuaTableViewClass::AddCellHighlightHandlerProp(const std::string& name)
{
    AddNewProp<CellHighlightHandlerProp>(name);
}

void CCLuaTableViewClass::AddDidScrollHandlerProp(const std::string& name)
{
    AddNewProp<DidScrollHandlerProp>(name);
}

void CCLuaTableViewClass::AddDidZoomHandlerProp(const std::string& name)
{
    AddNewProp<DidZoomHandlerProp>(name);
}

// ------------------------------------------------------------ element

void CCLLuaTableViewElemParser::ParseProp(CCProp& prop)
{
    CCLuaTableViewClass* cls = GetNodeClassAs<CCLuaTableViewClass>();
    const std::string& name = prop.m_strName;
    const std::string& value = prop.m_strValue;
    if (name == "cellNum") {
        // A negative count would ask the table for billions of cells.
        const int num = atoi(value.c_str());
        // atoi gives 0 for text that is no number, so "-3" and "abc" both make an empty table,
        // while "12" gives 12.
        cls->AddCellNumProp(num > 0 ? static_cast<unsigned int>(num) : 0u);
    } else if (name == "fillOrder") {
        // Only the two orders exist; another number is refused.
        int order = 0;
        // The range check is what makes the cast below valid. When it refuses the value no prop is
        // added, and the view keeps the fill order it was created with.
        if (ParseIntInRange(prop, kCCTableViewFillTopDown, kCCTableViewFillBottomUp, order)) {
            cls->AddVerticalFillOrderProp(static_cast<CCTableViewVerticalFillOrder>(order));
        }
    } else if (name == "cellTemplate") {
        CCXmlParseGlobal* global = GetGlobal();
        // Without a parse global there is nothing to resolve against, and the path is stored as
        // written.
        cls->AddCellTemplateProp(global ? global->TranslatePath(value) : value);
    } else if (name == "updateHandler") {
        cls->AddCellUpdateHandlerProp(value);
    } else if (name == "cellRemoveHandler") {
        cls->AddCellRemoveHandlerProp(value);
    } else if (name == "cellTouchHandler") {
        cls->AddCellTouchHandlerProp(value);
    } else if (name == "highlightHandler") {
        cls->AddCellHighlightHandlerProp(value);
    } else if (name == "scrollHandler") {
        cls->AddDidScrollHandlerProp(value);
    } else if (name == "zoomHandler") {
        cls->AddDidZoomHandlerProp(value);
    } else {
        CCLScrollViewElemParser::ParseProp(prop);
    }
}

CCXmlElemParser* CCLLuaTableViewElemParser::StartChildElement(const std::string& name, CCPropList& props)
{
    if (name == "CellSize") {
        // Both children are read by the same size parser, so the end handler set here is the only
        // thing that tells a cell size from a container size.
        SetEndChildHandler(endchildelement_selector(CCLLuaTableViewElemParser::EndCellSizeElement));
        return CCSizeElemParser::Create();
    }
    if (name == "Content") {
        SetEndChildHandler(endchildelement_selector(CCLLuaTableViewElemParser::EndContentElement));
        return CCSizeElemParser::Create();
    }
    return CCLScrollViewElemParser::StartChildElement(name, props);
}

void CCLLuaTableViewElemParser::EndElement()
{
    CCLScrollViewElemParser::EndElement();
}

CCNodeClass* CCLLuaTableViewElemParser::CreateNode(CCPropList& props)
{
    // ParseProp and the two end handlers use the node class as a CCLuaTableViewClass, so an
    // override must return that type or one derived from it.
    return CCLuaTableViewClass::create();
}

void CCLLuaTableViewElemParser::EndCellSizeElement(const std::string& name, CCXmlElemParser* child)
{
    // A child parser of another type adds no prop.
    if (CCSizeElemParser* size = dynamic_cast<CCSizeElemParser*>(child)) {
        GetNodeClassAs<CCLuaTableViewClass>()->AddCellSizeProp(size->GetSize());
    }
}

void CCLLuaTableViewElemParser::EndContentElement(const std::string& name, CCXmlElemParser* child)
{
    if (CCSizeElemParser* size = dynamic_cast<CCSizeElemParser*>(child)) {
        GetNodeClassAs<CCLuaTableViewClass>()->AddContentSizeProp(size->GetSize());
    }
}

} // namespace extension

NS_CC_END
