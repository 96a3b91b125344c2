#ifndef STAGE2D_CCFPSIMAGES_H
#define STAGE2D_CCFPSIMAGES_H

#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

// The built-in image of the statistics labels' characters ('.', '/', '0'
// to '9', 12 x 32 pixels each), as PNG bytes.
unsigned char* cc_fps_images_png();
unsigned int cc_fps_images_len();

NS_CC_END

#endif
