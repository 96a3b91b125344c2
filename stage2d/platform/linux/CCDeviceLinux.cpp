/*
 * Keeps the screen scale, idiom and orientation in process-wide variables and derives the DPI from
 * the first two. The DPI is worked out on the first request and kept, so scale and idiom have to
 * be set before then to count.
 */
#include "platform/linux/CCDeviceLinux.h"

#include <cmath>

#include "platform/CCDevice.h"
#include "support/CCSaturate.h"

NS_CC_BEGIN

static float s_fScreenScale = 1.0f;
static int s_nIdiom = kCCInterfaceIdiomUnspecified;
static int s_nOrientation = kCCInterfaceOrientationPortrait;

float CCDeviceLinux::getScreenScale()
{
    return s_fScreenScale;
}

void CCDeviceLinux::setScreenScale(float scale)
{
    if (std::isfinite(scale) && scale > 0.0f) {
        s_fScreenScale = scale;
    }
}

int CCDeviceLinux::getInterfaceIdiom()
{
    return s_nIdiom;
}

void CCDeviceLinux::setInterfaceIdiom(int idiom)
{
    s_nIdiom = idiom;
}

int CCDeviceLinux::getInterfaceOrientation()
{
    return s_nOrientation;
}

void CCDeviceLinux::setInterfaceOrientation(int orientation)
{
    s_nOrientation = orientation;
}

int CCDevice::getDPI()
{
    static int s_nDPI = -1;
    if (s_nDPI == -1) {
        float scale = CCDeviceLinux::getScreenScale();
        int idiom = CCDeviceLinux::getInterfaceIdiom();
        float base;
        // An unspecified idiom counts as a phone: at scale 2 it gives 163 x 2 = 326, where a pad
        // gives 132 x 2 = 264.
        if (idiom == kCCInterfaceIdiomPad) {
            base = 132.0f;
        } else if (idiom != kCCInterfaceIdiomPhone && idiom != kCCInterfaceIdiomUnspecified) {
            base = 160.0f;
        } else {
            base = 163.0f;
        }
        s_nDPI = ccSaturateInt(static_cast<double>(scale * base));
    }
    return s_nDPI;
}

NS_CC_END
