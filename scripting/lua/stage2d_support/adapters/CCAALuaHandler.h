#ifndef STAGE2D_LUA_CCAALUAHANDLER_H
#define STAGE2D_LUA_CCAALUAHANDLER_H

// The time-line affecter that hands every value of its track to a Lua
// function: element "LuaHandler", whose "handler" names a member function
// of the time line's script object. The shell registers the element in the
// time-line manager's affecter library at start-up.

#include <string>

#include "CCAnimation/Affecter/CCAAffecter.h"

namespace stage2d {
namespace extension {

// Calls the handler with the time and the value's components: one number
// for an integer or float, the text for a string, the flag for a bool, two
// numbers for a point or size, four for a rect, three for a colour.
class CCAALuaHandler : public CCAAffecter {
public:
    explicit CCAALuaHandler(int handler = 0) : m_nHandler(handler) {}
    virtual ~CCAALuaHandler();

    // Takes the handler id (0: none).
    static CCAALuaHandler* Create(int handler = 0);

    virtual void ApplyValue(float time, CCValue& value) override;

    // Releases the id held before.
    void SetHandler(int handler);
    // Gives the id back to the script engine.
    void ResetHandler();
    int GetHandler() const { return m_nHandler; }

private:
    int m_nHandler;
};

class CCAALuaHandlerClass : public CCAAffecterClass {
public:
    // A handler id of its own for each instance, for the named member
    // function of the time line's script object; nothing without one.
    class HandlerProp : public CCCustomProp {
    public:
        explicit HandlerProp(const std::string& name) : m_strName(name) {}
        virtual void Apply(CCObject* target, CCObject* param) override;

    private:
        std::string m_strName;
    };

    virtual const char* GetClassType() const override { return "CCAALuaHandler"; }
    virtual CCAAffecter* CreateAffecter() override { return CCAALuaHandler::Create(); }
    void AddHandlerProp(const std::string& name);
};

// "LuaHandler": "handler", and "id" of the base.
class CCAALuaHandlerElemParser : public CCAAffecterElemParser {
public:
    virtual CCAAffecterClass* CreateAffecterClass() override;
    virtual void ParseProp(CCProp& prop) override;
};

CC_XML_ELEM_PARSER_FACTORY(CCAALuaHandlerElemParser);

} // namespace extension
} // namespace stage2d

#endif
