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
# whose name ends in one of the given endings, sorted; files below the
# EXCLUDE folders are left out.
function(stage2d_collect_sources out)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "FOLDERS;ENDINGS;EXCLUDE")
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
    foreach(dir IN LISTS ARG_EXCLUDE)
      get_filename_component(dir "${dir}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
      set(kept)
      foreach(file IN LISTS found)
        string(FIND "${file}" "${dir}/" at)
        if(NOT at EQUAL 0)
          list(APPEND kept "${file}")
        endif()
      endforeach()
      set(found ${kept})
    endforeach()
    list(SORT found)
  endif()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# stage2d_add_library(<target>
#     [OBJECT]                  objects only, archived by the target that links it
#     [FOLDERS <dir>...]        folders whose .cpp and .c files are the sources (default: .)
#     [EXCLUDE <dir>...]        folders below those whose sources are another target's
#     [SOURCES <file>...]       further sources, listed by hand
#     [GENERATED <file>...]     build outputs compiled in; their warnings never fail the build
#     [INCLUDE_DIRS <dir>...]   public include roots (default: the current source folder)
#     [PUBLIC <lib>...]         libraries whose headers the library's own headers include
#     [PRIVATE <lib>...]        everything else the library uses
#     [INTERFACE <name>])       an interface target carrying the include roots and
#                               PUBLIC libraries, which the library links publicly:
#                               what the library links in turn (a script library it
#                               opens, which calls back into it) compiles against
#                               its headers through that, without a link cycle
# A static library.
function(stage2d_add_library name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "OBJECT" "INTERFACE"
                        "FOLDERS;EXCLUDE;SOURCES;GENERATED;INCLUDE_DIRS;PUBLIC;PRIVATE")
  if(NOT ARG_FOLDERS)
    set(ARG_FOLDERS .)
  endif()
  stage2d_collect_sources(sources FOLDERS ${ARG_FOLDERS} EXCLUDE ${ARG_EXCLUDE} ENDINGS .cpp .c)
  if(ARG_OBJECT)
    add_library(${name} OBJECT ${sources} ${ARG_SOURCES} ${ARG_GENERATED})
  else()
    add_library(${name} STATIC ${sources} ${ARG_SOURCES} ${ARG_GENERATED})
  endif()
  # Sources are compiled sixteen to a unit, as the test files are: the
  # engine's and the standard library's headers, most of what a source's
  # compile reads, are then read once per unit (eight to a unit took a
  # tenth longer to build the libraries on two cores). Names at file scope must
  # therefore differ between the sources of a library, anonymous namespaces
  # included. Generated bindings are large units of their own already.
  # Sources in linux/ folders are compiled alone: what they include of the
  # system (X11's macros such as Status, None and Bool) or define over it
  # (the GL dispatch's own names) would reach the sources after them.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
  target_compile_options(${name} PRIVATE $<$<AND:$<CXX_COMPILER_ID:GNU>,$<COMPILE_LANGUAGE:CXX>>:-Wno-subobject-linkage>)
  set(system_sources ${sources} ${ARG_SOURCES})
  list(FILTER system_sources INCLUDE REGEX "(^|/)linux/")
  if(system_sources)
    set_source_files_properties(${system_sources} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
  if(ARG_GENERATED)
    set_source_files_properties(${ARG_GENERATED} PROPERTIES GENERATED TRUE SKIP_UNITY_BUILD_INCLUSION ON)
    set(_compiled ${ARG_GENERATED})
    list(FILTER _compiled INCLUDE REGEX "\\.(c|cc|cpp|cxx)$")
    if(_compiled)
      set_source_files_properties(${_compiled} PROPERTIES COMPILE_OPTIONS "-Wno-error")
    endif()
  endif()
  if(NOT ARG_INCLUDE_DIRS)
    set(ARG_INCLUDE_DIRS .)
  endif()
  set(public ${name})
  set(scope PUBLIC)
  if(ARG_INTERFACE)
    add_library(${ARG_INTERFACE} INTERFACE)
    set(public ${ARG_INTERFACE})
    set(scope INTERFACE)
    target_link_libraries(${name} PUBLIC ${ARG_INTERFACE})
    set_target_properties(${name} PROPERTIES STAGE2D_INTERFACE ${ARG_INTERFACE})
  endif()
  foreach(dir IN LISTS ARG_INCLUDE_DIRS)
    get_filename_component(dir "${dir}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    target_include_directories(${public} ${scope} "${dir}")
  endforeach()
  target_link_libraries(${public} ${scope} ${ARG_PUBLIC})
  target_link_libraries(${name} PRIVATE ${ARG_PRIVATE})
endfunction()

# stage2d_add_script_library(<target>
#     LIBRARY <name>            the script library's name: its opener is tolua_<name>_open
#     DECLARATIONS <file>       its main declaration file, which includes the others
#                               ($pfile) in registration order; every .pkg file of
#                               that folder and below is a dependency
#     [CHUNKS <n>]              sources the binding functions are spread over (default 4)
#     [OPENED_BY <target>]      the library whose code opens this one (and which this
#                               one calls): the bindings become part of that target
#                               and see it through its INTERFACE target
#     [stage2d_add_library arguments: FOLDERS, SOURCES, INCLUDE_DIRS, PUBLIC, PRIVATE])
# A library holding the generated bindings and the hand-written functions
# declared with them: the sources of the declarations' folder (FOLDERS
# and INCLUDE_DIRS default to it). tolua++ turns the declarations into one
# source at build time and tools/tolua_fixup.py makes it the project's own
# (tracked pushes, handler ids, saturating numbers, nil refusal) and splits
# it; the outputs stay in the build folder.
function(stage2d_add_script_library name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "LIBRARY;DECLARATIONS;CHUNKS;OPENED_BY" "FOLDERS;INCLUDE_DIRS")
  if(NOT ARG_LIBRARY OR NOT ARG_DECLARATIONS)
    message(FATAL_ERROR "stage2d_add_script_library(${name}): LIBRARY and DECLARATIONS are required")
  endif()
  get_filename_component(folder "${ARG_DECLARATIONS}" DIRECTORY)
  if(NOT folder)
    set(folder .)
  endif()
  if(NOT ARG_FOLDERS)
    set(ARG_FOLDERS "${folder}")
  endif()
  if(NOT ARG_INCLUDE_DIRS)
    set(ARG_INCLUDE_DIRS "${folder}")
  endif()
  stage2d_generate_script_library(generated "${ARG_LIBRARY}" "${ARG_DECLARATIONS}" "${ARG_CHUNKS}")
  set(kind)
  if(ARG_OPENED_BY)
    set(kind OBJECT)
  endif()
  stage2d_add_library(${name} ${kind} FOLDERS ${ARG_FOLDERS} INCLUDE_DIRS ${ARG_INCLUDE_DIRS}
                      ${ARG_UNPARSED_ARGUMENTS} GENERATED ${generated})
  target_include_directories(${name} PRIVATE "${CMAKE_CURRENT_BINARY_DIR}/tolua_${ARG_LIBRARY}")
  if(ARG_OPENED_BY)
    get_target_property(opener_interface ${ARG_OPENED_BY} STAGE2D_INTERFACE)
    if(NOT opener_interface)
      message(FATAL_ERROR "stage2d_add_script_library(${name}): ${ARG_OPENED_BY} has no INTERFACE target")
    endif()
    target_link_libraries(${name} PUBLIC ${opener_interface})
    target_link_libraries(${ARG_OPENED_BY} PUBLIC ${name})
  endif()
endfunction()

# The generation step of the one above: the custom command running tolua++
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
# (support/linux/HttpFixtureServer.h) and talk to it with libcurl. Their
# HTTPS cases make a certificate with the openssl command, and skip without
# it.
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

# stage2d_fast_start(<executable>)
# Links a program the tests start at a fixed address: a position-independent
# one spends most of its start (half a second of CPU with the sanitizers)
# relocating itself, and the tests start a process per folder, per Lua
# script, per death test, and the client for each of its runs.
# ThreadSanitizer builds stay position-independent, as it expects.
function(stage2d_fast_start name)
  if(NOT STAGE2D_TSAN)
    target_link_options(${name} PRIVATE -no-pie)
  endif()
endfunction()
