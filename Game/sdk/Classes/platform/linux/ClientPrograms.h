#ifndef MOBILEGAME_GAME_SDK_LINUX_CLIENTPROGRAMS_H
#define MOBILEGAME_GAME_SDK_LINUX_CLIENTPROGRAMS_H

// The programs the game runs through io.popen, as the client gives it to
// the game's scripts: Lua's own (a shell runs the command, the file reads
// its output or writes its input, and closing it waits for the program to
// end and says whether the wait succeeded), except at the game's end. Once
// the game has ended, a program still running when its file is closed (by
// the game, or by the script host's own close at the end) is waited for a
// moment at most: what the game wrote to it goes while the program takes
// it, and then it is left running, named in one line. A helper the game
// keeps open (a sleep, a watcher, a local server) so never holds the
// client's end.

#include <string>

struct lua_State;

namespace ClientPrograms {

// Puts the client's io.popen in the script state (a script library's
// opener).
int open(lua_State* L);

// The game has ended: from now on a program is waited for until `seconds`
// from now at most, all of them together.
void gameEnded(double seconds);

// Closes the files of the programs still open, as the script host's close
// would (os.exit ends the process without it).
void closeAll();

// What names the programs left running at the end, for the client's line
// ("not waiting for ..."), empty when there are none. Each is named once.
std::string leftRunningLine();

} // namespace ClientPrograms

#endif
