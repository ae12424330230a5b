# Signs one program with Authenticode (SHA-256), in place, and verifies the result; run with cmake -P.
#   VELORA_SIGN_PKCS12, VELORA_SIGN_PASSWORD_FILE   the certificate with its key, and the file holding its password
#   VELORA_SIGN_TIMESTAMP_URL                       a time-stamping server, or empty
#   VELORA_OSSLSIGNCODE, VELORA_OPENSSL, VELORA_SIGN_WORK   the tools and a folder of the build for public files
#   VELORA_SIGN_FILE, VELORA_SIGN_DESCRIPTION, VELORA_SIGN_SITE   the program, its name and the maker's site;
#                                                   without VELORA_SIGN_FILE only the certificate is checked.
# The password is never read here: openssl and osslsigncode take it from its file. What this prints names files only.
# A failure stops the build and removes the unsigned program, so that no later build takes it for finished.

function(fail text)
  if(VELORA_SIGN_FILE)
    file(REMOVE "${VELORA_SIGN_FILE}" "${VELORA_SIGN_FILE}.signed")
  endif()
  message(FATAL_ERROR "Signing: ${text}")
endfunction()

if(NOT EXISTS "${VELORA_SIGN_PKCS12}" OR IS_DIRECTORY "${VELORA_SIGN_PKCS12}")
  fail("the certificate file VELORA_SIGN_PKCS12=${VELORA_SIGN_PKCS12} does not exist")
endif()
if(NOT EXISTS "${VELORA_SIGN_PASSWORD_FILE}" OR IS_DIRECTORY "${VELORA_SIGN_PASSWORD_FILE}")
  fail("the password file VELORA_SIGN_PASSWORD_FILE=${VELORA_SIGN_PASSWORD_FILE} does not exist")
endif()

# What the PKCS#12 file holds, without its contents: openssl lists its bags (to stderr) once the password opens it.
execute_process(COMMAND "${VELORA_OPENSSL}" pkcs12 -in "${VELORA_SIGN_PKCS12}" -info -noout
                        -passin "file:${VELORA_SIGN_PASSWORD_FILE}"
                RESULT_VARIABLE _opened OUTPUT_VARIABLE _info ERROR_VARIABLE _info)
if(NOT _opened EQUAL 0)
  if(_info MATCHES "[Mm]ac verify|invalid password")
    fail("the password in ${VELORA_SIGN_PASSWORD_FILE} is not the password of ${VELORA_SIGN_PKCS12}")
  endif()
  fail("${VELORA_SIGN_PKCS12} is not a PKCS#12 file that openssl can read")
endif()
if(NOT _info MATCHES "Certificate bag")
  fail("${VELORA_SIGN_PKCS12} holds no certificate")
endif()
if(NOT _info MATCHES "[Kk]ey ?[Bb]ag")
  fail("${VELORA_SIGN_PKCS12} holds no private key")
endif()
if(NOT VELORA_SIGN_FILE)
  return()
endif()

set(_signed "${VELORA_SIGN_FILE}.signed")
file(REMOVE "${_signed}")
set(_timestamp "")
if(VELORA_SIGN_TIMESTAMP_URL)
  set(_timestamp -ts "${VELORA_SIGN_TIMESTAMP_URL}")
endif()
execute_process(COMMAND "${VELORA_OSSLSIGNCODE}" sign -pkcs12 "${VELORA_SIGN_PKCS12}"
                        -readpass "${VELORA_SIGN_PASSWORD_FILE}" -h sha256 -n "${VELORA_SIGN_DESCRIPTION}"
                        -i "${VELORA_SIGN_SITE}" ${_timestamp} -in "${VELORA_SIGN_FILE}" -out "${_signed}"
                RESULT_VARIABLE _sign OUTPUT_VARIABLE _sign_out ERROR_VARIABLE _sign_out)
if(NOT _sign EQUAL 0)
  fail("osslsigncode could not sign ${VELORA_SIGN_FILE}:\n${_sign_out}")
endif()

# The signature must verify before the program takes its place: against the system's authorities and the
# certificates the PKCS#12 file carries (its chain), public parts only.
file(MAKE_DIRECTORY "${VELORA_SIGN_WORK}")
set(_chain "${VELORA_SIGN_WORK}/chain.pem")
execute_process(COMMAND "${VELORA_OPENSSL}" pkcs12 -in "${VELORA_SIGN_PKCS12}" -nokeys
                        -passin "file:${VELORA_SIGN_PASSWORD_FILE}" -out "${_chain}"
                RESULT_VARIABLE _certs OUTPUT_QUIET ERROR_QUIET)
if(NOT _certs EQUAL 0)
  fail("the certificates of ${VELORA_SIGN_PKCS12} cannot be read")
endif()
if(EXISTS /etc/ssl/certs/ca-certificates.crt)
  file(READ /etc/ssl/certs/ca-certificates.crt _system)
  file(APPEND "${_chain}" "${_system}")
endif()
execute_process(COMMAND "${VELORA_OSSLSIGNCODE}" verify -in "${_signed}" -CAfile "${_chain}"
                RESULT_VARIABLE _verify OUTPUT_VARIABLE _verify_out ERROR_VARIABLE _verify_out)
if(NOT _verify EQUAL 0)
  fail("the signature of ${VELORA_SIGN_FILE} does not verify:\n${_verify_out}")
endif()
file(RENAME "${_signed}" "${VELORA_SIGN_FILE}")
message(STATUS "Signed ${VELORA_SIGN_FILE}")
