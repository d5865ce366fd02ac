#pragma once
// The waits on the compositor, every one through the POSIX programs' one wait
// (common/posix/event_wait.h), so that a stop signal ends each of them and a
// compositor that stops answering hangs none: the event loop's wait, and a
// round trip with a deadline in place of wl_display_roundtrip (which waits for
// as long as the compositor takes, through every signal).
#include <wayland-client.h>

#include <cstdint>
#include <string>

// How long the compositor is given to answer a round trip: sway answers in
// well under 100 ms, and a loaded machine in some hundreds.
constexpr uint32_t kAnswerTimeoutMs = 5000;

// "did not answer within N s", as a message says it of a round trip Late.
std::string NoAnswerWords();

// What a wait came to.
enum class Waited {
    GoOn,     // events read (dispatched later), the time ran out, or the round trip answered
    Stopped,  // a stop signal came (its number in signal)
    Lost,     // the connection failed (wl_display_get_error says why)
    Late,     // the round trip had no answer within kAnswerTimeoutMs
};

// Flushes the requests, waits up to waitMs (kWaitForever: no limit) for the
// compositor's events or a stop signal, and reads what came, not dispatching it.
Waited WaitForCompositor(wl_display* display, uint32_t waitMs, int& signal);

// Sends every request made so far and waits for the compositor to have handled
// them, dispatching each event that comes before its answer.
Waited RoundTrip(wl_display* display, int& signal);
