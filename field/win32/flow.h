#pragma once
// FENFLOW.SCR's palette mode on every display: where there is no hardware
// palette, each monitor shows its palette entries through a palette of its own,
// rotated at the cycling pace by the window's own thread.
#include <windows.h>

#include <cstdint>

constexpr UINT_PTR kFlowTimer = 1;
// Below a cycling step's 15.625 ms, so that an idle machine shows every step,
// and one tick of Windows' default 15.6 ms timer there.
constexpr UINT kFlowTimerMs = 15;

// The flow for every saver window from now on (gSurfaceFlow); the entry's first call.
void UseFlowOnEveryDisplay();

// The cycling steps the monitors show, counted from the start of the drawing;
// kNoStepShown before the first.
uint64_t FlowStepsShown();
