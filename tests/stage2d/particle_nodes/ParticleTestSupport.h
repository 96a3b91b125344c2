/*
 * Supplies particle tests with systems to observe and with effect data to load. The recording
 * system stores the arguments of each particle update instead of drawing them, so a test can step
 * a system and then inspect what it produced. The fixture holds a reference to each system passed
 * through its tracking helper and gives it up at teardown, before the base fixture ends. The
 * remaining helpers build input in memory: PNG bytes, their base64 text, and an editable property
 * list that becomes XML only when its text is requested.
 */
#ifndef STAGE2D_TESTS_PARTICLE_NODES_PARTICLETESTSUPPORT_H
#define STAGE2D_TESTS_PARTICLE_NODES_PARTICLETESTSUPPORT_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "particle_nodes/CCParticleBatchNode.h"
#include "particle_nodes/CCParticleExamples.h"
#include "particle_nodes/CCParticleSystem.h"
#include "particle_nodes/CCParticleSystemQuad.h"
#include "platform/linux/CCPngWriter.h"
#include "stage2d/sprite_nodes/SpriteTestSupport.h"

namespace stage2d {
namespace test {

// One draw of the particle generator: r in [-1, 1).
inline float nextSpread()
{
    // Each call takes one value from the shared rand() sequence, so equal seeds and an equal order
    // of draws give equal results. A rand() of 0 gives -1, and 1073741824 (half of 2^31) gives 0.
    return 2.0f * (static_cast<float>(rand()) * (1.0f / 2147483648.0f)) - 1.0f;
}

// A particle system that keeps what its hooks were given.
class RecordingParticles : public CCParticleSystem {
public:
    // The result is autoreleased: a caller that needs it beyond the current pool must retain it,
    // as track() does.
    static RecordingParticles* create(unsigned int count)
    {
        RecordingParticles* system = new RecordingParticles();
        system->initWithTotalParticles(count);
        system->autorelease();
        return system;
    }

    void updateQuadWithParticle(sCCParticle* particle, const CCPoint& newPosition) override
    {
        // Stores a copy, so later changes to the system's particle do not alter the record. Both
        // vectors grow in the same call, so equal indexes belong together. They accumulate over
        // updates until a test clears them.
        seen.push_back(*particle);
        positions.push_back(newPosition);
    }
    void postStep() override { ++postSteps; }

    std::vector<sCCParticle> seen;
    std::vector<CCPoint> positions;
    int postSteps = 0;
};

// Sprite fixture that also ends the updates of the systems a test tracks
// (the scheduler keeps them alive otherwise).
class ParticleTest : public SpriteTest {
protected:
    void TearDown() override
    {
        // The reference taken by track() keeps the node valid while it is unscheduled; release()
        // comes last because it may destroy the node. The base teardown follows once these
        // references are gone.
        for (CCNode* node : m_tracked) {
            node->unscheduleUpdate();
            node->release();
        }
        m_tracked.clear();
        SpriteTest::TearDown();
    }

    // Null is passed through untracked, and the concrete type is kept so calls can be chained.
    // Tracking a node twice is balanced, since each entry has its own retain and release.
    template <typename T>
    T* track(T* node)
    {
        if (node) {
            node->retain();
            m_tracked.push_back(node);
        }
        return node;
    }

    // A gravity system without spread: one particle per second by default.
    RecordingParticles* plainSystem(unsigned int count = 10)
    {
        RecordingParticles* system = track(RecordingParticles::create(count));
        // With a life of 100 seconds and one particle per second, the default ten particles are
        // emitted in about ten seconds, long before the first expires. Tests that need particles
        // to die must shorten the life.
        system->setLife(100);
        system->setEmissionRate(1);
        system->setDuration(kCCParticleDurationInfinity);
        system->setEndSize(kCCParticleStartSizeEqualToEndSize);
        return system;
    }

    // PNG bytes of a solid RGBA image.
    static Bytes pngBytes(int w, int h, unsigned char r, unsigned char g, unsigned char b, unsigned char a)
    {
        // The PNG writer takes a path, so the image passes through a file; the folder object stays
        // in scope until the bytes have been read back.
        ScratchDir dir;
        // The cast comes first so the whole product is computed as size_t; a 2 by 3 image takes 24
        // bytes.
        std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 4);
        for (size_t i = 0; i < pixels.size(); i += 4) {
            pixels[i] = r;
            pixels[i + 1] = g;
            pixels[i + 2] = b;
            pixels[i + 3] = a;
        }
        const std::string path = dir.file("t.png");
        // A failed write marks the test as failed but does not stop it, because the fatal ASSERT
        // form cannot be used in a function that returns a value.
        EXPECT_TRUE(writePngRGBA(path.c_str(), pixels.data(), w, h, false));
        std::ifstream in(path, std::ios::binary);
        // Stream buffer iterators read raw bytes; formatted extraction would skip those that look
        // like whitespace.
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    static std::string base64(const Bytes& data)
    {
        static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string out;
        size_t i = 0;
        // Adding to i rather than subtracting from size() avoids unsigned wraparound on short
        // input; empty data skips every branch and gives an empty string.
        for (; i + 2 < data.size(); i += 3) {
            // Three bytes form 24 bits, cut into four 6-bit indexes: 77, 97, 110 become 19, 22, 5,
            // 46, or "TWFu".
            const unsigned v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
            out += table[(v >> 18) & 63];
            out += table[(v >> 12) & 63];
            out += table[(v >> 6) & 63];
            out += table[v & 63];
        }
        if (i + 1 == data.size()) {
            // One byte left over gives two characters and two pads: 77 becomes "TQ==".
            const unsigned v = data[i] << 16;
            out += table[(v >> 18) & 63];
            out += table[(v >> 12) & 63];
            out += "==";
        } else if (i + 2 == data.size()) {
            // Two bytes left over give three characters and one pad: 77, 97 become "TWE=".
            const unsigned v = (data[i] << 16) | (data[i + 1] << 8);
            out += table[(v >> 18) & 63];
            out += table[(v >> 12) & 63];
            out += table[(v >> 6) & 63];
            out += "=";
        }
        return out;
    }

