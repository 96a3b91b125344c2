#ifndef STAGE2D_TESTS_SUPPORT_LABELPICTURE_H
#define STAGE2D_TESTS_SUPPORT_LABELPICTURE_H

// What a text label shows, read back from its texture: for the tests that
// hold a label refused on its way to its whole text once memory is back.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "label_nodes/CCLabelTTF.h"
#include "support/GLTestFixture.h"
#include "textures/CCTexture2D.h"

namespace stage2d {
namespace test {

// The bytes of the label's texture; empty without one.
inline std::vector<unsigned char> labelPicture(CCLabelTTF* label)
{
    CCTexture2D* texture = label ? label->getTexture() : nullptr;
    return texture ? readTexture(texture->getName(), static_cast<int>(texture->getPixelsWide()),
                                 static_cast<int>(texture->getPixelsHigh()))
                   : std::vector<unsigned char>();
}

// Whether the label shows its whole text: its texture the very picture of
// a label made of its text, font and size with memory there (every letter,
// each where it belongs), and not an empty one. (The last such picture is
// kept: a sweep asks for the same one at each step.)
inline ::testing::AssertionResult labelDrawnWhole(CCLabelTTF* label)
{
    if (!label) {
        return ::testing::AssertionFailure() << "no label";
    }
    struct Whole {
        std::string key;
        CCSize size;
        std::vector<unsigned char> picture;
    };
    static Whole s_last;
    const std::string text = label->getString();
    const std::string key = text + "\n" + label->getFontName() + "\n" + std::to_string(label->getFontSize());
    if (s_last.key != key) {
        CCLabelTTF* whole = CCLabelTTF::create(text.c_str(), label->getFontName(), label->getFontSize());
        if (!whole || whole->getContentSize().width <= 0) {
            return ::testing::AssertionFailure() << "\"" << text << "\" does not render with memory there";
        }
        s_last.size = whole->getTexture()->getContentSize();
        s_last.picture = labelPicture(whole);
        s_last.key = key;
    }
    const std::vector<unsigned char> shown = labelPicture(label);
    const std::vector<unsigned char>& wanted = s_last.picture;
    const CCSize shownSize = label->getTexture() ? label->getTexture()->getContentSize() : CCSizeZero;
    const CCSize wantedSize = s_last.size;
    if (shownSize.width != wantedSize.width || shownSize.height != wantedSize.height) {
        return ::testing::AssertionFailure()
               << "\"" << text << "\" shown " << shownSize.width << " x " << shownSize.height << ", whole "
               << wantedSize.width << " x " << wantedSize.height;
    }
    if (shown != wanted) {
        size_t differ = 0;
        for (size_t i = 0; i < shown.size() && i < wanted.size(); ++i) {
            differ += shown[i] != wanted[i] ? 1 : 0;
        }
        return ::testing::AssertionFailure() << "\"" << text << "\" shown with " << differ << " of " << wanted.size()
                                             << " bytes other than its whole picture's";
    }
    return ::testing::AssertionSuccess();
}

} // namespace test
} // namespace stage2d

#endif
