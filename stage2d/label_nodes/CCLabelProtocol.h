/*
 * An abstract interface through which code can set and read a label's text without knowing its
 * class.
 */
#ifndef STAGE2D_LABEL_NODES_CCLABELPROTOCOL_H
#define STAGE2D_LABEL_NODES_CCLABELPROTOCOL_H

#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

// The text of a label.
class CC_DLL CCLabelProtocol {
public:
    virtual ~CCLabelProtocol() {}

    virtual void setString(const char* label) = 0;
    virtual const char* getString() = 0;
};

NS_CC_END

#endif
