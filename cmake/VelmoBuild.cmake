# How the tree is put together: the subsystems' feature targets and the precompiled headers.

include(${CMAKE_CURRENT_LIST_DIR}/VelmoLinkRules.cmake)

# velmo_feature_targets(<target>...): targets of a subsystem that the shell links (its core and
# its views). The shell (src/app) reads the list after every other folder is added.
function(velmo_feature_targets)
  set_property(GLOBAL APPEND PROPERTY VELMO_FEATURE_TARGETS ${ARGN})
endfunction()

# Unity builds: each target compiles its sources in batches of up to eight files, one
# compiler run per batch, so the Qt, JSON and GoogleTest headers are parsed once a batch
# instead of once a file. From scratch this is what makes a two-core machine fast enough; a
# change to one file recompiles its batch. Names in a file's anonymous namespace must
# therefore differ from those of the other files of its target.
option(VELMO_UNITY_BUILD "Compile each target's sources in batches (quicker from scratch)" ON)
if(VELMO_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC takes every file of a batch but the first line for a header, and a coroutine's frame
    # that holds a lambda for a header's type with internal linkage.
    add_compile_options(-Wno-subobject-linkage)
  endif()
endif()

# _velmo_compiled_targets_with(<property> <out>): the project's targets that compile sources
# (libraries and programs) and have the property set.
function(_velmo_compiled_targets_with property out)
  _velmo_targets_below(${PROJECT_SOURCE_DIR} targets)
  set(found "")
  foreach(target ${targets})
    get_target_property(value ${target} ${property})
    get_target_property(type ${target} TYPE)
    if(value AND type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY|SHARED_LIBRARY|EXECUTABLE)$")
      list(APPEND found ${target})
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# _velmo_source_paths(<target> <out>): the absolute paths of the target's sources.
function(_velmo_source_paths target out)
  get_target_property(sources ${target} SOURCES)
  get_target_property(folder ${target} SOURCE_DIR)
  set(paths "")
  foreach(source ${sources})
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${folder} OUTPUT_VARIABLE path)
    list(APPEND paths ${path})
  endforeach()
  set(${out} ${paths} PARENT_SCOPE)
endfunction()

# Xlib's macros (None, Bool, Status, CursorShape, …) break any Qt header that follows them, so
# a file that includes an X11 or XCB header, or one of ours named after X11, is compiled on its
# own. Run once every target exists.
function(_velmo_isolate_x11_sources)
  _velmo_compiled_targets_with(UNITY_BUILD targets)
  foreach(target ${targets})
    _velmo_source_paths(${target} paths)
    foreach(path ${paths})
      # Generated sources (resources, moc output) do not exist yet in a fresh tree, and
      # never include X11.
      if(NOT path MATCHES "\\.cpp$" OR NOT EXISTS ${path})
        continue()
      endif()
      file(STRINGS ${path} x11 REGEX "^#include [<\"]([^>\"]*/)?(X11|xcb)")
      if(x11)
        set_source_files_properties(${path} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endforeach()
endfunction()
if(VELMO_UNITY_BUILD)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _velmo_isolate_x11_sources)
endif()

# AUTOMOC only where there is something to moc: a target none of whose files (nor the headers
# named after its sources, which AUTOMOC also reads) declares Q_OBJECT, Q_GADGET or Q_NAMESPACE,
# or includes a moc file, gets no moc step, which would scan its files and compile an empty
# mocs_compilation.cpp, and its compiles need not wait for the libraries it links (a moc step
# waits for them). Most test programs are such targets. Run once every target exists.
function(_velmo_automoc_where_needed)
  _velmo_compiled_targets_with(AUTOMOC targets)
  foreach(target ${targets})
    _velmo_source_paths(${target} paths)
    set(needed FALSE)
    foreach(path ${paths})
      set(files ${path})
      if(path MATCHES "\\.(cpp|cc|cxx)$")
        cmake_path(REMOVE_EXTENSION path LAST_ONLY OUTPUT_VARIABLE stem)
        list(APPEND files ${stem}.h ${stem}.hpp ${stem}_p.h)
      endif()
      foreach(file ${files})
        # Generated sources (resources, moc output) do not exist yet in a fresh tree: keep moc.
        if(NOT EXISTS ${file} AND file STREQUAL path)
          set(needed TRUE)
          break()
        endif()
        if(EXISTS ${file} AND file MATCHES "\\.(h|hpp|cpp|cc|cxx)$")
          file(STRINGS ${file} hits REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE|#[ \t]*include[ \t]*[<\"]([^>\"]*/)?(moc_[^>\"]*\\.cpp|[^>\"]*\\.moc)[>\"]")
          if(hits)
            set(needed TRUE)
            break()
          endif()
        endif()
      endforeach()
      if(needed)
        break()
      endif()
    endforeach()
    if(NOT needed)
      set_target_properties(${target} PROPERTIES AUTOMOC OFF)
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _velmo_automoc_where_needed)

