#ifndef STAGE2D_PLATFORM_CCAPPLICATION_H
#define STAGE2D_PLATFORM_CCAPPLICATION_H

// The application object on this platform.
#include "platform/linux/CCApplication.h"

#endif
