#ifndef STAGE2D_EXTENSIONS_EXTEND_NODES_CCSCREENBORDER_H
#define STAGE2D_EXTENSIONS_EXTEND_NODES_CCSCREENBORDER_H

#include "base_nodes/CCNode.h"
#include "ccTypes.h"

namespace stage2d {

class CCTexture2D;

namespace extension {

// Fills the bars a show-all design resolution leaves around the GL viewport,
// in frame pixels, whatever the node's own transform or its parents'.
class CCScreenBorder : public CCNode {
public:
    CCScreenBorder();
    virtual ~CCScreenBorder();

    static CCScreenBorder* create();

    void setColor(const ccColor3B& color) { m_tColor = color; }
    const ccColor3B& getColor() const { return m_tColor; }
    void setOpacity(GLubyte opacity) { m_cOpacity = opacity; }
    GLubyte getOpacity() const { return m_cOpacity; }
    void setTexture(CCTexture2D* texture);
    CCTexture2D* getTexture() const { return m_pTexture; }

    virtual void visit() override;
    virtual void draw() override;

    // The two bars (origin and size, frame pixels) around a viewport; false
    // when the viewport sits at the origin and leaves no bars.
    static bool borderRects(const CCRect& viewport, const CCSize& frame, CCRect out[2]);

private:
    void drawQuad(const CCRect& rect);

    CCTexture2D* m_pTexture;
    ccColor3B m_tColor;
    GLubyte m_cOpacity;
};

} // namespace extension
} // namespace stage2d

#endif
