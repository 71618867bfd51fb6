# Tests of a cross build, run through CMAKE_CROSSCOMPILING_EMULATOR (Wine for Windows). Every
# start of a program there costs far more than a start on the build machine, and discovering the
# test cases would run each program at build time. So gtest_discover_tests registers each test
# program once, as one ctest test that runs all its cases, with the same prefix, arguments and
# properties; GoogleTest's output names every case that fails.
function(gtest_discover_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "NO_PRETTY_TYPES;NO_PRETTY_VALUES"
    "TEST_PREFIX;TEST_SUFFIX;WORKING_DIRECTORY;TEST_LIST;DISCOVERY_TIMEOUT;XML_OUTPUT_DIR;DISCOVERY_MODE"
    "EXTRA_ARGS;PROPERTIES;TEST_FILTER")
  set(name "${arg_TEST_PREFIX}${target}${arg_TEST_SUFFIX}")
  if(NOT arg_WORKING_DIRECTORY)
    set(arg_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  add_test(NAME ${name} COMMAND ${target} ${arg_EXTRA_ARGS} WORKING_DIRECTORY ${arg_WORKING_DIRECTORY})
  if(arg_PROPERTIES)
    set_tests_properties(${name} PROPERTIES ${arg_PROPERTIES})
  endif()
endfunction()
