#ifndef STAGE2D_PLATFORM_LINUX_CCSHAREDIMAGELINUX_H
#define STAGE2D_PLATFORM_LINUX_CCSHAREDIMAGELINUX_H

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <cstdint>
#include <vector>

#include "platform/CCGL.h"
#include "platform/linux/CCGLContextLinux.h"

NS_CC_BEGIN

// A run of a frame's pixel's bits moved into place in an image's pixel:
// ((pixel >> from) & mask) << to.
struct CCImagePixelTerm {
    int from = 0;
    uint32_t mask = 0;
    int to = 0;
};

// The image a window's frames go through (GL's rows run bottom to top, X's
// top to bottom), on one X connection, for the GL context's own files. In
// shared memory where the server allows it: a put of the image asks the
// server to copy it into the window, and until it has, the segment may not
// be written. Otherwise a put sends the whole image through the connection.
struct CCGLContextLinux::SharedImage {
    Display* display = nullptr;
    Window window = 0;
    bool shared = true;
    XShmSegmentInfo segment;
    XImage* image = nullptr;
    GC gc = nullptr;
    // GL_BGRA_EXT when the driver reads in the window's byte order, else
    // GL_RGBA (swapped while copying).
    GLenum readFormat = GL_RGBA;
    // The driver reads the frame straight into the image, top row first;
    // otherwise into `frame` (top row first where the driver can:
    // `reverseRows`), copied or converted from there row by row.
    bool direct = false;
    bool reverseRows = false;
    bool frameTopFirst = false;
    // The image's row length in pixels when it is not the frame's width.
    GLint rowLength = 0;
    // A 32-bit window's fourth byte is its alpha, which a compositor shows
    // through: the frame's is made opaque.
    bool opaque = false;
    // The window's pixels are not B, G, R, X (a 16-bit screen's, or 10 bits
    // a channel): each is made of the frame's channels, as its masks say.
    bool packed = false;
    struct Channel {
        int shift = 0;
        int bits = 0;
    } red, green, blue;
    // bits of the pixel in no channel's mask (a 32-bit visual's alpha), set
    unsigned long opaqueBits = 0;
    // How a pixel of the image is made of a frame's pixel read as one
    // little-endian word: two terms a channel (a channel of more than 8 bits
    // repeats its top bits below), with opaqueBits set.
    CCImagePixelTerm terms[6];
    // the type of the server's completion events on this connection
    int completionEvent = 0;
    std::vector<unsigned char> frame;
    // The last put request, whose copy the server may not have made yet.
    bool pending = false;
    unsigned long putRequest = 0;

    // Returns once the server has copied the last frame put.
    void waitForPut();
    // The current read framebuffer into the image, when `direct`.
    void readDirect();
    void makeOpaque();
    // The current read framebuffer into `frame`.
    void readFrame();
    // The frame read into `frame` into the image: copied where the image's
    // pixels are the frame's own, else converted word by word.
    void copyFrame();
    // How the image's pixels are made of the frame's, once its masks and the
    // read format are known.
    void setTerms();
    // Where a mask's bits are, and how many (none: not one run of bits).
    static Channel channelOf(unsigned long mask);
    // Whether the image's pixels can be made from the frame's; *packed when
    // they are not the frame's own B, G, R, X.
    static bool packsPixels(XImage* image, bool* packed);
    // The image into the window.
    void put();
};

NS_CC_END

#endif
