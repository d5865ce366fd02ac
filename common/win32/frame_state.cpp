#include "common/win32/frame_state.h"

FrameState gFrame;
