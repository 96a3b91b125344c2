/*
 * Ties native objects to Lua class modules. Bind attaches a class to the owner object; the member
 * methods then read and write fields on the owner's Lua value, and GetFunction turns one of its
 * functions into a handler id that native code can call. They reach the owner through PushOwner,
 * and after a failed Bind they leave it alone. The factory and the extension at the end create the
 * binds and the callback adapters.
 */
#include "CCLuaScriptBind.h"

#include "CCLuaCallbackAdapters.h"
#include "CCLuaEngine.h"
#include "CCLuaHelper.h"
#include "platform/CCPlatformAssert.h"
#include "tolua_fix.h"

NS_CC_BEGIN

namespace extension {

namespace {

// The owner (upvalue 1) and its function (upvalue 2): calls the function
// with the owner and the closure's own arguments; one result, nil on error.
int tolua_Stage2d_ScriptBind_Function(lua_State* L)
{
    return CCLuaHelper::CallBoundFunction(L);
}

} // namespace

// A bind counts as valid until Bind fails. None of the methods below sets the flag back to true,
// so one failure disables the member methods for good.
CCLuaScriptBind::CCLuaScriptBind(CCScriptEngineProtocol* engine) : CCScriptBind(engine), m_bValid(true) {}

CCLuaStack* CCLuaScriptBind::PushOwner()
{
    // The engine given at construction is used, not whichever one is installed now.
    CCLuaStack* stack = CCLuaEngineRef(m_pScriptEngine).getStack();
    if (!stack) {
        return nullptr;
    }
    // On success the owner stays on top of the stack, and the caller must pop it or hand it to
    // runProtected.
    stack->pushCCObject(m_pObject, m_strTypeName.c_str());
    if (CCLuaStack::isFailedPush(stack->getLuaState(), -1)) {
        // reported already
        lua_pop(stack->getLuaState(), 1);
        // The failed value is popped first, so a null return leaves the stack as it was.
        return nullptr;
    }
    return stack;
}

// For callers that index the owner without testing it. GetFunction takes PushOwner instead and
// checks the type itself.
CCLuaStack* CCLuaScriptBind::PushOwnerChecked()
{
    CCLuaStack* stack = PushOwner();
    if (stack) {
        CC_PLATFORM_ASSERT_MSG(lua_isuserdata(stack->getLuaState(), -1),
                               "lua_isuserdata(pLuaEngine->getLuaState(),-1)");
    }
    return stack;
}

void CCLuaScriptBind::Bind(const std::string& className)
{
    CCLuaStack* stack = PushOwner();
    if (!stack) {
        m_bValid = false;
        return;
    }
    lua_State* L = stack->getLuaState();
    // BindLuaClass needs the owner on top and leaves it there whether or not it succeeds, so the
    // pop below is right for both results.
    if (CCLuaHelper::BindLuaClass(L, m_pObject, className.c_str(), "") == 0) {
        m_bValid = false;
    }
    lua_pop(L, 1);
}

// The members' operations run protected with the owner as their first
// value: time lines and models bind while they are made, also outside any
// script call.

void CCLuaScriptBind::BindMember(const std::string& name, CCObject* object, const std::string& typeName)
{
    CCLuaStack* stack = m_bValid ? PushOwnerChecked() : nullptr;
    if (!stack) {
        return;
    }
    // The arguments 1 and 0 mean that the run consumes the owner, as its index 1, and returns
    // nothing, so no pop follows. The assignment sees owner, name and object, and takes the top
    // two.
    stack->runProtected(1, 0, [&](lua_State* L) {
        lua_pushstring(L, name.c_str());
        toluafix_pushccobject(L, object, typeName.c_str());
        lua_settable(L, 1);
    });
}

void CCLuaScriptBind::ClearMember(const std::string& name)
{
    CCLuaStack* stack = m_bValid ? PushOwnerChecked() : nullptr;
    if (!stack) {
        return;
    }
    stack->runProtected(1, 0, [&](lua_State* L) {
        lua_pushstring(L, name.c_str());
        // Assigning nil removes the owner's own field; a later lookup may still find an entry of
        // that name in its class.
        lua_pushnil(L);
        lua_settable(L, 1);
    });
}

void CCLuaScriptBind::BindMemberAndTakeOwner(const std::string& name, CCObject* object, const std::string& typeName)
{
    CCLuaStack* stack = m_bValid ? PushOwnerChecked() : nullptr;
    if (!stack) {
        // The reference handed over has nobody to go to.
        CC_SAFE_RELEASE(object);
        return;
    }
    // PushAndTakeOwnership uses up the caller's reference whether it returns true or false. The
    // flag is set right after it and before the assignment: if lua_settable raises an error, the
    // release below would be one too many, while an error in pushing the name still leaves the
    // reference to be released here.
    bool handedOver = false;
    stack->runProtected(1, 0, [&](lua_State* L) {
        lua_pushstring(L, name.c_str());
        CCLuaHelper::PushAndTakeOwnership(L, object, typeName.c_str());
        handedOver = true;
        lua_settable(L, 1);
    });
    if (!handedOver) {
        CC_SAFE_RELEASE(object);
    }
}

int CCLuaScriptBind::GetFunction(const std::string& name)
{
    CCLuaStack* stack = m_bValid ? PushOwner() : nullptr;
    if (!stack) {
        return 0;
    }
    int handler = 0;
    stack->runProtected(1, 0, [&](lua_State* L) {
        // Indexing nil or another plain value would raise an error, so such an owner just gives 0.
        if (lua_isuserdata(L, 1) || lua_istable(L, 1)) {
            lua_getfield(L, 1, name.c_str());
            if (lua_isfunction(L, -1)) {
                // The closure takes the top two values, owner and function, as upvalues 1 and 2. A
                // handler later called with (a, b) thus runs function(owner, a, b), and the
                // owner's Lua value stays reachable as long as the closure does.
                lua_pushcclosure(L, tolua_Stage2d_ScriptBind_Function, 2);
                handler = toluafix_ref_function(L, -1, 0);
            }
        }
    });
    // The id is 0 when no function of that name was found. Otherwise the receiver owns it and must
    // release it, as the callback adapters do.
    return handler;
}

CCObject* CCLuaScriptBind::GetMember(const std::string& name, const std::string& typeName)
{
    CCLuaStack* stack = m_bValid ? PushOwnerChecked() : nullptr;
    if (!stack) {
        return nullptr;
    }
    CCObject* member = nullptr;
    stack->runProtected(1, 0, [&](lua_State* L) {
        lua_getfield(L, 1, name.c_str());
        tolua_Error err;
        // tolua++'s type test pushes while it looks: it needs the absolute index.
        const int value = lua_gettop(L);
        // The type is tested before the cast, so a field holding something else gives null instead
        // of a wrongly typed pointer.
        if (!lua_isnil(L, value) && toluafix_is_object_of(L, value, typeName.c_str(), 0, &err)) {
            member = static_cast<CCObject*>(tolua_tousertype(L, value, nullptr));
        }
    });
    // No reference is added for the caller, who must retain the member to keep it.
    return member;
}

// ------------------------------------------------------------ factory

CCLuaScriptBindFactory* CCLuaScriptBindFactory::Create()
{
    CCLuaScriptBindFactory* factory = new CCLuaScriptBindFactory();
    factory->autorelease();
    return factory;
}

bool CCLuaScriptBindFactory::ExistScriptBind(CCObject* object, const std::string& typeName)
{
    if (!object || object->m_nLuaID == 0) {
        return false;
    }
    CCLuaStack* stack = ccLuaInstalledStack();
    if (!stack) {
        return false;
    }
    lua_State* L = stack->getLuaState();
    // A Lua id alone is not enough: the lookup finds the value that BindLuaClass registers under
    // that id, so an object merely pushed to Lua counts as unbound. The type name plays no part.
    toluafix_push_ccobject_by_refid(L, object->m_nLuaID);
    const bool bound = !lua_isnil(L, -1);
    lua_pop(L, 1);
    return bound;
}

CCScriptBind* CCLuaScriptBindFactory::CreateScriptBindImpl()
{
    // The engine installed at this moment is the one the bind keeps using.
    CCLuaScriptBind* bind = new CCLuaScriptBind(CCScriptEngineManager::sharedManager()->getScriptEngine());
    bind->autorelease();
    return bind;
}

// ------------------------------------------------------------ extension

CCLuaScriptExtend::CCLuaScriptExtend() : CCScriptExtend(CCLuaEngine::defaultEngine(), CCLuaScriptBindFactory::Create())
{
}

CCLuaScriptExtend* CCLuaScriptExtend::Create()
{
    CCLuaScriptExtend* extend = new CCLuaScriptExtend();
    extend->autorelease();
    return extend;
}

CCControlEventHandler* CCLuaScriptExtend::CreateControlEventHandler(int handler)
{
    // Returned without autorelease, unlike the Create methods: the caller owns the adapter and,
    // through it, the handler id.
    return new CCLuaControlEventHandler(handler);
}

CCRichLabelDelegate* CCLuaScriptExtend::CreateRichLabelDelegate(int handler)
{
    return new CCLuaRichLabelDelegate(handler);
}

} // namespace extension

NS_CC_END
