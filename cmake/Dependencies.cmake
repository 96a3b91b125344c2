# Every third-party library comes from Debian packages (tools/install-deps.sh).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
# The build runs its scripts with the interpreter itself, not through a
# version manager's stand-in for it (pyenv's shim, first in the PATH, takes
# over a second to start one).
if(NOT DEFINED Python3_EXECUTABLE)
  find_program(STAGE2D_PYTHON3_COMMAND python3)
  if(STAGE2D_PYTHON3_COMMAND)
    execute_process(COMMAND "${STAGE2D_PYTHON3_COMMAND}" -c "import sys; print(sys.executable)"
                    OUTPUT_VARIABLE interpreter OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE interpreter_found ERROR_QUIET)
    if(interpreter_found EQUAL 0 AND IS_ABSOLUTE "${interpreter}" AND EXISTS "${interpreter}")
      set(Python3_EXECUTABLE "${interpreter}" CACHE FILEPATH "The Python 3 interpreter the build runs its scripts with")
    endif()
  endif()
endif()
find_package(Python3 REQUIRED COMPONENTS Interpreter)

pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl)
pkg_check_modules(GLESV2 REQUIRED IMPORTED_TARGET glesv2)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
pkg_check_modules(XEXT REQUIRED IMPORTED_TARGET xext)
pkg_check_modules(XSS REQUIRED IMPORTED_TARGET xscrnsaver)
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
pkg_check_modules(XRANDR REQUIRED IMPORTED_TARGET xrandr)
# (the bunnymark counts the frames reaching its window's server)
pkg_check_modules(XDAMAGE REQUIRED IMPORTED_TARGET xdamage)

find_path(UTHASH_INCLUDE_DIR uthash.h REQUIRED)

pkg_check_modules(TINYXML2 REQUIRED IMPORTED_TARGET tinyxml2)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(LIBMD REQUIRED IMPORTED_TARGET libmd)
pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebp)
pkg_check_modules(JPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(TIFF REQUIRED IMPORTED_TARGET libtiff-4)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(OPENAL REQUIRED IMPORTED_TARGET openal)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)

# The script host: Debian's Lua built as C++ (a Lua error unwinds C++ frames
# with their destructors) and the static tolua++ runtime linked against it, so
# the process holds one Lua runtime.
pkg_check_modules(LUA REQUIRED IMPORTED_TARGET lua5.1-c++)
find_path(TOLUA_INCLUDE_DIR tolua++.h REQUIRED)
find_library(TOLUA_LIBRARY NAMES libtolua++5.1.a tolua++5.1 REQUIRED)
# the generator of the script libraries (stage2d_add_script_library)
find_program(TOLUA_GENERATOR NAMES tolua++5.1 REQUIRED)
add_library(Stage2d::tolua INTERFACE IMPORTED)
target_include_directories(Stage2d::tolua INTERFACE "${TOLUA_INCLUDE_DIR}")
# Lua from its static archive: a bound call makes a dozen or more calls into
# the Lua API, which through the shared library each pass the PLT.
find_library(LUA_STATIC_LIBRARY NAMES liblua5.1-c++.a REQUIRED)
target_include_directories(Stage2d::tolua INTERFACE ${LUA_INCLUDE_DIRS})
target_link_libraries(Stage2d::tolua INTERFACE "${TOLUA_LIBRARY}" "${LUA_STATIC_LIBRARY}" dl m)
# stage2d_export_lua_api(<executable>...)
# A program running scripts exports the Lua API (lua_*, luaL_*, luaopen_*), as
# the stock interpreter does, so that a Lua C module it loads with `require`
# (built against no Lua library, as Debian builds them) binds to the one Lua
# in the process. A list rather than every symbol: the rest stays hidden and
# the program's own calls into Lua stay direct.
function(stage2d_export_lua_api)
  foreach(target IN LISTS ARGN)
    target_link_options(${target} PRIVATE "LINKER:--dynamic-list=${PROJECT_SOURCE_DIR}/cmake/LuaApi.dynlist")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${PROJECT_SOURCE_DIR}/cmake/LuaApi.dynlist")
  endforeach()
endfunction()
# Boost: filesystem for the script host's file helpers; for networking, asio
# (header-only) over Boost.System, the I/O threads on Boost.Thread.
find_package(Boost 1.74 REQUIRED COMPONENTS filesystem thread system)
# libcurl (OpenSSL build): the file downloader and the HTTP request client.
pkg_check_modules(LIBCURL REQUIRED IMPORTED_TARGET libcurl)
