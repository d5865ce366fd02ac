#include "common/win32/frame_state.h"

FrameState gFrame;

void StartFrame(HINSTANCE instance)
{
    gFrame = FrameState{};
    gFrame.instance = instance;
    gFrame.lastPasswordCheck = kNeverChecked;
}
