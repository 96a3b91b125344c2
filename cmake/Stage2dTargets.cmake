# The project's target helpers. Every library, test suite and benchmark is
# declared through them, so a new subsystem is a few lines:
#
#   stage2d_add_library(stage2d_net FOLDERS Classes INCLUDE_DIRS Classes
#                       PUBLIC stage2d PRIVATE PkgConfig::LIBCURL)
#   stage2d_add_test_suite(net_tests FOLDERS Net LIBS stage2d_net)
#
# Sources are found by one glob here (re-run at build time when files come
# and go), never by a glob of each target's own.

# Every file below the given folders (relative to the current source folder)
# whose name ends in one of the given endings, sorted.
function(stage2d_collect_sources out)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "FOLDERS;ENDINGS")
  set(patterns)
  foreach(dir IN LISTS ARG_FOLDERS)
    get_filename_component(dir "${dir}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    foreach(ending IN LISTS ARG_ENDINGS)
      list(APPEND patterns "${dir}/*${ending}")
    endforeach()
  endforeach()
  set(found)
  if(patterns)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${patterns})
    list(SORT found)
  endif()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# stage2d_add_library(<target>
#     [FOLDERS <dir>...]        folders whose .cpp and .c files are the sources (default: .)
#     [SOURCES <file>...]       further sources, listed by hand
#     [GENERATED <file>...]     build outputs compiled in; their warnings never fail the build
#     [INCLUDE_DIRS <dir>...]   public include roots (default: the current source folder)
#     [PUBLIC <lib>...]         libraries whose headers the library's own headers include
#     [PRIVATE <lib>...])       everything else the library uses
# A static library.
function(stage2d_add_library name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "FOLDERS;SOURCES;GENERATED;INCLUDE_DIRS;PUBLIC;PRIVATE")
  if(NOT ARG_FOLDERS)
    set(ARG_FOLDERS .)
  endif()
  stage2d_collect_sources(sources FOLDERS ${ARG_FOLDERS} ENDINGS .cpp .c)
  add_library(${name} STATIC ${sources} ${ARG_SOURCES} ${ARG_GENERATED})
  if(ARG_GENERATED)
    set_source_files_properties(${ARG_GENERATED} PROPERTIES GENERATED TRUE)
    set(_compiled ${ARG_GENERATED})
    list(FILTER _compiled INCLUDE REGEX "\\.(c|cc|cpp|cxx)$")
    if(_compiled)
      set_source_files_properties(${_compiled} PROPERTIES COMPILE_OPTIONS "-Wno-error")
    endif()
  endif()
  if(NOT ARG_INCLUDE_DIRS)
    set(ARG_INCLUDE_DIRS .)
  endif()
  foreach(dir IN LISTS ARG_INCLUDE_DIRS)
    get_filename_component(dir "${dir}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    target_include_directories(${name} PUBLIC "${dir}")
  endforeach()
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
endfunction()

# stage2d_add_script_library(<target>
#     LIBRARY <name>            the script library's name: its opener is tolua_<name>_open
#     DECLARATIONS <file>       its main declaration file, which includes the others
#                               ($pfile) in registration order; every .pkg file of
#                               that folder and below is a dependency
#     [CHUNKS <n>]              sources the binding functions are spread over (default 4)
#     [stage2d_add_library arguments: FOLDERS, SOURCES, INCLUDE_DIRS, PUBLIC, PRIVATE])
# A static library holding the generated bindings and the hand-written
# sources found as for stage2d_add_library. tolua++ turns the declarations
# into one source at build time and tools/tolua_fixup.py makes it the
# project's own (tracked pushes, handler ids, saturating numbers, nil
# refusal) and splits it; the outputs stay in the build folder.
function(stage2d_add_script_library name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "LIBRARY;DECLARATIONS;CHUNKS" "")
  if(NOT ARG_LIBRARY OR NOT ARG_DECLARATIONS)
    message(FATAL_ERROR "stage2d_add_script_library(${name}): LIBRARY and DECLARATIONS are required")
  endif()
  stage2d_generate_script_library(generated "${ARG_LIBRARY}" "${ARG_DECLARATIONS}" "${ARG_CHUNKS}")
  stage2d_add_library(${name} ${ARG_UNPARSED_ARGUMENTS} GENERATED ${generated})
  target_include_directories(${name} PRIVATE "${CMAKE_CURRENT_BINARY_DIR}/tolua_${ARG_LIBRARY}")
endfunction()

# stage2d_add_script_bindings(<target> LIBRARY <name> DECLARATIONS <file> [CHUNKS <n>])
# A further script library generated into an existing library target (one
# whose hand-written sources the bindings call), as stage2d_add_script_library
# generates its own.
function(stage2d_add_script_bindings name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "LIBRARY;DECLARATIONS;CHUNKS" "")
  if(NOT ARG_LIBRARY OR NOT ARG_DECLARATIONS)
    message(FATAL_ERROR "stage2d_add_script_bindings(${name}): LIBRARY and DECLARATIONS are required")
  endif()
  stage2d_generate_script_library(generated "${ARG_LIBRARY}" "${ARG_DECLARATIONS}" "${ARG_CHUNKS}")
  target_sources(${name} PRIVATE ${generated})
  set_source_files_properties(${generated} PROPERTIES GENERATED TRUE)
  set(_compiled ${generated})
  list(FILTER _compiled INCLUDE REGEX "\\.cpp$")
  set_source_files_properties(${_compiled} PROPERTIES COMPILE_OPTIONS "-Wno-error")
  target_include_directories(${name} PRIVATE "${CMAKE_CURRENT_BINARY_DIR}/tolua_${ARG_LIBRARY}")
endfunction()

# The generation step of the two above: the custom command running tolua++
# and the fix-up pass; `out` receives the generated files. The library's
# reference page is written beside (docs/reference/ of the build folder),
# and its name kept in the global property STAGE2D_SCRIPT_LIBRARIES.
function(stage2d_generate_script_library out library declarations chunks)
  if(NOT chunks)
    set(chunks 4)
  endif()
  get_filename_component(main "${declarations}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  get_filename_component(dir "${main}" DIRECTORY)
  file(GLOB_RECURSE pkgs CONFIGURE_DEPENDS "${dir}/*.pkg")
  set(dest "${CMAKE_CURRENT_BINARY_DIR}/tolua_${library}")
  set(base "Lua${library}")
  set(generated "${dest}/${base}_gen.h" "${dest}/${base}_open.cpp")
  math(EXPR last "${chunks} - 1")
  foreach(i RANGE ${last})
    list(APPEND generated "${dest}/${base}_${i}.cpp")
  endforeach()
  add_custom_command(
    OUTPUT ${generated}
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${dest}"
    COMMAND "${CMAKE_COMMAND}" -E rm -f "${dest}/${base}_raw.cpp"
    COMMAND "${TOLUA_GENERATOR}" -n "${library}" -o "${dest}/${base}_raw.cpp" "${main}"
    COMMAND Python3::Interpreter "${CMAKE_SOURCE_DIR}/tools/tolua_fixup.py" --lib "${library}"
            --base "${base}" --chunks "${chunks}" "${dest}/${base}_raw.cpp" "${dest}"
    DEPENDS ${pkgs} "${CMAKE_SOURCE_DIR}/tools/tolua_fixup.py"
    WORKING_DIRECTORY "${dir}"
    COMMENT "Generating the script library ${library}"
    VERBATIM)
  set(${out} ${generated} PARENT_SCOPE)

  # The library's reference page, from the same declarations, and the index
  # of its names that a script test checks against the library itself.
  set(reference "${CMAKE_BINARY_DIR}/docs/reference")
  add_custom_command(
    OUTPUT "${reference}/${library}.md" "${reference}/${library}.lua"
    COMMAND Python3::Interpreter "${CMAKE_SOURCE_DIR}/tools/script_reference.py" --library "${library}"
            --markdown "${reference}/${library}.md" --index "${reference}/${library}.lua" "${main}"
    DEPENDS ${pkgs} "${CMAKE_SOURCE_DIR}/tools/script_reference.py"
    COMMENT "Writing the script reference of ${library}"
    VERBATIM)
  add_custom_target(script_reference_${library} ALL
    DEPENDS "${reference}/${library}.md" "${reference}/${library}.lua")
  set_property(GLOBAL APPEND PROPERTY STAGE2D_SCRIPT_LIBRARIES "${library}")
endfunction()

# stage2d_use_http_fixture(<target>...)
# The targets run the HTTP(S) test server tests/support/http_fixture_server.py
# (started through Boost.Process) and talk to it with libcurl. Their HTTPS
# cases make a certificate with the openssl command, and skip without it.
find_program(STAGE2D_OPENSSL_PROGRAM openssl)
function(stage2d_use_http_fixture)
  set(openssl "")
  if(STAGE2D_OPENSSL_PROGRAM)
    set(openssl "${STAGE2D_OPENSSL_PROGRAM}")
  endif()
  foreach(target IN LISTS ARGN)
    target_compile_definitions(${target} PRIVATE STAGE2D_PYTHON="${Python3_EXECUTABLE}"
      STAGE2D_HTTP_FIXTURE="${PROJECT_SOURCE_DIR}/tests/support/http_fixture_server.py"
      STAGE2D_OPENSSL="${openssl}")
    target_link_libraries(${target} PRIVATE PkgConfig::LIBCURL Boost::filesystem)
  endforeach()
endfunction()
