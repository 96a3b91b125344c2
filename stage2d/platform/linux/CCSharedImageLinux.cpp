// The shared-memory image a window's frames go through: made on a
// connection, filled from the frame, put in the window, freed.

#include "platform/linux/CCSharedImageLinux.h"

#include <X11/Xutil.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdlib>
#include <cstring>

#include "platform/linux/CCXConnectionLinux.h"

#ifndef GL_PACK_ROW_LENGTH_NV
#define GL_PACK_ROW_LENGTH_NV 0x0D02
#endif

NS_CC_BEGIN

// The server copies a frame out of the segment as it handles the put
// request; once it has (its completion event, or any later answer, has
// come), the segment may be written. A round trip only when it has not.
void CCGLContextLinux::SharedImage::waitForPut()
{
    if (!pending) {
        return;
    }
    XEventsQueued(display, QueuedAfterReading);
    if (LastKnownRequestProcessed(display) < putRequest) {
        XSync(display, False);
    }
    // Their request numbers are all they tell: they go, or they would
    // pile up on a connection whose events nobody else reads.
    XEvent event;
    while (shared && XCheckTypedEvent(display, completionEvent, &event)) {
    }
    pending = false;
}

void CCGLContextLinux::SharedImage::readDirect()
{
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // set for this read only: the engine's own reads stay bottom-up
    glPixelStorei(GL_PACK_REVERSE_ROW_ORDER_ANGLE, GL_TRUE);
    if (rowLength) {
        glPixelStorei(GL_PACK_ROW_LENGTH_NV, rowLength);
    }
    glReadPixels(0, 0, image->width, image->height, GL_BGRA_EXT, GL_UNSIGNED_BYTE, image->data);
    glPixelStorei(GL_PACK_REVERSE_ROW_ORDER_ANGLE, GL_FALSE);
    if (rowLength) {
        glPixelStorei(GL_PACK_ROW_LENGTH_NV, 0);
    }
    makeOpaque();
}

// A channel of 8 bits as one of `bits`.
static inline unsigned long scaleChannel(unsigned int value, int bits)
{
    return bits <= 8 ? value >> (8 - bits) : (value << (bits - 8)) | (value >> (16 - bits));
}

void CCGLContextLinux::SharedImage::copyFrame()
{
    const int width = image->width;
    const int height = image->height;
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    // the frame's bytes of red and blue
    const int r = readFormat == GL_BGRA_EXT ? 2 : 0;
    const int b = 2 - r;
    const int pixelBytes = image->bits_per_pixel / 8;
    const bool mostFirst = image->byte_order == MSBFirst;
    for (int y = 0; y < height; ++y) {
        const unsigned char* from = &frame[static_cast<size_t>(height - 1 - y) * rowBytes];
        unsigned char* to = reinterpret_cast<unsigned char*>(image->data) +
                            static_cast<size_t>(y) * static_cast<size_t>(image->bytes_per_line);
        if (!packed) {
            if (readFormat == GL_BGRA_EXT) {
                memcpy(to, from, rowBytes);
            } else {
                for (int x = 0; x < width; ++x) {
                    to[x * 4 + 0] = from[x * 4 + 2];
                    to[x * 4 + 1] = from[x * 4 + 1];
                    to[x * 4 + 2] = from[x * 4 + 0];
                    to[x * 4 + 3] = from[x * 4 + 3];
                }
            }
            continue;
        }
        for (int x = 0; x < width; ++x, from += 4, to += pixelBytes) {
            const unsigned long pixel = (scaleChannel(from[r], red.bits) << red.shift) |
                                        (scaleChannel(from[1], green.bits) << green.shift) |
                                        (scaleChannel(from[b], blue.bits) << blue.shift) | opaqueBits;
            for (int i = 0; i < pixelBytes; ++i) {
                const int shift = 8 * (mostFirst ? pixelBytes - 1 - i : i);
                to[i] = static_cast<unsigned char>(pixel >> shift);
            }
        }
    }
    if (!packed) {
        makeOpaque();
    }
}

void CCGLContextLinux::SharedImage::makeOpaque()
{
    if (!opaque) {
        return;
    }
    for (int y = 0; y < image->height; ++y) {
        unsigned char* row = reinterpret_cast<unsigned char*>(image->data) +
                             static_cast<size_t>(y) * static_cast<size_t>(image->bytes_per_line);
        for (int x = 0; x < image->width; ++x) {
            row[x * 4 + 3] = 0xff;
        }
    }
}

void CCGLContextLinux::SharedImage::put()
{
    if (!shared) {
        // The image is in the connection's buffer or on its way once this
        // returns (the image may be written again); the server has copied
        // it once it has handled the request.
        putRequest = NextRequest(display);
        XPutImage(display, window, gc, image, 0, 0, 0, 0, static_cast<unsigned>(image->width),
                  static_cast<unsigned>(image->height));
        XFlush(display);
        pending = true;
        return;
    }
    // The server's completion event for the put says when the segment
    // may be written again.
    putRequest = NextRequest(display);
    XShmPutImage(display, window, gc, image, 0, 0, 0, 0, static_cast<unsigned>(image->width),
                 static_cast<unsigned>(image->height), True);
    XFlush(display);
    pending = true;
}

CCGLContextLinux::SharedImage::Channel CCGLContextLinux::SharedImage::channelOf(unsigned long mask)
{
    Channel channel;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++channel.shift;
    }
    while (mask & 1) {
        mask >>= 1;
        ++channel.bits;
    }
    // (a mask with a gap is no channel)
    if (mask) {
        channel.bits = 0;
    }
    return channel;
}

// The window's pixels are 32-bit B, G, R, X in memory, the order frames are
// read in; otherwise packed from the frame's channels (its bits a whole
// number of bytes, each channel's mask one run of at most 16 bits).
bool CCGLContextLinux::SharedImage::packsPixels(XImage* image, bool* packed)
{
    *packed = !(image->bits_per_pixel == 32 && image->byte_order == LSBFirst && image->red_mask == 0xff0000 &&
                image->green_mask == 0xff00 && image->blue_mask == 0xff);
    if (!*packed) {
        return true;
    }
    if (image->bits_per_pixel % 8 != 0 || image->bits_per_pixel < 8 || image->bits_per_pixel > 32) {
        return false;
    }
    for (unsigned long mask : { image->red_mask, image->green_mask, image->blue_mask }) {
        const Channel channel = channelOf(mask);
        if (channel.bits == 0 || channel.bits > 16) {
            return false;
        }
    }
    return true;
}

// The image on one X connection, with its segment when `sharedMemory`: the
// window's own connection, or the pipeline's, whose thread alone uses it.
// Null when the server refuses the segment or the window's pixels cannot be
// made from the frame's.
CCGLContextLinux::SharedImage* CCGLContextLinux::newSharedImage(void* connection, unsigned long window, int width,
                                                                 int height, bool sharedMemory)
{
    Display* xdpy = static_cast<Display*>(connection);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(xdpy, window, &attributes)) {
        return nullptr;
    }
    SharedImage* shm = new SharedImage();
    shm->display = xdpy;
    shm->window = window;
    shm->shared = sharedMemory;
    shm->segment.shmid = -1;
    shm->segment.shmaddr = nullptr;
    if (sharedMemory) {
        shm->image = XShmCreateImage(xdpy, attributes.visual, static_cast<unsigned>(attributes.depth), ZPixmap,
                                     nullptr, &shm->segment, static_cast<unsigned>(width),
                                     static_cast<unsigned>(height));
    } else {
        shm->image = XCreateImage(xdpy, attributes.visual, static_cast<unsigned>(attributes.depth), ZPixmap, 0,
                                  nullptr, static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
    }
    if (!shm->image || !SharedImage::packsPixels(shm->image, &shm->packed)) {
        if (shm->image) {
            XDestroyImage(shm->image);
        }
        delete shm;
        return nullptr;
    }
    const size_t bytes = static_cast<size_t>(shm->image->bytes_per_line) * static_cast<size_t>(height);
    if (!sharedMemory) {
        // (XDestroyImage frees it)
        shm->image->data = static_cast<char*>(malloc(bytes));
        if (!shm->image->data) {
            XDestroyImage(shm->image);
            delete shm;
            return nullptr;
        }
        return finishImage(shm, width);
    }
    shm->segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (shm->segment.shmid >= 0) {
        shm->segment.shmaddr = static_cast<char*>(shmat(shm->segment.shmid, nullptr, 0));
        if (shm->segment.shmaddr == reinterpret_cast<char*>(-1)) {
            shm->segment.shmaddr = nullptr;
        }
    }
    bool attached = false;
    if (shm->segment.shmaddr) {
        shm->image->data = shm->segment.shmaddr;
        shm->segment.readOnly = False;
        // A server on another machine refuses the segment with an X error.
        XSync(xdpy, False);
        resetFailedXRequests();
        attached = XShmAttach(xdpy, &shm->segment) && (XSync(xdpy, False), failedXRequests() == 0);
    }
    if (shm->segment.shmid >= 0) {
        // the segment goes once both sides have detached it
        shmctl(shm->segment.shmid, IPC_RMID, nullptr);
    }
    if (!attached) {
        if (shm->segment.shmaddr) {
            shmdt(shm->segment.shmaddr);
        }
        shm->image->data = nullptr;
        XDestroyImage(shm->image);
        delete shm;
        return nullptr;
    }
    shm->completionEvent = XShmGetEventBase(xdpy) + ShmCompletion;
    return finishImage(shm, width);
}

