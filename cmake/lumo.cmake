# lumo_module(<target> [DEPS libs...] [TEST_DEPS libs...])
#
# Builds the folder's *.cpp (and linux/*.cpp) into a static library, leaving out
# *_test.cpp, *_fuzz.cpp and *_bench.cpp. The folder's *_test.cpp files become one
# GoogleTest binary registered with CTest; *_fuzz.cpp files become libFuzzer targets
# when LUMO_FUZZ is on.
set(LUMO_WARNINGS -Wall -Wextra -Werror)
# Clang checks the locking annotations (core/util/thread_annotations.h); scripts/fuzz
# builds every module library with clang, so a field touched without its lock fails there.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  list(APPEND LUMO_WARNINGS -Wthread-safety)
endif()
if(NOT TARGET lumo_libraries)
  add_custom_target(lumo_libraries)
endif()

function(lumo_module name)
  cmake_parse_arguments(M "" "" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.S
       ${CMAKE_CURRENT_SOURCE_DIR}/linux/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "_(test|fuzz|bench)\\.cpp$")
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${M_DEPS})
    target_compile_options(${name} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${LUMO_WARNINGS}>)
    add_dependencies(lumo_libraries ${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${M_DEPS})
  endif()

  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp ${CMAKE_CURRENT_SOURCE_DIR}/linux/*_test.cpp)
  if(tests)
    add_executable(${name}_tests ${tests})
    target_link_libraries(${name}_tests PRIVATE ${name} ${M_TEST_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_options(${name}_tests PRIVATE ${LUMO_WARNINGS})
    gtest_discover_tests(${name}_tests TEST_PREFIX "${name}." DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 30
                         PROPERTIES ENVIRONMENT "LUMO_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  endif()

  if(LUMO_FUZZ)
    file(GLOB fuzzers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_fuzz.cpp)
    foreach(f IN LISTS fuzzers)
      get_filename_component(fname ${f} NAME_WE)
      add_executable(${fname} ${f})
      target_link_libraries(${fname} PRIVATE ${name} ${M_TEST_DEPS})
      target_compile_options(${fname} PRIVATE -fsanitize=fuzzer,address,undefined)
      target_link_options(${fname} PRIVATE -fsanitize=fuzzer,address,undefined)
    endforeach()
  endif()
endfunction()
