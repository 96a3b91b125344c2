#ifndef STAGE2D_TEXTURES_CCTEXTUREETC_H
#define STAGE2D_TEXTURES_CCTEXTUREETC_H

#include "cocoa/CCObject.h"
#include "platform/CCGL.h"

NS_CC_BEGIN

// Reader of ETC-compressed ".pkm" files. The GL here has no ETC1 upload
// path the engine uses, so nothing is ever read.
class CC_DLL CCTextureETC : public CCObject {
public:
    CCTextureETC();
    virtual ~CCTextureETC();

    // Always false on this platform.
    bool initWithFile(const char* file);

    GLuint getName() const { return m_uName; }
    unsigned int getWidth() const { return m_uWidth; }
    unsigned int getHeight() const { return m_uHeight; }

private:
    GLuint m_uName;
    unsigned int m_uWidth;
    unsigned int m_uHeight;
};

NS_CC_END

#endif
