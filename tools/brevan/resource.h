// Dialogs and controls of Brevan; the GUI tests find controls by these ids.
#pragma once

#ifndef IDC_STATIC
#define IDC_STATIC -1
#endif

#define IDD_MAIN 100
#define IDD_ABOUT 101
#define IDD_PAGE 102

// System-menu command of the about box (below 0xF000, low four bits clear).
#define IDM_ABOUTBOX 0x0010

#define IDC_MODE_CONTACT 1001
#define IDC_MODE_CONTACTLESS 1002
#define IDC_MODE_AUTO_CONTACT 1003
#define IDC_MODE_AUTO_CONTACTLESS 1004

#define IDC_READ_BASIC 1010
#define IDC_READ_CARD 1011
#define IDC_WRITE_CARD 1012
#define IDC_DEBIT 1013
#define IDC_READ_DEBIT_RECORD 1014
#define IDC_CHANGE_PIN 1020
#define IDC_VERIFY_PIN 1021
#define IDC_UNBLOCK_PIN 1022
#define IDC_RELOAD_PIN 1023

#define IDC_TABS 1030
#define IDC_LOG 1040
#define IDC_CARD_INFO 1041
#define IDC_WRITE_DATA 1042
#define IDC_KEY 1043
#define IDC_AUTH_MODE 1044
#define IDC_ADDRESS 1045
#define IDC_PAY_INFO 1046
#define IDC_CLEAR 1047
#define IDC_ABOUT_TEXT 1050

// The tab pages are child windows of the main dialog with ids
// IDC_PAGE_FIRST + page; each has up to three step buttons.
#define IDC_PAGE_FIRST 1060
#define IDC_STEP1 1101
#define IDC_STEP2 1102
#define IDC_STEP3 1103