// What an image needs beside its pixels: its GC, and how frames are read
// into it.
CCGLContextLinux::SharedImage* CCGLContextLinux::finishImage(SharedImage* shm, int width)
{
    const int height = shm->image->height;
    shm->gc = XCreateGC(shm->display, shm->window, 0, nullptr);
    shm->opaque = shm->image->depth == 32;
    shm->readFormat = hasGLExtension("GL_EXT_read_format_bgra") ? GL_BGRA_EXT : GL_RGBA;
    if (shm->packed) {
        shm->red = SharedImage::channelOf(shm->image->red_mask);
        shm->green = SharedImage::channelOf(shm->image->green_mask);
        shm->blue = SharedImage::channelOf(shm->image->blue_mask);
        const unsigned long depthBits =
            shm->image->depth >= 32 ? 0xffffffffUL : (1UL << shm->image->depth) - 1;
        shm->opaqueBits = depthBits & ~(shm->image->red_mask | shm->image->green_mask | shm->image->blue_mask);
    }
    const int rowPixels = shm->image->bytes_per_line / 4;
    shm->direct = !shm->packed && shm->readFormat == GL_BGRA_EXT && hasGLExtension("GL_ANGLE_pack_reverse_row_order") &&
                  (rowPixels == width || hasGLExtension("GL_NV_pack_subimage"));
    if (shm->direct) {
        shm->rowLength = rowPixels == width ? 0 : rowPixels;
    } else {
        shm->frame.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    }
    return shm;
}

void CCGLContextLinux::deleteSharedImage(SharedImage* shm, bool connectionLost)
{
    if (!shm) {
        return;
    }
    // (an extension's request on a lost connection would crash in Xlib; the
    // server that held the segment is gone anyway)
    if (shm->shared) {
        if (!connectionLost) {
            XShmDetach(shm->display, &shm->segment);
            XSync(shm->display, False);
        }
        shmdt(shm->segment.shmaddr);
        shm->image->data = nullptr;
    }
    XDestroyImage(shm->image);
    XFreeGC(shm->display, shm->gc);
    delete shm;
}

bool CCGLContextLinux::makeSharedImage(int width, int height)
{
    if (m_bSharedMemory && startPipeline(width, height, true)) {
        return true;
    }
    // (the pipeline's connection may have met the server's end)
    if (m_bDisplayLost) {
        return false;
    }
    if (m_bSharedMemory) {
        m_pShm = newSharedImage(m_xDisplay, m_xWindow, width, height, true);
    }
    // A server on another machine refuses the segment: the frames go
    // through the connection, from the pipeline's thread where it can be had.
    if (!m_pShm) {
        m_bSharedMemory = false;
        if (startPipeline(width, height, false)) {
            return true;
        }
        if (m_bDisplayLost) {
            return false;
        }
        m_pShm = newSharedImage(m_xDisplay, m_xWindow, width, height, false);
    }
    return m_pShm != nullptr;
}

void CCGLContextLinux::freeSharedImage()
{
    stopPipeline();
    deleteSharedImage(m_pShm, m_bDisplayLost);
    m_pShm = nullptr;
}

bool CCGLContextLinux::presentSharedImage()
{
    SharedImage* shm = m_pShm;
    const int width = shm->image->width;
    const int height = shm->image->height;
    if (!shm->direct) {
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, width, height, shm->readFormat, GL_UNSIGNED_BYTE, shm->frame.data());
    }
    // (an image sent whole may be written again at once)
    if (shm->shared) {
        shm->waitForPut();
    }
    // (the wait may be what meets a lost server)
    if (m_bDisplayLost) {
        return refuseLostDisplay();
    }
    if (shm->direct) {
        shm->readDirect();
    } else {
        shm->copyFrame();
    }
    shm->put();
    return true;
}

NS_CC_END
