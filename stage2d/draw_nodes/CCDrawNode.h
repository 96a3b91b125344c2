#ifndef STAGE2D_DRAW_NODES_CCDRAWNODE_H
#define STAGE2D_DRAW_NODES_CCDRAWNODE_H

#include "base_nodes/CCNode.h"
#include "ccTypes.h"

NS_CC_BEGIN

// A node that collects dots, thick segments and polygons as coloured
// triangles in one vertex buffer and draws them all in one call. The
// length-texture program keeps only the pixels whose texture coordinate lies
// within the unit circle, which rounds the dots and the segment ends.
// Colours are straight (not premultiplied); the program premultiplies them.
class CC_DLL CCDrawNode : public CCNode {
public:
    CCDrawNode();
    virtual ~CCDrawNode();

    static CCDrawNode* create();
    virtual bool init() override;
    virtual void draw() override;

    void drawDot(const CCPoint& pos, float radius, const ccColor4F& color);
    void drawSegment(const CCPoint& from, const CCPoint& to, float radius, const ccColor4F& color);
    // A convex polygon of at least three points; fewer add nothing.
    void drawPolygon(CCPoint* verts, unsigned int count, const ccColor4F& fillColor, float borderWidth,
                     const ccColor4F& borderColor);
    // Empties the buffer, keeping its capacity.
    void clear();

    ccBlendFunc getBlendFunc() const { return m_sBlendFunc; }
    void setBlendFunc(const ccBlendFunc& blendFunc) { m_sBlendFunc = blendFunc; }

    unsigned int getBufferCapacity() const { return m_uBufferCapacity; }
    int getBufferCount() const { return m_nBufferCount; }
    const ccV2F_C4B_T2F* getBuffer() const { return m_pBuffer; }

protected:
    // Room for count more vertices; false (nothing changed) when the buffer
    // cannot grow that far.
    bool ensureCapacity(unsigned int count);
    void render();

    GLuint m_uVao;
    GLuint m_uVbo;
    unsigned int m_uBufferCapacity;
    GLsizei m_nBufferCount;
    ccV2F_C4B_T2F* m_pBuffer;
    ccBlendFunc m_sBlendFunc;
    bool m_bDirty;
};

NS_CC_END

#endif
