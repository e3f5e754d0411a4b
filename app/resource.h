// Resource identifiers, command identifiers, private messages and text buffer
// sizes of the tray application: the one place for each of them. Plain
// defines without <windows.h>, so the resource script, the Win32 code, the
// portable code, the tests and tools/gen-strings all read this file.
#ifndef AMBRISK_RESOURCE_H
#define AMBRISK_RESOURCE_H

// Icon groups. 101 is also the class icon and the Control Panel item's icon.
#define IDI_MODE_ON 101
#define IDI_MODE_OFF 102
#define IDI_OFF_WARNING 103
#define IDI_OFF_PLAIN 104
#define IDI_ON_LIGHT 105

// The controller window's class menu.
#define IDR_CLASS_MENU 107

// Strings.
#define IDS_TIP_OFF 103
#define IDS_TIP_ON 104
#define IDS_TIP_AUTO 105
#define IDS_PRODUCT_NAME 106
#define IDS_OFF 107
#define IDS_ON 108
#define IDS_AUTO 109
#define IDS_ABOUT_LINK 110
#define IDS_MENU_SET_MODE 111
#define IDS_MENU_ABOUT 112
#define IDS_SHOW_AT_STARTUP 113
#define IDS_MENU_HIDE 114
#define IDS_DESCRIPTION 115
#define IDS_ABOUT_HEADING 121
#define IDS_ABOUT_INTRODUCTION 122
#define IDS_ABOUT_ON_TEXT 123
#define IDS_ABOUT_OFF_TEXT 124
#define IDS_ABOUT_AUTO_TEXT 125
#define IDS_OFF_ICON_TEXT 126
#define IDS_VERSION 127
#define IDS_FONT_FACE 128

// PNG images.
#define IDB_RADIO_SELECTED 116
#define IDB_RADIO_EMPTY 119
#define IDB_CHECKBOX_EMPTY 123
#define IDB_CHECKBOX_TICKED 124
#define IDB_CLOSE_NORMAL 125
#define IDB_CLOSE_PRESSED 126
#define IDB_CLOSE_HOVER 128
#define IDB_MINIMIZE_NORMAL 129
#define IDB_MINIMIZE_PRESSED 130
#define IDB_MINIMIZE_HOVER 131
#define IDB_USE_DESK_AND_SOFA 132
#define IDB_USE_SOFA 133
#define IDB_USE_DESK 134
#define IDB_POPUP_SKIN 135
#define IDB_ABOUT_SKIN 136

// Private messages (WM_APP + n).
#define WM_APP_NOTIFYICON 0x8001    // icon callback, shell to controller
#define WM_APP_POPUPCLOSED 0x8002   // popup to controller: close me (wParam: the popup)
#define WM_APP_REFRESHABOUT 0x8003  // controller to About: redraw the check box
#define WM_APP_REMOVAL 0x8004       // removal watch to controller: the product is being removed
#define WM_APP_APPLYMODE 0x800B     // popup to itself after each paint (wParam: the mode shown)

// Commands.
#define IDM_SHOWPOPUP 40001
#define IDM_ABOUT 40002
#define IDM_AUTOSTART 40003
#define IDM_HIDE 40004
#define IDM_POSTWMISTATIONARY 40005
#define IDM_POSTWMIMOBILE 40006

// Capacities, in UTF-16 units with the terminator, of the buffers strings
// are loaded into. tools/gen-strings holds every translation to them.
#define TIP_BUFFER 128    // IDS_TIP_*: the notification data's tooltip
#define TITLE_BUFFER 100  // product name, menu items, heading, version, font face
#define LABEL_BUFFER 20   // IDS_ON, IDS_OFF, IDS_ABOUT_LINK
#define TEXT_BUFFER 500   // IDS_ABOUT_INTRODUCTION, IDS_ABOUT_ON_TEXT, IDS_ABOUT_OFF_TEXT

// The buffer each string is loaded into. Strings without an entry are not
// loaded into a fixed buffer.
#define IDS_TIP_OFF_CAPACITY TIP_BUFFER
#define IDS_TIP_ON_CAPACITY TIP_BUFFER
#define IDS_PRODUCT_NAME_CAPACITY TITLE_BUFFER
#define IDS_OFF_CAPACITY LABEL_BUFFER
#define IDS_ON_CAPACITY LABEL_BUFFER
#define IDS_ABOUT_LINK_CAPACITY LABEL_BUFFER
#define IDS_MENU_SET_MODE_CAPACITY TITLE_BUFFER
#define IDS_MENU_ABOUT_CAPACITY TITLE_BUFFER
#define IDS_SHOW_AT_STARTUP_CAPACITY TITLE_BUFFER
#define IDS_MENU_HIDE_CAPACITY TITLE_BUFFER
#define IDS_ABOUT_HEADING_CAPACITY TITLE_BUFFER
#define IDS_ABOUT_INTRODUCTION_CAPACITY TEXT_BUFFER
#define IDS_ABOUT_ON_TEXT_CAPACITY TEXT_BUFFER
#define IDS_ABOUT_OFF_TEXT_CAPACITY TEXT_BUFFER
#define IDS_VERSION_CAPACITY TITLE_BUFFER
#define IDS_FONT_FACE_CAPACITY TITLE_BUFFER

#endif  // AMBRISK_RESOURCE_H
