#ifndef STAGE2D_EXTENSIONS_GUI_CCLABEL_CCRICHLABEL_H
#define STAGE2D_EXTENSIONS_GUI_CCLABEL_CCRICHLABEL_H

#include <string>

#include "GUI/CCLabel/FormatString/FSPage.h"
#include "layers_scenes_transitions_nodes/CCLayer.h"

namespace stage2d {
namespace extension {

class CCRichLabel;

// Receives clicks on linked text; owned by the label it is given to.
class CCRichLabelDelegate {
public:
    CCRichLabelDelegate() : m_pOwnerLabel(nullptr) {}
    virtual ~CCRichLabelDelegate() {}
    virtual void onClickLink(CCRichLabel* label, const std::string& link) = 0;

private:
    friend class CCRichLabel;
    CCRichLabel* m_pOwnerLabel;
};

// A layer showing rich-text markup. Rows that do not fit the height are dropped from the
// front, so appended text behaves like a log keeping its newest lines.
class CCRichLabel : public CCLayer {
public:
    CCRichLabel();
    virtual ~CCRichLabel();

    static CCRichLabel* create();
    static CCRichLabel* create(const char* text, const char* fontName, float fontSize, const CCSize& dimensions);

    virtual bool init() override;
    virtual void visit() override;
    virtual void ccTouchEnded(CCTouch* pTouch, CCEvent* pEvent) override;

    void setString(const char* markup);
    void appendString(const char* markup);
    void updateLayout();
    // Makes the rows' nodes (their labels drawn) when a change asked for
    // it, as the next visit would; a layout's instancing makes them within
    // its cost budget, as they are laid out.
    void updateRows();

    void setFontName(const char* name);
    const char* getFontName();
    void setFontSize(float size);
    float getFontSize();
    void setFontFillColor(int color);
    void setFontFillColor(const ccColor3B& color);

    void setDimensions(const CCSize& dim);
    const CCSize& getDimensions() const { return m_dimensions; }
    void setLineSpace(float space);
    float getLineSpace() const { return (float)m_page.GetLineSpace(); }

    void setVisibleRect(const CCRect& rect);
    // The label's own rectangle, empty while there is none. Its storage lives
    // as long as the label (clearing only empties it), so a reference to it
    // never outlives it.
    const CCRect& getVisibleRect() const { return m_visibleRect; }
    bool hasVisibleRect() const { return m_bHasVisibleRect; }
    void clearVisibleRect();

    void autoContentWidth(bool on);
    bool isAutoContentWidth() const { return m_bAutoContentWidth; }
    void autoContentHeight(bool on);
    bool isAutoContentHeight() const { return m_bAutoContentHeight; }

    void setDelegate(CCRichLabelDelegate* delegate);
    CCRichLabelDelegate* getDelegate() const { return m_pDelegate; }

    FSPage& getPage() { return m_page; }
    CCNode* getContainer() const { return m_pContainer; }
    bool isAutoSize() const { return m_bAutoSize; }

private:
    void trim();
    void updateContentSize();

    FSPage m_page;
    CCSize m_dimensions;
    CCNode* m_pContainer;
    bool m_bRedraw;
    bool m_bAutoSize;
    bool m_bAutoContentWidth;
    bool m_bAutoContentHeight;
    CCRect m_visibleRect;
    bool m_bHasVisibleRect;
    CCRichLabelDelegate* m_pDelegate;
};

} // namespace extension
} // namespace stage2d

#endif
