#include "SdkAppDelegate.h"

#include "SdkPlatform.h"

SdkAppDelegate::SdkAppDelegate()
{
    // The store library SdkLib is registered here once it is part of the
    // client.
}

SdkAppDelegate::~SdkAppDelegate()
{
    SdkPlatform::purgeSharedPlatform();
}
