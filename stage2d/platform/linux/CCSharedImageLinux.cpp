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

void CCGLContextLinux::SharedImage::readFrame()
{
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    if (reverseRows) {
        glPixelStorei(GL_PACK_REVERSE_ROW_ORDER_ANGLE, GL_TRUE);
    }
    glReadPixels(0, 0, image->width, image->height, readFormat, GL_UNSIGNED_BYTE, frame.data());
    if (reverseRows) {
        glPixelStorei(GL_PACK_REVERSE_ROW_ORDER_ANGLE, GL_FALSE);
    }
    frameTopFirst = reverseRows;
}

void CCGLContextLinux::SharedImage::setTerms()
{
    // the frame's byte of each channel: B, G, R, A or R, G, B, A
    const int red = readFormat == GL_BGRA_EXT ? 16 : 0;
    const int byteOf[3] = { red, 8, 16 - red };
    const Channel* channels[3] = { &this->red, &green, &blue };
    for (int c = 0; c < 3; ++c) {
        const int bits = channels[c]->bits;
        const int shift = channels[c]->shift;
        CCImagePixelTerm& high = terms[c * 2];
        CCImagePixelTerm& low = terms[c * 2 + 1];
        low = CCImagePixelTerm();
        if (bits <= 8) {
            // the byte's top bits
            high.from = byteOf[c] + 8 - bits;
            high.mask = (1u << bits) - 1;
            high.to = shift;
        } else {
            // the byte above, its top bits repeated below it
            high.from = byteOf[c];
            high.mask = 0xffu;
            high.to = shift + bits - 8;
            low.from = byteOf[c] + 16 - bits;
            low.mask = 0xffu >> (16 - bits);
            low.to = shift;
        }
    }
}

namespace {

template <typename Pixel>
inline Pixel swapBytes(Pixel pixel)
{
    Pixel swapped = 0;
    for (size_t i = 0; i < sizeof(Pixel); ++i) {
        swapped = static_cast<Pixel>((swapped << 8) | ((pixel >> (8 * i)) & 0xff));
    }
    return swapped;
}

// One row of the frame's pixels into the image's, `Pixel` wide each (its
// bytes swapped for an image of the other byte order than this machine's).
template <typename Pixel, bool kSwap>
void convertRow(const unsigned char* from, unsigned char* to, int width,
                const CCImagePixelTerm (&terms)[6], uint32_t set)
{
    // (the terms as locals, for the compiler to keep in registers)
    const int f0 = terms[0].from, f1 = terms[1].from, f2 = terms[2].from;
    const int f3 = terms[3].from, f4 = terms[4].from, f5 = terms[5].from;
    const uint32_t m0 = terms[0].mask, m1 = terms[1].mask, m2 = terms[2].mask;
    const uint32_t m3 = terms[3].mask, m4 = terms[4].mask, m5 = terms[5].mask;
    const int t0 = terms[0].to, t1 = terms[1].to, t2 = terms[2].to;
    const int t3 = terms[3].to, t4 = terms[4].to, t5 = terms[5].to;
    for (int x = 0; x < width; ++x) {
        uint32_t word;
        memcpy(&word, from + static_cast<size_t>(x) * 4, 4);
        const uint32_t value = set | (((word >> f0) & m0) << t0) | (((word >> f1) & m1) << t1) |
                               (((word >> f2) & m2) << t2) | (((word >> f3) & m3) << t3) |
                               (((word >> f4) & m4) << t4) | (((word >> f5) & m5) << t5);
        Pixel pixel = static_cast<Pixel>(value);
        if (kSwap) {
            pixel = swapBytes(pixel);
        }
        memcpy(to + static_cast<size_t>(x) * sizeof(Pixel), &pixel, sizeof(Pixel));
    }
}

// (three bytes a pixel: no machine word of that size)
void convertRowOfThreeBytes(const unsigned char* from, unsigned char* to, int width,
                            const CCImagePixelTerm (&terms)[6], uint32_t set, bool mostFirst)
{
    for (int x = 0; x < width; ++x) {
        uint32_t word;
        memcpy(&word, from + static_cast<size_t>(x) * 4, 4);
        uint32_t value = set;
        for (const auto& term : terms) {
            value |= ((word >> term.from) & term.mask) << term.to;
        }
        for (int i = 0; i < 3; ++i) {
            to[x * 3 + i] = static_cast<unsigned char>(value >> (8 * (mostFirst ? 2 - i : i)));
        }
    }
}

bool littleEndianMachine()
{
    const uint16_t one = 1;
    unsigned char first;
    memcpy(&first, &one, 1);
    return first == 1;
}

} // namespace

void CCGLContextLinux::SharedImage::copyFrame()
{
    const int width = image->width;
    const int height = image->height;
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    const int pixelBytes = image->bits_per_pixel / 8;
    const bool swap = (image->byte_order == MSBFirst) == littleEndianMachine();
    // the image's own B, G, R, X: copied as read, made opaque where that is alpha
    const bool copied = !packed && readFormat == GL_BGRA_EXT && !opaque;
    const uint32_t set = static_cast<uint32_t>(opaqueBits);
    for (int y = 0; y < height; ++y) {
        const unsigned char* from = &frame[static_cast<size_t>(frameTopFirst ? y : height - 1 - y) * rowBytes];
        unsigned char* to = reinterpret_cast<unsigned char*>(image->data) +
                            static_cast<size_t>(y) * static_cast<size_t>(image->bytes_per_line);
        if (copied) {
            memcpy(to, from, rowBytes);
        } else if (pixelBytes == 4) {
            swap ? convertRow<uint32_t, true>(from, to, width, terms, set)
                 : convertRow<uint32_t, false>(from, to, width, terms, set);
        } else if (pixelBytes == 2) {
            swap ? convertRow<uint16_t, true>(from, to, width, terms, set)
                 : convertRow<uint16_t, false>(from, to, width, terms, set);
        } else if (pixelBytes == 1) {
            convertRow<uint8_t, false>(from, to, width, terms, set);
        } else {
            convertRowOfThreeBytes(from, to, width, terms, set, image->byte_order == MSBFirst);
        }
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
    shm->red = SharedImage::channelOf(shm->image->red_mask);
    shm->green = SharedImage::channelOf(shm->image->green_mask);
    shm->blue = SharedImage::channelOf(shm->image->blue_mask);
    const unsigned long depthBits = shm->image->depth >= 32 ? 0xffffffffUL : (1UL << shm->image->depth) - 1;
    shm->opaqueBits = depthBits & ~(shm->image->red_mask | shm->image->green_mask | shm->image->blue_mask);
    shm->setTerms();
    shm->reverseRows = hasGLExtension("GL_ANGLE_pack_reverse_row_order");
    const int rowPixels = shm->image->bytes_per_line / 4;
    shm->direct = !shm->packed && shm->readFormat == GL_BGRA_EXT && shm->reverseRows &&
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
    if (!shm->direct) {
        shm->readFrame();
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
