/*
 * Ties a layout node to a Lua class and turns named functions of that class into handler ids for
 * nodes, layers, menu items, table views and controls. The constructor makes the tie once and
 * records the outcome in m_bBound, which the later operations depend on. They push the node with
 * PushNode and then work inside runProtected, which takes the node as its one argument, so the
 * lambdas find it at index 1. For most events CreateEventFunc makes the id and the target
 * registers it; a control instead gets a handler object that a field of the node owns.
 */
#include "CCLClassBindLua.h"

#include <cstdio>

#include "CCLuaCallbackAdapters.h"
#include "CCLuaEngine.h"
#include "CCLuaHelper.h"
#include "CCLuaTableView.h"
#include "GUI/CCControlExtension/CCControl.h"
#include "layers_scenes_transitions_nodes/CCLayer.h"
#include "menu_nodes/CCMenuItem.h"
#include "platform/CCPlatformAssert.h"
#include "tolua_fix.h"

NS_CC_BEGIN

namespace extension {

namespace {

// One counter for every class binding of the process.
int s_eventHandlerCount = 0;

// The node (upvalue 1) and its function (upvalue 2).
int tolua_Stage2d_ClassBind_Function(lua_State* L)
{
    return CCLuaHelper::CallBoundFunction(L);
}

} // namespace

CCLClassBindLua::CCLClassBindLua(CCNode* node, const std::string& nodeTypeName, const std::string& className)
    : CCLClassBind(node, nodeTypeName, className), m_l(nullptr), m_pScriptEngine(nullptr), m_bBound(false)
{
    // Without a Lua stack the pointers stay null and m_bBound stays false, which turns the later
    // operations into no-ops.
    CCLuaStack* stack = ccLuaInstalledStack();
    if (!stack) {
        return;
    }
    m_pScriptEngine = CCScriptEngineManager::sharedManager()->getScriptEngine();
    m_l = stack->getLuaState();
    // The node's Lua object is on the stack while the class is bound and is popped afterwards
    // whether or not that worked. Only the answer 1 counts as bound.
    stack->pushCCObject(m_pNode, m_strNodeTypeName.c_str());
    m_bBound = CCLuaHelper::BindLuaClass(m_l, m_pNode, m_strClassName.c_str(), "") == 1;
    lua_pop(m_l, 1);
}

CCLuaStack* CCLClassBindLua::PushNode()
{
    // m_bBound is tested first because the engine pointer is null when the constructor found no
    // Lua stack. After a successful return the caller must use up the pushed node, which
    // runProtected does here.
    CCLuaStack* stack = m_bBound ? CCLuaEngineRef(m_pScriptEngine).getStack() : nullptr;
    if (!stack) {
        return nullptr;
    }
    stack->pushProtected([this](lua_State* L) { toluafix_pushccobject(L, m_pNode, m_strNodeTypeName.c_str()); });
    // A failed push still leaves an entry on the stack. It is popped so that a null answer means
    // there is nothing to clean up.
    if (CCLuaStack::isFailedPush(m_l, -1)) {
        // reported already
        lua_pop(m_l, 1);
        return nullptr;
    }
    return stack;
}

void CCLClassBindLua::BindMember(CCNode* member, const std::string& memberTypeName, const std::string& memberName)
{
    // A null member is ruled out before the push, since the node would otherwise stay on the
    // stack.
    CCLuaStack* stack = member ? PushNode() : nullptr;
    if (!stack) {
        return;
    }
    CC_PLATFORM_ASSERT_MSG(lua_isuserdata(m_l, -1), "lua_isuserdata(m_l,-1)");
    // layouts are instanced outside script calls too (a table view's new
    // cell): what needs memory runs protected
    stack->runProtected(1, 0, [&](lua_State* L) {
        // Does node[memberName] = member: the key lands at index 2 and the member at 3, and
        // lua_settable takes both off. The assignment can run a metamethod and raise an error,
        // which the protected call catches.
        lua_pushstring(L, memberName.c_str());
        toluafix_pushccobject(L, member, memberTypeName.c_str());
        lua_settable(L, 1);
    });
}

int CCLClassBindLua::CreateEventFunc(const std::string& funcName)
{
    CCLuaStack* stack = PushNode();
    if (!stack) {
        return 0;
    }
    // Set only by the last step of the lambda, so it stays 0 when the function is missing or a Lua
    // error cuts the work short.
    int handler = 0;
    stack->runProtected(1, 0, [&](lua_State* L) {
        lua_getfield(L, 1, funcName.c_str());
        if (lua_isfunction(L, -1)) {
            // The node at index 1 and the function at 2 become upvalues 1 and 2 in that order, and
            // the closure replaces them on the stack. The id then refers to the closure, so the
            // function is called with this node without the caller knowing it.
            lua_pushcclosure(L, tolua_Stage2d_ClassBind_Function, 2);
            handler = toluafix_ref_function(L, -1, 0);
        }
    });
    return handler;
}

void CCLClassBindLua::BindNodeEvent(CCNode* node, const std::string& funcName)
{
    if (m_bBound && node) {
        // A name without a function in the class still registers, with id 0. The layer and menu
        // item methods below do the same.
        node->registerScriptHandler(CreateEventFunc(funcName));
    }
}

void CCLClassBindLua::BindTouchEvent(CCLayer* layer, const std::string& funcName, bool multiTouch, int priority,
                                     bool swallow)
{
    if (m_bBound && layer) {
        layer->registerScriptTouchHandler(CreateEventFunc(funcName), multiTouch, priority, swallow);
    }
}

void CCLClassBindLua::BindTapEvent(CCMenuItem* item, const std::string& funcName)
{
    if (m_bBound && item) {
        item->registerScriptTapHandler(CreateEventFunc(funcName));
    }
}

void CCLClassBindLua::BindKeypadEvent(CCLayer* layer, const std::string& funcName)
{
    if (m_bBound && layer) {
        layer->registerScriptKeypadHandler(CreateEventFunc(funcName));
    }
}

void CCLClassBindLua::BindAccelerateEvent(CCLayer* layer, const std::string& funcName)
{
    if (m_bBound && layer) {
        layer->registerScriptAccelerateHandler(CreateEventFunc(funcName));
    }
}

void CCLClassBindLua::BindTableViewEvent(CCTableView* table, const std::string& funcName,
                                         void (CCLuaTableView::*setter)(int))
{
    // The cast gives null for a null table too. Both conditions are checked before CreateEventFunc
    // runs, so no id is made that nobody would hold.
    CCLuaTableView* luaTable = dynamic_cast<CCLuaTableView*>(table);
    if (m_bBound && luaTable) {
        (luaTable->*setter)(CreateEventFunc(funcName));
    }
}

void CCLClassBindLua::BindUpdateEvent(CCTableView* table, const std::string& funcName)
{
    BindTableViewEvent(table, funcName, &CCLuaTableView::SetCellUpdateHandler);
}

void CCLClassBindLua::BindRemoveEvent(CCTableView* table, const std::string& funcName)
{
    BindTableViewEvent(table, funcName, &CCLuaTableView::SetCellRemoveHandler);
}

void CCLClassBindLua::BindCellTouchEvent(CCTableView* table, const std::string& funcName)
{
    BindTableViewEvent(table, funcName, &CCLuaTableView::SetCellTouchHandler);
}

void CCLClassBindLua::BindHighlightEvent(CCTableView* table, const std::string& funcName)
{
    BindTableViewEvent(table, funcName, &CCLuaTableView::SetCellHighlightHandler);
}

void CCLClassBindLua::BindControlEvent(CCControl* control, const std::string& funcName, int eventMask)
{
    if (!m_bBound || !control) {
        return;
    }
    const CCControlEvent events = static_cast<CCControlEvent>(eventMask);
    // Made before PushNode, because CreateEventFunc pushes and uses up the node by itself. Until
    // Lua takes the object over, this method holds its reference and must release it on each early
    // way out.
    CCLuaControlEventHandler* handler = new CCLuaControlEventHandler(CreateEventFunc(funcName));
    CCLuaStack* stack = PushNode();
    if (!stack) {
        handler->release();
        return;
    }
    char name[48];
    // The counter gives every handler a field of its own: the first is "__event_handler_0", and
    // two controls bound on one node don't overwrite each other's owner. The prefix has 16
    // characters and a 32-bit int at most 11, so 48 bytes are enough.
    snprintf(name, sizeof(name), "__event_handler_%d", s_eventHandlerCount++);
    // A field of the node owns it; the control gets it only once that
    // holds. Nobody could own it without a collector: the control would
    // keep a dangling target.
    bool handedOver = false;
    bool owned = false;
    const int status = stack->runProtected(1, 0, [&](lua_State* L) {
        // Returning here leaves handedOver false, so the handler is released below and the control
        // never sees it.
        if (!CCLuaHelper::HasCollector(L, "CCLuaControlEventHandler")) {
            return;
        }
        lua_pushstring(L, name);
        owned = CCLuaHelper::PushAndTakeOwnership(L, handler, "CCLuaControlEventHandler");
        // Set right after the takeover and before the assignment: if lua_settable then fails, the
        // reference already belongs to Lua and must not be released here as well.
        handedOver = true;
        lua_settable(L, 1);
    });
    // There are three outcomes: not handed over, so released here; handed over but with an error
    // or without ownership, so left alone and not registered; or stored in the node, and only then
    // connected to the control.
    if (!handedOver) {
        handler->release();
    } else if (status == 0 && owned) {
        handler->RegistControlEvents(control, events);
    }
}

// ------------------------------------------------------------ factory

CCLClassBindLuaFactory* CCLClassBindLuaFactory::Create()
{
    CCLClassBindLuaFactory* factory = new CCLClassBindLuaFactory();
    factory->autorelease();
    return factory;
}

CCLClassBind* CCLClassBindLuaFactory::CreateClassBind(CCNode* node, const std::string& nodeTypeName,
                                                     const std::string& className)
{
    // The constructor already sets up the Lua class, so the binding comes back ready for use. If
    // that setup failed, the caller still gets an object, whose operations do nothing.
    CCLClassBindLua* bind = new CCLClassBindLua(node, nodeTypeName, className);
    bind->autorelease();
    return bind;
}

} // namespace extension

NS_CC_END
