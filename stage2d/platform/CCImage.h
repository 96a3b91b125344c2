#ifndef STAGE2D_PLATFORM_CCIMAGE_H
#define STAGE2D_PLATFORM_CCIMAGE_H

#include <cstdint>

#include "cocoa/CCObject.h"

NS_CC_BEGIN

// A decoded RGBA8 bitmap: the step between a file (or a text to be drawn)
// and a texture. Rows run from the top of the picture down, four bytes a
// pixel in the order R, G, B, A, without row padding.
class CC_DLL CCImage : public CCObject {
public:
    CCImage();
    virtual ~CCImage();

    typedef enum {
        kFmtJpg = 0,
        kFmtPng,
        kFmtJpng,
        kFmtTiff,
        kFmtWebp,
        kFmtRawData,
        kFmtUnKnown
    } EImageFormat;

    // High nibble vertical (1 top, 2 bottom, 3 centre), low nibble
    // horizontal (1 left, 2 right, 3 centre).
    typedef enum {
        kAlignCenter = 0x33,
        kAlignTop = 0x13,
        kAlignTopRight = 0x12,
        kAlignRight = 0x32,
        kAlignBottomRight = 0x22,
        kAlignBottom = 0x23,
        kAlignBottomLeft = 0x21,
        kAlignLeft = 0x31,
        kAlignTopLeft = 0x11,
    } ETextAlign;

    bool initWithImageFile(const char* strPath, EImageFormat imageType = kFmtPng);
    bool initWithImageFileThreadSafe(const char* fullpath, EImageFormat imageType = kFmtPng);

    // Decodes nDataLen bytes. For kFmtRawData the bytes are width x height
    // RGBA pixels; the other formats carry their own size.
    bool initWithImageData(void* pData, int nDataLen, EImageFormat eFmt = kFmtUnKnown,
                           int nWidth = 0, int nHeight = 0, int nBitsPerComponent = 8);

    // Renders UTF-8 text into a premultiplied RGBA bitmap. A non-positive
    // width or height leaves that side to the text.
    bool initWithString(const char* pText, int nWidth = 0, int nHeight = 0,
                        ETextAlign eAlignMask = kAlignCenter, const char* pFontName = nullptr,
                        int nSize = 0);

    // A positive maxSide (the largest texture's) refuses a bitmap with a
    // longer side before it is drawn.
    bool initWithStringShadowStroke(const char* pText, int nWidth = 0, int nHeight = 0,
                                    ETextAlign eAlignMask = kAlignCenter,
                                    const char* pFontName = nullptr, int nSize = 0,
                                    float textTintR = 1, float textTintG = 1, float textTintB = 1,
                                    bool shadow = false, float shadowOffsetX = 0,
                                    float shadowOffsetY = 0, float shadowOpacity = 0,
                                    float shadowBlur = 0, bool stroke = false, float strokeR = 1,
                                    float strokeG = 1, float strokeB = 1, float strokeSize = 1,
                                    int maxSide = 0);

    // PNG when the path contains ".png", otherwise JPEG. Returns whether the
    // file was really written; a failure is logged with its reason. One of
    // the engine's own files (ccIsEngineFile) is never written.
    bool saveToFile(const char* pszFilePath, bool bIsToRGB = true);

    virtual unsigned short getWidth() const { return m_nWidth; }
    virtual unsigned short getHeight() const { return m_nHeight; }
    virtual int getBitsPerComponent() const { return m_nBitsPerComponent; }

    unsigned char* getData() { return m_pData; }
    int getDataLen() const { return m_nWidth * m_nHeight * 4; }
    bool hasAlpha() const { return m_bHasAlpha; }
    bool isPremultipliedAlpha() const { return m_bPreMulti; }

    // Kept for the scripts; decoding does not consult it.
    static void PNGImagePremultiplyAlpha(bool bPremultiply);
    static bool isPNGImagePremultiplyAlpha();

    // Releases the font faces kept between text renderings.
    static void purgeFontCache();

    // The pixels this thread has decoded from pictures' bytes, for the tests
    // that hold a making to what it was charged.
    static uint64_t decodedPixelCount();

protected:
    bool _initWithPlatformData(const void* pData, int nDataLen);
    bool _initWithJpngData(const void* pData, int nDataLen);
    bool _initWithWebpData(const void* pData, int nDataLen);
    bool _initWithRawData(const void* pData, int nDataLen, int nWidth, int nHeight,
                          int nBitsPerComponent);

    unsigned short m_nWidth;
    unsigned short m_nHeight;
    int m_nBitsPerComponent;
    unsigned char* m_pData;
    bool m_bHasAlpha;
    bool m_bPreMulti;

private:
    bool writeFile(const char* pszFilePath, bool bIsToRGB);

    CCImage(const CCImage&);
    CCImage& operator=(const CCImage&);
};

// Header of the JPNG container, all fields little-endian.
struct JPNGHeader {
    unsigned int flag;        // "JPNG"
    unsigned int version;     // VERSION1
    unsigned int jpegLength;  // bytes of the JPEG colour plane after the header
    unsigned int alphaLength; // uncompressed alpha bytes, 0 = none
};

NS_CC_END

#endif
