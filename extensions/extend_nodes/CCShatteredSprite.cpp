/*
 * Cuts a picture of a sprite into triangles that then drift and spin apart. initShattered() sets
 * the slow-mode state, has shatterSprite() fill the piece arrays and schedules update(), which
 * moves the pieces and may call subShatter() to split one. draw() sends the same arrays straight
 * to the GL. Vertices, texture coordinates, colours, velocities, spins and centres share one index
 * per piece, so code that moves or adds a piece must treat them together. m_nNumVertices counts
 * triangles, not vertices.
 */
#include "extend_nodes/CCShatteredSprite.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "CCDirector.h"
#include "misc_nodes/CCRenderTexture.h"
#include "platform/CCGL.h"
#include "shaders/CCGLProgram.h"
#include "shaders/ccGLStateCache.h"
#include "sprite_nodes/CCSpriteFrame.h"
#include "support/CCPointExtension.h"
#include "textures/CCTexture2D.h"

namespace stage2d {
namespace extension {

// The arrays are handed over with stride 0, so padding or an extra member in CCPoint would shift
// the coordinates the GL reads.
static_assert(sizeof(CCPoint) == 2 * sizeof(GLfloat), "piece arrays go to the GL as float pairs");

namespace {
const CCPoint kShadowOffset(5, -5);

// Only 64 cells become pieces, but every grid point takes its jitter; keep a
// script's grid to a size that can be held.
bool gridFits(int columns, int rows)
{
    // Adding 1LL widens each side before it can overflow: even two sides of 2^31 - 1 multiply to
    // 2^62, which fits. A 2047 x 2047 grid has 2048 x 2048 points, exactly the limit.
    return columns >= 1 && rows >= 1 && static_cast<long long>(columns + 1LL) * (rows + 1LL) <= (1LL << 22);
}

CCPoint centroid(const CCPoint* v)
{
    return CCPoint((v[0].x + v[1].x + v[2].x) / 3, (v[0].y + v[1].y + v[2].y) / 3);
}

float squaredDistance(const CCPoint& a, const CCPoint& b)
{
    return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}

CCPoint midpoint(const CCPoint& a, const CCPoint& b)
{
    return CCPoint((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f);
}
} // namespace

// Returns base plus a random offset from -range to just under +range, in steps of 1/10000. With
// base 0 and range 2, n is 40000, so the quotient is at most 3.9999 and the result lies between -2
// and 1.9999.
float CCShatteredSprite::randf(float base, float range)
{
    if (range == 0) {
        return base;
    }
    const double span = 2.0 * range * 10000;
    // A range below one step (or not a number) would take rand() mod 0.
    if (!(span >= 1) || span > 2147483647.0) {
        return base;
    }
    const int n = static_cast<int>(span);
    return base + static_cast<float>(std::rand() % n) / 10000 - range;
}

CCShatteredSprite::CCShatteredSprite()
    : m_fSpeedVar(0)
    , m_fRotVar(0)
    , m_nNumVertices(0)
    , m_nSubShatterPercent(0)
    , m_bRadial(false)
    , m_bSlow(false)
    , m_nSlowCounter(0)
    , m_nSlowStep(0)
    , m_tGravity(CCPointZero)
    , m_bShadows(false)
    , m_pShadowTexture(nullptr)
{
}

CCShatteredSprite::~CCShatteredSprite()
{
    CC_SAFE_RELEASE(m_pShadowTexture);
}

CCShatteredSprite* CCShatteredSprite::createWithSprite(CCSprite* sprite, int columns, int rows, float speedVar,
                                                       float rotVar, bool radial)
{
    CCShatteredSprite* pRet = new CCShatteredSprite();
    if (pRet->initShattered(sprite, columns, rows, speedVar, rotVar, radial, false, 0)) {
        pRet->autorelease();
        return pRet;
    }
    delete pRet;
    return nullptr;
}

CCShatteredSprite* CCShatteredSprite::createWithSpriteSlow(CCSprite* sprite, int columns, int rows, float speedVar,
                                                           float rotVar, bool radial, int step)
{
    CCShatteredSprite* pRet = new CCShatteredSprite();
    if (pRet->initShattered(sprite, columns, rows, speedVar, rotVar, radial, true, step)) {
        pRet->autorelease();
        return pRet;
    }
    delete pRet;
    return nullptr;
}

// Updates are scheduled only after the pieces exist; each failure returns false before that, and
// the create functions then delete the object.
bool CCShatteredSprite::initShattered(CCSprite* sprite, int columns, int rows, float speedVar, float rotVar,
                                      bool radial, bool slow, int step)
{
    if (!init()) {
        return false;
    }
    if (slow) {
        if (step < 1 || step > 60 || !gridFits(columns, rows)) {
            return false;
        }
        m_nSlowStep = step;
        // Governs how rarely a resting piece starts to move. A 4 x 4 grid with step 10 gives 2 *
        // 16 * 6 = 192, so at first a piece has about one chance in 192 per update. The grid limit
        // keeps the product within int.
        m_nSlowCounter = 2 * columns * rows * (60 / step);
    }
    // Must be set before shatterSprite(), which reads it to decide whether pieces start at rest.
    m_bSlow = slow;
    m_bRadial = radial;
    if (!shatterSprite(sprite, columns, rows, speedVar, rotVar, radial)) {
        return false;
    }
    m_nSubShatterPercent = 0;
    scheduleUpdate();
    return true;
}

CCPoint CCShatteredSprite::randomVelocity() const
{
    // Separate statements fix the order of the two rand() calls, which function arguments would
    // leave unspecified.
    const float x = randf(0, m_fSpeedVar);
    const float y = randf(0, m_fSpeedVar);
    return CCPoint(x, y);
}

float CCShatteredSprite::randomSpin() const
{
    return randf(0, m_fRotVar);
}

void CCShatteredSprite::updateCentre(int piece)
{
    m_tCentres[piece] = centroid(m_tVertices[piece]);
}

void CCShatteredSprite::updateShadows()
{
    for (int k = 0; k < m_nNumVertices; ++k) {
        for (int c = 0; c < 3; ++c) {
            m_tShadowVertices[k][c] = ccpAdd(m_tVertices[k][c], kShadowOffset);
        }
    }
}

bool CCShatteredSprite::shatterSprite(CCSprite* sprite, int columns, int rows, float speedVar, float rotVar,
                                      bool radial)
{
    // Script-supplied: a grid needs cells and the motion needs numbers.
    if (!sprite || !gridFits(columns, rows) || !std::isfinite(speedVar) || !std::isfinite(rotVar)) {
        return false;
    }
    const CCSize size = sprite->getContentSize();
    const float w = size.width;
    const float h = size.height;
    if (!(w >= 1) || !(h >= 1) || !std::isfinite(w) || !std::isfinite(h)) {
        return false;
    }
    CCSpriteFrame* frame = sprite->displayFrame();
    if (!frame || !frame->getTexture()) {
        return false;
    }

    CCRenderTexture* rt = CCRenderTexture::create(static_cast<int>(w), static_cast<int>(h));
    if (!rt) {
        return false;
    }
    // A fresh sprite is drawn, so the original's position, scale and rotation do not enter the
    // picture.
    CCSprite* copy = CCSprite::createWithSpriteFrame(frame);
    if (!copy) {
        return false;
    }
    rt->begin();
    copy->setPosition(CCPoint(w * 0.5f, h * 0.5f));
    copy->visit();
    rt->end();
    CCTexture2D* texture = rt->getTexture();
    setTexture(texture);
    setTextureRect(CCRect(0, 0, w, h));

    m_fSpeedVar = speedVar;
    m_fRotVar = rotVar;
    m_bRadial = radial;
    m_nNumVertices = 0;

    // The jittered grid: border points stay so the picture's outline holds.
    const int cols = columns;
    std::vector<CCPoint> grid(static_cast<size_t>(cols + 1) * (rows + 1));
    auto g = [&](int i, int j) -> CCPoint& { return grid[static_cast<size_t>(i) * (rows + 1) + j]; };
    for (int i = 0; i <= cols; ++i) {
        for (int j = 0; j <= rows; ++j) {
            CCPoint p(i * w / cols, j * h / rows);
            if (i > 0 && i < cols && j > 0 && j < rows) {
                // The shift stays within about 0.45 of a cell: at width 100 and 4 columns, cells
                // are 25 wide and the rounded shift lies between -11 and 12.
                const float dx = std::ceil(randf(0, 0.45f * w / cols));
                const float dy = std::ceil(randf(0, 0.45f * h / rows));
                p = CCPoint(p.x + dx, p.y + dy);
            }
            g(i, j) = p;
        }
    }

    const float texW = static_cast<float>(texture->getPixelsWide());
    const float texH = static_cast<float>(texture->getPixelsHigh());
    const CCPoint anchor = sprite->getAnchorPointInPoints();
    const ccColor3B& colour = getColor();
    const ccColor4B colour4 = { colour.r, colour.g, colour.b, getOpacity() };

    bool complete = true;
    for (int i = 0; i < cols && complete; ++i) {
        for (int j = 0; j < rows; ++j) {
            if (m_nNumVertices >= kMaxPieces) {
                CCLog("NeedABiggerArray!");
                complete = false;
                break;
            }
            const int k = m_nNumVertices;
            for (int n = k; n < k + 2; ++n) {
                if (m_bSlow) {
                    m_tVelocities[n] = CCPointZero;
                    m_fSpins[n] = 0;
                } else {
                    m_tVelocities[n] = randomVelocity();
                    m_fSpins[n] = randomSpin();
                }
                m_tColors[n][0] = m_tColors[n][1] = m_tColors[n][2] = colour4;
            }
            // A coin toss picks the diagonal the cell is cut along. Either way the two triangles
            // use the same four grid points that neighbouring cells share, so the cut pieces start
            // out edge to edge.
            if (std::rand() % 2) {
                m_tVertices[k][0] = g(i, j);
                m_tVertices[k][1] = g(i + 1, j + 1);
                m_tVertices[k][2] = g(i, j + 1);
                m_tVertices[k + 1][0] = g(i, j);
                m_tVertices[k + 1][1] = g(i + 1, j);
                m_tVertices[k + 1][2] = g(i + 1, j + 1);
            } else {
                m_tVertices[k][0] = g(i, j);
                m_tVertices[k][1] = g(i + 1, j);
                m_tVertices[k][2] = g(i, j + 1);
                m_tVertices[k + 1][0] = g(i + 1, j);
                m_tVertices[k + 1][1] = g(i + 1, j + 1);
                m_tVertices[k + 1][2] = g(i, j + 1);
            }
            for (int n = k; n < k + 2; ++n) {
                updateCentre(n);
                for (int c = 0; c < 3; ++c) {
                    // Fixed at the cut: the picture was drawn at the sprite's own size, so a
                    // vertex position doubles as its place in the texture. These coordinates stay
                    // put while the vertices move away.
                    m_tTexCoords[n][c] = CCPoint(m_tVertices[n][c].x / texW, m_tVertices[n][c].y / texH);
                }
                if (radial) {
                    // Speed grows with distance from the sprite's anchor. With speedVar 4, width
                    // 100 and anchor x 50, a centre at x 75 gets 4 * 25 / 50 = 2.
                    m_tVelocities[n] = CCPoint(speedVar * (m_tCentres[n].x - anchor.x) / (w * 0.5f),
                                               speedVar * (m_tCentres[n].y - anchor.y) / (h * 0.5f));
                }
                ++m_nNumVertices;
            }
        }
    }
    // Shadows are set after a partial cut too, so every piece has one.
    updateShadows();
    return true;
}

void CCShatteredSprite::update(float dt)
{
    for (int k = 0; k < m_nNumVertices; ++k) {
        const CCPoint& v = m_tVelocities[k];
        // The centre moves first because the vertices, once shifted by the same step, turn around
        // its new place.
        m_tCentres[k] = ccpAdd(m_tCentres[k], v);
        for (int c = 0; c < 3; ++c) {
            m_tVertices[k][c] = ccpRotateByAngle(ccpAdd(m_tVertices[k][c], v), m_tCentres[k], m_fSpins[k]);
        }

        if (m_bSlow) {
            if (m_fSpins[k] == 0 && m_tVelocities[k].x == 0 && m_tVelocities[k].y == 0) {
                if (m_nSlowCounter > 0 && std::rand() % m_nSlowCounter == 0) {
                    if (m_nSlowCounter > m_nSlowStep) {
                        // Each release makes the next more likely. Starting at 192 with step 10,
                        // the counter falls to 182, 172 and so on down to 2, and the comparison
                        // keeps it above zero for the modulo.
                        m_nSlowCounter -= m_nSlowStep;
                    }
                    m_tVelocities[k] = randomVelocity();
                    m_fSpins[k] = randomSpin();
                }
            } else if (m_tVelocities[k].x != 0 || m_tVelocities[k].y != 0) {
                // Gravity acts only in slow mode, and on a released piece from the call after its
                // release.
                m_tVelocities[k] = ccpAdd(m_tVelocities[k], m_tGravity);
            }
        }
    }
    if (m_bShadows) {
        // Shadows follow their pieces.
        updateShadows();
    }
    // Done after the loop, since a split shifts the arrays. A percentage of 0 never splits, and
    // 100 tries on each call.
    if (std::rand() % 100 < m_nSubShatterPercent) {
        subShatter();
    }
}

// Cuts one random piece in two through the midpoint of an edge. The corners are rotated until the
// chosen edge runs from c to a, and the texture corners rotate with them so the picture stays in
// place. For (0, 0), (30, 0) and (0, 40) the longest edge joins the last two; its midpoint (15,
// 20) is connected to (0, 0).
void CCShatteredSprite::subShatter()
{
    if (m_nNumVertices > kMaxPieces - 2 || m_nNumVertices < 1) {
        return;
    }
    const int k = std::rand() % m_nNumVertices;
    CCPoint a = m_tVertices[k][0], b = m_tVertices[k][1], c = m_tVertices[k][2];
    CCPoint ta = m_tTexCoords[k][0], tb = m_tTexCoords[k][1], tc = m_tTexCoords[k][2];

    // Split the edge from c back to a: a random one, or the longest.
    if (std::rand() % 100 > 74) {
        while (std::rand() % 3 == 0) {
            CCPoint t = a, tt = ta;
            a = b, ta = tb;
            b = c, tb = tc;
            c = t, tc = tt;
        }
    } else {
        const float ab = squaredDistance(a, b);
        const float bc = squaredDistance(b, c);
        const float ca = squaredDistance(c, a);
        if (ab > bc && ab > ca) {
            CCPoint t = a, tt = ta;
            a = b, ta = tb;
            b = c, tb = tc;
            c = t, tc = tt;
        } else if (bc > ab && bc > ca) {
            CCPoint t = c, tt = tc;
            c = b, tc = tb;
            b = a, tb = ta;
            a = t, ta = tt;
        }
    }

    const CCPoint m = midpoint(c, a);
    const CCPoint tm = midpoint(tc, ta);
    m_tVertices[k][0] = m, m_tVertices[k][1] = b, m_tVertices[k][2] = c;
    m_tTexCoords[k][0] = tm, m_tTexCoords[k][1] = tb, m_tTexCoords[k][2] = tc;
    updateCentre(k);
    // A copy, not a reference, since slot k is overwritten before the second half asks for its
    // velocity.
    const CCPoint v = m_tVelocities[k];

    auto newVelocity = [&]() {
        // Radial halves stay close to their parent's course, within a quarter of the speed
        // variation on each axis; otherwise both get new directions.
        if (m_bRadial) {
            const float x = randf(v.x, 0.25f * m_fSpeedVar);
            const float y = randf(v.y, 0.25f * m_fSpeedVar);
            return CCPoint(x, y);
        }
        return randomVelocity();
    };
    m_tVelocities[k] = newVelocity();
    m_fSpins[k] = randomSpin();

    // Move up from the top so nothing is overwritten before it moves.
    for (int n = m_nNumVertices - 1; n > k; --n) {
        for (int c = 0; c < 3; ++c) {
            m_tVertices[n + 1][c] = m_tVertices[n][c];
            m_tTexCoords[n + 1][c] = m_tTexCoords[n][c];
            m_tColors[n + 1][c] = m_tColors[n][c];
        }
        m_fSpins[n + 1] = m_fSpins[n];
        m_tVelocities[n + 1] = m_tVelocities[n];
        m_tCentres[n + 1] = m_tCentres[n];
    }
    ++m_nNumVertices;

    const int n = k + 1;
    m_tVertices[n][0] = a, m_tVertices[n][1] = b, m_tVertices[n][2] = m;
    m_tTexCoords[n][0] = ta, m_tTexCoords[n][1] = tb, m_tTexCoords[n][2] = tm;
    updateCentre(n);
    m_tVelocities[n] = newVelocity();
    m_fSpins[n] = randomSpin();
    for (int i = 0; i < 3; ++i) {
        m_tColors[n][i] = m_tColors[k][i];
    }

    if (m_bShadows) {
        updateShadows();
    }
}

void CCShatteredSprite::shadowedPieces()
{
    CCRenderTexture* rt = CCRenderTexture::create(64, 64);
    if (!rt) {
        return;
    }
    // One flat, quarter-opaque black, so the pieces' own texture coordinates fetch the same value
    // anywhere and 64 x 64 is enough.
    rt->beginWithClear(0, 0, 0, 0.25f);
    rt->end();
    CCTexture2D* texture = rt->getTexture();
    // The render texture object is not kept, so its texture needs a reference of its own.
    CC_SAFE_RETAIN(texture);
    CC_SAFE_RELEASE(m_pShadowTexture);
    m_pShadowTexture = texture;
    m_bShadows = true;
    updateShadows();
}

void CCShatteredSprite::draw()
{
    CCGLProgram* program = getShaderProgram();
    if (!program) {
        CCLog("No shader program set for this node");
        return;
    }
    if (m_nNumVertices < 1 || !m_pobTexture) {
        return;
    }
    ccGLEnable(m_eGLServerState);
    program->use();
    program->setUniformsForBuiltins();
    ccGLBlendFunc(m_eBlendSrc, m_sBlendFunc.dst);
    ccGLEnableVertexAttribs(kCCAttribFlagPosition | kCCAttribFlagColor | kCCAttribFlagTexCoords);
    glVertexAttribPointer(kCCAttribLocationTexCoords, 2, GL_FLOAT, GL_FALSE, 0, m_tTexCoords);
    glVertexAttribPointer(kCCAttribLocationColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, m_tColors);

    const GLsizei count = static_cast<GLsizei>(m_nNumVertices * 3);
    // Shadows go first to lie under the pieces. Both passes share the texture coordinates and
    // colours set above; only the position array and the bound texture change.
    if (m_bShadows && m_pShadowTexture) {
        ccGLBindTexture2D(m_pShadowTexture->getName());
        glVertexAttribPointer(kCCAttribLocationPosition, 2, GL_FLOAT, GL_FALSE, 0, m_tShadowVertices);
        glDrawArrays(GL_TRIANGLES, 0, count);
        ++g_uNumberOfDraws;
    }
    ccGLBindTexture2D(m_pobTexture->getName());
    glVertexAttribPointer(kCCAttribLocationPosition, 2, GL_FLOAT, GL_FALSE, 0, m_tVertices);
    glDrawArrays(GL_TRIANGLES, 0, count);
    ++g_uNumberOfDraws;
}

} // namespace extension
} // namespace stage2d
