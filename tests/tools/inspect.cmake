# velora_inspect: a console program the GUI tests run under Wine to report
# top-level windows, their children, opacity and regions, and what the
# accessibility services say about them, and to send them messages. velora_gui_fixture: a small layered window with logged input that
# the tests of the GUI harness itself drive.

add_executable(velora_inspect ${CMAKE_CURRENT_LIST_DIR}/velora_inspect.cpp)
set_target_properties(velora_inspect PROPERTIES OUTPUT_NAME velora_inspect)
target_include_directories(velora_inspect PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(velora_inspect PRIVATE kit velora_win_flags user32 gdi32 kernel32 ole32 oleaut32 oleacc)
target_link_options(velora_inspect PRIVATE -mconsole)

add_executable(velora_gui_fixture ${CMAKE_CURRENT_LIST_DIR}/gui_fixture.cpp)
set_target_properties(velora_gui_fixture PROPERTIES OUTPUT_NAME velora_gui_fixture)
target_include_directories(velora_gui_fixture PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(velora_gui_fixture PRIVATE velora_win_flags user32 gdi32 kernel32)
# GUI subsystem, like the setup program: no console is attached.
target_link_options(velora_gui_fixture PRIVATE -mwindows)

# velora_hook: a DLL whose hook procedure keeps the wizard's completion notice from being created, set for the
# session by the probe (refuse-topmost-dialogs).
add_library(velora_hook SHARED ${CMAKE_CURRENT_LIST_DIR}/velora_hook.cpp)
set_target_properties(velora_hook PROPERTIES OUTPUT_NAME velora_hook PREFIX "")
target_link_libraries(velora_hook PRIVATE velora_win_flags user32 kernel32)
