#include "common/frame_state.h"

FrameState gFrame;
