# What makes a build a release that Windows, administrators and package managers recognise: the version resources and
# manifests of both programs from the edition's values, Authenticode signing as a build setting, and the winget
# manifest of the built setup program. Included by cmake/windows.cmake before the programs are defined.

set(VELORA_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)

# The edition's values are written once, in setup/edition.h; the resource scripts, the manifests and the winget
# manifest take them from there.
set(_edition_file ${CMAKE_SOURCE_DIR}/src/setup/edition.h)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_edition_file})
file(READ ${_edition_file} _edition_text)
function(velora_edition_value name out)
  # "#define kName "text"" or "constexpr const char kName[] = "text";"
  if(_edition_text MATCHES "#define ${name} \"([^\"]*)\"")
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  elseif(_edition_text MATCHES "${name}\\[\\] = \"([^\"]*)\"")
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  elseif(_edition_text MATCHES "${name}\\[\\] = VELORA_MAKER_SITE \"([^\"]*)\"")
    set(${out} "${VELORA_MAKER_SITE}${CMAKE_MATCH_1}" PARENT_SCOPE)
  else()
    message(FATAL_ERROR "setup/edition.h: no literal value for ${name}")
  endif()
endfunction()
velora_edition_value(kEditionVersion VELORA_VERSION)
velora_edition_value(kEditionProductName VELORA_PRODUCT_NAME)
velora_edition_value(kEditionPublisherName VELORA_COMPANY_NAME)
velora_edition_value(kEditionCopyright VELORA_COPYRIGHT)
velora_edition_value(kEditionDisplayName VELORA_DISPLAY_NAME)
velora_edition_value(kEditionSetupDescription _setup_description)
velora_edition_value(kEditionUninstallDescription _uninstall_description)
if(NOT VELORA_VERSION MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
  message(FATAL_ERROR "setup/edition.h: kEditionVersion \"${VELORA_VERSION}\" is not major.minor.build")
endif()
foreach(_part ${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3})
  if(_part GREATER 65535)
    message(FATAL_ERROR "setup/edition.h: kEditionVersion \"${VELORA_VERSION}\" has a part beyond 65535")
  endif()
endforeach()
set(VELORA_VERSION_QUAD "${VELORA_VERSION}.0")
string(REPLACE "." "," VELORA_VERSION_COMMAS "${VELORA_VERSION_QUAD}")

# One version resource and one manifest per program, in the folder both resource scripts search.
function(velora_release_resources rc_name manifest_name original_filename description)
  set(VELORA_ORIGINAL_FILENAME ${original_filename})
  get_filename_component(VELORA_INTERNAL_NAME ${original_filename} NAME_WE)
  set(VELORA_FILE_DESCRIPTION "${description}")
  configure_file(${CMAKE_SOURCE_DIR}/src/resources/version.rc.in ${VELORA_GENERATED_DIR}/${rc_name} @ONLY)
  configure_file(${CMAKE_SOURCE_DIR}/src/resources/${manifest_name}.in ${VELORA_GENERATED_DIR}/${manifest_name} @ONLY)
endfunction()
velora_release_resources(setup_version.rc velora_setup.manifest ${VELORA_SETUP_NAME}.exe "${_setup_description}")
# The uninstaller's file name is the edition's UninstallerName: the payload entry it is built for.
velora_edition_value(kEditionUninstallerName VELORA_UNINSTALLER_ENTRY)
velora_release_resources(uninstaller_version.rc uninstaller.manifest ${VELORA_UNINSTALLER_ENTRY}
                         "${_uninstall_description}")
set(VELORA_SETUP_RELEASE_FILES ${VELORA_GENERATED_DIR}/setup_version.rc ${VELORA_GENERATED_DIR}/velora_setup.manifest)
set(VELORA_UNINSTALLER_RELEASE_FILES ${VELORA_GENERATED_DIR}/uninstaller_version.rc
    ${VELORA_GENERATED_DIR}/uninstaller.manifest)

# Signing: both settings or neither. The password stays in its file: osslsigncode and openssl read it from there, and
# no command line, message or log carries more than the file's path.
set(VELORA_SIGN_PKCS12 "" CACHE FILEPATH "PKCS#12 file with the code-signing certificate and its key (empty: unsigned)")
set(VELORA_SIGN_PASSWORD_FILE "" CACHE FILEPATH "File whose first line is the password of VELORA_SIGN_PKCS12")
set(VELORA_SIGN_TIMESTAMP_URL "" CACHE STRING "RFC 3161 time-stamping server for the signatures (empty: none)")
set(VELORA_SIGNING OFF)
if(VELORA_SIGN_PKCS12 OR VELORA_SIGN_PASSWORD_FILE)
  if(NOT VELORA_SIGN_PKCS12)
    message(FATAL_ERROR "Signing: VELORA_SIGN_PASSWORD_FILE is set, but VELORA_SIGN_PKCS12 (the certificate) is not")
  endif()
  if(NOT VELORA_SIGN_PASSWORD_FILE)
    message(FATAL_ERROR "Signing: VELORA_SIGN_PKCS12 is set, but VELORA_SIGN_PASSWORD_FILE (its password) is not")
  endif()
  find_program(VELORA_OSSLSIGNCODE osslsigncode)
  find_program(VELORA_OPENSSL openssl)
  if(NOT VELORA_OSSLSIGNCODE OR NOT VELORA_OPENSSL)
    message(FATAL_ERROR "Signing needs osslsigncode and openssl (Debian packages osslsigncode, openssl)")
  endif()
  set(VELORA_SIGNING ON)
  set(_sign_args -DVELORA_SIGN_PKCS12=${VELORA_SIGN_PKCS12} -DVELORA_SIGN_PASSWORD_FILE=${VELORA_SIGN_PASSWORD_FILE}
      -DVELORA_SIGN_TIMESTAMP_URL=${VELORA_SIGN_TIMESTAMP_URL} -DVELORA_OSSLSIGNCODE=${VELORA_OSSLSIGNCODE}
      -DVELORA_OPENSSL=${VELORA_OPENSSL} -DVELORA_SIGN_WORK=${CMAKE_BINARY_DIR}/signing)
  # The certificate and its password are checked now, so that a wrong one stops the build before anything is built.
  execute_process(COMMAND ${CMAKE_COMMAND} ${_sign_args} -P ${CMAKE_SOURCE_DIR}/cmake/sign_file.cmake
                  RESULT_VARIABLE _sign_check)
  if(NOT _sign_check EQUAL 0)
    message(FATAL_ERROR "Signing: the certificate cannot be used (see above)")
  endif()
  # A program relinks, and so is signed again, when the settings or the certificate change.
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/signing/settings.txt
       CONTENT "${VELORA_SIGN_PKCS12}\n${VELORA_SIGN_TIMESTAMP_URL}\n")
  set(_sign_link_depends ${CMAKE_BINARY_DIR}/signing/settings.txt ${VELORA_SIGN_PKCS12} ${VELORA_SIGN_PASSWORD_FILE})
