#pragma once
// Identifiers shared by the resource script and the code.
#define IDI_FENWARTH 100
#define IDD_CONFIGURE 2003
#define IDS_SAVER_NAME 1
