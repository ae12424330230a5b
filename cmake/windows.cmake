# The Windows builds: the flags of every Windows target, the stand-in payload programs, the payload and the
# resources, the program itself (app/) and the test programs. The layers below the program are built by then.
# Tests and test programs include their helpers from the root ("tests/native/kit_compare.h"); the layers,
# made before this, see only src/.
include_directories(${PROJECT_SOURCE_DIR})
enable_language(RC)

if(NOT VELORA_OUT_DIR)
  set(VELORA_OUT_DIR ${CMAKE_BINARY_DIR}/out)
endif()
set(VELORA_SETUP_NAME velora_setup)
# Every test that runs a Windows program goes through this: Wine 10 of the project's Debian 13 root, in a private
# mount namespace that ends with the test (tools/wow64).
set(VELORA_WINE_RUN ${CMAKE_SOURCE_DIR}/tools/wow64/run)
# Version resources, manifests, signing and the winget manifest.
include(${CMAKE_SOURCE_DIR}/cmake/release.cmake)

# Flags every Windows target of the project shares.
add_library(velora_win_common INTERFACE)
# The programs throw nothing and ask no object its type (failures are returned, as everywhere in the Win32 layer), so
# they carry neither unwind tables nor type information.
target_compile_options(velora_win_common INTERFACE -Wall -Wextra -municode ${VELORA_CHARSET_FLAGS}
  -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables)
# A function called through a pointer of another type breaks the stack on 32-bit Windows (stdcall against
# cdecl), where the 64-bit build, with one calling convention, survives. Casts between function types are
# reported, and so are casts between function and object pointers, the usual detour around the first warning.
# A cast that changes only the calling convention goes unreported by GCC: callbacks are never cast, they are
# handed over with their own type, and a mismatch then fails to compile.
target_compile_options(velora_win_common INTERFACE -Wcast-function-type -Wconditionally-supported)
target_compile_definitions(velora_win_common INTERFACE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX
  _WIN32_WINNT=0x0601 WINVER=0x0601)
target_link_options(velora_win_common INTERFACE -municode -static -s -Wl,--no-insert-timestamp)

# The setup program, the uninstaller, their layers and their test programs. Size matters for a download: small code,
# and unused functions of the static runtime dropped at link time. The release build is optimised for size across
# the whole program at link time (-flto): a function used from one place is folded into it and a constant argument
# into the callee, which compiling file by file cannot do (about a sixth of the setup program's code). -Oz where GCC
# offers it, -Os otherwise. The stack keeps the 4-byte alignment that 32-bit Windows itself guarantees, not the 16
# bytes GCC keeps by default for SSE data that these programs do not have; GCC realigns a frame that needs more.
# The link-time optimiser compiles the whole program as one unit (-flto-partition=one): GCC 12 of MinGW fails
# internally (binds_to_current_def_p) when it splits the program into partitions.
include(CheckCXXCompilerFlag)
check_cxx_compiler_flag(-Oz VELORA_HAVE_OZ)
if(VELORA_HAVE_OZ)
  set(VELORA_SIZE_OPT -Oz)
else()
  set(VELORA_SIZE_OPT -Os)
endif()
add_library(velora_win_flags INTERFACE)
target_link_libraries(velora_win_flags INTERFACE velora_win_common)
target_compile_options(velora_win_flags INTERFACE
  $<$<CONFIG:Release>:${VELORA_SIZE_OPT} -flto -mpreferred-stack-boundary=2 -ffunction-sections -fdata-sections>)
target_link_options(velora_win_flags INTERFACE
  $<$<CONFIG:Release>:-Wl,--gc-sections ${VELORA_SIZE_OPT} -flto -flto-partition=one -mpreferred-stack-boundary=2>)
# Data of another DLL only through its import table (declared dllimport), never patched in at start: the programs
# replace the start code's mender of such patches with an empty one (kit/runtime.cpp), and this keeps any from being
# needed (a reference that would need one fails to link).
target_link_options(velora_win_flags INTERFACE -Wl,--disable-auto-import)

# The stand-ins of the payload's programs keep the plain size-optimised build, file by file: they are payload
# files, and the sample payload's bytes stay as they were.
add_library(velora_standin_flags INTERFACE)
target_link_libraries(velora_standin_flags INTERFACE velora_win_common)
target_compile_options(velora_standin_flags INTERFACE $<$<CONFIG:Release>:-Os -ffunction-sections -fdata-sections>)
target_link_options(velora_standin_flags INTERFACE $<$<CONFIG:Release>:-Wl,--gc-sections>)

add_subdirectory(payload/standins)

