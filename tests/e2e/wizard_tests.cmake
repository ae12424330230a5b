# The wizard's end-to-end tests: the shipped velora_setup.exe with no arguments under a private Xvfb,
# driven with real mouse clicks and keys. Included at the end of tests/e2e/CMakeLists.txt, which
# defines VELORA_GUI_ENV and the wine_template fixture. One block per test module.

# Window frame and skinned controls: fades (welcome page, finish notice), dragging, button looks.
add_test(NAME e2e_test_wizard_frame
         COMMAND ${VELORA_WINE_RUN} ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/test_wizard_frame.py -v
         WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
set_tests_properties(e2e_test_wizard_frame PROPERTIES
                     FIXTURES_REQUIRED wine_template
                     ENVIRONMENT "${VELORA_GUI_ENV}"
                     TIMEOUT 900
                     LABELS gui)

# The two small dialogs: single-instance refusal, message answers, cancel confirmation.
add_test(NAME e2e_test_wizard_dialogs
         COMMAND ${VELORA_WINE_RUN} ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/test_wizard_dialogs.py -v
         WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
set_tests_properties(e2e_test_wizard_dialogs PROPERTIES
                     FIXTURES_REQUIRED wine_template
                     ENVIRONMENT "${VELORA_GUI_ENV}"
                     TIMEOUT 900
                     LABELS gui)

# Whole flows: the one-click install from start to finish (progress hold, finish notice, client start,
# installation), and the free-space threshold of all three check sequences on a small tmpfs drive
# (mounted and unmounted by the test, so it runs as root).
add_test(NAME e2e_test_wizard_flows
         COMMAND ${VELORA_WINE_RUN} ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/test_wizard_flows.py -v
         WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
set_tests_properties(e2e_test_wizard_flows PROPERTIES
                     FIXTURES_REQUIRED wine_template
                     ENVIRONMENT "${VELORA_GUI_ENV}"
                     TIMEOUT 900
                     LABELS gui)

# The custom-install page: folder dialog, refused typed paths, overwrite question, back and a second
# visit, the start-with-Windows box, commits by button and by Enter, cancel confirmation.
add_test(NAME e2e_test_wizard_custom
         COMMAND ${VELORA_WINE_RUN} ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/test_wizard_custom.py -v
         WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
set_tests_properties(e2e_test_wizard_custom PROPERTIES
                     FIXTURES_REQUIRED wine_template
                     ENVIRONMENT "${VELORA_GUI_ENV}"
                     TIMEOUT 900
                     LABELS gui)

# A running client: the start-up and one-click question, close requests to marked windows only,
# the custom page's forced end and its exit codes.
add_test(NAME e2e_test_wizard_client
         COMMAND ${VELORA_WINE_RUN} ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/test_wizard_client.py -v
         WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
set_tests_properties(e2e_test_wizard_client PROPERTIES
                     FIXTURES_REQUIRED wine_template
                     ENVIRONMENT "${VELORA_GUI_ENV}"
                     TIMEOUT 900
                     LABELS gui)
