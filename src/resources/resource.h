// The ids of the program's resources, by name: read by the resource scripts (resources/*.rc), by the code and by the
// build (the payload and report-program ids). Plain macros, so that the resource compiler and every build read them.
#pragma once

// The program icon.
#define IDI_PROGRAM 128

// The six dialog templates, one per window class.
#define IDD_QUIT_DLG 100
#define IDD_FIRST_MAIN_DLG 129
#define IDD_SECOND_MAIN_DLG 130
#define IDD_THIRD_MAIN_DLG 131
#define IDD_COMMON_DLG 132
#define IDD_FINISH_DLG 224

// The uninstaller's progress window; its messages are IDD_COMMON_DLG.
#define IDD_UNINSTALL_DLG 133

// The skin images ("PNG"), resources/skin/<id>.png.
#define IDB_PAGE_BACKGROUND 201  // the three pages, 550x400
#define IDB_LOGO 202
#define IDB_CLOSE_BUTTON 205  // button strips: the normal look, then the hover look
#define IDB_QUICK_INSTALL_BUTTON 206
#define IDB_MINIMISE_BUTTON 207
#define IDB_CHECK_BOX 208  // unchecked, then checked; white is the transparent colour
#define IDB_CUSTOM_INSTALL_BUTTON 209
#define IDB_PATH_FRAME 210  // the custom page's path box
#define IDB_BROWSE_BUTTON 211
#define IDB_INSTALL_BUTTON 212
#define IDB_PROGRESS_TRACK 213
#define IDB_BACK_BUTTON 214
#define IDB_DIALOG_BACKGROUND 215  // the quit question and the message box, 300x150
#define IDB_QUIT_BUTTON 216
#define IDB_CONTINUE_BUTTON 217
#define IDB_BAR_START 218  // the progress bar: its left cap, its fill, its right cap and three head frames
#define IDB_BAR_FILL 219
#define IDB_BAR_END 220
#define IDB_BAR_HEAD_0 221
#define IDB_BAR_HEAD_1 222
#define IDB_BAR_HEAD_2 223
#define IDB_FINISH_BACKGROUND 225  // the finish notice, 306x93
#define IDB_PROGRESS_BANNER 226
#define IDB_WELCOME_NOTICE 227
#define IDB_YES_BUTTON 228  // the message box's buttons
#define IDB_NO_BUTTON 229
#define IDB_OK_BUTTON 230
#define IDB_UNINSTALL_BACKGROUND 231  // the uninstaller's messages and progress, 300x150, titled for uninstalling

// The report program ("EXE") and the first of the payload entries ("IVL"); entry i of the payload list is
// IDR_PAYLOAD_FIRST + i.
#define IDR_REPORT_TOOL 3001
#define IDR_PAYLOAD_FIRST 5000
