# How our targets are compiled quickly: each target's sources in batches (a unity build), the heavy
# headers (the standard library, fmt, GoogleTest, Qt, QScintilla) precompiled once per kind of target
# and reused by every target of that kind, and a fast linker. A new target takes all of it with one
# `quillmark_fast_build(target KIND)`, KIND being one of
#   core       a core library, qm-inspect and other core programs
#   core_test  a core test program or the tests' support library
#   app        a library or program of the desktop program (Qt Widgets, QScintilla)
#   app_test   a test program of the desktop program (Qt Widgets, QtTest, GoogleTest)
# Each part can be turned off for a build tree (-DQUILLMARK_UNITY_BUILD=OFF,
# -DQUILLMARK_PRECOMPILED_HEADERS=OFF); ccache, where installed, still caches every compile.
include_guard(GLOBAL)
set(QM_BUILD_MODULE_DIR ${CMAKE_CURRENT_LIST_DIR})

option(QUILLMARK_UNITY_BUILD "Compile each target's sources in batches" ON)
option(QUILLMARK_PRECOMPILED_HEADERS "Precompile the heavy headers once per kind of target" ON)
set(QUILLMARK_UNITY_BATCH_SIZE 8 CACHE STRING "Sources compiled together in one unity batch")
set(QUILLMARK_LINKER "auto" CACHE STRING "Linker for our programs: auto (mold, then lld, then the default), mold, lld or default")

# The linker: mold and lld link the large sanitized test programs many times faster than ld.bfd.
if(QUILLMARK_LINKER STREQUAL "auto")
  find_program(QUILLMARK_MOLD mold)
  find_program(QUILLMARK_LLD NAMES ld.lld)
  if(QUILLMARK_MOLD)
    set(QM_LINKER_FLAG -fuse-ld=mold)
  elseif(QUILLMARK_LLD)
    set(QM_LINKER_FLAG -fuse-ld=lld)
  endif()
elseif(NOT QUILLMARK_LINKER STREQUAL "default")
  set(QM_LINKER_FLAG -fuse-ld=${QUILLMARK_LINKER})
endif()
if(QM_LINKER_FLAG)
  add_link_options(${QM_LINKER_FLAG})
endif()
# The C++ library comes first on every C++ link line. As C++20 and later instantiate std::string's
# members in every unit, a static library's object defines them too, and a reference from a
# library built as older C++ (GoogleTest) would otherwise pull in the first such object of ours,
# whole — with unity batches that drags in most of the core and every grammar's tables (a test
# program of 170 MB instead of 16). With the C++ library first, it provides them.
add_link_options($<$<LINK_LANGUAGE:CXX>:-lstdc++>)
# A sanitizer build's programs are position-dependent: a test process then starts without
# relocating its large image first (half the start of a window test), and the tests start
# thousands. Other builds (and ThreadSanitizer's, which needs them) keep position-independent programs.
if(QUILLMARK_SANITIZE MATCHES "address")
  add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
endif()

# ccache caches compiles that use a precompiled header only with these sloppiness settings.
if(CCACHE_PROGRAM)
  set(QM_CCACHE_LAUNCHER ${CMAKE_COMMAND} -E env
                         CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
                         ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${QM_CCACHE_LAUNCHER})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${QM_CCACHE_LAUNCHER})
endif()

set(QM_PCH_STANDARD
    <algorithm> <array> <atomic> <charconv> <chrono> <cstddef> <cstdint> <cstring> <expected> <filesystem>
    <fstream> <functional> <map> <memory> <mutex> <optional> <set> <span> <sstream> <string> <string_view>
    <system_error> <thread> <tuple> <unordered_map> <utility> <variant> <vector> <fmt/format.h>)
set(QM_PCH_TEST <gtest/gtest.h> <gmock/gmock.h>)
set(QM_PCH_QT
    <QApplication> <QEvent> <QHBoxLayout> <QKeyEvent> <QLabel> <QLineEdit> <QMenu> <QObject> <QPainter>
    <QPointer> <QPushButton> <QString> <QTimer> <QVBoxLayout> <QWidget> <Qsci/qsciscintilla.h>)

# One donor target per kind compiles the precompiled header; every target of that kind reuses it,
# so each kind's header is compiled once. A donor has the same usage requirements (flags, defines)
# as the targets that reuse its header.
function(quillmark_pch_donor kind)
  set(donor quillmark_pch_${kind})
  if(TARGET ${donor})
    return()
  endif()
  set(source ${CMAKE_BINARY_DIR}/quillmark_pch/${kind}.cpp)
  # Qt makes the code of its users position-independent, as a program (-fPIE) or as a library
  # (-fPIC); the header is only reused under the same option, so the test programs' donor is a
  # program too.
  if(kind STREQUAL "app_test")
    set(body "int main() { return 0; }\n")
  else()
    set(body "")
  endif()
  file(CONFIGURE OUTPUT ${source} CONTENT "// Compiles the ${kind} targets' precompiled header.\n${body}")
  if(kind STREQUAL "app_test")
    add_executable(${donor} ${source})
  else()
    add_library(${donor} STATIC ${source})
  endif()
  set_target_properties(${donor} PROPERTIES UNITY_BUILD OFF)
  find_package(Threads REQUIRED)
  find_package(fmt REQUIRED)
  target_link_libraries(${donor} PRIVATE quillmark_options Threads::Threads fmt::fmt)
  set(headers ${QM_PCH_STANDARD})
  if(kind MATCHES "test")
    target_link_libraries(${donor} PRIVATE GTest::gtest GTest::gmock)
    list(APPEND headers ${QM_PCH_TEST})
  endif()
  if(kind MATCHES "^app")
    target_link_libraries(${donor} PRIVATE Qt6::Widgets Qt6::Svg Qt6::PrintSupport)
    target_include_directories(${donor} PRIVATE ${QSCINTILLA_INCLUDE_DIR})
    list(APPEND headers ${QM_PCH_QT})
    if(kind STREQUAL "app_test")
      target_link_libraries(${donor} PRIVATE Qt6::Test)
      list(APPEND headers <QTest>)
    endif()
  endif()
  target_precompile_headers(${donor} PRIVATE ${headers})
