#ifndef MOBILEGAME_GAME_SDK_LINUX_CLIENTAWAITEDPROGRAMS_H
#define MOBILEGAME_GAME_SDK_LINUX_CLIENTAWAITEDPROGRAMS_H

// The programs a thread of the process waits for, read from /proc with no
// memory of the heap: the children it runs (and what they run) it waits to
// end (wait4, waitid: that one, or any), and those that hold a pipe it
// reads, writes or polls (read, write, poll, select, epoll and their
// kin). A thread that runs, or waits for anything else, waits for none.
// Also the thread of the process it joins.
class ClientAwaitedPrograms {
public:
    // The processes of what thread `tid` waits for (each program, then the
    // processes it runs), into `pids`; how many, `most` at most.
    static int find(long tid, long* pids, int most);

    // The thread of the process that thread `tid` joins (waits for its
    // end, as pthread_join does: on the word of its id, which the system
    // clears at its end); 0 when it joins none.
    static long joinedThread(long tid);
};

#endif
