/* A pointer of the tests' own on a wlroots compositor: one virtual pointer
 * device (zwlr_virtual_pointer_v1) on the first seat, driven by one command a
 * line on stdin, each answered on stdout once the compositor has seen it:
 *
 *   move DX DY          relative motion in surface pixels
 *   to X Y WIDTH HEIGHT absolute position X, Y within WIDTH x HEIGHT (the layout)
 *   click BUTTON        press and release (Linux code, 272 the left button)
 *
 * "ready" first, once the device exists; the device lives until stdin ends, so
 * that the seat keeps its pointer (a surface mapped under it gets an enter).
 * A headless seat's new device races the first events sent through it: they
 * wait a few milliseconds after it appears.
 *
 * usage: virtual_pointer   (WAYLAND_DISPLAY names the compositor) */
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <wayland-client.h>

#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

enum { kButtonPressed = 1, kButtonReleased = 0 };
static const long kDeviceSettleNs = 5 * 1000 * 1000;

static struct wl_seat *seat;
static struct zwlr_virtual_pointer_manager_v1 *manager;

static void on_global(void *data, struct wl_registry *registry, uint32_t name, const char *interface,
                      uint32_t version) {
    (void)data;
    (void)version;
    if (!seat && strcmp(interface, wl_seat_interface.name) == 0)
        seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
    else if (strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
        manager = wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
}

static void on_global_remove(void *data, struct wl_registry *registry, uint32_t name) {
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener kRegistryListener = {.global = on_global, .global_remove = on_global_remove};

static uint32_t now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (uint32_t)(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

static int fail(const char *what) {
    fprintf(stderr, "virtual_pointer: %s\n", what);
    return 1;
}

int main(void) {
    struct wl_display *display = wl_display_connect(NULL);
    if (!display)
        return fail("cannot connect to the compositor");
    struct wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, NULL);
    wl_display_roundtrip(display);
    if (!manager)
        return fail("the compositor has no zwlr_virtual_pointer_manager_v1");
    struct zwlr_virtual_pointer_v1 *pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager, seat);
    if (wl_display_roundtrip(display) < 0)
        return fail("the compositor refused the pointer");
    nanosleep(&(struct timespec){0, kDeviceSettleNs}, NULL);
    puts("ready");
    fflush(stdout);

    char line[256];
    while (fgets(line, sizeof line, stdin)) {
        double dx, dy;
        unsigned x, y, width, height, button;
        if (sscanf(line, "move %lf %lf", &dx, &dy) == 2) {
            zwlr_virtual_pointer_v1_motion(pointer, now_ms(), wl_fixed_from_double(dx), wl_fixed_from_double(dy));
        } else if (sscanf(line, "to %u %u %u %u", &x, &y, &width, &height) == 4) {
            zwlr_virtual_pointer_v1_motion_absolute(pointer, now_ms(), x, y, width, height);
        } else if (sscanf(line, "click %u", &button) == 1) {
            zwlr_virtual_pointer_v1_button(pointer, now_ms(), button, kButtonPressed);
            zwlr_virtual_pointer_v1_frame(pointer);
            zwlr_virtual_pointer_v1_button(pointer, now_ms(), button, kButtonReleased);
        } else {
            fprintf(stderr, "virtual_pointer: unknown command: %s", line);
            puts("error");
            fflush(stdout);
            continue;
        }
        zwlr_virtual_pointer_v1_frame(pointer);
        if (wl_display_roundtrip(display) < 0)
            return fail("the compositor is gone");
        puts("ok");
        fflush(stdout);
    }
    zwlr_virtual_pointer_v1_destroy(pointer);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
