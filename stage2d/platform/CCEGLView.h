#ifndef STAGE2D_PLATFORM_CCEGLVIEW_H
#define STAGE2D_PLATFORM_CCEGLVIEW_H

// The engine's GL view on this platform.
#include "platform/linux/CCEGLView.h"

#endif
