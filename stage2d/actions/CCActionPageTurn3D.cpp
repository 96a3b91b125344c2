/*
 * Bends the target's 3D grid like a turning page by wrapping its vertices round a cone that
 * narrows as time goes from 0 to 1. Each update works from time and the original vertices alone,
 * so distortion does not build up between frames.
 */
#include "actions/CCActionPageTurn3D.h"

#include <algorithm>
#include <cmath>

#include "actions/CCZoneCopy.h"
#include "effects/CCGrid.h"

NS_CC_BEGIN

CCPageTurn3D* CCPageTurn3D::create(float duration, const CCSize& gridSize)
{
    CCPageTurn3D* pAction = new CCPageTurn3D();
    if (pAction->initWithDuration(duration, gridSize)) {
        pAction->autorelease();
        return pAction;
    }
    delete pAction;
    return nullptr;
}

CCObject* CCPageTurn3D::copyWithZone(CCZone* pZone)
{
    CCZoneCopy<CCPageTurn3D> c(pZone);
    CCGridAction::copyWithZone(c.zone);
    return c.object;
}

void CCPageTurn3D::update(float time)
{
    CCGrid3D* grid = targetGrid();
    if (!grid) {
        return;
    }
    const float kPi = 3.1415927f;
    // The cone's apex stays at y = -100 until time 0.25, then sinks quadratically: at 0.75, tt is
    // 0.5 and ay is -225.
    float tt = std::max(0.0f, time - 0.25f);
    float deltaAy = tt * tt * 500;
    float ay = -100 - deltaAy;

    float deltaTheta = -static_cast<float>(M_PI_2) * sqrtf(time);
    // At time 0 theta is pi/2, so beta equals alpha and x and y come out unchanged; at time 1
    // theta nears 0.
    float theta = kPi / 2 + deltaTheta;

    float sinTheta = sinf(theta);
    float cosTheta = cosf(theta);
    // the page lying fully over would divide by zero: keep the cone open
    if (sinTheta < 1e-6f) {
        sinTheta = 1e-6f;
    }

    for (int i = 0; i <= m_sGridSize.width; ++i) {
        for (int j = 0; j <= m_sGridSize.height; ++j) {
            CCPoint pos(static_cast<float>(i), static_cast<float>(j));
            ccVertex3F p = grid->originalVertex(pos);

            // ay is at most -100, so R cannot be zero for y >= 0.
            float R = sqrtf((p.x * p.x) + ((p.y - ay) * (p.y - ay)));
            float r = R * sinTheta;
            float alpha = asinf(p.x / R);
            float beta = alpha / sinTheta;
            float cosBeta = cosf(beta);

            // points that wrapped round the cone are flattened
            if (static_cast<double>(beta) <= M_PI) {
                p.x = (r * sinf(beta));
            } else {
                p.x = 0;
            }
            p.y = (R + ay - (r * (1 - cosBeta) * sinTheta));
            p.z = (r * (1 - cosBeta) * cosTheta) / 7;
            // never below the page under it
            if (p.z < 0.5f) {
                p.z = 0.5f;
            }
            grid->setVertex(pos, p);
        }
    }
}

NS_CC_END
