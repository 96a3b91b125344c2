#ifndef STAGE2D_BASE_NODES_CCRGBAPROTOCOL_H
#define STAGE2D_BASE_NODES_CCRGBAPROTOCOL_H

#include "ccTypes.h"

NS_CC_BEGIN

// A node with a colour and an opacity. The real values are what was set on
// it; the displayed values are the real ones modulated by the parent's
// displayed values, passed down when cascading is on. Drawables read the
// displayed values.
class CC_DLL CCRGBAProtocol {
public:
    virtual ~CCRGBAProtocol() {}

    virtual void setColor(const ccColor3B& color) = 0;
    virtual const ccColor3B& getColor() = 0;
    virtual const ccColor3B& getDisplayedColor() = 0;
    virtual GLubyte getDisplayedOpacity() = 0;
    virtual GLubyte getOpacity() = 0;
    virtual void setOpacity(GLubyte opacity) = 0;
    virtual void setOpacityModifyRGB(bool bValue) = 0;
    virtual bool isOpacityModifyRGB() = 0;
    virtual bool isCascadeColorEnabled() = 0;
    virtual void setCascadeColorEnabled(bool cascadeColorEnabled) = 0;
    // Displayed colour := real colour × parentColor / 255, then passed on.
    virtual void updateDisplayedColor(const ccColor3B& color) = 0;
    virtual bool isCascadeOpacityEnabled() = 0;
    virtual void setCascadeOpacityEnabled(bool cascadeOpacityEnabled) = 0;
    // Displayed opacity := real opacity × parentOpacity / 255, then passed on.
    virtual void updateDisplayedOpacity(GLubyte opacity) = 0;
};

NS_CC_END

#endif
