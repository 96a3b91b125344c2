#ifndef MOBILEGAME_DATAEYE_LINUX_MGDATAEYELINUX_H
#define MOBILEGAME_DATAEYE_LINUX_MGDATAEYELINUX_H

// The platform part of the analytics facade. There is no analytics service
// on this platform, so it holds nothing.
class MGDataEyeLinux {
public:
    static void purge() {}
};

#endif
