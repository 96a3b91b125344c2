/*
 * Covers the part of script binding that does not depend on the script host: ownership of the
 * bound object, the two ways to obtain a binding, and the one installed extension. The host's
 * factory makes an empty binding and Init attaches the object; only the creating path goes on to
 * Bind the script class. The installed extension must be purged before another is installed.
 */
#include "CCExtCore/CCScriptBind.h"

#include "platform/CCPlatformAssert.h"

namespace stage2d {
namespace extension {

// ------------------------------------------------------------ binding

CCScriptBind::CCScriptBind(CCScriptEngineProtocol* engine) : m_pScriptEngine(engine), m_pObject(nullptr) {}

CCScriptBind::~CCScriptBind()
{
    CC_SAFE_RELEASE(m_pObject);
}

void CCScriptBind::Init(CCObject* object, const std::string& typeName)
{
    // The new object is retained before the old one is released, in case both are the same.
    CC_SAFE_RETAIN(object);
    CC_SAFE_RELEASE(m_pObject);
    m_pObject = object;
    m_strTypeName = typeName;
}

// ------------------------------------------------------------ factory

CCScriptBind* CCScriptBindFactory::CreateScriptBind(CCObject* object, const std::string& typeName,
                                                    const std::string& className)
{
    CCScriptBind* bind = GetScriptBind(object, typeName);
    if (bind) {
        bind->Bind(className);
    }
    // Null here means the factory made no binding; Bind itself returns no result.
    return bind;
}

CCScriptBind* CCScriptBindFactory::GetScriptBind(CCObject* object, const std::string& typeName)
{
    CCScriptBind* bind = CreateScriptBindImpl();
    if (bind) {
        bind->Init(object, typeName);
    }
    return bind;
}

// ------------------------------------------------------------ extension

CCScriptExtend* CCScriptExtend::s_instance = nullptr;

CCScriptExtend::CCScriptExtend(CCScriptEngineProtocol* engine, CCScriptBindFactory* factory)
    : m_pScriptEngine(engine), m_pScriptBindFactory(factory)
{
    CC_SAFE_RETAIN(m_pScriptBindFactory);
}

CCScriptExtend::~CCScriptExtend()
{
    CC_SAFE_RELEASE(m_pScriptBindFactory);
}

void CCScriptExtend::InitSharedScriptExtend(CCScriptExtend* pScriptExtend)
{
    CC_PLATFORM_ASSERT(s_instance == NULL);
    CC_PLATFORM_ASSERT(pScriptExtend);
    s_instance = pScriptExtend;
    // PurgeSharedScriptExtend gives up this reference; the caller's own is untouched.
    s_instance->retain();
}

CCScriptExtend* CCScriptExtend::SharedScriptExtend()
{
    return s_instance;
}

void CCScriptExtend::PurgeSharedScriptExtend()
{
    // Cleared first: nothing reaches an extension that is being destroyed.
    CCScriptExtend* instance = s_instance;
    s_instance = nullptr;
    CC_SAFE_RELEASE(instance);
}

} // namespace extension
} // namespace stage2d
