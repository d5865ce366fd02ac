#pragma once
// The platform's RECT and the core's Rect, which has its layout, each as the other.
#include <windows.h>

#include "common/geometry.h"

inline Rect FromRECT(const RECT& r) { return Rect{r.left, r.top, r.right, r.bottom}; }
inline RECT ToRECT(const Rect& r) { return RECT{r.left, r.top, r.right, r.bottom}; }
