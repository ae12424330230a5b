# The fuzz build: libFuzzer targets over the decision logic, with AddressSanitizer and UndefinedBehaviorSanitizer.
#
# The logic is compiled a second time, into velora_logic_fuzz: clang does not accept the -fexec-charset=GBK that
# the layer libraries carry, and libFuzzer's coverage has to see inside the logic, not only inside the targets. Narrow
# literals of the logic are therefore UTF-8 in this build; no invariant of the targets depends on them.
# Tests and test programs include their helpers from the root ("tests/native/kit_compare.h"); the layers,
# made before this, see only src/.
include_directories(${PROJECT_SOURCE_DIR})
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "The fuzz build needs clang and libFuzzer: configure it with `cmake --preset fuzz`")
endif()

# The logic sources and definitions of every layer, so a logic file added to a layer is fuzzed here too.
get_property(VELORA_LOGIC_FUZZ_SOURCES GLOBAL PROPERTY VELORA_LOGIC_SOURCES)
get_property(_velora_layers GLOBAL PROPERTY VELORA_LAYERS)
set(_velora_logic_definitions "")
foreach(_layer IN LISTS _velora_layers)
  get_target_property(_definitions ${_layer} COMPILE_DEFINITIONS)
  if(_definitions)
    list(APPEND _velora_logic_definitions ${_definitions})
  endif()
endforeach()

set(VELORA_FUZZ_COMMON_FLAGS -g -O1 -fno-omit-frame-pointer -fno-sanitize-recover=all)
add_library(velora_logic_fuzz STATIC ${VELORA_LOGIC_FUZZ_SOURCES})
target_include_directories(velora_logic_fuzz PUBLIC ${CMAKE_SOURCE_DIR}/src)
if(_velora_logic_definitions)
  target_compile_definitions(velora_logic_fuzz PRIVATE ${_velora_logic_definitions})
endif()
target_compile_options(velora_logic_fuzz PRIVATE -Wall -Wextra ${VELORA_FUZZ_COMMON_FLAGS}
                                                 -fsanitize=fuzzer-no-link,address,undefined)

set(VELORA_FUZZ_DIR ${CMAKE_SOURCE_DIR}/tests/fuzz)
set(VELORA_FUZZ_WORK_DIR ${CMAKE_BINARY_DIR}/fuzz-work)
set(VELORA_FUZZ_FINDINGS_DIR ${CMAKE_BINARY_DIR}/fuzz-findings)

# velora_fuzz_target(<name> [RUNS <n>] [MAX_LEN <bytes>])
#
# Builds tests/fuzz/fuzz_<name>.cpp into fuzz_<name> and registers the CTest test fuzz_<name>: the seeds of
# tests/fuzz/corpus/<name>/ (if any) are replayed, then <n> mutated inputs are run (at most 20 s). The seed folder is
# only read; new inputs go to build/fuzz/fuzz-work/<name>/, findings to build/fuzz/fuzz-findings/<name>/.
function(velora_fuzz_target name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "RUNS;MAX_LEN" "")
  if(NOT ARG_RUNS)
    set(ARG_RUNS 100000)
  endif()
  if(NOT ARG_MAX_LEN)
    set(ARG_MAX_LEN 4096)
  endif()
  set(target fuzz_${name})
  add_executable(${target} ${VELORA_FUZZ_DIR}/fuzz_${name}.cpp)
  target_compile_options(${target} PRIVATE -Wall -Wextra ${VELORA_FUZZ_COMMON_FLAGS}
                                           -fsanitize=fuzzer,address,undefined)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${target} PRIVATE velora_logic_fuzz)
  # run_long.sh takes its targets and their input limits from this list.
  file(APPEND ${CMAKE_BINARY_DIR}/fuzz-targets.txt.in "${name} ${ARG_MAX_LEN}\n")

  add_test(NAME ${target}
           COMMAND ${CMAKE_COMMAND}
                   -DFUZZER=$<TARGET_FILE:${target}>
                   -DSEEDS=${VELORA_FUZZ_DIR}/corpus/${name}
                   -DWORK=${VELORA_FUZZ_WORK_DIR}/${name}
                   -DFINDINGS=${VELORA_FUZZ_FINDINGS_DIR}/${name}
                   -DRUNS=${ARG_RUNS}
                   -DMAX_LEN=${ARG_MAX_LEN}
                   -DMAX_SECONDS=20
                   -P ${VELORA_FUZZ_DIR}/run_brief.cmake)
  set_tests_properties(${target} PROPERTIES TIMEOUT 120 LABELS fuzz)
endfunction()

# The list of targets that run_long.sh runs for "all": written anew at every configure.
file(REMOVE ${CMAKE_BINARY_DIR}/fuzz-targets.txt.in)
add_subdirectory(tests/fuzz)
configure_file(${CMAKE_BINARY_DIR}/fuzz-targets.txt.in ${CMAKE_BINARY_DIR}/fuzz-targets.txt COPYONLY)
