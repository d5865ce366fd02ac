/*
 * Restarts the frame between tests, once the password check and running flag are cleared.
 */
#include "saver_test_support.h"

#include "common/win32/frame_state.h"
#include "common/win32/running_flag.h"
#include "frame/win32/closing.h"

void ResetFrame()
{
    UnloadPasswordCheck();
    SetScreenSaverRunning(FALSE);
    StartFrame(GetModuleHandleA(nullptr));
}