    // A property list of a particle effect; every value is written as the
    // element given with it ("real", "integer", "string", "true", "false").
    struct Plist {
        // Each entry is a key, then its element name and text; text() writes them in this order.
        std::vector<std::pair<std::string, std::pair<std::string, std::string>>> entries;

        Plist& real(const std::string& key, double v)
        {
            char text[64];
            // Nine significant digits are enough for a float to survive the trip through text,
            // while short values stay short: 0.1 is written as "0.1".
            snprintf(text, sizeof text, "%.9g", v);
            return set(key, "real", text);
        }
        Plist& integer(const std::string& key, long long v) { return set(key, "integer", std::to_string(v)); }
        Plist& string(const std::string& key, const std::string& v) { return set(key, "string", v); }
        // An existing key is overwritten where it stands, element name included, so a test can
        // change one value of a ready list, or give it another type, without producing a duplicate
        // key.
        Plist& set(const std::string& key, const std::string& kind, const std::string& text)
        {
            for (auto& e : entries) {
                if (e.first == key) {
                    e.second = {kind, text};
                    return *this;
                }
            }
            entries.push_back({key, {kind, text}});
            return *this;
        }
        // A missing key is ignored. Stopping at the first match suffices because set() keeps keys
        // unique, and it also avoids going on with shifted indexes.
        Plist& erase(const std::string& key)
        {
            for (size_t i = 0; i < entries.size(); ++i) {
                if (entries[i].first == key) {
                    entries.erase(entries.begin() + static_cast<long>(i));
                    break;
                }
            }
            return *this;
        }

        std::string text() const
        {
            std::string out =
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                "<plist version=\"1.0\">\n<dict>\n";
            for (const auto& e : entries) {
                out += "<key>" + e.first + "</key>";
                // Booleans are empty elements whose name is the value, so any text stored with
                // them is ignored.
                if (e.second.first == "true" || e.second.first == "false") {
                    out += "<" + e.second.first + "/>\n";
                } else {
                    out += "<" + e.second.first + ">" + e.second.second + "</" + e.second.first + ">\n";
                }
            }
            out += "</dict>\n</plist>\n";
            return out;
        }
    };

    // A complete gravity-mode effect with distinct values.
    static Plist gravityPlist()
    {
        Plist p;
        // Every setter returns the same list, so the chain fills p. The list is returned by value,
        // leaving each test free to replace or erase entries in its own copy.
        p.integer("maxParticles", 40)
            .real("angle", 90)
            .real("angleVariance", 10)
            .real("duration", 2.5)
            .integer("blendFuncSource", 770)
            .integer("blendFuncDestination", 1)
            .real("startColorRed", 0.1)
            .real("startColorGreen", 0.2)
            .real("startColorBlue", 0.3)
            .real("startColorAlpha", 0.4)
            .real("startColorVarianceRed", 0.01)
            .real("startColorVarianceGreen", 0.02)
            .real("startColorVarianceBlue", 0.03)
            .real("startColorVarianceAlpha", 0.04)
            .real("finishColorRed", 0.5)
            .real("finishColorGreen", 0.6)
            .real("finishColorBlue", 0.7)
            .real("finishColorAlpha", 0.8)
            .real("finishColorVarianceRed", 0.05)
            .real("finishColorVarianceGreen", 0.06)
            .real("finishColorVarianceBlue", 0.07)
            .real("finishColorVarianceAlpha", 0.08)
            .real("startParticleSize", 32)
            .real("startParticleSizeVariance", 4)
            .real("finishParticleSize", -1)
            .real("finishParticleSizeVariance", 2)
            .real("sourcePositionx", 160)
            .real("sourcePositiony", 240)
            .real("sourcePositionVariancex", 7)
            .real("sourcePositionVariancey", 8)
            .real("rotationStart", 11)
            .real("rotationStartVariance", 12)
            .real("rotationEnd", 13)
            .real("rotationEndVariance", 14)
            .integer("emitterType", 0)
            .real("maxRadius", 100)
            .real("maxRadiusVariance", 5)
            .real("minRadius", 10)
            .real("rotatePerSecond", 30)
            .real("rotatePerSecondVariance", 3)
            .real("gravityx", 15)
            .real("gravityy", -25)
            .real("speed", 60)
            .real("speedVariance", 6)
            .real("radialAcceleration", -20)
            .real("radialAccelVariance", 2)
            .real("tangentialAcceleration", 30)
            .real("tangentialAccelVariance", 3)
            .set("rotationIsDir", "true", "")
            .real("particleLifespan", 4)
            .real("particleLifespanVariance", 0.5)
            .string("textureFileName", "")
            .string("textureImageData", "");
        return p;
    }

    // Owns one reference per entry, given up in TearDown().
    std::vector<CCNode*> m_tracked;
};

} // namespace test
} // namespace stage2d

#endif
