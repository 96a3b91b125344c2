#ifndef STAGE2D_LABEL_NODES_CCLABELTTF_H
#define STAGE2D_LABEL_NODES_CCLABELTTF_H

#include <string>

#include "ccTypes.h"
#include "label_nodes/CCLabelProtocol.h"
#include "sprite_nodes/CCSprite.h"

NS_CC_BEGIN

// Text drawn by the platform's font renderer into one texture, shown as a
// sprite. Every effective change of the text or its look renders a new
// texture at once; the plain setters skip rendering while the text is
// empty, and the shadow, stroke and fill setters take an update flag so
// that several changes render once.
class CC_DLL CCLabelTTF : public CCSprite, public CCLabelProtocol {
public:
    CCLabelTTF();
    virtual ~CCLabelTTF();

    // Autoreleased, or null when initialisation fails. The short forms
    // centre the text horizontally and put it at the top.
    static CCLabelTTF* create();
    static CCLabelTTF* create(const char* string, const char* fontName, float fontSize);
    static CCLabelTTF* create(const char* string, const char* fontName, float fontSize, const CCSize& dimensions,
                              CCTextAlignment hAlignment);
    static CCLabelTTF* create(const char* string, const char* fontName, float fontSize, const CCSize& dimensions,
                              CCTextAlignment hAlignment, CCVerticalTextAlignment vAlignment);

    // An empty text in the default font at size 12, aligned left.
    virtual bool init() override;
    // Aligned left and top unless told otherwise.
    bool initWithString(const char* string, const char* fontName, float fontSize);
    bool initWithString(const char* string, const char* fontName, float fontSize, const CCSize& dimensions,
                        CCTextAlignment hAlignment);
    bool initWithString(const char* string, const char* fontName, float fontSize, const CCSize& dimensions,
                        CCTextAlignment hAlignment, CCVerticalTextAlignment vAlignment);

    // The text must not be null; the same text renders nothing.
    virtual void setString(const char* label) override;
    virtual const char* getString() override;

    CCTextAlignment getHorizontalAlignment() const { return m_hAlignment; }
    void setHorizontalAlignment(CCTextAlignment alignment);
    CCVerticalTextAlignment getVerticalAlignment() const { return m_vAlignment; }
    void setVerticalAlignment(CCVerticalTextAlignment verticalAlignment);
    CCSize getDimensions() const { return m_tDimensions; }
    void setDimensions(const CCSize& dim);
    float getFontSize() const { return m_fFontSize; }
    void setFontSize(float fontSize);
    const char* getFontName() const { return m_pFontName ? m_pFontName->c_str() : ""; }
    void setFontName(const char* fontName);

    void enableShadow(const CCSize& shadowOffset, float shadowOpacity, float shadowBlur, bool mustUpdateTexture = true);
    void disableShadow(bool mustUpdateTexture = true);
    void enableStroke(const ccColor3B& strokeColor, float strokeSize, bool mustUpdateTexture = true);
    void disableStroke(bool mustUpdateTexture = true);
    void setFontFillColor(const ccColor3B& tintColor, bool mustUpdateTexture = true);

    // The definition handed to the renderer; adjusted for the content scale
    // factor (pixels) or not (points, the font size still truncated).
    ccFontDefinition _prepareTextDefinition(bool adjustForResolution = false);

    // While held, the setters store what they are given and render
    // nothing; when the last hold is let go, the label renders once, as it
    // then is, if any of them asked for it. A look set in several steps (a
    // layout's attributes, then its box) is drawn once, as it ends up. A
    // content size set after the last such setter is kept over the
    // texture's, as it would have been.
    void holdRendering();
    void releaseRendering();
    bool isRenderingHeld() const { return m_uRenderHolds > 0; }
    // The last rendering failed for a moment's shortage of the system: the
    // whole text is owed, rendered at a later frame (or by its owner). Or
    // for its own text (too large for any texture): an owner may show a
    // part of it.
    bool isRenderingOwedForShortage() const { return m_bRenderFailed && m_bRenderShortage; }
    bool textFailedToRender() const { return m_bRenderFailed && !m_bRenderShortage; }

    virtual void setContentSize(const CCSize& contentSize) override;
    // A text whose rendering failed (memory short for a moment) is rendered
    // again here, a few frames later each time it fails again.
    virtual void visit() override;

    // The font of labels made by init; "Helvetica" at start.
    static void setDefaultFontName(const char* fontName);
    static const char* getDefaultFontName();

protected:
    // Renders the text into a new texture and shows all of it.
    bool updateTexture();
    // Says that the text failed to render (the system's shortage, or its
    // own failure), or that it rendered past a shortage that refused it.
    void sayRendering(bool failed, bool shortage);

    CCSize m_tDimensions;
    CCTextAlignment m_hAlignment;
    CCVerticalTextAlignment m_vAlignment;
    std::string* m_pFontName;
    float m_fFontSize;
    std::string m_string;
    bool m_shadowEnabled;
    CCSize m_shadowOffset;
    float m_shadowOpacity;
    float m_shadowBlur;
    bool m_strokeEnabled;
    ccColor3B m_strokeColor;
    float m_strokeSize;
    ccColor3B m_textFillColor;
    unsigned int m_uRenderHolds;
    // while held: a setter asked for a rendering; a content size was set
    // after the last that did
    bool m_bRenderOwed;
    bool m_bContentSizeSet;
    // the last rendering failed: it is tried again at the next naming, or
    // once these frames have passed, and how many times it failed
    bool m_bRenderFailed;
    // (for a shortage, or left unfinished by one: not the text's fault)
    bool m_bRenderShortage;
    unsigned int m_uFramesToRender;
    unsigned int m_uRenderFailures;

    static std::string m_defFontName;
};

NS_CC_END

#endif
