#include "field/changed_runs.h"

#include <algorithm>

namespace {

void Grow(Rect& box, int32_t x, int32_t y)
{
    box = Rect{std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1), std::max(box.bottom, y + 1)};
}

// True when the pixel continues the run at either end, which then takes it
// in. Called for every pixel a picture sets, so it moves the one end alone.
bool Extends(Rect& run, int32_t x, int32_t y)
{
    if (run.bottom - run.top == 1 && y == run.top) {
        if (x == run.right) {
            ++run.right;
            return true;
        }
        if (x == run.left - 1) {
            --run.left;
            return true;
        }
    }
    if (run.right - run.left == 1 && x == run.left) {
        if (y == run.bottom) {
            ++run.bottom;
            return true;
        }
        if (y == run.top - 1) {
            --run.top;
            return true;
        }
    }
    return false;
}

}  // namespace

void NoteChangedPixel(ChangedRuns& changed, int32_t x, int32_t y)
{
    if (changed.merged) {
        Grow(changed.runs[0], x, y);
        return;
    }
    if (changed.count > 0 && Extends(changed.runs[changed.count - 1], x, y)) return;
    if (changed.count == kMaxChangedRuns) {
        Rect box = changed.runs[0];
        for (int32_t i = 1; i < changed.count; ++i) {
            Grow(box, changed.runs[i].left, changed.runs[i].top);
            Grow(box, changed.runs[i].right - 1, changed.runs[i].bottom - 1);
        }
        Grow(box, x, y);
        changed.runs[0] = box;
        changed.count = 1;
        changed.merged = true;
        return;
    }
    changed.runs[changed.count++] = Rect{x, y, x + 1, y + 1};
}
