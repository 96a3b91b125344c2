/*
 * Turns down every ETC file: initWithFile returns false without opening it.
 */
#include "textures/CCTextureETC.h"

NS_CC_BEGIN

CCTextureETC::CCTextureETC() : m_uName(0), m_uWidth(0), m_uHeight(0)
{
}

CCTextureETC::~CCTextureETC()
{
}

bool CCTextureETC::initWithFile(const char* file)
{
    return false;
}

NS_CC_END
