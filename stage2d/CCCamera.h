#ifndef STAGE2D_CCCAMERA_H
#define STAGE2D_CCCAMERA_H

#include "cocoa/CCObject.h"
#include "kmath/mat4.h"

NS_CC_BEGIN

// A node's own look-at, applied on top of the node's transform when the node
// draws. A fresh camera looks down the z axis from just in front of the
// origin and changes nothing until it is moved.
class CC_DLL CCCamera : public CCObject {
public:
    CCCamera();
    virtual ~CCCamera();

    // Both put the camera back to its construction values.
    void init();
    void restore();

    // "<CCCamera | center = (x,y,z)>", autoreleased text.
    const char* description();

    void setDirty(bool bValue) { m_bDirty = bValue; }
    bool isDirty() const { return m_bDirty; }

    // Multiplies the look-at matrix onto the current matrix stack,
    // rebuilding it first when the camera moved.
    void locate();

    void setEyeXYZ(float fEyeX, float fEyeY, float fEyeZ);
    void setCenterXYZ(float fCenterX, float fCenterY, float fCenterZ);
    void setUpXYZ(float fUpX, float fUpY, float fUpZ);

    void getEyeXYZ(float* pEyeX, float* pEyeY, float* pEyeZ) const;
    void getCenterXYZ(float* pCenterX, float* pCenterY, float* pCenterZ) const;
    void getUpXYZ(float* pUpX, float* pUpY, float* pUpZ) const;

    // The eye's z at rest: the float epsilon.
    static float getZEye();

protected:
    float m_fEyeX;
    float m_fEyeY;
    float m_fEyeZ;

    float m_fCenterX;
    float m_fCenterY;
    float m_fCenterZ;

    float m_fUpX;
    float m_fUpY;
    float m_fUpZ;

    bool m_bDirty;
    kmMat4 m_lookupMatrix;
};

NS_CC_END

#endif
