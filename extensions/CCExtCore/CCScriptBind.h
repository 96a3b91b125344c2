#ifndef STAGE2D_EXTENSIONS_CCEXTCORE_CCSCRIPTBIND_H
#define STAGE2D_EXTENSIONS_CCEXTCORE_CCSCRIPTBIND_H

// The extension layer's only way to its scripts: the script host implements
// these interfaces and installs one CCScriptExtend at start-up. A binding
// stands for the script object behind one engine object (its owner).

#include <string>

#include "cocoa/CCObject.h"

namespace stage2d {

class CCScriptEngineProtocol;

namespace extension {

class CCControlEventHandler;
class CCRichLabelDelegate;

class CCScriptBind : public CCObject {
public:
    // The engine is not retained.
    explicit CCScriptBind(CCScriptEngineProtocol* engine);
    virtual ~CCScriptBind();

    // Gives the owner's script object the script class. When that fails the
    // binding is inert: every other operation does nothing, returning 0 or
    // null.
    virtual void Bind(const std::string& className) = 0;
    // Sets a member of the owner's script object to `object`, handed to the
    // script as `typeName`.
    virtual void BindMember(const std::string& name, CCObject* object, const std::string& typeName) = 0;
    virtual void ClearMember(const std::string& name) = 0;
    // As BindMember, and the script side takes ownership of the object.
    virtual void BindMemberAndTakeOwner(const std::string& name, CCObject* object, const std::string& typeName) = 0;
    // A handler id calling the member function with the owner first; the
    // caller releases it through the script engine. 0 when the member is not
    // a function.
    virtual int GetFunction(const std::string& name) = 0;
    // The member's object when it is of `typeName` or derived from it, else
    // null.
    virtual CCObject* GetMember(const std::string& name, const std::string& typeName) = 0;

    // Called once, right after creation: holds and retains the owner.
    void Init(CCObject* object, const std::string& typeName);

    CCObject* GetObject() const { return m_pObject; }
    const std::string& GetTypeName() const { return m_strTypeName; }
    CCScriptEngineProtocol* GetScriptEngine() const { return m_pScriptEngine; }

protected:
    CCScriptEngineProtocol* m_pScriptEngine;
    CCObject* m_pObject;
    std::string m_strTypeName;
};

class CCScriptBindFactory : public CCObject {
public:
    // Whether the object already has a script object set up by Bind.
    virtual bool ExistScriptBind(CCObject* object, const std::string& typeName) = 0;
    // A new autoreleased binding without owner.
    virtual CCScriptBind* CreateScriptBindImpl() = 0;

    // A new binding for the object that has given it the script class; a
    // failed Bind leaves it inert, never null. Autoreleased.
    CCScriptBind* CreateScriptBind(CCObject* object, const std::string& typeName, const std::string& className);
    // A fresh wrapper around the object's existing script object, without
    // Bind. Autoreleased.
    CCScriptBind* GetScriptBind(CCObject* object, const std::string& typeName);
};

class CCScriptExtend : public CCObject {
public:
    // The engine is kept, the factory retained.
    CCScriptExtend(CCScriptEngineProtocol* engine, CCScriptBindFactory* factory);
    virtual ~CCScriptExtend();

    // A new control-event handler calling the handler id; the caller gets
    // the one reference (not autoreleased).
    virtual CCControlEventHandler* CreateControlEventHandler(int handler) = 0;
    // A new link listener calling the handler id, owned by the rich label
    // that receives it.
    virtual CCRichLabelDelegate* CreateRichLabelDelegate(int handler) = 0;

    CCScriptBindFactory* GetScriptBindFactory() const { return m_pScriptBindFactory; }
    CCScriptEngineProtocol* GetScriptEngine() const { return m_pScriptEngine; }

    // Installs (and retains) the one extension; once per process until
    // purged, never null.
    static void InitSharedScriptExtend(CCScriptExtend* pScriptExtend);
    // The installed extension, or null.
    static CCScriptExtend* SharedScriptExtend();
    // Releases the installed extension; a later installation is allowed.
    static void PurgeSharedScriptExtend();

protected:
    CCScriptEngineProtocol* m_pScriptEngine;
    CCScriptBindFactory* m_pScriptBindFactory;

    static CCScriptExtend* s_instance;
};

} // namespace extension
} // namespace stage2d

#endif
