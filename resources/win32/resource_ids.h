#pragma once
/* Identifiers shared by the resource script and the code; plain macros because
   the resource compiler reads this file too. */
#define IDI_FENWARTH 100
#define IDD_CONFIGURE 2003

/* The string table. Only IDS_SAVER_NAME is used: the system's screen-saver
   settings list the saver under it. */
#define IDS_SAVER_NAME 1
#define IDS_PASSWORD_KEY 1000
#define IDS_INI_FILE 1001
#define IDS_TITLE 1002
#define IDS_PASSWORD 1003
#define IDS_DIFFERENT_PASSWORD 1004
#define IDS_CHANGE_PASSWORD 1005
#define IDS_BAD_OLD_PASSWORD 1006
#define IDS_VERSION 1007
#define IDS_NO_HELP_MEMORY 1008
#define IDS_HELP_FILE 1009
#define IDS_DEFAULT 1010
