# The native build: the decision logic and its unit tests under AddressSanitizer and UndefinedBehaviorSanitizer.
set(VELORA_SANITIZERS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
target_compile_options(velora_logic PRIVATE ${VELORA_SANITIZERS})
target_link_options(velora_logic PUBLIC ${VELORA_SANITIZERS})

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
if(EXISTS /usr/src/googletest/CMakeLists.txt)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
else()
  message(FATAL_ERROR "GoogleTest sources not found: install the Debian package 'googletest'")
endif()

add_subdirectory(tests/native)
