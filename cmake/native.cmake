# The native build: the logic of every layer (velora_layer's LOGIC sources) and its unit tests, with the sanitizers
# of VELORA_SANITIZERS; the source checks of the whole tree.
# Tests and test programs include their helpers from the root ("tests/native/kit_compare.h"); the layers,
# made before this, see only src/.
include_directories(${PROJECT_SOURCE_DIR})
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
if(EXISTS /usr/src/googletest/CMakeLists.txt)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
else()
  message(FATAL_ERROR "GoogleTest sources not found: install the Debian package 'googletest'")
endif()

add_subdirectory(tests/native)

# House rules of the whole tree, read from the sources (tools/check_sources.py).
foreach(_rule layers handles format)
  add_test(NAME source_${_rule} COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/check_sources.py ${_rule}
                                        ${PROJECT_SOURCE_DIR})
  set_tests_properties(source_${_rule} PROPERTIES LABELS source ENVIRONMENT PYTHONDONTWRITEBYTECODE=1)
endforeach()
# The checks themselves, over small trees that break each rule.
add_test(NAME source_rules_selftest COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/source_rules/test_check_sources.py)
set_tests_properties(source_rules_selftest PROPERTIES LABELS source ENVIRONMENT PYTHONDONTWRITEBYTECODE=1)
# The skin images were drawn with the words the program names its controls by (resources/skin_words.inc).
add_test(NAME skin_words COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/make_skin.py --check-words)
add_test(NAME skin_words_selftest COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/source_rules/test_skin_words.py)
set_tests_properties(skin_words skin_words_selftest PROPERTIES LABELS source ENVIRONMENT PYTHONDONTWRITEBYTECODE=1)
