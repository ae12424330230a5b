# The wizard's end-to-end tests: the shipped velora_setup.exe with no arguments under a private Xvfb, driven with
# real mouse clicks and keys. Included at the end of tests/e2e/CMakeLists.txt, which defines VELORA_GUI_ENV.
#
#   test_wizard_frame    window frame and skinned controls: fades (welcome page, finish notice), dragging, looks
#   test_wizard_dialogs  the two small dialogs: single-instance refusal, message answers, cancel confirmation,
#                        the focus taken away and given back
#   test_wizard_flows    whole flows: the one-click install from start to finish (progress hold, finish notice,
#                        client start), the free-space threshold of all three check sequences on a small drive
#   test_wizard_custom   the custom-install page: folder dialog, refused typed paths, overwrite question, back and
#                        a second visit, the start-with-Windows box, commits by button and by Enter, cancel
#   test_wizard_client   a running client: the start-up and one-click question, close requests to marked windows
#                        only, the custom page's forced end and its exit codes
#   test_wizard_keyboard the keyboard alone: focus order and focus mark of every window, Enter, Space, a one-click
#                        install, a custom install and the cancel flow without the mouse
#   test_wizard_access   what the accessibility services read: name, role, state and value of every window and
#                        control, as a table per window
#   test_wizard_outcomes what the wizard shows when an installation cannot start, cannot write everything or aims
#                        at a folder that can never hold it; no window lost to a fade race (limits the wizard's
#                        threads through a pids cgroup: root)
foreach(module test_wizard_frame test_wizard_dialogs test_wizard_flows test_wizard_custom test_wizard_client
               test_wizard_keyboard test_wizard_access test_wizard_outcomes)
  velora_wine_suite(NAME e2e_${module} SCRIPT ${CMAKE_CURRENT_SOURCE_DIR}/${module}.py ARGS -v LABEL gui
                    ENV ${VELORA_GUI_ENV})
endforeach()