else()
  # An unsigned build after a signed one in the same folder: the programs relink without their signatures.
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/signing/settings.txt CONTENT "unsigned\n")
  set(_sign_link_depends ${CMAKE_BINARY_DIR}/signing/settings.txt)
endif()

# Signs a program of the build in place, after every other step of its build (add this after its other POST_BUILD
# commands): a signature covers the bytes as they are, and a later change would break it.
function(velora_sign_program target description)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${_sign_link_depends})
  if(NOT VELORA_SIGNING)
    return()
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} ${_sign_args} -DVELORA_SIGN_FILE=$<TARGET_FILE:${target}>
            "-DVELORA_SIGN_DESCRIPTION=${description}" -DVELORA_SIGN_SITE=${VELORA_MAKER_SITE}
            -P ${CMAKE_SOURCE_DIR}/cmake/sign_file.cmake
    VERBATIM)
endfunction()

# The winget manifest of what was built: version, installer and default-locale files under out/.../winget/, with the
# digest of the setup program as it finally is (signed, when signed).
set(VELORA_INSTALLER_URL "${VELORA_MAKER_SITE}/download/${VELORA_SETUP_NAME}.exe" CACHE STRING
    "Where the release's velora_setup.exe is published (the winget manifest's InstallerUrl)")
set(VELORA_WINGET_DIR ${VELORA_OUT_DIR}/winget)
velora_edition_value(kEditionSupportUrl VELORA_SUPPORT_URL)
velora_edition_value(kEditionLicenceUrl VELORA_LICENCE_URL)
function(velora_winget_manifest setup_target)
  set(_stamp ${CMAKE_BINARY_DIR}/winget.stamp)
  add_custom_command(OUTPUT ${_stamp}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/winget_manifest.py
            --setup $<TARGET_FILE:${setup_target}> --out ${VELORA_WINGET_DIR}
            --exit-codes ${CMAKE_SOURCE_DIR}/src/setup/exit_codes.h
            --version ${VELORA_VERSION} --publisher ${VELORA_COMPANY_NAME} --product ${VELORA_PRODUCT_NAME}
            --display-name ${VELORA_DISPLAY_NAME} --maker-site ${VELORA_MAKER_SITE}
            --support-url ${VELORA_SUPPORT_URL} --licence-url ${VELORA_LICENCE_URL}
            --installer-url ${VELORA_INSTALLER_URL} --copyright ${VELORA_COPYRIGHT}
    COMMAND ${CMAKE_COMMAND} -E touch ${_stamp}
    DEPENDS ${setup_target} ${CMAKE_SOURCE_DIR}/tools/winget_manifest.py ${CMAKE_SOURCE_DIR}/src/setup/exit_codes.h
    COMMENT "Writing the winget manifest of ${VELORA_SETUP_NAME}.exe"
    VERBATIM)
  add_custom_target(velora_winget ALL DEPENDS ${_stamp})
endfunction()