endfunction()

# The names a source defines at file scope (unindented): functions, variables, types, aliases and
# macros. Two sources that define one name never share a batch, so file-local helpers of the same
# name (in anonymous namespaces) need no renaming; a name read wrongly only splits batches.
function(quillmark_file_scope_names source out)
  file(STRINGS ${source} lines REGEX "^(#define |[A-Za-z_]|\\[\\[)")
  set(names)
  foreach(line IN LISTS lines)
    if(line MATCHES "^#define ([A-Za-z_][A-Za-z0-9_]*)")
      list(APPEND names ${CMAKE_MATCH_1})
    elseif(line MATCHES "^(namespace|TEST|TYPED_TEST|INSTANTIATE_|REGISTER_|BENCHMARK|extern \"C\"|MATCHER|Q_[A-Z_]+\\(|template|public|private|protected|return)")
    elseif(line MATCHES "^using ([A-Za-z_][A-Za-z0-9_]*) = *([^ ]+)")
      # The same alias of the same type may be declared twice.
      list(APPEND names "${CMAKE_MATCH_1}=${CMAKE_MATCH_2}")
    elseif(line MATCHES "^(struct|class|union|enum class|enum) ([A-Za-z_][A-Za-z0-9_]*)")
      list(APPEND names ${CMAKE_MATCH_2})
    elseif(line MATCHES "^[^(=;{]*[^A-Za-z0-9_:~]([A-Za-z_][A-Za-z0-9_]*) *(\\(|=|\\[|\\{|;)")
      set(name ${CMAKE_MATCH_1})
      if(NOT name MATCHES "^(operator|[A-Z0-9_]+)$")
        list(APPEND names ${name})
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES names)
  set(${out} ${names} PARENT_SCOPE)
endfunction()

# Puts a target's C++ sources into unity groups of at most QUILLMARK_UNITY_BATCH_SIZE, in their
# order, keeping sources that define the same file-scope name apart.
function(quillmark_unity_groups target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(group_count 0)
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.(cpp|cc|cxx)$" OR source MATCHES "^\\$<")
      continue()
    endif()
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${source_dir})
    get_source_file_property(alone ${path} TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
    if(alone OR NOT EXISTS ${path})
      continue()
    endif()
    quillmark_file_scope_names(${path} names)
    set(chosen -1)
    set(index 0)
    while(index LESS group_count)
      list(LENGTH group_${index}_sources size)
      if(size LESS QUILLMARK_UNITY_BATCH_SIZE)
        set(clash FALSE)
        foreach(name IN LISTS names)
          # An alias ("name=type") only clashes with another meaning of its name.
          string(REGEX REPLACE "=.*" "" bare "${name}")
          if(bare IN_LIST group_${index}_names AND NOT name IN_LIST group_${index}_aliases)
            set(clash TRUE)
            break()
          endif()
        endforeach()
        if(NOT clash)
          set(chosen ${index})
          break()
        endif()
      endif()
      math(EXPR index "${index} + 1")
    endwhile()
    if(chosen EQUAL -1)
      set(chosen ${group_count})
      math(EXPR group_count "${group_count} + 1")
    endif()
    list(APPEND group_${chosen}_sources ${path})
    foreach(name IN LISTS names)
      string(REGEX REPLACE "=.*" "" bare "${name}")
      list(APPEND group_${chosen}_names "${bare}")
      if(name MATCHES "=")
        list(APPEND group_${chosen}_aliases "${name}")
      endif()
    endforeach()
    set_source_files_properties(${path} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP ${target}_${chosen})
  endforeach()
endfunction()

function(quillmark_fast_build target kind)
  if(NOT kind MATCHES "^(core|core_test|app|app_test)$")
    message(FATAL_ERROR "quillmark_fast_build: unknown kind '${kind}' for ${target}")
  endif()
  if(QUILLMARK_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
    quillmark_unity_groups(${target})
  endif()
  # moc reads only our own sources, so it need not wait for the libraries the target links: the
  # desktop program's units compile while the core's are still building.
  if(kind MATCHES "^app")
    set_target_properties(${target} PROPERTIES AUTOGEN_ORIGIN_DEPENDS OFF)
  endif()
  if(QUILLMARK_PRECOMPILED_HEADERS)
    quillmark_pch_donor(${kind})
    target_precompile_headers(${target} REUSE_FROM quillmark_pch_${kind})
  endif()
endfunction()

# A target whose sources are compiled for errors only, producing no code (see compile_check.sh).
function(quillmark_compile_check_only target)
  set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER "sh;${QM_BUILD_MODULE_DIR}/compile_check.sh")
endfunction()

# Sources that cannot share a batch or the precompiled header (another language standard, C).
function(quillmark_compile_alone)
  set_source_files_properties(${ARGN} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON SKIP_PRECOMPILE_HEADERS ON)
endfunction()
