#include "common/win32/running_flag.h"

BOOL SetScreenSaverRunning(BOOL flag)
{
    DWORD scratch = 0;
    return SystemParametersInfoA(SPI_SCREENSAVERRUNNING, static_cast<UINT>(flag), &scratch, 0);
}
