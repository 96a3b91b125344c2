/*
 * Holds a look-at as eye, centre and up vectors and multiplies its matrix onto the current kazmath
 * stack. The setters store values and raise the dirty flag; locate rebuilds the matrix when the
 * flag is up, so three setters before a draw cost one rebuild.
 */
#include "CCCamera.h"

#include <cfloat>

#include "cocoa/CCString.h"
#include "kmath/GL/matrix.h"
#include "kmath/vec3.h"

NS_CC_BEGIN

CCCamera::CCCamera()
{
    init();
}

CCCamera::~CCCamera()
{
}

void CCCamera::init()
{
    restore();
}

void CCCamera::restore()
{
    m_fEyeX = m_fEyeY = 0.0f;
    // The eye may not coincide with the centre, or the look-at would have no direction; this tiny
    // distance makes it look along negative z.
    m_fEyeZ = getZEye();

    m_fCenterX = m_fCenterY = m_fCenterZ = 0.0f;

    m_fUpX = 0.0f;
    m_fUpY = 1.0f;
    m_fUpZ = 0.0f;

    // The resting matrix is set directly as identity, and with the flag down locate does not
    // compute it from the vectors.
    kmMat4Identity(&m_lookupMatrix);

    m_bDirty = false;
}

const char* CCCamera::description()
{
    return CCString::createWithFormat("<CCCamera | center = (%.2f,%.2f,%.2f)>", m_fCenterX, m_fCenterY, m_fCenterZ)
        ->getCString();
}

void CCCamera::locate()
{
    if (m_bDirty) {
        kmVec3 eye, center, up;
        kmVec3Fill(&eye, m_fEyeX, m_fEyeY, m_fEyeZ);
        kmVec3Fill(&center, m_fCenterX, m_fCenterY, m_fCenterZ);
        kmVec3Fill(&up, m_fUpX, m_fUpY, m_fUpZ);
        kmMat4LookAt(&m_lookupMatrix, &eye, &center, &up);
        m_bDirty = false;
    }
    kmGLMultMatrix(&m_lookupMatrix);
}

float CCCamera::getZEye()
{
    return FLT_EPSILON;
}

void CCCamera::setEyeXYZ(float fEyeX, float fEyeY, float fEyeZ)
{
    m_fEyeX = fEyeX;
    m_fEyeY = fEyeY;
    m_fEyeZ = fEyeZ;
    // Raised even when the values are unchanged.
    m_bDirty = true;
}

void CCCamera::setCenterXYZ(float fCenterX, float fCenterY, float fCenterZ)
{
    m_fCenterX = fCenterX;
    m_fCenterY = fCenterY;
    m_fCenterZ = fCenterZ;
    m_bDirty = true;
}

void CCCamera::setUpXYZ(float fUpX, float fUpY, float fUpZ)
{
    m_fUpX = fUpX;
    m_fUpY = fUpY;
    m_fUpZ = fUpZ;
    m_bDirty = true;
}

void CCCamera::getEyeXYZ(float* pEyeX, float* pEyeY, float* pEyeZ) const
{
    *pEyeX = m_fEyeX;
    *pEyeY = m_fEyeY;
    *pEyeZ = m_fEyeZ;
}

void CCCamera::getCenterXYZ(float* pCenterX, float* pCenterY, float* pCenterZ) const
{
    *pCenterX = m_fCenterX;
    *pCenterY = m_fCenterY;
    *pCenterZ = m_fCenterZ;
}

void CCCamera::getUpXYZ(float* pUpX, float* pUpY, float* pUpZ) const
{
    *pUpX = m_fUpX;
    *pUpY = m_fUpY;
    *pUpZ = m_fUpZ;
}

NS_CC_END