# Precompiled headers for Qt, nlohmann/json and GoogleTest, compiled once per tree into four
# shared headers: for libraries without widgets, libraries with widgets, and test programs
# without and with widgets. Off by default: measured with GCC 12 at -O2 -g, loading a shared
# header (190-260 MB with its debug information) costs more system time than parsing saves in
# a small file (Base64.cpp: 6.9 s of CPU with it, 3.3 s without) and wins little in a large one
# (CalendarPane.cpp: 12.9 s against 14.8 s; GoogleCalendarClientEvents.cpp: 19.8 s against
# 18.6 s), on top of the four headers themselves, so the whole tree builds no faster.
# Sharing a header needs every target compiled with the same flags: -pthread (which libsecret's
# flags ask of the platform folder) is then given to all; any other flag that differs makes
# GCC refuse the header, which fails under -Winvalid-pch -Werror. A target that needs other
# flags sets the target property VELMO_OWN_HEADERS to TRUE.
option(VELMO_PRECOMPILED_HEADERS "Compile Qt, JSON and GoogleTest headers once per tree (slower with GCC 12)" OFF)
if(VELMO_PRECOMPILED_HEADERS)
  add_compile_options(-pthread)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # A precompiled header without its build time inside can come from ccache.
    add_compile_options(-Xclang -fno-pch-timestamp)
  endif()
endif()

set(VELMO_PCH_CORE <QByteArray> <QDateTime> <QDir> <QFile> <QHash> <QList> <QObject> <QPointer> <QString>
  <QStringList> <QTimer> <QUrl> <QUuid> <algorithm> <cmath> <functional> <map> <memory> <nlohmann/json.hpp>
  <optional> <vector>)
set(VELMO_PCH_WIDGETS ${VELMO_PCH_CORE} <QApplication> <QImage> <QKeyEvent> <QLabel> <QLineEdit> <QMenu>
  <QMouseEvent> <QPainter> <QPainterPath> <QPushButton> <QScrollArea> <QScrollBar> <QVBoxLayout> <QWidget>)

# _velmo_pch_host(<name> <variable naming the headers> <libraries>...): a target holding one
# shared header, built only for the targets that use it.
function(_velmo_pch_host name headers)
  set(source ${CMAKE_BINARY_DIR}/velmo_pch/${name}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// The host of a shared precompiled header.\n")
  add_library(${name} STATIC EXCLUDE_FROM_ALL ${source})
  set_target_properties(${name} PROPERTIES AUTOMOC OFF)
  target_link_libraries(${name} PRIVATE ${ARGN})
  target_precompile_headers(${name} PRIVATE ${${headers}})
endfunction()

# Everything a target links, through the interface links of the project's own targets.
function(_velmo_link_closure target out)
  set(seen "")
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue item)
    if(item IN_LIST seen OR NOT TARGET ${item})
      continue()
    endif()
    list(APPEND seen ${item})
    get_target_property(aliased ${item} ALIASED_TARGET)
    if(aliased)
      list(APPEND queue ${aliased})
    endif()
    get_target_property(imported ${item} IMPORTED)
    if(imported)
      continue()
    endif()
    get_target_property(type ${item} TYPE)
    set(links "")
    if(item STREQUAL target AND NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${item} LINK_LIBRARIES)
    endif()
    get_target_property(interface ${item} INTERFACE_LINK_LIBRARIES)
    foreach(link IN LISTS links interface)
      # A static library's private links read $<LINK_ONLY:name>: linked, not compiled against.
      if(link AND NOT link MATCHES "^\\$<")
        list(APPEND queue ${link})
      endif()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(_velmo_targets_below directory out)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(folders DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(folder ${folders})
    _velmo_targets_below(${folder} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Called once every target exists: each library and test program compiles with the shared
# header that fits what it links.
function(velmo_apply_precompiled_headers)
  if(NOT VELMO_PRECOMPILED_HEADERS)
    return()
  endif()
  _velmo_pch_host(velmo_pch_core VELMO_PCH_CORE Qt6::Core nlohmann_json::nlohmann_json)
  _velmo_pch_host(velmo_pch_widgets VELMO_PCH_WIDGETS Qt6::Widgets nlohmann_json::nlohmann_json)
  if(TARGET GTest::gtest)
    set(VELMO_PCH_TEST_CORE ${VELMO_PCH_CORE} <gtest/gtest.h>)
    set(VELMO_PCH_TEST_WIDGETS ${VELMO_PCH_WIDGETS} <gtest/gtest.h>)
    _velmo_pch_host(velmo_pch_test_core VELMO_PCH_TEST_CORE Qt6::Core nlohmann_json::nlohmann_json
      GTest::gtest)
    _velmo_pch_host(velmo_pch_test_widgets VELMO_PCH_TEST_WIDGETS Qt6::Widgets
      nlohmann_json::nlohmann_json GTest::gtest)
  endif()

  _velmo_targets_below(${PROJECT_SOURCE_DIR} targets)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    get_target_property(own ${target} VELMO_OWN_HEADERS)
    if(own OR target MATCHES "^velmo_pch_" OR NOT type MATCHES "^(STATIC_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    _velmo_link_closure(${target} links)
    list(FILTER links INCLUDE REGEX "^(Qt6::|GTest::gtest$)")
    if(NOT links MATCHES "Qt6::")
      continue()
    endif()
    if("Qt6::Widgets" IN_LIST links)
      set(flavour widgets)
    else()
      set(flavour core)
    endif()
    if("GTest::gtest" IN_LIST links AND TARGET velmo_pch_test_core)
      set(host velmo_pch_test_${flavour})
    elseif(type STREQUAL "EXECUTABLE")
      # The program's main and the fuzz targets: one file each.
      continue()
    else()
      set(host velmo_pch_${flavour})
    endif()
    target_precompile_headers(${target} REUSE_FROM ${host})
  endforeach()
endfunction()
