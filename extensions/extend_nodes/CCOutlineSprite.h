#ifndef STAGE2D_EXTENSIONS_EXTEND_NODES_CCOUTLINESPRITE_H
#define STAGE2D_EXTENSIONS_EXTEND_NODES_CCOUTLINESPRITE_H

#include "sprite_nodes/CCSprite.h"

namespace stage2d {
namespace extension {

// A sprite that can draw a solid outline around the opaque parts of its
// image; with the outline off it is an ordinary sprite.
class CCOutlineSprite : public CCSprite {
public:
    CCOutlineSprite();
    virtual ~CCOutlineSprite();

    static CCOutlineSprite* create();

    void SetOutline(bool outline);
    bool IsOutline() const { return m_bOutline; }
    // Widths that are not above zero (or not numbers) are refused.
    void SetOutlineWidth(float width);
    float GetOutlineWidth() const { return m_fOutlineWidth; }
    void SetOutlineColor(const ccColor3B& color) { m_tOutlineColor = color; }
    const ccColor3B& GetOutlineColor() const { return m_tOutlineColor; }

    // The neighbour offsets the outline program samples at, in texture
    // coordinates: the width over the texture's pixel size.
    CCSize texelSize() const;

    virtual void draw() override;

private:
    bool m_bOutline;
    float m_fOutlineWidth;
    ccColor3B m_tOutlineColor;
};

} // namespace extension
} // namespace stage2d

#endif
