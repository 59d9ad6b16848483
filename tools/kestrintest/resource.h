// Dialogs and controls of KestrinTest; the GUI tests find controls by these ids.
#pragma once

#ifndef IDC_STATIC
#define IDC_STATIC -1
#endif

#define IDD_MAIN 100
#define IDD_ABOUT 101
#define IDD_STEPS 102

// System-menu command of the about box (below 0xF000, low four bits clear).
#define IDM_ABOUTBOX 0x0010

#define IDC_CARD_INFO 1001
#define IDC_PAY_INFO 1002
#define IDC_FILE_ADDR 1003
#define IDC_WRITE_DATA 1004
#define IDC_CARD_TYPE 1005
#define IDC_AUTH_TYPE 1006
#define IDC_LOOPS 1007
#define IDC_ELAPSED 1008
#define IDC_OUTPUT 1009
#define IDC_ABOUT_TEXT 1050

// Plain calls.
#define IDC_READ_BASIC 1010
#define IDC_READ_CARD 1011
#define IDC_WRITE_CARD 1012
#define IDC_VERIFY_PIN 1013
#define IDC_CHANGE_PIN 1014
#define IDC_RELOAD_PIN 1015
#define IDC_UNBLOCK_PIN 1016
#define IDC_DEBIT 1017
#define IDC_READ_DEBIT_RECORD 1018

// The step dialogs (with the encryption machine).
#define IDC_HSM_READ_BASIC 1020
#define IDC_HSM_READ_CARD 1021
#define IDC_HSM_WRITE_CARD 1022
#define IDC_HSM_RELOAD_PIN 1023
#define IDC_HSM_UNBLOCK_PIN 1024
#define IDC_HSM_DEBIT 1025

// One step dialog template serves every flow; its table says which
// controls show and what they are called.
#define IDC_S_CARD_TYPE 1101
#define IDC_S_CARD_INFO 1102
#define IDC_S_FILE_ADDR 1103
#define IDC_S_WRITE_DATA 1104
#define IDC_S_PAY_INFO 1105
#define IDC_S_CARD_INFO_LABEL 1112
#define IDC_S_FILE_ADDR_LABEL 1113
#define IDC_S_WRITE_DATA_LABEL 1114
#define IDC_S_PAY_INFO_LABEL 1115
// Step button i is IDC_S_BUTTON1 + i, its field IDC_S_FIELD1 + i with the
// label IDC_S_LABEL1 + i (i from 0 to 4).
#define IDC_S_BUTTON1 1121
#define IDC_S_FIELD1 1131
#define IDC_S_LABEL1 1141