# The uninstaller, unist000.exe: a second program of the payload, on its layer (uninstall/) over the same kit, skin,
# engine, checks and message box as the setup program.
set(_uninstaller_rc ${CMAKE_SOURCE_DIR}/src/resources/uninstaller.rc)
set_source_files_properties(${_uninstaller_rc} PROPERTIES OBJECT_DEPENDS
  "${CMAKE_SOURCE_DIR}/src/resources/resource.h;${VELORA_UNINSTALLER_RELEASE_FILES};${CMAKE_SOURCE_DIR}/src/resources/velora.ico;${CMAKE_SOURCE_DIR}/src/resources/skin/228.png;${CMAKE_SOURCE_DIR}/src/resources/skin/229.png;${CMAKE_SOURCE_DIR}/src/resources/skin/230.png;${CMAKE_SOURCE_DIR}/src/resources/skin/231.png")
add_executable(velora_uninstaller WIN32 ${CMAKE_SOURCE_DIR}/src/uninstall/main.cpp ${_uninstaller_rc})
target_include_directories(velora_uninstaller PRIVATE ${VELORA_GENERATED_DIR} ${CMAKE_SOURCE_DIR}/src/resources)
target_link_libraries(velora_uninstaller PRIVATE uninstall kit_runtime velora_win_flags)
get_filename_component(_uninstaller_name ${VELORA_UNINSTALLER_ENTRY} NAME_WE)
set_target_properties(velora_uninstaller PROPERTIES OUTPUT_NAME ${_uninstaller_name}
                      RUNTIME_OUTPUT_DIRECTORY ${VELORA_OUT_DIR})
set(VELORA_UNINSTALLER_EXE ${VELORA_OUT_DIR}/${VELORA_UNINSTALLER_ENTRY})
# Signed before it becomes a payload file: the setup program carries the signed uninstaller.
velora_sign_program(velora_uninstaller "${_uninstall_description}")

# Which uninstaller a real payload carries: "ours" puts this project's unist000.exe at the payload's uninstaller
# entry (the sample payload always has it), "payload" keeps the payload folder's own file.
set(VELORA_UNINSTALLER "ours" CACHE STRING "The uninstaller a real payload carries: ours or payload")
set_property(CACHE VELORA_UNINSTALLER PROPERTY STRINGS ours payload)
if(NOT VELORA_UNINSTALLER MATCHES "^(ours|payload)$")
  message(FATAL_ERROR "VELORA_UNINSTALLER is ${VELORA_UNINSTALLER}; it must be ours or payload")
endif()

# The payload folder the build embeds: the generated sample (default) or a real one given with VELORA_PAYLOAD_DIR.
set(VELORA_PAYLOAD_DIR "" CACHE PATH "A real payload folder to embed instead of the generated sample")
set(VELORA_REPORT_TOOL "" CACHE FILEPATH "The report program embedded as the EXE resource IDR_REPORT_TOOL (default: the payload's StatAgent.exe)")
set(VELORA_SAMPLE_SCALE 1 CACHE STRING "Size factor of the generated sample payload (1 = about 20 MB)")
set(VELORA_PAYLOAD_OUT ${VELORA_OUT_DIR}/payload)
set(VELORA_PAYLOAD_LIST ${CMAKE_BINARY_DIR}/payload_list.txt)

# The destinations come from the one list the program itself compiles in.
file(STRINGS ${CMAKE_SOURCE_DIR}/src/setup/payload_entries.inc VELORA_ENTRY_LINES REGEX "^\\{\"")
set(VELORA_PAYLOAD_ENTRIES "")
foreach(line IN LISTS VELORA_ENTRY_LINES)
  string(REGEX REPLACE "^\\{\"([^\"]+)\"\\}.*$" "\\1" entry "${line}")
  list(APPEND VELORA_PAYLOAD_ENTRIES "${entry}")
endforeach()
# The uninstaller's entry (the edition's UninstallerName, read with the release values) in the install folder itself.
list(FIND VELORA_PAYLOAD_ENTRIES ${VELORA_UNINSTALLER_ENTRY} _uninstaller_index)
if(_uninstaller_index EQUAL -1)
  message(FATAL_ERROR "setup/payload_entries.inc does not list the uninstaller ${VELORA_UNINSTALLER_ENTRY}")
endif()
string(REPLACE ";" "\n" _list_text "${VELORA_PAYLOAD_ENTRIES}")
file(WRITE ${VELORA_PAYLOAD_LIST} "${_list_text}\n")

set(_rc_lines "")
set(_payload_files "")
# The resource ids of the payload and the report program, as the program reads them (resources/resource.h).
file(STRINGS ${CMAKE_SOURCE_DIR}/src/resources/resource.h _id_lines REGEX "^#define IDR_")
foreach(_line IN LISTS _id_lines)
  string(REGEX REPLACE "^#define (IDR_[A-Z_]+) ([0-9]+).*$" "\\1;\\2" _pair "${_line}")
  list(GET _pair 0 _name)
  list(GET _pair 1 _value)
  set(VELORA_${_name} ${_value})
endforeach()

