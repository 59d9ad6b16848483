// Resource identifiers of Pallum.dll.
#pragma once

#define IDS_PALLUM 1           // the control's type name
#define IDS_PALLUM_PPG 2       // the property page's name
#define IDS_PALLUM_PPG_CAPTION 200
#define IDB_PALLUM 1           // toolbox bitmap
#define IDI_PALLUM 1
#define IDD_ABOUTBOX_PALLUM 1
#define IDD_PROPPAGE_PALLUM 200
