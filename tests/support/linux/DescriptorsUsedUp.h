#ifndef STAGE2D_TESTS_SUPPORT_LINUX_DESCRIPTORSUSEDUP_H
#define STAGE2D_TESTS_SUPPORT_LINUX_DESCRIPTORSUSEDUP_H

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

// While it lives the process has no descriptor left: the next file opened
// fails (EMFILE), as in a game that holds too many.
class DescriptorsUsedUp {
public:
    DescriptorsUsedUp()
    {
        getrlimit(RLIMIT_NOFILE, &m_limit);
        const int lowestFree = open("/dev/null", O_RDONLY | O_CLOEXEC);
        close(lowestFree);
        struct rlimit held = m_limit;
        held.rlim_cur = static_cast<rlim_t>(lowestFree);
        setrlimit(RLIMIT_NOFILE, &held);
        m_held = lowestFree;
    }
    ~DescriptorsUsedUp() { setrlimit(RLIMIT_NOFILE, &m_limit); }
    DescriptorsUsedUp(const DescriptorsUsedUp&) = delete;
    DescriptorsUsedUp& operator=(const DescriptorsUsedUp&) = delete;

    // the limit while it lives
    int held() const { return m_held; }

private:
    struct rlimit m_limit;
    int m_held = 0;
};

#endif
