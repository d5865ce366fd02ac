#include "frame/wayland/input.h"

#include <unistd.h>

#include "frame/pointer_travel.h"

namespace {

void NotePointerAt(SaverInput& input, wl_fixed_t sx, wl_fixed_t sy)
{
    const double x = input.pointerOrigin.x + wl_fixed_to_double(sx);
    const double y = input.pointerOrigin.y + wl_fixed_to_double(sy);
    if (!input.pointerSeen) {
        input.pointerSeen = true;
        input.firstX = x;
        input.firstY = y;
    } else if (PointerTravelEnds(input.firstX, input.firstY, x, y)) {
        input.ended = true;
    }
}

void PointerEnter(void* data, wl_pointer* pointer, uint32_t serial, wl_surface* surface, wl_fixed_t sx, wl_fixed_t sy)
{
    auto& input = *static_cast<SaverInput*>(data);
    wl_pointer_set_cursor(pointer, serial, nullptr, 0, 0);
    input.pointerSurface = surface;
    input.pointerOrigin = surface != nullptr ? input.surfaceOrigin(input.context, surface) : Point{0, 0};
    NotePointerAt(input, sx, sy);
}

void PointerLeave(void* data, wl_pointer*, uint32_t, wl_surface*)
{
    static_cast<SaverInput*>(data)->pointerSurface = nullptr;
}

void PointerMotion(void* data, wl_pointer*, uint32_t, wl_fixed_t sx, wl_fixed_t sy)
{
    auto& input = *static_cast<SaverInput*>(data);
    if (input.pointerSurface != nullptr) NotePointerAt(input, sx, sy);
}

void PointerButton(void* data, wl_pointer*, uint32_t, uint32_t, uint32_t, uint32_t state)
{
    if (state == WL_POINTER_BUTTON_STATE_PRESSED) static_cast<SaverInput*>(data)->ended = true;
}

void PointerAxis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {}
void PointerFrame(void*, wl_pointer*) {}
void PointerAxisSource(void*, wl_pointer*, uint32_t) {}
void PointerAxisStop(void*, wl_pointer*, uint32_t, uint32_t) {}
void PointerAxisDiscrete(void*, wl_pointer*, uint32_t, int32_t) {}
void PointerAxisValue120(void*, wl_pointer*, uint32_t, int32_t) {}

const wl_pointer_listener kPointerListener = {
    .enter = PointerEnter,
    .leave = PointerLeave,
    .motion = PointerMotion,
    .button = PointerButton,
    .axis = PointerAxis,
    .frame = PointerFrame,
    .axis_source = PointerAxisSource,
    .axis_stop = PointerAxisStop,
    .axis_discrete = PointerAxisDiscrete,
    .axis_value120 = PointerAxisValue120,
};

// The keymap is not needed: only that a key went down.
void KeyboardKeymap(void*, wl_keyboard*, uint32_t, int32_t fd, uint32_t) { close(fd); }
// Keys already down at the enter (the one that started us, say) are not new presses.
void KeyboardEnter(void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {}
void KeyboardLeave(void*, wl_keyboard*, uint32_t, wl_surface*) {}

void KeyboardKey(void* data, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t state)
{
    if (state == WL_KEYBOARD_KEY_STATE_PRESSED) static_cast<SaverInput*>(data)->ended = true;
}

void KeyboardModifiers(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
void KeyboardRepeatInfo(void*, wl_keyboard*, int32_t, int32_t) {}

const wl_keyboard_listener kKeyboardListener = {
    .keymap = KeyboardKeymap,
    .enter = KeyboardEnter,
    .leave = KeyboardLeave,
    .key = KeyboardKey,
    .modifiers = KeyboardModifiers,
    .repeat_info = KeyboardRepeatInfo,
};

void TouchDown(void* data, wl_touch*, uint32_t, uint32_t, wl_surface*, int32_t, wl_fixed_t, wl_fixed_t)
{
    static_cast<SaverInput*>(data)->ended = true;
}

void TouchUp(void*, wl_touch*, uint32_t, uint32_t, int32_t) {}
void TouchMotion(void*, wl_touch*, uint32_t, int32_t, wl_fixed_t, wl_fixed_t) {}
void TouchFrame(void*, wl_touch*) {}
void TouchCancel(void*, wl_touch*) {}
void TouchShape(void*, wl_touch*, int32_t, wl_fixed_t, wl_fixed_t) {}
void TouchOrientation(void*, wl_touch*, int32_t, wl_fixed_t) {}

const wl_touch_listener kTouchListener = {
    .down = TouchDown,
    .up = TouchUp,
    .motion = TouchMotion,
    .frame = TouchFrame,
    .cancel = TouchCancel,
    .shape = TouchShape,
    .orientation = TouchOrientation,
};

void ReleasePointer(SaverInput& input)
{
    if (input.pointer == nullptr) return;
    if (wl_pointer_get_version(input.pointer) >= WL_POINTER_RELEASE_SINCE_VERSION) wl_pointer_release(input.pointer);
    else wl_pointer_destroy(input.pointer);
    input.pointer = nullptr;
    input.pointerSurface = nullptr;
}

void ReleaseKeyboard(SaverInput& input)
{
    if (input.keyboard == nullptr) return;
    if (wl_keyboard_get_version(input.keyboard) >= WL_KEYBOARD_RELEASE_SINCE_VERSION) {
        wl_keyboard_release(input.keyboard);
    } else {
        wl_keyboard_destroy(input.keyboard);
    }
    input.keyboard = nullptr;
}

void ReleaseTouch(SaverInput& input)
{
    if (input.touch == nullptr) return;
    if (wl_touch_get_version(input.touch) >= WL_TOUCH_RELEASE_SINCE_VERSION) wl_touch_release(input.touch);
    else wl_touch_destroy(input.touch);
    input.touch = nullptr;
}

void SeatCapabilities(void* data, wl_seat* seat, uint32_t capabilities)
{
    auto& input = *static_cast<SaverInput*>(data);
    const bool pointer = (capabilities & WL_SEAT_CAPABILITY_POINTER) != 0;
    const bool keyboard = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
    const bool touch = (capabilities & WL_SEAT_CAPABILITY_TOUCH) != 0;
    if (pointer && input.pointer == nullptr) {
        input.pointer = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(input.pointer, &kPointerListener, &input);
    } else if (!pointer) {
        ReleasePointer(input);
    }
    if (keyboard && input.keyboard == nullptr) {
        input.keyboard = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(input.keyboard, &kKeyboardListener, &input);
    } else if (!keyboard) {
        ReleaseKeyboard(input);
    }
    if (touch && input.touch == nullptr) {
        input.touch = wl_seat_get_touch(seat);
        wl_touch_add_listener(input.touch, &kTouchListener, &input);
    } else if (!touch) {
        ReleaseTouch(input);
    }
}

void SeatName(void*, wl_seat*, const char*) {}

const wl_seat_listener kSeatListener = {.capabilities = SeatCapabilities, .name = SeatName};

}  // namespace

void WatchSaverInput(SaverInput& input, wl_seat* seat)
{
    input.seat = seat;
    wl_seat_add_listener(seat, &kSeatListener, &input);
}

void StopSaverInput(SaverInput& input)
{
    ReleasePointer(input);
    ReleaseKeyboard(input);
    ReleaseTouch(input);
    if (input.seat != nullptr) {
        if (wl_seat_get_version(input.seat) >= WL_SEAT_RELEASE_SINCE_VERSION) wl_seat_release(input.seat);
        else wl_seat_destroy(input.seat);
        input.seat = nullptr;
    }
}
