#ifndef STAGE2D_TESTS_SUPPORT_BAREVIEW_H
#define STAGE2D_TESTS_SUPPORT_BAREVIEW_H

#include <string>

#include "platform/CCEGLViewProtocol.h"

namespace stage2d {
namespace test {

// The view protocol with the platform half left out: sizes, policies and
// touch handling only.
class BareView : public CCEGLViewProtocol {
public:
    void end() override {}
    bool isOpenGLReady() override { return true; }
    void swapBuffers() override {}
    void setIMEKeyboardState(bool) override {}
    std::string viewName() const { return m_szViewName; }
};

} // namespace test
} // namespace stage2d

#endif
