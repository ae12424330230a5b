# velora_layer(<folder> [LOGIC <source>...] [WINDOWS <source>...] [USES <layer>...] [SYSTEM <library>...])
#
# One folder of the tree, one library, one layer (CONTRIBUTING.md draws them). The library is named after its folder.
#   LOGIC    sources that decide in plain C++, without <windows.h>: built in every build, so the native build
#            unit-tests them under sanitizers and the fuzz build fuzzes them
#   WINDOWS  sources that act through Win32: built in the Windows builds only
#   USES     the layers below this one that it links (tools/check_sources.py holds them to the layer order)
#   SYSTEM   the system libraries its Windows sources import from
# A folder whose sources in this build are all headers gives an interface library.
function(velora_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "LOGIC;WINDOWS;USES;SYSTEM")
  list(TRANSFORM ARG_LOGIC PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  list(TRANSFORM ARG_WINDOWS PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  set(sources ${ARG_LOGIC})
  if(VELORA_WINDOWS)
    list(APPEND sources ${ARG_WINDOWS})
  endif()

  if(sources)
    add_library(${name} STATIC ${sources})
    set(scope PUBLIC)
    target_compile_options(${name} PRIVATE -Wall -Wextra ${VELORA_CHARSET_FLAGS} ${VELORA_SANITIZERS})
    target_link_options(${name} PUBLIC ${VELORA_SANITIZERS})
  else()
    add_library(${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${name} ${scope} ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} ${scope} ${ARG_USES})
  if(VELORA_WINDOWS)
    target_link_libraries(${name} ${scope} velora_win_flags ${ARG_SYSTEM})
  endif()
  if(VELORA_FUZZ)
    # The fuzz build compiles the logic again with clang (cmake/fuzz.cmake); these GBK-flagged libraries it never
    # builds.
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL TRUE)
  endif()
  set_property(GLOBAL APPEND PROPERTY VELORA_LAYERS ${name})
  set_property(GLOBAL APPEND PROPERTY VELORA_LOGIC_SOURCES ${ARG_LOGIC})
endfunction()
