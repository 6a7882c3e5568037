# Compiler settings shared by every target of ours.

# The sanitizers belong to debugging: AUTO (the default) turns them on in Debug builds only, so that a
# Release build measures the code as shipped; ON or OFF decides for any build type.
set(LUMO_SANITIZE AUTO CACHE STRING
  "Build native code with AddressSanitizer and UndefinedBehaviorSanitizer: AUTO (in Debug builds), ON or OFF")
set_property(CACHE LUMO_SANITIZE PROPERTY STRINGS AUTO ON OFF)
if(LUMO_SANITIZE STREQUAL AUTO)
  # The decision as a plain variable of the same name, which every list file then reads.
  if(CMAKE_BUILD_TYPE STREQUAL Debug)
    set(LUMO_SANITIZE ON)
  else()
    set(LUMO_SANITIZE OFF)
  endif()
endif()

# The native build's test relay for the Windows tests that need it. A relative path is taken from
# the folder cmake runs in (as for any path option) or, failing that, from the source folder.
set(LUMO_TEST_RELAY "" CACHE FILEPATH "The native build's lumo-test-relay, for the Windows tests that need it")
if(LUMO_TEST_RELAY AND NOT IS_ABSOLUTE "${LUMO_TEST_RELAY}")
  get_filename_component(LUMO_TEST_RELAY "${LUMO_TEST_RELAY}" ABSOLUTE BASE_DIR "${PROJECT_SOURCE_DIR}")
endif()
if(LUMO_TEST_RELAY AND NOT EXISTS "${LUMO_TEST_RELAY}")
  message(WARNING "LUMO_TEST_RELAY: ${LUMO_TEST_RELAY} does not exist (yet): build the native tree's "
    "lumo-test-relay before running the tests that need it")
endif()

# The standard library's own checks (an index past a vector's end, a null iterator's use) abort at the
# fault instead of reading whatever lies there. AUTO (the default) turns them on in Debug builds, which
# every test build is, for the tests and all the code they link alike; ON or OFF decides for any build.
set(LUMO_LIBRARY_ASSERTIONS AUTO CACHE STRING
  "Build with the standard library's assertions (_GLIBCXX_ASSERTIONS): AUTO (in Debug builds), ON or OFF")
set_property(CACHE LUMO_LIBRARY_ASSERTIONS PROPERTY STRINGS AUTO ON OFF)
if(LUMO_LIBRARY_ASSERTIONS STREQUAL AUTO)
  if(CMAKE_BUILD_TYPE STREQUAL Debug)
    set(LUMO_LIBRARY_ASSERTIONS ON)
  else()
    set(LUMO_LIBRARY_ASSERTIONS OFF)
  endif()
endif()
if(LUMO_LIBRARY_ASSERTIONS)
  add_compile_definitions(_GLIBCXX_ASSERTIONS)
endif()

if(WIN32)
  # Vista is the oldest system we run on; the wide API everywhere.
  add_compile_definitions(_WIN32_WINNT=0x0600 WINVER=0x0600 UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN)
elseif(LUMO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Warnings as errors in our own code only (GoogleTest is not ours).
function(lumo_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /WX /utf-8)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror)
  endif()
endfunction()

# A GoogleTest program run whole by ctest: one process per program keeps Wine start-ups few.
function(lumo_test name)
  cmake_parse_arguments(T "GUI" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  lumo_warnings(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
  set_tests_properties(${name} PROPERTIES TIMEOUT 600)
  if(T_GUI)
    # Window tests share one X display and the keyboard focus, so they run one at a time.
    set_tests_properties(${name} PROPERTIES LABELS gui RESOURCE_LOCK display)
  endif()
endfunction()

