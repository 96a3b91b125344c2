#ifndef STAGE2D_PLATFORM_LINUX_CCEGLVIEW_H
#define STAGE2D_PLATFORM_LINUX_CCEGLVIEW_H

#include "platform/CCEGLViewProtocol.h"

NS_CC_BEGIN

// The engine's GL view: the protocol's platform operations, forwarded to the
// shared EAGLView.
class CC_DLL CCEGLView : public CCEGLViewProtocol {
public:
    // The one instance, made on first use with the shared EAGLView's size in
    // pixels as its frame (0 x 0 when there is no view yet). It is not
    // allocated: never delete it.
    static CCEGLView* sharedOpenGLView();

    // Whether a shared EAGLView exists.
    virtual bool isOpenGLReady() override;
    // Stops the frame clock and takes the view off the screen.
    virtual void end() override;
    virtual void swapBuffers() override;
    // Open: the view takes the keyboard; closed: it gives it up.
    virtual void setIMEKeyboardState(bool bOpen) override;

    // Points to pixels for the touches and the viewport. Only before the
    // first design resolution is set; afterwards it is a fatal error.
    virtual bool setContentScaleFactor(float contentScaleFactor);

protected:
    CCEGLView();
    virtual ~CCEGLView();
};

NS_CC_END

#endif
