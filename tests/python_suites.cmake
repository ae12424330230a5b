# The Python suites that run Windows programs: each one under tools/wow64/run (Wine 10 of the project's root, in a
# private mount namespace that ends with the test), after the template prefix is built, with the harness folders
# on the module path.
#
#   velora_wine_suite(NAME <test> SCRIPT <file.py> [ARGS ...] [LABEL <label>] [ENV <VAR=value> ...] [TIMEOUT <s>])

set(VELORA_PYTHONPATH
    "PYTHONPATH=${CMAKE_SOURCE_DIR}/tests/harness:${CMAKE_SOURCE_DIR}/tests/e2e:${CMAKE_SOURCE_DIR}/tests/reliability")

# CTest starts the suites it has timed before longest first (Testing/Temporary/CTestCostData.txt). In a tree that has
# never run them, these seconds of a run on 8 cores stand in, so that none of the long suites starts last and holds
# up the end; the rest start in the order they are defined.
set(VELORA_SUITE_SECONDS
    e2e_test_uninstall_silent=175 gui_harness=135 e2e_test_silent_previous=103 e2e_test_wizard_keyboard=82
    e2e_test_silent_files=80 reliability_test_faults_silent=78 e2e_test_wizard_outcomes=74 e2e_test_wizard_custom=73
    reliability_test_hostile_typed_paths=64 e2e_test_uninstall_windowed=63 reliability_test_faults_upgrade_links_0=150
    reliability_test_faults_upgrade_links_1=120 reliability_test_faults_upgrade_kills_0=50
    reliability_test_faults_upgrade_kills_1=50 reliability_test_faults_upgrade_kills_2=50
    reliability_test_faults_upgrade_fresh_0=150)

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
  foreach(_timed IN LISTS VELORA_SUITE_SECONDS)
    if(_timed MATCHES "^${SUITE_NAME}=([0-9]+)$")
      set_tests_properties(${SUITE_NAME} PROPERTIES COST ${CMAKE_MATCH_1})
    endif()
  endforeach()
endfunction()
