// Resource identifiers of KestrinOCX.dll.
#pragma once

#define IDS_KESTRINOCX 1           // the control's type name
#define IDS_KESTRINOCX_PPG 2       // the property page's name
#define IDS_KESTRINOCX_PPG_CAPTION 200
#define IDB_KESTRINOCX 1           // toolbox bitmap
#define IDI_KESTRINOCX 1
#define IDD_ABOUTBOX_KESTRINOCX 1
#define IDD_PROPPAGE_KESTRINOCX 200
#define IDR_SSCARD 103             // registry script of SSCARD
