#ifndef STAGE2D_TESTS_TEXT_INPUT_NODE_IMETESTSUPPORT_H
#define STAGE2D_TESTS_TEXT_INPUT_NODE_IMETESTSUPPORT_H

#include <string>
#include <vector>

#include "text_input_node/CCIMEDispatcher.h"

namespace stage2d {
namespace test {

// An input-method delegate that writes every call it gets into a log shared
// with others ("A:attached", "B:insert hé", ...), and keeps the last
// keyboard notification.
class RecordingIMEDelegate : public CCIMEDelegate {
public:
    RecordingIMEDelegate(const std::string& name, std::vector<std::string>* pLog) : m_name(name), m_pLog(pLog) {}

    bool canAttach = true;
    bool canDetach = true;
    CCIMEKeyboardNotificationInfo lastInfo;

    // the dispatcher's entry points, open for the tests
    using CCIMEDelegate::deleteBackward;
    using CCIMEDelegate::insertText;

protected:
    bool canAttachWithIME() override { return canAttach; }
    bool canDetachWithIME() override { return canDetach; }
    void didAttachWithIME() override { log("attached"); }
    void didDetachWithIME() override { log("detached"); }
    void insertText(const char* text, int len) override { log("insert " + std::string(text, len)); }
    void deleteBackward() override { log("delete"); }
    void keyboardWillShow(CCIMEKeyboardNotificationInfo& info) override { note("willShow", info); }
    void keyboardDidShow(CCIMEKeyboardNotificationInfo& info) override { note("didShow", info); }
    void keyboardWillHide(CCIMEKeyboardNotificationInfo& info) override { note("willHide", info); }
    void keyboardDidHide(CCIMEKeyboardNotificationInfo& info) override { note("didHide", info); }

private:
    void log(const std::string& what) { m_pLog->push_back(m_name + ":" + what); }
    void note(const std::string& what, CCIMEKeyboardNotificationInfo& info)
    {
        lastInfo = info;
        log(what);
    }

    std::string m_name;
    std::vector<std::string>* m_pLog;
};

} // namespace test
} // namespace stage2d

#endif