set(_id ${VELORA_IDR_PAYLOAD_FIRST})
foreach(entry IN LISTS VELORA_PAYLOAD_ENTRIES)
  string(APPEND _rc_lines "${_id} IVL \"${VELORA_PAYLOAD_OUT}/${entry}\"\n")
  list(APPEND _payload_files ${VELORA_PAYLOAD_OUT}/${entry})
  math(EXPR _id "${_id} + 1")
endforeach()
if(VELORA_REPORT_TOOL)
  set(_report_tool ${VELORA_REPORT_TOOL})
else()
  velora_edition_value(kEditionReportProgram _report_program)
  set(_report_tool ${VELORA_PAYLOAD_OUT}/${_report_program})
endif()
string(APPEND _rc_lines "${VELORA_IDR_REPORT_TOOL} EXE \"${_report_tool}\"\n")
file(WRITE ${CMAKE_BINARY_DIR}/generated/payload.rc.in "${_rc_lines}")
configure_file(${CMAKE_BINARY_DIR}/generated/payload.rc.in ${CMAKE_BINARY_DIR}/generated/payload.rc COPYONLY)

# The skin images, listed by name in resources/skin.rc.
file(GLOB _skin_files ${CMAKE_SOURCE_DIR}/src/resources/skin/*.png)

set(_payload_stamp ${CMAKE_BINARY_DIR}/payload.stamp)
if(VELORA_PAYLOAD_DIR)
  # A real payload: refuse at configure time what would otherwise surface only as an empty file on a user's disk.
  execute_process(COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/payload/check_payload.py
                          --list ${VELORA_PAYLOAD_LIST} --dir ${VELORA_PAYLOAD_DIR}
                  RESULT_VARIABLE _check)
  if(NOT _check EQUAL 0)
    message(FATAL_ERROR "The payload folder ${VELORA_PAYLOAD_DIR} cannot be embedded (see above)")
  endif()
  set(_take_ours "")
  set(_ours_depends "")
  if(VELORA_UNINSTALLER STREQUAL "ours")
    set(_take_ours COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:velora_uninstaller>
                           ${VELORA_PAYLOAD_OUT}/${VELORA_UNINSTALLER_ENTRY})
    set(_ours_depends velora_uninstaller)
  endif()
  add_custom_command(OUTPUT ${_payload_stamp}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${VELORA_PAYLOAD_OUT}
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${VELORA_PAYLOAD_DIR} ${VELORA_PAYLOAD_OUT}
    ${_take_ours}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/payload/check_payload.py
            --list ${VELORA_PAYLOAD_LIST} --dir ${VELORA_PAYLOAD_OUT} --report-tool ${_report_tool}
    COMMAND ${CMAKE_COMMAND} -E touch ${_payload_stamp}
    DEPENDS ${CMAKE_SOURCE_DIR}/payload/check_payload.py ${_ours_depends}
    COMMENT "Copying the payload folder ${VELORA_PAYLOAD_DIR}")
else()
  add_custom_command(OUTPUT ${_payload_stamp}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/payload/make_sample_payload.py
            --list ${VELORA_PAYLOAD_LIST} --out ${VELORA_PAYLOAD_OUT} --scale ${VELORA_SAMPLE_SCALE}
            --standin $<TARGET_FILE:velora_standin> --client $<TARGET_FILE:velora_client_standin>
            --uninstaller $<TARGET_FILE:velora_uninstaller>
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/payload/check_payload.py
            --list ${VELORA_PAYLOAD_LIST} --dir ${VELORA_PAYLOAD_OUT} --report-tool ${_report_tool}
    COMMAND ${CMAKE_COMMAND} -E touch ${_payload_stamp}
    DEPENDS velora_standin velora_client_standin velora_uninstaller ${CMAKE_SOURCE_DIR}/payload/make_sample_payload.py
            ${CMAKE_SOURCE_DIR}/payload/check_payload.py ${CMAKE_SOURCE_DIR}/src/setup/payload_entries.inc
    COMMENT "Generating the sample payload")
endif()
add_custom_target(velora_payload DEPENDS ${_payload_stamp})

# The program on top of the layers: its entry, linked with everything below it, and its resources.
set(VELORA_PAYLOAD_STAMP ${_payload_stamp})
set(VELORA_SKIN_FILES ${_skin_files})
add_subdirectory(src/app)

# What the test folders look at: the program, and the payload and report program it embeds.
set(VELORA_SETUP_EXE ${VELORA_OUT_DIR}/${VELORA_SETUP_NAME}.exe)
set(VELORA_PAYLOAD_DIR ${VELORA_PAYLOAD_OUT})
set(VELORA_REPORT_TOOL ${_report_tool})
include(${CMAKE_SOURCE_DIR}/tests/python_suites.cmake)
add_subdirectory(tests/tools)
add_subdirectory(tests/wine_checks)
add_subdirectory(tests/e2e)
add_subdirectory(tests/reliability)
add_subdirectory(tests/wine_skin)
add_subdirectory(tests/wine_engine)
add_subdirectory(tests/static)
add_subdirectory(tests/release)
