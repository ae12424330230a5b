# One short fuzz run for CTest (cmake -P): the seeds are replayed, then RUNS mutated inputs (or MAX_SECONDS, whichever
# ends first). Each run starts from a fresh work folder and a fixed seed, so a red result can be repeated; the seed
# folder itself is never written. Fails when the target stops on an input (a broken invariant or a sanitizer
# report); the input is in FINDINGS.
foreach(var FUZZER SEEDS WORK FINDINGS RUNS MAX_LEN MAX_SECONDS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "run_brief.cmake: ${var} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}" "${FINDINGS}")
set(corpora "${WORK}")
if(IS_DIRECTORY "${SEEDS}")
  list(APPEND corpora "${SEEDS}")
endif()

# A quarantine smaller than the default 256 MB: each input allocates a few fresh blocks, and with the default most
# of the time goes into mapping new pages.
set(ENV{ASAN_OPTIONS} "detect_leaks=1:allocator_may_return_null=1:quarantine_size_mb=32")
set(ENV{UBSAN_OPTIONS} "print_stacktrace=1:halt_on_error=1")
execute_process(
  COMMAND "${FUZZER}" -seed=1 -runs=${RUNS} -max_total_time=${MAX_SECONDS} -max_len=${MAX_LEN} -timeout=10
          -print_final_stats=1 -artifact_prefix=${FINDINGS}/ ${corpora}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${FUZZER} stopped on an input (exit ${result}); the input is in ${FINDINGS}/")
endif()
