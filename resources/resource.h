// Ids of the localized resources: the string table and the dialog controls.
#pragma once

#define IDS_DESTINATION_NAME 1000
#define IDS_NO_MATCH 1001
#define IDS_CHECK_NAME_CAPTION 1002
#define IDS_VIM_ERROR_DETAILED 1003
#define IDS_VIM_ERROR 1004
#define IDS_ERROR_CAPTION 1005
#define IDS_TO_REQUIRED 1006
#define IDS_MISSING_FUNCTION 1007
#define IDS_CANNOT_LOAD_VIM 1008
#define IDS_INCORRECT_PASSWORD 1009
#define IDS_NO_ADDRESS_BOOK 1010
#define IDS_DESTINATION_DESCRIPTION 1011
#define IDS_TOO_MANY_NAMES 1012
#define IDS_MORE_NAMES_MATCH 1013
#define IDS_TEXT_TOO_LONG 1014

// Logon dialogs.
#define IDC_PASSWORD 400
#define IDC_POST_OFFICE_PATH 401
#define IDC_LOGIN_NAME 402

// Choose Name dialog and the Address Book's entry list.
#define IDC_ENTRY_LIST 300

// Send Mail dialog.
#define IDC_TO 800
#define IDC_CC 801
#define IDC_BCC 802
#define IDC_SUBJECT 803
#define IDC_MESSAGE 804
#define IDC_CHECK_NAMES 805
#define IDC_ADDRESS_LIST 806

// Address Book dialog (800 to 802 are its chosen-name list boxes).
#define IDC_ADD_TO 200
#define IDC_ADD_CC 201
#define IDC_ADD_BCC 202
#define IDC_REMOVE 203
#define IDC_SEARCH 204
#define IDC_SCROLL 207

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif
