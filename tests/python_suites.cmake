# The Python suites that run Windows programs: each one under tools/wow64/run (Wine 10 of the project's root, in a
# private mount namespace that ends with the test), after the template prefix is built, with the harness folders
# on the module path.
#
#   velora_wine_suite(NAME <test> SCRIPT <file.py> [ARGS ...] [LABEL <label>] [ENV <VAR=value> ...] [TIMEOUT <s>])

set(VELORA_PYTHONPATH
    "PYTHONPATH=${CMAKE_SOURCE_DIR}/tests/harness:${CMAKE_SOURCE_DIR}/tests/e2e:${CMAKE_SOURCE_DIR}/tests/reliability")

function(velora_wine_suite)
  cmake_parse_arguments(SUITE "" "NAME;SCRIPT;LABEL;TIMEOUT" "ARGS;ENV" ${ARGN})
  if(NOT SUITE_TIMEOUT)
    # Each case boots its own box; on a loaded two-core machine a module has taken up to five minutes.
    set(SUITE_TIMEOUT 900)
  endif()
  get_filename_component(_dir ${SUITE_SCRIPT} DIRECTORY)
  add_test(NAME ${SUITE_NAME}
           COMMAND ${VELORA_WINE_RUN} ${Python3_EXECUTABLE} ${SUITE_SCRIPT} ${SUITE_ARGS}
           WORKING_DIRECTORY ${_dir})
  set_tests_properties(${SUITE_NAME} PROPERTIES
                       FIXTURES_REQUIRED wine_template
                       ENVIRONMENT "${SUITE_ENV};${VELORA_PYTHONPATH};PYTHONDONTWRITEBYTECODE=1"
                       TIMEOUT ${SUITE_TIMEOUT}
                       LABELS "${SUITE_LABEL}")
endfunction()
